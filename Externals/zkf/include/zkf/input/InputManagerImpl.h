#pragma once

#include "zkf/input/InputDeviceSet.h"

#include <cstdint>
#include <memory>

namespace zkf {

struct CoreEvent;
class InputManager;
class JoystickSource;

// The platform side of the input manager: owns the devices of the four
// players and fills them every frame. The base fills nothing; the platform
// builds a subclass.
class InputManagerImpl {
public:
    static constexpr int PLAYER_COUNT = 4;

    // Draws a debug marker: the colour (0xAARRGGBB) and a square given by its
    // corner and size. The application routes it to its debug display.
    using MarkerDrawer = void (*)(uint32_t colour, int x, int y, int width, int height, void* user);

    // Builds this build's implementation (SDL's on the desktop); null
    // joysticks: the platform's own. Defined by the upper platform folder, so
    // that the input layer names no window system.
    static std::unique_ptr<InputManagerImpl> CreateForPlatform(InputManager* owner,
                                                               std::unique_ptr<JoystickSource> joysticks);

    explicit InputManagerImpl(InputManager* owner);
    virtual ~InputManagerImpl();

    InputManagerImpl(const InputManagerImpl&) = delete;
    InputManagerImpl& operator=(const InputManagerImpl&) = delete;

    virtual void EnableAccelerometer(bool enable, float interval);
    // False: this platform has no gyroscope.
    virtual bool EnableGyroscope(bool enable, float interval);
    // The pump: posts this frame's input events.
    virtual void Update();
    virtual void UpdateTouchSimulation();
    virtual bool OnEvent(const CoreEvent& event);

    InputManager* GetOwner() const { return mOwner; }
    bool IsAccelerometerEnabled() const { return mAccelerometerEnabled; }
    bool IsGyroscopeEnabled() const { return mGyroscopeEnabled; }
    int GetTouchGamepadIndex() const { return mTouchGamepadIndex; }
    void SetTouchGamepadIndex(int index) { mTouchGamepadIndex = index; }
    int GetCurrentPlayer() const { return mCurrentPlayer; }
    // Null for a player outside 0 to 3.
    InputDeviceSet* GetDeviceSet(int player);
    void SetMarkerDrawer(MarkerDrawer drawer, void* user);

protected:
    void DrawMarker(uint32_t colour, int x, int y);

    InputManager* mOwner;
    bool mAccelerometerEnabled = false;
    bool mGyroscopeEnabled = false;
    int32_t mTouchGamepadIndex = InputDeviceSet::GAMEPAD_IPHONE;
    int32_t mCurrentPlayer = 0;
    InputDeviceSet mDeviceSets[PLAYER_COUNT];
    MarkerDrawer mMarkerDrawer = nullptr;
    void* mMarkerUser = nullptr;
};

}  // namespace zkf
