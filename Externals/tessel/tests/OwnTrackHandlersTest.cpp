// The handlers of the values the animation subsystem keeps for itself: a
// float, a node's visibility and the five floats of a texture transform.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationFixtures.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/scene/CEmptySceneNode.h"

namespace {

using namespace tessel;
using tessel::collada::ETrackHandler;
using tessel::collada::getTrackHandler;

// Visibility: a hidden value of some weight hides in the plain blend, a shown
// one shows in the additive blend; weights of 0 do not count.
TEST(OwnTrackHandlers, VisibilityBlends)
{
    struct FlagCase {
        const char* name;
        std::vector<s32> values;
        std::vector<f32> weights;
        s32 plain;
        s32 additive;
    };
    const FlagCase cases[] = {
        {"all weights 0", {0, 1, 0}, {0, 0, 0}, 1, 0}, {"one hidden", {1, 0, 1}, {0.2f, 0.1f, 0.7f}, 0, 1},
        {"all shown", {1, 1}, {0.5f, 0.5f}, 1, 1},     {"all hidden", {0, 0}, {0.5f, 0.5f}, 0, 0},
        {"hidden at weight 0", {1, 0}, {1, 0}, 1, 1},  {"nothing", {}, {}, 1, 0},
    };
    const auto* handler = getTrackHandler(ETrackHandler::NodeVisibility);
    boost::intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode);
    for (const FlagCase& c : cases) {
        const s32 count = static_cast<s32>(c.values.size());
        s32 out = -1;
        handler->blend(c.values.data(), c.weights.data(), count, &out);
        EXPECT_EQ(out, c.plain) << c.name;
        handler->blendAdditive(c.values.data(), c.weights.data(), count, &out);
        EXPECT_EQ(out, c.additive) << c.name;
        node->setVisible(c.plain == 0);
        handler->blendAndApply(c.values.data(), c.weights.data(), count, node.get(), nullptr);
        EXPECT_EQ(node->isVisible(), c.plain != 0) << c.name;
        node->setVisible(c.additive == 0);
        handler->blendAdditiveAndApply(c.values.data(), c.weights.data(), count, node.get(), nullptr);
        EXPECT_EQ(node->isVisible(), c.additive != 0) << c.name;
    }
    s32 shown = 0;
    handler->getDefaultValue(&shown);
    EXPECT_EQ(shown, 1);
}

// Visibility keys are floats: from 1 up they show; in between keys the
// earlier key holds.
TEST(OwnTrackHandlers, VisibilityKeys)
{
    tesseltest::ChannelSpec spec;
    spec.type = 24;
    spec.componentType = 4;
    spec.times = {0, 100, 200, 300};
    spec.keys = tesseltest::asBytes(std::vector<f32>{0.0f, 0.99f, 1.0f, 2.5f});
    tesseltest::ChannelFixture fixture(spec);
    const collada::CAnimationTrack& track = fixture.track();
    ASSERT_TRUE(track.isValid());
    ASSERT_EQ(fixture.kind, ETrackHandler::NodeVisibility);
    boost::intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode);
    struct KeyCase {
        f32 time;
        s32 value;
    };
    const KeyCase cases[] = {{0, 0}, {150, 0}, {199, 0}, {200, 1}, {250, 1}, {900, 1}};
    for (const KeyCase& c : cases) {
        s32 value = -1;
        track.getValueAtTime(c.time, &value, nullptr, true);
        EXPECT_EQ(value, c.value) << c.time;
        node->setVisible(c.value == 0);
        track.getHandler()->applyValueAtTime(track, c.time, node.get(), nullptr, true);
        EXPECT_EQ(node->isVisible(), c.value != 0) << c.time;
    }
}

