#pragma once

#include <cstdint>

namespace zkf {

// Broken-down local date and time, in the field order reports expect.
struct LocalTime {
    int32_t year;       // full year, e.g. 2014
    int32_t dayOfYear;  // 0..365
    int32_t hour;       // 0..23
    int32_t minute;     // 0..59
    int32_t second;     // 0..60
    int32_t reserved;   // always 0
    int32_t month;      // 0..11, 0 is January
    int32_t day;        // 1..31
    int32_t dayOfWeek;  // 0..6, 0 is Sunday
};

// Monotonic clocks. The origin is arbitrary: only differences mean anything.
uint64_t GetMilliseconds();
uint64_t GetMicroseconds();

// Fills `out` with the current local time and returns it.
LocalTime& GetLocalTime(LocalTime& out);

// The local time of a calendar time (seconds since 1970) in the process's zone.
LocalTime& ToLocalTime(int64_t calendarSeconds, LocalTime& out);

}  // namespace zkf
