/*
 * Checks that the millisecond clock doesn't run backwards, that both clocks share one base, and
 * that seconds since 1970 are split into the right calendar fields. The calendar test sets the
 * process's time zone to UTC and leaves it so.
 */
#include "zkf/core/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, MillisecondsNeverDecrease)
{
    uint64_t previous = zkf::GetMilliseconds();
    for (int i = 0; i < 10000; ++i) {
        uint64_t now = zkf::GetMilliseconds();
        // Equal readings are fine, as many calls fit in one millisecond.
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(Clock, MicrosecondsAgreeWithMilliseconds)
{
    uint64_t ms = zkf::GetMilliseconds();
    uint64_t us = zkf::GetMicroseconds();
    // Milliseconds are read first, so the later microsecond reading can't be behind; up to a
    // second of delay between the two is tolerated.
    EXPECT_GE(us / 1000, ms);
    EXPECT_LT(us / 1000 - ms, 1000u);
}

TEST(Clock, LocalTimeFieldsFollowTheCalendar)
{
    // Pin the zone so the fixed instants below read the same wherever tests run.
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ.
    tzset();
    struct Case {
        int64_t seconds;
        // Month, day of year and day of week count from 0, with Sunday as 0, while the day of the
        // month counts from 1.
        zkf::LocalTime expected;
    };
    const Case cases[] = {
        // 2014-02-01 12:34:56, a Saturday: month 1 is February.
        {1391258096, {2014, 31, 12, 34, 56, 0, 1, 1, 6}},
        // 2012-12-31 23:59:59 of a leap year: day of year 365.
        {1356998399, {2012, 365, 23, 59, 59, 0, 11, 31, 1}},
        // 1970-01-01 00:00:00, a Thursday.
        {0, {1970, 0, 0, 0, 0, 0, 0, 1, 4}},
    };
    for (const Case& c : cases) {
        zkf::LocalTime t{};
        zkf::ToLocalTime(c.seconds, t);
        EXPECT_EQ(t.year, c.expected.year) << c.seconds;
        EXPECT_EQ(t.dayOfYear, c.expected.dayOfYear) << c.seconds;
        EXPECT_EQ(t.hour, c.expected.hour) << c.seconds;
        EXPECT_EQ(t.minute, c.expected.minute) << c.seconds;
        EXPECT_EQ(t.second, c.expected.second) << c.seconds;
        EXPECT_EQ(t.reserved, 0) << c.seconds;
        EXPECT_EQ(t.month, c.expected.month) << c.seconds;
        EXPECT_EQ(t.day, c.expected.day) << c.seconds;
        EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek) << c.seconds;
    }
    zkf::LocalTime now{};
    zkf::GetLocalTime(now);
    // The current time has no fixed answer, so only a lower bound on the year is checked.
    EXPECT_GE(now.year, 2020);
}

}  // namespace
