/*
 * Checks the builder against the framework itself: a small movie description is built into layout
 * indexes, a script is built into a macro, and the macro is decoded by the framework's reader or
 * played by its recorder into Seen values, which are compared with lists worked out by hand. The
 * fault tests compare error texts and make sure that no output file is left. The positions in a
 * macro are fractions of the window, so decoding needs the screen size set through ScreenSize
 * first.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "LayoutIndex.h"
#include "MacroBuilder.h"
#include "UiMovies.h"
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventReceiver.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zktest/TempFolder.h"

namespace uimacro_test {

using uimacro::MacroBuilder;

// "hud.swf", an 800 x 480 stage: "panel.btn_ok" spans (400, 240)-(500, 290)
// on the stage, "far" lies beyond its right edge.
constexpr const char* kMovies = R"({"movies": {"hud.swf": {"version": 10, "width": 800, "height": 480, "tags": [
  {"type": "shape", "id": 1, "fills": [{"color": [1, 2, 3]}], "paths": [{"fill0": 1, "move": [0, 0], "edges": [[100, 0], [100, 50], [0, 50], [0, 0]]}]},
  {"type": "sprite", "id": 2, "frameCount": 1, "tags": [{"type": "place", "depth": 1, "id": 1, "name": "surface"}, {"type": "frame"}]},
  {"type": "sprite", "id": 3, "frameCount": 1, "tags": [{"type": "place", "depth": 1, "id": 2, "matrix": [1, 0, 0, 1, 8000, 4800], "name": "btn_ok"}, {"type": "frame"}]},
  {"type": "place", "depth": 1, "id": 3, "name": "panel"},
  {"type": "place", "depth": 2, "id": 2, "matrix": [1, 0, 0, 1, 20000, 0], "name": "far"},
  {"type": "frame"}]}}})";

// What a macro event carries, with the frame it belongs to.
struct Seen {
    // Counted as the script counts, with 1 as the first frame a gesture can use.
    int frame = 0;
    int type = 0;
    int button = -1;  // the mouse button, the key code, or the finger
    int x = 0;        // the position, or the key's character and modifiers
    int y = 0;
    float wheel = 0.0f;
    // Compares all the fields, the wheel exactly; the tests use whole deltas, which a float holds
    // without rounding.
    bool operator==(const Seen&) const = default;
};

// Lets a failed comparison print readable events. It has to stand in the namespace of Seen for the
// test library to find it.
std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{frame " << s.frame << ", " << zkf::GetEventTypeName(s.type) << ", " << s.button << ", " << s.x
               << ", " << s.y << ", " << s.wheel << "}";
}

// The type decides which class the event is cast to, so the ranges here must match the event
// classes. An event of another kind keeps the default fields.
Seen seen_of(int frame, const zkf::CoreEvent& event)
{
    Seen s;
    s.frame = frame;
    s.type = event.mType;
    // This and the touch branch rely on the types of a group being numbered in a row.
    if (event.mType >= zkf::IET_MOUSE_BTN_DOWN && event.mType <= zkf::IET_MOUSE_WHEEL) {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        s.button = mouse.mButton;
        s.x = mouse.mX;
        s.y = mouse.mY;
        s.wheel = mouse.mWheelDelta;
    } else if (event.mType == zkf::IET_KEY_PRESSED || event.mType == zkf::IET_KEY_RELEASED) {
        const auto& key = static_cast<const zkf::KeyEvent&>(event);
        s.button = key.mKeyCode;
        // Keys have no position, so x and y hold the character and the modifiers.
        s.x = key.mCharacter;
        s.y = key.mModifiers;
    } else if (event.mType >= zkf::IET_TOUCHPAD_BEGAN && event.mType <= zkf::IET_TOUCHPAD_ENDED) {
        const auto& touch = static_cast<const zkf::TouchEvent&>(event);
        s.button = touch.mTouchId;
        s.x = touch.mX;
        s.y = touch.mY;
    }
    return s;
}

// The positions a macro carries are normalised; the framework maps them
// through the screen size it is told.
class ScreenSize {
public:
    // The size is shared by all decoding, so it is set back to 0 x 0 at the end of the scope. It
    // is cleared, not restored: a second object inside the scope of a first would leave the first
    // without its size.
    ScreenSize(int width, int height) { zkf::SetEventScreenSize(width, height); }
    ~ScreenSize() { zkf::SetEventScreenSize(0, 0); }
    // A copy would clear the size when it went, while the original was still in use.
    ScreenSize(const ScreenSize&) = delete;
    ScreenSize& operator=(const ScreenSize&) = delete;
};

// Reads a macro back record by record with the framework's reader; frames
// count the frame records before an event.
std::vector<Seen> read_back(const std::string& macro, int width, int height)
{
    // Has to be in place before the first event is decoded.
    ScreenSize screen(width, height);
    std::vector<Seen> out;
    std::istringstream lines(macro);
    std::string line;
    int frame = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string name;
        int code = 0;
        // EXPECT and not ASSERT, since the ASSERT macros cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(in >> name >> code) << line;
        if (code == zkf::EventRecorder::CODE_NEW_FRAME) {
            int frames = 0;
            EXPECT_TRUE(in >> frames) << line;
            // Frame records hold distances, so they are summed: 4, then 1, puts the events that
            // follow on frames 4 and 5.
            frame += frames;
            continue;
        }
        EXPECT_EQ(name, zkf::GetEventTypeName(code));
        // The reader is handed this buffer to work in, so what matters is copied into a Seen
        // before the buffer ends with the loop's turn.
        alignas(16) unsigned char buffer[zkf::CoreEvent::MAX_SIZE] = {};
        // Starts at -1 so that a reader which left the flags unset would fail the check for 0.
        int flags = -1;
        const zkf::CoreEvent* event = zkf::ReadEventText(buffer, code, in, flags);
        EXPECT_NE(event, nullptr) << line;
        if (event == nullptr) {
            continue;
        }
        EXPECT_EQ(flags, 0);
        // A word left in the line would mean that the builder writes more fields than the reader
        // takes.
        std::string rest;
        EXPECT_FALSE(in >> rest) << "left over: " << line;
        out.push_back(seen_of(frame, *event));
    }
    return out;
}

class UiMacroTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. A failure here stops the test, as taps cannot be
    // resolved without the layouts.
    void SetUp() override
    {
        folder.Write("movies.json", kMovies);
        folder.MakeDir("layouts");
        std::string error;
        ASSERT_TRUE(uimovies::build_all_with_layouts(folder / "movies.json", folder / "layouts", error)) << error;
    }

    // For scripts that must build. A failure is recorded with the builder's error, and the text
    // returned is then empty.
    std::string build(const std::string& script, int width, int height)
    {
        std::string macro;
        std::string error;
        EXPECT_TRUE(MacroBuilder(folder / "layouts", width, height).Build(script, macro, error)) << error;
        return macro;
    }

    // Belongs to the fixture object, which is made anew for each test, so files of one test are
    // not seen by another.
    zktest::TempFolder folder{"ui-macro"};
};

constexpr int kDown = zkf::IET_MOUSE_BTN_DOWN;
constexpr int kUp = zkf::IET_MOUSE_BTN_UP;
constexpr int kMoved = zkf::IET_MOUSE_MOVED;
constexpr int kWheel = zkf::IET_MOUSE_WHEEL;
constexpr int kPressed = zkf::IET_KEY_PRESSED;
constexpr int kReleased = zkf::IET_KEY_RELEASED;

TEST_F(UiMacroTest, TapPressesAndReleasesAtTheClipsCentreOnTheScreen)
{
    struct Case {
        int width;
        int height;
        int x;  // the stage centre (450, 265) stretched over the window
        int y;
    };
    // The centre (450, 265) of the 800 x 480 stage is (639, 353.33) in the design space. At 1280 x
    // 720 that scales to (720, 397.5), and the fraction is dropped. The upright window shows that
    // the two axes are scaled apart.
    const Case cases[] = {
        {1280, 720, 720, 397},  // 397.5
        {1136, 640, 639, 353},  // 353.3
        {800, 480, 450, 265},
        {640, 1136, 360, 627},  // 627.1, a window standing up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string macro = build("tap hud.swf panel.btn_ok\n", c.width, c.height);
        // The move and the press share frame 1 in this order; the release follows on frame 2.
        EXPECT_EQ(read_back(macro, c.width, c.height),
                  (std::vector<Seen>{
                      {1, kMoved, -1, c.x, c.y, 0.0f}, {1, kDown, 0, c.x, c.y, 0.0f}, {2, kUp, 0, c.x, c.y, 0.0f}}));
    }
}

TEST_F(UiMacroTest, TouchPutsAFingerDownAndLiftsItOnTheNextFrame)
{
    // The design point (568, 320) is the middle of a 1280 x 720 window.
    const std::string macro = build("wait 2\ntouch 568 320\nwait 1\n", 1280, 720);
    // The wait uses frames 1 and 2, so the finger goes down on 3. The list is complete, so it also
    // shows that a touch writes no mouse events.
    EXPECT_EQ(read_back(macro, 1280, 720), (std::vector<Seen>{{3, zkf::IET_TOUCHPAD_BEGAN, 0, 640, 360, 0.0f},
                                                              {4, zkf::IET_TOUCHPAD_ENDED, 0, 640, 360, 0.0f}}));
}

// Frames as the script counts them, and the records that hold them.
const char* const kScript =
    "# a little of everything\n"
    "wait 3\n"
    "tap hud.swf panel.btn_ok\n"
    "\n"
    "drag 100 100 300 100 4\n"
    "key lctrl down\n"
    "key a tap\n"
    "key lctrl up\n"
    "wheel -1\n"
    "wait 5\n";

// At 1280 x 720 the design space scales by 1280 / 1136 and 9 / 8.
const std::vector<Seen> kScriptEvents = {
    {4, kMoved, -1, 720, 397, 0.0f},   {4, kDown, 0, 720, 397, 0.0f},   {5, kUp, 0, 720, 397, 0.0f},
    {6, kMoved, -1, 112, 112, 0.0f},   {6, kDown, 0, 112, 112, 0.0f},   {7, kMoved, -1, 169, 112, 0.0f},
    {8, kMoved, -1, 225, 112, 0.0f},   {9, kMoved, -1, 281, 112, 0.0f}, {10, kMoved, -1, 338, 112, 0.0f},
    {11, kUp, 0, 338, 112, 0.0f},      {12, kPressed, 93, 0, 1, 0.0f},  {13, kPressed, 10, 'a', 1, 0.0f},
    {14, kReleased, 10, 'a', 1, 0.0f}, {15, kReleased, 93, 0, 0, 0.0f}, {16, kWheel, -1, 338, 112, -1.0f},
};

TEST_F(UiMacroTest, GesturesFollowEachOtherFrameByFrame)
{
    // The wait puts the tap on frames 4 and 5; the drag with 4 moves takes 6 to 11, the keys 12 to
    // 15 and the wheel 16, and the last wait runs to 21. The wheel turns at (338, 112), where the
    // drag ended.
    const std::string macro = build(kScript, 1280, 720);
    EXPECT_EQ(read_back(macro, 1280, 720), kScriptEvents);
    // The last wait is kept: the macro runs 5 frames past the wheel.
    EXPECT_EQ(macro.substr(macro.rfind("NEW_FRAME")), "NEW_FRAME 99 5\n");
    // The same script writes the same text.
    EXPECT_EQ(build(kScript, 1280, 720), macro);
}

// Notes every input event with the frame it arrived in.
class InputLog : public zkf::EventReceiver {
public:
    bool OnEvent(const zkf::CoreEvent& event) override
    {
        // Other events that the manager hands out are left aside, so the log can be compared with
        // the script's events alone.
        if (zkf::IsInputEventType(event.mType)) {
            seen.push_back(seen_of(frame, event));
        }
        return false;
    }
    // Set by the test before each dispatch, because the log has no other way to know the frame.
    int frame = 0;
    std::vector<Seen> seen;
};

TEST_F(UiMacroTest, TheFrameworksPlayerReplaysTheMacro)
{
    const std::string macro = build(kScript, 1280, 720);
    // Set after the build, which does not need it, and kept for the whole playback, in which the
    // positions are decoded.
    ScreenSize screen(1280, 720);
    zkf::EventManager manager;
    InputLog log;
    manager.AddEventReceiver(&log, 100);
    {
        // The inner block ends the recorder while the manager and the log are both still there.
        zkf::EventRecorder recorder(manager);
        recorder.SetText(macro);
        recorder.Play();
        ASSERT_TRUE(recorder.IsPlaying());
        // The player reads the first frame record on its first step, so what
        // the script puts on frame f arrives on step f + 1.
        for (int step = 1; step <= 21; ++step) {
            // The tap on frame 4 is expected on step 5, so the log is told step - 1. Steps 1 to 21
            // cover the frames 0 to 20, and the last wait is still running then.
            log.frame = step - 1;
            manager.DispatchEvents();
        }
        EXPECT_TRUE(recorder.IsPlaying()) << "the last wait was cut short";
        // The 22nd step reaches frame 21, the end of the last wait, and the player has to go idle
        // on it.
        log.frame = 21;
        manager.DispatchEvents();
        EXPECT_EQ(recorder.GetState(), zkf::EventRecorder::STATE_IDLE);
    }
    // The log is destroyed before the manager, so it is taken off first and the manager is not
    // left with a pointer to it.
    manager.RemoveEventReceiver(&log);
    EXPECT_EQ(log.seen, kScriptEvents);
}

TEST(UiMacro, EveryPixelComesBackFromTheFrameworksReader)
{
    // Common windows, one with odd sides, and one at the 16383 limit, where a pixel is the
    // smallest fraction of the side.
    const int sizes[][2] = {{1280, 720}, {1920, 1080}, {1136, 640}, {801, 479}, {16383, 7}};
    for (const auto& size : sizes) {
        const int width = size[0];
        const int height = size[1];
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ScreenSize screen(width, height);
        int wrong = 0;
        for (int x = 0; x < width; ++x) {
            // One pass over the columns tests the rows as well. 7 shares no factor with the first
            // four heights, so a run of `height` columns meets each row once; in the window 7 high
            // y stays at 0.
            const int y = (x * 7) % height;
            // A move written by hand from the flags on, because the type is passed to the reader
            // separately. The fields stand in the order the builder writes them.
            std::istringstream in("none 0 0 -1 " + MacroBuilder::PositionText(x, width) + " " +
                                  MacroBuilder::PositionText(y, height) + " 0");
            alignas(16) unsigned char buffer[zkf::CoreEvent::MAX_SIZE] = {};
            int flags = 0;
            const auto* event =
                static_cast<const zkf::MouseEvent*>(zkf::ReadEventText(buffer, zkf::IET_MOUSE_MOVED, in, flags));
            ASSERT_NE(event, nullptr);
            if (event->mX != x || event->mY != y) {
                ADD_FAILURE() << "(" << x << ", " << y << ") came back as (" << event->mX << ", " << event->mY << ")";
                // Gives up at the sixth wrong pixel, so that a general rounding fault does not
                // flood the output.
                if (++wrong > 5) {
                    return;
                }
            }
        }
    }
}

TEST(UiMacro, KeyNames)
{
    // Both ends of the digit and letter ranges come first, then the function keys, the table and a
    // plain number.
    EXPECT_EQ(MacroBuilder::KeyCode("0"), 0);
    EXPECT_EQ(MacroBuilder::KeyCode("9"), 9);
    EXPECT_EQ(MacroBuilder::KeyCode("a"), 10);
    EXPECT_EQ(MacroBuilder::KeyCode("z"), 35);
    EXPECT_EQ(MacroBuilder::KeyCode("up"), 36);
    EXPECT_EQ(MacroBuilder::KeyCode("f1"), 40);
    EXPECT_EQ(MacroBuilder::KeyCode("f12"), 51);
    EXPECT_EQ(MacroBuilder::KeyCode("escape"), 52);
    EXPECT_EQ(MacroBuilder::KeyCode("kp0"), 56);
    EXPECT_EQ(MacroBuilder::KeyCode("space"), 73);
    EXPECT_EQ(MacroBuilder::KeyCode("lctrl"), 93);
    EXPECT_EQ(MacroBuilder::KeyCode("rshift"), 100);
    // The code itself is accepted too, and 52 is the one "escape" gives above.
    EXPECT_EQ(MacroBuilder::KeyCode("52"), 52);
    // Near misses: function keys on both sides of 1 to 12, a capital letter, a number past the
    // last key, a negative one, and the keypad prefix without its digit.
    for (const char* bad : {"", "f13", "f0", "A", "hyper", "103", "-1", "kp"}) {
        EXPECT_EQ(MacroBuilder::KeyCode(bad), -1) << bad;
    }
}

TEST_F(UiMacroTest, WritesTheMacroFileWhole)
{
    folder.Write("script.txt", kScript);
    std::string error;
    ASSERT_TRUE(uimacro::WriteMacro(folder / "layouts", "1280x720", folder / "script.txt", folder / "macro.txt", error))
        << error;
    // The file has to hold the same bytes as a build in memory, so neither the read nor the write
    // may change line ends.
    EXPECT_EQ(folder.Read("macro.txt"), build(kScript, 1280, 720));
    // The rename uses up the side file.
    EXPECT_FALSE(folder.Has("macro.txt.part"));
}

TEST_F(UiMacroTest, FaultsNameTheLineAndWriteNothing)
{
    // Three indexes that fail in different ways: a box with two numbers in place of four, a design
    // space of another size, and text that is not JSON.
    folder.Write("layouts/broken.swf.layout.json", R"({"design": [1136, 640], "clips": {"a": [1, 2]}})");
    folder.Write("layouts/other.swf.layout.json", R"({"design": [800, 480], "clips": {}})");
    folder.Write("layouts/text.swf.layout.json", "not json");
    struct Case {
        const char* script;
        // A part of the expected error; it is searched for, not compared whole, because some
        // messages hold paths of the temporary folder.
        const char* message;
    };
    const Case cases[] = {
        {"tap hud.swf panel.btn_ok\nfly 1 2\n", "line 2: unknown command 'fly'"},
        {"\n# no such movie\ntap nothere.swf x\n", "line 3: no layout index for nothere.swf"},
        {"tap hud.swf panel.nothing", "line 1: hud.swf has no clip 'panel.nothing'"},
        {"tap hud.swf", "line 1: tap takes MOVIE CLIP"},
        {"tap hud.swf panel btn_ok", "line 1: tap takes MOVIE CLIP"},
        {"tap ../layouts/hud.swf panel", "line 1: '../layouts/hud.swf' is not a movie file name"},
        {"tap hud.swf far", "line 1: the centre of hud.swf far is off the screen"},
        {"tap broken.swf a", "line 1: " /* then the file */},
        {"tap other.swf a", "is not [1136, 640]"},
        {"tap text.swf a", "not a JSON object"},
        {"drag 1 2 3 x", "line 1: bad number 'x'"},
        {"drag 1 2 3 0x10", "line 1: bad number '0x10'"},
        {"drag 1 2 3 4000", "line 1: the point (3, 4000) lies outside the 1136 x 640 design space"},
        {"drag 1 2 3 -4", "outside the 1136 x 640 design space"},
        {"drag 1 2 3 4 0", "line 1: drag's MOVES"},
        {"drag 1 2 3", "line 1: drag takes X0 Y0 X1 Y1 [MOVES]"},
        {"touch 1", "line 1: touch takes X Y"},
        {"touch 1 y", "line 1: bad number 'y'"},
        {"touch 1 700", "line 1: the point (1, 700) lies outside the 1136 x 640 design space"},
        {"wait 1\nwait -3", "line 2: wait takes a whole number"},
        {"wait 2.5", "line 1: wait takes a whole number"},
        {"wait", "line 1: wait takes a whole number"},
        {"wheel", "line 1: wheel takes one number"},
        {"wheel nan", "line 1: wheel takes one number, not 'nan'"},
        {"wheel 1 2", "line 1: wheel takes one number, not '1 2'"},
        {"key hyper down", "line 1: unknown key 'hyper'"},
        {"key a sideways", "line 1: a key goes down, up or tap, not 'sideways'"},
        {"key a", "line 1: key takes NAME down|up|tap"},
    };
    // The folder is shared by all the cases, so a macro written by one of them would fail the file
    // checks from there on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        folder.Write("script.txt", c.script);
        std::string error;
        EXPECT_FALSE(
            uimacro::WriteMacro(folder / "layouts", "1280x720", folder / "script.txt", folder / "macro.txt", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_FALSE(folder.Has("macro.txt"));
        EXPECT_FALSE(folder.Has("macro.txt.part"));
    }
    // The table checks no more than the line number for this index; here the file name and the
    // reason are checked too.
    std::string error;
    folder.Write("script.txt", "tap broken.swf a");
    EXPECT_FALSE(
        uimacro::WriteMacro(folder / "layouts", "1280x720", folder / "script.txt", folder / "macro.txt", error));
    EXPECT_NE(error.find("broken.swf.layout.json: the box of 'a' is not four numbers"), std::string::npos) << error;
}

