/*
 * Reads the system's monotonic and calendar clocks and splits calendar seconds into local date
 * fields.
 */
#include "platform/posix/ClockCalls.h"

#include <ctime>

namespace zkf::posix {

uint64_t ReadMonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void ToLocalCalendar(int64_t calendarSeconds, LocalCalendar& out)
{
    time_t when = time_t(calendarSeconds);
    tm local{};
    localtime_r(&when, &local);
    // tm_year counts from 1900, so 126 becomes 2026; tm_mon already starts at 0.
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon;
    out.day = local.tm_mday;
    out.dayOfYear = local.tm_yday;
    out.dayOfWeek = local.tm_wday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
}

int64_t ReadCalendarSeconds()
{
    return int64_t(time(nullptr));
}

}  // namespace zkf::posix
