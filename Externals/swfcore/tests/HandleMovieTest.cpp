/*
 * Works a loaded movie from the host's side through character handles: timelines, members, script
 * methods, visibility, placement and event listeners. A fixture loads a small AS2 movie from bytes
 * held in memory, runs its first frame and takes handles to the root and its button. An AS3 movie
 * gets its own test, since its methods exist only after the entry script has run. The last test
 * covers host operations that need no movie, such as commands, input mode, cursors and coordinate
 * conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"

namespace {

using swfcore::ASValue;
using swfcore::CharacterHandle;
using swfcore::String;
using swftest::ScopedLibrary;

// An AS2 movie: a clip "button" with the labels "idle" (where it stops) and
// "pressed", and a timeline function "double" on the root.
const char* const kHandleMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
  {"type": "sprite", "id": 5, "frameCount": 2, "tags": [
    {"type": "label", "name": "idle"}, {"type": "action", "script": "stop"}, {"type": "frame"},
    {"type": "label", "name": "pressed"}, {"type": "frame"}]},
  {"type": "place", "depth": 1, "id": 5, "name": "button"},
  {"type": "action", "script": "definefunction \"double\" v -> e\npush \"v\"\ngetvariable\npush 2\nmultiply\nreturn\ne:"},
  {"type": "frame"}]})";

// A host with the movie loaded under "menu.swf".
struct HandleMovie {
    // The steps depend on their order: the file must be in the library's host before load asks for
    // it, and the first frame must have run before its actions' results can be used. Loading is
    // checked with EXPECT because a constructor cannot use ASSERT, so the tests check the handles
    // themselves.
    HandleMovie()
    {
        library.host.files["menu.swf"] = swftest::build_movie_bytes(kHandleMovie);
        EXPECT_TRUE(host.load("menu.swf"));
        // The first advance runs the first frame's actions.
        if (host.getRoot() != nullptr) {
            host.getRoot()->advance(0.0f, false);
        }
        root = host.getRootHandle();
        ASValue value;
        root.getMember(value, String("button"));
        button = CharacterHandle(value);
    }

    // Members are destroyed in reverse order, so the handles go first, then the host with its
    // player, and the library last.
    ScopedLibrary library;
    swfcore::RenderFX host;
    CharacterHandle root;
    CharacterHandle button;
};

TEST(HandleMovie, TimelinesThroughHandles)
{
    HandleMovie movie;
    ASSERT_TRUE(movie.root.isValid());
    ASSERT_TRUE(movie.button.isValid());
    EXPECT_EQ(movie.button.getRenderFX(), &movie.host);
    EXPECT_STREQ(movie.button.getName().c_str(), "button");
    EXPECT_TRUE(movie.button.getParent() == movie.root.getCharacter());

    // Frames count from 0, so the label on the second frame gives 1 and an unknown label gives -1.
    // The root does not find "pressed" because that label belongs to the button's own timeline.
    EXPECT_EQ(movie.button.getFrameByLabel("pressed"), 1);
    EXPECT_EQ(movie.button.getFrameByLabel("none"), -1);
    EXPECT_EQ(movie.root.getFrameByLabel("pressed"), -1);

    // The clip was stopped by its first frame, so it is started first; the failed jump to an
    // unknown label must then leave it playing.
    movie.button.play();
    EXPECT_FALSE(movie.button.gotoAndPlay("none"));
    EXPECT_TRUE(movie.button.isPlaying());
    EXPECT_TRUE(movie.button.gotoAndStop("pressed"));
    EXPECT_TRUE(movie.button.isValid());
    EXPECT_EQ(movie.button.getCurrentFrame(), 1);
    EXPECT_FALSE(movie.button.isPlaying());
    // Jumping by number to the first frame leaves the clip playing when the call returns, even
    // though that frame carries a stop action.
    movie.button.gotoAndPlay(0);
    EXPECT_EQ(movie.button.getCurrentFrame(), 0);
    EXPECT_TRUE(movie.button.isPlaying());

    // Not a clip: the timeline operations answer neutrally.
    CharacterHandle empty;
    EXPECT_FALSE(empty.gotoAndStop("pressed"));
    EXPECT_EQ(empty.getCurrentFrame(), 0);
    EXPECT_EQ(empty.getFrameByLabel("pressed"), -1);
    EXPECT_FALSE(empty.isVisible());
    EXPECT_FALSE(empty.isEnabled());
    EXPECT_STREQ(empty.getName().c_str(), "");
    EXPECT_EQ(empty.toValue().toObject(), nullptr);
}

TEST(HandleMovie, MembersAndMethodsThroughHandles)
{
    HandleMovie movie;
    ASValue argument(21);
    ASValue result;
    // Calls the function the root's first frame defined, with a pointer to the arguments and their
    // count: 21 * 2 = 42.
    movie.root.invokeMethod(result, "double", &argument, 1);
    EXPECT_EQ(result.toNumber(), 42.0);

    movie.button.setMember(String("score"), ASValue(7));
    ASValue read;
    // The member was set as "score" and is found as "SCORE", so the lookup ignores case in this
    // version 8 movie.
    movie.button.getMember(read, String("SCORE"));
    EXPECT_EQ(read.toNumber(), 7.0);

    CharacterHandle empty;
    // The variable still holds 7 from the read before, so this also shows that an empty handle
    // overwrites the result with undefined.
    empty.getMember(read, String("score"));
    EXPECT_TRUE(read.isUndefined());
}

// A handle follows the lifetime of the object, not its place on the display list. Removal alone
// leaves it working; once the object is collected, the handle, its copy and anything assigned from
// it answer as empty.
TEST(HandleMovie, AHandleLastsAsLongAsItsObject)
{
    HandleMovie movie;
    swfcore::Character* button = movie.button.getCharacter();
    ASSERT_NE(button, nullptr);
    auto* root = static_cast<swfcore::SpriteInstance*>(movie.root.getCharacter());
    CharacterHandle copy = movie.button;
    {
        // Off the display list but still alive: still there.
        const swfcore::StrongRef<swfcore::Character> keep(button);
        root->getDisplayList().removeCharacter(button);
        EXPECT_EQ(movie.button.getCharacter(), button);
        EXPECT_FALSE(button->isAlive());
    }
    movie.host.getPlayer()->collectAll();
    EXPECT_EQ(movie.button.getCharacter(), nullptr);
    EXPECT_FALSE(copy.isValid());
    CharacterHandle assigned;
    assigned = copy;
    EXPECT_FALSE(assigned.isValid());
}

TEST(HandleMovie, VisibilityAndPlacement)
{
    HandleMovie movie;
    swfcore::Character* root = movie.root.getCharacter();
    ASSERT_NE(root, nullptr);
    // The flag is cleared first so that what follows is due to setVisible alone. Setting the value
    // it already has must not dirty the parent; hiding the button must.
    root->clearBitmapCacheDirty();
    movie.button.setVisible(true);
    EXPECT_FALSE(root->isBitmapCacheDirty());
    movie.button.setVisible(false);
    EXPECT_TRUE(root->isBitmapCacheDirty());
    EXPECT_FALSE(movie.button.isVisible());

    // Scale 2, rotation 30 degrees: a move keeps both.
    const float angle = float(M_PI / 6.0);
    swfcore::Matrix turned;
    turned.setScaleRotation(2.0f, 2.0f, angle);
    turned.tx = 3.0f;
    movie.button.getCharacter()->setMatrix(turned);
    movie.button.setPosition(10.0f, 20.0f);
    const swfcore::Matrix moved = movie.button.getMatrix();
    EXPECT_FLOAT_EQ(moved.tx, 10.0f);
    EXPECT_FLOAT_EQ(moved.ty, 20.0f);
    // Scale and rotation are worked out again from the matrix entries, so they are compared with a
    // tolerance, while the position is stored as given.
    EXPECT_NEAR(moved.getXScale(), 2.0f, 1e-5);
    EXPECT_NEAR(moved.getYScale(), 2.0f, 1e-5);
    EXPECT_NEAR(moved.getRotation(), angle, 1e-5);
    float x = 0.0f;
    float y = 0.0f;
    movie.button.getPosition(x, y);
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 20.0f);

    // Without a parent the world bounds are the bounds.
    swfcore::Player* player = movie.host.getPlayer();
    auto shape = swftest::make_shape(player, "s", swftest::make_rect(0, 0, 4, 2));
    shape->setMatrix(swftest::make_matrix(5, 6, 2));
    CharacterHandle shapeHandle(shape.get());
    swfcore::Rect bounds;
    swfcore::Rect world;
    shapeHandle.getBounds(bounds);
    shapeHandle.getWorldBounds(world);
    EXPECT_EQ(bounds.xMin, world.xMin);
    EXPECT_EQ(bounds.xMax, world.xMax);
    EXPECT_EQ(bounds.yMax, world.yMax);
    // The shape is 4 wide, scaled by 2 and moved by 5, so its right edge is at 4 * 2 + 5 = 13.
    EXPECT_EQ(bounds.xMax, 13.0f);
}

struct HeardEvent {
    std::string type;
    swfcore::Character* target = nullptr;
    swfcore::Character* currentTarget = nullptr;
    uintptr_t userData = 0;
};
// The listeners are plain functions with no object to write to, so they record here. The list is
// shared, and must be cleared before each dispatch whose events are counted.
std::vector<HeardEvent> sHeardEvents;

// Copies the call's data into the list. Either handle may be null, in which case a null character
// is recorded.
void hear_event(swfcore::NativeEventCall& call)
{
    HeardEvent heard;
    heard.type = call.type.c_str();
    heard.target = call.target != nullptr ? call.target->getCharacter() : nullptr;
    heard.currentTarget = call.currentTarget != nullptr ? call.currentTarget->getCharacter() : nullptr;
    heard.userData = call.userData;
    sHeardEvents.push_back(heard);
}

void hear_and_stop(swfcore::NativeEventCall& call)
{
    hear_event(call);
    swfcore::NativeEventCall::stopImmediatePropagation(call);
}

TEST(HandleMovie, ListenersGetHandlesAndUserData)
{
    HandleMovie movie;
    swfcore::Character* button = movie.button.getCharacter();
    sHeardEvents.clear();
    // This listener was added first and has the higher priority, so it runs first and stops the
    // event; the second, with user data 22, hears nothing.
    movie.button.addEventListener("ping", hear_and_stop, 11, false, 1);
    movie.button.addEventListener("ping", hear_event, 22, false, 0);
    swfcore::StrongRef<swfcore::ASEvent> ping = swfcore::Character::fetchEvent(movie.host.getPlayer(), "ping", false);
    ping->target = button;
    button->dispatchEvent(ping.get());
    ASSERT_EQ(sHeardEvents.size(), 1u);
    EXPECT_EQ(sHeardEvents[0].type, "ping");
    EXPECT_EQ(sHeardEvents[0].target, button);
    EXPECT_EQ(sHeardEvents[0].currentTarget, button);
    EXPECT_EQ(sHeardEvents[0].userData, 11u);

    // Removal goes by event type, function and capture flag, so just this listener goes and the
    // next event reaches the one with user data 22.
    movie.button.removeEventListener("ping", hear_and_stop, false);
    sHeardEvents.clear();
    ping = swfcore::Character::fetchEvent(movie.host.getPlayer(), "ping", false);
    button->dispatchEvent(ping.get());
    ASSERT_EQ(sHeardEvents.size(), 1u);
    EXPECT_EQ(sHeardEvents[0].userData, 22u);
    movie.button.removeEventListener("ping", hear_event, false);
    EXPECT_FALSE(button->hasEventListener(String("ping")));
}

}  // namespace

namespace {

// An AS3 movie: the entry script gives the root sprite a function "twice";
// SymbolClass binds the movie to its class "Main".
const char* const kHandleAs3Movie = R"({"version": 10, "as3": true, "width": 100, "height": 100, "rate": 24, "tags": [
  {"type": "abc", "name": "main", "script": "method $main\nend\nmethod $twice\n  param *\nend\nmethod $init\nend\nbody $main\n  maxstack 3\n  locals 1\n  getlocal0\n  pushscope\n  getlocal0\n  newfunction $twice\n  setproperty \"twice\"\n  returnvoid\nend\nbody $twice\n  maxstack 2\n  locals 2\n  getlocal1\n  pushbyte 2\n  multiply\n  returnvalue\nend\nbody $init\n  returnvoid\nend\nclass $Main\n  name \"Main\"\n  super \"Object\"\n  iinit $init\n  cinit $init\nend\nscript\n  init $main\nend\n"},
  {"type": "symbols", "entries": [[0, "Main"]]},
  {"type": "frame"}]})";

TEST(HandleMovie, AnAs3MethodThroughAHandle)
{
    ScopedLibrary library;
    library.host.files["race.swf"] = swftest::build_movie_bytes(kHandleAs3Movie);
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("race.swf"));
    EXPECT_TRUE(host.getPlayer()->isAS3());
    swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
    ASSERT_NE(root, nullptr);
    // The first frame and the entry script, as the root movie's first
    // advance runs them.
    root->executeFrameTags(0, false);
    // The function "twice" is put on the root by the entry script, so this has to run before the
    // method is invoked below.
    root->doInitActions();
    CharacterHandle handle = host.getRootHandle();
    ASValue argument(21);
    ASValue result;
    handle.invokeMethod(result, "twice", &argument, 1);
    EXPECT_EQ(result.toNumber(), 42.0);
    // Nothing was printed while the script was run or the method called, so neither wrote a
    // message to the host.
    EXPECT_EQ(library.host.printed(), "");
}

}  // namespace

namespace {

// Appends each command as "command(arguments)" with no separator, so an exact match on the text
// also shows that it was called once.
class HandleListener : public swfcore::RenderFX::EventListener {
public:
    void onFSCommand(const char* command, const char* arguments) override
    {
        heard += std::string(command) + "(" + arguments + ")";
    }
    std::string heard;
};

TEST(HandleMovie, HostOperationsBesideTheHandles)
{
    ScopedLibrary library;
    swfcore::RenderFX host;
    EXPECT_FALSE(host.getRootHandle().isValid());
    HandleListener listener;
    // With no listener set the command is dropped, not kept for later: "ignored" never shows up in
    // what the listener hears.
    host.notifyFSCommand("ignored", "");
    host.setEventListener(&listener);
    host.notifyFSCommand("quit", "now");
    EXPECT_EQ(listener.heard, "quit(now)");
    // The host holds a plain pointer to the listener, which is destroyed before the host, so it is
    // detached here.
    host.setEventListener(nullptr);
    host.notifyFSCommand("lost", "");
    EXPECT_EQ(listener.heard, "quit(now)");

    // Plain Flash input saves the mode once and restores it.
    const struct {
        int32_t mode;
        bool on;
        int32_t expected;
    } steps[] = {{3, true, 16}, {-1, true, 16}, {-1, false, 3}, {16, true, 16}, {-1, false, 3}};
    // A mode of -1 leaves the current one alone. Mode 3 is saved when forcing begins, and forcing
    // again does not replace it with 16, so turning it off gives 3. In the last pair the mode is
    // set to 16 by hand before forcing; the saved mode is still 3, and that is what comes back.
    for (const auto& step : steps) {
        if (step.mode >= 0) {
            host.setInputMode(step.mode);
        }
        host.forceFlashInputBehavior(step.on);
        EXPECT_EQ(host.getInputMode(), step.expected);
    }

    host.setCursorEnabled(2, false);
    EXPECT_FALSE(host.getCursorState(2).enabled);
    EXPECT_TRUE(host.getCursorState(1).enabled);
    // Index 9 gives the very same state object as index 3, so an index past the end falls back to
    // the last one.
    EXPECT_EQ(&host.getCursorState(9), &host.getCursorState(3));

    // A stage point in a moved, scaled object's space.
    swfcore::Player player;
    auto shape = swftest::make_shape(&player, "s", swftest::make_rect(0, 0, 1, 1));
    shape->setMatrix(swftest::make_matrix(10, 20, 2));
    float x = 14.0f;
    float y = 30.0f;
    // Converts in place by undoing the move and then the scale: (14 - 10) / 2 = 2 and (30 - 20) /
    // 2 = 5.
    swfcore::global_to_local(shape.get(), x, y);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 5.0f);
}

}  // namespace
