#include "Core/GameRandom.h"

namespace {

// A linear congruential generator (the constants of the classic portable
// rand), whose high bits make the draws: small, fast and the same on every
// platform.
uint32_t sGameRandomState = 1;
bool sSeedFixed = false;
uint32_t sFixedSeed = 0;

}  // namespace

int32_t GameRandom::Next()
{
    sGameRandomState = sGameRandomState * 1103515245u + 12345u;
    return static_cast<int32_t>((sGameRandomState >> 16) & static_cast<uint32_t>(kMax));
}

void GameRandom::Seed(uint32_t seed)
{
    sGameRandomState = seed;
}

void GameRandom::FixSeed(uint32_t seed)
{
    sSeedFixed = true;
    sFixedSeed = seed;
}

void GameRandom::ReleaseFixedSeed()
{
    sSeedFixed = false;
}

void GameRandom::SeedFromClock(uint32_t clock)
{
    Seed(sSeedFixed ? sFixedSeed : clock);
}
