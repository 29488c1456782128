// What the track handlers do with values: decoding and interpolating keys,
// blending, differences and combinations, and writing into and reading from
// their targets.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationFixtures.h"
#include "MaterialFixtures.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/animation/SAnimationTrackBinding.h"
#include "tessel/collada/animation/SWeightedSource.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CLight.h"
#include "zktest/AssertRecorder.h"

namespace {

using namespace tessel;
using tessel::collada::CAnimationTrackHandlerBase;
using tessel::collada::ETrackHandler;
using tessel::collada::getTrackHandler;
using tessel::collada::SAnimationTrackBinding;
using tesseltest::asBytes;
using tesseltest::ChannelFixture;
using tesseltest::ChannelSpec;
using E = ETrackHandler;
using TrackFloats = std::vector<f32>;

constexpr f32 kTrackPi = 3.14159265358979f;

// Compares component by component within a tolerance. The size check comes first because the loop
// indexes both lists. When it fails it leaves only this function, and the calling test goes on.
void expectTrackValues(const TrackFloats& actual, const TrackFloats& expected, const char* what, f32 tolerance = 1e-5f)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
    }
}

// ---- keys ----
struct KeyCase {
    const char* name;
    ChannelSpec spec;
    // The key to decode. The interpolation test uses the same struct but always goes from key 0 to
    // key 1 and does not read this field.
    int key;
    // Its length also sets the size of the output buffer, so it must have as many entries as the
    // handler writes.
    TrackFloats expected;
};

// Makes a channel of float keys from a flat list. Six floats with three components give two keys,
// at times 0 and 100, with a stride of 12 bytes.
ChannelSpec floatKeys(s32 type, s32 components, TrackFloats keys)
{
    ChannelSpec spec;
    spec.type = type;
    spec.components = components;
    spec.times.clear();
    // The key count follows from the list, so there is one time for every whole key.
    for (size_t k = 0; k < keys.size() / static_cast<size_t>(components); ++k) {
        spec.times.push_back(static_cast<s32>(100 * k));
    }
    spec.keys = asBytes(keys);
    spec.stride = static_cast<u16>(4 * components);
    return spec;
}

// Makes a channel of 8-bit or 16-bit keys. The number of components is taken from the scale, which
// therefore needs one entry for each stored component.
ChannelSpec quantizedKeys(s32 type, s32 encoding, std::vector<u8> keys, u16 stride, TrackFloats scale, TrackFloats bias)
{
    ChannelSpec spec;
    spec.type = type;
    spec.components = static_cast<s32>(scale.size());
    spec.encoding = encoding;
    spec.keys = std::move(keys);
    spec.stride = stride;
    spec.times.clear();
    // Counts from spec.keys, because the parameter has already been moved from. Twelve bytes with
    // a stride of 6 give two keys.
    for (size_t k = 0; k < spec.keys.size() / stride; ++k) {
        spec.times.push_back(static_cast<s32>(100 * k));
    }
    spec.scale = std::move(scale);
    spec.bias = std::move(bias);
    return spec;
}

// Adds target parameters with a default value to a channel that stores one component. The handler
// fills the other components from these bytes. The spec is taken by value, so calls can be nested.
ChannelSpec withDefaults(ChannelSpec spec, std::vector<u8> defaults)
{
    spec.params = true;
    spec.defaults = std::move(defaults);
    return spec;
}

