/*
 * Hands an input event to the device it names and returns that device's verdict; other events
 * pass.
 */
#include "input/DeviceEventRouter.h"

#include "zkf/input/InputDevice.h"
#include "zkf/input/InputEvents.h"

namespace zkf {

bool DeviceEventRouter::Preprocess(CoreEvent& event)
{
    if (!IsInputEventType(event.mType) || event.mType == IET_GAMEPAD_CONNECTION)
        return true;
    // The cast is valid only after the type check above.
    InputDevice* device = static_cast<InputEvent&>(event).mDevice;
    return !device || device->OnEvent(event);
}

}  // namespace zkf
