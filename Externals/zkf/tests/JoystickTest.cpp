/*
 * Checks how joystick state reaches each player's gamepads. A joystick's name selects a mapping
 * record, and the record's sub-records, one per gamepad kind, route buttons, hats and axes to the
 * buttons and sticks of that kind. Most tests plug a fake joystick into a slot, call Frame so that
 * the input manager opens and reads it, and then look at the gamepads; a change to the fake shows
 * only after the next Frame. The first test reads the mapping table alone, and the last one uses
 * the real SDL source.
 */
#include "InputManagerTestFrame.h"

#include "platform/sdl/SdlInputManagerImpl.h"
#include "zkf/input/InputDeviceSet.h"
#include "zkf/input/InputManagerImpl.h"
#include "zkf/input/JoystickMapping.h"
#include "zktest/SdlControl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using zkf::InputDeviceSet;
using zkf::JoystickMapping;
using zkf::JoystickSubMapping;
using zkf_test::FakeJoysticks;

// Names have to match the mapping table exactly; one trailing space is enough to get the default
// record. The two Xbox names have separate records with equal contents.
constexpr const char* kXboxName = "XBOX 360 For Windows (Controller)";
constexpr const char* kXboxOtherName = "Controller (XBOX 360 For Windows)";
constexpr const char* kJoypadName = "MP-8866 Dual USB Joypad";

// Joystick index and player number are the same here: Plug(1, ...) feeds the gamepads of player 1.
class JoystickTest : public zkf_test::InputFrame {
protected:
    InputDeviceSet& Set(int player) { return *input.GetImpl()->GetDeviceSet(player); }
    zkf::InputDevice& Pad(int player, int kind) { return *Set(player).GetGamepad(kind); }

    // What a gamepad shows: which buttons are down and pressed this frame,
    // and its sticks.
    static std::string Buttons(zkf::InputDevice& pad)
    {
        // Writes each active button as its number, "d" if down, "p" if pressed this frame, and a
        // space. A new press reads "4dp ", a held button "4d ", and a press and release within one
        // frame "4p ". A button that was only released does not appear.
        std::string out;
        for (int i = 0; i < pad.GetButtonCount(); ++i) {
            const zkf::SimpleButton& b = pad.GetButton(i);
            if (b.IsDown() || b.GetPressCount() != 0)
                out += std::to_string(i) + (b.IsDown() ? "d" : "") + (b.GetPressCount() ? "p" : "") + " ";
        }
        return out;
    }

    FakeJoysticks::Device& Plug(int index, const char* name, int buttons = 12, int hats = 1)
    {
        // The reference points into the fake's fixed array, so a test can keep it and change the
        // state between frames. Nothing is opened here; the manager finds the device in its next
        // update.
        FakeJoysticks::Device& device = joysticks->devices[index];
        device.present = true;
        device.name = name;
        device.buttonCount = buttons;
        device.hatCount = hats;
        return device;
    }
};

