#pragma once

#include <cstdint>

#include "Game/States/TapClosedState.h"

// The pause popup, pushed over the race by its pause button. Until the
// popup's movie lands it shows nothing and answers resume to the next tap.
class GS_Pause : public TapClosedState {
public:
    static constexpr int32_t kTypeId = 12;

    GS_Pause();
    ~GS_Pause() override;

    bool IsType(int stateType) override;
};
