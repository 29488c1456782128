#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GIDataWriter.h"
#include "tessel/scene/CGIBaker.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

using core::vector3df;

constexpr f32 kTolerance = 1e-4f;

void expectNear(const vector3df& actual, const vector3df& expected)
{
    EXPECT_NEAR(actual.X, expected.X, kTolerance);
    EXPECT_NEAR(actual.Y, expected.Y, kTolerance);
    EXPECT_NEAR(actual.Z, expected.Z, kTolerance);
}

// One evaluation's outputs.
struct Lighting {
    vector3df coefficients[4];
    vector3df direction;
    vector3df color;
};

Lighting evaluateAt(CGIBaker& baker, const vector3df& position)
{
    Lighting out;
    baker.computeLighting(position, out.coefficients, out.direction, out.color);
    return out;
}

// A probe lit by one sky cell only: its coefficient k is (k + 1) x `scale`
// in every channel (c3 x A with A = (1, 1, 1)).
tesseltest::GIProbe skyProbe(const vector3df& origin, const vector3df& normal, f32 scale)
{
    tesseltest::GIProbe probe;
    probe.origin = origin;
    probe.normal = normal;
    for (u32 k = 0; k < 4; ++k) {
        probe.transfer[k] = {{0, 0, 0, (static_cast<f32>(k) + 1) * scale}};
    }
    return probe;
}

// One sky cell of colour (1, 1, 1) and no second term.
void setSky(SGILightSet& set)
{
    set.SkyGridSize = 1;
    set.UsedCellCount = 1;
    set.Cells = {{vector3df(1, 1, 1), vector3df(0, 0, 0)}};
}

boost::intrusive_ptr<CGIBaker> makeBaker(const tesseltest::GIBlock& block)
{
    boost::intrusive_ptr<CGIBaker> baker(new CGIBaker);
    baker->setData(tesseltest::GIBlockWriter::write(block));
    std::vector<vector3df> positions;
    for (const tesseltest::GIProbe& probe : block.probes) {
        positions.push_back(probe.position());
    }
    baker->getProbeTree() = tesseltest::GIProbeTreeWriter::write(positions);
    setSky(baker->getLightSet(0));
    setSky(baker->getLightSet(1));
    return baker;
}

// Two probes on the floor facing up, with coefficient k of (k + 1) x 1 and
// (k + 1) x 10.
tesseltest::GIBlock twoFloorProbes()
{
    tesseltest::GIBlock block;
    block.probes = {skyProbe({0, 0, 0}, {0, 1, 0}, 1.0f), skyProbe({3, 0, 0}, {0, 1, 0}, 10.0f)};
    return block;
}

TEST(GIBakerTest, APositionOnAProbeReturnsItUnblended)
{
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(twoFloorProbes());
    for (const auto& [position, scale] : {std::pair{vector3df(0, 0, 0), 1.0f}, std::pair{vector3df(3, 0, 0), 10.0f},
                                          std::pair{vector3df(3.000001f, 0, 0), 10.0f}}) {
        const Lighting out = evaluateAt(*baker, position);
        for (u32 k = 0; k < 4; ++k) {
            expectNear(out.coefficients[k], vector3df(1, 1, 1) * ((static_cast<f32>(k) + 1) * scale));
        }
    }
}

// Distances 1 and 2 weigh 4 : 1.
TEST(GIBakerTest, ProbesAreBlendedByInverseSquaredDistance)
{
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(twoFloorProbes());
    const Lighting out = evaluateAt(*baker, vector3df(1, 0, 0));
    for (u32 k = 0; k < 4; ++k) {
        const f32 expected = (4.0f * (k + 1) * 1.0f + 1.0f * (k + 1) * 10.0f) / 5.0f;
        expectNear(out.coefficients[k], vector3df(expected, expected, expected));
    }
}

TEST(GIBakerTest, BehindEveryProbesPlaneTheOutputsStayZero)
{
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(twoFloorProbes());
    const Lighting out = evaluateAt(*baker, vector3df(1, -0.5f, 0));
    for (const vector3df& value : {out.coefficients[0], out.coefficients[3], out.direction, out.color}) {
        EXPECT_EQ(value, vector3df());
    }
    // Only the probe facing the point lights it.
    tesseltest::GIBlock block = twoFloorProbes();
    block.probes[1].normal = vector3df(0, -1, 0);
    baker = makeBaker(block);
    expectNear(evaluateAt(*baker, vector3df(1.5f, 1, 0)).coefficients[0], vector3df(1, 1, 1));
}

