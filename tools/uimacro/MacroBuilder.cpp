/*
 * Turns a script of gestures into macro text in one pass: Build cuts the script into lines and
 * words, ScriptRun turns a line into event records filed under frame numbers, and Timeline writes
 * them out with the gaps between the frames. The frame counter, the cursor and the held keys carry
 * over from line to line, so the order of the lines decides what a record says. Arguments are
 * checked before a gesture files its first record, and the first bad line ends the build.
 * WriteMacro adds the files around this and touches the output path after the whole text is built.
 */
#include "MacroBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "LayoutIndex.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/Keyboard.h"

namespace uimacro {

namespace {

// Screen positions are 16-bit in the events.
constexpr int kMaxWindowSide = 16383;
constexpr int kDefaultDragMoves = 10;
// A drag files one record a move, so this bounds what a single line can add to the timeline.
constexpr int kMaxDragMoves = 10000;
// Frames are counted in long long, so even many waits of this length add up without overflow.
constexpr long long kMaxWaitFrames = 100000000;

// Two names may share a code, as "return" and "enter" do with 55. The table is searched from the
// top by exact, case-sensitive match.
struct KeyName {
    const char* name;
    int code;
};

// Keys outside the ranges below (digits 0-9, letters 10-35, function keys
// 40-51, keypad digits 56-65), by the framework's codes.
constexpr KeyName kKeyNames[] = {
    {"up", 36},
    {"right", 37},
    {"down", 38},
    {"left", 39},
    {"escape", 52},
    {"tab", 53},
    {"backspace", 54},
    {"return", 55},
    {"enter", 55},
    {"kp_plus", 66},
    {"kp_minus", 67},
    {"kp_divide", 68},
    {"kp_multiply", 69},
    {"kp_period", 71},
    {"pause", 72},
    {"space", 73},
    {"plus", 74},
    {"minus", 75},
    {"period", 76},
    {"slash", 77},
    {"hash", 78},
    {"equals", 79},
    {"quote", 80},
    {"backquote", 81},
    {"semicolon", 82},
    {"leftbracket", 83},
    {"rightbracket", 84},
    {"backslash", 85},
    {"comma", 86},
    {"insert", 87},
    {"delete", 88},
    {"home", 89},
    {"end", 90},
    {"pageup", 91},
    {"pagedown", 92},
    {"lctrl", zkf::KEY_LEFT_CONTROL},
    {"rctrl", zkf::KEY_RIGHT_CONTROL},
    {"lalt", zkf::KEY_LEFT_ALT},
    {"ralt", zkf::KEY_RIGHT_ALT},
    {"lsuper", 97},
    {"rsuper", 98},
    {"lshift", zkf::KEY_LEFT_SHIFT},
    {"rshift", zkf::KEY_RIGHT_SHIFT},
    {"capslock", 101},
    {"numlock", 102},
};

// The whole text has to be a finite number. Parsing "0x10" stops at the 'x' and "nan" parses but
// is not finite, so both are refused. `out` may have been overwritten even when the result is
// false.
bool parse_double(const std::string& text, double& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// Decimal digits with an optional minus sign, nothing before or after. "2.5" stops at the point
// and is refused, and so are an empty text and a number too big for long long.
bool parse_int(const std::string& text, long long& out)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

std::string number_text(double v)
{
    // Without a precision to_chars gives the shortest text that reads back as the same double,
    // whatever the locale; 64 characters are more than that can need.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), v);
    return std::string(text, result.ptr);
}

// A screen pixel, counted from 0 at the left and top.
struct Point {
    int x = 0;
    int y = 0;
};

// Events by frame; frame 1 is the first the macro can reach.
class Timeline {
public:
    // Records of one frame keep the order they were added in; Press relies on this to put its move
    // before the button.
    void Add(long long frame, std::string record) { mFrames[frame].push_back(std::move(record)); }

    // A frame record holds the distance from the previous frame that has events, not an absolute
    // number. Records on frames 4 and 5 with `end` at 10 give the distances 4, 1 and 5.
    std::string Text(long long end) const
    {
        std::string out;
        long long last = 0;
        for (const auto& [frame, records] : mFrames) {
            out += FrameRecord(frame - last);
            for (const std::string& record : records) {
                out += record;
            }
            last = frame;
        }
        // Waits after the last gesture keep the macro playing to their end.
        if (end > last && !mFrames.empty()) {
            // A script of waits alone has no frames in the map, so it gives an empty text and not
            // a lone frame record.
            out += FrameRecord(end - last);
        }
        return out;
    }

private:
    static std::string FrameRecord(long long frames)
    {
        return "NEW_FRAME " + std::to_string(zkf::EventRecorder::CODE_NEW_FRAME) + " " + std::to_string(frames) + "\n";
    }

    // Sorted by frame, which keeps the distances in Text positive.
    std::map<long long, std::vector<std::string>> mFrames;
};

// One script's run: the frame the next gesture starts on, the cursor, the
// keys held.
class ScriptRun {
public:
    // `layouts` is held by reference and must outlive the run. The cursor starts in the middle of
    // the window, so a wheel line before any tap or drag turns there, at (640, 360) for 1280 x
    // 720.
    ScriptRun(LayoutIndex& layouts, int width, int height) : mLayouts(layouts), mWidth(width), mHeight(height)
    {
        mCursor = {width / 2, height / 2};
    }

    // Runs one line that has at least one word. The errors carry no line number; Build puts it in
    // front.
    bool Line(const std::vector<std::string>& words, std::string& error)
    {
        const std::string& command = words[0];
        const size_t count = words.size() - 1;
        if (command == "tap") {
            if (count != 2) {
                error = "tap takes MOVIE CLIP";
                return false;
            }
            return Tap(words[1], words[2], error);
        }
        if (command == "drag") {
            if (count != 4 && count != 5) {
                error = "drag takes X0 Y0 X1 Y1 [MOVES]";
                return false;
            }
            return Drag(words, error);
        }
        if (command == "touch") {
            if (count != 2) {
                error = "touch takes X Y";
                return false;
            }
            return Touch(words, error);
        }
        if (command == "wheel") {
            double delta = 0.0;
            // The count is tested first, so words[1] is read only when it exists. The wait command
            // below relies on the same order.
            if (count != 1 || !parse_double(words[1], delta)) {
                error = "wheel takes one number, not '" + Rest(words) + "'";
                return false;
            }
            // The delta is narrowed to float before it is written, so 0.1 appears in the macro as
            // 0.10000000149011612, while whole steps such as -1 stay as they are.
            Mouse(mFrame, zkf::IET_MOUSE_WHEEL, -1, mCursor, float(delta));
            mFrame += 1;
            return true;
        }
        if (command == "key") {
            return Key(words, error);
        }
        if (command == "wait") {
            long long frames = 0;
            if (count != 1 || !parse_int(words[1], frames) || frames < 1 || frames > kMaxWaitFrames) {
                error = "wait takes a whole number of frames from 1 to " + std::to_string(kMaxWaitFrames) + ", not '" +
                        Rest(words) + "'";
                return false;
            }
            // A wait files no record. It shows up as a longer distance in the next frame record,
            // or in the closing one when nothing follows.
            mFrame += frames;
            return true;
        }
        error = "unknown command '" + command + "' (tap, drag, touch, wheel, key, wait)";
        return false;
    }

    // mFrame is the frame a next gesture would take, so the last one used is the one before it. A
    // lone tap uses frames 1 and 2 and leaves mFrame at 3; the end is then 2 and no closing record
    // is written.
    std::string Text() const { return mTimeline.Text(mFrame - 1); }

private:
    static std::string Rest(const std::vector<std::string>& words)
    {
        // The words are joined by single spaces, so the message may differ from the script in its
        // spacing.
        std::string out;
        for (size_t i = 1; i < words.size(); ++i) {
            out += (i > 1 ? " " : "") + words[i];
        }
        return out;
    }

    // A design point's screen pixel; false for one off the design space.
    bool ToScreen(double x, double y, Point& out, std::string& error) const
    {
        // Both far edges are accepted here, although they scale to one pixel past the window.
        if (x < 0.0 || x > kDesignWidth || y < 0.0 || y > kDesignHeight) {
            error =
                "the point (" + number_text(x) + ", " + number_text(y) + ") lies outside the 1136 x 640 design space";
            return false;
        }
        // Each axis is scaled by itself and rounded down. In a window 1280 wide, x = 639 gives
        // pixel 720, and x = 1136 gives 1280, which the min brings back to the last pixel, 1279.
        out.x = std::min(mWidth - 1, int(std::floor(x * mWidth / kDesignWidth)));
        out.y = std::min(mHeight - 1, int(std::floor(y * mHeight / kDesignHeight)));
        return true;
    }

    void Mouse(long long frame, int type, int button, Point at, float wheel)
    {
        // The field order is the one the framework's reader expects: name, type, flags, two zeros,
        // button, position, wheel. Moves and wheel turns carry button -1.
        std::string record = std::string(zkf::GetEventTypeName(type)) + " " + std::to_string(type) + " " +
                             zkf::GetEventFlagsName(0) + " 0 0 " + std::to_string(button) + " " +
                             MacroBuilder::PositionText(at.x, mWidth) + " " +
                             MacroBuilder::PositionText(at.y, mHeight) + " " + number_text(wheel) + "\n";
        mTimeline.Add(frame, std::move(record));
        // Mouse records are what moves the cursor, so a later wheel line turns where the last tap
        // or drag ended.
        mCursor = at;
    }

    // A press goes with a move there: the game's mouse answers a button with
    // its cursor's position, not the event's.
    void Press(long long frame, Point at)
    {
        Mouse(frame, zkf::IET_MOUSE_MOVED, -1, at, 0.0f);
        Mouse(frame, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, at, 0.0f);
    }

    bool Tap(const std::string& movie, const std::string& path, std::string& error)
    {
        DesignRect rect;
        if (!mLayouts.Find(movie, path, rect, error)) {
            return false;
        }
        Point at;
        // The centre alone has to lie in the design space; a box that sticks out over an edge can
        // still be tapped.
        if (!ToScreen((rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0, at, error)) {
            error = "the centre of " + movie + " " + path + " is off the screen: " + error;
            return false;
        }
        // Two frames are used: with mFrame at 4 the press is on 4, the release on 5, and the next
        // gesture starts on 6.
        Press(mFrame, at);
        Mouse(mFrame + 1, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, at, 0.0f);
        mFrame += 2;
        return true;
    }

    bool Drag(const std::vector<std::string>& words, std::string& error)
    {
        double v[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (!parse_double(words[size_t(i) + 1], v[i])) {
                error = "bad number '" + words[size_t(i) + 1] + "'";
                return false;
            }
        }
        long long moves = kDefaultDragMoves;
        // Six words mean that MOVES was given; otherwise the default stands.
        if (words.size() == 6 && (!parse_int(words[5], moves) || moves < 1 || moves > kMaxDragMoves)) {
            error = "drag's MOVES is a whole number from 1 to " + std::to_string(kMaxDragMoves) + ", not '" + words[5] +
                    "'";
            return false;
        }
        Point from;
        Point to;
        // The start is checked first, so when both points are off the space the error names the
        // start.
        if (!ToScreen(v[0], v[1], from, error) || !ToScreen(v[2], v[3], to, error)) {
            return false;
        }
        Press(mFrame, from);
        // The press already put the cursor on the start, so the moves begin one step along and the
        // last has t = 1. From x = 100 to 300 in 4 moves they stand at 150, 200, 250 and 300,
        // which are pixels 169, 225, 281 and 338 at a width of 1280.
        for (long long i = 1; i <= moves; ++i) {
            const double t = double(i) / double(moves);
            Point at;
            // The result is not looked at: the point lies between two that were accepted, and the
            // design space is a rectangle.
            ToScreen(v[0] + (v[2] - v[0]) * t, v[1] + (v[3] - v[1]) * t, at, error);
            Mouse(mFrame + i, zkf::IET_MOUSE_MOVED, -1, at, 0.0f);
        }
        Mouse(mFrame + moves + 1, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, to, 0.0f);
        // One frame for the press, one a move and one for the release: 4 moves starting on frame 6
        // end on 11, and the next gesture starts on 12.
        mFrame += moves + 2;
        return true;
    }

    // The finger the platform puts on the touch pad for the mouse's left
    // button: screens that read touches alone (a dialog, a race) hear it,
    // those that read the mouse do not.
    bool Touch(const std::vector<std::string>& words, std::string& error)
    {
        double v[2] = {};
        for (int i = 0; i < 2; ++i) {
            if (!parse_double(words[size_t(i) + 1], v[i])) {
                error = "bad number '" + words[size_t(i) + 1] + "'";
                return false;
            }
        }
        Point at;
        if (!ToScreen(v[0], v[1], at, error)) {
            return false;
        }
        TouchRecord(mFrame, zkf::IET_TOUCHPAD_BEGAN, at);
        TouchRecord(mFrame + 1, zkf::IET_TOUCHPAD_ENDED, at);
        mFrame += 2;
        return true;
    }

    // Touch pad 0 of the first device set, finger 0.
    void TouchRecord(long long frame, int type, Point at)
    {
        // A touch has no button and no wheel field, and it leaves mCursor alone, so a wheel line
        // after it still turns at the mouse's last place.
        mTimeline.Add(frame, std::string(zkf::GetEventTypeName(type)) + " " + std::to_string(type) + " " +
                                 zkf::GetEventFlagsName(0) + " 0 0 0 0 " + MacroBuilder::PositionText(at.x, mWidth) +
                                 " " + MacroBuilder::PositionText(at.y, mHeight) + "\n");
    }

    bool Key(const std::vector<std::string>& words, std::string& error)
    {
        if (words.size() != 3) {
            error = "key takes NAME down|up|tap";
            return false;
        }
        const int code = MacroBuilder::KeyCode(words[1]);
        if (code < 0) {
            error = "unknown key '" + words[1] + "'";
            return false;
        }
        const std::string& how = words[2];
        // Checked before anything is filed, because the steps below tell the three words apart by
        // exclusion.
        if (how != "down" && how != "up" && how != "tap") {
            error = "a key goes down, up or tap, not '" + how + "'";
            return false;
        }
        // "down" and "up" take one frame, "tap" two: press, step, release. A key put down stays in
        // mHeld over the following lines until it is released.
        if (how != "up") {
            KeyRecord(mFrame, zkf::IET_KEY_PRESSED, code);
        }
        if (how == "tap") {
            mFrame += 1;
        }
        if (how != "down") {
            KeyRecord(mFrame, zkf::IET_KEY_RELEASED, code);
        }
        mFrame += 1;
        return true;
    }

    // The modifiers as the keyboard would fill them once the key is applied.
    void KeyRecord(long long frame, int type, int code)
    {
        // The set is updated before the modifiers are worked out, so pressing left control already
        // reports control and releasing it no longer does. Pressing a held key again changes
        // nothing, and one release clears it.
        if (type == zkf::IET_KEY_PRESSED) {
            mHeld.insert(code);
        } else {
            mHeld.erase(code);
        }
        const auto held = [this](int key) { return mHeld.count(key) != 0; };
        int modifiers = 0;
        // Either side is enough: letting go of the left key while the right is held keeps the
        // modifier.
        if (held(zkf::KEY_LEFT_CONTROL) || held(zkf::KEY_RIGHT_CONTROL)) {
            modifiers |= zkf::KEY_MODIFIER_CONTROL;
        }
        if (held(zkf::KEY_LEFT_ALT) || held(zkf::KEY_RIGHT_ALT)) {
            modifiers |= zkf::KEY_MODIFIER_ALT;
        }
        if (held(zkf::KEY_LEFT_SHIFT) || held(zkf::KEY_RIGHT_SHIFT)) {
            modifiers |= zkf::KEY_MODIFIER_SHIFT;
        }
        // The character is looked up from the code alone; the modifiers travel in their own field.
        mTimeline.Add(frame, std::string(zkf::GetEventTypeName(type)) + " " + std::to_string(type) + " " +
                                 zkf::GetEventFlagsName(0) + " 0 0 " +
                                 std::to_string(zkf::Keyboard::GetCharacter(code)) + " " + std::to_string(code) + " " +
                                 std::to_string(modifiers) + "\n");
    }

    LayoutIndex& mLayouts;
    int mWidth;
    int mHeight;
    long long mFrame = 1;
    Point mCursor;
    std::set<int> mHeld;
    Timeline mTimeline;
};

}  // namespace

// The size is taken as given; Build refuses one that is out of range.
MacroBuilder::MacroBuilder(std::string layoutFolder, int width, int height)
    : mLayoutFolder(std::move(layoutFolder)), mWidth(width), mHeight(height)
{
}

bool MacroBuilder::Build(const std::string& script, std::string& macro, std::string& error) const
{
    // Cleared first, so a failed build leaves no text from an earlier call.
    macro.clear();
    if (mWidth < 1 || mHeight < 1 || mWidth > kMaxWindowSide || mHeight > kMaxWindowSide) {
        error = "the window size " + std::to_string(mWidth) + "x" + std::to_string(mHeight) + " is out of range";
        return false;
    }
    // A fresh index and run for each call, so builds share no frames, keys or layouts. The index
    // is declared first because the run refers to it.
    LayoutIndex layouts(mLayoutFolder);
    ScriptRun run(layouts, mWidth, mHeight);
    std::istringstream lines(script);
    std::string line;
    // The count goes up for blank and comment lines too, so the number matches the one an editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) {
            // Splitting at white space also drops the carriage return of a file with CRLF line
            // ends.
            words.push_back(word);
        }
        // A '#' counts only at the start of the first word; further along it is an ordinary
        // argument.
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        if (!run.Line(words, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    macro = run.Text();
    return true;
}

bool MacroBuilder::ParseSize(const std::string& text, int& width, int& height, std::string& error)
{
    const size_t x = text.find('x');
    long long w = 0;
    long long h = 0;
    // A missing 'x' has to be caught first, since x + 1 would wrap to 0. The split is at the first
    // 'x', so "1280x720x3" leaves "720x3", which is not a number. The limits are tested before the
    // values are narrowed to int, and the outputs are written on success alone.
    if (x == std::string::npos || !parse_int(text.substr(0, x), w) || !parse_int(text.substr(x + 1), h) || w < 1 ||
        h < 1 || w > kMaxWindowSide || h > kMaxWindowSide) {
        error = "bad window size '" + text + "' (WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxWindowSide) + ")";
        return false;
    }
    width = int(w);
    height = int(h);
    return true;
}

std::string MacroBuilder::PositionText(int pixel, int size)
{
    // Seven decimals keep the centre within a hundredth of a pixel for any
    // side up to 16383.
    char text[64];
    // Pixel 0 of 1280 becomes 0.0003906; multiplied by 1280 that is about 0.49997, which drops to
    // 0 again.
    const auto result = std::to_chars(text, text + sizeof(text), (pixel + 0.5) / size, std::chars_format::fixed, 7);
    return std::string(text, result.ptr);
}

int MacroBuilder::KeyCode(const std::string& name)
{
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        return name[0] - '0';
    }
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        return 10 + name[0] - 'a';
    }
    long long n = 0;
    // "f12" gives 51. A plain "f" was taken as a letter above, and "f13" falls through to -1.
    if (name.size() >= 2 && name[0] == 'f' && parse_int(name.substr(1), n) && n >= 1 && n <= 12) {
        return 40 + int(n) - 1;
    }
    if (name.size() == 3 && name.compare(0, 2, "kp") == 0 && name[2] >= '0' && name[2] <= '9') {
        return 56 + name[2] - '0';
    }
    for (const KeyName& key : kKeyNames) {
        if (name == key.name) {
            return key.code;
        }
    }
    // A code written as a number, such as "52" for escape. Single digits were answered above as
    // the digit keys, whose codes are the same numbers.
    if (name.size() > 1 && parse_int(name, n) && n >= 0 && n < zkf::Keyboard::KEY_COUNT) {
        return int(n);
    }
    return -1;
}

bool WriteMacro(const std::string& layoutFolder, const std::string& size, const std::string& scriptPath,
                const std::string& outPath, std::string& error)
{
    int width = 0;
    int height = 0;
    if (!MacroBuilder::ParseSize(size, width, height, error)) {
        return false;
    }
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
        error = "cannot read the script " + scriptPath;
        return false;
    }
    std::stringstream script;
    // An empty script file leaves `script` empty, and the result is an empty macro, not an error.
    script << in.rdbuf();
    std::string macro;
    // Built in full before the output is opened, so a fault in the script leaves the output path
    // as it was.
    if (!MacroBuilder(layoutFolder, width, height).Build(script.str(), macro, error)) {
        error = scriptPath + " " + error;
        return false;
    }
    // Written aside and renamed, so a failed write leaves no half macro.
    const std::string part = outPath + ".part";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(macro.data(), std::streamsize(macro.size()));
        if (!out) {
            error = "cannot write " + outPath;
            std::error_code ignored;
            // The overload with an error code does not throw, and its outcome is dropped so that
            // the first error is the one reported.
            std::filesystem::remove(part, ignored);
            return false;
        }
    }
    std::error_code renamed;
    // The rename replaces a file already at `outPath`. The side file lies in the same folder, so
    // it need not cross file systems.
    std::filesystem::rename(part, outPath, renamed);
    if (renamed) {
        error = "cannot write " + outPath + ": " + renamed.message();
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return false;
    }
    return true;
}

}  // namespace uimacro
