/*
 * Generates one final device class per table row, each storing its own primitives and inheriting
 * its event handling from Gamepad, directly or through WiiExtension.
 */
#pragma once

#include "zkf/input/Gamepad.h"

namespace zkf {

// The controller classes that differ only in their primitives.
// X(class, base, buttons, sticks, cursors, touch pads)
#define ZKF_GAMEPAD_CLASSES(X)                  \
    X(XboxController, Gamepad, 17, 3, 0, 0)     \
    X(Ps3Controller, Gamepad, 17, 3, 0, 0)      \
    X(GameCubeController, Gamepad, 0, 0, 0, 0)  \
    X(DsController, Gamepad, 12, 1, 0, 0)       \
    X(IPhoneController, Gamepad, 4, 0, 4, 1)    \
    X(OpenKodeController, Gamepad, 24, 2, 1, 0) \
    X(SdlController, Gamepad, 29, 3, 1, 0)      \
    X(PSP2Controller, Gamepad, 13, 2, 1, 2)     \
    X(WiiNunchuk, WiiExtension, 2, 1, 0, 0)     \
    X(WiiClassicController, WiiExtension, 11, 2, 0, 0)

// The inherited constructor forwards its arguments to the base, which is how a WiiExtension row
// receives its owner. GetType is only declared, so a new row also needs a definition of it.
#define ZKF_DECLARE_GAMEPAD_CLASS(name, base, buttons, sticks, cursors, touchPads)                   \
    class name final : public InputDeviceWithPrimitives<base, buttons, sticks, cursors, touchPads> { \
    public:                                                                                          \
        using InputDeviceWithPrimitives::InputDeviceWithPrimitives;                                  \
        const InputDeviceTypeInfo& GetType() const override;                                         \
    };
// XboxController gets button indices 0 to 16; GameCubeController has no primitives, so its indexed
// posts send nothing.
ZKF_GAMEPAD_CLASSES(ZKF_DECLARE_GAMEPAD_CLASS)
#undef ZKF_DECLARE_GAMEPAD_CLASS

}  // namespace zkf
