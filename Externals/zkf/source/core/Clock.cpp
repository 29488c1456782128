#include "zkf/core/Clock.h"

#include <ctime>

namespace zkf {

namespace {

uint64_t MonotonicNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

}  // namespace

uint64_t GetMilliseconds()
{
    return MonotonicNanoseconds() / 1000000u;
}

uint64_t GetMicroseconds()
{
    return MonotonicNanoseconds() / 1000u;
}

LocalTime& GetLocalTime(LocalTime& out)
{
    return ToLocalTime(int64_t(time(nullptr)), out);
}

LocalTime& ToLocalTime(int64_t calendarSeconds, LocalTime& out)
{
    time_t when = time_t(calendarSeconds);
    tm local{};
    localtime_r(&when, &local);
    out.year = local.tm_year + 1900;
    out.dayOfYear = local.tm_yday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    out.reserved = 0;
    out.month = local.tm_mon;
    out.day = local.tm_mday;
    out.dayOfWeek = local.tm_wday;
    return out;
}

}  // namespace zkf
