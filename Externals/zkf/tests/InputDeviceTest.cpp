/*
 * Drives input devices and checks the state and events that result. In the fixture tests, a Post
 * call on a device queues an event, Frame() lets the input manager move device state on and then
 * dispatches the queue, and the log keeps copies for inspection. Posted changes are therefore read
 * after Frame(), and logged events are picked by position, which follows the order of posting. The
 * tests without the fixture check static facts instead: type descriptors, primitive counts, event
 * sizes and the key table.
 */
#include "zkf/core/Console.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/input/Gamepads.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"
#include "zkf/input/WiiRemote.h"
#include "zktest/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps a copy of every event that reaches the receivers.
class EventLog : public zkf::EventReceiver {
public:
    // The receiver is handed a CoreEvent reference, so the full length is looked up by event type;
    // copying only the base would lose the fields of the derived event. The copy lets a test
    // inspect the event after dispatch has ended.
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        zkf::EventTypeInfo info;
        zkf::EventManager::GetInstance()->GetEventTypeInfo(event.mType, info);
        auto& copy = events.emplace_back();
        // info.size must not exceed the slot. InputPayloadsFitTheirSlots checks that bound for the
        // input events used here.
        std::memcpy(copy.bytes, &event, info.size);
        // False leaves the event unconsumed, so logging does not stop its delivery.
        return false;
    }

    // T must be the concrete type of event i, since the bytes are reinterpreted with no check. An
    // index past the end throws from at(). The reference points into the vector, so a later logged
    // event or a clear() can leave it dangling.
    template <typename T>
    const T& At(size_t i) const
    {
        return *reinterpret_cast<const T*>(events.at(i).bytes);
    }

    // The alignment lets the raw bytes be read as an event structure with pointers and floats in
    // it.
    struct alignas(16) Slot {
        unsigned char bytes[zkf::CoreEvent::MAX_SIZE];
    };
    std::vector<Slot> events;
};

// The frame of the application: input manager first, then the queue.
class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { events.AddEventReceiver(&log, 200); }
    // The log is declared after the event manager and so is destroyed before it; removing it here
    // keeps the manager from holding a dead receiver.
    void TearDown() override
    {
        events.RemoveEventReceiver(&log);
        // The converter is set through a static function, not per device, so one left in place
        // would alter positions in later tests.
        zkf::InputDevice::SetPointConverter(nullptr);
    }

    // The order matters. Update() closes the previous frame by clearing pressed and released
    // marks, then dispatch applies the queued events. The marks they make stay readable until the
    // next Frame(); with the two calls swapped they would be gone before a test could look.
    void Frame()
    {
        input.Update();
        events.DispatchEvents();
    }

    zkf::InputManager input;
    zkf::EventManager events;
    EventLog log;
    // Last, so that it records from set-up to tear-down only.
    zktest::AssertRecorder asserts;
};

// The table is indexed by type id, so the names must stand in the order of the enumeration. A new
// device type needs its name at the matching place here.
TEST(InputDeviceTypes, DescriptorsInOrderWithTagAndSelfPointer)
{
    const char* names[] = {"InputDevice",
                           "Keyboard",
                           "Mouse",
                           "Gamepad",
                           "Ps3Controller",
                           "XboxController",
                           "OpenKodeController",
                           "WiiExtension",
                           "WiiNunchuk",
                           "WiiClassicController",
                           "WiiRemote",
                           "DsController",
                           "IPhoneController",
                           "AndroidGenericController",
                           "OspController",
                           "GameCubeController",
                           "PlaybookController",
                           "SdlController",
                           "CTRController",
                           "PSP2Controller",
                           "DuoController"};
    // This has to be fatal: with a different count the loop would index past the end of names.
    ASSERT_EQ(std::size(names), size_t(zkf::INPUT_DEVICE_TYPE_COUNT));
    for (int i = 0; i < zkf::INPUT_DEVICE_TYPE_COUNT; ++i) {
        const zkf::InputDeviceTypeInfo& info = zkf::GetInputDeviceTypeInfo(zkf::InputDeviceTypeId(i));
        EXPECT_EQ(info.mTag, 0x72747469u);
        EXPECT_STREQ(info.mName, names[i]);
        // Entry 0, the base InputDevice, has a null self pointer; the others hold their own
        // address.
        EXPECT_EQ(info.mSelf, i == 0 ? nullptr : &info) << names[i];
    }
}

