// Parametric controllers over data our writer encodes from their spaces:
// weights, clamping, the grids, hostile data, and their application to an
// animator blender.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "bdae/PackageRecords.h"
#include "tessel/collada/animation/IParametricController.h"
#include "tessel/collada/animation/ParametricControllerLayout.h"
#include "tessel/core/loadBytes.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using collada::IParametricController;
using collada::SParametricResult;

// A controller over its own copy of the encoded data.
struct ControllerOverBytes {
    explicit ControllerOverBytes(const bdae::ParametricController& description)
        : bytes(bdae::encodeControllerData(description))
    {
        controller = IParametricController::create(description.type, description.name.c_str(), nullptr,
                                                   {bytes.data(), static_cast<u32>(bytes.size()), bytes.data()});
    }
    // Key -> weight.
    std::map<s32, f32> weights(const core::vector3df& p, core::vector3df* clamped = nullptr) const
    {
        SParametricResult results[IParametricController::MaxResults];
        const s32 n = controller->computeWeights(p, results, clamped);
        std::map<s32, f32> out;
        for (s32 i = 0; i < n; ++i) {
            out[results[i].Key] = results[i].Weight;
        }
        return out;
    }

    std::vector<uint8_t> bytes;
    boost::intrusive_ptr<IParametricController> controller;
};

void expectWeights(const std::map<s32, f32>& actual, const std::map<s32, f32>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [key, weight] : expected) {
        ASSERT_TRUE(actual.count(key)) << "key " << key;
        EXPECT_NEAR(actual.at(key), weight, 1e-4) << "key " << key;
    }
}

void expectVector(const core::vector3df& actual, const core::vector3df& expected)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-4);
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4);
    EXPECT_NEAR(actual.Z, expected.Z, 1e-4);
}

bdae::ParametricController linearOf(std::vector<float> positions)
{
    bdae::ParametricController c;
    c.name = "speed";
    c.type = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        c.points.push_back({static_cast<int32_t>(i), {positions[i], 0, 0}});
    }
    return c;
}

