/*
 * Reads and writes display properties by their script names on a small loaded movie, then checks
 * the native state behind them: colour transform, matrix, mask links and extra transform data.
 * movie_json and add_shape build the scene, and read_number and read_text fetch a member and
 * convert it. Values often change on the way, by percent scaling or truncation, so tests compare
 * the stored value as well as the one read back.
 */
#include <gtest/gtest.h>

#include <string>

#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "swfcore/script/ASValue.h"

namespace {

using swfcore::ASValue;
using swfcore::String;

// Three frames, with the label "start" on the first and "end" on the third, as a label tag
// precedes the frame tag that closes its frame. The script version is the one thing that varies.
std::string movie_json(bool as3)
{
    return std::string(R"({"version": 9, "as3": )") + (as3 ? "true" : "false") +
           R"(, "width": 100, "height": 100, "tags": [
        {"type": "label", "name": "start"}, {"type": "frame"}, {"type": "frame"},
        {"type": "label", "name": "end"}, {"type": "frame"}]})";
}

double read_number(swfcore::ASObject* object, const char* name)
{
    ASValue value;
    // A failed lookup is reported with the member's name, but the test goes on.
    EXPECT_TRUE(object->getMemberByName(String(name), value)) << name;
    return value.toNumber();
}

std::string read_text(swfcore::ASObject* object, const char* name)
{
    ASValue value;
    EXPECT_TRUE(object->getMemberByName(String(name), value)) << name;
    // Null is tested on the value itself, not left to the text conversion; the root's _parent is
    // the case that needs it.
    if (value.isNull()) {
        return "null";
    }
    String scratch;
    return value.toString(scratch).c_str();
}

// A shape 10.9 pixels wide and 4 high on the root of the movie.
swfcore::Character* add_shape(swftest::LoadedMovie& movie)
{
    auto shape = swftest::make_shape(&movie.player, "box", swftest::make_rect(0.0f, 0.0f, 10.9f, 4.0f));
    swftest::add_child(movie.root(), shape.get(), 1);
    // The returned pointer does not own the shape. The local handle ends here, so the pointer
    // relies on the root's child list and is good while the movie lives.
    return shape.get();
}

