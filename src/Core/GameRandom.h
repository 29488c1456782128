#pragma once

#include <cstdint>

// The game's one source of random numbers for racing and the town: lane
// seeds, crash rolls, swipe directions, vehicle placement. Draws lie in 0 to
// kMax, as the C library's did on the platforms the game came from; the
// sequence is our own (nothing relies on the C library's), and tests and the
// headless race seed it to replay a run.
class GameRandom {
public:
    static constexpr int32_t kMax = 32767;

    // The next draw, 0 to kMax.
    static int32_t Next();
    static void Seed(uint32_t seed);

    // A run that must replay (a test of the whole program) fixes the seed
    // once; from then on SeedFromClock seeds with it instead of the clock.
    static void FixSeed(uint32_t seed);
    static void ReleaseFixedSeed();
    // The town's fresh sequence: seeded from `clock`, or from the fixed
    // seed when there is one.
    static void SeedFromClock(uint32_t clock);
};
