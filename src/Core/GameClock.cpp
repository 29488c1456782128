#include "Core/GameClock.h"

#include <cstdint>
#include <ctime>

#include "tessel/os/Timer.h"

namespace GameClock {

namespace {

// A start of 0 is a valid engine time, so whether the clock started is kept
// apart from when.
bool sStarted = false;
uint64_t sStartMilliseconds = 0;
bool sAnchored = false;
double sWallAnchor = 0.0;
double sElapsedAtAnchor = 0.0;

// The calendar time of 2000-01-01 00:00:00 UTC.
constexpr double kSecondsFrom1970To2000 = 946684800.0;

}  // namespace

double GetElapsedSeconds()
{
    const uint64_t now = tessel::os::Timer::getRealTime();
    // An engine clock put back (a test's or the headless race's own time
    // taking over) starts the count again rather than wrapping to an age of
    // centuries.
    if (!sStarted || now < sStartMilliseconds) {
        sStarted = true;
        sStartMilliseconds = now;
    }
    // The factor is the single-precision 0.001 the game has always used.
    return static_cast<double>(now - sStartMilliseconds) * static_cast<double>(0.001f);
}

double GetTime()
{
    return GetElapsedSeconds();
}

double GetSecondsSince2000()
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    return static_cast<double>(now) - kSecondsFrom1970To2000;
}

double GetWallTime()
{
    if (!sAnchored) {
        sAnchored = true;
        sWallAnchor = GetSecondsSince2000();
        sElapsedAtAnchor = GetElapsedSeconds();
    }
    return GetElapsedSeconds() - sElapsedAtAnchor + sWallAnchor;
}

void Reset()
{
    sStarted = false;
    sStartMilliseconds = 0;
    sAnchored = false;
    sWallAnchor = 0.0;
    sElapsedAtAnchor = 0.0;
}

}  // namespace GameClock