TEST(TrackHandlerValues, DecodesKeys)
{
    // Decoding is raw * scale + bias for each component. The first key is -32768, 0, 2: with
    // scales 0.5, 1, 2 and biases 1, 0, 0.5 that gives -16383, 0 and 4.5.
    const std::vector<s16> wide = {-32768, 0, 2, 100, 200, 300};
    // The same with 8-bit keys: -128 * 0.5 = -64, 127 * 2 = 254, and 1 * 1 - 1 = 0.
    const std::vector<s8> narrow = {-128, 127, 1};
    // Keys with one component replace only their own part of the defaults: y 2.5 in 7, 8, 9 gives
    // 7, 2.5, 9. Angle keys take the axis from the defaults and become a quaternion of the half
    // angle: 1000 * pi / 2000 is a quarter turn, so x is sin(pi / 4) and w cos(pi / 4). The 16-bit
    // rotation 0, 0, 0.5, 1 is not of unit length, which shows that decoding does not normalize.
    const KeyCase cases[] = {
        {"float keys", floatKeys(1, 3, {1, 2, 3, 4, 5, 6}), 1, {4, 5, 6}},
        {"16-bit keys", quantizedKeys(1, 1, asBytes(wide), 6, {0.5f, 1, 2}, {1, 0, 0.5f}), 0, {-16383, 0, 4.5f}},
        {"8-bit keys", quantizedKeys(10, 0, asBytes(narrow), 3, {0.5f, 2, 1}, {0, 0, -1}), 0, {-64, 254, 0}},
        {"16-bit rotation",
         quantizedKeys(5, 1, asBytes(std::vector<s16>{0, 0, 1, 2}), 8, {1, 1, 0.5f, 0.5f}, {0, 0, 0, 0}),
         0,
         {0, 0, 0.5f, 1}},
        {"y only", withDefaults(floatKeys(3, 1, {2.5f}), asBytes(TrackFloats{7, 8, 9})), 0, {7, 2.5f, 9}},
        // A quantized one-component key uses the first scale and bias: the
        // one stored component's.
        {"x only, 16-bit",
         withDefaults(quantizedKeys(2, 1, asBytes(std::vector<s16>{100}), 2, {0.5f}, {1}),
                      asBytes(TrackFloats{0, 8, 9})),
         0,
         {51, 8, 9}},
        {"scale z only, 8-bit",
         withDefaults(quantizedKeys(13, 0, asBytes(std::vector<s8>{-4}), 1, {0.25f}, {1}),
                      asBytes(TrackFloats{1, 1, 1})),
         0,
         {1, 1, 0}},
        {"angle about z",
         withDefaults(floatKeys(8, 1, {kTrackPi}), asBytes(TrackFloats{0, 0, 1})),
         0,
         {0, 0, 1, std::cos(kTrackPi / 2)}},
        {"angle about x, 16-bit",
         withDefaults(quantizedKeys(6, 1, asBytes(std::vector<s16>{1000}), 2, {kTrackPi / 2000}, {0}),
                      asBytes(TrackFloats{1, 0, 0})),
         0,
         {std::sin(kTrackPi / 4), 0, 0, std::cos(kTrackPi / 4)}},
        {"plain float4 w only",
         withDefaults(floatKeys(92, 1, {5, 6}), asBytes(TrackFloats{1, 2, 3, 4})),
         1,
         {1, 2, 3, 6}},
        {"camera far", floatKeys(17, 1, {10, 20}), 1, {20}},
    };
    for (const KeyCase& c : cases) {
        ChannelFixture fixture(c.spec);
        const auto& track = fixture.track();
        // The track must have been accepted first, since a handler writes nothing for a track it
        // does not recognise.
        ASSERT_TRUE(track.isValid()) << c.name;
        // Filled with a value no case expects, so a component the handler skips is noticed.
        TrackFloats out(c.expected.size(), -99.0f);
        fixture.handler()->getKeyValue(track, c.key, out.data());
        expectTrackValues(out, c.expected, c.name);
    }
}

