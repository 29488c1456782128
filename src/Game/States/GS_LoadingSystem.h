#pragma once

#include <cstdint>

#include "Game/States/GS_StateBase.h"

// The loading screen: the first state, shown while the game loads step by
// step. Until the menus land it shows nothing of its own; it keeps the
// periodic profile save off while loading, marks loading as interactive
// every frame, and reloads the expansion archives on resume when asked.
class GS_LoadingSystem : public GS_StateBase {
public:
    GS_LoadingSystem(int32_t mode, int32_t flags);
    ~GS_LoadingSystem() override;

    int Create() override;
    void Update(int64_t dt) override;
    void Resume() override;

private:
    int32_t m_mode;
    int32_t m_flags;
    bool m_loadingEnded = false;
};
