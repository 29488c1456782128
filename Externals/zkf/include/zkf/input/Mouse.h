#pragma once

#include "zkf/input/InputDevice.h"

namespace zkf {

// The mouse: 9 buttons, one cursor and the wheel movement of the frame.
class Mouse : public InputDeviceWithPrimitives<InputDevice, 9, 0, 1, 0> {
public:
    const InputDeviceTypeInfo& GetType() const override;
    void Update() override;
    bool OnEvent(CoreEvent& event) override;

    float GetWheel() const { return mWheel; }

private:
    float mWheel = 0.0f;
};

}  // namespace zkf