// Floats and the five texture-transform floats are weighed whatever their
// count; the additive blend of the transform starts from 0, 0, 0, 1, 1 since
// its inputs are differences, while the plain blend of two scale-1 values
// stays at scale 1. The callers' values are left as they were.
TEST(OwnTrackHandlers, FloatBlends)
{
    struct BlendCase {
        const char* name;
        ETrackHandler kind;
        std::vector<f32> values;
        std::vector<f32> weights;
        std::vector<f32> plain;
        std::vector<f32> additive;
    };
    const BlendCase cases[] = {
        {"one float", ETrackHandler::AnimatedFloat, {4}, {0.5f}, {2}, {2}},
        {"two floats", ETrackHandler::AnimatedFloat, {4, 10}, {0.25f, 0.75f}, {8.5f}, {8.5f}},
        {"no floats", ETrackHandler::AnimatedFloat, {}, {}, {0}, {0}},
        {"two transforms",
         ETrackHandler::AnimatedFloat5,
         {0.2f, 0.4f, 90, 1, 1, 0.6f, 0, 30, 1, 3},
         {0.5f, 0.5f},
         {0.4f, 0.2f, 60, 1, 2},
         {0.4f, 0.2f, 60, 2, 3}},
        {"one transform difference",
         ETrackHandler::AnimatedFloat5,
         {0.1f, 0, 10, 0.5f, -0.5f},
         {1},
         {0.1f, 0, 10, 0.5f, -0.5f},
         {0.1f, 0, 10, 1.5f, 0.5f}},
    };
    for (const BlendCase& c : cases) {
        const auto* handler = getTrackHandler(c.kind);
        const std::vector<f32> before = c.values;
        const s32 count = static_cast<s32>(c.weights.size());
        std::vector<f32> out(c.plain.size(), -1.0f);
        handler->blend(c.values.data(), c.weights.data(), count, out.data());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.plain[i], 1e-5f) << c.name << " plain " << i;
        }
        handler->blendAdditive(c.values.data(), c.weights.data(), count, out.data());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], c.additive[i], 1e-5f) << c.name << " additive " << i;
        }
        EXPECT_EQ(c.values, before) << c.name;
    }
}

// A float between keys is a + (b - a) x factor.
TEST(OwnTrackHandlers, FloatKeys)
{
    tesseltest::ChannelSpec spec;
    spec.type = 32;
    spec.times = {0, 100, 200};
    spec.keys = tesseltest::asBytes(std::vector<f32>{1.0f, 3.0f, -1.0f});
    tesseltest::ChannelFixture fixture(spec);
    const collada::CAnimationTrack& track = fixture.track();
    ASSERT_TRUE(track.isValid());
    ASSERT_EQ(fixture.kind, ETrackHandler::AnimatedFloat);
    struct KeyCase {
        f32 time;
        bool interpolate;
        f32 value;
    };
    const KeyCase cases[] = {{50, true, 2.0f}, {50, false, 1.0f}, {175, true, 0.0f}, {200, true, -1.0f}};
    for (const KeyCase& c : cases) {
        f32 value = 99.0f;
        track.getValueAtTime(c.time, &value, nullptr, c.interpolate);
        EXPECT_FLOAT_EQ(value, c.value) << c.time;
    }
}

// A texture transform's value becomes its texture matrix: rotation about the
// centre (0.5, 0.5), then translation, scaled. The translation sits in
// elements 8 and 9, where the 2D texture transform of texture coordinates
// reads it.
TEST(OwnTrackHandlers, TextureTransformMatrix)
{
    const std::array<f32, 5> cases[] = {
        {0, 0, 0, 1, 1}, {0.25f, -0.5f, 0, 2, 3}, {0, 0, 90, 1, 1}, {0.1f, 0.2f, 30, 0.5f, 4}};
    for (const std::array<f32, 5>& value : cases) {
        const auto [tu, tv, degrees, su, sv] = value;
        const f32 r = degrees / 180.0f * 3.141596f;
        f32 expected[16] = {};
        expected[0] = std::cos(r) * su;
        expected[1] = std::sin(r) * sv;
        expected[4] = -std::sin(r) * su;
        expected[5] = std::cos(r) * sv;
        expected[10] = 1;
        expected[8] = (std::cos(r) * (tu - 0.5f) - std::sin(r) * (tv - 0.5f)) * su + 0.5f;
        expected[9] = (std::sin(r) * (tu - 0.5f) + std::cos(r) * (tv - 0.5f)) * sv + 0.5f;
        expected[15] = 1;
        const core::matrix4 got = collada::buildTextureTransform(value.data());
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(got[i], expected[i], 1e-5f) << degrees << " element " << i;
        }
    }
}

}  // namespace
