/*
 * Pins down the string helpers of the core library: wildcard matching with escapes, ASCII
 * lowercasing, integer formatting and the search for a last character. Matching is driven by a
 * table whose rows also say whether an error must be logged, which a recording logger observes.
 * The other tests concentrate on the edges of the input range.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "RecordingLogger.h"
#include "tessel/core/StringFunctions.h"

namespace {

using namespace tessel::core;

struct PatternCase {
    const char* pattern;
    const char* text;
    bool matches;
    bool invalid;  // the invalid-pattern message is logged
};

// Backslashes are doubled by C++, so "a\\*b" is the pattern a\*b, where the star is literal. Rows
// such as "*a" on "aa" and "*ab" on "aab" need the star to try again after a first partial match
// fails. An unknown escape or a trailing backslash makes the pattern invalid, and the result is
// then no match.
const PatternCase kPatternCases[] = {
    {"*", "", true, false},
    {"*", "anything", true, false},
    {"", "", true, false},
    {"", "a", false, false},
    {"a", "", false, false},
    {"a*c", "abc", true, false},
    {"a*c", "ac", true, false},
    {"a*c", "abbbc", true, false},
    {"a*c", "ab", false, false},
    {"a?c", "abc", true, false},
    {"a?c", "ac", false, false},
    {"*.bdae", "x.bdae", true, false},
    {"*.bdae", ".bdae", true, false},
    {"*.bdae", "x.bdaex", false, false},
    {"a\\*b", "a*b", true, false},
    {"a\\*b", "axb", false, false},
    {"a\\?b", "a?b", true, false},
    {"a\\\\b", "a\\b", true, false},
    {"\\n\\r\\t", "\n\r\t", true, false},
    {"*\\t", "x\t", true, false},
    {"ab*", "ab", true, false},
    {"*a", "ba", true, false},
    {"*a", "aa", true, false},
    {"*a", "ab", false, false},
    {"a**b", "axxb", true, false},
    {"*b*d", "abcbxd", true, false},
    {"*ab", "aab", true, false},
    {"Abc", "abc", false, false},
    {"a\\qb", "aqb", false, true},
    {"*\\q", "xq", false, true},
    {"a\\", "a\\", false, true},
    // An invalid escape is only found when matching reaches it.
    {"x\\q", "abc", false, false},
};

TEST(StringFunctionsTest, MatchesPatternTable)
{
    for (const PatternCase& c : kPatternCases) {
        // A new recorder for each row keeps messages of earlier rows out of the count.
        tesseltest::RecordingLogger logger;
        EXPECT_EQ(matchesPattern(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
        if (!c.invalid) {
            EXPECT_TRUE(logger.messages.empty()) << c.pattern;
            continue;
        }
        // Exactly one message is expected, even for "*\\q", where a star could bring the matcher
        // to the bad escape at several text positions.
        ASSERT_EQ(logger.messages.size(), 1u) << c.pattern;
        EXPECT_EQ(logger.messages[0].text,
                  std::string("tessel::core::matchesPattern:: invalid pattern - \"") + c.pattern + "\"");
        EXPECT_EQ(logger.messages[0].level, tessel::ELL_ERROR);
    }
}

TEST(StringFunctionsTest, MakeLowerChangesOnlyAToZ)
{
    // The characters @ and [ surround A to Z, and ` and { surround a to z, so a range that is off
    // by one shows up. Bytes from 0x80 up must stay as they are.
    std::string text = "AZaz@[`{09 \x80\xC4\xFF";
    makeLower(text);
    EXPECT_EQ(text, "azaz@[`{09 \x80\xC4\xFF");

    char buffer[] = "Data/Textures/ROAD.PNG";
    makeLower(buffer);
    EXPECT_STREQ(buffer, "data/textures/road.png");
}

// INT32_MIN is the delicate value: its magnitude does not fit in an int32_t, so negating it before
// formatting would overflow.
TEST(StringFunctionsTest, IntToStringCoversTheWholeRange)
{
    const struct {
        int32_t value;
        const char* text;
        const wchar_t* wide;
    } cases[] = {
        {0, "0", L"0"},
        {-1, "-1", L"-1"},
        {1234567, "1234567", L"1234567"},
        {INT32_MAX, "2147483647", L"2147483647"},
        {INT32_MIN, "-2147483648", L"-2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(intToString(c.value), c.text);
        EXPECT_EQ(intToWideString(c.value), c.wide);
    }
    // Ten digits and the sign; a terminator counted into the length would make it 12.
    EXPECT_EQ(intToString(INT32_MIN).size(), 11u);
}

TEST(StringFunctionsTest, FindLastCharIsStrrchr)
{
    const char* path = "a/b/c.bdae";
    EXPECT_EQ(findLastChar(path, '/'), path + 3);
    EXPECT_EQ(findLastChar(path, 'x'), nullptr);
    // The terminator counts as part of the string, as with strrchr, so searching for it gives the
    // end of the ten characters.
    EXPECT_EQ(findLastChar(path, '\0'), path + 10);
    char mutablePath[] = "x.y.z";
    // A writable array yields a writable pointer, so the caller can cut the string at the match.
    char* dot = findLastChar(mutablePath, '.');
    ASSERT_NE(dot, nullptr);
    *dot = '\0';
    EXPECT_STREQ(mutablePath, "x.y");
}

}  // namespace