TEST(InputDeviceTypes, ClassesReportTheirDescriptorAndPrimitives)
{
    struct Case {
        std::unique_ptr<zkf::InputDevice> device;
        const char* name;
        int buttons, sticks, cursors, touchPads;
    };
    // Declared before cases because the extensions are given its address: locals are destroyed in
    // reverse order, so the remote outlives them.
    zkf::WiiRemote remote;
    Case cases[] = {
        {std::make_unique<zkf::Keyboard>(), "Keyboard", 103, 0, 0, 0},
        {std::make_unique<zkf::Mouse>(), "Mouse", 9, 0, 1, 0},
        {std::make_unique<zkf::Gamepad>(), "Gamepad", 0, 0, 0, 0},
        {std::make_unique<zkf::XboxController>(), "XboxController", 17, 3, 0, 0},
        {std::make_unique<zkf::Ps3Controller>(), "Ps3Controller", 17, 3, 0, 0},
        {std::make_unique<zkf::WiiRemote>(), "WiiRemote", 11, 0, 4, 0},
        {std::make_unique<zkf::WiiExtension>(&remote), "WiiExtension", 0, 0, 0, 0},
        {std::make_unique<zkf::WiiNunchuk>(&remote), "WiiNunchuk", 2, 1, 0, 0},
        {std::make_unique<zkf::WiiClassicController>(&remote), "WiiClassicController", 11, 2, 0, 0},
        {std::make_unique<zkf::GameCubeController>(), "GameCubeController", 0, 0, 0, 0},
        {std::make_unique<zkf::DsController>(), "DsController", 12, 1, 0, 0},
        {std::make_unique<zkf::IPhoneController>(), "IPhoneController", 4, 0, 4, 1},
        {std::make_unique<zkf::OpenKodeController>(), "OpenKodeController", 24, 2, 1, 0},
        {std::make_unique<zkf::SdlController>(), "SdlController", 29, 3, 1, 0},
        {std::make_unique<zkf::PSP2Controller>(), "PSP2Controller", 13, 2, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.device->GetType().mName, c.name);
        // The self pointer matches only if GetType() returns the descriptor itself, since a copy
        // would have another address. The base class, whose pointer is null, is checked by name
        // further down.
        EXPECT_EQ(c.device->GetType().mSelf, &c.device->GetType());
        EXPECT_EQ(c.device->GetButtonCount(), c.buttons);
        EXPECT_EQ(c.device->GetStickCount(), c.sticks);
        EXPECT_EQ(c.device->GetCursorCount(), c.cursors);
        EXPECT_EQ(c.device->GetTouchPadCount(), c.touchPads);
    }
    zkf::IPhoneController phone;
    EXPECT_EQ(&phone.GetType(), &zkf::GetInputDeviceTypeInfo(zkf::INPUT_DEVICE_TYPE_IPhoneController));
    EXPECT_STREQ(zkf::InputDevice().GetType().mName, "InputDevice");
}

// Both extensions can be reached at any time through their own getters; SetActiveExtension() only
// selects which of them GetExtension() returns, and before the first selection that is null.
TEST(InputDeviceTypes, WiiRemoteAnswersItsActiveExtension)
{
    zkf::WiiRemote remote;
    EXPECT_EQ(remote.GetExtension(), nullptr);
    remote.SetActiveExtension(zkf::WiiRemote::EXTENSION_NUNCHUK);
    EXPECT_EQ(remote.GetExtension(), &remote.GetNunchuk());
    remote.SetActiveExtension(zkf::WiiRemote::EXTENSION_CLASSIC_CONTROLLER);
    EXPECT_EQ(remote.GetExtension(), &remote.GetClassicController());
    EXPECT_EQ(remote.GetNunchuk().GetOwner(), &remote);
}

// An event must fit the fixed size of a CoreEvent slot. The comparison is strict, so a payload of
// exactly MAX_SIZE bytes fails too.
TEST(InputDeviceTypes, InputPayloadsFitTheirSlots)
{
    EXPECT_EQ(sizeof(zkf::InputEvent), 24u);
    for (size_t size : {sizeof(zkf::MouseEvent), sizeof(zkf::KeyEvent), sizeof(zkf::GamepadButtonEvent),
                        sizeof(zkf::GamepadCursorEvent), sizeof(zkf::GamepadSensorEvent), sizeof(zkf::TouchEvent)})
        EXPECT_LT(size, zkf::CoreEvent::MAX_SIZE);
    // The constructor sets the type and leaves the device null, so code that builds an event by
    // hand must fill in mDevice itself, as the touch test below does.
    zkf::TouchEvent touch(zkf::IET_TOUCHPAD_BEGAN);
    EXPECT_EQ(touch.mType, zkf::IET_TOUCHPAD_BEGAN);
    EXPECT_EQ(touch.mFlags, 0);
    EXPECT_EQ(touch.mDevice, nullptr);
}