TEST(JoystickMapping, NamedRecordsAndTheDefault)
{
    // Addresses are compared because unknown names share the one default record instead of getting
    // a copy.
    EXPECT_EQ(&JoystickMapping::Find("no such pad"), &JoystickMapping::GetDefault());
    EXPECT_EQ(&JoystickMapping::Find(nullptr), &JoystickMapping::GetDefault());
    EXPECT_EQ(&JoystickMapping::Find("XBOX 360 For Windows (Controller) "), &JoystickMapping::GetDefault());
    EXPECT_STREQ(JoystickMapping::GetDefault().mName, "empty");

    const JoystickMapping& xbox = JoystickMapping::Find(kXboxName);
    const JoystickMapping& other = JoystickMapping::Find(kXboxOtherName);
    EXPECT_STREQ(xbox.mName, kXboxName);
    EXPECT_STREQ(other.mName, kXboxOtherName);
    EXPECT_EQ(std::memcmp(xbox.mKinds, other.mKinds, sizeof(xbox.mKinds)), 0);

    // Sub-record 0 of the Xbox record, byte by byte where it matters.
    const JoystickSubMapping& x0 = xbox.mKinds[0];
    // The index is the joystick's button and the value the gamepad's, with -1 for none: joystick
    // button 4 drives button 8, and button 10 drives nothing.
    const int8_t buttons[] = {0, 1, 2, 3, 8, 11, 15, 14, 10, 13, -1};
    for (int j = 0; j < 11; ++j)
        EXPECT_EQ(x0.mButtons[j], buttons[j]) << j;
    EXPECT_EQ(x0.mHatSticks[0], 0);
    EXPECT_EQ(x0.mHatSticks[1], -1);
    EXPECT_EQ(x0.mHatButtons[3], 7);
    // The first index is the stick and the second is x or y, with -1 for no axis. Stick 0 is left
    // to the hat, while stick 2 takes x from axis 4 and y from axis 3.
    EXPECT_EQ(x0.mStickAxes[0][0], -1);
    EXPECT_EQ(x0.mStickAxes[2][0], 4);
    EXPECT_EQ(x0.mStickAxes[2][1], 3);
    // The low digit is the axis and the high bits pick its half: 0x82 is the positive half of axis
    // 2, 0x42 the negative one. The entries are signed, so without the cast 0x82 would compare as
    // -126.
    EXPECT_EQ(static_cast<uint8_t>(x0.mAxisButtons[9]), 0x82);
    EXPECT_EQ(static_cast<uint8_t>(x0.mAxisButtons[12]), 0x42);
    EXPECT_EQ(static_cast<uint8_t>(xbox.mKinds[1].mAxisButtons[13]), 0x42);
    EXPECT_EQ(xbox.mKinds[8].mHatSticks[0], -1);
    EXPECT_EQ(xbox.mKinds[8].mHatButtons[0], 8);

    const JoystickMapping& joypad = JoystickMapping::Find(kJoypadName);
    EXPECT_EQ(joypad.mKinds[0].mButtons[0], 3);
    EXPECT_EQ(joypad.mKinds[0].mStickAxes[2][0], 2);
    EXPECT_EQ(joypad.mKinds[0].mAxisButtons[9], -1);

    // Which sub-records were written for nothing.
    struct Case {
        const JoystickMapping* mapping;
        // A '1' at position k means that kind k has no mapping. The default record's kind 0 does
        // not count as empty, although the record is named "empty" and drives nothing.
        const char* empty;  // one flag per kind
    } cases[] = {{&xbox, "001111110"}, {&joypad, "001111111"}, {&JoystickMapping::GetDefault(), "011111111"}};
    for (const Case& c : cases) {
        for (int kind = 0; kind < JoystickMapping::KIND_COUNT; ++kind)
            EXPECT_EQ(c.mapping->mKinds[kind].IsEmpty(), c.empty[kind] == '1') << c.mapping->mName << kind;
    }
    EXPECT_EQ(JoystickMapping::GetDefault().mKinds[0].mKind, 9);
}

TEST_F(JoystickTest, ConnectedOnlyWhileAJoystickIsHeld)
{
    Plug(1, kXboxName);
    Frame();
    for (int kind = 0; kind < InputDeviceSet::GAMEPAD_KIND_COUNT; ++kind) {
        EXPECT_FALSE(Pad(0, kind).IsConnected()) << kind;
        EXPECT_TRUE(Pad(1, kind).IsConnected()) << kind;
        EXPECT_FALSE(Pad(2, kind).IsConnected()) << kind;
    }
    EXPECT_EQ(Set(1).GetJoystick(), &joysticks->devices[1]);
    EXPECT_EQ(joysticks->updates, 1);

    // Opened once; the empty slots are tried again every frame.
    joysticks->opens = 0;
    Frame();
    // Slot 1 already holds its joystick, which leaves slots 0, 2 and 3 to try. This retry is what
    // lets a pad plugged in later, like the one in slot 3 below, connect without a restart.
    EXPECT_EQ(joysticks->opens, 3);
    Plug(3, kJoypadName);
    Frame();
    EXPECT_TRUE(Pad(3, 0).IsConnected());

    // Closing takes effect at once, without another Frame: the source is told, the set forgets its
    // handle, and the gamepads read as disconnected.
    Set(1).CloseJoystick(*joysticks);
    EXPECT_FALSE(joysticks->devices[1].open);
    EXPECT_FALSE(Pad(1, 0).IsConnected());
    EXPECT_EQ(Set(1).GetJoystick(), nullptr);
}

