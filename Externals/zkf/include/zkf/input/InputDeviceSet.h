#pragma once

#include "zkf/input/Gamepads.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"
#include "zkf/input/WiiRemote.h"

#include <cstdint>

namespace zkf {

class InputManager;
struct JoystickSubMapping;

// The devices of one player: keyboard, mouse, one gamepad of every kind, the
// joystick that drives the gamepads, and the state of the mouse's simulated
// touches. Lives on the main thread.
class InputDeviceSet {
public:
    // Gamepad kinds: the index in the gamepad list and of a joystick
    // mapping's sub-record.
    enum GamepadKind : int {
        GAMEPAD_XBOX = 0,
        GAMEPAD_PS3 = 1,
        GAMEPAD_WII_REMOTE = 2,
        GAMEPAD_GAME_CUBE = 3,
        GAMEPAD_DS = 4,
        GAMEPAD_IPHONE = 5,
        GAMEPAD_OPEN_KODE = 6,
        GAMEPAD_SDL = 7,
        GAMEPAD_PSP2 = 8,
        GAMEPAD_KIND_COUNT = 9,
    };

    InputDeviceSet();
    ~InputDeviceSet();

    InputDeviceSet(const InputDeviceSet&) = delete;
    InputDeviceSet& operator=(const InputDeviceSet&) = delete;

    // Every device of the set, the Wii extensions included, belongs to it.
    void SetInputManager(InputManager* manager);

    Keyboard& GetKeyboard() { return mKeyboard; }
    Mouse& GetMouse() { return mMouse; }
    // Null for a kind outside the list.
    InputDevice* GetGamepad(int kind);

    // Opens joystick `index` when the set holds none yet; the gamepads are
    // connected exactly while a joystick is held.
    void OpenJoystick(JoystickSource& joysticks, int index);
    void CloseJoystick(JoystickSource& joysticks);
    JoystickSource::Handle GetJoystick() const { return mJoystick; }
    // Writes the held joystick's buttons, hats and axes into the gamepads
    // through the mapping of its name. Nothing without a joystick.
    void UpdateGamepads(JoystickSource& joysticks);

    // The mouse's simulated touches (see the SDL input implementation).
    int32_t mMouseTouchId = 0;
    bool mMouseTouchActive = false;
    bool mSimulating = false;
    bool mPositionGathered = false;
    int32_t mGatheredX = 0;
    int32_t mGatheredY = 0;

private:
    void SetGamepadsConnected(bool connected);
    static void ApplyMapping(const JoystickSubMapping& mapping, InputDevice& gamepad, JoystickSource& joysticks,
                             JoystickSource::Handle joystick);

    Keyboard mKeyboard;
    Mouse mMouse;
    XboxController mXbox;
    Ps3Controller mPs3;
    WiiRemote mWiiRemote;
    GameCubeController mGameCube;
    DsController mDs;
    IPhoneController mIPhone;
    OpenKodeController mOpenKode;
    SdlController mSdl;
    PSP2Controller mPsp2;
    InputDevice* mGamepads[GAMEPAD_KIND_COUNT];
    JoystickSource::Handle mJoystick = nullptr;
};

}  // namespace zkf
