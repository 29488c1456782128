/*
 * Checks small text helpers of the service layer: reading HTTP dates as UTC seconds, finding the
 * locate code for a service name, and appending query pairs. The date test changes the process's
 * time zone and wall clock, so it has to put both back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tolmar/BaseServiceManager.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/Lurrow.h"
#include "zktest/ScopedEnv.h"

namespace {

// The clock is installed as a plain function pointer that takes no arguments, so the moment it
// reports has to travel through this global.
int64_t gDateTestNowMs = 0;
int64_t DateTestClock()
{
    return gDateTestNowMs;
}

TEST(ServiceTextTest, HttpDatesAreUtcWhateverTheLocalZoneAndTheMomentOfTheCall)
{
    // Expected values from Python's email.utils.parsedate_to_datetime; the
    // unknown month (which Python rejects) from calendar.timegm with January.
    struct Case {
        const char* text;
        int32_t seconds;
    };
    // The two 2024 dates fall on London's clock changes, when 01:30 local time is skipped in March
    // and occurs twice in October; a conversion through local time would go wrong there. An
    // unknown month counts as January. A text that is no date gives -1, because 0 is a valid
    // moment.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},  {"Mon, 14 Dec 2026 06:00:00 GMT", 1797228000},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},          {"Sat, 29 Feb 2020 23:59:59 GMT", 1583020799},
        {"Sun, 31 Mar 2024 01:30:00 GMT", 1711848600}, {"Sun, 27 Oct 2024 01:30:00 GMT", 1729992600},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", 757846177},  {"", -1},
    };
    // Summer and winter moments of the call, in both hemispheres' sense.
    const int64_t moments[] = {1720000000000, 1734000000000};
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Europe/London"}) {
        const zktest::ScopedEnv tz("TZ", zone);
        // The C library has to be told to read TZ again after the variable changes.
        tzset();
        for (const int64_t moment : moments) {
            gDateTestNowMs = moment;
            tolmar::SetWallClock(&DateTestClock);
            for (const Case& c : cases) {
                EXPECT_EQ(tolmar::ParseHttpDate(c.text), c.seconds) << c.text << " in " << zone;
            }
            tolmar::SetWallClock(nullptr);
        }
    }
    // The last zone's variable has gone out of scope by now, so the library is made to pick up the
    // restored TZ.
    tzset();
    // The working copy is bounded: a longer text is no date.
    const std::string padded = "Sun, 06 Nov 1994 08:49:37 GMT" + std::string(80, ' ');
    // The date has 29 characters and the padded text 109. Cut to 99, it still parses despite the
    // trailing blanks.
    EXPECT_EQ(tolmar::ParseHttpDate(padded.substr(0, 99)), 784111777);
    EXPECT_EQ(tolmar::ParseHttpDate(padded), -1);
}

TEST(ServiceTextTest, LocateCodesFollowTheServiceNames)
{
    struct Case {
        const char* name;
        int32_t code;
    };
    // Names are matched with regard to case, so "Storage" gives 0 like any unknown name.
    // Matchmaker and lobby share one code.
    const Case cases[] = {
        {"auth", 3006},   {"storage", 3007}, {"message", 3008},    {"feeds", 3009},    {"leaderboard", 3010},
        {"social", 3011}, {"asset", 3012},   {"matchmaker", 3013}, {"lobby", 3013},    {"lottery", 3014},
        {"voice", 3015},  {"config", 3016},  {"alert", 3017},      {"schedule", 3018}, {"Storage", 0},
        {"lurrow", 0},    {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolmar::GetLocateRequestCode(c.name), c.code) << c.name;
    }
}

TEST(ServiceQueryTest, PairsAreLeftOutWhenEmpty)
{
    using tolmar::BaseServiceManager;
    // All calls append to the same text, so the final comparison also shows what was left out: an
    // empty value, a zero without the flag, and -3 even with the flag. The value 4000000000 would
    // not fit a signed 32-bit number.
    std::string query;
    BaseServiceManager::AppendQueryParameter("access_token=", query, "a b/c");
    BaseServiceManager::AppendQueryParameter("&empty=", query, "");
    BaseServiceManager::AppendQueryInt("&zero=", query, 0, false);
    BaseServiceManager::AppendQueryInt("&kept=", query, 0, true);
    BaseServiceManager::AppendQueryInt("&negative=", query, -3, true);
    BaseServiceManager::AppendQueryInt("&count=", query, 12, false);
    BaseServiceManager::AppendQueryUnsigned(query, 0, "&none=");
    BaseServiceManager::AppendQueryUnsigned(query, 4000000000u, "&big=");
    EXPECT_EQ(query, "access_token=a%20b%2Fc&kept=0&count=12&big=4000000000");
}

}  // namespace
