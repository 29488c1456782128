/*
 * Checks the zkf formatter in two ways: against literal strings and against the C library's
 * vsnprintf. Format and Reference give both formatters the same variadic signature, so FormatCase
 * can run a table row through either. Where the two differ by design a literal alone decides;
 * where they agree the output must match the C library too. The tests on truncation and locale
 * call zkf::FormatString directly, because they need a buffer of their own.
 */
#include "zkf/core/StringUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

// Formats are built at run time in the tables below on purpose.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The length check holds only for text shorter than 512 bytes, since the formatter returns the
// full length even when it cuts the output. A longer expected text needs a direct call with a
// bigger buffer.
std::string Format(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    int length = zkf::FormatStringV(buffer, sizeof(buffer), format, args);
    va_end(args);
    EXPECT_EQ(size_t(length), strlen(buffer)) << format;
    return buffer;
}

std::string Reference(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Reference(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// The index is the exponent: entry 3 is 1000, so a remainder by entry p has at most p digits.
constexpr unsigned long long kPowersOfTenForTests[] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

// One conversion with one argument of a given kind.
enum class Arg { Int, Double, String, None };

// One table row. kind picks which of i, d and s is passed on; the other two are filler.
struct Case {
    const char* format;
    Arg kind;
    int i;
    double d;
    // Null belongs only in rows for the framework, which prints <NULL>; for the C library's %s it
    // is undefined.
    const char* s;
    const char* expected;
};

// A variadic call fixes its argument types at compile time, so each kind needs a call of its own.
std::string FormatCase(const Case& c, std::string (*formatter)(const char*, ...))
{
    switch (c.kind) {
    case Arg::Int:
        return formatter(c.format, c.i);
    case Arg::Double:
        return formatter(c.format, c.d);
    case Arg::String:
        return formatter(c.format, c.s);
    case Arg::None:
        break;
    }
    return formatter(c.format);
}

// The conversion table's own edge cases, exactly as the framework prints them.
// Several differ from the C library on purpose ("%e" prints fixed, "%.0f" of
// 2.5 rounds half up, "%q" vanishes without taking its argument).
const Case kFrameworkCases[] = {
    {"%5d", Arg::Int, 42, 0, nullptr, "   42"},
    {"%-5d|", Arg::Int, 42, 0, nullptr, "42   |"},
    {"%05d", Arg::Int, -42, 0, nullptr, "-0042"},
    {"%.3d", Arg::Int, 7, 0, nullptr, "007"},
    {"%+d", Arg::Int, 5, 0, nullptr, "+5"},
    {"% d", Arg::Int, 5, 0, nullptr, " 5"},
    {"%.2f", Arg::Double, 0, 3.14159, nullptr, "3.14"},
    {"%8.3f", Arg::Double, 0, -2.5, nullptr, "  -2.500"},
    {"%.0f", Arg::Double, 0, 2.5, nullptr, "3"},
    {"%f", Arg::Double, 0, 1.9999999, nullptr, "2.000000"},
    {"%e", Arg::Double, 0, 1500.0, nullptr, "1500.000000"},
    {"%E", Arg::Double, 0, 1500.0, nullptr, "1500.000000"},
    {"%g", Arg::Double, 0, 0.5, nullptr, "0.500000"},
    {"%G", Arg::Double, 0, 0.5, nullptr, "0.500000"},
    {"%x", Arg::Int, 255, 0, nullptr, "ff"},
    {"%X", Arg::Int, 255, 0, nullptr, "FF"},
    {"%o", Arg::Int, 8, 0, nullptr, "10"},
    {"%hd", Arg::Int, 65535, 0, nullptr, "-1"},
    {"%hu", Arg::Int, 65536 + 7, 0, nullptr, "7"},
    {"%hhd", Arg::Int, 255, 0, nullptr, "-1"},
    {"%s", Arg::String, 0, 0, nullptr, "<NULL>"},
    {"%.3s", Arg::String, 0, 0, "abcdef", "abc"},
    {"%5.1s", Arg::String, 0, 0, "xyz", "    x"},
    {"%-5s|", Arg::String, 0, 0, "ab", "ab   |"},
    {"%q%d", Arg::Int, 7, 0, nullptr, "7"},
    {"a%wbc", Arg::None, 0, 0, nullptr, "ac"},
    {"a%w", Arg::None, 0, 0, nullptr, "a"},
    {"%5%|", Arg::None, 0, 0, nullptr, "%|"},
    {"%5c|", Arg::Int, 'A', 0, nullptr, "A|"},
    {"%c", Arg::Int, 0x141, 0, nullptr, "A"},
    // Zero padding goes between the sign and the digits, precision or not.
    {"%08.3d", Arg::Int, -7, 0, nullptr, "-0000007"},
    {"%010.2f", Arg::Double, 0, -3.14159, nullptr, "-000003.14"},
    {"%-8.2f|", Arg::Double, 0, 1.5, nullptr, "1.50    |"},
    {"%+.1f", Arg::Double, 0, 0.25, nullptr, "+0.3"},
    {"% .1f", Arg::Double, 0, 1.0, nullptr, " 1.0"},
    {"%f", Arg::Double, 0, -0.0, nullptr, "0.000000"},
    // Precision stops at 9 fraction digits.
    {"%.12f", Arg::Double, 0, 0.5, nullptr, "0.500000000"},
    // The value 0 keeps its digit even with precision 0.
    {"%.0d", Arg::Int, 0, 0, nullptr, "0"},
    // Integers stop at 24 digits.
    {"%.30d", Arg::Int, 1, 0, nullptr, "000000000000000000000001"},
    // The format ends in the middle of a conversion.
    {"ab%-05", Arg::None, 0, 0, nullptr, "ab"},
    {"ab%.", Arg::None, 0, 0, nullptr, "ab"},
};

// Uses literals only, because the C library prints some rows differently: it rounds the exact tie
// 2.5 to the even 2. Narrowing shows in %hd, where 65535 keeps its low 16 bits and reads as -1,
// and in %c, where 0x141 keeps 0x41, an A.
TEST(FormatString, FollowsTheConversionTable)
{
    for (const Case& c : kFrameworkCases) {
        EXPECT_EQ(FormatCase(c, Format), c.expected) << c.format;
    }
}

// Conversions where the framework and the C library agree must print the
// same text; the expected column documents the common result.
const Case kCommonCases[] = {
    {"%d", Arg::Int, 0, 0, nullptr, "0"},
    {"%d", Arg::Int, -2147483647 - 1, 0, nullptr, "-2147483648"},
    {"%i", Arg::Int, 2147483647, 0, nullptr, "2147483647"},
    {"%u", Arg::Int, -1, 0, nullptr, "4294967295"},
    {"%x", Arg::Int, -1, 0, nullptr, "ffffffff"},
    {"%#x", Arg::Int, 0, 0, nullptr, "0"},
    {"%o", Arg::Int, 511, 0, nullptr, "777"},
    {"%5d", Arg::Int, 42, 0, nullptr, "   42"},
    {"%-5d|", Arg::Int, 42, 0, nullptr, "42   |"},
    {"%05d", Arg::Int, -42, 0, nullptr, "-0042"},
    {"%.3d", Arg::Int, 7, 0, nullptr, "007"},
    {"%+d", Arg::Int, 5, 0, nullptr, "+5"},
    {"%+d", Arg::Int, -5, 0, nullptr, "-5"},
    {"% d", Arg::Int, 5, 0, nullptr, " 5"},
    {"%-+6d|", Arg::Int, 5, 0, nullptr, "+5    |"},
    {"%6.3x", Arg::Int, 10, 0, nullptr, "   00a"},
    {"%hd", Arg::Int, 65535, 0, nullptr, "-1"},
    {"%hhu", Arg::Int, 258, 0, nullptr, "2"},
    {"%.2f", Arg::Double, 0, 3.14159, nullptr, "3.14"},
    {"%8.3f", Arg::Double, 0, -2.5, nullptr, "  -2.500"},
    {"%f", Arg::Double, 0, 1.9999999, nullptr, "2.000000"},
    {"%f", Arg::Double, 0, 0.0, nullptr, "0.000000"},
    {"%.1f", Arg::Double, 0, 0.96, nullptr, "1.0"},
    {"%.3f", Arg::Double, 0, 4294967295.0, nullptr, "4294967295.000"},
    {"%010.2f", Arg::Double, 0, -3.14159, nullptr, "-000003.14"},
    {"%-8.2f|", Arg::Double, 0, 1.5, nullptr, "1.50    |"},
    {"%s", Arg::String, 0, 0, "hello", "hello"},
    {"%.3s", Arg::String, 0, 0, "abcdef", "abc"},
    {"%5.1s", Arg::String, 0, 0, "xyz", "    x"},
    {"%-5s|", Arg::String, 0, 0, "ab", "ab   |"},
    {"%c", Arg::Int, 'z', 0, nullptr, "z"},
    {"%-05d|", Arg::Int, 42, 0, nullptr, "42   |"},
    {"%+u", Arg::Int, 5, 0, nullptr, "5"},
    {"% x", Arg::Int, 255, 0, nullptr, "ff"},
    {"100%%", Arg::None, 0, 0, nullptr, "100%"},
    {"plain text", Arg::None, 0, 0, nullptr, "plain text"},
};

// The C library confirms that each literal is right. For example, %6.3x of 10 becomes a, then 00a
// by its precision, then gets three spaces in front by its width.
TEST(FormatString, AgreesWithTheCLibraryWhereTheyOverlap)
{
    for (const Case& c : kCommonCases) {
        const std::string ours = FormatCase(c, Format);
        EXPECT_EQ(ours, c.expected) << c.format;
        EXPECT_EQ(ours, FormatCase(c, Reference)) << c.format;
    }
}

// Decimal ties are rarely doubles: the stored value lies just below or just
// above the tie, and rounding follows the stored value, as the C library's
// does. Exact binary ties (2.5, 0.125) are the one place the two differ.
struct NearTieCase {
    int precision;
    double value;
    const char* expected;
};

const NearTieCase kNearTieCases[] = {
    {1, 0.15, "0.1"},                  // 0.1499999999999999944...
    {1, 2.45, "2.5"},                  // 2.4500000000000001776...
    {2, 1.005, "1.00"},                // 1.0049999999999998934...
    {2, 0.115, "0.12"},                // 0.1150000000000000049...
    {3, 1.0005, "1.000"},              // 1.0004999999999999449...
    {3, 8.1235, "8.123"},              // 8.1234999999999999431...
    {4, 2.62635, "2.6263"},            // 2.6263499999999999623...
    {5, 0.000015, "0.00002"},          // 0.0000150000000000000003...
    {6, 3.1415935, "3.141593"},        // 3.1415934999999999277...
    {7, 0.12345665, "0.1234567"},      // 0.1234566500000000011...
    {8, 42.123456785, "42.12345679"},  // 42.123456785000001900...
    {9, 1.0000000005, "1.000000001"},  // 1.0000000005000000413...
    {9, 0.9999999995, "0.999999999"},  // 0.9999999994999999586...
};

// Rounding must look at the stored value, not at a scaled copy. In double arithmetic 0.15 * 10
// gives exactly 1.5, which would round up to 0.2, while the stored 0.15 lies below the tie and has
// to print 0.1.
TEST(FormatString, RoundsTheStoredValueNotATieItIsNear)
{
    for (const NearTieCase& c : kNearTieCases) {
        const std::string ours = Format("%.*f", c.precision, c.value);
        EXPECT_EQ(ours, c.expected) << c.precision << " " << c.value;
        EXPECT_EQ(ours, Reference("%.*f", c.precision, c.value)) << c.precision << " " << c.value;
        EXPECT_EQ(Format("%.*f", c.precision, -c.value), Reference("%.*f", c.precision, -c.value)) << c.value;
    }
}

// Many ties at every precision, with the doubles on either side of each:
// none is an exact binary tie (its last two digits are never 25 or 75), so
// the C library's text is the expected one.
TEST(FormatString, AgreesWithTheCLibraryBesideDecimalTies)
{
    // The fixed seed repeats the same cases on every run, and the C++ standard fixes the
    // generator's sequence for all libraries.
    std::mt19937_64 rng(16);
    for (int precision = 1; precision <= 9; ++precision) {
        for (int i = 0; i < 300; ++i) {
            // Cycles through three sizes of integer part: 0 (a remainder by 1), up to 999, and up
            // to 3999999999.
            const unsigned long long integer = rng() % (i % 3 == 0 ? 1u : i % 3 == 1 ? 1000u : 4000000000u);
            // With precision p the tie is N / 10^(p+1), which a double can hold exactly only if
            // 5^(p+1) divides N. For p of 1 or more, 25 then divides N, and such an N ending in 5
            // ends in 25 or 75.
            unsigned long long digits = rng() % kPowersOfTenForTests[precision];
            // The digit before the final 5 is never 2 or 7.
            if (digits % 10 == 2 || digits % 10 == 7) {
                digits += 1;
                digits %= kPowersOfTenForTests[precision];
            }
            char tie[48];
            // Pads the digits to the full precision and appends the deciding 5: integer 12,
            // precision 3 and digits 7 give 12.0075.
            snprintf(tie, sizeof tie, "%llu.%0*llu5", integer, precision, digits);
            const double nearest = strtod(tie, nullptr);
            // The tie is above 0 and below 1e10, so these targets give the next double down and
            // the next one up, which may round differently.
            for (double value : {nearest, std::nextafter(nearest, 0.0), std::nextafter(nearest, 1e10)}) {
                ASSERT_EQ(Format("%.*f", precision, value), Reference("%.*f", precision, value))
                    << tie << " at " << precision;
            }
        }
    }
}

TEST(FormatString, SixtyFourBitArgumentsKeepTheirWidth)
{
    // Too big for 32 bits: a formatter that kept only the low half would print 705032704.
    const long long big = 5000000000LL;
    EXPECT_EQ(Format("%lld", big), "5000000000");
    EXPECT_EQ(Format("%lld", -big), "-5000000000");
    EXPECT_EQ(Format("%ld|%d", long(big), 3), "5000000000|3");
    EXPECT_EQ(Format("%llu", ~0ULL), "18446744073709551615");
    EXPECT_EQ(Format("%llx", 0x123456789abcdefULL), "123456789abcdef");
    // Written as a subtraction because 9223372036854775808 does not fit a long long. Plain
    // negation would overflow on this value.
    EXPECT_EQ(Format("%lld", (-9223372036854775807LL - 1)), "-9223372036854775808");
    EXPECT_EQ(Format("%zu", size_t(1) << 40), "1099511627776");
    EXPECT_EQ(Format("%jd|%td", intmax_t(-1) << 33, ptrdiff_t(1) << 35), "-8589934592|34359738368");
    // A message in the framework's own shape: the 64-bit value comes last.
    EXPECT_EQ(Format("SetProperty %s -> %lld", "speed", big), "SetProperty speed -> 5000000000");
}

TEST(FormatString, PointersPrintAsBareHex)
{
    void* p = reinterpret_cast<void*>(uintptr_t(0x7fff12345678ULL));
    EXPECT_EQ(Format("%p|%d", p, 1), "7fff12345678|1");
    EXPECT_EQ(Format("%p", static_cast<void*>(nullptr)), "0");
}

TEST(FormatString, LargeAndSpecialFloatsUseTheRunTime)
{
    struct FloatCase {
        const char* format;
        double value;
    };
    const FloatCase cases[] = {
        {"%f", 3e9},        {"%f", 4294967296.0}, {"%.2f", -1e20},    {"%12.1f", 1e15},    {"%e", 1e300},
        {"%015.3f", -5e10}, {"%f", 1.0 / 0.0},    {"%f", -1.0 / 0.0}, {"%8f|", 0.0 / 0.0},
    };
    for (const FloatCase& c : cases) {
        // The framework prints %e in fixed notation, so that row's reference uses %f. Whether NaN
        // shows a sign is left to the C library.
        std::string expected = Reference(c.format[1] == 'e' ? "%f" : c.format, c.value);
        EXPECT_EQ(Format(c.format, c.value), expected) << c.format << " " << c.value;
    }
    EXPECT_EQ(Format("%f", 3e9), "3000000000.000000");
    // Infinity is never padded with zeros.
    EXPECT_EQ(Format("%06f", 1.0 / 0.0), "   inf");
}

TEST(FormatString, OtherFloatingConversionsKeepTheArgumentsInStep)
{
    // Here %a and %A print fixed, not hexadecimal. The final string checks that each conversion
    // before it took its double.
    EXPECT_EQ(Format("%F|%a|%A|%s", 1.5, 0.25, 2.0, "next"), "1.500000|0.250000|2.000000|next");
}

TEST(FormatString, LongDoubleArgumentsAreRead)
{
    // A long double must be fetched with its own type; the 9 checks that the next argument is
    // still found.
    EXPECT_EQ(Format("%Lf|%d", 2.25L, 9), "2.250000|9");
}

TEST(FormatString, StarTakesWidthAndPrecisionFromArguments)
{
    EXPECT_EQ(Format("%*d", 5, 42), "   42");
    EXPECT_EQ(Format("%-*d|", 4, 1), "1   |");
    EXPECT_EQ(Format("%*d|", -4, 1), "1   |");
    // 2.25 is an exact binary tie, so half-up gives 2.3 where the C library prints 2.2.
    EXPECT_EQ(Format("%.*f", 1, 2.25), "2.3");
    EXPECT_EQ(Format("%.*s", 2, "abc"), "ab");
    // A negative precision counts as none, so the whole string is printed.
    EXPECT_EQ(Format("%.*s", -1, "abc"), "abc");
}

TEST(FormatString, PercentNStoresNothing)
{
    int count = -1;
    short shortCount = -1;
    // Each %n must still take its pointer from the argument list, or %d would not reach the 5.
    EXPECT_EQ(Format("ab%ncd%hn%d", &count, &shortCount, 5), "abcd5");
    EXPECT_EQ(count, -1);
    EXPECT_EQ(shortCount, -1);
}

TEST(FormatString, StringPrecisionNeverReadsPastIt)
{
    // Not terminated: only the first three characters may be read.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(Format("%.3s", unterminated), "xyz");
}

TEST(FormatString, TruncatesAndReturnsTheFullLength)
{
    char buffer[5];
    memset(buffer, '#', sizeof(buffer));
    // The full text needs 11 characters; the 5 bytes hold 4 of them and the terminator.
    EXPECT_EQ(zkf::FormatString(buffer, sizeof(buffer), "%s", "hello world"), 11);
    EXPECT_STREQ(buffer, "hell");

    char one[1] = {'#'};
    EXPECT_EQ(zkf::FormatString(one, sizeof(one), "%d", 12345), 5);
    EXPECT_EQ(one[0], '\0');

    char untouched[2] = {'#', '#'};
    EXPECT_EQ(zkf::FormatString(untouched, 0, "%s", "abc"), 3);
    EXPECT_EQ(untouched[0], '#');

    // A null buffer is allowed with size 0, which only measures: 5 columns plus 3 characters make
    // 8.
    EXPECT_EQ(zkf::FormatString(nullptr, 0, "%5d%s", 1, "xyz"), 8);

    // Padding past the end is counted, not stored.
    char small[4];
    EXPECT_EQ(zkf::FormatString(small, sizeof(small), "%100d", 1), 100);
    EXPECT_STREQ(small, "   ");
}

TEST(FormatString, EmptyFormatEmptiesTheBuffer)
{
    // The old text would show through if empty output wrote no terminator.
    char buffer[8] = "stale";
    EXPECT_EQ(zkf::FormatString(buffer, sizeof(buffer), "%s", ""), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(FormatString, LargeFloatsUseAPointWhateverTheProcessLocale)
{
    // Copied, because a later setlocale call may overwrite the text behind the returned pointer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale returns null and changes nothing. The comma is checked too, as a locale
    // with a point would prove nothing.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr || std::localeconv()->decimal_point[0] != ',') {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    char buffer[64];
    // Beyond 2^32 the formatter hands the value to the C library.
    zkf::FormatString(buffer, sizeof(buffer), "%.2f|%.1f", 3e9, 2.5);
    // Restored before the check, so that later comparisons with vsnprintf see the usual decimal
    // point again.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_STREQ(buffer, "3000000000.00|2.5");
}

}  // namespace
