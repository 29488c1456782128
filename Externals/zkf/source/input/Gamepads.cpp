/*
 * Generates GetType for each class in the gamepad list, so a new entry there also needs a type id
 * with the same suffix.
 */
#include "zkf/input/Gamepads.h"

namespace zkf {

#define ZKF_DEFINE_GAMEPAD_TYPE(name, base, buttons, sticks, cursors, touchPads) \
    const InputDeviceTypeInfo& name::GetType() const                             \
    {                                                                            \
        return GetInputDeviceTypeInfo(INPUT_DEVICE_TYPE_##name);                 \
    }
ZKF_GAMEPAD_CLASSES(ZKF_DEFINE_GAMEPAD_TYPE)
#undef ZKF_DEFINE_GAMEPAD_TYPE

}  // namespace zkf
