/*
 * Calls the native methods that the player binds to a movie's extension classes and checks what
 * comes back and what reaches the host. Most of the work goes through one fixture, which loads a
 * movie whose script declares those classes and then calls static methods by package, class and
 * method name. The tests read the effect from the returned value, from the library host's print
 * log or from the player's own objects. The library has to be up before the host and its player,
 * and the fixture clears the loading output before a test begins. The last test needs no movie and
 * asks the core for the package directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlashFXTestSupport.h"
#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/Canvas.h"
#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassLibraryPackages.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/text/EditTextCharacter.h"

namespace extensionpackagetest {

using swfcore::ASValue;
using swftest::TableFlashFX;

const char* const kExtensions = "zkuic.extensions";

// The movie's own classes: the five of the package with every method the
// host binds, a class of another name in the package, and a "Device"
// elsewhere.
const std::vector<swftest::ScriptClass> kClasses = {
    {kExtensions, "Device", {"getViewportBounds", "setWindowSize", "setGraphicsAntiAliasing", "other"}},
    {kExtensions, "Debug", {"assert", "trace"}},
    {kExtensions, "Sound", {"playSound", "stopSound"}},
    {kExtensions, "Text", {"getString", "preloadGlyphs", "hasMissingGlyphs", "setGlyphTransforms"}},
    {kExtensions, "System", {"gc"}},
    {kExtensions, "Tools", {"trace", "gc"}},
    {"game.ui", "Device", {"getViewportBounds"}},
};

// Being a plain class and not a gtest fixture, it can be built several times within one test, as
// the table test does for each row.
class ExtensionHost {
public:
    // The movie bytes go into the library host's file table first, because load asks for them by
    // the same path. A failed load is reported with EXPECT, so the constructor still runs to its
    // end.
    ExtensionHost()
    {
        library.host.files["ui/extensions.swf"] = swftest::build_movie_bytes(swftest::extension_movie_json(kClasses));
        EXPECT_TRUE(host.load("ui/extensions.swf"));
        host.update(100);
        // Drops whatever loading and the first update printed, so that the log holds the output of
        // the test's own calls alone.
        library.host.prints.clear();
    }
    ASValue call(const char* package, const char* className, const char* method, const std::vector<ASValue>& args)
    {
        return swftest::call_static(*host.getPlayer(), package, className, method, args);
    }

    // Declared before host, so it is constructed first and destroyed last: the host and its player
    // live wholly within the library's lifetime.
    swftest::ScopedLibrary library;
    TableFlashFX host;
};

// toString may use the scratch string for its characters, so scratch has to live until the
// returned std::string has copied them.
std::string text_of(const ASValue& value)
{
    swfcore::String scratch;
    return value.toString(scratch).c_str();
}

// One call together with its three outcomes: the returned value as text, the printed output and
// the host calls. All three are compared for every row.
struct MethodCase {
    const char* package;
    const char* className;
    const char* method;
    std::vector<ASValue> args;
    // The result as text ("script": the bytecode ran, nothing was bound).
    const char* result;
    const char* printed;
    const char* calls;
};

TEST(ExtensionPackage, TheFiveClassesGetTheirNativesAndNothingElseDoes)
{
    // A native is bound only where package, class and method all match. Tools.trace has the right
    // package and method, and the Device of game.ui the right class and method, yet both run their
    // bytecode. trace joins its arguments with a comma and a space and ends the line, while assert
    // fails for a missing argument just as for false and passes for 1.
    const MethodCase cases[] = {
        {kExtensions, "Debug", "trace", {ASValue(1), ASValue("a"), ASValue(true)}, "undefined", "1, a, true\n", ""},
        {kExtensions, "Debug", "trace", {}, "undefined", "\n", ""},
        {kExtensions, "Debug", "assert", {ASValue(false)}, "undefined", "NativeAssert failed\n", ""},
        {kExtensions, "Debug", "assert", {}, "undefined", "NativeAssert failed\n", ""},
        {kExtensions, "Debug", "assert", {ASValue(1)}, "undefined", "", ""},
        {kExtensions,
         "Sound",
         "playSound",
         {ASValue("click"), ASValue(0.25), ASValue(true)},
         "true",
         "",
         "playSound(click,0.25,true)"},
        // Only the globals of ActionScript 2 stop sounds.
        {kExtensions, "Sound", "stopSound", {ASValue("click")}, "script", "", ""},
        {kExtensions, "Text", "getString", {ASValue("menu"), ASValue("title")}, "Menu", "", "getString(menu,title)"},
        {kExtensions, "Text", "preloadGlyphs", {}, "true", "", ""},
        {kExtensions, "Text", "hasMissingGlyphs", {ASValue(3)}, "false", "", ""},
        {kExtensions, "Device", "setGraphicsAntiAliasing", {ASValue(3), ASValue(true)}, "undefined", "", ""},
        {kExtensions, "Device", "other", {}, "script", "", ""},
        {kExtensions, "Tools", "trace", {ASValue(1)}, "script", "", ""},
        {kExtensions, "Tools", "gc", {}, "script", "", ""},
        {"game.ui", "Device", "getViewportBounds", {}, "script", "", ""},
    };
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(std::string(c.package) + "." + c.className + "." + c.method);
        // A new fixture for each row keeps the prints and host calls of one row out of the next.
        ExtensionHost fixture;
        fixture.host.tables = true;
        fixture.host.sounds = {{"click", 1}};
        // The key is the two arguments of getString joined by a slash: "menu" and "title" find
        // "Menu".
        fixture.host.strings = {{"menu/title", "Menu"}};
        EXPECT_EQ(text_of(fixture.call(c.package, c.className, c.method, c.args)), c.result);
        EXPECT_EQ(fixture.library.host.printed(), c.printed);
        EXPECT_EQ(fixture.host.calls, c.calls);
    }
}

TEST(ExtensionPackage, GraphicsAntiAliasingSwitchesTheCanvas)
{
    ExtensionHost fixture;
    swfcore::StrongRef<swfcore::ASGraphics> graphics =
        swfcore::make_graphics(fixture.host.getPlayer(), fixture.host.getRoot()->getRootSprite());
    // Stops the test here if there is no canvas, since the lines below dereference it.
    ASSERT_TRUE(graphics != nullptr && graphics->getCanvas() != nullptr);
    const ASValue target(graphics.get());
    // Switched on first, so that the call without a flag has a setting to turn off.
    fixture.call(kExtensions, "Device", "setGraphicsAntiAliasing", {target, ASValue(true)});
    EXPECT_TRUE(graphics->getCanvas()->getAntiAliasing());
    // A missing flag reads as false.
    fixture.call(kExtensions, "Device", "setGraphicsAntiAliasing", {target});
    EXPECT_FALSE(graphics->getCanvas()->getAntiAliasing());
}

TEST(ExtensionPackage, ErrorsOfDebugAreLoggedAsErrors)
{
    ExtensionHost fixture;
    fixture.call(kExtensions, "Debug", "assert", {ASValue(false)});
    fixture.call(kExtensions, "Debug", "trace", {ASValue("line")});
    // The count is asserted first because the next lines index both entries. Each entry is a pair
    // whose first part is the log level.
    ASSERT_EQ(fixture.library.host.prints.size(), 2u);
    EXPECT_EQ(fixture.library.host.prints[0].first, 1);
    EXPECT_EQ(fixture.library.host.prints[1].first, swfcore::kLogTrace);
}

// A failed assertion holds the player for a connected tool; without one
// it is only logged. The tool leaving lets the player go on.
TEST(ExtensionPackage, AFailedAssertPausesForAConnectedTool)
{
    using RunState = swfcore::PlayerDebugger::RunState;
    ExtensionHost fixture;
    swfcore::PlayerDebugger& debugger = fixture.host.getPlayer()->getDebugger();
    // The debugger is registered as soon as the player is up, before any tool has connected.
    ASSERT_TRUE(debugger.isRegistered());
    EXPECT_FALSE(debugger.isConnected());
    fixture.call(kExtensions, "Debug", "assert", {ASValue(false)});
    EXPECT_EQ(debugger.getRunState(), RunState::Running);

    // The module is told of the connection without naming a player; the registered debugger then
    // reports itself connected.
    swfcore::DebuggerModule::onConnect();
    EXPECT_TRUE(debugger.isConnected());
    // A passing assertion must leave the player running even while a tool is connected.
    fixture.call(kExtensions, "Debug", "assert", {ASValue(true)});
    EXPECT_EQ(debugger.getRunState(), RunState::Running);
    fixture.call(kExtensions, "Debug", "assert", {ASValue(false)});
    EXPECT_EQ(debugger.getRunState(), RunState::Paused);
    // Both failures are in the log, the one before the connection and the one that paused, so
    // pausing comes on top of the message and does not replace it.
    EXPECT_EQ(fixture.library.host.printed(), "NativeAssert failed\nNativeAssert failed\n");

    swfcore::DebuggerModule::onDisconnect();
    EXPECT_FALSE(debugger.isConnected());
    EXPECT_EQ(debugger.getRunState(), RunState::Running);
}

TEST(ExtensionPackage, ViewportBoundsInScreenOrStageUnits)
{
    ExtensionHost fixture;
    fixture.host.setViewport(10, 20, 800, 600, 0);
    swfcore::RootMovie* root = fixture.host.getRoot();
    // Left, top, right and bottom of the viewport: 10 + 800 = 810 and 20 + 600 = 620. The two
    // corners are then converted in place by the root's own mapping, so the expected stage bounds
    // hold for whatever scale the movie gets.
    float stage[4] = {10, 20, 810, 620};
    root->screenToStage(stage[0], stage[1]);
    root->screenToStage(stage[2], stage[3]);
    const struct {
        const char* name;
        std::vector<ASValue> args;
        float expected[4];
    } cases[] = {
        {"screen", {ASValue(false)}, {10, 20, 810, 620}},
        {"stage by default", {}, {stage[0], stage[1], stage[2], stage[3]}},
        {"stage asked for", {ASValue(true)}, {stage[0], stage[1], stage[2], stage[3]}},
        {"two arguments count as none", {ASValue(false), ASValue(false)}, {stage[0], stage[1], stage[2], stage[3]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ASValue result = fixture.call(kExtensions, "Device", "getViewportBounds", c.args);
        swfcore::ASObject* object = result.toObject();
        // The class id is checked before the static_cast below, which checks nothing itself.
        ASSERT_TRUE(object != nullptr && object->is(swfcore::ASRectangle::kRectangleId));
        const swfcore::Rect& rect = static_cast<swfcore::ASRectangle*>(object)->rect;
        EXPECT_FLOAT_EQ(rect.xMin, c.expected[0]);
        EXPECT_FLOAT_EQ(rect.yMin, c.expected[1]);
        EXPECT_FLOAT_EQ(rect.xMax, c.expected[2]);
        EXPECT_FLOAT_EQ(rect.yMax, c.expected[3]);
    }
}

TEST(ExtensionPackage, GlyphTransformsAreSetFromArraysAndClearedByAnythingElse)
{
    ExtensionHost fixture;
    swfcore::Player& player = *fixture.host.getPlayer();
    swfcore::StrongRef<swfcore::ASObject> field(
        player.getClassRegistry().createInstance(swfcore::String("flash.text"), swfcore::String("TextField")));
    ASSERT_TRUE(field && field->is(swfcore::EditTextCharacter::kEditTextId));
    auto* text = static_cast<swfcore::EditTextCharacter*>(field.get());
    // The array is constructed in place in memory from swf_new, then handed to the reference that
    // holds it for the test.
    swfcore::StrongRef<swfcore::ASObject> transforms(new (swfcore::swf_new(sizeof(swfcore::ASArray)))
                                                         swfcore::ASArray(&player));
    // Makes the call and gives back the array the field holds afterwards, so each check below
    // covers one call and its effect.
    const auto set = [&](const std::vector<ASValue>& args) {
        fixture.call(kExtensions, "Text", "setGlyphTransforms", args);
        return text->glyphTransforms.get();
    };
    EXPECT_EQ(set({ASValue(field.get()), ASValue(transforms.get())}), transforms.get());
    // One argument, or a first one that is no field: nothing changes.
    EXPECT_EQ(set({ASValue(field.get())}), transforms.get());
    EXPECT_EQ(set({ASValue(transforms.get()), ASValue(transforms.get())}), transforms.get());
    EXPECT_EQ(set({ASValue(field.get()), ASValue(5)}), nullptr);
    // The table test passes the number 3 here; a real text field gets the same answer.
    EXPECT_EQ(text_of(fixture.call(kExtensions, "Text", "hasMissingGlyphs", {ASValue(field.get())})), "false");
}

TEST(ExtensionPackage, GcMakesTheNextFrameMark)
{
    ExtensionHost fixture;
    swfcore::Player& player = *fixture.host.getPlayer();
    fixture.host.update(100);
    const int32_t before = player.getCollectionMark();
    // An update without a gc call must leave the mark alone, or the step below could not be put
    // down to gc.
    fixture.host.update(100);
    EXPECT_EQ(player.getCollectionMark(), before);
    fixture.call(kExtensions, "System", "gc", {});
    fixture.host.update(100);
    // The mark is compared after the update that follows the call, and has moved by exactly one.
    EXPECT_EQ(player.getCollectionMark(), before + 1);
}

TEST(ExtensionPackage, TheCoreNameOfThePackageBuilderIsTheSameOperation)
{
    // The order of these locals matters: they are destroyed in reverse, the package first, then
    // the player, then the library.
    swftest::ScopedLibrary library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::ASPackage> package(swfcore::registerExtensionsPackage(&player));
    ASSERT_TRUE(package);
    // Converted to std::string so that the characters are compared and not two pointers.
    EXPECT_EQ(std::string(package->getName().c_str()), kExtensions);
}

}  // namespace extensionpackagetest
