/*
 * Offers monotonic time for measuring intervals and calendar time broken down into local date
 * fields.
 */
#include "zkf/core/Clock.h"

#include "platform/posix/ClockCalls.h"

namespace zkf {

uint64_t GetMilliseconds()
{
    // Division cuts off the remainder: 1999999 ns gives 1 ms.
    return posix::ReadMonotonicNanoseconds() / 1000000u;
}

uint64_t GetMicroseconds()
{
    return posix::ReadMonotonicNanoseconds() / 1000u;
}

LocalTime& GetLocalTime(LocalTime& out)
{
    return ToLocalTime(posix::ReadCalendarSeconds(), out);
}

LocalTime& ToLocalTime(int64_t calendarSeconds, LocalTime& out)
{
    posix::LocalCalendar local;
    posix::ToLocalCalendar(calendarSeconds, local);
    // Fields are copied unchanged, so their ranges are those of the platform's calendar structure.
    out.year = local.year;
    out.dayOfYear = local.dayOfYear;
    out.hour = local.hour;
    out.minute = local.minute;
    out.second = local.second;
    out.reserved = 0;
    out.month = local.month;
    out.day = local.day;
    out.dayOfWeek = local.dayOfWeek;
    return out;
}

}  // namespace zkf
