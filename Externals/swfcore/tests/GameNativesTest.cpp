/*
 * Checks the native functions a movie's script can call on its host, and the cursor messages the
 * host sends to the script. Each test builds a small movie from script text, registers its bytes
 * under a path in the library's host, loads it into a TableFlashFX and drives it with update and
 * updateCursor. What the script traced is read from the library's host, and which hooks were asked
 * from the `calls` of TableFlashFX. At least one update has to run before cursor input, because
 * the first frame's script defines the handlers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlashFXTestSupport.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"

namespace gamenativestest {

using swftest::as2_trace_call;
using swftest::TableFlashFX;

// A sprite definition whose first frame gives it an "onChangeLanguage"
// that traces "<label>:<language>", with the tags given placed before it.
Json::Value language_sprite(int id, const std::string& label, const Json::Value& places)
{
    Json::Value sprite;
    sprite["type"] = "sprite";
    sprite["id"] = id;
    Json::Value tags = places;
    // The function body runs up to the label e. It joins the label text and the argument, so the
    // sprite "a" told "fr" traces "a:fr".
    tags.append(swftest::action_tag("definefunction \"onChangeLanguage\" lang -> e\npush \"" + label +
                                    ":\"\npush \"lang\"\ngetvariable\nadd2\ntrace\ne:\n"));
    tags.append(swftest::frame_tag());
    sprite["tags"] = tags;
    return sprite;
}

Json::Value place(int depth, int id, const std::string& name)
{
    Json::Value tag;
    tag["type"] = "place";
    tag["depth"] = depth;
    tag["id"] = id;
    tag["name"] = name;
    return tag;
}

// AS2: the root holds "a" (holding "inner") and then "b"; the root and
// every sprite answer "onChangeLanguage". The second frame runs `script`
// and stops.
std::string language_movie(const std::string& script)
{
    // Each sprite is defined before it is placed: 1 goes into 2, then 2 and 3 go into the root.
    Json::Value tags(Json::arrayValue);
    tags.append(language_sprite(1, "inner", Json::Value(Json::arrayValue)));
    Json::Value aPlaces(Json::arrayValue);
    aPlaces.append(place(1, 1, "inner"));
    tags.append(language_sprite(2, "a", aPlaces));
    tags.append(language_sprite(3, "b", Json::Value(Json::arrayValue)));
    tags.append(place(1, 2, "a"));
    tags.append(place(2, 3, "b"));
    // This sprite is made only for its tags, which are copied to the root's own timeline; the
    // sprite itself is not added. Its frame tag ends the first frame, so `script` runs in the
    // second, when the handlers are already defined.
    const Json::Value root = language_sprite(0, "root", Json::Value(Json::arrayValue));
    for (const Json::Value& tag : root["tags"]) {
        tags.append(tag);
    }
    tags.append(swftest::action_tag(script + "stop\n"));
    tags.append(swftest::frame_tag());
    return swftest::host_movie_json(false, tags);
}

// Loads the movie into the host and runs its first two frames.
void run_two_frames(swftest::ScopedLibrary& library, TableFlashFX& host, const std::string& json)
{
    library.host.files["ui/natives.swf"] = swftest::build_movie_bytes(json);
    // ASSERT_TRUE leaves only this function; a caller goes on and fails at its own checks.
    ASSERT_TRUE(host.load("ui/natives.swf"));
    // At 10 frames a second a frame lasts 100 ms, so each update plays one.
    host.update(100);
    host.update(100);
}

// Makes an empty object "o", calls getGameData with "best" and that object, and traces the answer
// and then the member "value" that the hook filled in.
const char* const kGameDataRead =
    "push \"o\" 0\ninitobject\nsetvariable\npush \"o\"\ngetvariable\npush \"best\" 2 \"getGameData\"\ncallfunction\n"
    "trace\npush \"o\"\ngetvariable\npush \"value\"\ngetmember\ntrace\n";

struct NativeCase {
    const char* name;
    bool tables;
    std::string script;
    const char* traced;
    // An empty string means that the native has to answer without asking a hook.
    const char* calls;
};

// Each global native against the default hooks and against the tables:
// what the script traces and which hooks were asked what.
TEST(GameNatives, GlobalsPassTheirArgumentsAndAnswerWithTheHooks)
{
    // The odd argument counts pin down rules of the natives: setLanguage asks its hook only when
    // given exactly one argument, getString with three passes null for scope and key,
    // getCursorState with two asks for cursor 0, and numbers absent from getKeyState arrive as 0.
    // When setLanguage is accepted, "true" is traced last, because the sprites hear the new
    // language before the native returns.
    const NativeCase cases[] = {
        {"playSound: defaults fill what is absent", false, as2_trace_call("playSound", {"\"click\""}), "false\n",
         "playSound(click,1,false)"},
        {"playSound: all three", false, as2_trace_call("playSound", {"\"click\"", "0.5", "true"}), "false\n",
         "playSound(click,0.5,true)"},
        {"playSound: a known sound", true, as2_trace_call("playSound", {"\"click\""}), "true\n",
         "playSound(click,1,false)"},
        {"stopSound", true, as2_trace_call("stopSound", {"\"click\"", "3"}), "true\n", "stopSound(click)"},
        {"getString: one key, no text", false, as2_trace_call("getString", {"\"title\""}), "\n",
         "getString(null,title)"},
        {"getString: one key", true, as2_trace_call("getString", {"\"title\""}), "Plain\n", "getString(null,title)"},
        {"getString: scope and key", true, as2_trace_call("getString", {"\"menu\"", "\"title\""}), "Menu\n",
         "getString(menu,title)"},
        {"getString: three arguments", true, as2_trace_call("getString", {"\"a\"", "\"b\"", "\"c\""}), "\n",
         "getString(null,null)"},
        {"getKeyState: default", false, as2_trace_call("getKeyState", {"1", "2"}), "0\n", "getKeyState(1,2,0)"},
        {"getKeyState: from the table", true, as2_trace_call("getKeyState", {"3"}), "9\n", "getKeyState(3,0,0)"},
        {"getGameData: default", false, as2_trace_call("getGameData", {"\"best\"", "1"}), "false\n",
         "getGameData(best)"},
        {"setGameData: default", false, as2_trace_call("setGameData", {"\"best\"", "1"}), "false\n",
         "setGameData(best,1)"},
        {"setGameData: stored", true, as2_trace_call("setGameData", {"\"best\"", "7"}), "true\n",
         "setGameData(best,7)"},
        {"getGameData fills the object passed", true, kGameDataRead, "true\n42\n", "getGameData(best)"},
        {"getGameData: no key", true, as2_trace_call("getGameData", {}), "false\n", "getGameData(null)"},
        {"setLanguage refused: nobody hears", false, as2_trace_call("setLanguage", {"\"fr\""}), "false\n",
         "setLanguage(fr)"},
        {"setLanguage with no argument", true, as2_trace_call("setLanguage", {}), "false\n", ""},
        {"setLanguage with two arguments", true, as2_trace_call("setLanguage", {"\"fr\"", "\"de\""}), "false\n", ""},
        {"setLanguage accepted: every sprite in pre-order", true, as2_trace_call("setLanguage", {"\"fr\""}),
         "root:fr\na:fr\ninner:fr\nb:fr\ntrue\n", "setLanguage(fr)"},
        {"getCursorState(): cursor 0", false,
         "push 0 \"getCursorState\"\ncallfunction\npush \"state\"\ngetmember\ntrace\n", "false\n", "getCursorState(0)"},
        {"getCursorState of an index outside 0 to 3", false, as2_trace_call("getCursorState", {"4"}), "null\n",
         "getCursorState(4)"},
        {"getCursorState with two arguments asks for 0", false, as2_trace_call("getCursorState", {"2", "3"}),
         "[object Object]\n", "getCursorState(0)"},
        {"hasMissingGlyphs of a non-field", false, as2_trace_call("hasMissingGlyphs", {"1"}), "false\n", ""},
        {"preloadGlyphs", false, as2_trace_call("preloadGlyphs", {}), "true\n", ""},
    };
    for (const NativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library and host for each case keep traces and `calls` apart; the host is declared
        // second so that it is destroyed before the library.
        swftest::ScopedLibrary library;
        TableFlashFX host;
        host.tables = c.tables;
        // The maps are filled even when `tables` is off, so a default case also shows that they
        // are left alone.
        host.sounds = {{"click", 1}};
        host.strings = {{"null/title", "Plain"}, {"menu/title", "Menu"}};
        host.keys = {{3, 9}};
        host.languages = {{"fr", 1}};
        host.data = {{"best", "42"}};
        run_two_frames(library, host, language_movie(c.script));
        EXPECT_EQ(library.host.printed(), c.traced);
        EXPECT_EQ(host.calls, c.calls);
    }
}

// AS2: the root traces "onReceiveCursorState"'s arguments.
std::string cursor_movie()
{
    Json::Value tags(Json::arrayValue);
    // The handler joins its two arguments with a comma, so a press of cursor 0 traces "0,true".
    tags.append(
        swftest::action_tag("definefunction \"onReceiveCursorState\" c p -> e\npush \"c\"\ngetvariable\npush "
                            "\",\"\nadd2\npush \"p\"\ngetvariable\nadd2\ntrace\ne:\n"));
    tags.append(swftest::frame_tag());
    return swftest::host_movie_json(false, tags);
}

TEST(GameNatives, As2RootHearsWhenTheButtonOfACursorChanges)
{
    struct Step {
        float x;
        float y;
        bool pressed;
        const char* heard;
    };
    // Only a change of `pressed` is heard: the press at 20,20 and the release at the second 30,30.
    // The moves in between and around them are silent, whether the button is held or not.
    const Step steps[] = {
        {10, 10, false, ""},          {20, 20, true, "0,true\n"}, {30, 30, true, ""},
        {30, 30, false, "0,false\n"}, {40, 40, false, ""},
    };
    swftest::ScopedLibrary library;
    TableFlashFX host;
    library.host.files["ui/cursor.swf"] = swftest::build_movie_bytes(cursor_movie());
    ASSERT_TRUE(host.load("ui/cursor.swf"));
    host.update(100);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.x);
        library.host.prints.clear();
        swfcore::RenderFX::CursorInput input;
        input.x = step.x;
        input.y = step.y;
        input.pressed = step.pressed;
        host.updateCursor(input, 0);
        EXPECT_EQ(library.host.printed(), step.heard);
    }
    // With input off nothing moves, so nothing is heard either.
    host.setInputEnabled(false);
    library.host.prints.clear();
    swfcore::RenderFX::CursorInput press;
    // The last step left the button up, so this press would be heard as a change if it were taken
    // in.
    press.pressed = true;
    host.updateCursor(press, 0);
    EXPECT_EQ(library.host.printed(), "");
    // The qualified name is needed because the getCursorState of TableFlashFX hides the one of
    // RenderFX, and returns a script object instead of the input state.
    EXPECT_FALSE(host.swfcore::RenderFX::getCursorState(0).pressed);
}

TEST(GameNatives, AHandlerMayUnloadTheMovieItIsCalledFrom)
{
    swftest::ScopedLibrary library;
    TableFlashFX host;
    Json::Value tags(Json::arrayValue);
    // The FSCommand reaches TableFlashFX::onFSCommand, which unloads the movie while this handler
    // is still running. The trace behind it shows that the handler nevertheless runs to its end.
    tags.append(
        swftest::action_tag("definefunction \"onReceiveCursorState\" c p -> e\ngeturl \"FSCommand:unload\" \"\"\npush "
                            "\"after\"\ntrace\ne:\n"));
    tags.append(swftest::frame_tag());
    library.host.files["ui/unload.swf"] = swftest::build_movie_bytes(swftest::host_movie_json(false, tags));
    ASSERT_TRUE(host.load("ui/unload.swf"));
    host.update(100);
    swfcore::RenderFX::CursorInput press;
    press.pressed = true;
    host.updateCursor(press, 0);
    EXPECT_EQ(host.getPlayer(), nullptr);
    EXPECT_EQ(library.host.printed(), "after\n");
    // With the movie gone, a further cursor update has only to return.
    host.updateCursor(swfcore::RenderFX::CursorInput(), 0);
}

TEST(GameNatives, CursorStateObjectsAreKeptPerCursorAndRefreshed)
{
    swftest::ScopedLibrary library;
    TableFlashFX host;
    library.host.files["ui/cursor.swf"] = swftest::build_movie_bytes(cursor_movie());
    ASSERT_TRUE(host.load("ui/cursor.swf"));
    // The offset of 10,20 keeps screen and stage coordinates apart, so a position handed on
    // unconverted would show: 110,220 on the screen is 100,200 from the viewport's corner.
    host.setViewport(10, 20, 800, 600, 0);
    host.update(100);
    // Only cursor 0 takes input at first.
    swfcore::RenderFX::CursorInput input;
    input.x = 110;
    input.y = 220;
    input.pressed = true;
    host.updateCursor(input, 0);
    swfcore::ASObject* first = host.getCursorState(0);
    ASSERT_NE(first, nullptr);
    // Asking again gives the same object, while cursor 3 has one of its own.
    EXPECT_EQ(host.getCursorState(0), first);
    EXPECT_NE(host.getCursorState(3), first);
    for (int32_t outside : {-1, 4, 1000}) {
        EXPECT_EQ(host.getCursorState(outside), nullptr) << outside;
    }
    float x = 110;
    float y = 220;
    // screenToStage rewrites x and y in place, so the expected values come from the root's own
    // mapping instead of fixed numbers.
    host.getRoot()->screenToStage(x, y);
    // The members are read through `first`, so the later checks show that the object already held
    // is the one refreshed.
    const auto member = [&](const char* name) {
        swfcore::ASValue value;
        first->getMemberByName(swfcore::String(name), value);
        return value;
    };
    EXPECT_FLOAT_EQ(float(member("x").toNumber()), x);
    EXPECT_FLOAT_EQ(float(member("y").toNumber()), y);
    EXPECT_TRUE(member("state").toBool());
    input.pressed = false;
    host.updateCursor(input, 0);
    EXPECT_EQ(host.getCursorState(0), first);
    EXPECT_FALSE(member("state").toBool());
    // Without a movie there is nothing to describe.
    host.unload();
    EXPECT_EQ(host.getCursorState(0), nullptr);
}

TEST(GameNatives, As3MoviesHaveNoCursorStateAndHearNoButtonChanges)
{
    swftest::ScopedLibrary library;
    TableFlashFX host;
    // With no classes listed, the bytecode block still has its entry script, which is what gives
    // the root the handler.
    library.host.files["ui/as3.swf"] = swftest::build_movie_bytes(swftest::extension_movie_json({}));
    ASSERT_TRUE(host.load("ui/as3.swf"));
    host.update(100);
    EXPECT_EQ(host.getCursorState(0), nullptr);
    // The press and the release are both changes that the root of an AS2 movie would hear.
    for (bool pressed : {true, false}) {
        swfcore::RenderFX::CursorInput input;
        input.pressed = pressed;
        host.updateCursor(input, 0);
    }
    swfcore::Character* root = host.getRootHandle().getCharacter();
    ASSERT_NE(root, nullptr);
    swfcore::ASValue heard;
    root->getMemberByName(swfcore::String("heard"), heard);
    // Only the handler sets "heard", so undefined means that it was not called.
    EXPECT_TRUE(heard.isUndefined());
    // The handler itself works when called.
    swfcore::ASValue result;
    // Calling the handler by name rules out a missing or broken one as the reason for the silence
    // above.
    host.getRootHandle().invokeMethod(result, "onReceiveCursorState", nullptr, 0);
    root->getMemberByName(swfcore::String("heard"), heard);
    EXPECT_TRUE(heard.toBool());
}

}  // namespace gamenativestest
