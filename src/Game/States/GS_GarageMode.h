#pragma once

#include <cstdint>

#include "Game/States/TapToTownState.h"

// The garage. Until the garage lands its scene loads in one step and it
// shows "garage.swf"; a tap goes back to the town through a loading.
class GS_GarageMode : public TapToTownState {
public:
    static constexpr int32_t kTypeId = 10;
    static constexpr const char* kMovie = "garage.swf";

    GS_GarageMode();
    ~GS_GarageMode() override;

    bool IsType(int stateType) override;

    // One step of the garage scene's loading, run by the loading state once
    // a frame with its step counter: writes the next step into `next` and
    // answers whether the loading is finished.
    bool LoadSceneStep(int32_t step, int32_t& next);
};
