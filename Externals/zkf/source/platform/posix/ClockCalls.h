#pragma once

#include <cstdint>

// The operating system's clocks, as plain functions so that the core's clock
// includes no system calls of its own.
namespace zkf::posix {

// A clock that never goes back, in nanoseconds from an arbitrary start.
uint64_t ReadMonotonicNanoseconds();

// Seconds since 1970 as the local calendar shows them.
struct LocalCalendar {
    int32_t year = 0;       // e.g. 2026
    int32_t month = 0;      // 0 to 11
    int32_t day = 0;        // 1 to 31
    int32_t dayOfYear = 0;  // 0 to 365
    int32_t dayOfWeek = 0;  // 0 is Sunday
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};
void ToLocalCalendar(int64_t calendarSeconds, LocalCalendar& out);
// Seconds since 1970 now.
int64_t ReadCalendarSeconds();

}  // namespace zkf::posix
