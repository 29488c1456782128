#pragma once

#include "zkf/core/SpinLock.h"
#include "zkf/event/EventReceiver.h"

#include <memory>
#include <vector>

namespace zkf {

class InputDevice;
class InputManagerImpl;
class JoystickSource;
class Keyboard;
class Mouse;

// The framework's single owner of input devices. Each frame it moves on the
// per-frame state of every device that changed, then lets the platform pump
// post the frame's input events (applied to the devices when the event
// manager dispatches them) and write the joysticks into the gamepads.
// Exists once; the framework globals own it and the application registers it
// as an event receiver.
class InputManager : public EventReceiver {
public:
    static constexpr int DEVICE_SET_COUNT = 4;

    // With the platform's implementation and joysticks.
    InputManager();
    // With the platform's implementation over the given joysticks.
    explicit InputManager(std::unique_ptr<JoystickSource> joysticks);
    ~InputManager() override;

    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    static InputManager* GetInstance();

    bool OnEvent(const CoreEvent& event) override;

    // Main thread, once per frame, before the event manager dispatches.
    void Update();
    // Any thread: devices may change while events are dispatched.
    void AddUpdateListener(InputDevice* device);

    // The devices of device set (player) `index`; null and reported for an
    // index outside 0 to 3.
    Keyboard* GetKeyboard(int index);
    Mouse* GetMouse(int index);
    // The touch gamepad of the set; null and reported when there is none.
    InputDevice* GetGamepad(int index);
    int GetKeyboardCount() const { return DEVICE_SET_COUNT; }
    int GetMouseCount() const { return DEVICE_SET_COUNT; }
    int GetGamepadCount() const { return DEVICE_SET_COUNT; }
    // The set a device belongs to, 0 when it belongs to none.
    int GetKeyboardIndex(const InputDevice* device);
    int GetMouseIndex(const InputDevice* device);
    int GetGamepadIndex(const InputDevice* device);

    void EnableAccelerometer(bool enable, float interval);
    bool EnableGyroscope(bool enable, float interval);
    bool IsAccelerometerEnabled() const;
    bool IsGyroscopeEnabled() const;
    void SetTouchGamepadIndex(int index);

    InputManagerImpl* GetImpl() const { return mImpl.get(); }

private:
    SpinLock mLock;
    // Kept sorted and unique (a set in device order) without allocating once
    // both have grown to the number of devices.
    std::vector<InputDevice*> mUpdateSet;
    std::vector<InputDevice*> mUpdating;
    std::unique_ptr<InputManagerImpl> mImpl;
};

}  // namespace zkf