TEST(TrackHandlerValues, DecodesColourKeys)
{
    struct ColourCase {
        const char* name;
        ChannelSpec spec;
        std::vector<u8> expected;
        // The interpolation factor between keys 0 and 1.
        f32 t;  // < 0: key 0 alone
    };
    auto colours = [](s32 type, s32 components, std::vector<u8> keys) {
        ChannelSpec spec;
        spec.type = type;
        // Only a material channel with one stored component gets target parameters here. It needs
        // them to know which component it drives and what the others are.
        spec.params = type == 114 && components == 1;
        spec.paramComponents = 4;
        spec.componentType = 1;
        spec.components = components;
        spec.times = {0, 100};
        // Colour components are single bytes, so the stride equals their number.
        spec.stride = static_cast<u16>(components);
        spec.keys = std::move(keys);
        return spec;
    };
    // The keys 200 and 100 drive y alone, by selector 2. The other three bytes come from the
    // defaults 10, 30 and 40, and the default 20 is replaced.
    ChannelSpec oneComponent = colours(114, 1, {200, 100});
    oneComponent.selector = 2;
    oneComponent.defaults = {10, 20, 30, 40};
    // Interpolated bytes lose their fraction instead of being rounded: 255 to 0 halfway is 127.5
    // and gives 127, and 200 to 100 after a third is 166.67 and gives 166.
    const ColourCase cases[] = {
        {"light colour", colours(19, 3, {1, 2, 3, 255, 0, 0}), {1, 2, 3}, -1},
        {"RGBA", colours(83, 4, {1, 2, 3, 4, 5, 6, 7, 8}), {1, 2, 3, 4}, -1},
        {"RGBA y only", oneComponent, {10, 200, 30, 40}, -1},
        {"light colour halfway", colours(19, 3, {255, 0, 9, 0, 255, 0}), {127, 127, 4}, 0.5f},
        {"RGBA y only halfway", oneComponent, {10, 150, 30, 40}, 0.5f},
        {"RGBA y only a third", oneComponent, {10, 166, 30, 40}, 1.0f / 3.0f},
    };
    for (const ColourCase& c : cases) {
        ChannelFixture fixture(c.spec);
        const auto& track = fixture.track();
        ASSERT_TRUE(track.isValid()) << c.name;
        std::vector<u8> out(c.expected.size(), 0xEE);
        if (c.t < 0) {
            fixture.handler()->getKeyValue(track, 0, out.data());
        } else {
            fixture.handler()->getInterpolatedValue(track, 0, 1, c.t, out.data());
        }
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// Vectors are interpolated by component, quaternions by slerp. Angle keys are interpolated as
// angles before the quaternion is made: a quarter of the way from 0 to pi is pi / 4, and its half
// angle is pi / 8.
TEST(TrackHandlerValues, InterpolatesKeys)
{
    const core::quaternion a(0, 0, 0, 1);
    const core::quaternion b = core::quaternion().fromAngleAxis(kTrackPi / 2, core::vector3df(0, 1, 0));
    core::quaternion third;
    // The expected rotation comes from the library's own slerp, so the test asks for agreement
    // with it and not for separately computed numbers.
    third.slerp(a, b, 1.0f / 3.0f);
    const KeyCase cases[] = {
        {"vector3", floatKeys(1, 3, {0, 0, 0, 4, 8, 12}), 0, {1, 2, 3}},
        {"x only", withDefaults(floatKeys(11, 1, {2, 6}), asBytes(TrackFloats{7, 8, 9})), 0, {3, 8, 9}},
        {"angle about y",
         withDefaults(floatKeys(7, 1, {0, kTrackPi}), asBytes(TrackFloats{0, 1, 0})),
         0,
         {0, std::sin(kTrackPi / 8), 0, std::cos(kTrackPi / 8)}},
        {"quaternion",
         floatKeys(5, 4, {a.X, a.Y, a.Z, a.W, b.X, b.Y, b.Z, b.W}),
         0,
         {third.X, third.Y, third.Z, third.W}},
        {"float5", floatKeys(77, 5, {0, 1, 2, 3, 4, 4, 5, 6, 7, 8}), 0, {1, 2, 3, 4, 5}},
    };
    // Matched to the cases by position. A case added above needs its factor at the same place
    // here.
    const f32 factors[] = {0.25f, 0.25f, 0.25f, 1.0f / 3.0f, 0.25f};
    int i = 0;
    for (const KeyCase& c : cases) {
        ChannelFixture fixture(c.spec);
        const auto& track = fixture.track();
        ASSERT_TRUE(track.isValid()) << c.name;
        TrackFloats out(c.expected.size(), -99.0f);
        fixture.handler()->getInterpolatedValue(track, 0, 1, factors[i++], out.data());
        expectTrackValues(out, c.expected, c.name);
    }
}

// Keys outside the track, and tracks checked for another kind, leave the
// output as it was.
TEST(TrackHandlerValues, KeysOutsideTheTrackAreRefused)
{
    // Two keys, so 0 and 1 are valid and 2 is the first one past the end.
    ChannelFixture fixture(floatKeys(1, 3, {1, 2, 3, 4, 5, 6}));
    const auto& track = fixture.track();
    const TrackFloats untouched(3, -99.0f);
    for (s32 key : {-1, 2, 1000}) {
        TrackFloats out = untouched;
        fixture.handler()->getKeyValue(track, key, out.data());
        EXPECT_EQ(out, untouched) << key;
        // The first key is valid and only the second is not. Even then nothing may be written, not
        // even the first key's value.
        fixture.handler()->getInterpolatedValue(track, 0, key, 0.5f, out.data());
        EXPECT_EQ(out, untouched) << key;
    }
    TrackFloats out = untouched;
    // The track was bound for a position. Scale keys would have the same layout of three floats,
    // so only the difference in kind can make the handler refuse.
    getTrackHandler(E::ScaleFloat)->getKeyValue(track, 0, out.data());
    EXPECT_EQ(out, untouched);
}

// ---- blending ----
TEST(TrackHandlerValues, BlendsFloatsAndColours)
{
    // The number of weights is the number of values, and the values lie one after another in a
    // flat list.
    struct BlendCase {
        E kind;
        TrackFloats values;
        TrackFloats weights;
        TrackFloats expected;
    };
    // Floats are summed as value * weight without dividing by the sum of the weights: 2 and 4 with
    // weights 1 and 1 give 6. The position's x is 1 + 10 * 0.5 + 100 * 0.25 = 31. A single value
    // is passed through whatever its weight, so 5 with weight 0 stays 5.
    const BlendCase cases[] = {
        {E::CameraFov, {5}, {0}, {5}},
        {E::CameraFov, {2, 4}, {0.5f, 0.5f}, {3}},
        {E::CameraFov, {2, 4}, {1, 1}, {6}},
        {E::PositionFloat, {1, 2, 3, 10, 20, 30, 100, 200, 300}, {1, 0.5f, 0.25f}, {31, 62, 93}},
        {E::PlainFloat5, {1, 2, 3, 4, 5}, {0}, {1, 2, 3, 4, 5}},
    };
    for (const BlendCase& c : cases) {
        const CAnimationTrackHandlerBase& h = *getTrackHandler(c.kind);
        const auto count = static_cast<s32>(c.weights.size());
        TrackFloats out(c.expected.size(), -99.0f);
        h.blend(c.values.data(), c.weights.data(), count, out.data());
        expectTrackValues(out, c.expected, "blend");
        // Reset, so that the additive call cannot pass on what the first call left behind. For
        // floats both forms give the same result.
        std::fill(out.begin(), out.end(), -99.0f);
        h.blendAdditive(c.values.data(), c.weights.data(), count, out.data());
        expectTrackValues(out, c.expected, "additive blend");
    }

    // Bytes drop the fraction after blending: 255 and 0 by halves are 127.5 and give 127, and 10
    // and 11 give 10.
    const CAnimationTrackHandlerBase& colour = *getTrackHandler(E::MaterialRGBA);
    const u8 values[] = {255, 0, 10, 200, 0, 0, 11, 100};
    const f32 halves[] = {0.5f, 0.5f};
    u8 out[4] = {};
    colour.blend(values, halves, 2, out);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{127, 0, 10, 150}));
    // One value with weight 0: the colour comes back as it was, not black.
    const f32 one[] = {0.0f};
    colour.blend(values, one, 1, out);
    EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{255, 0, 10, 200}));
}