TEST_F(JoystickTest, ManagerClosesItsJoysticks)
{
    int closes = 0;
    // The manager owns the fake and deletes it at the end of the inner block. The number of closes
    // is therefore kept in a local variable, and the fake must not be touched after that block.
    auto* fake = new FakeJoysticks;
    fake->closeCount = &closes;
    fake->devices[0].present = true;
    fake->devices[2].present = true;
    {
        zkf::InputManager second{std::unique_ptr<zkf::JoystickSource>(fake)};
        second.Update();
        EXPECT_TRUE(fake->devices[0].open);
        EXPECT_TRUE(fake->devices[2].open);
        EXPECT_EQ(closes, 0);
    }
    EXPECT_EQ(closes, 2);
}

TEST_F(JoystickTest, PumpWithHeavyButtonsNeverWritesPastTheGamepad)
{
    // Every possible map entry of the Xbox record points inside 17 buttons,
    // and the PSP2 pad (13 buttons) is asked for button 13 by its axis half:
    // such writes are dropped, not reported as bad indices.
    FakeJoysticks::Device& pad = Plug(0, kXboxOtherName, 32, 4);
    pad.buttons.fill(true);
    pad.hats.fill(FakeJoysticks::HAT_LEFT);
    pad.axes.fill(-32768);
    Frame();
    EXPECT_TRUE(asserts.messages.empty());
    // Button 12 is the last one this pad has. That it stays up shows the write to 13 was dropped
    // and not moved to the nearest valid button.
    EXPECT_TRUE(Pad(0, InputDeviceSet::GAMEPAD_PSP2).GetButton(12).IsUp());
    EXPECT_TRUE(Pad(0, InputDeviceSet::GAMEPAD_PS3).GetButton(13).IsDown());
}

TEST_F(JoystickTest, XboxPadDrivesButtonsHatAndSticks)
{
    FakeJoysticks::Device& pad = Plug(0, kXboxName);
    pad.buttons[4] = true;  // -> button 8
    pad.buttons[9] = true;  // -> button 13
    pad.hats[0] = FakeJoysticks::HAT_UP | FakeJoysticks::HAT_RIGHT;
    pad.axes[0] = 32767;
    pad.axes[1] = -32768;
    pad.axes[2] = 20000;  // positive half: button 9
    Frame();

    zkf::InputDevice& xbox = Pad(0, InputDeviceSet::GAMEPAD_XBOX);
    EXPECT_EQ(Buttons(xbox), "4dp 5dp 8dp 9dp 13dp ");
    // Half an axis is stretched to the button's whole range by doubling, so 20000 reads as 40000.
    EXPECT_EQ(xbox.GetButton(9).GetValue(), 40000);
    EXPECT_EQ(xbox.GetButton(12).GetValue(), 0);
    EXPECT_FLOAT_EQ(xbox.GetStick(0).GetX(), 1.0f);
    EXPECT_FLOAT_EQ(xbox.GetStick(0).GetY(), 1.0f);
    EXPECT_FLOAT_EQ(xbox.GetStick(1).GetX(), 1.0f);
    // The expected values fit an inversion of y as -1 - v: -32768 becomes 32767, which still fits
    // 16 bits, where a plain negation would give 32768.
    EXPECT_FLOAT_EQ(xbox.GetStick(1).GetY(), 32767.0f / 32767.0f);
    EXPECT_EQ(xbox.GetStick(1).GetDirection(), zkf::STICK_UP_RIGHT);

    // Kind 1 maps the negative half elsewhere; kind 8 has its own layout.
    zkf::InputDevice& ps3 = Pad(0, InputDeviceSet::GAMEPAD_PS3);
    EXPECT_EQ(Buttons(ps3), "4dp 5dp 8dp 9dp 13dp ");
    zkf::InputDevice& psp2 = Pad(0, InputDeviceSet::GAMEPAD_PSP2);
    EXPECT_EQ(Buttons(psp2), "5dp 8dp 9dp 10dp ");

    // A frame later nothing is pressed again; releasing shows as released.
    pad.buttons[4] = false;
    // Joystick button 9 is still set, so gamepad button 13 stays down without counting as a new
    // press, while button 8 goes up.
    Frame();
    EXPECT_TRUE(xbox.GetButton(8).WasReleased());
    EXPECT_FALSE(xbox.GetButton(13).WasPressed());
    EXPECT_TRUE(xbox.GetButton(13).IsDown());
}