// Sky cells, direct and bounce light, and the dominant light of one probe.
TEST(GIBakerTest, RelightingSumsSkyDirectAndBounce)
{
    tesseltest::GIBlock block;
    block.lightDirections = {{0, 0, 1}, {0, -1, 0}};
    tesseltest::GIProbe probe;
    probe.origin = vector3df(0, 0, 0);
    probe.normal = vector3df(0, 1, 0);
    probe.offset = 0.5f;
    probe.transfer[0] = {{1, 1, 1, 2}};
    probe.lights = {0, 1};
    // Light 0 is weak, light 1 strong and the dominant one.
    probe.weights[0] = {{{255, 0, 0, 51}}, {{0, 0, 0, 255}}};
    block.probes = {probe};
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
    SGILightSet& set = baker->getLightSet(0);
    set.Cells = {{vector3df(1, 2, 3), vector3df(4, 5, 6)}};
    // Light 0 sits in slot 0, so its own colour tints it; light 1 in slot 1.
    set.Slots[0] = {255, 255, 255, 1.0f, 0.5f, 0};
    set.Slots[1] = {255, 0, 255, 2.0f, 0.5f, 0};
    set.Lights = {{255, 0, 0, 0}, {0, 0, 0, 1}};

    const Lighting out = evaluateAt(*baker, vector3df(0, 0.5f, 0));
    ASSERT_NE(baker->getProbeCache(), nullptr);
    const SGIRelitProbe& relit = baker->getProbeCache()->Probes[0];
    expectNear(relit.Position, vector3df(0, 0.5f, 0));
    // Sky: c3 x A + (c0, c1, c2) x S = 2 x (1, 2, 3) + (4, 5, 6).
    // Light 0: direct = (1, 0, 0) x 1 x 51/255, bounce = (1, 0, 0) x 0.5 x (255/255, 0, 0).
    // Light 1: direct = (2, 0, 2) x 255/255.
    expectNear(relit.Coefficients[0],
               vector3df(6, 9, 12) + vector3df(0.2f, 0, 0) + vector3df(0.5f, 0, 0) + vector3df(2, 0, 2));
    expectNear(relit.Coefficients[1], vector3df());
    expectNear(relit.DominantDirection, vector3df(0, -1, 0));
    expectNear(relit.DominantColor, vector3df(2, 0, 2));
    EXPECT_NEAR(relit.DominantIntensity, 8.0f, kTolerance);
    // On the probe: its values unblended, the dominant light included.
    expectNear(out.coefficients[0], relit.Coefficients[0]);
    expectNear(out.direction, vector3df(0, -1, 0));
    expectNear(out.color, vector3df(2, 0, 2));
}

// The blended dominant light is weighted by distance and intensity.
TEST(GIBakerTest, DominantLightsBlendByWeightAndIntensity)
{
    tesseltest::GIBlock block = twoFloorProbes();
    block.lightDirections = {{1, 0, 0}, {0, 0, 1}};
    block.probes[0].lights = {0};
    block.probes[0].weights[0] = {{{0, 0, 0, 255}}};
    block.probes[1].lights = {1};
    block.probes[1].weights[0] = {{{0, 0, 0, 255}}};
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
    SGILightSet& set = baker->getLightSet(0);
    set.Slots[1] = {255, 255, 255, 1.0f, 0, 0};
    set.Slots[2] = {255, 255, 255, 2.0f, 0, 0};
    set.Lights = {{0, 0, 0, 1}, {0, 0, 0, 2}};
    const Lighting out = evaluateAt(*baker, vector3df(1, 0, 0));
    // Weights 1 and 1/4; intensities 3 and 12: v = 3 and 3.
    expectNear(out.direction, vector3df(0.5f, 0, 0.5f));
    expectNear(out.color, vector3df(1.5f, 1.5f, 1.5f));
}

