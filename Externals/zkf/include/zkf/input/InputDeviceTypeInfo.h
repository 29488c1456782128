#pragma once

#include <cstdint>

namespace zkf {

// The device type names, in descriptor order. Only some have a class on this
// platform; every name has a descriptor.
#define ZKF_INPUT_DEVICE_TYPES(X) \
    X(InputDevice)                \
    X(Keyboard)                   \
    X(Mouse)                      \
    X(Gamepad)                    \
    X(Ps3Controller)              \
    X(XboxController)             \
    X(OpenKodeController)         \
    X(WiiExtension)               \
    X(WiiNunchuk)                 \
    X(WiiClassicController)       \
    X(WiiRemote)                  \
    X(DsController)               \
    X(IPhoneController)           \
    X(AndroidGenericController)   \
    X(OspController)              \
    X(GameCubeController)         \
    X(PlaybookController)         \
    X(SdlController)              \
    X(CTRController)              \
    X(PSP2Controller)             \
    X(DuoController)

enum InputDeviceTypeId : int {
#define ZKF_INPUT_DEVICE_TYPE_ENUM(name) INPUT_DEVICE_TYPE_##name,
    ZKF_INPUT_DEVICE_TYPES(ZKF_INPUT_DEVICE_TYPE_ENUM)
#undef ZKF_INPUT_DEVICE_TYPE_ENUM
        INPUT_DEVICE_TYPE_COUNT
};

// The constant record of a device class. Callers identify a class by the
// descriptor's address.
struct InputDeviceTypeInfo {
    static constexpr uint32_t TAG = 0x72747469;

    uint32_t mTag;
    const InputDeviceTypeInfo* mSelf;  // null for the base class, else the descriptor itself
    const char* mName;
};

const InputDeviceTypeInfo& GetInputDeviceTypeInfo(InputDeviceTypeId id);

}  // namespace zkf