// Gives the components in the order X, Y, Z, W, which is the order the handlers use in their
// buffers.
TrackFloats quaternionComponents(const core::quaternion& q)
{
    return {q.X, q.Y, q.Z, q.W};
}

// Unlike floats, rotations are blended by the ratio of their weights, because a weighted sum would
// not be a rotation.
TEST(TrackHandlerValues, BlendsQuaternions)
{
    const CAnimationTrackHandlerBase& h = *getTrackHandler(E::RotationFloat);
    const core::quaternion a(0, 0, 0, 1);
    const core::quaternion b = core::quaternion().fromAngleAxis(kTrackPi / 2, core::vector3df(0, 0, 1));
    const core::quaternion c = core::quaternion().fromAngleAxis(kTrackPi / 3, core::vector3df(1, 0, 0));
    core::quaternion half;
    half.slerp(a, b, 0.5f);
    const TrackFloats pair = {a.X, a.Y, a.Z, a.W, b.X, b.Y, b.Z, b.W};
    // Both pairs have the ratio 1 to 1, so both must give the point halfway between a and b.
    for (const TrackFloats& weights : {TrackFloats{1, 1}, TrackFloats{0.5f, 0.5f}}) {
        TrackFloats out(4);
        h.blend(pair.data(), weights.data(), 2, out.data());
        expectTrackValues(out, quaternionComponents(half), "halfway");
    }
    // Running weights: each value enters by its share of the running sum.
    core::quaternion expected;
    expected.slerp(a, b, 0.5f);
    // The third value has weight 2 of a running sum of 1 + 1 + 2, so it enters by one half. The
    // result depends on the order in which the values come.
    expected.slerp(expected, c, 2.0f / 4.0f);
    const TrackFloats three = {a.X, a.Y, a.Z, a.W, b.X, b.Y, b.Z, b.W, c.X, c.Y, c.Z, c.W};
    const TrackFloats weights = {1, 1, 2};
    TrackFloats out(4);
    h.blend(three.data(), weights.data(), 3, out.data());
    expectTrackValues(out, quaternionComponents(expected), "three");
    const f32 zero = 0.0f;
    // Eight floats on is the third quaternion, c. The weights add up to 0 here, and a lone value
    // must come back unchanged rather than be divided by that sum.
    h.blend(three.data() + 8, &zero, 1, out.data());
    expectTrackValues(out, quaternionComponents(c), "one value");

    // Additive: weight 1 multiplies the value in, weight 0 the identity.
    const f32 additive[] = {1.0f, 0.0f, 1.0f};
    h.blendAdditive(three.data(), additive, 3, out.data());
    expectTrackValues(out, quaternionComponents(a * c), "additive");
    const f32 halfWeight[] = {0.5f};
    // Four floats on is b, a quarter turn about z. Weight 0.5 takes half of it, a turn of pi / 4.
    h.blendAdditive(three.data() + 4, halfWeight, 1, out.data());
    expectTrackValues(out,
                      quaternionComponents(core::quaternion().fromAngleAxis(kTrackPi / 4, core::vector3df(0, 0, 1))),
                      "half a rotation");
    const TrackFloats identity = {0, 0, 0, 1};
    // The value a rotation track has by default is the rotation that changes nothing.
    h.getDefaultValue(out.data());
    EXPECT_EQ(out, identity);
}

