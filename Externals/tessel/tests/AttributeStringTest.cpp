/*
 * Covers the attributes that hold text: plain strings in narrow or wide mode, binary data kept as
 * hexadecimal digits, enums and string arrays. The constructor's text type fixes the mode of a
 * string, and the other width is produced by converting byte by byte. Numbers and binary data pass
 * through that text, so the tests store in one form and read in another. Enums add a list of
 * literals in which the text is looked up to get a number.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tessel/io/CEnumAttribute.h"
#include "tessel/io/CStringAttribute.h"

using namespace tessel;
using namespace tessel::io;

TEST(AttributeStringTest, NarrowTextConvertsToNumbersAndBool)
{
    CStringAttribute attribute("s", "0.5abc", 0);
    EXPECT_FALSE(attribute.isWide());
    // Integer reading stops at the point, float reading at the "a".
    EXPECT_EQ(attribute.getInt(), 0);
    EXPECT_EQ(attribute.getFloat(), 0.5f);
    struct Case {
        const char* text;
        bool expected;
    };
    // Case is ignored here, whereas CBoolAttribute accepts just the lower-case word.
    const Case cases[] = {{"True", true}, {"TRUE", true}, {"true", true}, {"1", false}, {"yes", false}};
    for (const Case& c : cases) {
        attribute.setString(c.text);
        EXPECT_EQ(attribute.getBool(), c.expected) << c.text;
    }
    attribute.setBool(false);
    // The text left by the last case is still there, so setBool does not touch a string.
    EXPECT_EQ(attribute.getString(), "yes");
}

TEST(AttributeStringTest, NumbersBecomeText)
{
    CStringAttribute attribute("s", "", 0);
    attribute.setInt(-12);
    EXPECT_EQ(attribute.getString(), "-12");
    attribute.setFloat(0.1f);
    EXPECT_EQ(attribute.getString(), "0.1");
    attribute.setFloat(100000000.0f);
    EXPECT_EQ(attribute.getString(), "1e+08");
    CStringAttribute wide("w", L"", 0);
    wide.setFloat(0.25f);
    EXPECT_EQ(wide.getStringW(), L"0.25");
}

TEST(AttributeStringTest, NullTextIsEmpty)
{
    // The cast selects the constructor. A bare nullptr would fit both the narrow and the wide one.
    CStringAttribute narrow("s", static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(narrow.getString(), "");
    CStringAttribute wide("w", static_cast<const wchar_t*>(nullptr), 0);
    EXPECT_EQ(wide.getStringW(), L"");
}

TEST(AttributeStringTest, WideModeKeepsSignExtendedBytes)
{
    CStringAttribute attribute("w", L"abc", 0);
    EXPECT_TRUE(attribute.isWide());
    attribute.setString("\xC4");
    // The byte 0xC4 is -60 as a signed char and is widened to sixteen bits, so the unit is 0xFFC4
    // even where wchar_t has 32 bits. Narrowing takes the low byte and gives 0xC4 again.
    EXPECT_EQ(static_cast<u32>(attribute.getStringW()[0]), 0xFFC4u);
    EXPECT_EQ(attribute.getString(), "\xC4");
}

TEST(AttributeStringTest, BinaryIsLowerCaseHex)
{
    const unsigned char bytes[] = {0x00, 0xAB, 0x0F};
    CBinaryAttribute attribute("b", bytes, 3, 0);
    EXPECT_EQ(attribute.getType(), EAT_BINARY);
    EXPECT_EQ(attribute.getString(), "00ab0f");
    EXPECT_EQ(attribute.getStringW(), L"00ab0f");

    struct Case {
        const char* text;
        s32 maxCount;
        unsigned char expected[5];
    };
    // Exactly maxCount bytes are written. Digits that are absent or not hexadecimal count as 0, so
    // "abc" with room for three gives AB, C0, 00.
    const Case cases[] = {
        {"00ab0f", 5, {0x00, 0xAB, 0x0F, 0x00, 0x00}},
        {"00ab0f", 2, {0x00, 0xAB, 0x55, 0x55, 0x55}},
        {"abc", 3, {0xAB, 0xC0, 0x00, 0x55, 0x55}},
        // Hand-edited upper-case hexadecimal keeps its value.
        {"AB", 1, {0xAB, 0x55, 0x55, 0x55, 0x55}},
        {"zz", 1, {0x00, 0x55, 0x55, 0x55, 0x55}},
        {"", 2, {0x00, 0x00, 0x55, 0x55, 0x55}},
    };
    for (const Case& c : cases) {
        attribute.setString(c.text);
        unsigned char buffer[5];
        // 0x55 marks the bytes getBinary must leave alone. The comparison covers the whole buffer,
        // so a write past maxCount shows up.
        std::memset(buffer, 0x55, sizeof(buffer));
        attribute.getBinary(buffer, c.maxCount);
        EXPECT_EQ(std::memcmp(buffer, c.expected, 5), 0) << c.text << " " << c.maxCount;
    }
    unsigned char untouched[2] = {7, 7};
    attribute.getBinary(untouched, 0);
    EXPECT_EQ(untouched[0], 7);
    attribute.setBinary(bytes, 0);
    EXPECT_EQ(attribute.getString(), "");
}

TEST(AttributeStringTest, WideModeBinaryLeavesTheWideText)
{
    CStringAttribute attribute("w", L"wide", 0);
    const unsigned char bytes[] = {0x12, 0x34};
    attribute.setBinary(bytes, 2);
    // The bytes are held apart from the wide text: getBinary finds them, yet getStringW does not
    // change.
    EXPECT_EQ(attribute.getStringW(), L"wide");
    unsigned char buffer[2] = {};
    attribute.getBinary(buffer, 2);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x34);
}

TEST(AttributeEnumTest, PositionIgnoresAsciiCase)
{
    // The null entry ends the list, and an enum's number is its position in it.
    const char* const literals[] = {"Repeat", "Clamp", "Mirror", nullptr};
    CEnumAttribute attribute("e", "Clamp", literals, 0);
    EXPECT_EQ(attribute.getInt(), 1);
    EXPECT_TRUE(attribute.getBool());
    EXPECT_EQ(attribute.getFloat(), 1.0f);
    EXPECT_STREQ(attribute.getEnum(), "Clamp");
    EXPECT_EQ(attribute.getStringW(), L"Clamp");

    attribute.setString("repeat");
    EXPECT_EQ(attribute.getInt(), 0);
    // The first literal has position 0 and therefore reads as false.
    EXPECT_FALSE(attribute.getBool());

    attribute.setInt(2);
    EXPECT_STREQ(attribute.getEnum(), "Mirror");
    attribute.setFloat(1.9f);
    EXPECT_STREQ(attribute.getEnum(), "Clamp");
    // Position 3 is past the last literal, so the text is emptied. An empty text matches no
    // literal, hence the -1 below.
    attribute.setInt(3);
    EXPECT_STREQ(attribute.getEnum(), "");
    EXPECT_EQ(attribute.getInt(), -1);
    attribute.setInt(-1);
    EXPECT_STREQ(attribute.getEnum(), "");

    attribute.setEnum("Mirror", literals);
    // setEnum adds its literals to the three already held, making six. The lookup still answers 2
    // because it finds the first "Mirror".
    EXPECT_EQ(attribute.getLiterals().size(), 6u);
    EXPECT_EQ(attribute.getInt(), 2);
}

TEST(AttributeEnumTest, EmptyListAnswersMinusOne)
{
    CEnumAttribute attribute("e", "Anything", nullptr, 0);
    EXPECT_EQ(attribute.getInt(), -1);
    // The truth value comes from the position, and -1 is not 0.
    EXPECT_TRUE(attribute.getBool());
    attribute.setStringW(L"Other");
    EXPECT_STREQ(attribute.getEnum(), "Other");
}

TEST(AttributeEnumTest, StringArrayHasNoTextForm)
{
    const std::vector<std::wstring> items = {L"one", L"two", L"three"};
    CStringWArrayAttribute attribute("a", items, 0);
    EXPECT_EQ(attribute.getArray(), items);
    // An array reads as empty text and ignores text written to it.
    EXPECT_EQ(attribute.getStringW(), L"");
    attribute.setStringW(L"changed");
    EXPECT_EQ(attribute.getArray(), items);
    attribute.setArray({L"x"});
    EXPECT_EQ(attribute.getArray(), std::vector<std::wstring>{L"x"});
}