// Probes 128 apart share a cache slot and are relit in turn; a probe still
// in its slot is not relit.
TEST(GIBakerTest, ProbesOneHundredTwentyEightApartShareACacheSlot)
{
    tesseltest::GIBlock block;
    for (u32 i = 0; i < 129; ++i) {
        block.probes.push_back(skyProbe({static_cast<f32>(i) * 100.0f, 0, 0}, {0, 1, 0}, 1.0f));
    }
    block.probes[128] = skyProbe({0, 0, 50}, {0, 1, 0}, 10.0f);
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
    for (u32 i = 1; i < 128; ++i) {
        baker->getProbeTree().setEnabled(i, false);
    }
    const vector3df nearFirst(0, 0, 0);
    const vector3df nearLast(0, 0, 50);
    const struct {
        vector3df position;
        f32 coefficient0;
        u32 relights;
        s32 inSlot0;
    } steps[] = {
        {nearFirst, 1.0f, 1, 0},
        {nearLast, 10.0f, 2, 128},  // slot 0 held probe 0: relit
        {nearLast, 10.0f, 2, 128},  // still there
        {nearFirst, 1.0f, 3, 0},
    };
    for (const auto& step : steps) {
        const Lighting out = evaluateAt(*baker, step.position);
        expectNear(out.coefficients[0], vector3df(1, 1, 1) * step.coefficient0);
        EXPECT_EQ(baker->getRelightCount(), step.relights);
        EXPECT_EQ(baker->getProbeCache()->ProbeIndices[0], step.inSlot0);
    }
}

// Light set 2 is light set 0 again; light set 1 rebuilds the colour tables
// and empties the cache.
TEST(GIBakerTest, OnlyAnotherLightSetModuloTwoRebuildsTheTables)
{
    tesseltest::GIBlock block;
    block.lightDirections = {{0, 1, 0}};
    tesseltest::GIProbe probe = skyProbe({0, 0, 0}, {0, 1, 0}, 1.0f);
    probe.lights = {0};
    probe.weights[0] = {{{0, 0, 0, 255}}};
    block.probes = {probe, skyProbe({5, 0, 0}, {0, 1, 0}, 1.0f)};
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
    baker->getLightSet(0).Slots[1] = {255, 0, 0, 1.0f, 0, 0};
    baker->getLightSet(0).Lights = {{0, 0, 0, 1}};
    baker->getLightSet(1).Slots[1] = {0, 0, 255, 1.0f, 0, 0};
    baker->getLightSet(1).Lights = {{0, 0, 0, 1}};

    const vector3df onProbe(0, 0, 0);
    EXPECT_NEAR(evaluateAt(*baker, onProbe).coefficients[0].X, 2.0f, kTolerance);
    const u32 relights = baker->getRelightCount();
    expectNear(baker->getProbeCache()->Direct[0], vector3df(1, 0, 0));

    baker->setLightSetIndex(2);
    EXPECT_NEAR(evaluateAt(*baker, onProbe).coefficients[0].X, 2.0f, kTolerance);
    EXPECT_EQ(baker->getRelightCount(), relights);
    EXPECT_EQ(baker->getProbeCache()->LightSetIndex, 0);

    baker->setLightSetIndex(1);
    // Evaluating far away from every probe relights nothing: the emptied
    // cache shows.
    const Lighting farAway = evaluateAt(*baker, vector3df(1000, -1, 0));
    EXPECT_EQ(farAway.coefficients[0], vector3df());
    EXPECT_EQ(baker->getProbeCache()->LightSetIndex, 1);
    expectNear(baker->getProbeCache()->Direct[0], vector3df(0, 0, 1));
    for (s32 index : baker->getProbeCache()->ProbeIndices) {
        EXPECT_EQ(index, -1);
    }
    const Lighting relit = evaluateAt(*baker, onProbe);
    expectNear(relit.coefficients[0], vector3df(1, 1, 2));
    EXPECT_GT(baker->getRelightCount(), relights);
}

TEST(GIBakerTest, DataOfAnotherKindIsNotSupported)
{
    tesseltest::GIBlock block = twoFloorProbes();
    block.kind = 3;
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
    zktest::AssertRecorder asserts;
    Lighting out;
    out.coefficients[0] = vector3df(7, 7, 7);
    baker->computeLighting(vector3df(), out.coefficients, out.direction, out.color);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_TRUE(asserts.Saw("Not supported"));
    EXPECT_EQ(out.coefficients[0], vector3df(7, 7, 7));
    EXPECT_EQ(baker->getProbeCache(), nullptr);
}

