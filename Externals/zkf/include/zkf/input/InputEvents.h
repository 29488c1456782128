#pragma once

#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventType.h"

#include <cstdint>

namespace zkf {

class InputDevice;

// The head of every input event (types 200 to 217). The event manager hands
// the event to `mDevice` before any receiver sees it, which is when the
// device's state changes.
struct InputEvent : CoreEvent {
    InputDevice* mDevice = nullptr;
    int64_t mTime = 0;  // milliseconds (GetMilliseconds) when the event was built

    // Sets the type, clears the flags and the device, and reads the clock.
    explicit InputEvent(int type);
};

// Mouse buttons as the mouse device numbers them.
enum MouseButton : int32_t {
    MOUSE_BUTTON_LEFT = 0,
    MOUSE_BUTTON_RIGHT = 1,
    MOUSE_BUTTON_MIDDLE = 2,
    MOUSE_BUTTON_WHEEL_UP = 3,
    MOUSE_BUTTON_WHEEL_DOWN = 4,
};

// 200 to 203.
struct MouseEvent : InputEvent {
    int32_t mButton = -1;  // -1 for moves and the wheel
    int16_t mX = 0;
    int16_t mY = 0;
    float mWheelDelta = 0.0f;  // only for IET_MOUSE_WHEEL

    explicit MouseEvent(int type) : InputEvent(type) {}
};

enum KeyModifier : int32_t {
    KEY_MODIFIER_CONTROL = 1,
    KEY_MODIFIER_ALT = 2,
    KEY_MODIFIER_SHIFT = 4,
};

// 204 and 205.
struct KeyEvent : InputEvent {
    uint16_t mCharacter = 0;  // from the keyboard's table, 0 when the key has none
    int32_t mKeyCode = -1;
    int32_t mModifiers = 0;  // KeyModifier bits; filled when the keyboard applies it
    int32_t mExtra = 0;

    explicit KeyEvent(int type) : InputEvent(type) {}
};

// 207 and 208.
struct GamepadButtonEvent : InputEvent {
    int32_t mButton = -1;

    explicit GamepadButtonEvent(int type) : InputEvent(type) {}
};

// 209 to 211.
struct GamepadCursorEvent : InputEvent {
    int32_t mCursor = 0;
    int16_t mX = 0;
    int16_t mY = 0;

    explicit GamepadCursorEvent(int type) : InputEvent(type) {}
};

// 212 (stick index, x, y, z = 0), 213 and 214 (index 0, x, y, z).
struct GamepadSensorEvent : InputEvent {
    int32_t mIndex = 0;
    float mX = 0.0f;
    float mY = 0.0f;
    float mZ = 0.0f;

    explicit GamepadSensorEvent(int type) : InputEvent(type) {}
};

// 215 to 217.
struct TouchEvent : InputEvent {
    int32_t mTouchPad = 0;
    int32_t mTouchId = -1;
    int16_t mX = 0;
    int16_t mY = 0;

    explicit TouchEvent(int type) : InputEvent(type) {}
};

inline bool IsInputEventType(int type)
{
    return type >= IET_MOUSE_BTN_DOWN && type <= IET_TOUCHPAD_ENDED;
}

}  // namespace zkf
