/*
 * Pins down the exact results of the string helpers: searching, bounded copying and appending,
 * case folding, formatting and conversion to text. Most checks call one helper with literals and
 * compare both the return value and the buffer, as truncation and range ends are where the helpers
 * differ from their C library counterparts. Buffers are prefilled with a marker character where a
 * write past the limit has to show. The conversions to text go through one template helper and
 * must not depend on the global locale.
 */
#include "zkf/core/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <string>

namespace {

// Declared apart from its definition because GCC does not accept the attribute on a definition. It
// makes the compiler check the arguments, from the fifth on, against the format in the fourth.
std::string CallVsnprintf(char* dst, size_t capacity, size_t count, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

std::string CallVsnprintf(char* dst, size_t capacity, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    zkf::Vsnprintf(dst, capacity, count, format, args);
    va_end(args);
    // The string is built up to the terminator, so this relies on Vsnprintf having ended the text
    // inside dst.
    return dst;
}

TEST(StringUtils, StristrFindsWithoutRegardToCase)
{
    const char* text = "hello world";
    EXPECT_EQ(zkf::Stristr(text, "WORLD"), text + 6);
    EXPECT_EQ(zkf::Stristr(text, "Hello"), text);
    EXPECT_EQ(zkf::Stristr(text, "lO w"), text + 3);
    EXPECT_EQ(zkf::Stristr(text, ""), text);
    EXPECT_EQ(zkf::Stristr(text, "worlds"), nullptr);
    EXPECT_EQ(zkf::Stristr("", "a"), nullptr);
    EXPECT_EQ(zkf::Stristr("aaab", "AAB"), static_cast<const char*>("aaab") + 1);
}

TEST(StringUtils, StrLenBoundedStopsAtTheLimit)
{
    // The terminator is counted, so "abc" gives 4 and an empty string 1. A result equal to the
    // limit is ambiguous: with limit 4 the terminator was the last unit seen, with limit 3 it was
    // never reached.
    EXPECT_EQ(zkf::StrLenBounded("abc", 10), 4u);
    EXPECT_EQ(zkf::StrLenBounded("abc", 4), 4u);
    EXPECT_EQ(zkf::StrLenBounded("abc", 3), 3u);
    EXPECT_EQ(zkf::StrLenBounded("", 5), 1u);
    // No terminator exists here, so reading beyond the limit would leave the array.
    const char unterminated[2] = {'x', 'y'};
    EXPECT_EQ(zkf::StrLenBounded(unterminated, 2), 2u);
}

TEST(StringUtils, StrcatBoundedAlwaysTerminatesInside)
{
    struct Case {
        const char* start;
        const char* add;
        size_t capacity;
        const char* expected;
        bool truncated;
    };
    // The capacity includes the terminator: 5 leaves room for "abcd" out of "ab" + "cdef", and the
    // result is true because text was lost. Filling the buffer exactly, as "ab" + "c" in 4 does,
    // is not truncation.
    const Case cases[] = {
        {"ab", "cd", 8, "abcd", false}, {"ab", "cdef", 5, "abcd", true}, {"ab", "c", 4, "abc", false},
        {"abc", "d", 4, "abc", true},   {"", "", 1, "", false},          {"ab", "", 3, "ab", false},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The marker at index capacity must survive. The start text with its terminator fits each
        // capacity, so strcpy does not disturb it.
        memset(buffer, '#', sizeof(buffer));
        strcpy(buffer, c.start);
        EXPECT_EQ(zkf::StrcatBounded(buffer, c.capacity, c.add), c.truncated) << c.start << "+" << c.add;
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
    }
    // A destination without a terminator inside the capacity is ended there.
    char full[4] = {'w', 'x', 'y', 'z'};
    EXPECT_TRUE(zkf::StrcatBounded(full, sizeof(full), "a"));
    EXPECT_STREQ(full, "wxy");
}

TEST(StringUtils, StrcpySafeCopiesWithinTheCapacity)
{
    char buffer[6];
    memset(buffer, '#', sizeof(buffer));
    // Truncation is not reported: the result is 0 although only "abc" fits in 4.
    EXPECT_EQ(zkf::StrcpySafe(buffer, 4, "abcdef"), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    // The last argument limits the characters copied, and a source that ends sooner wins, as "a"
    // with 5 shows.
    EXPECT_EQ(zkf::StrcpySafe(buffer, sizeof(buffer), "abcdef", 2), 0);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(zkf::StrcpySafe(buffer, sizeof(buffer), "a", 5), 0);
    EXPECT_STREQ(buffer, "a");
    buffer[0] = '#';
    // With capacity 0 there is no room even for a terminator, so the buffer stays untouched.
    EXPECT_EQ(zkf::StrcpySafe(buffer, 0, "abc"), 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST(StringUtils, WideStricmpComparesUpperCasedUnits)
{
    const uint16_t abc[] = {'a', 'b', 'c', 0};
    const uint16_t ABC[] = {'A', 'B', 'C', 0};
    const uint16_t abd[] = {'a', 'b', 'd', 0};
    const uint16_t ab[] = {'a', 'b', 0};
    const uint16_t wide[] = {'a', 0x00e9, 0};  // e acute is not folded
    const uint16_t wideUpper[] = {'A', 0x00c9, 0};
    EXPECT_EQ(zkf::WideStricmp(abc, ABC), 0);
    // The result is exactly -1, 0 or 1, not a difference.
    EXPECT_EQ(zkf::WideStricmp(abc, abd), -1);
    EXPECT_EQ(zkf::WideStricmp(abd, ABC), 1);
    // The shorter string sorts first, since its terminator 0 is below any letter.
    EXPECT_EQ(zkf::WideStricmp(ab, abc), -1);
    EXPECT_EQ(zkf::WideStricmp(abc, ab), 1);
    EXPECT_EQ(zkf::WideStricmp(wide, wideUpper), 1);
}

TEST(StringUtils, ToLowerRangeClampsAndReportsTheEnd)
{
    struct Case {
        const char* text;
        int from;
        int to;
        const char* expected;
        int result;
    };
    // Both ends are inclusive and the result is the index after the last one handled: 1 to 3
    // returns 4. A negative end means the last character, and ends outside the text are clamped.
    // When nothing is converted the clamped end itself comes back: 2 for the range 4 to 2, -1 for
    // the empty text.
    const Case cases[] = {
        {"ABCDEF", 1, 3, "AbcdEF", 4}, {"ABCDEF", 2, -1, "ABcdef", 6}, {"ABCDEF", 0, 100, "abcdef", 6},
        {"ABCDEF", 4, 2, "ABCDEF", 2}, {"ABC", -5, 0, "aBC", 1},       {"", 0, -1, "", -1},
    };
    for (const Case& c : cases) {
        char buffer[16];
        strcpy(buffer, c.text);
        EXPECT_EQ(zkf::ToLowerRange(buffer, c.from, c.to), c.result) << c.text << " " << c.from;
        EXPECT_STREQ(buffer, c.expected);
        std::string s = c.text;
        EXPECT_EQ(zkf::ToLowerRange(s, c.from, c.to), c.result);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(StringUtils, CaseHelpers)
{
    EXPECT_EQ(zkf::ToUpper('a'), 'A');
    EXPECT_EQ(zkf::ToUpper('z'), 'Z');
    EXPECT_EQ(zkf::ToUpper('A'), 'A');
    // '{' directly follows 'z' in ASCII, so this guards the upper bound of the letter range.
    EXPECT_EQ(zkf::ToUpper('{'), '{');
    EXPECT_EQ(zkf::ToUpper(0xe9), 0xe9);
    EXPECT_EQ(zkf::ToLower('Q'), 'q');
    EXPECT_EQ(zkf::ToLower('1'), '1');
    // A signed char above 127 passes through instead of reaching tolower.
    EXPECT_EQ(zkf::ToLower(-23), -23);
    EXPECT_EQ(zkf::Stricmp("Track", "tRACK"), 0);
    // Compared by raw codes, 'a' (97) would sort after 'B' (66); folding puts it before.
    EXPECT_LT(zkf::Stricmp("a", "B"), 0);
    EXPECT_EQ(zkf::Strnicmp("TownA", "townB", 4), 0);
    EXPECT_NE(zkf::Strnicmp("TownA", "townB", 5), 0);
}

TEST(StringUtils, RunTimeWrappers)
{
    char text[] = "a/b/c";
    EXPECT_EQ(zkf::Strrchr(text, '/'), text + 3);
    EXPECT_EQ(zkf::Strchr(text, '/'), text + 1);
    EXPECT_EQ(zkf::Strstr(text, "b/"), text + 2);
    EXPECT_EQ(zkf::Strlen(text), 5u);
    EXPECT_EQ(zkf::Strlen(""), 0u);
    EXPECT_EQ(zkf::Memchr(text, 'c', 5), text + 4);
    // The 'c' sits at index 4, just outside the first 4 bytes.
    EXPECT_EQ(zkf::Memchr(text, 'c', 4), nullptr);

    char dst[8];
    // The tighter limit wins. The count of 3 leaves out the terminator and gives three digits,
    // while the capacity of 4 includes it and gives three letters.
    EXPECT_EQ(CallVsnprintf(dst, sizeof(dst), 3, "%d", 123456), "123");
    EXPECT_EQ(CallVsnprintf(dst, 4, 100, "%s", "abcdef"), "abc");
}

// The hooks write nothing to their arguments, so a caller has to initialise the figures before
// asking.
TEST(StringUtils, StatisticsHooksLeaveTheFiguresAlone)
{
    uint64_t a = 11, b = 22;
    zkf::QueryProcessMemory(&a, &b);
    zkf::QueryGpuMemory(&a, &b);
    zkf::QueryCpuTime(&a, &b);
    EXPECT_EQ(a, 11u);
    EXPECT_EQ(b, 22u);
}

template <typename T>
std::string Text(const T& value)
{
    // The old content proves that ToText replaces the output instead of appending to it.
    std::string out = "stale";
    EXPECT_EQ(zkf::ToText(value, out), 0);
    return out;
}

TEST(ToText, ConvertsEveryInstance)
{
    EXPECT_EQ(Text(int32_t(-42)), "-42");
    EXPECT_EQ(Text(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(Text(uint32_t(4294967295u)), "4294967295");
    EXPECT_EQ(Text(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(Text(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    // Floating-point values keep six significant digits, so 1234567.0 becomes 1.23457e+06 and 0.1f
    // hides its rounding error.
    EXPECT_EQ(Text(3.14159265), "3.14159");
    EXPECT_EQ(Text(1e20), "1e+20");
    EXPECT_EQ(Text(0.5f), "0.5");
    EXPECT_EQ(Text(0.1f), "0.1");
    EXPECT_EQ(Text(1234567.0), "1.23457e+06");
    EXPECT_EQ(Text(true), "true");
    EXPECT_EQ(Text(false), "false");
    EXPECT_EQ(Text(std::string("say \"hi\"")), "\"say \"hi\"\"");
    // Without the cast T would be deduced as a character array, and the pointer conversion would
    // not be the one tested.
    EXPECT_EQ(Text(static_cast<const char*>("track")), "\"track\"");
    EXPECT_EQ(Text(static_cast<const char*>(nullptr)), "\"\"");
    char mutableText[] = "x";
    EXPECT_EQ(Text(static_cast<char*>(mutableText)), "\"x\"");
}

// A user locale with a decimal comma and digit grouping.
class CommaPunctuation : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character value 3 asks for groups of three digits, so a stream using this locale would
    // print 1.234.567 and 2,5.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ToText, IgnoresTheGlobalLocale)
{
    // The locale takes ownership of the facet, so there is no delete. The old locale is restored
    // before the comparisons, which keeps any failure message out of the test locale.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunctuation));
    const std::string integer = Text(int64_t(1234567));
    const std::string real = Text(2.5);
    std::locale::global(previous);
    EXPECT_EQ(integer, "1234567");
    EXPECT_EQ(real, "2.5");
}

}  // namespace
