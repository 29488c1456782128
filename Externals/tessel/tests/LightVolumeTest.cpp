/*
 * Checks how light volumes are sampled, singly and through a manager holding several, and how a
 * sample turns into shader constants. Volumes are written with a known formula or one uniform
 * value, so the expected answers can be worked out by hand. Tests with several volumes build on
 * twoVolumes, where insertion order matters because one test changes a volume by index. The mode
 * flags decide whether a containing volume answers alone, volumes are averaged, or two near ones
 * are mixed. With none in reach the answer is magenta without blending, zero with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "LightVolumeWriter.h"
#include "RecordingLogger.h"
#include "tessel/scene/CLightVolumeManager.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

using core::vector3df;
using core::vector4df;

constexpr f32 kTolerance = 1e-5f;

// Coefficient 0 of red, green and blue, and nothing else set.
void expectAmbient(const SLightVolumeSample& sample, f32 r, f32 g, f32 b)
{
    const f32 expected[3] = {r, g, b};
    for (u32 channel = 0; channel < 3; ++channel) {
        for (u32 i = 0; i < SLightVolumeSample::kCoefficientCount; ++i) {
            EXPECT_NEAR(sample.coefficient(channel, i), i == 0 ? expected[channel] : 0.0f, kTolerance)
                << "channel " << channel << " coefficient " << i;
        }
    }
}

// The manager has no owner. In the flags the tests use, 0x1 turns on blending, 0x2 accumulates,
// 0x4 modulates and 0x8 admits volumes that are near but do not contain the point.
boost::intrusive_ptr<CLightVolumeManager> makeManager(u8 flags)
{
    boost::intrusive_ptr<CLightVolumeManager> manager(new CLightVolumeManager(nullptr));
    manager->setModeFlags(flags);
    return manager;
}

SLightVolumeSample sampleAt(CLightVolumeManager& manager, const vector3df& position)
{
    SLightVolumeSample out;
    out.setAmbient(-9, -9, -9);  // every answer overwrites it
    manager.sampleLighting(out, position);
    return out;
}

TEST(LightVolumeTest, DefaultManagerWithoutVolumesIsMagenta)
{
    boost::intrusive_ptr<CLightVolumeManager> manager = makeManager(0);
    EXPECT_EQ(manager->getLayer(), 0u);
    EXPECT_EQ(manager->getSearchDistance(), 1e10f);
    EXPECT_TRUE(manager->getVolumes().empty());
    for (const vector3df& position : {vector3df(0, 0, 0), vector3df(-100, 5, 1e6f)}) {
        const SLightVolumeSample out = sampleAt(*manager, position);
        expectAmbient(out, 1, 0, 1);
        EXPECT_EQ(out.Direction, vector3df());
        EXPECT_EQ(out.Color, vector3df());
    }
}

TEST(LightVolumeTest, FacesAreInsideAndDistanceIsTheExcess)
{
    const auto volume = tesseltest::writeUniformVolume({0, 0, 0}, {2, 2, 2}, tesseltest::ambientSample(1, 1, 1));
    // The excess over the nearest face is taken per axis and then combined as a length: (1, -3, 6)
    // is 3 below in y and 4 above in z, which gives 5.
    const struct {
        vector3df position;
        bool inside;
        f32 distance;
    } cases[] = {
        {{1, 1, 1}, true, 0},
        {{0, 1, 1}, true, 0},
        {{2, 2, 2}, true, 0},
        {{0, 0, 0}, true, 0},
        {{2.5f, 1, 1}, false, 0.5f},
        {{-1, 1, 1}, false, 1},
        {{3, 3, 2}, false, std::sqrt(2.0f)},
        {{1, -3, 6}, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.X << "," << c.position.Y << "," << c.position.Z);
        EXPECT_EQ(volume->contains(c.position), c.inside);
        EXPECT_NEAR(volume->getDistance(c.position), c.distance, kTolerance);
    }
}

// Red coefficient 0 of cell (x, y, z) is x + 10 y + 100 z; layer 1 adds 1000.
std::unique_ptr<CLightVolume> numberedVolume()
{
    // Three cells across a width of 2 and two across a height and depth of 1 make every cell size
    // 1, so positions in the box read directly as cell coordinates.
    return tesseltest::writeLightVolume({{0, 0, 0}, {2, 1, 1}, 3, 2, 2, 1.0f, 2}, [](u32 x, u32 y, u32 z, u32 layer) {
        SLightVolumeSample sample;
        sample.coefficient(0, 0) = static_cast<f32>(x + 10 * y + 100 * z + 1000 * layer);
        return sample;
    });
}

TEST(LightVolumeTest, SamplingInterpolatesTheCellsAndClampsToTheBox)
{
    const auto volume = numberedVolume();
    // The cell values are linear in x, y and z, so interpolation must reproduce the formula
    // between cells as well: (1.5, 1, 0.25) gives 1.5 + 10 + 25 = 36.5. Points outside are clamped
    // per axis, so (5, -1, 3) acts as (2, 0, 1) and gives 2 + 100 = 102.
    const struct {
        vector3df position;
        u32 layer;
        f32 expected;
    } cases[] = {
        {{0, 0, 0}, 0, 0},    {{2, 1, 1}, 0, 112},  // the maximum corner is the last cell
        {{1, 0, 0}, 0, 1},    {{1, 0.5f, 0.5f}, 0, 56}, {{0.5f, 0, 0}, 0, 0.5f}, {{1.5f, 1, 0.25f}, 0, 36.5f},
        {{5, -1, 3}, 0, 102}, {{-5, 9, -9}, 0, 10},  // clamped into the box
        {{2, 1, 1}, 1, 1112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.X << "," << c.position.Y << "," << c.position.Z);
        SLightVolumeSample out;
        volume->sample(out, c.position, c.layer);
        EXPECT_NEAR(out.coefficient(0, 0), c.expected, 1e-4f);
    }
}

// Layers 0 and 1 exist, so 2 is the first that does not. The sample starts at 3 so that the zeros
// can only come from the call.
TEST(LightVolumeTest, AMissingLayerIsReportedAndGivesZero)
{
    const auto volume = numberedVolume();
    zktest::AssertRecorder asserts;
    SLightVolumeSample out = tesseltest::ambientSample(3, 3, 3);
    volume->sample(out, vector3df(1, 1, 1), 2);
    EXPECT_EQ(asserts.Count(), 1);
    expectAmbient(out, 0, 0, 0);
    // A grid smaller than its size says is refused the same way.
    volume->Grids[0].resize(5);
    // Layer 0 needs 3 * 2 * 2 = 12 samples and now holds 5, so the call must report it instead of
    // reading past the end. The count is cumulative, so 2 means one further report.
    volume->sample(out, vector3df(1, 1, 1), 0);
    EXPECT_EQ(asserts.Count(), 2);
}

TEST(LightVolumeTest, SampleOperations)
{
    SLightVolumeSample a = tesseltest::ambientSample(1, 2, 3);
    a.Direction = vector3df(2, 0, 0);
    SLightVolumeSample b = tesseltest::ambientSample(3, 2, 1);
    b.Direction = vector3df(0, 0, 4);
    b.Color = vector3df(9, 9, 9);

    const SLightVolumeSample half = SLightVolumeSample::lerp(a, b, 0.5f);
    expectAmbient(half, 2, 2, 2);
    EXPECT_NEAR(half.Direction.X, std::sqrt(0.2f), kTolerance);  // (1, 0, 2) normalised
    EXPECT_NEAR(half.Direction.Z, 2 * std::sqrt(0.2f), kTolerance);
    EXPECT_EQ(half.Color, vector3df(5, 5.5f, 6));
    // The weight is clamped to 0..1: 7 gives b's coefficients and -1 gives a's, with no
    // extrapolation.
    expectAmbient(SLightVolumeSample::lerp(a, b, 7.0f), 3, 2, 1);
    expectAmbient(SLightVolumeSample::lerp(a, b, -1.0f), 1, 2, 3);
    // Two zero directions have no length to divide by, and the result must be the zero vector, not
    // NaN.
    EXPECT_EQ(SLightVolumeSample::lerp(SLightVolumeSample(), SLightVolumeSample(), 0.5f).Direction, vector3df());

    const SLightVolumeSample scaled = SLightVolumeSample::scale(b, 2);
    expectAmbient(scaled, 6, 4, 2);
    EXPECT_EQ(scaled.Direction, vector3df());
    EXPECT_EQ(scaled.Color, vector3df());

    // add and multiply work in place on the coefficients alone: red becomes (1 + 3) * 0.5 = 2,
    // while the colour stays at a's (1, 2, 3).
    SLightVolumeSample sum = a;
    sum.add(b);
    sum.multiply(0.5f);
    expectAmbient(sum, 2, 2, 2);
    EXPECT_EQ(sum.Direction, a.Direction);
    EXPECT_EQ(sum.Color, a.Color);
}

// Volume A fills (0..2)^3 with (1, 2, 3), fading over 4; B fills x 10..12
// with (5, 5, 5), fading over 2.
boost::intrusive_ptr<CLightVolumeManager> twoVolumes(u8 flags)
{
    // A is at index 0 and B at index 1; a volume that a test adds lands at index 2.
    boost::intrusive_ptr<CLightVolumeManager> manager = makeManager(flags);
    manager->getVolumes().push_back(
        tesseltest::writeUniformVolume({0, 0, 0}, {2, 2, 2}, tesseltest::ambientSample(1, 2, 3), 4));
    manager->getVolumes().push_back(
        tesseltest::writeUniformVolume({10, 0, 0}, {12, 2, 2}, tesseltest::ambientSample(5, 5, 5), 2));
    return manager;
}

TEST(LightVolumeTest, WithoutBlendTheContainingOrNearestFadedVolumeAnswers)
{
    // Fading multiplies the nearest volume by 1 - distance / falloff. At x = 4, A is 2 away with
    // falloff 4, so half remains. At x = 20, B is 8 away and still within the search distance, but
    // its weight has run out, so the answer is zero; a volume outside the search distance counts
    // as absent and gives magenta.
    const struct {
        const char* what;
        u8 flags;
        f32 searchDistance;
        vector3df position;
        vector3df expected;
    } cases[] = {
        {"inside A", 0, 1e10f, {1, 1, 1}, {1, 2, 3}},
        {"on B's face", 0, 1e10f, {10, 0, 2}, {5, 5, 5}},
        {"outside, no near flag", 0, 1e10f, {5, 1, 1}, {1, 0, 1}},
        {"near A, half faded", 8, 1e10f, {4, 1, 1}, {0.5f, 1, 1.5f}},
        {"nearer B, half faded", 8, 1e10f, {9, 1, 1}, {2.5f, 2.5f, 2.5f}},
        {"beyond the search distance", 8, 1.5f, {4, 1, 1}, {1, 0, 1}},
        {"beyond the falloff", 8, 1e10f, {20, 1, 1}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<CLightVolumeManager> manager = twoVolumes(c.flags);
        manager->setSearchDistance(c.searchDistance);
        expectAmbient(sampleAt(*manager, c.position), c.expected.X, c.expected.Y, c.expected.Z);
    }
    // The containing volume's sample comes whole, its colour included.
    EXPECT_EQ(sampleAt(*twoVolumes(0), vector3df(1, 1, 1)).Color, vector3df(1, 2, 3));
}

TEST(LightVolumeTest, AccumulateAddsContainingAndNearVolumes)
{
    const auto overlapping = [](u8 flags) {
        boost::intrusive_ptr<CLightVolumeManager> manager = twoVolumes(flags);
        // C fills (1..3)^3 with (3, 2, 1).
        manager->getVolumes().push_back(
            tesseltest::writeUniformVolume({1, 1, 1}, {3, 3, 3}, tesseltest::ambientSample(3, 2, 1), 1));
        return manager;
    };
    // A ends at x = 2 and the point is at 2.5, so its weight is 1 - 0.125 = 0.875. C contains the
    // point and weighs 1, and the sum is divided by the total 1.875: red is (3 + 0.875) / 1.875,
    // about 2.07.
    const f32 nearWeight = 1.0f - 0.5f / 4.0f;  // A at 0.5 with falloff 4
    const struct {
        const char* what;
        u8 flags;
        vector3df position;
        vector3df expected;
    } cases[] = {
        {"in A and C", 0x3, {1.5f, 1.5f, 1.5f}, {2, 2, 2}},
        {"in A only", 0x3, {0.5f, 0.5f, 0.5f}, {1, 2, 3}},
        {"in C, A near without the flag", 0x3, {2.5f, 1.5f, 1.5f}, {3, 2, 1}},
        {"in C, A near",
         0xB,
         {2.5f, 1.5f, 1.5f},
         vector3df(3 + nearWeight * 1, 2 + nearWeight * 2, 1 + nearWeight * 3) / (1 + nearWeight)},
        {"nowhere", 0x3, {6, 1, 1}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SLightVolumeSample out = sampleAt(*overlapping(c.flags), c.position);
        expectAmbient(out, c.expected.X, c.expected.Y, c.expected.Z);
        EXPECT_EQ(out.Color, vector3df());
    }
    // A single near volume is weighted but not divided.
    expectAmbient(sampleAt(*twoVolumes(0xB), vector3df(4, 1, 1)), 0.5f, 1, 1.5f);
}

TEST(LightVolumeTest, ModulateTakesTheContainingVolumeOrFadesTwoNearOnes)
{
    tesseltest::RecordingLogger logger;
    // A2 fills x 6..8 with (5, 6, 7), fading over 4.
    const auto withA2 = [](u8 flags) {
        boost::intrusive_ptr<CLightVolumeManager> manager = twoVolumes(flags);
        manager->getVolumes().push_back(
            tesseltest::writeUniformVolume({6, 0, 0}, {8, 2, 2}, tesseltest::ambientSample(5, 6, 7), 4));
        return manager;
    };
    // Near volumes count within their own falloff. At x = -2, A is 2 away and A2 is 8 away, both
    // with falloff 4, so A is left alone at half weight. At x = 3, B is 7 away with falloff 2 and
    // drops out, which leaves A and A2 and the result (2, 3, 4).
    const struct {
        const char* what;
        u8 flags;
        vector3df position;
        vector3df expected;
    } cases[] = {
        {"inside A", 0x5, {1, 1, 1}, {1, 2, 3}},
        {"outside, no near flag", 0x5, {4, 1, 1}, {0, 0, 0}},
        {"one near volume", 0xD, {-2, 1, 1}, {0.5f, 1, 1.5f}},
        // d0 = 1 (A), d1 = 3 (A2): lerp(A, A2, 1/4).
        {"two near volumes", 0xD, {3, 1, 1}, {0.75f * 1 + 0.25f * 5, 0.75f * 2 + 0.25f * 6, 0.75f * 3 + 0.25f * 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectAmbient(sampleAt(*withA2(c.flags), c.position), c.expected.X, c.expected.Y, c.expected.Z);
    }
    EXPECT_TRUE(logger.messages.empty());

    // Three near volumes: B (falloff 2) reaches x = 8.5 too once it fades
    // over 4.
    boost::intrusive_ptr<CLightVolumeManager> three = withA2(0xD);
    // Index 1 is B. From x = 4 it is 6 away, so with falloff 8 it joins A and A2, both 2 away; the
    // third volume makes the manager log a message and answer zero.
    three->getVolumes()[1]->FalloffDistance = 8;
    expectAmbient(sampleAt(*three, vector3df(4, 1, 1)), 0, 0, 0);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text, "Warning : can't modulate more than 2 volumes...");
    EXPECT_EQ(logger.messages[0].level, ELL_INFORMATION);
}

TEST(LightVolumeTest, BlendWithoutAccumulateOrModulateGivesZero)
{
    expectAmbient(sampleAt(*twoVolumes(0x1), vector3df(1, 1, 1)), 0, 0, 0);
    expectAmbient(sampleAt(*twoVolumes(0x9), vector3df(4, 1, 1)), 0, 0, 0);
}

TEST(LightVolumeTest, TheManagerSamplesItsCurrentLayer)
{
    boost::intrusive_ptr<CLightVolumeManager> manager = makeManager(0);
    manager->getVolumes().push_back(numberedVolume());
    manager->setLayer(1);
    EXPECT_NEAR(sampleAt(*manager, vector3df(2, 1, 1)).coefficient(0, 0), 1112.0f, 1e-3f);
}

// Where each SH coefficient lands in the constants, for the green channel.
TEST(LightVolumeTest, ShaderConstantsOfEachCoefficient)
{
    const f32 a = 0.325735f, b = 0.282095f, c = 0.0788479f, d = 0.273137f;
    struct Expected {
        vector4df cA;
        vector4df cB;
        f32 cC;
    };
    // Each row is one coefficient set to 1 on its own. Coefficient 6 is the one row that reaches
    // both vectors, with -c in the last slot of cA and 3c in the third of cB; coefficient 8
    // reaches only cC, at half of d.
    const Expected expected[9] = {
        {{0, 0, 0, b}, {}, 0},
        {{0, -a, 0, 0}, {}, 0},
        {{0, 0, a, 0}, {}, 0},
        {{-a, 0, 0, 0}, {}, 0},
        {{}, {d, 0, 0, 0}, 0},
        {{}, {0, -d, 0, 0}, 0},
        {{0, 0, 0, -c}, {0, 0, 3 * c, 0}, 0},
        {{}, {0, 0, 0, -d}, 0},
        {{}, {}, d / 2},
    };
    for (u32 i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        SLightVolumeSample sample;
        sample.coefficient(1, i) = 1;
        sample.Direction = vector3df(0, 1, 0);
        sample.Color = vector3df(4, 5, 6);
        vector4df cA[3], cB[3];
        vector3df cC, direction, color;
        shToShaderConstants(sample, cA[0], cA[1], cA[2], cB[0], cB[1], cB[2], cC, direction, color);
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_NEAR(cA[1][k], expected[i].cA[k], 1e-6f);
            EXPECT_NEAR(cB[1][k], expected[i].cB[k], 1e-6f);
            EXPECT_EQ(cA[0][k], 0.0f);
            EXPECT_EQ(cB[2][k], 0.0f);
        }
        EXPECT_NEAR(cC.Y, expected[i].cC, 1e-6f);
        EXPECT_EQ(cC.X, 0.0f);
        EXPECT_EQ(direction, sample.Direction);
        EXPECT_EQ(color, sample.Color);
    }
}

TEST(LightVolumeTest, CoefficientZeroOfWhiteGivesOnlyTheConstantTerm)
{
    SLightVolumeSample sample;
    sample.setAmbient(1, 1, 1);
    vector4df cA[3], cB[3];
    vector3df cC, direction, color;
    shToShaderConstants(sample, cA[0], cA[1], cA[2], cB[0], cB[1], cB[2], cC, direction, color);
    for (u32 channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(cA[channel].X, 0.0f);
        EXPECT_EQ(cA[channel].Y, 0.0f);
        EXPECT_EQ(cA[channel].Z, 0.0f);
        EXPECT_NEAR(cA[channel].W, 0.282095f, 1e-6f);
        EXPECT_EQ(cB[channel], vector4df());
    }
    EXPECT_EQ(cC, vector3df());

    // Through the manager: the default's magenta.
    boost::intrusive_ptr<CLightVolumeManager> manager = makeManager(0);
    // The arrays still hold the white result, so the zero found in cA[1].W shows that the manager
    // overwrites the old green value.
    manager->getLightingConstants(vector3df(), cA[0], cA[1], cA[2], cB[0], cB[1], cB[2], cC, direction, color);
    EXPECT_NEAR(cA[0].W, 0.282095f, 1e-6f);
    EXPECT_EQ(cA[1].W, 0.0f);
    EXPECT_NEAR(cA[2].W, 0.282095f, 1e-6f);
}

}  // namespace
}  // namespace tessel::scene