// getDifference takes two values in a row and gives what leads from the first to the second.
TEST(TrackHandlerValues, Differences)
{
    const CAnimationTrackHandlerBase& rotation = *getTrackHandler(E::RotationInt16);
    // Both turns are about y, so the expected difference is 0.9 - 0.3 = 0.6, whichever way round
    // the quaternions are multiplied.
    const core::quaternion a = core::quaternion().fromAngleAxis(0.3f, core::vector3df(0, 1, 0));
    const core::quaternion b = core::quaternion().fromAngleAxis(0.9f, core::vector3df(0, 1, 0));
    struct DifferenceCase {
        const char* name;
        core::quaternion first, second, expected;
    };
    // -b is the same rotation as b with every sign turned, so "across" expects the same result as
    // "forward".
    const DifferenceCase cases[] = {
        {"equal", a, a, core::quaternion(0, 0, 0, 1)},
        {"forward", a, b, core::quaternion().fromAngleAxis(0.6f, core::vector3df(0, 1, 0))},
        // The product's w comes out negative: the result is negated.
        {"across", a, -b, core::quaternion().fromAngleAxis(0.6f, core::vector3df(0, 1, 0))},
    };
    for (const DifferenceCase& c : cases) {
        TrackFloats values = {c.first.X,  c.first.Y,  c.first.Z,  c.first.W,
                              c.second.X, c.second.Y, c.second.Z, c.second.W};
        // Kept to show that turning the sign happens on the result or on a copy, never in the
        // caller's buffer.
        const TrackFloats before = values;
        TrackFloats out(4);
        rotation.getDifference(values.data(), out.data());
        expectTrackValues(out, quaternionComponents(c.expected), c.name);
        EXPECT_GE(out[3], 0.0f) << c.name;
        EXPECT_EQ(values, before) << c.name << ": the inputs stay as they were";
    }
    // For floats it is the second value minus the first: 10 - 2 = 8 and 20 - 3 = 17.
    const TrackFloats floats = {2, 3, 10, 20};
    TrackFloats out(2);
    getTrackHandler(E::MaterialFloat2)->getDifference(floats.data(), out.data());
    EXPECT_EQ(out, (TrackFloats{8, 17}));
    // Bytes are subtracted modulo 256: 5 - 10 gives 251, 0 - 200 gives 56, and 4 - 3 gives 1.
    const u8 bytes[] = {10, 200, 3, 5, 0, 4};
    u8 difference[3] = {};
    getTrackHandler(E::LightColour)->getDifference(bytes, difference);
    EXPECT_EQ(std::vector<u8>(difference, difference + 3), (std::vector<u8>{251, 56, 1}));
}

// combine adds up the differences of pairs, first minus second. This is the opposite direction to
// getDifference.
TEST(TrackHandlerValues, Combines)
{
    // Four vectors. For x, two of them give 10 - 1 = 9, and all four give 10 - 1 + 100 - 5 = 104.
    const TrackFloats values = {10, 20, 30, 1, 2, 3, 100, 200, 300, 5, 5, 5};
    struct CombineCase {
        s32 count;
        // This value is not passed on as a mask; it only chooses which of the two methods is
        // called.
        u32 mask;  // ~0u: combine
        TrackFloats expected;
    };
    // Mode 0 takes the first value of the last pair: x is 10 when there are two values, and z is
    // 300, from the third vector, when there are four.
    const CombineCase cases[] = {
        {2, ~0u, {9, 18, 27}},
        {4, ~0u, {104, 213, 322}},
        // Modes per component, two bits each: 0 keep a value, 1 difference,
        // 2 and 3 leave the output.
        {2, 0x00 | (1 << 2) | (2 << 4), {10, 18, -99}},
        {4, 0x01 | (3 << 2) | (0 << 4), {104, -99, 300}},
    };
    const CAnimationTrackHandlerBase& h = *getTrackHandler(E::PlainVector3);
    for (const CombineCase& c : cases) {
        TrackFloats out(3, -99.0f);
        if (c.mask == ~0u) {
            h.combine(values.data(), c.count, out.data());
        } else {
            h.combineMasked(values.data(), c.count, c.mask, out.data());
        }
        EXPECT_EQ(out, c.expected) << c.count << " " << c.mask;
    }
    // A fifth component always keeps a value.
    const TrackFloats five = {1, 2, 3, 4, 5, 1, 1, 1, 1, 1};
    // The mask 0x55 is mode 1 four times, so the first four components become differences, 0, 1, 2
    // and 3, and the fifth stays 5.
    TrackFloats out(5, -99.0f);
    getTrackHandler(E::PlainFloat5)->combineMasked(five.data(), 2, 0x55, out.data());
    EXPECT_EQ(out, (TrackFloats{0, 1, 2, 3, 5}));
    // Bytes wrap.
    const u8 bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 250, 0, 0, 0, 0, 10, 0, 0};
    // The first byte is 1 - 5 + 250 - 0 = 246. The second is 2 - 6 + 0 - 10 = -14, which wraps to
    // 242.
    u8 combined[4] = {};
    getTrackHandler(E::MaterialRGBA)->combine(bytes, 4, combined);
    EXPECT_EQ(std::vector<u8>(combined, combined + 4), (std::vector<u8>{246, 242, 252, 252}));
    // Quaternions: combine does nothing; the masked form multiplies.
    const CAnimationTrackHandlerBase& rotation = *getTrackHandler(E::AxisRotationFloat);
    // The four rotations have different axes, so a product in the wrong order would not match.
    const core::quaternion q[] = {core::quaternion().fromAngleAxis(0.5f, core::vector3df(1, 0, 0)),
                                  core::quaternion().fromAngleAxis(0.2f, core::vector3df(0, 1, 0)),
                                  core::quaternion().fromAngleAxis(0.7f, core::vector3df(0, 0, 1)),
                                  core::quaternion().fromAngleAxis(0.1f, core::vector3df(1, 1, 0).normalize())};
    TrackFloats qs;
    for (const core::quaternion& v : q) {
        for (f32 f : quaternionComponents(v)) {
            qs.push_back(f);
        }
    }
    TrackFloats quaternion(4, -99.0f);
    // The output keeps its filler, which shows that the call wrote nothing.
    rotation.combine(qs.data(), 2, quaternion.data());
    EXPECT_EQ(quaternion, TrackFloats(4, -99.0f));
    // Takes its argument by value because makeInverse changes the object it is called on, and the
    // entries of q are used again.
    auto conj = [](core::quaternion v) { return v.makeInverse(); };
    // Second values are multiplied in as inverses, the counterpart of subtracting. Mask 0 here and
    // 0xFF below both give the full product, so the modes per component do not apply to rotations.
    rotation.combineMasked(qs.data(), 2, 0, quaternion.data());
    expectTrackValues(quaternion, quaternionComponents(q[0] * conj(q[1])), "two");
    rotation.combineMasked(qs.data(), 4, 0xFF, quaternion.data());
    expectTrackValues(quaternion, quaternionComponents(q[0] * conj(q[1]) * q[2] * conj(q[3])), "four");
}

