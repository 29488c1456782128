/*
 * Pins down how number lists, colours, vectors, matrices and shapes convert to text and to each
 * other. floatList and intList build a CNumbersAttribute from an SNumbers, whose isFloat flag
 * decides between the two storage arrays and so the reported type. The list tests cover parsing,
 * getters that ask for more components than are stored, and setters that supply fewer. The later
 * tests do the same for attributes with one fixed value type.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tessel/io/CGeometryAttributes.h"

using namespace tessel;
using namespace tessel::io;

namespace {

// Leaves isFloat at its default, which has to mean float for the EAT_FLOATLIST check below to
// hold. The values are stored by index with no bound check, so the list must fit the array.
CNumbersAttribute floatList(std::initializer_list<f32> values)
{
    SNumbers numbers;
    for (const f32 v : values) {
        numbers.floats[numbers.count++] = v;
    }
    return CNumbersAttribute("f", numbers, 0);
}

CNumbersAttribute intList(std::initializer_list<s32> values)
{
    SNumbers numbers;
    // Must match the array filled below, since the flag tells which array is in use.
    numbers.isFloat = false;
    for (const s32 v : values) {
        numbers.ints[numbers.count++] = v;
    }
    return CNumbersAttribute("i", numbers, 0);
}

}  // namespace

TEST(AttributeNumbersTest, ComponentTextWideAndNarrow)
{
    struct Case {
        f32 value;
        const wchar_t* wide;
        const char* narrow;
    };
    // Wide text carries ten significant digits and narrow text six. The float nearest 0.1 is about
    // 0.10000000149, so the wide form shows 0.1000000015 while the narrow one rounds to 0.1.
    // 1234567 has seven digits, so the narrow form switches to an exponent.
    const Case cases[] = {
        {0.1f, L"0.1000000015", "0.1"},
        {1.0f / 3.0f, L"0.3333333433", "0.333333"},
        {1234567.0f, L"1234567", "1.23457e+06"},
        {-2.0f, L"-2", "-2"},
        {1e10f, L"1e+10", "1e+10"},
    };
    for (const Case& c : cases) {
        const CNumbersAttribute attribute = floatList({c.value});
        EXPECT_EQ(attribute.getStringW(), c.wide);
        EXPECT_EQ(attribute.getString(), c.narrow);
    }
    EXPECT_EQ(floatList({1.0f, 0.5f, -2.0f}).getStringW(), L"1, 0.5, -2");
    EXPECT_EQ(intList({3, -4}).getStringW(), L"3, -4");
    EXPECT_EQ(floatList({}).getStringW(), L"");
    EXPECT_EQ(floatList({1.0f}).getType(), EAT_FLOATLIST);
    EXPECT_EQ(intList({1}).getType(), EAT_INTLIST);
}

TEST(AttributeNumbersTest, ParsingTable)
{
    struct Case {
        bool isFloat;
        u32 count;
        const char* text;
        f32 expected[3];
    };
    // Characters that cannot start a number are skipped as separators. For integers the point is
    // one of them, so "1.5, 2.5" yields 1, 5, 2 and the last 5 finds no room. A lone point, as in
    // "a.b 7", is passed over, but a sign with no number after it ends the reading: "1, -x, 5"
    // stores 1 and leaves the rest at 0.
    const Case cases[] = {
        {false, 3, "(10 20)", {10, 20, 0}},
        {false, 3, "1.5, 2.5", {1, 5, 2}},
        {false, 2, "+3 +4", {3, 4, 0}},
        {true, 2, "x=.5;y=-2e1", {0.5f, -20.0f, 0}},
        {true, 2, "+3, +.5", {3.0f, 0.5f, 0}},
        {true, 3, "1e3 2E-1 3", {1000.0f, 0.2f, 3.0f}},
        {true, 3, "a.b 7", {7.0f, 0, 0}},
        {true, 3, "1, -x, 5", {1.0f, 0, 0}},
        {true, 2, "", {0, 0, 0}},
        {true, 2, "1 2 3 4", {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SNumbers numbers;
        numbers.isFloat = c.isFloat;
        numbers.count = c.count;
        CNumbersAttribute attribute("n", numbers, 0);
        // Fills the components with 99 first, so a 0 in the result proves that setString cleared
        // what the text did not supply.
        attribute.setFloat(99.0f);
        attribute.setString(c.text);
        const std::vector<f32> values = attribute.getFloatList();
        ASSERT_EQ(values.size(), c.count);
        for (u32 i = 0; i < c.count; ++i) {
            EXPECT_EQ(values[i], c.expected[i]) << c.text << " component " << i;
        }
    }
}

TEST(AttributeNumbersTest, WideTextRoundTripsExactly)
{
    CNumbersAttribute attribute = floatList({0.1f, 1.0f / 3.0f, -123.456f, 1e-7f});
    // Nine significant digits are enough to identify a 32-bit float, so the ten of the wide text
    // bring back the same bits. The six of the narrow text would not.
    const std::wstring text = attribute.getStringW();
    CNumbersAttribute copy = floatList({0, 0, 0, 0});
    copy.setStringW(text.c_str());
    EXPECT_EQ(copy.getFloatList(), attribute.getFloatList());
}

TEST(AttributeNumbersTest, GettersFillMissingComponents)
{
    const CNumbersAttribute three = floatList({1, 2, 3});
    // A missing alpha reads as 0, not as opaque, and a missing W likewise.
    EXPECT_EQ(three.getColorf(), video::SColorf(1, 2, 3, 0));
    EXPECT_EQ(three.getQuaternion().W, 0.0f);
    // Elements past the third keep what a default matrix holds instead of becoming 0.
    core::matrix4 expected;
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(three.getMatrix(), expected);
    // With two numbers stored, the second corner repeats the first.
    EXPECT_EQ(intList({3, 4}).getRect(), core::recti(3, 4, 3, 4));
    // Integer components count as bytes and are divided by 255, so 51 becomes 0.2. Float
    // components, as in the check on `three`, pass through unscaled.
    EXPECT_EQ(intList({255, 0, 51, 255}).getColorf(), video::SColorf(1.0f, 0.0f, 0.2f, 1.0f));
    EXPECT_EQ(floatList({1.9f, -1.9f, 0}).getVector3di(), core::vector3di(1, -1, 0));
    // NaN compares unequal to 0, so it counts as true.
    EXPECT_TRUE(floatList({0, 0, std::nanf("")}).getBool());
    EXPECT_FALSE(intList({0, 0}).getBool());
}

TEST(AttributeNumbersTest, SettersZeroThenStore)
{
    CNumbersAttribute list = intList({1, 2, 3, 4});
    video::SColorf color(0.999f, 0.5f, 0.0f, 1.0f);
    list.setColorf(color);
    // Scaled by 255 and cut, not rounded: 0.999 gives 254.745 and then 254, 0.5 gives 127.5 and
    // then 127.
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{254, 127, 0, 255}));
    list.setInt(7);
    // A single number is copied into each component, while a vector fills the leading ones and
    // zeroes the rest.
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{7, 7, 7, 7}));
    list.setVector2d(core::vector2df(5.5f, -6.5f));
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{5, -6, 0, 0}));
    list.setBool(true);
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{1, 1, 1, 1}));
    // SColor takes alpha first, but the list stores red, green, blue, alpha.
    list.setColor(video::SColor(4, 1, 2, 3));
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{1, 2, 3, 4}));
    // The list keeps its length of four, so the first four matrix elements are stored and the
    // others dropped.
    list.setMatrix(core::matrix4());
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{1, 0, 0, 0}));
    list.setFloatList({9.5f});
    EXPECT_EQ(list.getIntList(), (std::vector<s32>{9, 0, 0, 0}));
}

TEST(AttributeColorTest, HexTextAndPackedInteger)
{
    CColorAttribute white("c", video::SColor(255, 255, 255, 255), 0);
    EXPECT_EQ(white.getStringW(), L"ffffffff");
    CColorAttribute color("c", video::SColor(0xFF, 0x11, 0x22, 0x33), 0);
    EXPECT_EQ(color.getStringW(), L"ff112233");
    EXPECT_EQ(color.getType(), EAT_COLOR);

    // The hex text runs alpha, red, green, blue: 80 is alpha 128 and ff is red 255.
    color.setString("80ff0000");
    const video::SColor c = color.getColor();
    EXPECT_EQ(c.getRed(), 255u);
    EXPECT_EQ(c.getGreen(), 0u);
    EXPECT_EQ(c.getBlue(), 0u);
    EXPECT_EQ(c.getAlpha(), 128u);
    // The packed integer has another order than the text: alpha is the lowest byte and red the
    // next, so 0xFF << 8 | 0x80 is 0xFF80, or 65408.
    EXPECT_EQ(color.getInt(), 0xFF80);
    EXPECT_EQ(color.getFloat(), 65408.0f);
    // Narrow text lists float components with alpha last, here 128 / 255 = 0.501961.
    EXPECT_EQ(color.getString(), "1, 0, 0, 0.501961");

    // Clearing first shows that the colour below comes from the integer and not from what was
    // there before.
    color.setInt(0);
    color.setInt(0xFF80);
    EXPECT_EQ(color.getColor().color, c.color);

    color.setString("A0B0C0D0");
    EXPECT_EQ(color.getStringW(), L"a0b0c0d0");
    // Fields that are not there read as 0.
    color.setString("ff12");
    EXPECT_EQ(color.getStringW(), L"ff120000");
    color.setString("");
    EXPECT_EQ(color.getStringW(), L"00000000");

    color.setBool(true);
    // True is stored as the integer 1, which falls in the alpha byte, hence 1 / 255.
    EXPECT_EQ(color.getColorf(), video::SColorf(0, 0, 0, 1.0f / 255.0f));
    color.setBool(false);
    EXPECT_EQ(color.getColorf(), video::SColorf(0, 0, 0, 0));
}

TEST(AttributeColorTest, ColorfWritesFloats)
{
    CColorfAttribute attribute("c", video::SColorf(1.0f, 0.5f, 0.0f, 1.0f), 0);
    EXPECT_EQ(attribute.getStringW(), L"1, 0.5, 0, 1");
    EXPECT_EQ(attribute.getType(), EAT_COLORF);
}

TEST(AttributeGeometryTest, VectorMatrixGetters)
{
    CVector3dAttribute v3("v", core::vector3df(1, 2, 3), 0);
    EXPECT_EQ(v3.getMatrix().getTranslation(), core::vector3df(1, 2, 3));
    EXPECT_EQ(v3.getMatrix()[0], 1.0f);
    const core::matrix3 m3 = v3.getMatrix3();
    // The vector lands in elements 6 to 8, the translation part of a 3x3 matrix.
    EXPECT_EQ(m3[6], 1.0f);
    EXPECT_EQ(m3[7], 2.0f);
    EXPECT_EQ(m3[8], 3.0f);
    // Three components have no 2x2 form, so a default matrix comes back.
    EXPECT_EQ(v3.getMatrix2(), core::matrix2());

    CVector2dAttribute v2("v", core::vector2df(5, 6), 0);
    // The vector replaces the last two elements and leaves the first two as 1, 0.
    EXPECT_EQ(v2.getMatrix2(), core::matrix2(1, 0, 5, 6));
    CVector2diAttribute v2i("v", core::vector2di(5, 6), 0);
    EXPECT_EQ(v2i.getMatrix2(), core::matrix2(1, 0, 5, 6));
    EXPECT_EQ(v2i.getMatrix3()[7], 6.0f);

    CVector4dAttribute v4("v", core::vector4df(1, 2, 3, 4), 0);
    EXPECT_EQ(v4.getMatrix()[15], 4.0f);
    CVector4diAttribute v4i("v", core::vector4d<s32>(1, 2, 3, 4), 0);
    // Unlike the float version, which puts its fourth component in element 15, the integer one
    // answers with a default matrix.
    EXPECT_EQ(v4i.getMatrix(), core::matrix4());
    EXPECT_EQ(v4i.getStringW(), L"1, 2, 3, 4");
}

TEST(AttributeGeometryTest, RotationsAndPlanes)
{
    CQuaternionAttribute quaternion("q", core::quaternion(0, 0, 0, 1), 0);
    EXPECT_EQ(quaternion.getMatrix(), core::matrix4());
    CMatrixAttribute matrix("m", core::matrix4(), 0);
    EXPECT_EQ(matrix.getQuaternion(), core::quaternion(0, 0, 0, 1));

    CTriangleAttribute triangle(
        "t", core::triangle3df(core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), core::vector3df(0, 1, 0)), 0);
    const core::plane3df plane = triangle.getPlane();
    // The normal follows the vertex order: (1,0,0) cross (0,1,0) is (0,0,1). Swapping two corners
    // would flip it.
    EXPECT_EQ(plane.Normal, core::vector3df(0, 0, 1));
    EXPECT_EQ(plane.D, 0.0f);
    CTriangleAttribute degenerate("t", core::triangle3df(), 0);
    // With all corners equal the cross product is zero, and the normal must stay zero instead of
    // turning into NaN.
    EXPECT_EQ(degenerate.getPlane().Normal, core::vector3df(0, 0, 0));

    CRectAttribute rect("r", core::recti(0, 0, 640, 480), 0);
    EXPECT_EQ(rect.getStringW(), L"0, 0, 640, 480");
    CBox3dAttribute box("b", core::aabbox3df(1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(box.getLine3d(), core::line3df(1, 2, 3, 4, 5, 6));
    CPlaneAttribute planeAttribute("p", core::plane3df(0, 1, 0, -5), 0);
    EXPECT_EQ(planeAttribute.getStringW(), L"0, 1, 0, -5");
    CLine2dAttribute line("l", core::line2df(1, 2, 3, 4), 0);
    line.setLine2di(core::line2di(5, 6, 7, 8));
    EXPECT_EQ(line.getLine2d(), core::line2df(5, 6, 7, 8));
    CMatrix2Attribute m2("m", core::matrix2(), 0);
    m2.setDimension2d(core::dimension2di(3, 4));
    // The two sizes fill the first elements and the others become 0, so nothing of the earlier
    // matrix survives.
    EXPECT_EQ(m2.getMatrix2(), core::matrix2(3, 4, 0, 0));
}
