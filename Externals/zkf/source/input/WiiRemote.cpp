/*
 * Reports the device type and hands out the active extension device, or null when neither known
 * extension is active.
 */
#include "zkf/input/WiiRemote.h"

namespace zkf {

const InputDeviceTypeInfo& WiiRemote::GetType() const
{
    return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_WiiRemote);
}

InputDevice* WiiRemote::GetExtension()
{
    if (mActiveExtension == EXTENSION_CLASSIC_CONTROLLER)
        return &mClassicController;
    if (mActiveExtension == EXTENSION_NUNCHUK)
        return &mNunchuk;
    return nullptr;
}

}  // namespace zkf
