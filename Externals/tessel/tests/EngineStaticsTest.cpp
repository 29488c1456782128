/*
 * Checks values that the engine sets up outside the tests: the profiler categories, three
 * direction tables, the infinity constants and the emission directions. Expected values are
 * written out or computed here rather than taken from the engine. The categories and the emission
 * directions are process-wide, so these tests only read them.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tessel/core/EngineStatics.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/debugger/Profiler.h"

namespace tessel {
namespace {

TEST(EngineStatics, ProfilerCategoriesHaveTheirNamesAndStartStates)
{
    struct Expected {
        debugger::E_PROFILER_CATEGORY id;
        const char* name;
        bool enabled;
    };
    const Expected expected[] = {
        {debugger::EPC_MEMORY, "tessel/Memory", true},
        {debugger::EPC_SCENE, "tessel/Scene", true},
        {debugger::EPC_SCENE_STREAMING, "tessel/Scene/Streaming", true},
        {debugger::EPC_SCENE_PARTICLE_SYSTEM, "tessel/Scene/Particle System", false},
        {debugger::EPC_DRIVER, "tessel/Driver", true},
        {debugger::EPC_DRIVER_RENDER, "tessel/Driver/Render", true},
        {debugger::EPC_DRIVER_RESOURCE, "tessel/Driver/Resource", true},
        {debugger::EPC_DRIVER_CULLING, "tessel/Driver/Culling", true},
    };
    // A category added to the enum without a row here fails at once.
    ASSERT_EQ(std::size(expected), static_cast<size_t>(debugger::EPC_COUNT));
    // Below zero, so that an id of 0 passes for the first category.
    int32_t previousId = -1;
    for (const Expected& entry : expected) {
        SCOPED_TRACE(entry.name);
        zkf::debugger::ProfilerCategory& category = debugger::getProfilerCategory(entry.id);
        EXPECT_STREQ(category.GetName(), entry.name);
        EXPECT_EQ(category.IsEnabled(), entry.enabled);
        // Registered with the profiler, one after the other in table order.
        EXPECT_GT(category.GetId(), previousId);
        previousId = category.GetId();
        EXPECT_EQ(zkf::debugger::Profiler::GetInstance()->GetCategory(category.GetId()), &category);
    }
}

// Expected values come from the definitions (corner signs, the z pattern of
// the companions, a cross product) computed in double precision.
TEST(EngineStatics, DirectionTables)
{
    // Each sign is minus the product of the corner's y and z signs. That makes the y and z terms
    // of the dot product cancel, so the companion is perpendicular to its corner and their cross
    // product has length 1 without being normalised.
    const int upwardZ[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
    const double invSqrt3 = 1.0 / std::sqrt(3.0);
    const double invSqrt2 = 1.0 / std::sqrt(2.0);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The index is read as three bits: 4 for x, 2 for y and 1 for z, where a set bit means
        // plus. Index 5 gives (1, -1, 1) / sqrt(3).
        const double corner[3] = {(i & 4 ? 1 : -1) * invSqrt3, (i & 2 ? 1 : -1) * invSqrt3,
                                  (i & 1 ? 1 : -1) * invSqrt3};
        const double up[3] = {0.0, invSqrt2, upwardZ[i] * invSqrt2};
        const double side[3] = {corner[1] * up[2] - corner[2] * up[1], corner[2] * up[0] - corner[0] * up[2],
                                corner[0] * up[1] - corner[1] * up[0]};
        const core::vector3df& c = core::CUBE_CORNER_DIRECTIONS[i];
        const core::vector3df& u = core::UPWARD_COMPANION_DIRECTIONS[i];
        const core::vector3df& s = core::SIDE_DIRECTIONS[i];
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(c[axis], corner[axis], 1e-7);
            EXPECT_NEAR(u[axis], up[axis], 1e-7);
            EXPECT_NEAR(s[axis], side[axis], 1e-6);
        }
        EXPECT_NEAR(c.getLength(), 1.0f, 1e-6f);
        EXPECT_NEAR(u.getLength(), 1.0f, 1e-6f);
    }
    // The first side direction, written out: (2, -1, -1) / sqrt(6).
    EXPECT_NEAR(core::SIDE_DIRECTIONS[0].X, 2.0 / std::sqrt(6.0), 1e-6);
    EXPECT_NEAR(core::SIDE_DIRECTIONS[0].Y, -1.0 / std::sqrt(6.0), 1e-6);
    EXPECT_NEAR(core::SIDE_DIRECTIONS[0].Z, -1.0 / std::sqrt(6.0), 1e-6);
}

TEST(EngineStatics, InfinityConstantsArePositiveInfinity)
{
    // isinf also accepts minus infinity, so the sign is checked separately. The vector is compared
    // for equality because the difference of two infinities is NaN and would fail a tolerance
    // check.
    EXPECT_TRUE(std::isinf(core::INFINITY_f32));
    EXPECT_GT(core::INFINITY_f32, 0.0f);
    EXPECT_EQ(core::INFINITY_vector3df, core::vector3df(core::INFINITY_f32));
}

// Zero until the particle-system manager fills them, which a test run
// earlier in the same process may have made: then every entry is a unit
// vector, never a mix.
TEST(EngineStatics, EmissionDirectionsStartZeroAndStayWhereTheyAre)
{
    core::vector3df* directions = core::getEmissionDirections();
    ASSERT_NE(directions, nullptr);
    // The first entry decides which of the two states the others must match. An array filled only
    // in part fails either way.
    const bool filled = directions[0] != core::vector3df(0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < core::EMISSION_DIRECTION_COUNT; ++i) {
        if (filled) {
            ASSERT_NEAR(directions[i].getLength(), 1.0f, 1e-5f) << i;
        } else {
            ASSERT_EQ(directions[i], core::vector3df(0.0f, 0.0f, 0.0f)) << i;
        }
    }
    EXPECT_EQ(core::getEmissionDirections(), directions);
}

}  // namespace
}  // namespace tessel
