/*
 * Keeps a gamepad's stored state in step with the input events addressed to it. OnEvent picks the
 * concrete event class from the type, updates the matching button, cursor, stick, sensor or touch
 * pad, and returns whether the event may go on. DeviceEventRouter passes that result back, so
 * returning false drops the event.
 */
#include "zkf/input/Gamepad.h"

#include "zkf/input/InputEvents.h"

namespace zkf {

const InputDeviceTypeInfo& Gamepad::GetType() const
{
    return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_Gamepad);
}

bool Gamepad::OnEvent(CoreEvent& event)
{
    switch (event.mType) {
    case IET_GAMEPAD_BUTTON_PRESSED:
    case IET_GAMEPAD_BUTTON_RELEASED:
        SetButton(static_cast<GamepadButtonEvent&>(event).mButton, event.mType == IET_GAMEPAD_BUTTON_PRESSED);
        return true;
    case IET_GAMEPAD_CURSOR_IN:
    case IET_GAMEPAD_CURSOR_MOVED:
    case IET_GAMEPAD_CURSOR_OUT: {
        auto& cursor = static_cast<GamepadCursorEvent&>(event);
        // PostCursorInOut sends 0, 0 for a leaving cursor. The last stored position is written
        // into the event itself, so later receivers see where the cursor was, and SetCursor below
        // stores the same position again.
        if (event.mType == IET_GAMEPAD_CURSOR_OUT) {
            InputPoint position = GetCursor(cursor.mCursor).GetPosition();
            cursor.mX = position.x;
            cursor.mY = position.y;
        }
        SetCursor(cursor.mCursor, event.mType != IET_GAMEPAD_CURSOR_OUT, cursor.mX, cursor.mY);
        return true;
    }
    case IET_GAMEPAD_SENSOR_STICK_CHANGED: {
        auto& stick = static_cast<GamepadSensorEvent&>(event);
        SetStick(stick.mIndex, stick.mX, stick.mY);
        return true;
    }
    case IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED: {
        auto& sensor = static_cast<GamepadSensorEvent&>(event);
        mAccelerometer = {sensor.mX, sensor.mY, sensor.mZ};
        return true;
    }
    case IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED: {
        auto& sensor = static_cast<GamepadSensorEvent&>(event);
        mGyroscope = {sensor.mX, sensor.mY, sensor.mZ};
        return true;
    }
    case IET_TOUCHPAD_BEGAN:
    case IET_TOUCHPAD_MOVED:
    case IET_TOUCHPAD_ENDED: {
        auto& touch = static_cast<TouchEvent&>(event);
        // A pad this device does not have cannot track the touch.
        if (touch.mTouchPad < 0 || touch.mTouchPad >= GetTouchPadCount())
            return false;
        // Apply has the last word on the touch; a false result drops the event too.
        return mTouchPads.mData[touch.mTouchPad].Apply(event.mType, touch.mTouchId, touch.mX, touch.mY);
    }
    default:
        return true;
    }
}

const InputDeviceTypeInfo& WiiExtension::GetType() const
{
    return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_WiiExtension);
}

}  // namespace zkf
