#pragma once

#include <cstdint>

namespace swfcore {

// The player's two clocks, each replaceable so that tests and tools can run
// the collector and the timers on time they control.
using MillisecondClock = uint64_t (*)();
using SecondsClock = int64_t (*)();

// Monotonic milliseconds (the framework clock unless replaced).
uint64_t get_time_ms();
// Wall-clock seconds since the epoch (time(nullptr) unless replaced).
int64_t get_wall_seconds();

// Installs a clock, null restoring the default; returns the previous one.
MillisecondClock set_time_ms_clock(MillisecondClock clock);
SecondsClock set_wall_seconds_clock(SecondsClock clock);

}  // namespace swfcore
