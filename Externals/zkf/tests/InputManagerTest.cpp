/*
 * Checks the input manager as the owner of four device sets, one for each player index, and its
 * per-frame update of changed devices. Lookups go from index to device and back, and bad arguments
 * are reported through the assertion recorder and answered with null or 0. The later tests change
 * devices directly or by posted events, run frames, and read the state left behind, ending with
 * the chord that starts the simulation in a set. The manager, the recorder and Frame() come from
 * the base fixture and are shared by all the tests.
 */
#include "InputManagerTestFrame.h"

#include "zkf/input/Gamepads.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManagerImpl.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class InputManagerTest : public zkf_test::InputFrame {};

// Counts its updates so the order of the manager's frame shows.
class CountingPad : public zkf::InputDeviceWithPrimitives<zkf::Gamepad, 2, 0, 0, 0> {
public:
    // The base call must stay: it moves the button state on, and without it WasPressed() would
    // remain true after the frame.
    void Update() override
    {
        ++updates;
        InputDevice::Update();
    }
    int updates = 0;
};

TEST_F(InputManagerTest, DevicesOfTheFourSets)
{
    EXPECT_EQ(input.GetKeyboardCount(), 4);
    EXPECT_EQ(input.GetMouseCount(), 4);
    EXPECT_EQ(input.GetGamepadCount(), 4);

    // Duplicate pointers collapse in the set, so a size of 12 proves that four sets of three
    // devices share none.
    std::set<const void*> seen;
    for (int i = 0; i < 4; ++i) {
        zkf::Keyboard* keyboard = input.GetKeyboard(i);
        zkf::Mouse* mouse = input.GetMouse(i);
        zkf::InputDevice* gamepad = input.GetGamepad(i);
        ASSERT_TRUE(keyboard && mouse && gamepad);
        seen.insert(keyboard);
        seen.insert(mouse);
        seen.insert(gamepad);
        EXPECT_EQ(input.GetKeyboardIndex(keyboard), i);
        EXPECT_EQ(input.GetMouseIndex(mouse), i);
        EXPECT_EQ(input.GetGamepadIndex(gamepad), i);
        EXPECT_STREQ(gamepad->GetType().mName, "IPhoneController");
        EXPECT_EQ(keyboard->GetInputManager(), &input);
        EXPECT_EQ(gamepad->GetInputManager(), &input);
        EXPECT_FALSE(gamepad->IsConnected());
    }
    EXPECT_EQ(seen.size(), 12u);

    // The touch gamepad index chooses the entry of the gamepad list.
    const char* kinds[] = {"XboxController",     "Ps3Controller", "WiiRemote",
                           "GameCubeController", "DsController",  "IPhoneController",
                           "OpenKodeController", "SdlController", "PSP2Controller"};
    // The choice takes effect at once, so GetGamepad(2) returns a different object after each
    // change and an older pointer no longer names the current gamepad. The player index stays 2
    // whichever kind is chosen.
    for (int kind = 0; kind < 9; ++kind) {
        input.SetTouchGamepadIndex(kind);
        EXPECT_STREQ(input.GetGamepad(2)->GetType().mName, kinds[kind]);
        EXPECT_EQ(input.GetGamepadIndex(input.GetGamepad(2)), 2);
    }
    // Here 2 is a place in the gamepad list of set 1, not a player. Entry 2 is the WiiRemote,
    // which makes the cast valid.
    zkf::WiiRemote& remote = static_cast<zkf::WiiRemote&>(*input.GetImpl()->GetDeviceSet(1)->GetGamepad(2));
    EXPECT_EQ(remote.GetNunchuk().GetInputManager(), &input);
    EXPECT_TRUE(asserts.messages.empty());
}

TEST_F(InputManagerTest, BadIndicesAndForeignDevicesAreReported)
{
    // -1 and 4 lie just outside the valid range of 0 to 3. Each of the three lookups reports once.
    for (int index : {-1, 4, 1000}) {
        asserts.messages.clear();
        EXPECT_EQ(input.GetKeyboard(index), nullptr) << index;
        EXPECT_EQ(input.GetMouse(index), nullptr) << index;
        EXPECT_EQ(input.GetGamepad(index), nullptr) << index;
        EXPECT_EQ(asserts.messages.size(), 3u) << index;
    }
    EXPECT_EQ(input.GetImpl()->GetDeviceSet(4), nullptr);

    // A device of no set: reported, and answered 0.
    zkf::InputManager other{std::make_unique<zkf_test::FakeJoysticks>()};  // reported as a second instance
    zkf::Keyboard loose;
    loose.SetInputManager(&other);
    asserts.messages.clear();
    // 0 is also the index of a real device, so the result alone cannot show a failed lookup; only
    // the recorded message tells them apart.
    EXPECT_EQ(input.GetKeyboardIndex(&loose), 0);
    EXPECT_EQ(input.GetMouseIndex(&loose), 0);
    EXPECT_EQ(input.GetGamepadIndex(&loose), 0);
    ASSERT_EQ(asserts.messages.size(), 3u);
    EXPECT_EQ(asserts.messages[0].rfind("inputDevice->GetInputManager() == this", 0), 0u) << asserts.messages[0];
    EXPECT_EQ(input.GetKeyboardIndex(nullptr), 0);
}

