#include "aulo/core/Random.h"

#include <atomic>

namespace aulo {

namespace {

// The classic linear congruential step with the high bits taken, which
// spreads small seeds well enough for sound variation.
std::atomic<uint32_t> sRandomState{1};

uint32_t NextState(uint32_t state)
{
    return state * 214013u + 2531011u;
}

}  // namespace

int Random()
{
    uint32_t state = sRandomState.load(std::memory_order_relaxed);
    uint32_t next = NextState(state);
    while (!sRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed)) {
        next = NextState(state);
    }
    return static_cast<int>((next >> 16) & kRandomMax);
}

void SeedRandom(uint32_t seed)
{
    sRandomState.store(seed, std::memory_order_relaxed);
}

}  // namespace aulo
