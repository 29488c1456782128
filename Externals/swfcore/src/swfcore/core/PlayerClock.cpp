/*
 * Answers time queries through two replaceable function pointers, one for milliseconds and one for
 * wall-clock seconds. Each setter returns the clock it replaces, so that a caller can put it back
 * later, and null brings back the built-in source.
 */
#include "swfcore/core/PlayerClock.h"

#include <ctime>

#include "zkf/core/Clock.h"

namespace swfcore {

namespace {

uint64_t framework_milliseconds()
{
    return zkf::GetMilliseconds();
}

int64_t c_library_seconds()
{
    return static_cast<int64_t>(time(nullptr));
}

MillisecondClock sMillisecondClock = framework_milliseconds;
SecondsClock sSecondsClock = c_library_seconds;

}  // namespace

uint64_t get_time_ms()
{
    return sMillisecondClock();
}

int64_t get_wall_seconds()
{
    return sSecondsClock();
}

MillisecondClock set_time_ms_clock(MillisecondClock clock)
{
    const MillisecondClock previous = sMillisecondClock;
    sMillisecondClock = clock != nullptr ? clock : framework_milliseconds;
    return previous;
}

SecondsClock set_wall_seconds_clock(SecondsClock clock)
{
    const SecondsClock previous = sSecondsClock;
    sSecondsClock = clock != nullptr ? clock : c_library_seconds;
    return previous;
}

}  // namespace swfcore
