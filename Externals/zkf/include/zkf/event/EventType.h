/*
 * Keeps one table of the framework's event types and builds the id enum from it, so an id, its
 * names and its payload type stay together in one row. The table is a macro that takes another
 * macro and applies it to each row; a user picks the columns it needs and ignores the rest. Ids
 * identify events, while row positions give registration indices, so moving a row changes its
 * index but not its id. The two lookups declared last turn a type or a flags value into text.
 */
#pragma once

namespace zkf {

// The framework's event types, in the order the event manager registers them
// (the registration index is the position in this table).
// X(enumerator, id, short name, registered name, payload type)
#define ZKF_FRAMEWORK_EVENT_TYPES(X)                                                                                  \
    X(AET_ORIENTATION, 100, "AET_ORIENTATION", "zkf::AET_ORIENTATION", OrientationEvent)                              \
    X(AET_SYSTEM, 101, "AET_SYSTEM", "zkf::AET_SYSTEM", SystemEvent)                                                  \
    X(AET_DISPLAY, 102, "AET_DISPLAY", "zkf::AET_DISPLAY", DisplayEvent)                                              \
    X(NOTIFICATION, 300, "Notification", "zkf::NOTIFICATION", NotificationEvent)                                      \
    X(IET_MOUSE_BTN_DOWN, 200, "IET_MOUSE_BTN_DOWN", "zkf::IET_MOUSE_BTN_DOWN", MouseEvent)                           \
    X(IET_MOUSE_BTN_UP, 201, "IET_MOUSE_BTN_UP", "zkf::IET_MOUSE_BTN_UP", MouseEvent)                                 \
    X(IET_MOUSE_MOVED, 202, "IET_MOUSE_MOVED", "zkf::IET_MOUSE_MOVED", MouseEvent)                                    \
    X(IET_MOUSE_WHEEL, 203, "IET_MOUSE_WHEEL", "zkf::IET_MOUSE_WHEEL", MouseEvent)                                    \
    X(IET_KEY_PRESSED, 204, "IET_KEY_PRESSED", "zkf::IET_KEY_PRESSED", KeyEvent)                                      \
    X(IET_KEY_RELEASED, 205, "IET_KEY_RELEASED", "zkf::IET_KEY_RELEASED", KeyEvent)                                   \
    X(IET_GAMEPAD_CONNECTION, 206, "IET_GAMEPAD_CONNECTION", "zkf::IET_GAMEPAD_CONNECTION", InputEvent)               \
    X(IET_GAMEPAD_BUTTON_PRESSED, 207, "IET_GAMEPAD_BUTTON_PRESSED", "zkf::IET_GAMEPAD_BUTTON_PRESSED",               \
      GamepadButtonEvent)                                                                                             \
    X(IET_GAMEPAD_BUTTON_RELEASED, 208, "IET_GAMEPAD_BUTTON_RELEASED", "zkf::IET_GAMEPAD_BUTTON_RELEASED",            \
      GamepadButtonEvent)                                                                                             \
    X(IET_GAMEPAD_CURSOR_IN, 209, "IET_GAMEPAD_CURSOR_IN", "zkf::IET_GAMEPAD_CURSOR_IN", GamepadCursorEvent)          \
    X(IET_GAMEPAD_CURSOR_MOVED, 210, "IET_GAMEPAD_CURSOR_MOVED", "zkf::IET_GAMEPAD_CURSOR_MOVED", GamepadCursorEvent) \
    X(IET_GAMEPAD_CURSOR_OUT, 211, "IET_GAMEPAD_CURSOR_OUT", "zkf::IET_GAMEPAD_CURSOR_OUT", GamepadCursorEvent)       \
    X(IET_GAMEPAD_SENSOR_STICK_CHANGED, 212, "IET_GAMEPAD_SENSOR_STICK_CHANGED",                                      \
      "zkf::IET_GAMEPAD_SENSOR_STICK_CHANGED", GamepadSensorEvent)                                                    \
    X(IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED, 213, "IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED",                      \
      "zkf::IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED", GamepadSensorEvent)                                            \
    X(IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED, 214, "IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED",                              \
      "zkf::IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED", GamepadSensorEvent)                                                \
    X(IET_TOUCHPAD_BEGAN, 215, "IET_TOUCHPAD_BEGAN", "zkf::IET_TOUCHPAD_BEGAN", TouchEvent)                           \
    X(IET_TOUCHPAD_MOVED, 216, "IET_TOUCHPAD_MOVED", "zkf::IET_TOUCHPAD_MOVED", TouchEvent)                           \
    X(IET_TOUCHPAD_ENDED, 217, "IET_TOUCHPAD_ENDED", "zkf::IET_TOUCHPAD_ENDED", TouchEvent)

// The fixed int base lets a variable of this type also hold ids without an enumerator, such as
// 1000 and up for user events, and the values convert to the plain int that the functions below
// take. Ids 200 to 217 must stay one unbroken block for input events, because IsInputEventType
// tests only the two ends of that range.
enum EventType : int {
// Uses only the first two columns, so the payload types need no declaration here. The
// AET_ORIENTATION row becomes "AET_ORIENTATION = 100,".
#define ZKF_EVENT_TYPE_ENUM(name, id, shortName, registeredName, payload) name = id,
    // Enumerators come out in table order, not in order of value: NOTIFICATION = 300 is at
    // position 3, ahead of IET_MOUSE_BTN_DOWN = 200 at position 4. An id therefore cannot serve as
    // a registration index.
    ZKF_FRAMEWORK_EVENT_TYPES(ZKF_EVENT_TYPE_ENUM)
#undef ZKF_EVENT_TYPE_ENUM
};

// The short name of a type as recorders print it: the framework names above,
// "UserEvent" from 1000, "Notification" for 300 to 999, else "Unknown".
const char* GetEventTypeName(int type);

// "none", "external", "posted", "external+posted", or "unknown".
const char* GetEventFlagsName(int flags);

}  // namespace zkf
