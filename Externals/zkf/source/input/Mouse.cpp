/*
 * Feeds mouse events into the shared button and cursor state, and stamps button and wheel events
 * with the last known cursor position.
 */
#include "zkf/input/Mouse.h"

#include "zkf/input/InputEvents.h"

namespace zkf {

const InputDeviceTypeInfo& Mouse::GetType() const
{
    return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_Mouse);
}

void Mouse::Update()
{
    InputDevice::Update();
    // Wheel deltas add up between updates, so each update starts the sum again.
    mWheel = 0.0f;
}

bool Mouse::OnEvent(CoreEvent& event)
{
    auto& mouse = static_cast<MouseEvent&>(event);
    switch (event.mType) {
    case IET_MOUSE_BTN_DOWN:
    case IET_MOUSE_BTN_UP:
        SetButton(mouse.mButton, event.mType == IET_MOUSE_BTN_DOWN);
        break;
    case IET_MOUSE_MOVED:
        SetCursor(0, true, mouse.mX, mouse.mY);
        // A move brings its own position and skips the stamping below.
        return true;
    case IET_MOUSE_WHEEL:
        mWheel += mouse.mWheelDelta;
        RequestUpdate();
        break;
    default:
        return InputDevice::OnEvent(event);
    }
    InputPoint position = mCursors.mData[0].GetPosition();
    mouse.mX = position.x;
    mouse.mY = position.y;
    return true;
}

}  // namespace zkf