TEST_F(JoystickTest, FullNegativeDeflectionReadsAsPressed)
{
    FakeJoysticks::Device& pad = Plug(0, kXboxName);
    struct Case {
        int16_t axis;
        uint16_t value;  // of button 12, the negative half
        // The value is twice the deflection, so -11 gives 22. Doubling -32768 gives 65536, which
        // would wrap to 0 in 16 bits and read as released, so it is held at 65535. A deflection of
        // 10 or less counts as none.
        bool down;
    } cases[] = {{-32768, 65535, true}, {-32767, 65534, true}, {-11, 22, true},
                 {-10, 0, false},       {0, 0, false},         {32767, 0, false}};
    for (const Case& c : cases) {
        pad.axes[2] = c.axis;
        Frame();
        const zkf::SimpleButton& button = Pad(0, InputDeviceSet::GAMEPAD_XBOX).GetButton(12);
        EXPECT_EQ(button.GetValue(), c.value) << c.axis;
        EXPECT_EQ(button.IsDown(), c.down) << c.axis;
    }
}

TEST_F(JoystickTest, UnknownPadDrivesNothing)
{
    FakeJoysticks::Device& pad = Plug(0, "Some Unknown Pad", 16, 2);
    pad.buttons.fill(true);
    pad.hats = {FakeJoysticks::HAT_DOWN, FakeJoysticks::HAT_LEFT};
    pad.axes.fill(-32768);
    // Several frames are run because a press in any one of them, not just the first, would be
    // wrong. The pad still counts as connected: being unknown affects only the mapping.
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        for (int kind = 0; kind < InputDeviceSet::GAMEPAD_KIND_COUNT; ++kind) {
            zkf::InputDevice& gamepad = Pad(0, kind);
            EXPECT_TRUE(gamepad.IsConnected());
            EXPECT_EQ(Buttons(gamepad), "") << kind;
            for (int s = 0; s < gamepad.GetStickCount(); ++s)
                EXPECT_EQ(gamepad.GetStick(s).GetDirection(), zkf::STICK_CENTERED) << kind;
        }
    }

    // A nameless joystick is unknown as well.
    pad.name = nullptr;
    Frame();
    EXPECT_EQ(Buttons(Pad(0, 0)), "");
}

TEST_F(JoystickTest, KnownPadLeavesUnwrittenKindsAlone)
{
    // Read literally, the zero sub-records of kinds 2 to 7 would press and
    // release button 0 within one update whenever any SDL button is down.
    FakeJoysticks::Device& pad = Plug(0, kJoypadName);
    pad.buttons[0] = true;
    pad.buttons[5] = true;
    Frame();
    // Joystick button 0 drives button 3, as the record's first button entry says, and joystick
    // button 5 drives button 12.
    EXPECT_EQ(Buttons(Pad(0, InputDeviceSet::GAMEPAD_XBOX)), "3dp 12dp ");
    // Buttons also lists a button that was pressed and released within the update, so a stray "0p
    // " would be caught here even though the button ends up.
    for (int kind = InputDeviceSet::GAMEPAD_WII_REMOTE; kind < InputDeviceSet::GAMEPAD_KIND_COUNT; ++kind)
        EXPECT_EQ(Buttons(Pad(0, kind)), "") << kind;
}

TEST_F(JoystickTest, OnlyTheFirst32ButtonsDrive)
{
    FakeJoysticks::Device& pad = Plug(0, kXboxName, 40, 0);
    // If index 32 wrapped round to 0, gamepad button 0 would show up in the result.
    for (int j = 10; j < 40; ++j)
        pad.buttons[j] = true;  // none of these is mapped; 32 and above do not exist for the map
    pad.buttons[1] = true;
    Frame();
    EXPECT_EQ(Buttons(Pad(0, InputDeviceSet::GAMEPAD_XBOX)), "1dp ");
}

