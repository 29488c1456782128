#pragma once

#include <cstdint>

namespace zkf {

// The joystick calls the input pump needs, so that the mapping from a
// joystick to the gamepad devices runs without a device attached. The
// platform's source talks to SDL; tests give their own.
//
// Every query answers 0 (released, centred) for an index the joystick does
// not have, as SDL does.
class JoystickSource {
public:
    // An opened joystick; null means none.
    using Handle = void*;

    // SDL's hat bits.
    enum HatBit : uint8_t {
        HAT_UP = 1,
        HAT_RIGHT = 2,
        HAT_DOWN = 4,
        HAT_LEFT = 8,
    };

    virtual ~JoystickSource() = default;

    // Reads the state of every opened joystick once per frame.
    virtual void Update() = 0;
    // Null when there is no joystick at that index or it cannot be opened.
    virtual Handle Open(int index) = 0;
    virtual void Close(Handle joystick) = 0;
    // Null when the joystick has no name.
    virtual const char* GetName(Handle joystick) = 0;
    virtual int GetButtonCount(Handle joystick) = 0;
    virtual bool GetButton(Handle joystick, int button) = 0;
    virtual int GetHatCount(Handle joystick) = 0;
    virtual uint8_t GetHat(Handle joystick, int hat) = 0;
    virtual int16_t GetAxis(Handle joystick, int axis) = 0;
};

}  // namespace zkf
