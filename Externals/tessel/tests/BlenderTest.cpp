/*
 * Tests how CBlender stores weights and counts the active ones, those strictly above
 * core::ROUNDING_ERROR_f32. A table of cases runs its steps in order on one blender each, so an
 * expected count depends on the steps before it.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/core/tessel_math.h"
#include "tessel/scene/CBlender.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

TEST(Blender, ActiveCountFollowsWeightsAboveTheRoundingError)
{
    const f32 eps = core::ROUNDING_ERROR_f32;
    // The smallest float above the limit, which pins the comparison as "greater than" with no gap.
    const f32 justAbove = std::nextafter(eps, 1.0f);
    struct Step {
        u32 index;
        f32 weight;
        u32 active;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"exactly the rounding error does not count", {{0, eps, 0}}},
        {"just above counts", {{0, justAbove, 1}}},
        {"negative does not count", {{0, -1.0f, 0}}},
        {"active replaced by active", {{0, 0.5f, 1}, {0, 0.25f, 1}}},
        {"active replaced by zero", {{0, 0.5f, 1}, {0, 0.0f, 0}}},
        {"active replaced by the rounding error", {{1, 1.0f, 1}, {1, eps, 0}}},
        {"inactive replaced by active", {{2, eps, 0}, {2, justAbove, 1}}},
        {"several weights", {{0, 1.0f, 1}, {1, 0.5f, 2}, {2, 0.0f, 2}, {3, 0.1f, 3}, {1, 0.0f, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlender blender(4);
        EXPECT_EQ(blender.getWeightCount(), 4u);
        EXPECT_EQ(blender.getActiveWeightCount(), 0u);
        for (const Step& step : c.steps) {
            blender.setWeight(step.index, step.weight);
            // A weight that is not counted, such as -1 or the rounding error, is still stored
            // exactly.
            EXPECT_EQ(blender.getWeight(step.index), step.weight);
            EXPECT_EQ(blender.getActiveWeightCount(), step.active);
        }
    }
}

TEST(Blender, IndexPastTheWeightsIsReportedAndIgnored)
{
    zktest::AssertRecorder asserts;
    CBlender blender(2);
    blender.setWeight(2, 1.0f);
    // Read before getWeight(2), so the one recorded assertion belongs to setWeight. Index 2 is the
    // first one past two weights.
    EXPECT_EQ(asserts.count, 1);
    EXPECT_EQ(blender.getActiveWeightCount(), 0u);
    EXPECT_EQ(blender.getWeight(2), 0.0f);
}

}  // namespace
}  // namespace tessel::scene