TEST_F(JoystickTest, HatDirectionsAndSticksOverrideHats)
{
    FakeJoysticks::Device& pad = Plug(0, kJoypadName, 0, 6);
    // Up is positive y. Opposite directions cancel on the stick but not on the buttons: up with
    // down gives (0, 0) while 4 and 6 are both down.
    struct Case {
        uint8_t hat;
        float x, y;
        const char* buttons;
    } cases[] = {
        {FakeJoysticks::HAT_UP, 0, 1, "4d"},
        {FakeJoysticks::HAT_RIGHT | FakeJoysticks::HAT_DOWN, 1, -1, "5d6d"},
        {FakeJoysticks::HAT_LEFT, -1, 0, "7d"},
        {FakeJoysticks::HAT_LEFT | FakeJoysticks::HAT_DOWN, -1, -1, "6d7d"},
        {FakeJoysticks::HAT_UP | FakeJoysticks::HAT_DOWN, 0, 0, "4d6d"},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        pad.hats[0] = c.hat;
        Frame();
        zkf::InputDevice& xbox = Pad(0, InputDeviceSet::GAMEPAD_XBOX);
        std::string down;
        // Only the down state is compared, because button 7 stays held from the left case to the
        // left and down case and gets no second press.
        for (int b = 4; b < 8; ++b)
            down += xbox.GetButton(b).IsDown() ? std::to_string(b) + "d" : "";
        EXPECT_EQ(down, c.buttons) << int(c.hat);
        EXPECT_FLOAT_EQ(xbox.GetStick(0).GetX(), c.x) << int(c.hat);
        EXPECT_FLOAT_EQ(xbox.GetStick(0).GetY(), c.y) << int(c.hat);
    }

    // Stick 1 reads axes 0 and 1; y is inverted so up is positive.
    pad.axes[0] = -16384;
    pad.axes[1] = 16383;
    Frame();
    EXPECT_FLOAT_EQ(Pad(0, 0).GetStick(1).GetX(), -16384.0f / 32767.0f);
    // Y becomes -1 - 16383 = -16384, while x passes through unchanged. Both are negative and well
    // outside the dead zone, hence down and left.
    EXPECT_FLOAT_EQ(Pad(0, 0).GetStick(1).GetY(), -16384.0f / 32767.0f);
    EXPECT_EQ(Pad(0, 0).GetStick(1).GetDirection(), zkf::STICK_DOWN_LEFT);
}

TEST_F(JoystickTest, PadsOfEveryPlayerUpdateIndependently)
{
    // Slot 1 stays empty between the two pads, which shows that players keep their slot numbers
    // and later joysticks do not move up.
    Plug(0, kXboxName).buttons[0] = true;
    Plug(2, kXboxName).buttons[1] = true;
    Frame();
    EXPECT_EQ(Buttons(Pad(0, 0)), "0dp ");
    EXPECT_EQ(Buttons(Pad(1, 0)), "");
    EXPECT_EQ(Buttons(Pad(2, 0)), "1dp ");
    // Joysticks write devices directly: no events.
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(asserts.messages.empty());
}

TEST(SdlJoysticks, BadIndicesAndAStoppedSubsystemOpenNothing)
{
    std::unique_ptr<zkf::JoystickSource> source = zkf::CreateSdlJoystickSource();
    EXPECT_TRUE(zktest::SdlJoysticksStarted());
    source->Update();
    // The count itself is the first index past the end, so it must fail like -1 and 1000.
    for (int index : {-1, zktest::SdlJoystickCount(), 1000})
        EXPECT_EQ(source->Open(index), nullptr) << index;

    // Whoever stops SDL's joysticks frees them; the source then has none.
    zktest::StopSdlJoysticks();
    source->Update();
    EXPECT_EQ(source->Open(0), nullptr);
    // Neither using the source after the stop nor destroying it may start the joysticks again.
    source.reset();
    EXPECT_FALSE(zktest::SdlJoysticksStarted());
}

}  // namespace
