/*
 * Pushes hand-made SDL events into SDL's queue and checks what they become: logged zkf events,
 * keyboard, mouse and touch state, console text and drawn markers. Two table tests first check the
 * symbol and button lookups on their own. The fixture tests then share one pattern: Key, Button
 * and Motion queue events, Frame lets the input manager take them, and Take returns the log as one
 * string and empties it. Because Take, console and markers gather over frames, each expectation
 * covers what happened since the last clearing.
 */
#include "InputManagerTestFrame.h"

#include "platform/sdl/SdlKeyMap.h"
#include "zkf/core/Console.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManagerImpl.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"

#include <SDL/SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using zkf_test::EventLog;

TEST(SdlKeyMap, EverySymbolMapsToItsKeyCode)
{
    // Written out from the key table, independently of the lookup's ranges.
    std::map<int, int> expected;
    for (int i = 0; i < 10; ++i) {
        // Both digit rows rely on SDL numbering its digits consecutively, so SDLK_KP0 + 7 must
        // give 56 + 7 = 63.
        expected[SDLK_0 + i] = i;
        expected[SDLK_KP0 + i] = 56 + i;
    }
    for (int i = 0; i < 26; ++i)
        expected[SDLK_a + i] = 10 + i;
    for (int i = 0; i < 12; ++i)
        expected[SDLK_F1 + i] = 40 + i;
    const std::pair<int, int> singles[] = {
        {SDLK_UP, 36},          {SDLK_RIGHT, 37},        {SDLK_DOWN, 38},      {SDLK_LEFT, 39},
        {SDLK_ESCAPE, 52},      {SDLK_TAB, 53},          {SDLK_BACKSPACE, 54}, {SDLK_RETURN, 55},
        {SDLK_KP_PLUS, 66},     {SDLK_KP_MINUS, 67},     {SDLK_KP_DIVIDE, 68}, {SDLK_KP_MULTIPLY, 69},
        {SDLK_KP_PERIOD, 71},   {SDLK_PAUSE, 72},        {SDLK_SPACE, 73},     {SDLK_PLUS, 74},
        {SDLK_MINUS, 75},       {SDLK_PERIOD, 76},       {SDLK_SLASH, 77},     {SDLK_HASH, 78},
        {SDLK_EQUALS, 79},      {SDLK_QUOTE, 80},        {SDLK_BACKQUOTE, 81}, {SDLK_SEMICOLON, 82},
        {SDLK_LEFTBRACKET, 83}, {SDLK_RIGHTBRACKET, 84}, {SDLK_BACKSLASH, 85}, {SDLK_COMMA, 86},
        {SDLK_INSERT, 87},      {SDLK_DELETE, 88},       {SDLK_HOME, 89},      {SDLK_END, 90},
        {SDLK_PAGEUP, 91},      {SDLK_PAGEDOWN, 92},     {SDLK_LCTRL, 93},     {SDLK_RCTRL, 94},
        {SDLK_LALT, 95},        {SDLK_LSUPER, 97},       {SDLK_RSUPER, 98},    {SDLK_LSHIFT, 99},
        {SDLK_RSHIFT, 100},     {SDLK_CAPSLOCK, 101},    {SDLK_NUMLOCK, 102},
    };
    for (auto [symbol, code] : singles)
        expected[symbol] = code;

    std::set<int> reached;
    // The sweep starts below zero and runs past SDLK_LAST, so symbols outside SDL's range are
    // tried too and must give -1.
    for (int symbol = -1; symbol < SDLK_LAST + 8; ++symbol) {
        auto it = expected.find(symbol);
        int code = zkf::MapSdlKey(symbol);
        // A symbol missing from the expected map must give -1, so an extra mapping fails here just
        // as a wrong or lost one does.
        EXPECT_EQ(code, it == expected.end() ? -1 : it->second) << symbol;
        // A set counts each code once. The table holds 10 + 10 + 26 + 12 + 43 = 101 symbols, so
        // the size check below also fails if two of them share a code.
        if (code >= 0)
            reached.insert(code);
    }
    // Every key of the keyboard but 70 and 96 (right alt) is reachable.
    EXPECT_EQ(reached.size(), size_t(zkf::Keyboard::KEY_COUNT - 2));
    EXPECT_FALSE(reached.count(70));
    EXPECT_FALSE(reached.count(96));
}

