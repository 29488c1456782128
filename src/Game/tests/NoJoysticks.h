#pragma once

#include <cstdint>

#include "zkf/input/JoystickSource.h"

namespace gametest {

// A joystick source with no joystick at all, for input managers that tests
// drive with injected key states only.
class NoJoysticks : public zkf::JoystickSource {
public:
    void Update() override {}
    Handle Open(int) override { return nullptr; }
    void Close(Handle) override {}
    const char* GetName(Handle) override { return ""; }
    int GetButtonCount(Handle) override { return 0; }
    bool GetButton(Handle, int) override { return false; }
    int GetHatCount(Handle) override { return 0; }
    uint8_t GetHat(Handle, int) override { return 0; }
    int16_t GetAxis(Handle, int) override { return 0; }
};

}  // namespace gametest