TEST(ParametricControllerTest, LinearWeightsAndClamping)
{
    const ControllerOverBytes two(linearOf({0, 10}));
    const ControllerOverBytes three(linearOf({0, 10, 20}));
    ASSERT_TRUE(two.controller->isValid());
    EXPECT_EQ(two.controller->getAnimatorCount(), 2);
    const struct {
        const ControllerOverBytes* controller;
        f32 u;
        std::map<s32, f32> weights;
        core::vector3df clamped;
    } cases[] = {
        {&two, 2.5f, {{0, 0.75f}, {1, 0.25f}}, {2.5f, 0, 0}},
        {&two, -1.0f, {{0, 1.0f}}, {0, 0, 0}},
        {&two, 12.0f, {{1, 1.0f}}, {10, 0, 0}},
        {&three, 10.0f, {{1, 1.0f}}, {10, 0, 0}},  // on an inner point: that point alone
        {&three, 0.0f, {{0, 1.0f}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u);
        core::vector3df clamped;
        expectWeights(c.controller->weights({c.u, 7, 7}, &clamped), c.weights);
        if (c.u < 0 || c.u > 10) {
            expectVector(clamped, c.clamped);
        }
    }
}

TEST(ParametricControllerTest, CircularWeightsAndTheNearestPoint)
{
    bdae::ParametricController wrap;
    wrap.type = 1;
    wrap.axis0 = {1, 0, 0};  // zero direction
    wrap.axis1 = {0, 0, 1};  // plane normal: the third axis is (0, 1, 0)
    wrap.points = {{7, {0.9f, 0, 0}}, {8, {0.1f, 0, 0}}};
    const ControllerOverBytes circle(wrap);
    ASSERT_TRUE(circle.controller->isValid());

    bdae::ParametricController partial = wrap;
    partial.points = {{1, {0.0f, 0, 0}}, {2, {0.25f, 0, 0}}, {3, {0.6f, 0, 0}}};
    partial.segments = {{0, 1}};  // only [0, 0.25] is covered
    const ControllerOverBytes gaps(partial);

    const auto at = [](f32 u) {
        const f32 angle = 6.2831855f * u;
        return core::vector3df(std::cos(angle), std::sin(angle), 0);
    };
    const struct {
        const ControllerOverBytes* controller;
        f32 u;
        std::map<s32, f32> weights;
    } cases[] = {
        {&circle, 0.95f, {{7, 0.75f}, {8, 0.25f}}},
        {&circle, 0.05f, {{7, 0.25f}, {8, 0.75f}}},
        {&gaps, 0.125f, {{1, 0.5f}, {2, 0.5f}}},
        {&gaps, 0.5f, {{3, 1.0f}}},   // uncovered: the nearest point
        {&gaps, 0.85f, {{1, 1.0f}}},  // nearest around the circle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u);
        core::vector3df clamped;
        expectWeights(c.controller->weights(at(c.u), &clamped), c.weights);
        if (c.weights.size() == 1) {
            expectVector(clamped, at(c.u == 0.5f ? 0.6f : 0.0f));
        }
    }
}

// A square of four keys split into two triangles, axes x and z.
bdae::ParametricController square()
{
    bdae::ParametricController c;
    c.type = 2;
    c.axis0 = {1, 0, 0};
    c.axis1 = {0, 0, 1};
    c.points = {{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {10, 0, 10}}, {3, {0, 0, 10}}};
    c.triangles = {{0, 1, 2}, {0, 2, 3}};
    return c;
}

TEST(ParametricControllerTest, PlanarInsideTheGridAndClampedOutside)
{
    const ControllerOverBytes planar(square());
    ASSERT_TRUE(planar.controller->isValid());
    EXPECT_EQ(planar.controller->getAnimatorCount(), 3);
    bdae::ParametricController twice = square();
    twice.points[2].key = 0;  // key 0 stands in two slots of the first triangle
    const ControllerOverBytes shared(twice);
    const struct {
        const ControllerOverBytes* controller;
        core::vector3df p;
        std::map<s32, f32> weights;
        core::vector3df clamped;
    } cases[] = {
        {&planar, {5, 3, 2}, {{0, 0.5f}, {1, 0.3f}, {2, 0.2f}}, {5, 3, 2}},
        {&planar, {10, 0, 10}, {{2, 1.0f}}, {10, 0, 10}},  // a corner, on the grid's far edge
        {&planar, {5, 0, -4}, {{0, 0.5f}, {1, 0.5f}}, {5, 0, 0}},
        {&planar, {-3, 0, -3}, {{0, 1.0f}}, {0, 0, 0}},
        {&planar, {14, 0, 5}, {{1, 0.5f}, {2, 0.5f}}, {10, 0, 5}},
        {&shared, {5, 0, 2}, {{0, 0.7f}, {1, 0.3f}}, {5, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p.X * 100 + c.p.Z);
        core::vector3df clamped;
        expectWeights(c.controller->weights(c.p, &clamped), c.weights);
        expectVector(clamped, c.clamped);
    }
}

TEST(ParametricControllerTest, AVertexWeightJustBelowZeroStillCountsAsInside)
{
    // One triangle: a point a hair outside its hypotenuse is found by the
    // grid (weights down to -1.1920929e-4 count), one further out is not
    // and is clamped onto the edge.
    bdae::ParametricController c;
    c.type = 2;
    c.axis0 = {1, 0, 0};
    c.axis1 = {0, 1, 0};
    c.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}};
    c.triangles = {{0, 1, 2}};
    c.gridCells = 1;
    const ControllerOverBytes one(c);
    core::vector3df clamped;
    one.weights({0.50005f, 0.5f, 0}, &clamped);
    expectVector(clamped, {0.50005f, 0.5f, 0});
    one.weights({0.5002f, 0.5f, 0}, &clamped);
    EXPECT_NEAR(clamped.X, 0.5001f, 1e-5) << "further out: clamped";
    one.weights({0.4f, 0.0f, 0}, &clamped);
    expectVector(clamped, {0.4f, 0, 0});
    one.weights({0.6f, 0.6f, 0}, &clamped);
    expectVector(clamped, {0.5f, 0.5f, 0});
}

