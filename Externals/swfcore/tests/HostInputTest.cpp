/*
 * Drives the input handling of RenderFX with small movies built from JSON and compares what comes
 * out as text. Host loads a movie from an in-memory file, play turns a short script into cursor
 * updates, the listener logs the events raised, and take hands the log over and empties it. Other
 * tests send framework events, or listen from the script side through plain functions that append
 * to a global string. The rest cover finding characters by path, unloading, and resetting the text
 * caches of two movies at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "MovieTestSupport.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/text/EditTextCharacter.h"
#include "zkf/input/InputEvents.h"

namespace {

using swfcore::InputEvent;
using swfcore::RenderFX;
using swftest::ScopedLibrary;

// AS2, 400 x 400. "btnPlain" at (100, 100) and "btnAnim" (with a
// "released" label whose frame stops a frame later) at (200, 100), both
// 40 pixels square; "a" holds "mid" holding "b", and another "b" lies on
// the root.
const char* kHostMovie = R"({"version": 8, "as3": false, "width": 400, "height": 400, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[40, 0], [40, 40], [0, 40], [0, 0]]}]},
    {"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
    {"type": "sprite", "id": 3, "tags": [{"type": "place", "depth": 1, "id": 1},
        {"type": "action", "script": "stop"}, {"type": "frame"},
        {"type": "label", "name": "released"}, {"type": "frame"},
        {"type": "action", "script": "stop"}, {"type": "frame"}]},
    {"type": "sprite", "id": 4, "tags": [{"type": "place", "depth": 1, "id": 1, "name": "b"}, {"type": "frame"}]},
    {"type": "sprite", "id": 5, "tags": [{"type": "place", "depth": 1, "id": 4, "name": "mid"}, {"type": "frame"}]},
    {"type": "place", "depth": 1, "id": 2, "name": "btnPlain", "matrix": [1, 0, 0, 1, 2000, 2000]},
    {"type": "place", "depth": 2, "id": 3, "name": "btnAnim", "matrix": [1, 0, 0, 1, 4000, 2000]},
    {"type": "place", "depth": 3, "id": 5, "name": "a", "matrix": [1, 0, 0, 1, 6000, 6000]},
    {"type": "place", "depth": 4, "id": 4, "name": "b", "matrix": [1, 0, 0, 1, 0, 6000]},
    {"type": "frame"}]})";

// Logs what the host raises as "type:target" and may refuse everything.
class LoggingListener : public RenderFX::EventListener {
public:
    // A space goes between events of one step but not after a '|', so a step that raises nothing
    // leaves a bare '|'. An event without a target, or with an unnamed one, is logged as its
    // number alone.
    void onInputEvent(InputEvent& event) override
    {
        if (!log.empty() && log.back() != '|') {
            log += " ";
        }
        log += std::to_string(event.type);
        if (event.target != nullptr && event.target->getName().length() > 0) {
            log += std::string(":") + event.target->getName().c_str();
        }
    }
    // A refused event does not reach onInputEvent, so with accept off the log keeps nothing but
    // the step marks.
    bool acceptInputEvent(const InputEvent&) override { return accept; }
    std::string log;
    bool accept = true;
};

class Host {
public:
    // The listener is attached only after the load and the first update, so whatever those raise
    // stays out of the log and each test starts with an empty one. The movie must be in the file
    // table before load asks for it.
    explicit Host(const std::string& movie = kHostMovie)
    {
        library.host.files["ui/host.swf"] = swftest::build_movie_bytes(movie);
        EXPECT_TRUE(host.load("ui/host.swf"));
        host.update(100);
        host.setEventListener(&listener);
    }

    // "press@x,y", "move@x,y", "release" (optionally "@x,y"); "#n" after a
    // step picks cursor n. Steps are separated in the log by '|'.
    void play(const std::string& script)
    {
        std::istringstream in(script);
        std::string step;
        while (in >> step) {
            int cursor = 0;
            // The cursor suffix is cut off first, or it would end up in the verb of a step such as
            // "release#1". For "press@120,120#1" this leaves cursor 1, the verb "press" and the
            // position 120, 120. A negative number is passed on as it is, which the stray index
            // test relies on.
            const size_t hash = step.find('#');
            if (hash != std::string::npos) {
                cursor = std::stoi(step.substr(hash + 1));
                step = step.substr(0, hash);
            }
            // Starting from the previous input lets a step without "@x,y" act where the last one
            // left off, so "move@120,120 press" presses at 120, 120. The previous input is one for
            // the whole script, not one for each cursor.
            RenderFX::CursorInput input = last;
            const size_t at = step.find('@');
            const std::string verb = step.substr(0, at);
            if (at != std::string::npos) {
                std::sscanf(step.c_str() + at + 1, "%f,%f", &input.x, &input.y);
            }
            // A move keeps the button as it was, so a move after a press is a drag and a move
            // after a release is a hover.
            input.pressed = verb == "press" || (verb == "move" && last.pressed);
            if (verb == "release") {
                input.pressed = false;
            }
            last = input;
            host.updateCursor(input, cursor);
            // The mark is added even when the step raised nothing, so the number of marks in an
            // expected log equals the number of steps played.
            listener.log += "|";
        }
    }

    std::string take()
    {
        // Emptying the log here means that the next take shows only what was raised since, which
        // tests use to tell the effects of two actions apart.
        std::string out = listener.log;
        listener.log.clear();
        return out;
    }

    // Members are constructed in this order and destroyed in reverse, so the library is there
    // before the RenderFX and outlives it.
    ScopedLibrary library;
    RenderFX host;
    LoggingListener listener;
    RenderFX::CursorInput last;
};

// Press and release sequences against the events they raise (types: 0
// focus in, 1 focus out, 3 press, 4 drag step, 5 release, 6 release
// outside, 7 click, 8 roll over, 9 roll out, 11 drag out, 12 move, 13
// clicked).
TEST(HostInput, CursorSequencesRaiseTheirEvents)
{
    struct Case {
        const char* name;
        int32_t mode;
        const char* script;
        const char* events;
    };
    // The buttons cover 100 to 140 and 200 to 240 across, both 100 to 140 down, so 120, 120 is on
    // "btnPlain" while 300, 20 and 5, 5 hit neither. In the third case the press is followed by a
    // move off the button: 11 and 4 come with the move, then 6 and 1 with the release. Keeping the
    // press target turns that same release into 5, 13 and 7. A press that arrives in the same
    // update as the position raises 10 between 8 and 3.
    const Case cases[] = {
        {"plain Flash: clicked at once", RenderFX::INPUT_MODE_FLASH_BEHAVIOR, "move@120,120 press release",
         "12:btnPlain 8:btnPlain|3:btnPlain|5:btnPlain 13:btnPlain 7:btnPlain|"},
        {"no labels: clicked at once", 0, "move@120,120 press release",
         "0:btnPlain 12:btnPlain 8:btnPlain|3:btnPlain|5:btnPlain 13:btnPlain 7:btnPlain|"},
        {"press, move off, release: drag out, release outside, focus dropped", 0,
         "move@120,120 press move@300,20 release",
         "0:btnPlain 12:btnPlain 8:btnPlain|3:btnPlain|11:btnPlain 4:btnPlain|6:btnPlain 1:btnPlain|"},
        {"the press target kept: release, clicked, click", RenderFX::INPUT_MODE_KEEP_PRESS_TARGET,
         "move@120,120 press move@300,20 release",
         "0:btnPlain 12:btnPlain 8:btnPlain|3:btnPlain|11:btnPlain 4:btnPlain|5:btnPlain 13:btnPlain 7:btnPlain|"},
        {"a press that moves onto the button also drags over it", RenderFX::INPUT_MODE_FLASH_BEHAVIOR,
         "press@120,120 release", "12:btnPlain 8:btnPlain 10:btnPlain 3:btnPlain|5:btnPlain 13:btnPlain 7:btnPlain|"},
        {"hover moves the focus", 0, "move@120,120 move@300,20",
         "0:btnPlain 12:btnPlain 8:btnPlain|1:btnPlain 9:btnPlain|"},
        {"focus on press only", RenderFX::INPUT_MODE_FOCUS_ON_PRESS, "move@120,120 press release",
         "12:btnPlain|0:btnPlain 9:btnPlain 8:btnPlain 3:btnPlain|5:btnPlain 13:btnPlain 7:btnPlain|"},
        {"a press over nothing", 0, "press@5,5 release", "||"},
    };
    // A new Host for each case keeps focus, press state and input mode from carrying over into the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        host.host.setInputMode(c.mode);
        host.play(c.script);
        EXPECT_EQ(host.take(), c.events);
    }
}

TEST(HostInput, AReleasedLabelDefersClickedUntilTheAnimationStops)
{
    Host host;
    host.play("move@220,120 press release");
    // The release raises 5 and 7 but no 13 yet. The character that still owes it is kept in
    // pendingClicked of the cursor.
    EXPECT_EQ(host.take(), "0:btnAnim 12:btnAnim 8:btnAnim|3:btnAnim|5:btnAnim 7:btnAnim|");
    swfcore::Character* anim = host.host.findCharacter("btnAnim", nullptr);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(host.host.getCursorState(0).pendingClicked.get(), anim);
    // The "released" frames play on until the one that stops.
    int updates = 0;
    // The log must still be empty before each update, so 13 can only come from the update that
    // clears pendingClicked. The limit of five keeps a character that never stops from hanging the
    // test.
    while (host.host.getCursorState(0).pendingClicked && updates < 5) {
        EXPECT_EQ(host.take(), "");
        host.host.update(100);
        ++updates;
    }
    EXPECT_GE(updates, 1);
    EXPECT_EQ(host.host.getCursorState(0).pendingClicked.get(), nullptr);
    // There is no '|' here because the event came from update and not from a step of play.
    EXPECT_EQ(host.take(), "13:btnAnim");
}

// Waiting for clicked: the updates only record the position.
TEST(HostInput, WaitingForClickedOnlyRecordsPositions)
{
    Host waiting;
    waiting.host.setInputMode(RenderFX::INPUT_MODE_WAIT_FOR_CLICKED);
    // No update of the movie follows the release, so the clicked event stays owed. The last move
    // therefore leaves an empty step: x becomes 120, but the focus stays on "btnAnim" although the
    // cursor is now over "btnPlain".
    waiting.play("move@220,120 press release move@120,120");
    EXPECT_EQ(waiting.take(), "0:btnAnim 12:btnAnim 8:btnAnim|3:btnAnim|5:btnAnim 7:btnAnim||");
    EXPECT_FLOAT_EQ(waiting.host.getCursorState(0).x, 120.0f);
    EXPECT_EQ(waiting.host.getCursorState(0).focus.get(), waiting.host.findCharacter("btnAnim", nullptr));
}

TEST(HostInput, RefusedEventsDisabledCursorsAndStrayIndices)
{
    {
        Host refusing;
        refusing.listener.accept = false;
        refusing.play("press@120,120");
        // The refused focus-in leaves no focus, so nothing follows.
        EXPECT_EQ(refusing.take(), "|");
        EXPECT_EQ(refusing.host.getCursorState(0).focus.get(), nullptr);
    }
    {
        // A disabled cursor raises nothing but still follows the position. Compare the last block,
        // where input is off for the whole host and x stays 0.
        Host disabled;
        disabled.host.setCursorEnabled(1, false);
        disabled.play("press@120,120#1 release#1");
        EXPECT_EQ(disabled.take(), "||");
        EXPECT_FLOAT_EQ(disabled.host.getCursorState(1).x, 120.0f);
    }
    {
        // Indexes outside the cursor range are ignored by the updates as well as by the setters.
        // The loop proves that -1 and 7 did not disable some other cursor by mistake.
        Host stray;
        stray.play("press@120,120#4 release#4 press@120,120#-1 release#-1");
        EXPECT_EQ(stray.take(), "||||");
        stray.host.setCursorEnabled(-1, false);
        stray.host.setCursorEnabled(7, false);
        for (int i = 0; i < RenderFX::kCursorCount; ++i) {
            EXPECT_TRUE(stray.host.getCursorState(i).enabled);
        }
        // These two calls have no result to compare; the test only needs them to return with an
        // index out of range.
        stray.host.releaseFocus(9);
        stray.host.setFocus(stray.host.getRootHandle(), -2, true);
    }
    // Input switched off: nothing at all, not even the position.
    Host off;
    off.host.setInputEnabled(false);
    off.play("press@120,120 release");
    EXPECT_EQ(off.take(), "||");
    EXPECT_FLOAT_EQ(off.host.getCursorState(0).x, 0.0f);
}

TEST(HostInput, FrameworkMouseAndTouchEventsFeedTheCursors)
{
    Host host;
    // The button events are given no position, so the press lands where the move left the cursor.
    // Each call returns false even though a button reacted, and the log has no '|' because play is
    // not involved.
    zkf::MouseEvent moved(zkf::IET_MOUSE_MOVED);
    moved.mX = 120;
    moved.mY = 120;
    zkf::MouseEvent down(zkf::IET_MOUSE_BTN_DOWN);
    down.mButton = 0;
    zkf::MouseEvent up(zkf::IET_MOUSE_BTN_UP);
    up.mButton = 0;
    EXPECT_FALSE(host.host.onFrameworkEvent(moved));
    EXPECT_FALSE(host.host.onFrameworkEvent(down));
    EXPECT_FALSE(host.host.onFrameworkEvent(up));
    EXPECT_EQ(host.take(), "0:btnPlain 12:btnPlain 8:btnPlain 3:btnPlain 5:btnPlain 13:btnPlain 7:btnPlain");

    // Touches take slots by id.
    struct Touch {
        int type;
        int id;
        int slot;
        bool pressed;
    };
    const Touch touches[] = {
        {zkf::IET_TOUCHPAD_BEGAN, 7, 0, true},  {zkf::IET_TOUCHPAD_BEGAN, 9, 1, true},
        {zkf::IET_TOUCHPAD_MOVED, 9, 1, true},  {zkf::IET_TOUCHPAD_ENDED, 7, 0, false},
        {zkf::IET_TOUCHPAD_BEGAN, 11, 0, true},
    };
    // Touch 7 takes slot 0 and touch 9 slot 1. The move of 9 is matched by its id, the end of 7
    // resets slot 0 to id -1, and touch 11 then takes that free slot instead of slot 2.
    for (const Touch& t : touches) {
        zkf::TouchEvent touch(t.type);
        touch.mTouchId = t.id;
        touch.mX = 300;
        touch.mY = 30;
        EXPECT_FALSE(host.host.onFrameworkEvent(touch));
        const RenderFX::CursorInput& input = host.host.getCursorInput(t.slot);
        EXPECT_EQ(input.touchId, t.pressed ? t.id : -1);
        EXPECT_EQ(input.pressed, t.pressed);
        EXPECT_EQ(host.host.getCursorState(t.slot).pressed, t.pressed);
    }
    // A second pad is not ours.
    zkf::TouchEvent other(zkf::IET_TOUCHPAD_BEGAN);
    // Slots 0 and 1 are held by touches 11 and 9, so slot 2 is where this touch would show up if
    // the second pad were accepted.
    other.mTouchPad = 1;
    other.mTouchId = 20;
    host.host.onFrameworkEvent(other);
    EXPECT_EQ(host.host.getCursorInput(2).touchId, -1);
}

// The native listener is a plain function and has no object to write to, so it appends here. A
// test clears the string before it sends its events.
std::string gKeys;

void record_key(swfcore::NativeEventCall& call)
{
    // The event is cast only after its type id has been checked; a value that is no object, or
    // another kind of event, is passed over. One key is logged as type, character code, key code
    // and modifiers, for example "keyDown 65 10 shift;".
    swfcore::ASObject* object = call.event.toObject();
    auto* key = object != nullptr && object->is(swfcore::ASKeyboardEvent::kKeyboardEventId)
                    ? static_cast<swfcore::ASKeyboardEvent*>(object)
                    : nullptr;
    if (key == nullptr) {
        return;
    }
    gKeys += std::string(call.type.c_str()) + " " + std::to_string(key->charCode) + " " + std::to_string(key->keyCode) +
             (key->shiftKey ? " shift" : "") + (key->ctrlKey ? " ctrl" : "") + ";";
}

TEST(HostInput, KeysGoToTheFocusOfTheFirstCursor)
{
    Host host;
    // The press gives "btnPlain" the focus, and the button is left held. The listeners sit on that
    // button, so they hear the keys because it has the focus of cursor 0.
    host.play("press@120,120");
    swfcore::CharacterHandle button = host.host.findCharacterHandle("btnPlain", swfcore::CharacterHandle());
    button.addEventListener("keyDown", record_key, 0, false, 0);
    button.addEventListener("keyUp", record_key, 0, false, 0);
    gKeys.clear();
    struct Key {
        int type;
        uint16_t character;
        int32_t keyCode;
        int32_t modifiers;
    };
    const Key keys[] = {
        {zkf::IET_KEY_PRESSED, 'a', 10, zkf::KEY_MODIFIER_SHIFT},
        {zkf::IET_KEY_RELEASED, 'z', 35, zkf::KEY_MODIFIER_SHIFT | zkf::KEY_MODIFIER_CONTROL},
        {zkf::IET_KEY_PRESSED, '1', 36, zkf::KEY_MODIFIER_SHIFT},
        {zkf::IET_KEY_PRESSED, 'a', 10, 0},
    };
    // Shift turns a letter into its capital: 'a' (97) arrives as 65 and 'z' as 90. The digit '1'
    // stays 49 with shift held, and the key codes pass through unchanged.
    for (const Key& k : keys) {
        zkf::KeyEvent event(k.type);
        event.mCharacter = k.character;
        event.mKeyCode = k.keyCode;
        event.mModifiers = k.modifiers;
        EXPECT_FALSE(host.host.onFrameworkEvent(event));
    }
    EXPECT_EQ(host.host.getCursorState(0).focus.get(), button.getCharacter());
    EXPECT_EQ(gKeys, "keyDown 65 10 shift;keyUp 90 35 shift ctrl;keyDown 49 36 shift;keyDown 97 10;");
}

TEST(HostInput, FindingByPathAndCollecting)
{
    Host host;
    RenderFX& fx = host.host;
    EXPECT_EQ(fx.findCharacter(nullptr, nullptr), nullptr);
    EXPECT_EQ(fx.findCharacter("", nullptr), nullptr);
    swfcore::Character* a = fx.findCharacter("a", nullptr);
    ASSERT_NE(a, nullptr);
    // One part of a path may skip levels: "a.b" finds the "b" inside "mid" although "mid" is not
    // named. For "b" alone the child of the root wins over that deeper one, even though "a" lies
    // at a lower depth than the root's own "b".
    swfcore::Character* below = fx.findCharacter("a.b", nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->getParent()->getName(), swfcore::String("mid"));
    swfcore::Character* top = fx.findCharacter("b", nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->getParent(), fx.getRoot()->getRootSpriteInstance());
    // With a starting character the path is read from there, so "mid.b" below "a" gives the same
    // character as "a.b" from the root.
    EXPECT_EQ(fx.findCharacter("mid.b", a), below);
    EXPECT_EQ(fx.findCharacter("a.nothing", nullptr), nullptr);

    struct Case {
        const char* name;
        int32_t flags;
        const char* found;
    };
    // Shapes are unnamed ("-") but those of the sprites under "mid" and on
    // the root, named "b"; the root sprite itself comes first.
    const Case cases[] = {
        {nullptr, RenderFX::FIND_ALL, " - btnPlain - btnAnim - a mid b b b"},
        {nullptr, RenderFX::FIND_SPRITES_ONLY, " - btnPlain btnAnim a mid b"},
        {nullptr, RenderFX::FIND_NAMED_ONLY, " btnPlain btnAnim a mid b b b"},
        {"btn", 0, " btnPlain btnAnim"},
        {"b", RenderFX::FIND_EXACT_NAME, " b b b"},
        {"b", RenderFX::FIND_EXACT_NAME | RenderFX::FIND_SPRITES_ONLY, " b"},
    };
    // Characters come parent first, then their children by depth. The three "b" entries are the
    // shape in "mid", the sprite on the root and the shape in that sprite, so the exact name
    // together with the sprite filter leaves one. Without the exact flag "btn" also matches the
    // longer names.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "all");
        SCOPED_TRACE(c.flags);
        swfcore::Array<swfcore::CharacterHandle> out;
        const int32_t count = fx.findCharacters(out, fx.getRootHandle(), c.name, c.flags);
        std::string found;
        for (swfcore::CharacterHandle& h : out) {
            const swfcore::String& name = h.getCharacter()->getName();
            found += std::string(" ") + (name.length() > 0 ? name.c_str() : "-");
        }
        EXPECT_EQ(count, out.size());
        EXPECT_EQ(found, c.found);
    }
    // Invisible subtrees go with FIND_VISIBLE_ONLY.
    a->setVisible(false);
    swfcore::Array<swfcore::CharacterHandle> visible;
    EXPECT_EQ(
        fx.findCharacters(visible, fx.getRootHandle(), "b", RenderFX::FIND_EXACT_NAME | RenderFX::FIND_VISIBLE_ONLY),
        2);
    // An empty handle is accepted here, and the call returns true for a movie that holds no text
    // field.
    EXPECT_TRUE(fx.refreshTextFields(swfcore::CharacterHandle()));
}

TEST(HostInput, LoadSetsTheWorkingDirectoryAndUnloadReleasesTheCursors)
{
    Host host;
    // The button is not released, so the cursor still holds its focus when the movie is unloaded.
    // The log is emptied before that, and the check at the end then covers both the unload and the
    // mouse event after it.
    host.play("press@120,120");
    EXPECT_NE(host.host.getCursorState(0).focus.get(), nullptr);
    host.take();
    // The directory is the part of the loaded path up to and including the slash: "ui/host.swf"
    // gives "ui/".
    EXPECT_STREQ(host.host.getPlayer()->getWorkingDirectory().c_str(), "ui/");
    host.host.unload();
    for (int i = 0; i < RenderFX::kCursorCount; ++i) {
        const RenderFX::CursorState& cursor = host.host.getCursorState(i);
        EXPECT_EQ(cursor.focus.get(), nullptr);
        EXPECT_EQ(cursor.over.get(), nullptr);
        EXPECT_EQ(cursor.pressTarget.get(), nullptr);
        EXPECT_EQ(cursor.pressOrigin.get(), nullptr);
    }
    // Without a movie the framework's events go nowhere.
    zkf::MouseEvent down(zkf::IET_MOUSE_BTN_DOWN);
    down.mButton = 0;
    EXPECT_FALSE(host.host.onFrameworkEvent(down));
    EXPECT_EQ(host.take(), "");
}

}  // namespace

namespace {

// Scripts switch plain Flash input on and off through the native; any
// other argument count does nothing.
TEST(HostInput, ScriptsForceFlashInputBehavior)
{
    Host host;
    // A mode is chosen before forcing so that switching off can be seen to bring back that very
    // mode.
    host.host.setInputMode(RenderFX::INPUT_MODE_KEEP_PRESS_TARGET);
    swfcore::CharacterHandle root = host.host.getRootHandle();
    const swfcore::ASValue on(true);
    const swfcore::ASValue off(false);
    const swfcore::ASValue two[2] = {on, on};
    swfcore::ASValue result;
    root.invokeMethod(result, "forceFlashInputBehavior", &on, 1);
    EXPECT_EQ(host.host.getInputMode(), RenderFX::INPUT_MODE_FLASH_BEHAVIOR);
    root.invokeMethod(result, "forceFlashInputBehavior", &off, 1);
    EXPECT_EQ(host.host.getInputMode(), RenderFX::INPUT_MODE_KEEP_PRESS_TARGET);
    // Both values are true, so reading only the first of them would switch the mode. With two
    // arguments or none it stays as it was.
    root.invokeMethod(result, "forceFlashInputBehavior", two, 2);
    root.invokeMethod(result, "forceFlashInputBehavior", nullptr, 0);
    EXPECT_EQ(host.host.getInputMode(), RenderFX::INPUT_MODE_KEEP_PRESS_TARGET);
}

}  // namespace

namespace {

std::string sMouseEvents;

void hear_mouse_event(swfcore::NativeEventCall& call)
{
    // The target is the character the event was raised for, not the one the listener was added to:
    // a listener on the root logs "click:btnPlain" for a click that bubbled up from the button. An
    // event without a target is logged with "?".
    swfcore::Character* target = call.target != nullptr ? call.target->getCharacter() : nullptr;
    sMouseEvents += std::string(call.type.c_str()) + ":" + (target != nullptr ? target->getName().c_str() : "?") + " ";
}

// In a bytecode movie a press over empty stage still reaches the movie: its
// top-level sprite hears "mouseDown".
TEST(HostInput, AnAs3PressOverNothingGoesToTheTopLevelSprite)
{
    std::string movie = kHostMovie;
    // This text must match the start of the movie's JSON exactly. If it were not found, replace
    // would throw for a position past the end.
    const std::string as2 = "\"version\": 8, \"as3\": false";
    movie.replace(movie.find(as2), as2.size(), "\"version\": 10, \"as3\": true");
    Host host(movie);
    swfcore::SpriteInstance* top = host.host.getRoot()->getRootSpriteInstance();
    ASSERT_NE(top, nullptr);
    sMouseEvents.clear();
    host.host.getRootHandle().addEventListener("mouseDown", hear_mouse_event, 0, false, 0);
    host.play("press@5,5 release");
    // The name is read from the sprite instead of being written out. The release leaves no trace
    // because only "mouseDown" has a listener.
    EXPECT_EQ(sMouseEvents, std::string("mouseDown:") + top->getName().c_str() + " ");
}

// In a bytecode movie the focus follows the hit while the button is held:
// pressing "btnAnim" and moving onto "btnPlain" rolls out of the one and
// over the other (no drag-out), and the release there is a release without a
// click, since the press began elsewhere. The movie's scripts hear the mouse
// events bubble up to the top-level sprite; the drag-over and drag step on
// the new focus reach only the listener, scripts having no event for them.
TEST(HostInput, AnAs3FocusFollowsTheHitWhileHeld)
{
    std::string movie = kHostMovie;
    const std::string as2 = "\"version\": 8, \"as3\": false";
    movie.replace(movie.find(as2), as2.size(), "\"version\": 10, \"as3\": true");
    Host host(movie);
    // The root made a MovieClip, as a document class would, places its
    // timeline's children, and they build their first frames.
    swfcore::SpriteInstance* top = host.host.getRoot()->getRootSpriteInstance();
    ASSERT_NE(top, nullptr);
    // The order matters: the root's first frame places the children, and only then is there a
    // display list to walk so that they can build their own. The lookups of both buttons further
    // down need them in place.
    top->executeFrameTags(0, false);
    for (int32_t i = 0; i < top->getDisplayList().size(); ++i) {
        top->getDisplayList().at(i)->executeFrameTags(0, false);
    }
    swfcore::ASClass* movieClip = host.host.getPlayer()->getClassRegistry().lookupClass(
        swfcore::String("flash.display"), swfcore::String("MovieClip"), true);
    ASSERT_NE(movieClip, nullptr);
    movieClip->initInstance(top);
    swfcore::Character* plain = host.host.findCharacter("btnPlain", nullptr);
    swfcore::Character* anim = host.host.findCharacter("btnAnim", nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(anim, nullptr);
    swfcore::CharacterHandle root = host.host.getRootHandle();
    // The listeners sit on the root alone, so an entry that names a button proves that the event
    // bubbled up to it.
    for (const char* type : {"mouseDown", "mouseUp", "mouseOver", "mouseOut", "click"}) {
        root.addEventListener(type, hear_mouse_event, 0, false, 0);
    }
    sMouseEvents.clear();

    struct Step {
        const char* input;
        const char* events;
        swfcore::Character* focus;
        const char* heard;
    };
    // The third step moves the focus while the button is held: 1 and 0 change it, 9 and 8 are the
    // roll out and roll over, then 10 and 4 report the drag on "btnPlain". The release raises 5
    // and 13 but no 7, and the scripts likewise hear "mouseUp" without "click".
    const Step steps[] = {
        {"move@220,120", "0:btnAnim 12:btnAnim 8:btnAnim|", anim, "mouseOver:btnAnim "},
        {"press", "3:btnAnim|", anim, "mouseDown:btnAnim "},
        {"move@120,120", "1:btnAnim 0:btnPlain 12:btnPlain 9:btnAnim 8:btnPlain 10:btnPlain 4:btnPlain|", plain,
         "mouseOut:btnAnim mouseOver:btnPlain "},
        {"release", "5:btnPlain 13:btnPlain|", plain, "mouseUp:btnPlain "},
    };
    // The steps share one host and build on each other, so their order cannot change. Both logs
    // are emptied after each step and hold only what that step caused.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.input);
        host.play(step.input);
        EXPECT_EQ(host.take(), step.events);
        EXPECT_EQ(host.host.getCursorState(0).focus.get(), step.focus);
        EXPECT_EQ(sMouseEvents, step.heard);
        sMouseEvents.clear();
    }
    // The release clears where the press went and where it began, while the focus stays on
    // "btnPlain".
    EXPECT_EQ(host.host.getCursorState(0).pressTarget.get(), nullptr);
    EXPECT_EQ(host.host.getCursorState(0).pressOrigin.get(), nullptr);
}

}  // namespace

namespace {

// AS2 with a field on the root ("top") and one inside a sprite ("inner.field").
const char* kFieldsMovie = R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
    {"type": "font", "id": 1, "name": "Sans"},
    {"type": "editText", "id": 2, "bounds": [0, 100, 0, 20], "font": 1, "text": "hello"},
    {"type": "sprite", "id": 3, "tags": [{"type": "place", "depth": 1, "id": 2, "name": "field"}, {"type": "frame"}]},
    {"type": "place", "depth": 1, "id": 2, "name": "top"},
    {"type": "place", "depth": 2, "id": 3, "name": "inner"},
    {"type": "frame"}]})";

swfcore::String text_of(swfcore::CharacterHandle& field)
{
    // The cast is not checked, so the handle must refer to a text field. The test below makes sure
    // of that with isEditText before its first call.
    return static_cast<swfcore::EditTextCharacter*>(field.getCharacter())->getText();
}

// After a language change every field of every loaded movie keeps its text,
// laid out again, and the glyph tables start over.
TEST(HostInput, ResettingTextCachesKeepsTheFieldsOfEveryPlayer)
{
    // Two RenderFX objects share this one library, which is why the test does not use Host. It is
    // declared first so that it outlives both.
    ScopedLibrary library;
    library.host.files["ui/one.swf"] = swftest::build_movie_bytes(kFieldsMovie);
    library.host.files["ui/two.swf"] = swftest::build_movie_bytes(kFieldsMovie);
    RenderFX one;
    RenderFX two;
    ASSERT_TRUE(one.load("ui/one.swf"));
    ASSERT_TRUE(two.load("ui/two.swf"));
    one.update(100);
    two.update(100);
    const char* paths[] = {"top", "inner.field"};
    for (RenderFX* fx : {&one, &two}) {
        for (const char* path : paths) {
            swfcore::CharacterHandle field = fx->findCharacterHandle(path, swfcore::CharacterHandle());
            ASSERT_TRUE(field.isEditText()) << path;
            EXPECT_STREQ(text_of(field).c_str(), "hello") << path;
        }
    }
    swfcore::LibraryContext* context = swfcore::get_library_context();
    // The count is read before the reset because only the difference matters. It rises by 1 and
    // not by 2: the glyph provider belongs to the library context that both movies share.
    const int32_t glyphResets = context->getGlyphProvider()->getResetCount();
    swfcore::reset_text_caches(nullptr);
    EXPECT_EQ(context->getGlyphProvider()->getResetCount(), glyphResets + 1);
    // The handles are looked up again after the reset. The text alone would not show that a field
    // was laid out anew, so its records must not be empty either.
    for (RenderFX* fx : {&one, &two}) {
        for (const char* path : paths) {
            swfcore::CharacterHandle field = fx->findCharacterHandle(path, swfcore::CharacterHandle());
            EXPECT_STREQ(text_of(field).c_str(), "hello") << path;
            EXPECT_FALSE(static_cast<swfcore::EditTextCharacter*>(field.getCharacter())->getRecords().empty()) << path;
        }
    }
    // The game may set a text again.
    swfcore::CharacterHandle top = one.findCharacterHandle("top", swfcore::CharacterHandle());
    top.setText("hallo");
    EXPECT_STREQ(text_of(top).c_str(), "hallo");
}

}  // namespace