TEST_F(InputManagerTest, SensorsStayOffAndEventsPassOn)
{
    // The request is accepted without effect: both sensors still read as disabled, and the
    // gyroscope call itself answers false.
    input.EnableAccelerometer(true, 0.1f);
    EXPECT_FALSE(input.EnableGyroscope(true, 0.1f));
    EXPECT_FALSE(input.IsAccelerometerEnabled());
    EXPECT_FALSE(input.IsGyroscopeEnabled());
    zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
    EXPECT_FALSE(input.OnEvent(key));
}

TEST_F(InputManagerTest, UpdateMovesEveryChangedDeviceOnOnce)
{
    CountingPad pad;
    // The buttons change in the order 0, 1, 0, 1, 0. These five changes and the explicit
    // registration below still lead to a single update.
    for (int i = 0; i < 5; ++i)
        pad.SetButton(i % 2, true);
    input.AddUpdateListener(&pad);
    Frame();
    EXPECT_EQ(pad.updates, 1);
    EXPECT_TRUE(pad.GetButton(0).IsDown());
    // The button was set directly, before the frame, so the update in that frame already clears
    // its mark. A posted press would still show here.
    EXPECT_FALSE(pad.GetButton(0).WasPressed());
    Frame();
    EXPECT_EQ(pad.updates, 1);  // nothing changed since
}

TEST_F(InputManagerTest, PressAndReleaseWithinOneFrame)
{
    zkf::Keyboard& keyboard = *input.GetKeyboard(0);
    keyboard.PostKey(12, true);
    keyboard.PostKey(12, false);
    Frame();
    // This is a reference to the live button, so the checks after the second frame read its new
    // state.
    const zkf::SimpleButton& key = keyboard.GetButton(12);
    EXPECT_FALSE(key.IsDown());
    EXPECT_TRUE(key.WasPressed());
    EXPECT_TRUE(key.WasReleased());
    EXPECT_EQ(key.GetPressCount(), 1);
    Frame();
    EXPECT_FALSE(key.WasPressed());
    EXPECT_FALSE(key.WasReleased());
}

TEST_F(InputManagerTest, ReleasingOneKeyOfTheChordDoesNotStartTheSimulation)
{
    // Ctrl+Shift+click through the devices' own events, without SDL.
    zkf::Keyboard& keyboard = *input.GetKeyboard(0);
    zkf::Mouse& mouse = *input.GetMouse(0);
    zkf::InputDeviceSet& set = *input.GetImpl()->GetDeviceSet(0);
    keyboard.PostKey(zkf::KEY_LEFT_CONTROL, true);
    keyboard.PostKey(zkf::KEY_LEFT_SHIFT, true);
    mouse.PostMouseMoved(40, 50, 0);
    mouse.PostMouseButton(0, true);
    Frame();
    // The posted input is applied in the first frame; the second gives the set a full frame with
    // the chord and the click in place.
    Frame();
    EXPECT_TRUE(set.mPositionGathered);
    EXPECT_FALSE(set.mSimulating);
    EXPECT_EQ(set.mGatheredX, 40);
    EXPECT_EQ(set.mGatheredY, 50);

    // A new click with the chord held picks a new centre.
    mouse.PostMouseButton(0, false);
    mouse.PostMouseMoved(60, 70, 0);
    Frame();
    mouse.PostMouseButton(0, true);
    Frame();
    Frame();
    EXPECT_EQ(set.mGatheredX, 60);

    // With shift up and control still down the set keeps waiting. The simulation starts only after
    // both keys are released.
    keyboard.PostKey(zkf::KEY_LEFT_SHIFT, false);
    Frame();
    Frame();
    EXPECT_FALSE(set.mSimulating);
    keyboard.PostKey(zkf::KEY_LEFT_CONTROL, false);
    Frame();
    Frame();
    EXPECT_TRUE(set.mSimulating);
    // Only player 0's set takes part.
    EXPECT_FALSE(input.GetImpl()->GetDeviceSet(1)->mPositionGathered);
}

}  // namespace
