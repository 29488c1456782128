/*
 * Exercises what scripts and hosts ask of a running SpriteInstance: attaching, duplicating and
 * replacing sprites, reaching variables and display callbacks by path, registered classes and
 * frame scripts. The tests build small movies from JSON, find sprites by instance name and then
 * check the display list and the logged text. Reading movie.output() also empties it, so each
 * comparison covers just the calls made since the previous read, and moving or adding a read
 * changes what the next one must match. Sprites are handled as raw pointers into the display
 * lists, while definitions and root movies that a test creates itself are held by StrongRef.
 */
#include <gtest/gtest.h>

#include <string>

#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/display/TransformExtra.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/RenderFX.h"

namespace {

using swfcore::SpriteInstance;
using swfcore::String;
using swftest::LoadedMovie;

// Shape 1 exported as "Box", sprite 2 (traces "loaded" on its first
// frame) as "Clip"; "holder" (sprite 3, empty) sits scaled and moved on
// the root.
const char* kServicesMovie = R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
    {"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 1},
        {"type": "action", "script": "push \"loaded\"\ntrace"}, {"type": "frame"}]},
    {"type": "sprite", "id": 3, "tags": [{"type": "frame"}]},
    {"type": "export", "entries": [[1, "Box"], [2, "Clip"]]},
    {"type": "place", "depth": 1, "id": 3, "name": "holder", "matrix": [2, 0, 0, 2, 400, 600]},
    {"type": "place", "depth": 2, "id": 2, "name": "orig", "matrix": [1, 0, 0, 1, 200, 200],
     "colorMul": [128, 256, 256, 256]},
    {"type": "frame"}]})";

// Searches only the direct children of parent. Null means either that no child has the name or
// that the child is not a sprite; the class id test comes before the static_cast because a display
// list can also hold plain shapes.
SpriteInstance* child_sprite(SpriteInstance* parent, const char* name)
{
    swfcore::Character* c = parent->getDisplayList().getByName(String(name));
    return c != nullptr && c->is(SpriteInstance::kSpriteClassId) ? static_cast<SpriteInstance*>(c) : nullptr;
}

TEST(SpriteScriptServices, AttachMovieMakesSpritesOfExportedSpritesOnly)
{
    // The holder is scaled by two and moved, so a transform leaking from the parent into an
    // attached sprite would show in the matrix checks below.
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* holder = child_sprite(movie.root(), "holder");
    ASSERT_NE(holder, nullptr);
    // Empties the log, so that the exact comparison after the successful attach also proves that
    // the three refused ones log nothing.
    movie.output();
    // "Box" is exported but is a shape, "Nothing" is no export at all, and the third name is null.
    // Each is refused with null and must leave no half-made child behind, hence the size check.
    EXPECT_EQ(holder->attachMovie("Box", String("box"), 16384), nullptr);
    EXPECT_EQ(holder->attachMovie("Nothing", String("none"), 16384), nullptr);
    EXPECT_EQ(holder->attachMovie(nullptr, String("none"), 16384), nullptr);
    EXPECT_EQ(holder->getDisplayList().size(), 0);

    SpriteInstance* clip = holder->attachMovie("Clip", String("clip"), 16385);
    ASSERT_NE(clip, nullptr);
    // No advance lies between the attach and this read: the first frame's script has to run inside
    // attachMovie, before the caller gets the sprite.
    EXPECT_EQ(movie.output(), "loaded\n");
    EXPECT_EQ(clip->getParent(), holder);
    EXPECT_EQ(clip->getDepth(), 16385);
    EXPECT_EQ(clip->getName(), String("clip"));
    // The matrix is relative to the parent, so it is the identity even though the holder itself
    // has scale 2.
    const swfcore::Matrix& m = clip->getMatrix();
    EXPECT_FLOAT_EQ(m.a, 1.0f);
    EXPECT_FLOAT_EQ(m.tx, 0.0f);
    EXPECT_FLOAT_EQ(m.ty, 0.0f);
    // A second attach at the depth replaces the first.
    ASSERT_NE(holder->attachMovie("Clip", String("again"), 16385), nullptr);
    EXPECT_EQ(holder->getDisplayList().size(), 1);
    // One above the highest occupied depth: 16385 + 1 = 16386.
    EXPECT_EQ(holder->getNextHighestDepth(), 16386);

    // Depth 5 is free and lies below the attached clip, so the new sprite joins the list rather
    // than replacing anything.
    SpriteInstance* empty = holder->createEmptyMovieClip(String("empty"), 5);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getFrameCount(), 1);
    EXPECT_EQ(child_sprite(holder, "empty"), empty);
}

