#pragma once

#include <cstdint>

// The race HUD. Until the HUD lands it draws nothing; its making, deletion
// and updates leave trace lines.
class PlayerHUD {
public:
    // The manager, made on first use.
    static PlayerHUD* GetInstance();
    static void DestroyInstance();
    PlayerHUD();
    ~PlayerHUD();

    PlayerHUD(const PlayerHUD&) = delete;
    PlayerHUD& operator=(const PlayerHUD&) = delete;
    // Makes the HUD when there is none.
    static PlayerHUD* CreateInstance();
    void Update(int64_t dt);
};