// The cases sit on the edges of the ranges. Keys 0 to 9 are digits, 10 to 35 the 26 letters, and
// 56 to 65 digits again, so key 65 gives '9' because 65 - 56 = 9. Keys without a character and
// indexes outside the table, such as -1 or 103, give 0.
TEST(InputKeyboard, CharacterTable)
{
    struct Case {
        int key;
        char character;
    };
    const Case cases[] = {{0, '0'},  {9, '9'},  {10, 'a'}, {35, 'z'}, {36, 0},   {55, 0},    {56, '0'},
                          {65, '9'}, {66, '+'}, {67, '-'}, {68, '/'}, {69, '*'}, {70, 0},    {71, '.'},
                          {72, 0},   {73, ' '}, {74, '+'}, {75, '-'}, {76, '.'}, {77, '/'},  {78, '#'},
                          {79, '='}, {80, 0},   {102, 0},  {103, 0},  {-1, 0},   {100000, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(zkf::Keyboard::GetCharacter(c.key), uint16_t(c.character)) << c.key;
}

TEST_F(InputDeviceTest, ButtonPressedAndReleasedInsideOneFrame)
{
    zkf::XboxController pad;
    pad.PostGamepadButton(3, true);
    pad.PostGamepadButton(3, false);
    EXPECT_FALSE(pad.GetButton(3).WasPressed());  // nothing happens until dispatch
    Frame();

    // The button ends the frame up, yet both edges and the press count remain, so a tap shorter
    // than a frame is not lost.
    const zkf::SimpleButton& button = pad.GetButton(3);
    EXPECT_FALSE(button.IsDown());
    EXPECT_TRUE(button.WasPressed());
    EXPECT_TRUE(button.WasReleased());
    EXPECT_EQ(button.GetPressCount(), 1);
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.At<zkf::GamepadButtonEvent>(0).mButton, 3);
    EXPECT_EQ(log.At<zkf::GamepadButtonEvent>(0).mDevice, &pad);

    // The next frame moves the state on.
    Frame();
    EXPECT_FALSE(pad.GetButton(3).WasPressed());
    EXPECT_FALSE(pad.GetButton(3).WasReleased());
}

// Three frames: pressed, held, then released and pressed again. WasPressed() is true only in the
// first.
TEST_F(InputDeviceTest, ButtonHeldAcrossFramesThenReleased)
{
    zkf::Ps3Controller pad;
    pad.PostGamepadButton(0, true);
    Frame();
    EXPECT_TRUE(pad.GetButton(0).WasPressed());
    Frame();
    EXPECT_TRUE(pad.GetButton(0).IsDown());
    EXPECT_FALSE(pad.GetButton(0).WasPressed());
    // The button starts this frame down, so the second press does not count as WasPressed(),
    // although the release shows and the button ends down. The press count is 1 and not 2 because
    // it covers this frame only.
    pad.PostGamepadButton(0, false);
    pad.PostGamepadButton(0, true);
    Frame();
    EXPECT_FALSE(pad.GetButton(0).WasPressed());
    EXPECT_TRUE(pad.GetButton(0).WasReleased());
    EXPECT_EQ(pad.GetButton(0).GetPressCount(), 1);
}

// All five keys go out in one dispatch, yet each event carries the modifiers as they stood at its
// own place in the sequence: shift, shift, shift with control, then control alone once shift is
// up.
TEST_F(InputDeviceTest, KeyEventsCarryCharacterAndModifiers)
{
    zkf::Keyboard keyboard;
    keyboard.PostKey(zkf::KEY_LEFT_SHIFT, true);
    keyboard.PostKey(10, true, 42);
    keyboard.PostKey(zkf::KEY_LEFT_CONTROL, true);
    keyboard.PostKey(zkf::KEY_LEFT_SHIFT, false);
    keyboard.PostKey(37, true);
    Frame();

    ASSERT_EQ(log.events.size(), 5u);
    const auto& shift = log.At<zkf::KeyEvent>(0);
    EXPECT_EQ(shift.mType, zkf::IET_KEY_PRESSED);
    EXPECT_EQ(shift.mModifiers, zkf::KEY_MODIFIER_SHIFT);  // its own press counts
    // The character is a lower-case 'a' even with shift held: it comes straight from the key
    // table, and shift shows only in mModifiers.
    const auto& a = log.At<zkf::KeyEvent>(1);
    EXPECT_EQ(a.mCharacter, 'a');
    EXPECT_EQ(a.mKeyCode, 10);
    EXPECT_EQ(a.mExtra, 42);
    EXPECT_EQ(a.mModifiers, zkf::KEY_MODIFIER_SHIFT);
    EXPECT_EQ(log.At<zkf::KeyEvent>(2).mModifiers, zkf::KEY_MODIFIER_SHIFT | zkf::KEY_MODIFIER_CONTROL);
    EXPECT_EQ(log.At<zkf::KeyEvent>(3).mType, zkf::IET_KEY_RELEASED);
    EXPECT_EQ(log.At<zkf::KeyEvent>(3).mModifiers, zkf::KEY_MODIFIER_CONTROL);
    EXPECT_EQ(log.At<zkf::KeyEvent>(4).mCharacter, 0);  // an arrow types nothing
    EXPECT_TRUE(keyboard.GetButton(10).IsDown());
    EXPECT_TRUE(keyboard.GetButton(zkf::KEY_LEFT_SHIFT).WasReleased());
}

// Coordinates are cut toward zero, so 12.9 becomes 12 and -3.7 becomes -3, where rounding down
// would give -4. The button call passes no position; its event takes the one from the move before
// it.
TEST_F(InputDeviceTest, MouseButtonsTakeTheCursorPositionAndTheWheelResetsPerFrame)
{
    zkf::Mouse mouse;
    mouse.PostMouseMoved(12.9f, -3.7f, 0);
    mouse.PostMouseButton(zkf::MOUSE_BUTTON_LEFT, true);
    mouse.PostMouseWheel(1.0f);
    mouse.PostMouseWheel(1.0f);
    mouse.PostMouseButton(-1, true);  // an unmapped button changes nothing
    Frame();

    ASSERT_EQ(log.events.size(), 5u);
    EXPECT_EQ(log.At<zkf::MouseEvent>(0).mX, 12);
    EXPECT_EQ(log.At<zkf::MouseEvent>(0).mY, -3);
    EXPECT_EQ(log.At<zkf::MouseEvent>(0).mButton, -1);
    EXPECT_EQ(log.At<zkf::MouseEvent>(1).mX, 12);
    EXPECT_EQ(log.At<zkf::MouseEvent>(1).mButton, 0);
    // An event holds its own step of 1.0, while GetWheel() adds up the steps of the frame and
    // reaches 2.0.
    EXPECT_EQ(log.At<zkf::MouseEvent>(2).mWheelDelta, 1.0f);
    // The unmapped button is still delivered as an event, so receivers must be ready for -1.
    EXPECT_EQ(log.At<zkf::MouseEvent>(4).mButton, -1);
    EXPECT_TRUE(mouse.GetButton(0).IsDown());
    EXPECT_TRUE(mouse.GetCursor(0).IsInside());
    EXPECT_EQ(mouse.GetWheel(), 2.0f);
    for (int i = 1; i < mouse.GetButtonCount(); ++i)
        EXPECT_FALSE(mouse.GetButton(i).IsDown()) << i;

    Frame();
    EXPECT_EQ(mouse.GetWheel(), 0.0f);
    // With no move in this frame, the update has made the last position the previous one as well.
    EXPECT_EQ(mouse.GetCursor(0).GetPreviousPosition(), (zkf::InputPoint{12, -3}));
}

// The log order is in, moved, out, stick, accelerometer, gyroscope. The out call passes 99, 99,
// which is ignored in favour of the last known position.
TEST_F(InputDeviceTest, GamepadCursorsSticksAndSensors)
{
    zkf::SdlController pad;
    pad.PostCursorInOut(0, true, 5, 6);
    pad.PostCursorMoved(0, 7, 8);
    pad.PostCursorInOut(0, false, 99, 99);
    pad.PostStick(2, 0.5f, -0.25f);
    pad.PostAccelerometer(1, 2, 3);
    pad.PostGyroscope(4, 5, 6);
    Frame();

    ASSERT_EQ(log.events.size(), 6u);
    const auto& out = log.At<zkf::GamepadCursorEvent>(2);
    EXPECT_EQ(out.mType, zkf::IET_GAMEPAD_CURSOR_OUT);
    EXPECT_EQ(out.mX, 7);  // the position it left from
    EXPECT_EQ(out.mY, 8);
    EXPECT_FALSE(pad.GetCursor(0).IsInside());
    // A stick travels in the same event type as the sensors; it has two axes, so z stays 0.
    EXPECT_EQ(log.At<zkf::GamepadSensorEvent>(3).mZ, 0.0f);
    EXPECT_EQ(pad.GetStick(2).GetX(), 0.5f);
    EXPECT_EQ(pad.GetStick(2).GetY(), -0.25f);
    EXPECT_EQ(pad.GetAccelerometer().z, 3.0f);
    EXPECT_EQ(pad.GetGyroscope().x, 4.0f);
}

// The pad tracks ten touches. Ids 0 to 9 fill it, so id 10 is dropped, as is the end of id 42,
// which never began. Ten begins and one move make the eleven logged events.
TEST_F(InputDeviceTest, TouchesAreAppliedBeforeReceiversAndUntrackableOnesDropped)
{
    zkf::IPhoneController phone;
    for (int id = 0; id < 11; ++id)
        phone.PostTouch(0, zkf::IET_TOUCHPAD_BEGAN, id, float(id), 0.0f, 0);
    phone.PostTouch(0, zkf::IET_TOUCHPAD_MOVED, 3, 30.0f, 31.0f, 0);
    phone.PostTouch(0, zkf::IET_TOUCHPAD_ENDED, 42, 0.0f, 0.0f, 0);
    Frame();

    EXPECT_EQ(log.events.size(), 11u);  // the eleventh began and the unknown end are dropped
    zkf::TouchPad& pad = phone.GetTouchPad(0);
    EXPECT_EQ(pad.GetActiveTouchCount(), 10);
    EXPECT_EQ(pad.GetActiveTouch(3).GetPosition(), (zkf::InputPoint{30, 31}));

    // A pad the device does not have is refused at posting and at applying.
    log.events.clear();
    phone.PostTouch(1, zkf::IET_TOUCHPAD_BEGAN, 50, 0.0f, 0.0f, 0);
    // An event built by hand skips the check in PostTouch(), so these two reach the check made
    // when touches are applied: pad 5 on a phone with one pad, then pad 0 on a controller with
    // none.
    zkf::TouchEvent foreign(zkf::IET_TOUCHPAD_BEGAN);
    foreign.mDevice = &phone;
    foreign.mTouchPad = 5;
    events.PostEvent(foreign);
    zkf::XboxController xbox;
    foreign.mDevice = &xbox;
    foreign.mTouchPad = 0;
    events.PostEvent(foreign);
    Frame();
    EXPECT_TRUE(log.events.empty());
}

// With conversion and orientation, x is 10 * 2 + 1000 = 1020; with POSITION_NO_ORIENTATION it is
// 20; with no flags it stays 10.
TEST_F(InputDeviceTest, PositionsGoThroughTheConverterWhenAsked)
{
    struct Converter {
        static void Convert(float& x, float& y, bool orientation)
        {
            x = x * 2 + (orientation ? 1000 : 0);
            y = y * 2;
        }
    };
    zkf::InputDevice::SetPointConverter(&Converter::Convert);
    zkf::IPhoneController phone;
    phone.PostTouch(0, zkf::IET_TOUCHPAD_BEGAN, 1, 10.0f, 20.0f, zkf::InputDevice::POSITION_CONVERT);
    phone.PostTouch(0, zkf::IET_TOUCHPAD_BEGAN, 2, 10.0f, 20.0f,
                    zkf::InputDevice::POSITION_CONVERT | zkf::InputDevice::POSITION_NO_ORIENTATION);
    phone.PostTouch(0, zkf::IET_TOUCHPAD_BEGAN, 3, 10.0f, 20.0f, 0);
    // Positions beyond the signed 16-bit range are clamped to its ends and do not wrap.
    phone.PostTouch(0, zkf::IET_TOUCHPAD_BEGAN, 4, 1e9f, -1e9f, 0);
    Frame();
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.At<zkf::TouchEvent>(0).mX, 1020);
    EXPECT_EQ(log.At<zkf::TouchEvent>(1).mX, 20);
    EXPECT_EQ(log.At<zkf::TouchEvent>(1).mY, 40);
    EXPECT_EQ(log.At<zkf::TouchEvent>(2).mX, 10);
    EXPECT_EQ(log.At<zkf::TouchEvent>(3).mX, 32767);
    EXPECT_EQ(log.At<zkf::TouchEvent>(3).mY, -32768);
}