TEST_F(UiMacroTest, BadWindowSizesAndMissingScriptsAreRefused)
{
    folder.Write("script.txt", "tap hud.swf panel.btn_ok\n");
    // The script is a good one, so the size alone can fail. "0x720" splits into 0 and 720 and is
    // refused for its zero width, "1280x720x3" for the rest after the first 'x', "x" for two empty
    // halves, and "1280X720" because the separator is a small letter.
    for (const char* size : {"1280", "0x720", "1280x0", "1280x720x3", "20000x10", "-5x5", "x", "1280X720", ""}) {
        SCOPED_TRACE(size);
        std::string error;
        EXPECT_FALSE(uimacro::WriteMacro(folder / "layouts", size, folder / "script.txt", folder / "macro.txt", error));
        EXPECT_NE(error.find("bad window size"), std::string::npos) << error;
        EXPECT_FALSE(folder.Has("macro.txt"));
    }
    std::string error;
    // The size is valid here, so the run gets as far as opening the script.
    EXPECT_FALSE(
        uimacro::WriteMacro(folder / "layouts", "1280x720", folder / "missing.txt", folder / "macro.txt", error));
    EXPECT_NE(error.find("cannot read the script"), std::string::npos) << error;
    EXPECT_FALSE(folder.Has("macro.txt"));
}