TEST(SdlKeyMap, MouseButtons)
{
    // The position is SDL's button number: 1 left gives 0, 2 middle gives 2, 3 right gives 1, and
    // the wheel's 4 and 5 give 3 and 4. Middle and right therefore swap order.
    const int expected[] = {-1, 0, 2, 1, 3, 4, -1, -1, -1};
    for (int button = 0; button < 9; ++button)
        EXPECT_EQ(zkf::MapSdlMouseButton(button), expected[button]) << button;
    // Values outside the table must also be refused; 255 is the largest number SDL's 8-bit button
    // field can carry.
    EXPECT_EQ(zkf::MapSdlMouseButton(-3), -1);
    EXPECT_EQ(zkf::MapSdlMouseButton(255), -1);
}

// SDL's queue over the dummy video driver: events are pushed as the window
// would, then pumped.
class SdlPumpTest : public zkf_test::InputFrame {
protected:
    void SetUp() override
    {
        InputFrame::SetUp();
        // SDL reads this variable when the video subsystem starts, so it has to be set before
        // SDL_InitSubSystem.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Starting the subsystem may queue events of its own; dropping them leaves only what the
        // test pushes.
        Drain();
        zkf::Console::SetSink(&Sink, &console);
        // The previous setting is kept so that TearDown can put it back for later tests.
        wasEnabled = zkf::Console::SetEnabled(true);
        input.GetImpl()->SetMarkerDrawer(&Marker, &markers);
    }
    void TearDown() override
    {
        zkf::Console::SetEnabled(wasEnabled);
        // The sink's user pointer is this fixture's string, so it must be detached before the
        // fixture is destroyed.
        zkf::Console::SetSink(nullptr, nullptr);
        // Whatever a test left behind is removed while the queue still exists.
        Drain();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        InputFrame::TearDown();
    }

    static void Drain()
    {
        SDL_Event event;
        // SDL_GETEVENT removes one event per call. The loop ends on 0 for an empty queue and on a
        // negative error result.
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {}
    }
    // A fatal assertion leaves only this helper: the test is marked as failed, but the caller goes
    // on. SDL copies the event, so pointing at the parameter is enough.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 0); }
    static void Key(bool down, SDLKey symbol)
    {
        // The modifier and character fields stay zero, so the characters and modifiers in the log
        // have to come from the symbols and the keys held, not from SDL.
        SDL_Event event{};
        event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = symbol;
        Push(event);
    }
    static void Button(bool down, int button, int x, int y)
    {
        // The wheel goes through this helper too, since SDL reports it as buttons 4 and 5.
        SDL_Event event{};
        event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = static_cast<Uint8>(button);
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = static_cast<Uint16>(x);
        event.button.y = static_cast<Uint16>(y);
        Push(event);
    }
    static void Motion(int x, int y)
    {
        // Only the absolute position is filled in; the relative movement stays zero, so the tests
        // depend on x and y alone.
        SDL_Event event{};
        event.motion.type = SDL_MOUSEMOTION;
        event.motion.x = static_cast<Uint16>(x);
        event.motion.y = static_cast<Uint16>(y);
        Push(event);
    }