// ---- targets ----
TEST(TrackHandlerValues, NodesAndCameras)
{
    boost::intrusive_ptr<scene::CEmptySceneNode> node(new scene::CEmptySceneNode);
    const core::quaternion r = core::quaternion().fromAngleAxis(0.5f, core::vector3df(0, 1, 0));
    const TrackFloats rotation = quaternionComponents(r);
    // The encoding in a handler's name concerns its keys only. Applied values are already decoded,
    // so an 8-bit rotation handler takes four floats like any other.
    getTrackHandler(E::RotationInt8)->applyValue(rotation.data(), node.get(), nullptr);
    EXPECT_TRUE(node->getRotation().equals(r));
    const TrackFloats position = {1, 2, 3};
    // A handler for one axis still writes all three components. The other two are part of the
    // value, which got them from the defaults when its key was decoded.
    getTrackHandler(E::PositionZFloat)->applyValue(position.data(), node.get(), nullptr);
    EXPECT_EQ(node->getPosition(), core::vector3df(1, 2, 3));
    const TrackFloats scale = {4, 5, 6};
    getTrackHandler(E::ScaleInt16)->applyValue(scale.data(), node.get(), nullptr);
    EXPECT_EQ(node->getScale(), core::vector3df(4, 5, 6));
    TrackFloats out(4);
    getTrackHandler(E::AxisRotationInt16)->getTargetValue(node.get(), out.data());
    EXPECT_EQ(out, rotation);
    // Three entries from here on, because the comparisons with position and scale also compare the
    // length.
    out.resize(3);
    getTrackHandler(E::PositionFloat)->getTargetValue(node.get(), out.data());
    EXPECT_EQ(out, position);
    getTrackHandler(E::ScaleYInt8)->getTargetValue(node.get(), out.data());
    EXPECT_EQ(out, scale);
    // Visibility is a 32-bit integer, not a float, and 0 hides the node.
    const s32 hidden = 0;
    getTrackHandler(E::NodeVisibility)->applyValue(&hidden, node.get(), nullptr);
    EXPECT_FALSE(node->isVisible());

    boost::intrusive_ptr<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode);
    // Pairs each camera handler with the getter that must show its effect, so that a handler
    // writing to the wrong property is caught.
    struct CameraCase {
        E kind;
        f32 value;
        f32 (scene::ICameraSceneNode::*get)() const;
    };
    const CameraCase cases[] = {
        {E::CameraFov, 0.75f, &scene::ICameraSceneNode::getFOV},
        {E::CameraOrthoHalfHeight, 12.0f, &scene::ICameraSceneNode::getOrthoHalfHeight},
        {E::CameraNear, 0.5f, &scene::ICameraSceneNode::getNearValue},
        {E::CameraFar, 900.0f, &scene::ICameraSceneNode::getFarValue},
    };
    for (const CameraCase& c : cases) {
        getTrackHandler(c.kind)->applyValue(&c.value, camera.get(), nullptr);
        EXPECT_EQ((camera.get()->*c.get)(), c.value) << static_cast<int>(c.kind);
        // Cleared before each read, so the value can only come from the camera.
        f32 read = 0;
        getTrackHandler(c.kind)->getTargetValue(camera.get(), &read);
        EXPECT_EQ(read, c.value) << static_cast<int>(c.kind);
    }
}