TEST(UiMacro, LayoutIndexReadsWhatUiMoviesWrites)
{
    std::map<std::string, uimacro::DesignRect> clips;
    std::string error;
    ASSERT_TRUE(uimacro::LayoutIndex::Parse(
        R"({"movie": "m.swf", "stage": [800, 480], "design": [1136, 640], "clips": {"a.b": [1.50, 2.00, 3.25, 4.00]}})",
        clips, error))
        << error;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips["a.b"].left, 1.5);
    // The third number of a box is its right edge, not a width.
    EXPECT_EQ(clips["a.b"].right, 3.25);
    // In turn: no text, an array at the top, no clips, clips as an array, a box with a string in
    // it, a box that is an object, and no design size.
    for (const char* bad : {"", "[]", R"({"design": [1136, 640]})", R"({"design": [1136, 640], "clips": []})",
                            R"({"design": [1136, 640], "clips": {"a": [1, 2, 3, "4"]}})",
                            R"({"design": [1136, 640], "clips": {"a": {"x": 1}}})", R"({"clips": {}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(uimacro::LayoutIndex::Parse(bad, clips, error));
        EXPECT_FALSE(error.empty());
        // The map still holds "a.b" from the good text when the first bad one is parsed, so a
        // failed parse has to empty it.
        EXPECT_TRUE(clips.empty());
    }
}