TEST(SpriteScriptServices, DuplicatesCopyTransformsAndMembers)
{
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* orig = child_sprite(movie.root(), "orig");
    ASSERT_NE(orig, nullptr);
    // Set at run time and absent from the movie data, so the copy can only get it from the
    // instance it was cloned from, not from the shared definition.
    ASSERT_TRUE(orig->setMemberByName(String("score"), swfcore::ASValue(7.0)));
    swfcore::Character* copy = orig->clone(String("copy"), 40);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), movie.root());
    EXPECT_EQ(copy->getDepth(), 40);
    // Placement offsets are in twips, 20 to the pixel: 200 / 20 = 10. The red multiplier is in
    // 256ths: 128 / 256 = 0.5.
    EXPECT_FLOAT_EQ(copy->getMatrix().tx, 10.0f);
    EXPECT_FLOAT_EQ(copy->getColorTransform().channels[0].mul, 0.5f);
    swfcore::ASValue score;
    ASSERT_TRUE(copy->getMemberByName(String("score"), score));
    EXPECT_EQ(score.toNumber(), 7.0);
    // The root has no parent to hold a copy.
    EXPECT_EQ(movie.root()->clone(String("root2"), 3), nullptr);
    // An exact match: had clone() run the copy's first-frame script as attachMovie does, "loaded"
    // would stand in front of this message.
    EXPECT_EQ(movie.output(), "can't clone _root\n");
}

TEST(SpriteScriptServices, NamedChildrenAnswerBeforeMembersAndAreEnumerated)
{
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* root = movie.root();
    // Storing under a child's name succeeds, but the lookup below still answers the child, so the
    // stored 5 is hidden for as long as "holder" is on the display list.
    ASSERT_TRUE(root->setMemberByName(String("holder"), swfcore::ASValue(5.0)));
    ASSERT_TRUE(root->setMemberByName(String("score"), swfcore::ASValue(1.0)));
    swfcore::ASValue found;
    ASSERT_TRUE(root->getMemberByName(String("holder"), found));
    EXPECT_EQ(found.toObject(), child_sprite(root, "holder"));

    swfcore::Array<swfcore::ASValue> names;
    root->enumerate(names);
    std::string listed;
    String scratch;
    // Each name is copied into the list at once, because the next turn reuses scratch.
    for (const swfcore::ASValue& name : names) {
        listed += std::string(name.toString(scratch).c_str()) + " ";
    }
    // Members first (in the table's order), then the children by depth.
    EXPECT_NE(listed.find("score"), std::string::npos);
    // "holder " and "orig " make 7 + 5 = 12 characters. Only the tail is compared, since the order
    // of the members before it belongs to the table.
    EXPECT_EQ(listed.substr(listed.size() - 12), "holder orig ");
}

TEST(SpriteScriptServices, VariablesByPath)
{
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* root = movie.root();
    movie.output();
    // The part before the dot selects the child and the variable is stored there, which is why the
    // holder can read it back by its bare name.
    root->setVariable("holder.speed", "12");
    SpriteInstance* holder = child_sprite(root, "holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder->getVariable("speed"), "12");
    EXPECT_STREQ(root->getVariable("holder.speed"), "12");
    // Wide text is kept as UTF-8: U+00E9 becomes the two bytes C3 A9.
    root->setVariable("title", L"\u00e9t\u00e9");
    EXPECT_STREQ(root->getVariable("title"), "\xc3\xa9t\xc3\xa9");
    root->setVariable(nullptr, "x");
    // The cast selects the narrow overload; a bare nullptr would fit the wide one just as well. A
    // null value is logged and does not clear the variable, as the last read of "title" confirms.
    root->setVariable("title", static_cast<const char*>(nullptr));
    EXPECT_EQ(movie.output(),
              "error: NULL path_to_var passed to setVariable()\nerror: NULL passed to setVariable('title', NULL)\n");
    EXPECT_STREQ(root->getVariable("title"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(root->getLabeledFrameIndex("none"), -1);
}

TEST(SpriteScriptServices, ByteCountsAndDisplayCallbacksByPath)
{
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* root = movie.root();
    EXPECT_EQ(root->getBytesTotal(), int32_t(movie.definition->getFileLength()));
    EXPECT_EQ(root->getBytesLoaded(), movie.definition->getBytesLoaded());
    EXPECT_GT(root->getBytesLoaded(), 0);
    // A sprite defined inside the movie has no file of its own.
    SpriteInstance* holder = child_sprite(root, "holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getBytesLoaded(), 0);
    EXPECT_EQ(holder->getBytesTotal(), 0);

    static int sCalls = 0;
    // The lambda captures nothing and reaches the counter only because that is static.
    const swfcore::DisplayCallback callback = [](const swfcore::DisplayCallbackInfo&, void*) { ++sCalls; };
    int data = 0;
    root->setDisplayCallbackByPath("holder", callback, &data);
    EXPECT_EQ(holder->getTransformExtra().displayCallback, callback);
    EXPECT_EQ(holder->getTransformExtra().displayCallbackData, &data);
    // Paths that name nothing, or no display object, change nothing.
    root->setDisplayCallbackByPath("nothing.here", callback, &data);
    root->setDisplayCallbackByPath(nullptr, callback, &data);
    // This path does resolve, but to a number, so it covers a different case from the path that
    // leads nowhere.
    root->setMemberByName(String("plain"), swfcore::ASValue(3.0));
    root->setDisplayCallbackByPath("plain", callback, &data);
    // Registering a callback must not invoke it, and nothing is displayed in this test.
    EXPECT_EQ(sCalls, 0);
}

// A second movie: one frame holding the shape as "inner".
const char* kLoadedMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [0, 0, 255, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[20, 0], [20, 20], [0, 20], [0, 0]]}]},
    {"type": "place", "depth": 1, "id": 1, "name": "inner"},
    {"type": "frame"}]})";

