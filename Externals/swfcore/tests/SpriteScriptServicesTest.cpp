#include <gtest/gtest.h>

#include <string>

#include "MovieTestSupport.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASValue.h"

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

SpriteInstance* child_sprite(SpriteInstance* parent, const char* name)
{
    swfcore::Character* c = parent->getDisplayList().getByName(String(name));
    return c != nullptr && c->is(SpriteInstance::kSpriteClassId) ? static_cast<SpriteInstance*>(c) : nullptr;
}

TEST(SpriteScriptServices, AttachMovieMakesSpritesOfExportedSpritesOnly)
{
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* holder = child_sprite(movie.root(), "holder");
    ASSERT_NE(holder, nullptr);
    movie.output();
    EXPECT_EQ(holder->attachMovie("Box", String("box"), 16384), nullptr);
    EXPECT_EQ(holder->attachMovie("Nothing", String("none"), 16384), nullptr);
    EXPECT_EQ(holder->attachMovie(nullptr, String("none"), 16384), nullptr);
    EXPECT_EQ(holder->getDisplayList().size(), 0);

    SpriteInstance* clip = holder->attachMovie("Clip", String("clip"), 16385);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(movie.output(), "loaded\n");
    EXPECT_EQ(clip->getParent(), holder);
    EXPECT_EQ(clip->getDepth(), 16385);
    EXPECT_EQ(clip->getName(), String("clip"));
    const swfcore::Matrix& m = clip->getMatrix();
    EXPECT_FLOAT_EQ(m.a, 1.0f);
    EXPECT_FLOAT_EQ(m.tx, 0.0f);
    EXPECT_FLOAT_EQ(m.ty, 0.0f);
    // A second attach at the depth replaces the first.
    ASSERT_NE(holder->attachMovie("Clip", String("again"), 16385), nullptr);
    EXPECT_EQ(holder->getDisplayList().size(), 1);
    EXPECT_EQ(holder->getNextHighestDepth(), 16386);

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
    ASSERT_TRUE(orig->setMemberByName(String("score"), swfcore::ASValue(7.0)));
    swfcore::Character* copy = orig->clone(String("copy"), 40);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), movie.root());
    EXPECT_EQ(copy->getDepth(), 40);
    EXPECT_FLOAT_EQ(copy->getMatrix().tx, 10.0f);
    EXPECT_FLOAT_EQ(copy->getColorTransform().channels[0].mul, 0.5f);
    swfcore::ASValue score;
    ASSERT_TRUE(copy->getMemberByName(String("score"), score));
    EXPECT_EQ(score.toNumber(), 7.0);
    // The root has no parent to hold a copy.
    EXPECT_EQ(movie.root()->clone(String("root2"), 3), nullptr);
    EXPECT_EQ(movie.output(), "can't clone _root\n");
}

TEST(SpriteScriptServices, VariablesByPath)
{
    LoadedMovie movie(kServicesMovie);
    SpriteInstance* root = movie.root();
    movie.output();
    root->setVariable("holder.speed", "12");
    SpriteInstance* holder = child_sprite(root, "holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_STREQ(holder->getVariable("speed"), "12");
    EXPECT_STREQ(root->getVariable("holder.speed"), "12");
    root->setVariable("title", L"\u00e9t\u00e9");
    EXPECT_STREQ(root->getVariable("title"), "\xc3\xa9t\xc3\xa9");
    root->setVariable(nullptr, "x");
    root->setVariable("title", static_cast<const char*>(nullptr));
    EXPECT_EQ(movie.output(),
              "error: NULL path_to_var passed to setVariable()\nerror: NULL passed to setVariable('title', NULL)\n");
    EXPECT_STREQ(root->getVariable("title"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(root->getLabeledFrameIndex("none"), -1);
}

}  // namespace