TEST(ParametricControllerTest, DirectionalFramesAndTheBoundary)
{
    // The octant between +x, +y and +z.
    bdae::ParametricController c;
    c.type = 3;
    c.points = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}};
    c.triangles = {{0, 1, 2}};
    const ControllerOverBytes octant(c);
    ASSERT_TRUE(octant.controller->isValid());
    core::vector3df clamped;
    // Along (1, 1, 1) the ray meets the plane at the centre.
    expectWeights(octant.weights({2, 2, 2}, &clamped), {{0, 1.0f / 3}, {1, 1.0f / 3}, {2, 1.0f / 3}});
    expectVector(clamped, {2, 2, 2});
    // (1, 1, 0) lies on the edge between +x and +y.
    expectWeights(octant.weights({1, 1, 0}), {{0, 0.5f}, {1, 0.5f}});
    // Outside: onto the nearest arc, here the one between +x and +y.
    expectWeights(octant.weights({1, 1, -0.2f}, &clamped), {{0, 0.5f}, {1, 0.5f}});
    expectVector(clamped, {0.70710677f, 0.70710677f, 0});
    // (0, 0, 0) is taken as (1, 0, 0) when it has to be clamped.
    expectWeights(octant.weights({0, 0, 0}, &clamped), {{0, 1.0f}});
    expectVector(clamped, {1, 0, 0});
}

// The unit cube's corner tetrahedron and its neighbour over the far face.
bdae::ParametricController corner(int32_t type)
{
    bdae::ParametricController c;
    c.type = type;
    c.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}, {4, {1, 1, 1}}};
    c.tetrahedra = {{0, 1, 2, 3}, {1, 2, 3, 4}};
    c.gridCells = 2;
    return c;
}

TEST(ParametricControllerTest, CartesianTetrahedra)
{
    const ControllerOverBytes cube(corner(4));
    ASSERT_TRUE(cube.controller->isValid());
    EXPECT_EQ(cube.controller->getAnimatorCount(), 4);
    expectWeights(cube.weights({0.1f, 0.2f, 0.3f}), {{0, 0.4f}, {1, 0.1f}, {2, 0.2f}, {3, 0.3f}});
    expectWeights(cube.weights({0.5f, 0.5f, 0.5f}), {{1, 0.25f}, {2, 0.25f}, {3, 0.25f}, {4, 0.25f}});
    EXPECT_TRUE(cube.weights({2, 2, 2}).empty()) << "outside: nothing";
    EXPECT_TRUE(cube.weights({0.9f, 0.9f, 0.05f}).empty()) << "inside the box, in no tetrahedron";
}

TEST(ParametricControllerTest, CylindricalRetriesAroundTheCircle)
{
    // A space over angles 0 to 2 pi: a parameter at -pi / 2 is found at
    // 3 pi / 2.
    bdae::ParametricController c;
    c.type = 5;
    c.axis0 = {1, 0, 0};  // zero angle
    c.axis1 = {0, 1, 0};  // height: the third axis is (0, 0, -1)
    const f32 twoPi = 6.2831855f;
    c.points = {{0, {0, 0, 0}}, {1, {2, 0, 0}}, {2, {0, twoPi, 0}}, {3, {0, 0, 2}}, {4, {2, twoPi, 2}}};
    c.tetrahedra = {{0, 1, 2, 3}, {1, 2, 3, 4}};
    const ControllerOverBytes cylinder(c);
    ASSERT_TRUE(cylinder.controller->isValid());
    // Radius 0.5, angle pi / 2 (the third axis is -z), height 0.5.
    const auto weights = cylinder.weights({0, 0.5f, -0.5f});
    ASSERT_FALSE(weights.empty());
    // Radius 0.5 at angle -pi / 2 becomes 3 pi / 2 on the retry.
    const auto retried = cylinder.weights({0, 0.5f, 0.5f});
    ASSERT_FALSE(retried.empty());
    f32 sum = 0;
    for (const auto& [key, weight] : retried) {
        sum += weight;
    }
    EXPECT_NEAR(sum, 1.0f, 1e-4);
    EXPECT_TRUE(cylinder.weights({0, 9, 0.5f}).empty()) << "above the space";
}

