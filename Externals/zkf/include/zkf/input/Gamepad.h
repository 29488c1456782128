#pragma once

#include "zkf/input/InputDevice.h"

namespace zkf {

// The base of every controller: applies button, cursor, stick, sensor and
// touch events to the primitives of its subclass.
class Gamepad : public InputDevice {
public:
    const InputDeviceTypeInfo& GetType() const override;
    bool OnEvent(CoreEvent& event) override;
};

class WiiRemote;

// A device plugged into a Wii remote.
class WiiExtension : public Gamepad {
public:
    explicit WiiExtension(WiiRemote* owner) : mOwner(owner) {}

    const InputDeviceTypeInfo& GetType() const override;
    WiiRemote* GetOwner() const { return mOwner; }

private:
    WiiRemote* mOwner;
};

}  // namespace zkf
