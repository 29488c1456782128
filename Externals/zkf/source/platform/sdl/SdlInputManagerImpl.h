#pragma once

#include "zkf/input/InputManagerImpl.h"

#include <memory>

namespace zkf {

class JoystickSource;

// The input implementation over SDL 1.2. Each Update takes the mouse and
// keyboard events off SDL's queue (other events stay for the window's pump),
// posts them from the current player's devices, and polls up to four
// joysticks straight into the players' gamepads. Holding Ctrl+Shift while
// clicking picks a centre; releasing the chord then turns every left-button
// press into a touch and its mirror image about the centre, so two-finger
// gestures can be tried with a mouse. Otherwise the left button is the
// mouse's alone: one pointer is one finger.
class SdlInputManagerImpl : public InputManagerImpl {
public:
    // Null joysticks: SDL's own, which starts SDL's joystick subsystem for
    // the lifetime of this object.
    SdlInputManagerImpl(InputManager* owner, std::unique_ptr<JoystickSource> joysticks);
    ~SdlInputManagerImpl() override;

    void Update() override;
    void UpdateTouchSimulation() override;

private:
    void PumpMouse(InputDeviceSet& set);
    void PumpKeyboard(InputDeviceSet& set);
    // Whether a left-button press goes out as the simulated touches instead
    // of the mouse's button.
    bool TouchesReplaceLeftButton(InputDeviceSet& set);
    // Simulated touches of the left mouse button on the touch gamepad.
    void PostSimulatedTouch(InputDeviceSet& set, int type, int x, int y);
    void TouchBegan(InputDeviceSet& set, int x, int y);
    void TouchMoved(InputDeviceSet& set, int x, int y);
    void TouchEnded(InputDeviceSet& set, int x, int y);

    std::unique_ptr<JoystickSource> mJoysticks;
};

// SDL's joysticks; starts SDL's joystick subsystem and stops it again when
// destroyed.
std::unique_ptr<JoystickSource> CreateSdlJoystickSource();

}  // namespace zkf