TEST(ParametricControllerTest, HostileDataComputesNothing)
{
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::RecordingLogger logger;
    namespace pkg = collada::res::package;
    struct Case {
        const char* what;
        bdae::ParametricController description;
        u32 field;  // a 32-bit field of the data record to spoil
        s32 value;
    };
    const Case cases[] = {
        {"points past the data", linearOf({0, 10}), pkg::Data1DPointCount, 1000000},
        {"a negative count", linearOf({0, 10}), pkg::Data1DPointCount, -1},
        {"an offset out of the data", linearOf({0, 10}), pkg::Data1DPoints, -4096},
        {"buckets past the data",
         [] {
             bdae::ParametricController c;
             c.type = 1;
             c.points = {{0, {0.1f, 0, 0}}, {1, {0.5f, 0, 0}}};
             return c;
         }(),
         pkg::CircularBucketCount, 70000},
        {"a segment list entry past the segments",
         [] {
             bdae::ParametricController c;
             c.type = 1;
             c.points = {{0, {0.1f, 0, 0}}, {1, {0.5f, 0, 0}}};
             return c;
         }(),
         pkg::CircularSegmentCount, 0},
        {"triangles past the key sets", square(), pkg::Data2DKeySetCount, 1},
        {"a triangle naming a point past the points", square(), pkg::Data2DPointCount, 2},
        {"a row set naming a row past the rows", square(), pkg::Data2DRowCount, 2},
        {"a boundary edge past the triangles", square(), pkg::Data2DTriangleCount, 1},
        {"tetrahedra past the key sets", corner(4), pkg::Data3DKeySetCount, 1},
        {"more grid cells than listed", corner(4), pkg::Data3DNx, 100},
        {"a cell list naming tetrahedra past them", corner(4), pkg::Data3DTetrahedronCount, 1},
        {"cells past the data", corner(4), pkg::Data3DCellCount, 1 << 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = bdae::encodeControllerData(c.description);
        std::memcpy(bytes.data() + c.field, &c.value, 4);
        logger.messages.clear();
        const auto controller = IParametricController::create(
            c.description.type, "hostile", nullptr, {bytes.data(), static_cast<u32>(bytes.size()), bytes.data()});
        ASSERT_TRUE(controller);
        EXPECT_FALSE(controller->isValid());
        ASSERT_FALSE(logger.messages.empty());
        EXPECT_NE(logger.messages.back().text.find("computes no weights"), std::string::npos);
        SParametricResult results[IParametricController::MaxResults];
        EXPECT_EQ(controller->computeWeights({0.3f, 0.3f, 0.3f}, results, nullptr), 0);
    }
    // A negative zero cell size makes every cell index minus infinity: the
    // lookup must refuse it before the integer conversion.
    {
        const bdae::ParametricController description = corner(4);
        std::vector<uint8_t> bytes = bdae::encodeControllerData(description);
        const f32 negativeZero = -0.0f;
        for (u32 a = 0; a < 3; ++a) {
            std::memcpy(bytes.data() + pkg::Data3DCellSize + 4 * a, &negativeZero, 4);
        }
        const auto controller = IParametricController::create(
            description.type, "negative cells", nullptr, {bytes.data(), static_cast<u32>(bytes.size()), bytes.data()});
        ASSERT_TRUE(controller);
        SParametricResult results[IParametricController::MaxResults];
        EXPECT_EQ(controller->computeWeights({0.3f, 0.3f, 0.3f}, results, nullptr), 0);
    }
    // Data that does not even hold its record, and a type that is none.
    const std::vector<uint8_t> tiny(4, 0);
    for (s32 type = 0; type < 6; ++type) {
        const auto controller = IParametricController::create(type, "tiny", nullptr, {tiny.data(), 4, tiny.data()});
        EXPECT_FALSE(controller->isValid()) << type;
    }
    EXPECT_FALSE(IParametricController::create(6, "none", nullptr, {tiny.data(), 4, tiny.data()}));
}

}  // namespace