TEST_F(InputDeviceTest, OutOfRangeIndexesNeverCrashNorShowAnotherPrimitive)
{
    std::vector<std::string> lines;
    bool wasEnabled = zkf::Console::SetEnabled(true);
    // The sink writes into a local vector, so it must be reset before the test returns. Only
    // EXPECT checks stand in between, because a failed ASSERT would return at once and skip the
    // reset.
    zkf::Console::SetSink(
        [](const char* piece, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(piece); }, &lines);

    zkf::Keyboard keyboard;
    keyboard.SetButton(102, true);
    EXPECT_FALSE(keyboard.GetButton(103).IsDown());  // not key 102
    EXPECT_FALSE(keyboard.GetButton(-1).IsDown());
    keyboard.GetButton(500).SetDown(true);  // the write goes nowhere
    EXPECT_FALSE(keyboard.GetButton(500).IsDown());

    zkf::GameCubeController empty;  // no primitives at all
    EXPECT_FALSE(empty.GetButton(0).IsDown());
    EXPECT_EQ(empty.GetStick(0).GetDirection(), zkf::STICK_CENTERED);
    EXPECT_FALSE(empty.GetCursor(0).IsInside());
    EXPECT_EQ(empty.GetTouchPad(0).GetActiveTouchCount(), 0);

    // Bad indexes in events change nothing.
    keyboard.SetButton(-5, true);
    keyboard.PostKey(1000, true);
    empty.PostGamepadButton(0, true);
    empty.PostStick(0, 1, 1);
    empty.PostCursorMoved(-1, 1, 1);
    // Built by hand to get past the checks in the Post functions: button 7 on a device that has no
    // buttons.
    zkf::GamepadButtonEvent forged(zkf::IET_GAMEPAD_BUTTON_PRESSED);
    forged.mDevice = &empty;
    forged.mButton = 7;
    events.PostEvent(forged);
    Frame();
    // Key 102, set directly at the start, is the only one down, so no bad index was wrapped or
    // clamped onto a real key.
    for (int i = 0; i < keyboard.GetButtonCount(); ++i)
        EXPECT_EQ(keyboard.GetButton(i).IsDown(), i == 102) << i;

    zkf::Console::SetSink(nullptr, nullptr);
    zkf::Console::SetEnabled(wasEnabled);

    // One line per element type, the first time only (other tests may have
    // used it up already in this process).
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("zkf/input/inputDevice(242): zkf::InputDevice::InputPrimitiveArray<struct zkf::"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(">::operator [] - idx >= mNum"), std::string::npos) << line;
    }
    // Four kinds of primitive exist: buttons, sticks, cursors and touch pads.
    EXPECT_LE(lines.size(), 4u);
}

TEST_F(InputDeviceTest, DevicesOfAnotherManagerAreReported)
{
    zkf::InputManager other;  // reported as a second instance, and left unregistered
    EXPECT_EQ(zkf::InputManager::GetInstance(), &input);

    zkf::XboxController pad;
    pad.SetInputManager(&other);
    EXPECT_EQ(pad.GetInputManager(), &other);
    // Creating the second manager has already recorded a message, which would spoil the count
    // below.
    asserts.messages.clear();
    input.AddUpdateListener(&pad);
    ASSERT_EQ(asserts.messages.size(), 1u);
    EXPECT_NE(asserts.messages[0].find("device->GetInputManager() == this"), std::string::npos);

    // A device without its own manager asks the framework's.
    pad.SetInputManager(nullptr);
    EXPECT_EQ(pad.GetInputManager(), &input);
    pad.PostGamepadButton(1, true);
    // The first Frame() applies the press and the second clears its mark, which shows that this
    // manager updates the pad.
    Frame();
    Frame();
    EXPECT_TRUE(pad.GetButton(1).IsDown());
    EXPECT_FALSE(pad.GetButton(1).WasPressed());
}

}  // namespace
