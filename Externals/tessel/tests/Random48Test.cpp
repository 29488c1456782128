/*
 * Runs CRandom48 beside the C library's generator and checks its seeding, its constants and the
 * 48-bit limit on its state.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tessel/core/CRandom48.h"

namespace {

using tessel::core::CRandom48;

// The C library's drand48 family uses the same recurrence and seeding, so it
// is the reference for every draw.
TEST(Random48Test, SequencesMatchTheCLibraryForSeveralSeeds)
{
    for (uint32_t seed : {0u, 1u, 0x330Eu, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        CRandom48 ours(seed);
        srand48(long(seed));
        // Mixing the three kinds of draw shows that each advances the state by exactly one step;
        // otherwise the two generators would drift apart at the following draw.
        for (int i = 0; i < 64; ++i) {
            switch (i % 3) {
            case 0:
                ASSERT_EQ(ours.nextDouble(), drand48());
                break;
            case 1:
                ASSERT_EQ(long(ours.nextNonNegative()), lrand48());
                break;
            default:
                ASSERT_EQ(long(ours.nextSigned()), mrand48());
                break;
            }
        }
    }
}

TEST(Random48Test, SeedingSetsTheClassicStateAndRestoresTheConstants)
{
    CRandom48 random;
    EXPECT_EQ(random.getState(), 0x330Eu);
    random.setConstants(5, 1);
    random.setState(7);
    // next returns the state after the step: 7 * 5 + 1 = 36.
    EXPECT_EQ(random.next(), 36u);

    random.seed(0xABCD1234u);
    // The seed fills the upper 32 bits and 0x330E the lower 16. The next draw matches a fresh
    // generator only if seed also dropped the constants 5 and 1.
    EXPECT_EQ(random.getState(), 0xABCD1234330EULL);
    CRandom48 fresh(0xABCD1234u);
    EXPECT_EQ(random.next(), fresh.next());
}

TEST(Random48Test, StateStaysWithin48Bits)
{
    CRandom48 random(0xFFFFFFFFu);
    // Sets bits above the 48th too, which setState must cut off.
    random.setState(~0ULL);
    EXPECT_EQ(random.getState(), CRandom48::kMask);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LE(random.next(), CRandom48::kMask);
        const double value = random.nextDouble();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        ASSERT_GE(random.nextNonNegative(), 0);
    }
}

}  // namespace