// The game's own status bar: a tap on its buy button holds the press and the
// release at the button's box centre stretched over a 1280 x 720 window.
TEST(UiMacro, TapOnTheStatusBarsBuyButtonLandsOnItsCentre)
{
    // A folder of its own in place of the fixture's, as the layouts come from the game's movie
    // description and not from kMovies.
    zktest::TempFolder folder{"ui-macro-game"};
    folder.MakeDir("layouts");
    std::string error;
    ASSERT_TRUE(uimovies::build_all_with_layouts(UI_MOVIES_DESCRIPTION, folder / "layouts", error)) << error;
    uimacro::LayoutIndex index(folder / "layouts");
    uimacro::DesignRect box;
    // The box is read from the index the builder will use, so the test keeps working when the
    // button is moved in the movie.
    ASSERT_TRUE(index.Find("hud.swf", "money_bar.btn_buy", box, error)) << error;
    // The same scaling as the builder's, worked out here a second time; for positions from 0 up,
    // int() rounds down as floor does.
    const int x = int((box.left + box.right) / 2 * 1280.0 / 1136.0);
    const int y = int((box.top + box.bottom) / 2 * 720.0 / 640.0);
    std::string macro;
    ASSERT_TRUE(MacroBuilder(folder / "layouts", 1280, 720).Build("tap hud.swf money_bar.btn_buy\n", macro, error))
        << error;
    EXPECT_EQ(read_back(macro, 1280, 720),
              (std::vector<Seen>{{1, kMoved, -1, x, y, 0.0f}, {1, kDown, 0, x, y, 0.0f}, {2, kUp, 0, x, y, 0.0f}}));
}

}  // namespace uimacro_test
