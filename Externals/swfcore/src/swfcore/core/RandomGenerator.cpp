/*
 * Generates 32-bit pseudo-random numbers by complementary multiply-with-carry over eight words,
 * which seed fills by xorshift.
 */
#include "swfcore/core/RandomGenerator.h"

namespace swfcore {

void RandomGenerator::seed(uint32_t seed)
{
    // Xorshift never leaves zero, so a zero seed is replaced.
    uint32_t s = seed != 0 ? seed : 12345;
    for (uint32_t& word : mQ) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        word = s;
    }
    mCarry = 362436;
    mIndex = 7;
}

uint32_t RandomGenerator::next()
{
    mIndex = (mIndex + 1) & 7;
    const uint64_t t = uint64_t(mQ[mIndex]) * 716514398u + mCarry;
    mCarry = uint32_t(t >> 32);
    uint32_t x = uint32_t(t) + mCarry;
    if (x < mCarry) {
        ++x;
        ++mCarry;
    }
    mQ[mIndex] = 0xFFFFFFFEu - x;
    return mQ[mIndex];
}

}  // namespace swfcore
