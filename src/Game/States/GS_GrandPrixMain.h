#pragma once

#include <cstdint>

#include "Game/States/TapPoppedState.h"

// The grand prix's cups. Until its list of cups and races lands it shows the
// cup panel of "grandprix.swf" over the screens below it, and the next tap
// closes it.
class GS_GrandPrixMain : public TapPoppedState {
public:
    static constexpr int32_t kTypeId = 6;
    static constexpr const char* kMovie = "grandprix.swf";
    static constexpr const char* kScreen = "mc_trackselection";

    GS_GrandPrixMain();
    ~GS_GrandPrixMain() override;

protected:
    int32_t GetTypeId() const override { return kTypeId; }
};
