#pragma once

#include <cstdint>

namespace swfcore::platform {

// A moment broken down in the process's time zone, in the C library's
// units: years since 1900, months from 0, days of the week from Sunday = 0.
struct LocalTime {
    int32_t yearsSince1900 = 0;
    int32_t month = 0;
    int32_t dayOfMonth = 1;
    int32_t dayOfWeek = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC in local time; false when the C
// library cannot represent the moment (out of its year range).
bool local_time(int64_t secondsSinceEpoch, LocalTime& out);

}  // namespace swfcore::platform