TEST(TrackHandlerValues, MorphWeightsLightsAndPlainValues)
{
    // Records failed asserts, so that the refused weight further down can be counted and its text
    // checked.
    zktest::AssertRecorder asserts;
    collada::CMorphingMesh mesh({0.0f, 0.0f, 0.0f}, "morph", "file.bdae");
    SAnimationTrackBinding binding;
    // A mesh has several weights, and the binding says which one the track drives. 2 is the last
    // of the three.
    binding.MorphWeightIndex = 2;
    const f32 weight = 0.25f;
    getTrackHandler(E::MorphWeight)->applyValue(&weight, &mesh, &binding);
    EXPECT_EQ(mesh.getWeight(2), 0.25f);
    EXPECT_EQ(mesh.getWeight(0), 0.0f);
    EXPECT_TRUE(mesh.isBlendOutOfDate());
    // With the mark cleared, the same weight is applied again. An unchanged weight must not mark
    // the blend as out of date.
    mesh.setBlendUpToDate();
    getTrackHandler(E::MorphWeight)->applyValue(&weight, &mesh, &binding);
    EXPECT_FALSE(mesh.isBlendOutOfDate());
    f32 read = -1.0f;
    // Reading back gets no binding and so cannot tell which weight is meant. The output keeps its
    // -1.
    getTrackHandler(E::MorphWeight)->getTargetValue(&mesh, &read);
    EXPECT_EQ(read, -1.0f);
    EXPECT_EQ(asserts.Count(), 0);
    // One past the last weight: the mesh refuses it with a single assert that names the index and
    // the value.
    binding.MorphWeightIndex = 3;
    getTrackHandler(E::MorphWeight)->applyValue(&weight, &mesh, &binding);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_NE(asserts.Last().find("CMorphingMesh::setWeight(3, 0.250000) failed"), std::string::npos);

    boost::intrusive_ptr<video::CLight> light = video::CLight::create();
    // Bytes become floats by dividing by 255, so 51 gives 0.2. The track has no alpha, and the
    // light's alpha becomes 1.
    const u8 colour[] = {255, 51, 0};
    getTrackHandler(E::LightColour)->applyValue(colour, light.get(), nullptr);
    EXPECT_EQ(light->getDiffuseColor().r, 1.0f);
    EXPECT_EQ(light->getDiffuseColor().g, 0.2f);
    EXPECT_EQ(light->getDiffuseColor().b, 0.0f);
    EXPECT_EQ(light->getDiffuseColor().a, 1.0f);
    // On the way back the fraction is dropped: 0.5 * 255 = 127.5 gives 127 and 0.999 * 255 = 254.7
    // gives 254. The alpha of 0 has no place in the three bytes.
    light->setDiffuseColor(video::SColorf(0.5f, 0.999f, 1.0f, 0.0f));
    u8 bytes[3] = {};
    getTrackHandler(E::LightColour)->getTargetValue(light.get(), bytes);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 3), (std::vector<u8>{127, 254, 255}));
    const f32 intensity = 3.5f;
    getTrackHandler(E::LightScalar)->applyValue(&intensity, light.get(), nullptr);
    EXPECT_EQ(light->getIntensity(), 3.5f);
    read = 0;
    getTrackHandler(E::LightScalar)->getTargetValue(light.get(), &read);
    EXPECT_EQ(read, 3.5f);

    // The target of these kinds is the bare memory of the value, so an array of floats can stand
    // in for it.
    for (E kind : {E::PlainVector3Y, E::PlainFloat4, E::PlainFloat5, E::AnimatedFloat, E::AnimatedFloat5}) {
        const CAnimationTrackHandlerBase& h = *getTrackHandler(kind);
        const TrackFloats value = {1, 2, 3, 4, 5};
        // One entry more than the largest kind writes. The entry after the value must still be 0,
        // which shows that nothing is written past its end.
        TrackFloats target(6, 0.0f);
        h.applyValue(value.data(), target.data(), nullptr);
        const auto n = static_cast<size_t>(h.getComponentCount());
        EXPECT_EQ(TrackFloats(target.begin(), target.begin() + static_cast<long>(n)),
                  TrackFloats(value.begin(), value.begin() + static_cast<long>(n)));
        EXPECT_EQ(target[n], 0.0f);
        TrackFloats back(6, -1.0f);
        h.getTargetValue(target.data(), back.data());
        EXPECT_EQ(TrackFloats(back.begin(), back.begin() + static_cast<long>(n)),
                  TrackFloats(value.begin(), value.begin() + static_cast<long>(n)));
    }
}