TEST(SpriteScriptServices, ReplaceWithMovieTakesTheSpritesPlace)
{
    LoadedMovie movie(kServicesMovie);
    // The host's file table stands in for a file system; read_movie finds the bytes under exactly
    // this name.
    movie.library.host.files["other.swf"] = swftest::build_movie_bytes(kLoadedMovie);
    swfcore::StrongRef<swfcore::MovieDefImpl> other = swfcore::read_movie(&movie.player, "other.swf");
    ASSERT_NE(other.get(), nullptr);
    SpriteInstance* holder = child_sprite(movie.root(), "holder");
    ASSERT_NE(holder, nullptr);

    // From here on the test uses only the returned sprite. The old one has lost its place in the
    // display list and the test holds no reference to it, so the holder pointer must not be
    // followed again.
    SpriteInstance* loaded = holder->replaceWithMovie(other.get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(child_sprite(movie.root(), "holder"), loaded);
    EXPECT_EQ(loaded->getDepth(), 1);
    EXPECT_EQ(loaded->getDefinition(), other.get());
    // The loaded movie is a root of its own, in the replaced sprite's frame.
    EXPECT_EQ(loaded->getRootSprite(), loaded);
    // Taken over from the holder's placement: scale 2, and 400 / 20 = 20 pixels.
    EXPECT_FLOAT_EQ(loaded->getMatrix().a, 2.0f);
    EXPECT_FLOAT_EQ(loaded->getMatrix().tx, 20.0f);
    EXPECT_EQ(loaded->getBytesTotal(), int32_t(other->getFileLength()));
    movie.advance();
    EXPECT_NE(loaded->getDisplayList().getByName(String("inner")), nullptr);
    // Still "holder" and "orig": the loaded movie takes a slot over instead of adding one.
    EXPECT_EQ(movie.root()->getDisplayList().size(), 2);
    EXPECT_EQ(movie.root()->replaceWithMovie(nullptr), nullptr);
}

TEST(SpriteScriptServices, ReplacingTheRootHandsTheHostTheNewMovie)
{
    swftest::ScopedLibrary library;
    library.host.files["ui/first.swf"] = swftest::build_movie_bytes(kServicesMovie);
    library.host.files["ui/second.swf"] = swftest::build_movie_bytes(kLoadedMovie);
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("ui/first.swf"));
    host.update(100);
    swfcore::StrongRef<swfcore::MovieDefImpl> second = swfcore::read_movie(host.getPlayer(), "ui/second.swf");
    ASSERT_NE(second.get(), nullptr);
    SpriteInstance* oldRoot = host.getRoot()->getRootSpriteInstance();
    SpriteInstance* newRoot = oldRoot->replaceWithMovie(second.get());
    ASSERT_NE(newRoot, nullptr);
    // The host's root, the player's root movie and the root handle are separate routes to the same
    // movie. All three have to switch together, or a caller would go on working with the old root.
    EXPECT_EQ(host.getRoot()->getRootSpriteInstance(), newRoot);
    EXPECT_EQ(host.getPlayer()->getRootMovie(), host.getRoot());
    EXPECT_EQ(host.getRootHandle().getCharacter(), newRoot);
    host.update(100);
    EXPECT_NE(newRoot->getDisplayList().getByName(String("inner")), nullptr);

    // Without a host nothing could keep the new movie alive.
    swfcore::Player player;
    swfcore::StrongRef<swfcore::MovieDefImpl> alone = swfcore::read_movie(&player, "ui/second.swf");
    ASSERT_NE(alone.get(), nullptr);
    // This reference keeps the root alive across the refused call; no RenderFX is attached to this
    // player.
    swfcore::StrongRef<swfcore::RootMovie> aloneRoot = alone->createInstance();
    EXPECT_EQ(aloneRoot->getRootSpriteInstance()->replaceWithMovie(alone.get()), nullptr);
}

