/*
 * Pins down the conversions of the bool, int and float attributes. Each test stores a value
 * through one setter and reads it through the getters of other types, so text, integer, float and
 * truth value have to agree. Reading text is lenient for numbers, which use the longest valid
 * start, and strict for bool. Float text holds six digits and can therefore lose precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tessel/io/CScalarAttributes.h"

using namespace tessel;
using namespace tessel::io;

TEST(AttributeScalarTest, BoolConversionsAndText)
{
    CBoolAttribute attribute("b", true, 0);
    EXPECT_EQ(attribute.getInt(), 1);
    EXPECT_EQ(attribute.getFloat(), 1.0f);
    EXPECT_EQ(attribute.getStringW(), L"true");
    EXPECT_EQ(attribute.getString(), "true");

    struct Case {
        const char* text;
        bool expected;
    };
    // The match is exact and case-sensitive, and "1" is not accepted as true either.
    const Case cases[] = {{"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {"", false}};
    for (const Case& c : cases) {
        // Starting from the opposite value shows that setString really stored the result.
        attribute.setBool(!c.expected);
        attribute.setString(c.text);
        EXPECT_EQ(attribute.getBool(), c.expected) << c.text;
    }
    attribute.setStringW(L"true");
    EXPECT_TRUE(attribute.getBool());
    // Truth means unequal to 0: negative zero equals 0 and is false, while NaN equals nothing and
    // is true.
    attribute.setFloat(-0.0f);
    EXPECT_FALSE(attribute.getBool());
    attribute.setFloat(std::numeric_limits<f32>::quiet_NaN());
    EXPECT_TRUE(attribute.getBool());
    attribute.setInt(0);
    EXPECT_EQ(attribute.getStringW(), L"false");
}

TEST(AttributeScalarTest, IntReadsLikeAtoiAndWritesDecimal)
{
    struct Case {
        const char* text;
        s32 expected;
    };
    // Leading blanks and a sign are accepted, reading stops at the first other character, and text
    // without digits gives 0.
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {" -7", -7}, {"+5", 5}, {"", 0}, {"2147483647", 2147483647}};
    CIntAttribute attribute("i", 0, 0);
    for (const Case& c : cases) {
        attribute.setString(c.text);
        EXPECT_EQ(attribute.getInt(), c.expected) << c.text;
    }
    attribute.setFloat(-2.7f);
    EXPECT_EQ(attribute.getInt(), -2);
    attribute.setInt(std::numeric_limits<s32>::min());
    EXPECT_EQ(attribute.getStringW(), L"-2147483648");
    EXPECT_TRUE(attribute.getBool());
    // 16777217 is 2^24 + 1, the first positive integer a 32-bit float cannot hold, so it rounds to
    // 16777216.
    attribute.setInt(16777217);
    EXPECT_EQ(attribute.getFloat(), 16777216.0f);
}

TEST(AttributeScalarTest, FloatWritesSixSignificantDigits)
{
    struct Case {
        f32 value;
        const wchar_t* text;
    };
    // The exponent form appears when the exponent is below -4 or the integer part needs more than
    // six digits: 0.0001 stays plain, 0.00001 becomes 1e-05.
    const Case cases[] = {{0.1f, L"0.1"},       {3.14159274f, L"3.14159"}, {1234567.0f, L"1.23457e+06"},
                          {0.0001f, L"0.0001"}, {0.00001f, L"1e-05"},      {-2.5f, L"-2.5"},
                          {100.0f, L"100"}};
    CFloatAttribute attribute("f", 0.0f, 0);
    for (const Case& c : cases) {
        attribute.setFloat(c.value);
        EXPECT_EQ(attribute.getStringW(), c.text);
    }
}

TEST(AttributeScalarTest, FloatReadsLikeStrtod)
{
    struct Case {
        const char* text;
        f32 expected;
    };
    const Case cases[] = {{"1e3", 1000.0f}, {"3.14159", 3.14159f}, {" -0.5x", -0.5f},
                          {"abc", 0.0f},    {"+2", 2.0f},          {".25", 0.25f}};
    CFloatAttribute attribute("f", 9.0f, 0);
    for (const Case& c : cases) {
        attribute.setString(c.text);
        EXPECT_EQ(attribute.getFloat(), c.expected) << c.text;
    }
    attribute.setFloat(-0.5f);
    EXPECT_EQ(attribute.getInt(), 0);
    attribute.setFloat(2.7f);
    EXPECT_EQ(attribute.getInt(), 2);
    attribute.setFloat(-0.0f);
    EXPECT_FALSE(attribute.getBool());
    attribute.setFloat(std::numeric_limits<f32>::quiet_NaN());
    EXPECT_TRUE(attribute.getBool());
    // C++ leaves a plain cast of NaN to an integer undefined, so this fixes the answer at 0.
    EXPECT_EQ(attribute.getInt(), 0);
}

TEST(AttributeScalarTest, FloatRoundTripKeepsSixDigits)
{
    CFloatAttribute attribute("f", 3.14159274f, 0);
    const std::wstring text = attribute.getStringW();
    attribute.setStringW(text.c_str());
    // The seventh digit onwards is lost: 3.14159274 is written as 3.14159 and read back as that.
    EXPECT_EQ(attribute.getFloat(), 3.14159f);
}
