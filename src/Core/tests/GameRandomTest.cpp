/*
 * Checks that a seed repeats its sequence, that draws stay within 0..kMax, and that a fixed seed
 * overrides the one from the clock. The generator's state is shared by all callers, so each test
 * seeds it before drawing.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Core/GameRandom.h"

namespace gamerandomtest {

// A seed replays its sequence; draws stay in range and spread over it.
TEST(GameRandomTest, ASeedReplaysItsDrawsWhichStayInRange)
{
    const auto draws = [](uint32_t seed) {
        GameRandom::Seed(seed);
        std::vector<int32_t> values;
        for (int i = 0; i < 1000; ++i) {
            values.push_back(GameRandom::Next());
        }
        return values;
    };
    const std::vector<int32_t> first = draws(7);
    EXPECT_EQ(draws(7), first);
    EXPECT_NE(draws(8), first);
    std::set<int32_t> seen;
    for (int32_t value : first) {
        ASSERT_GE(value, 0);
        ASSERT_LE(value, GameRandom::kMax);
        // Sorts the draws into buckets of 4096 values: 5000 falls into bucket 1.
        seen.insert(value / 4096);
    }
    EXPECT_EQ(seen.size(), 8u) << "every eighth of the range is drawn";
}

// A fixed seed stands in for the clock until it is released.
TEST(GameRandomTest, AFixedSeedReplacesTheClockUntilReleased)
{
    const auto firstDraws = []() {
        std::vector<int32_t> values;
        for (int i = 0; i < 8; ++i) {
            values.push_back(GameRandom::Next());
        }
        return values;
    };
    GameRandom::Seed(5);
    // Both reference sequences come from plain seeds, 5 and 1234.
    const std::vector<int32_t> fixed = firstDraws();
    GameRandom::Seed(1234);
    const std::vector<int32_t> clock = firstDraws();

    GameRandom::FixSeed(5);
    // The 1234 is ignored while a seed is fixed, so the sequence of 5 starts over.
    GameRandom::SeedFromClock(1234);
    EXPECT_EQ(firstDraws(), fixed);
    GameRandom::ReleaseFixedSeed();
    // Seeds again, because the comparison needs the sequence from its beginning.
    GameRandom::SeedFromClock(1234);
    EXPECT_EQ(firstDraws(), clock);
}

}  // namespace gamerandomtest