    // The logged events in a short form, and the log emptied.
    std::string Take()
    {
        // Mouse events read type:button@x,y with w and the delta added for the wheel, keys read
        // type:code, c and character, m and modifiers, and touches read type:id@x,y. Other events
        // leave just their type, so an unexpected one still shows up in a comparison.
        std::string out;
        for (size_t i = 0; i < log.events.size(); ++i) {
            int type = log.Type(i);
            if (i)
                out += " ";
            // The range tests need the mouse types, and below them the touch types, to be numbered
            // consecutively; the type also decides which event struct At may be asked for.
            if (type >= zkf::IET_MOUSE_BTN_DOWN && type <= zkf::IET_MOUSE_WHEEL) {
                const auto& e = log.At<zkf::MouseEvent>(i);
                out += std::to_string(type) + ":" + std::to_string(e.mButton) + "@" + std::to_string(e.mX) + "," +
                       std::to_string(e.mY);
                // The cast makes a delta of one print as w1 instead of w1.000000, and drops any
                // fraction.
                if (type == zkf::IET_MOUSE_WHEEL)
                    out += "w" + std::to_string(static_cast<int>(e.mWheelDelta));
            } else if (type == zkf::IET_KEY_PRESSED || type == zkf::IET_KEY_RELEASED) {
                const auto& e = log.At<zkf::KeyEvent>(i);
                out += std::to_string(type) + ":" + std::to_string(e.mKeyCode) + "c" + std::to_string(e.mCharacter) +
                       "m" + std::to_string(e.mModifiers);
            } else if (type >= zkf::IET_TOUCHPAD_BEGAN && type <= zkf::IET_TOUCHPAD_ENDED) {
                const auto& e = log.At<zkf::TouchEvent>(i);
                out += std::to_string(type) + ":id" + std::to_string(e.mTouchId) + "@" + std::to_string(e.mX) + "," +
                       std::to_string(e.mY);
            } else {
                out += std::to_string(type);
            }
        }
        log.events.clear();
        return out;
    }

    // Pieces are joined with no separator, so comparisons do not depend on how the console splits
    // a line.
    static void Sink(const char* piece, void* user) { *static_cast<std::string*>(user) += piece; }
    static void Marker(uint32_t colour, int x, int y, int width, int height, void* user)
    {
        // The longest text has 8 hex digits and four 11-character numbers, 57 characters with the
        // separators, so 64 bytes hold it.
        char text[64];
        std::snprintf(text, sizeof(text), "%08X %d,%d %dx%d;", static_cast<unsigned>(colour), x, y, width, height);
        *static_cast<std::string*>(user) += text;
    }

    zkf::Keyboard& Keys() { return *input.GetKeyboard(0); }
    zkf::Mouse& Pointer() { return *input.GetMouse(0); }

    std::string console;
    std::string markers;
    bool wasEnabled = false;
};

TEST_F(SdlPumpTest, KeysPostKeyEventsWithCharactersAndModifiers)
{
    Key(true, SDLK_a);
    Key(true, SDLK_F1);
    Key(true, SDLK_LSHIFT);
    Key(true, SDLK_KP_MULTIPLY);
    Key(true, SDLK_F15);   // not on the keyboard
    Key(true, SDLK_MENU);  // nor this
    Key(false, SDLK_a);
    Frame();
    // The two unmapped keys post nothing. Shift's own press already carries modifier 4, as does
    // the later release of A, because shift is still held then. Characters are ASCII: 97 is a, 42
    // is the asterisk, and keys without one give 0.
    EXPECT_EQ(Take(), "204:10c97m0 204:40c0m0 204:99c0m4 204:69c42m4 205:10c97m4");
    // A press and a release within one frame must both stay visible, although the key ends up not
    // down.
    EXPECT_TRUE(Keys().GetButton(10).WasPressed());
    EXPECT_TRUE(Keys().GetButton(10).WasReleased());
    EXPECT_FALSE(Keys().GetButton(10).IsDown());
    EXPECT_TRUE(Keys().GetButton(99).IsDown());

    Key(false, SDLK_LSHIFT);
    Frame();
    // The modifier is already cleared when shift's own release is posted, hence m0.
    EXPECT_EQ(Take(), "205:99c0m0");
    EXPECT_TRUE(Keys().GetButton(99).WasReleased());
}