TEST(DisplayProperties, OneTableServesBothScriptVersions)
{
    // Both names reach the same stored multiplier but in different units: _alpha counts in
    // percent, so 50 is stored as 0.5, while alpha stores 0.5 as it is.
    const struct {
        bool as3;
        const char* name;
        double set;
        float storedAlpha;
        double read;
    } cases[] = {
        {false, "_alpha", 50, 0.5f, 50},
        {true, "alpha", 0.5, 0.5f, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swftest::LoadedMovie movie(movie_json(c.as3));
        swfcore::Character* shape = add_shape(movie);
        EXPECT_TRUE(shape->setMemberByName(String(c.name), ASValue(c.set)));
        EXPECT_FLOAT_EQ(shape->getColorTransform().channels[3].mul, c.storedAlpha);
        EXPECT_DOUBLE_EQ(read_number(shape, c.name), c.read);
    }
}

TEST(DisplayProperties, SizesScalesAndTheirLimits)
{
    swftest::LoadedMovie movie(movie_json(false));
    swfcore::Character* shape = add_shape(movie);
    // The shape is 10.9 wide, and reading drops the fraction.
    EXPECT_EQ(read_number(shape, "_width"), 10);
    EXPECT_EQ(read_number(shape, "_height"), 4);

    // A width of 0 is ignored: the scale stays 1 instead of collapsing the shape.
    shape->setMemberByName(String("_width"), ASValue(0.0));
    EXPECT_FLOAT_EQ(shape->getMatrix().a, 1.0f);
    // 21.8 / 10.9 = 2, so the scale comes from the exact width; the truncated 10 would give 2.18.
    shape->setMemberByName(String("_width"), ASValue(21.8));
    EXPECT_FLOAT_EQ(shape->getMatrix().a, 2.0f);

    shape->setMemberByName(String("_xscale"), ASValue(-100.0));
    // The sign must survive the round trip through the matrix, so that a mirrored shape still
    // reads as mirrored.
    EXPECT_LT(read_number(shape, "_xscale"), 0.0);

    shape->setMemberByName(String("_x"), ASValue(12.0));
    EXPECT_EQ(read_number(shape, "_x"), 12);

    // Nothing to scale: the scale stored is 0, not a non-finite value.
    auto empty = swftest::make_shape(&movie.player, "empty", swftest::make_rect(0, 0, 0, 0));
    swftest::add_child(movie.root(), empty.get(), 2);
    empty->setMemberByName(String("_width"), ASValue(5.0));
    EXPECT_EQ(empty->getMatrix().a, 0.0f);
}

TEST(DisplayProperties, FixedAnswersParentsFramesAndLabels)
{
    swftest::LoadedMovie movie(movie_json(false));
    swfcore::Character* shape = add_shape(movie);
    swfcore::SpriteInstance* root = movie.root();
    // These are read before the playhead moves, so the frame is 1 and the label "start".
    const struct {
        swfcore::ASObject* object;
        const char* name;
        const char* expected;
    } cases[] = {
        {shape, "_droptarget", "/_root"}, {shape, "_url", "swfcore"},  {root, "_parent", "null"},
        {root, "currentFrame", "1"},      {root, "_totalframes", "3"}, {root, "currentLabel", "start"},
        {shape, "_name", "box"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_text(c.object, c.name), c.expected) << c.name;
    }
    ASValue parent;
    ASSERT_TRUE(shape->getMemberByName(String("_parent"), parent));
    EXPECT_EQ(parent.toObject(), root);

    // Frames count from 0 here but from 1 in currentFrame, so 2 is the third and last frame.
    root->gotoFrame(2);
    EXPECT_EQ(read_text(root, "currentLabel"), "end");
    ASValue labels;
    ASSERT_TRUE(root->getMemberByName(String("currentLabels"), labels));
    EXPECT_NE(labels.toObject(), nullptr);
    ASValue again;
    root->getMemberByName(String("currentLabels"), again);
    // Reading twice gives the same object, not a fresh list each time.
    EXPECT_EQ(labels.toObject(), again.toObject());
}

TEST(DisplayProperties, MasksAndTheMembersThatAlsoLandAsOrdinaryOnes)
{
    swftest::LoadedMovie movie(movie_json(false));
    swfcore::Character* shape = add_shape(movie);
    swfcore::SpriteInstance* root = movie.root();
    // Sets both ends of the link: the root's mask pointer and the shape's own mask flag.
    EXPECT_TRUE(root->setMemberByName(String("mask"), ASValue(static_cast<swfcore::ASObject*>(shape))));
    EXPECT_EQ(root->getMask(), shape);
    EXPECT_TRUE(shape->isMask());
    // A value that is no object removes the mask and must clear both ends again.
    root->setMemberByName(String("mask"), ASValue(3.0));
    EXPECT_EQ(root->getMask(), nullptr);
    EXPECT_FALSE(shape->isMask());

    const struct {
        const char* name;
        double value;
    } cases[] = {{"_cameraDistanceSort", 1}, {"_reflectionDistance", 40}, {"_reflectionAlpha", 0.25}};
    // Each write has two effects: the value reads back by name, and it also changes the transform
    // data checked below.
    for (const auto& c : cases) {
        root->setMemberByName(String(c.name), ASValue(c.value));
        EXPECT_DOUBLE_EQ(read_number(root, c.name), c.value) << c.name;
    }
    const swfcore::TransformExtra* extra = root->findTransformExtra();
    ASSERT_NE(extra, nullptr);
    // No member of this name was written: the 3D flag follows from the writes above, as does the
    // reflection flag.
    EXPECT_TRUE(extra->is3D);
    EXPECT_TRUE(extra->sortByCameraDistance);
    EXPECT_TRUE(extra->reflection);
    EXPECT_FLOAT_EQ(extra->reflectionDistance, 40.0f);
    EXPECT_FLOAT_EQ(extra->reflectionAlpha, 0.25f);
}

}  // namespace
