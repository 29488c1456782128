#pragma once

#include <cstdint>

namespace swfcore {

// The player's pseudo-random generator: complementary multiply-with-carry
// with lag 8 over a state filled by xorshift from the seed. One process-wide
// instance serves every player (random_next); it is seeded once at start
// with 987654321.
class RandomGenerator {
public:
    // A seed of 0 stands for 12345.
    void seed(uint32_t seed);
    uint32_t next();

private:
    uint32_t mQ[8] = {};
    uint32_t mCarry = 0;
    int32_t mIndex = 0;
};

// The process-wide generator (seeded before first use).
RandomGenerator& get_random_generator();
uint32_t random_next();
void seed_random(uint32_t seed);

}  // namespace swfcore
