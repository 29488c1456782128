#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tessel/io/CGeometryAttributes.h"
#include "tessel/io/CScalarAttributes.h"

using namespace tessel;
using namespace tessel::io;

// The text of numeric attributes is a file format: it must stay exactly what
// printf writes in the "C" locale ("%d", "%.6g", "%.10g", "%02x"), however it
// is produced. The test process runs in the "C" locale, so printf is the
// reference.

namespace {

// "%.<precision>g".
std::wstring printed(double value, int precision)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    return std::wstring(buffer, buffer + std::strlen(buffer));
}

std::wstring printedInt(s32 value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return std::wstring(buffer, buffer + std::strlen(buffer));
}

// Both ways to ask for the wide text, the second into a text that already
// holds something.
std::wstring textOf(const IAttribute& attribute, std::wstring& reused)
{
    attribute.writeStringW(reused);
    EXPECT_EQ(attribute.getStringW(), reused);
    return reused;
}

std::vector<f32> floatTable()
{
    std::vector<f32> values = {
        0.0f,
        -0.0f,
        1.0f,
        -1.0f,
        0.1f,
        1.0f / 3.0f,
        0.37f,
        2.25f,
        -1.5f,
        1e-5f,
        1.5e-5f,
        0.0001f,
        0.00001f,
        // Exact ties at the sixth or tenth digit round to even.
        12345.25f,
        123456.5f,
        1048576.5f,
        0.5f,
        // Rounding that carries into a new digit and a new exponent.
        999999.5f,
        9999999.0f,
        99999.95f,
        9999999999.0f,
        16777216.0f,
        1e10f,
        123456789.0f,
        FLT_MAX,
        -FLT_MAX,
        FLT_MIN,
        FLT_TRUE_MIN,
        1e-45f,
        3.4028235e38f,
        std::numeric_limits<f32>::infinity(),
        -std::numeric_limits<f32>::infinity(),
    };
    // Spread over every exponent, signs and fractions included.
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
        u32 bits = static_cast<u32>(random());
        f32 value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isnan(value)) {
            values.push_back(value);
        }
    }
    return values;
}

}  // namespace

TEST(AttributeNumberTextTest, FloatsPrintAsPrintfDoes)
{
    std::wstring reused = L"left over";
    for (const f32 value : floatTable()) {
        const CFloatAttribute scalar("f", value, 0);
        EXPECT_EQ(textOf(scalar, reused), printed(value, 6)) << value;
        const CVector2dAttribute pair("v", core::vector2df(value, -value), 0);
        EXPECT_EQ(textOf(pair, reused), printed(value, 10) + L", " + printed(-value, 10)) << value;
    }
}

TEST(AttributeNumberTextTest, IntegersColoursAndTruthPrintAsBefore)
{
    std::wstring reused = L"left over";
    for (const s32 value : {0, 1, -1, 9, 10, -10, 123456789, INT_MAX, INT_MIN, INT_MIN + 1}) {
        EXPECT_EQ(textOf(CIntAttribute("i", value, 0), reused), printedInt(value));
        EXPECT_EQ(textOf(CVector2diAttribute("v", core::vector2di(value, 7), 0), reused), printedInt(value) + L", 7");
    }
    struct ColourCase {
        video::SColor colour;
        const wchar_t* text;
    };
    for (const ColourCase& c : {ColourCase{video::SColor(0, 0, 0, 0), L"00000000"},
                                ColourCase{video::SColor(255, 255, 255, 255), L"ffffffff"},
                                ColourCase{video::SColor(0x80, 0x10, 0x20, 0x3a), L"8010203a"},
                                ColourCase{video::SColor(0x0f, 0xf0, 0x01, 0xab), L"0ff001ab"}}) {
        EXPECT_EQ(textOf(CColorAttribute("c", c.colour, 0), reused), c.text);
    }
    EXPECT_EQ(textOf(CBoolAttribute("b", true, 0), reused), L"true");
    EXPECT_EQ(textOf(CBoolAttribute("b", false, 0), reused), L"false");
}