TEST(TrackHandlerValues, MaterialParameters)
{
    using tesseltest::parameter;
    // A parameter's id is its place in this list, so the ids 0 to 4 set in the binding below
    // depend on the order here.
    tesseltest::SSinglePassRenderer single(
        {parameter("f", 0, video::ESPT_FLOAT), parameter("f2", 0, video::ESPT_FLOAT2),
         parameter("f3", 0, video::ESPT_FLOAT3), parameter("f4", 0, video::ESPT_FLOAT4),
         parameter("c", 0, video::ESPT_COLOR)});
    boost::intrusive_ptr<video::CMaterial> material(new video::CMaterial(single.renderer.get(), "m"));
    SAnimationTrackBinding binding;
    // One buffer serves all the float kinds. Each takes as many components as its parameter has,
    // from the front.
    const TrackFloats value = {0.5f, 1.5f, 2.5f, 3.5f};
    binding.MaterialParameterId = 0;
    getTrackHandler(E::MaterialFloat)->applyValue(value.data(), material.get(), &binding);
    binding.MaterialParameterId = 1;
    // The handler for y alone sets both components, 0.5 and 1.5, as the handlers for one axis of a
    // node do.
    getTrackHandler(E::MaterialFloat2Y)->applyValue(value.data(), material.get(), &binding);
    binding.MaterialParameterId = 2;
    getTrackHandler(E::MaterialVector3)->applyValue(value.data(), material.get(), &binding);
    binding.MaterialParameterId = 3;
    getTrackHandler(E::MaterialFloat4)->applyValue(value.data(), material.get(), &binding);
    f32 f = 0;
    core::vector2df f2;
    core::vector3df f3;
    core::vector4df f4;
    ASSERT_TRUE(material->getParameter(0, 0, f));
    ASSERT_TRUE(material->getParameter(1, 0, f2));
    ASSERT_TRUE(material->getParameter(2, 0, f3));
    ASSERT_TRUE(material->getParameter(3, 0, f4));
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(f2, core::vector2df(0.5f, 1.5f));
    EXPECT_EQ(f3, core::vector3df(0.5f, 1.5f, 2.5f));
    EXPECT_EQ(f4, core::vector4df(0.5f, 1.5f, 2.5f, 3.5f));

    binding.MaterialParameterId = 4;
    // Stored as red, green, blue, alpha, while SColor takes alpha first. The expected colour
    // therefore begins with 40.
    const u8 rgba[] = {10, 20, 30, 40};
    video::SColor colour;
    getTrackHandler(E::MaterialRGBAZ)->applyValue(rgba, material.get(), &binding);
    ASSERT_TRUE(material->getParameter(4, 0, colour));
    EXPECT_EQ(colour, video::SColor(40, 10, 20, 30));
    // Three components carry no alpha. The parameter gets 255 in its place, not the 40 left from
    // the call before.
    getTrackHandler(E::MaterialRGB)->applyValue(rgba, material.get(), &binding);
    ASSERT_TRUE(material->getParameter(4, 0, colour));
    EXPECT_EQ(colour, video::SColor(255, 10, 20, 30));
    // A parameter of another type refuses the value; nothing changes.
    getTrackHandler(E::MaterialFloat)->applyValue(value.data(), material.get(), &binding);
    ASSERT_TRUE(material->getParameter(4, 0, colour));
    EXPECT_EQ(colour, video::SColor(255, 10, 20, 30));

    // Nothing is read back from a material.
    for (E kind : {E::MaterialFloat, E::MaterialVector3X, E::MaterialFloat4W, E::MaterialRGBA, E::MaterialRGB}) {
        // Four floats are enough for the largest kind listed, and the filler must come through
        // untouched.
        TrackFloats out(4, -99.0f);
        getTrackHandler(kind)->getTargetValue(material.get(), out.data());
        EXPECT_EQ(out, TrackFloats(4, -99.0f)) << static_cast<int>(kind);
    }
}

TEST(WeightedSource, StartsWithoutASource)
{
    // Created without initial values, so the -1 in both fields has to come from the struct itself.
    // 0 would not do as a mark for "no source" if sources are counted from 0.
    collada::SWeightedSource entries[4];
    for (const collada::SWeightedSource& entry : entries) {
        EXPECT_EQ(entry.First, -1);
        EXPECT_EQ(entry.Second, -1);
    }
}

}  // namespace