TEST_F(SdlPumpTest, MouseButtonsWheelAndMotion)
{
    Motion(10, 20);
    // A wheel step is a button press followed by a wheel event, so this gives 200:3 and then 203
    // with w1. Its release gives only 201:3, without a second wheel step.
    Button(true, 4, 10, 20);  // SDL's wheel up
    Button(false, 4, 10, 20);
    Button(true, 5, 10, 20);  // wheel down
    // From here the buttons carry 11,21 but no motion precedes them, so the 10,20 expected below
    // shows that positions follow motion events only.
    Button(true, 3, 11, 21);  // right
    Button(true, 2, 11, 21);  // middle
    // SDL buttons 6 and 7 have no mapping. Their events are still posted, with button -1, but must
    // not touch any button's state.
    Button(true, 6, 11, 21);
    Button(false, 7, 11, 21);
    Frame();
    // Positions of button and wheel events are the cursor's once applied.
    EXPECT_EQ(Take(),
              "202:-1@10,20 200:3@10,20 203:-1@10,20w1 201:3@10,20 200:4@10,20 203:-1@10,20w-1 "
              "200:1@10,20 200:2@10,20 200:-1@10,20 201:-1@10,20");
    EXPECT_FLOAT_EQ(Pointer().GetWheel(), 0.0f);  // +1 then -1
    EXPECT_TRUE(Pointer().GetButton(1).IsDown());
    EXPECT_TRUE(Pointer().GetButton(2).IsDown());
    // Wheel down was pressed and not released, so its button stays down like any other.
    EXPECT_TRUE(Pointer().GetButton(4).IsDown());
    EXPECT_TRUE(Pointer().GetButton(3).WasReleased());
    EXPECT_EQ(Pointer().GetCursor(0).GetPosition(), (zkf::InputPoint{10, 20}));
    // The unknown buttons changed nothing.
    for (int b : {0, 5, 6, 7, 8})
        EXPECT_EQ(Pointer().GetButton(b).GetPressCount(), 0) << b;
    // Button -1 must be handled quietly, without raising an assert.
    EXPECT_TRUE(asserts.messages.empty());

    // The pump converts positions through the application.
    zkf::InputDevice::SetPointConverter([](float& x, float& y, bool orientation) {
        // X doubles only when the orientation flag is set, so 30,40 becoming 60,41 shows that the
        // pump passes true.
        x = orientation ? x * 2 : x;
        y = y + 1;
    });
    Motion(30, 40);
    Frame();
    // The converter is set on the class and not on this fixture's manager, so it is removed before
    // it can shift positions in later tests.
    zkf::InputDevice::SetPointConverter(nullptr);
    EXPECT_EQ(Take(), "202:-1@60,41");
}

TEST_F(SdlPumpTest, TheLeftButtonIsOneFingerTheMouse)
{
    Motion(5, 5);
    Motion(6, 7);
    Frame();
    // Two motions in one frame are both posted, in order, and are not merged into the last
    // position.
    EXPECT_EQ(Take(), "202:-1@5,5 202:-1@6,7");

    // A press, a drag and a release reach the receivers once, as the mouse;
    // a touch for the same press would be a second finger.
    Button(true, 1, 6, 7);
    Motion(8, 9);
    Button(false, 1, 8, 9);
    Motion(10, 10);
    Frame();
    EXPECT_EQ(Take(), "200:0@6,7 202:-1@8,9 201:0@8,9 202:-1@10,10");
    EXPECT_TRUE(Pointer().GetButton(0).WasPressed());
    EXPECT_TRUE(Pointer().GetButton(0).WasReleased());
    const zkf::TouchPad& pad = input.GetGamepad(0)->GetTouchPad(0);
    EXPECT_EQ(pad.GetActiveTouchCount(), 0);
    EXPECT_EQ(pad.FindTouch(0), nullptr);
}

TEST_F(SdlPumpTest, EventsOfOtherKindsStayQueuedAndPostNothing)
{
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    Push(event);
    // The highest type number SDL's queue accepts, to cover the end of the range.
    event.type = SDL_NUMEVENTS - 1;
    Push(event);
    event = SDL_Event{};
    event.active.type = SDL_ACTIVEEVENT;
    Push(event);
    event = SDL_Event{};
    event.jbutton.type = SDL_JOYBUTTONDOWN;
    event.jbutton.which = 7;
    Push(event);
    Frame();
    // A second frame checks that a later pump does not take the events either.
    Frame();
    EXPECT_EQ(Take(), "");
    // SDL_PEEKEVENT looks without removing, so the count of four below still includes this event.
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS), 1);
    SDL_Event all[8];
    // There is room for eight, so a surplus event would show up as well as a lost one.
    EXPECT_EQ(SDL_PeepEvents(all, 8, SDL_GETEVENT, SDL_ALLEVENTS), 4);
}