// "Clip" (sprite 2) gets the class Foo, whose constructor traces and whose
// prototype carries "kind"; then the root attaches a "Clip".
const char* kRegisteredClassMovie = R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
    {"type": "sprite", "id": 2, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
    {"type": "export", "entries": [[2, "Clip"], [1, "Box"]]},
    {"type": "action", "script": "definefunction \"Foo\" -> fend\npush \"ctor\"\ntrace\nfend:\npush \"Foo\"\ngetvariable\npush \"prototype\"\ngetmember\npush \"kind\", \"clip\"\nsetmember\npush \"Foo\"\ngetvariable\npush \"Clip\", 2, \"Object\"\ngetvariable\npush \"registerClass\"\ncallmethod\ntrace\npush \"Foo\"\ngetvariable\npush \"Nope\", 2, \"Object\"\ngetvariable\npush \"registerClass\"\ncallmethod\ntrace\npush 1\npush \"Box\", 2, \"Object\"\ngetvariable\npush \"registerClass\"\ncallmethod\ntrace"},
    {"type": "frame"}]})";

TEST(SpriteScriptServices, RegisteredClassesApplyToNewSprites)
{
    LoadedMovie movie(kRegisteredClassMovie);
    // Runs the frame's script. Arguments are pushed last first: the constructor, then the export
    // name, the count 2, the object and the method name. "ctor" is missing from the expected text,
    // since registering a class does not construct anything.
    movie.advance();
    // Registered; an unknown export; a constructor that is no function.
    EXPECT_EQ(movie.output(), "true\ncan't find exported resource 'Nope'\nfalse\nfalse\n");

    SpriteInstance* clip = movie.root()->attachMovie("Clip", String("c"), 10);
    ASSERT_NE(clip, nullptr);
    // The constructor runs during attachMovie, without an advance.
    EXPECT_EQ(movie.output(), "ctor\n");
    swfcore::ASValue kind;
    ASSERT_TRUE(clip->getMemberByName(String("kind"), kind));
    String scratch;
    EXPECT_STREQ(kind.toString(scratch).c_str(), "clip");

    // Own members win over the class's prototype members.
    ASSERT_TRUE(clip->setMemberByName(String("kind"), swfcore::ASValue("own")));
    swfcore::ASValue foo;
    ASSERT_TRUE(movie.root()->getMemberByName(String("Foo"), foo));
    // Applies the prototype a second time, now over an own member of the same name, which has to
    // survive.
    clip->applyClassPrototype(foo);
    ASSERT_TRUE(clip->getMemberByName(String("kind"), kind));
    EXPECT_STREQ(kind.toString(scratch).c_str(), "own");

    // A definition without a class applies nothing.
    SpriteInstance* plain = movie.root()->createEmptyMovieClip(String("plain"), 11);
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(SpriteInstance::applyRegisteredClass(plain->getDefinition(), plain));
    // Applying the registered class runs its constructor again. The single "ctor" in the final
    // read is from this call, so applyClassPrototype above ran none.
    EXPECT_TRUE(SpriteInstance::applyRegisteredClass(clip->getDefinition(), clip));
    EXPECT_EQ(movie.output(), "ctor\n");
}

TEST(SpriteScriptServices, FrameScriptsOfTheCurrentFrameRunAtTheNextAdvance)
{
    LoadedMovie movie(R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
        {"type": "frame"}, {"type": "action", "script": "stop"}, {"type": "frame"}]})");
    movie.advance();
    SpriteInstance* root = movie.root();
    static int sFirst = 0;
    static int sSecond = 0;
    // Statics outlive the test body, so the counts are reset in case the test is repeated in one
    // process.
    sFirst = sSecond = 0;
    auto first = swftest::make_native([](const swfcore::FunctionCall&) { ++sFirst; });
    auto second = swftest::make_native([](const swfcore::FunctionCall&) { ++sSecond; });
    const int32_t frame = root->getCurrentFrame();
    // Frames outside the timeline take no script.
    root->addFrameScript(-1, first.get());
    // Frame indexes start at zero, so the frame count is the first index past the end.
    root->addFrameScript(root->getFrameCount(), first.get());
    movie.advance();
    EXPECT_EQ(sFirst, 0);

    // The advance above may have moved the root, and only a script added to the current frame
    // becomes due at the next advance.
    root->gotoFrame(frame);
    root->addFrameScript(frame, first.get());
    // A second script for the frame replaces the first, also as the one due.
    root->addFrameScript(frame, second.get());
    movie.advance();
    EXPECT_EQ(sFirst, 0);
    EXPECT_EQ(sSecond, 1);
    // It ran once: the script waits for its frame to come round again.
    movie.advance();
    EXPECT_EQ(sSecond, 1);
}

}  // namespace
