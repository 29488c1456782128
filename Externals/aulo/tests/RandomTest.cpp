/*
 * Checks that reseeding the engine's shared generator replays the same 1000 draws, that seeds 7
 * and 8 give different ones, and that the draws of seed 7 lie between 0 and kRandomMax inclusive.
 */
#include "aulo/core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RandomTest, SeedReplaysTheSequenceInRange)
{
    const auto draw = [](uint32_t seed) {
        aulo::SeedRandom(seed);
        std::vector<int> values;
        for (int i = 0; i < 1000; ++i) {
            values.push_back(aulo::Random());
        }
        return values;
    };
    const std::vector<int> first = draw(7);
    EXPECT_EQ(draw(7), first);
    EXPECT_NE(draw(8), first);
    for (const int value : first) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, aulo::kRandomMax);
    }
    // The classic generator's first draw from seed 1.
    aulo::SeedRandom(1);
    EXPECT_EQ(aulo::Random(), 41);
}

}  // namespace