TEST_F(SdlPumpTest, ControlShiftClickMirrorsTouches)
{
    // Ctrl+Shift+click picks the centre...
    Key(true, SDLK_LCTRL);
    Key(true, SDLK_LSHIFT);
    Motion(100, 100);
    Button(true, 1, 100, 100);
    Frame();
    Button(false, 1, 100, 100);
    Frame();
    // The whole click, press and release in separate frames, must report the position just once.
    EXPECT_EQ(console, "position gathered: 100,100\n");
    // ... and releasing the chord starts the simulation.
    Key(false, SDLK_LSHIFT);
    Key(false, SDLK_LCTRL);
    Frame();
    Frame();
    // The test runs two frames after the chord is released before it expects the new line.
    EXPECT_EQ(console, "position gathered: 100,100\nstart simulating\n");
    // Events and markers of the set-up are dropped, so the checks below see the simulation alone.
    Take();
    markers.clear();

    // While simulating, the left button is the two touches and not the
    // mouse's button.
    Motion(120, 90);
    Button(true, 1, 120, 90);
    Frame();
    // The second touch is the first one mirrored through the centre 100,100: x is 200 - 120 = 80
    // and y is 200 - 90 = 110. The motion is still posted, but there is no 200 event for the
    // button.
    EXPECT_EQ(Take(), "202:-1@120,90 215:id0@120,90 215:id1@80,110");
    EXPECT_FALSE(Pointer().GetButton(0).IsDown());
    const zkf::TouchPad& pad = input.GetGamepad(0)->GetTouchPad(0);
    EXPECT_EQ(pad.GetActiveTouchCount(), 2);

    Motion(130, 100);
    Frame();
    EXPECT_EQ(Take(), "202:-1@130,100 216:id0@130,100 216:id1@70,100");
    // Squares of 16 are centred on their points, so the centre 100,100 is drawn from 92,92. It
    // appears once for each of the two frames. The touch squares match 120,90 and 80,110, the
    // positions before the second motion, so markers trail the events by a frame.
    EXPECT_EQ(markers, "FFFF0000 92,92 16x16;FFFF0000 92,92 16x16;FF00FF00 112,82 16x16;FF0000FF 72,102 16x16;");

    Button(false, 1, 130, 100);
    Frame();
    // Both touches end at their last positions, again without a mouse button event.
    EXPECT_EQ(Take(), "217:id0@130,100 217:id1@70,100");
    EXPECT_EQ(pad.GetActiveTouchCount(), 0);

    // Releasing the chord again stops it; it is released when the second
    // key goes up.
    Key(true, SDLK_LCTRL);
    Key(true, SDLK_LSHIFT);
    Frame();
    Key(false, SDLK_LCTRL);
    Frame();
    Frame();
    // With only control released the text must not change, even after two frames.
    EXPECT_EQ(console, "position gathered: 100,100\nstart simulating\n");
    Key(false, SDLK_LSHIFT);
    Frame();
    Frame();
    EXPECT_EQ(console, "position gathered: 100,100\nstart simulating\nstop simulating\n");
    Take();
    markers.clear();
    Button(true, 1, 50, 50);
    Frame();
    Frame();
    // The press is an ordinary mouse button again. It carries 50,50 but is logged at 130,100,
    // where the last motion left the cursor.
    EXPECT_EQ(Take(), "200:0@130,100");
    EXPECT_EQ(markers, "");
    EXPECT_EQ(pad.GetActiveTouchCount(), 0);
}

TEST_F(SdlPumpTest, TouchesNeedATouchGamepad)
{
    // A list index that names no gamepad, or a gamepad without a touch pad:
    // the click stays a plain click.
    for (int index : {42, -1, 0}) {
        input.SetTouchGamepadIndex(index);
        Motion(3, 4);
        Button(true, 1, 3, 4);
        Motion(5, 6);
        Button(false, 1, 5, 6);
        Frame();
        // The same four mouse events must come out for each index, with no touch types among them.
        EXPECT_EQ(Take(), "202:-1@3,4 200:0@3,4 202:-1@5,6 201:0@5,6") << index;
    }
    // Messages the loop may have caused are dropped, so that the single one counted below comes
    // from the calls that follow.
    asserts.messages.clear();
    input.SetTouchGamepadIndex(42);
    EXPECT_EQ(input.GetGamepad(0), nullptr);
    ASSERT_EQ(asserts.messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(asserts.messages[0].rfind("gamepad\n", 0), 0u) << asserts.messages[0];
}

}  // namespace
