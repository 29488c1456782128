#pragma once

#include "zkf/input/Gamepads.h"

namespace zkf {

// The Wii remote with the two extensions it can carry.
class WiiRemote : public InputDeviceWithPrimitives<Gamepad, 11, 0, 4, 0> {
public:
    enum Extension : int32_t {
        EXTENSION_NONE = 0,
        EXTENSION_NUNCHUK = 1,
        EXTENSION_CLASSIC_CONTROLLER = 2,
    };

    WiiRemote() : mClassicController(this), mNunchuk(this) {}

    const InputDeviceTypeInfo& GetType() const override;
    // The active extension, null when none is plugged in.
    InputDevice* GetExtension() override;

    int32_t GetActiveExtension() const { return mActiveExtension; }
    void SetActiveExtension(int32_t extension) { mActiveExtension = extension; }
    WiiNunchuk& GetNunchuk() { return mNunchuk; }
    WiiClassicController& GetClassicController() { return mClassicController; }

private:
    int32_t mActiveExtension = EXTENSION_NONE;
    WiiClassicController mClassicController;
    WiiNunchuk mNunchuk;
};

}  // namespace zkf
