#pragma once

#include <cstdint>

#include "Game/States/TapPoppedState.h"

// The settings popup. Until its pages land it shows "settings.swf" over the
// screens below it, and the next tap closes it.
class GS_Setting : public TapPoppedState {
public:
    static constexpr int32_t kTypeId = 30;
    static constexpr const char* kMovie = "settings.swf";
    static constexpr const char* kScreen = "mc_setting";

    GS_Setting();
    ~GS_Setting() override;

protected:
    int32_t GetTypeId() const override { return kTypeId; }
};