// Offsets, counts and light indices come from the data: a read outside the
// block is reported and reads zero, and a light the data did not bake is
// skipped without a report.
TEST(GIBakerTest, DamagedTablesAreReportedAndReadAsZero)
{
    using Bytes = std::vector<u8>;
    const struct {
        const char* what;
        bool reported;
        void (*damageBlock)(tesseltest::GIBlock&);
        void (*damageBytes)(Bytes&, u32 references);
    } cases[] = {
        {"light list past the end", true, nullptr,
         [](Bytes& bytes, u32 references) { tesseltest::GIBlockWriter::put(bytes, references, 0x7FFFFFF0u); }},
        {"first weight past the end", true, nullptr,
         [](Bytes& bytes, u32 references) { tesseltest::GIBlockWriter::put(bytes, references + 4, 0xFFFFFFFFu); }},
        {"light index beyond the baked lights", false,
         [](tesseltest::GIBlock& block) { block.probes[0].lights = {200}; }, nullptr},
        // The light claimed past the table has its direction past the block.
        {"light count beyond the table", true,
         [](tesseltest::GIBlock& block) {
             block.lightCountOverride = 250;
             block.probes[0].lights = {249};
         },
         nullptr},
        {"truncated block", true, nullptr,
         [](Bytes& bytes, u32) {
             bytes.pop_back();
             bytes.pop_back();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tesseltest::GIBlock block;
        block.lightDirections = {{0, 1, 0}};
        tesseltest::GIProbe probe = skyProbe({0, 0, 0}, {0, 1, 0}, 1.0f);
        probe.lights = {0};
        probe.weights[0] = {{{0, 0, 0, 255}}};
        block.probes = {probe};
        if (c.damageBlock != nullptr) {
            c.damageBlock(block);
        }
        boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
        Bytes bytes = tesseltest::GIBlockWriter::write(block);
        if (c.damageBytes != nullptr) {
            SGIDataDescription description;
            std::memcpy(&description, bytes.data(), sizeof description);
            c.damageBytes(bytes, description.ProbeLightReferencesOffset);
        }
        baker->setData(bytes);
        baker->getLightSet(0).Slots[1] = {255, 255, 255, 1.0f, 0, 0};
        baker->getLightSet(0).Lights.assign(250, {0, 0, 0, 1});
        zktest::AssertRecorder asserts;
        const Lighting out = evaluateAt(*baker, vector3df(0, 1, 0));
        EXPECT_EQ(asserts.Count() > 0, c.reported);
        if (c.reported) {
            EXPECT_TRUE(asserts.Saw("offset >= 0 && offset + (int)sizeof(T) <= (int)HeaderChunk.Size"));
        }
        for (const vector3df& value : out.coefficients) {
            EXPECT_TRUE(std::isfinite(value.X) && std::isfinite(value.Y) && std::isfinite(value.Z));
        }
    }
}

TEST(GIBakerTest, TheAccessorKeepsEveryReadInsideTheBlock)
{
    const std::vector<u8> bytes = {1, 0, 0, 0, 2, 0, 0, 0};
    const SHeaderChunk chunk{bytes.data(), static_cast<u32>(bytes.size())};
    const struct {
        s64 offset;
        u32 expected;
        bool reported;
    } cases[] = {{0, 1, false}, {4, 2, false}, {5, 0, true}, {8, 0, true}, {-1, 0, true}, {-4, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        zktest::AssertRecorder asserts;
        EXPECT_EQ(readValue<u32>(chunk, c.offset), c.expected);
        EXPECT_EQ(asserts.Count(), c.reported ? 1 : 0);
    }
    zktest::AssertRecorder asserts;
    EXPECT_EQ(readValue<u8>(SHeaderChunk{}, 0), 0);
    EXPECT_EQ(asserts.Count(), 1);
}

// The driver's view of an evaluation: the four basis colours and the hot
// spot, added to the zeroed values it passes.
TEST(GIBakerTest, TheDriverReadsBasisColoursAndHotSpot)
{
    tesseltest::GIBlock block = twoFloorProbes();
    boost::intrusive_ptr<CGIBaker> baker = makeBaker(block);
    video::SGlobalIlluminationValues values;
    baker->evaluate(vector3df(3, 0, 0), values);
    for (u32 k = 0; k < 4; ++k) {
        for (u32 c = 0; c < 3; ++c) {
            EXPECT_NEAR(values.basisColors[k][c], (k + 1) * 10.0f, kTolerance);
        }
    }
    EXPECT_EQ(values.hotspotColor[0], 0.0f);
}

}  // namespace
}  // namespace tessel::scene
