/*
 * Checks what the attribute classes share: type numbers and names, the answers of the base class
 * for unsupported conversions, and the rules for changing text width. TYPE_CASES fixes the number
 * and name of each type, while oneOfEachClass supplies live objects for the tests that loop over
 * classes. The remaining tests use a single attribute to stand for behaviour it inherits. Changing
 * a number or name here means changing what getAttributeTypeName and the enum promise to their
 * callers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CEnumAttribute.h"
#include "tessel/io/CGeometryAttributes.h"
#include "tessel/io/CReferenceAttributes.h"
#include "tessel/io/CScalarAttributes.h"
#include "tessel/io/CStringAttribute.h"

using namespace tessel;
using namespace tessel::io;

namespace {

// Ties an enum constant to its number and its type name, so renumbering or renaming either one
// fails a test.
struct TypeCase {
    E_ATTRIBUTE_TYPE type;
    s32 value;
    const wchar_t* text;
};

// The numbers run from 0 to 29 and then jump to 31. Names are lower case except "userPointer".
constexpr TypeCase TYPE_CASES[] = {
    {EAT_INT, 0, L"int"},
    {EAT_FLOAT, 1, L"float"},
    {EAT_STRING, 2, L"string"},
    {EAT_BOOL, 3, L"bool"},
    {EAT_ENUM, 4, L"enum"},
    {EAT_COLOR, 5, L"color"},
    {EAT_COLORF, 6, L"colorf"},
    {EAT_VECTOR2D, 7, L"vector2d"},
    {EAT_VECTOR3D, 8, L"vector3d"},
    {EAT_VECTOR4D, 9, L"vector4d"},
    {EAT_VECTOR2DI, 10, L"vector2di"},
    {EAT_VECTOR3DI, 11, L"vector3di"},
    {EAT_VECTOR4DI, 12, L"vector4di"},
    {EAT_RECT, 13, L"rect"},
    {EAT_MATRIX2, 14, L"matrix2"},
    {EAT_MATRIX3, 15, L"matrix3"},
    {EAT_MATRIX, 16, L"matrix"},
    {EAT_QUATERNION, 17, L"quaternion"},
    {EAT_BOX3D, 18, L"box3d"},
    {EAT_PLANE, 19, L"plane"},
    {EAT_TRIANGLE, 20, L"triangle"},
    {EAT_LINE2D, 21, L"line2d"},
    {EAT_LINE3D, 22, L"line3d"},
    {EAT_STRINGWARRAY, 23, L"stringwarray"},
    {EAT_FLOATLIST, 24, L"floatlist"},
    {EAT_INTLIST, 25, L"intlist"},
    {EAT_BINARY, 26, L"binary"},
    {EAT_TEXTURE, 27, L"texture"},
    {EAT_LIGHT, 28, L"light"},
    {EAT_USER_POINTER, 29, L"userPointer"},
    {EAT_UNKNOWN, 31, L"unknown"},
};

// One attribute of every class, built with a neutral value.
std::vector<boost::intrusive_ptr<IAttribute>> oneOfEachClass()
{
    const char* const literals[] = {"A", "B", nullptr};
    // The order matters: EveryClassReportsItsTypeAndKeepsNameAndTag compares this list by index
    // with its own table, so a new class must be added at the same place in both.
    std::vector<boost::intrusive_ptr<IAttribute>> all;
    all.emplace_back(new CIntAttribute("a", 0, 0));
    all.emplace_back(new CFloatAttribute("a", 0.0f, 0));
    all.emplace_back(new CStringAttribute("a", "", 0));
    all.emplace_back(new CBoolAttribute("a", false, 0));
    all.emplace_back(new CEnumAttribute("a", "A", literals, 0));
    all.emplace_back(new CColorAttribute("a", video::SColor(), 0));
    all.emplace_back(new CColorfAttribute("a", video::SColorf(), 0));
    all.emplace_back(new CVector2dAttribute("a", core::vector2df(), 0));
    all.emplace_back(new CVector3dAttribute("a", core::vector3df(), 0));
    all.emplace_back(new CVector4dAttribute("a", core::vector4df(), 0));
    all.emplace_back(new CVector2diAttribute("a", core::vector2di(), 0));
    all.emplace_back(new CVector3diAttribute("a", core::vector3di(), 0));
    all.emplace_back(new CVector4diAttribute("a", core::vector4d<s32>(), 0));
    all.emplace_back(new CRectAttribute("a", core::recti(), 0));
    all.emplace_back(new CMatrix2Attribute("a", core::matrix2(), 0));
    all.emplace_back(new CMatrix3Attribute("a", core::matrix3(), 0));
    all.emplace_back(new CMatrixAttribute("a", core::matrix4(), 0));
    all.emplace_back(new CQuaternionAttribute("a", core::quaternion(0, 0, 0, 1), 0));
    all.emplace_back(new CBox3dAttribute("a", core::aabbox3df(), 0));
    all.emplace_back(new CPlaneAttribute("a", core::plane3df(), 0));
    all.emplace_back(new CTriangleAttribute("a", core::triangle3df(), 0));
    all.emplace_back(new CLine2dAttribute("a", core::line2df(), 0));
    all.emplace_back(new CLine3dAttribute("a", core::line3df(), 0));
    all.emplace_back(new CStringWArrayAttribute("a", {}, 0));
    // The same class serves two types: the float vector makes a float list and the integer vector
    // an integer list.
    all.emplace_back(new CNumbersAttribute("a", toNumbers(core::vector3df()), 0));
    all.emplace_back(new CNumbersAttribute("a", toNumbers(core::vector3di()), 0));
    // Null data is acceptable here together with a length of 0.
    all.emplace_back(new CBinaryAttribute("a", nullptr, 0, 0));
    all.emplace_back(new CLightAttribute("a", nullptr, nullptr, 0));
    all.emplace_back(new CUserPointerAttribute("a", nullptr, 0));
    return all;
}

}  // namespace

TEST(AttributeTypeTest, EveryTypeHasItsNumberAndTypeString)
{
    for (const TypeCase& c : TYPE_CASES) {
        EXPECT_EQ(static_cast<s32>(c.type), c.value);
        EXPECT_STREQ(getAttributeTypeName(c.type), c.text) << c.value;
    }
    // 30 lies in the gap of the table, so it gets the same name as EAT_UNKNOWN.
    EXPECT_STREQ(getAttributeTypeName(static_cast<E_ATTRIBUTE_TYPE>(30)), L"unknown");
}

TEST(AttributeTypeTest, EveryClassReportsItsTypeAndKeepsNameAndTag)
{
    // EAT_TEXTURE and EAT_UNKNOWN are absent because oneOfEachClass builds no attribute of those
    // types.
    const E_ATTRIBUTE_TYPE expected[] = {EAT_INT,       EAT_FLOAT,     EAT_STRING,     EAT_BOOL,         EAT_ENUM,
                                         EAT_COLOR,     EAT_COLORF,    EAT_VECTOR2D,   EAT_VECTOR3D,     EAT_VECTOR4D,
                                         EAT_VECTOR2DI, EAT_VECTOR3DI, EAT_VECTOR4DI,  EAT_RECT,         EAT_MATRIX2,
                                         EAT_MATRIX3,   EAT_MATRIX,    EAT_QUATERNION, EAT_BOX3D,        EAT_PLANE,
                                         EAT_TRIANGLE,  EAT_LINE2D,    EAT_LINE3D,     EAT_STRINGWARRAY, EAT_FLOATLIST,
                                         EAT_INTLIST,   EAT_BINARY,    EAT_LIGHT,      EAT_USER_POINTER};
    const auto all = oneOfEachClass();
    // Stops the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->getType(), expected[i]) << i;
        EXPECT_STREQ(all[i]->getTypeString(), getAttributeTypeName(expected[i]));
        EXPECT_STREQ(all[i]->getName(), "a");
    }
    CIntAttribute tagged("n", 1, 0x7F);
    EXPECT_EQ(tagged.getTag(), 0x7F);
}

TEST(AttributeTypeTest, UnsupportedGettersAnswerTheBaseResults)
{
    // A bool has no vector, colour or shape form, so the getters below show the fallback answers.
    CBoolAttribute attribute("b", true, 0);
    EXPECT_EQ(attribute.getVector3d(), core::vector3df(0, 0, 0));
    // The fallback colour is opaque white, not black or transparent.
    EXPECT_EQ(attribute.getColor().color, video::SColor(255, 255, 255, 255).color);
    EXPECT_EQ(attribute.getColorf(), video::SColorf(1, 1, 1, 1));
    const core::aabbox3df box = attribute.getBox3d();
    // The box is inside out, with its minimum at the largest float and its maximum at the most
    // negative one. It thus contains nothing, and the first point added to such a box would set
    // both edges.
    EXPECT_EQ(box.MinEdge, core::vector3df(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
    EXPECT_EQ(box.MaxEdge, core::vector3df(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f));
    const core::plane3df plane = attribute.getPlane();
    EXPECT_EQ(plane.Normal, core::vector3df(0, 1, 0));
    EXPECT_EQ(plane.D, 0.0f);
    // Negative zero equals 0, so the check above cannot tell the two apart. The sign bit shows
    // that D is -0.0.
    EXPECT_TRUE(std::signbit(plane.D));
    EXPECT_EQ(attribute.getQuaternion(), core::quaternion(0, 0, 0, 1));
    EXPECT_EQ(attribute.getMatrix(), core::matrix4());
    EXPECT_EQ(attribute.getMatrix2(), core::matrix2());
    // The fallback line runs from the origin to (1, 1) and so has a length, unlike an all-zero
    // one.
    EXPECT_EQ(attribute.getLine2d(), core::line2df(0, 0, 1, 1));
    EXPECT_EQ(attribute.getLine3di(), core::line3di(0, 0, 0, 1, 1, 1));
    EXPECT_EQ(attribute.getEnum(), nullptr);
    EXPECT_EQ(attribute.getUserPointer(), nullptr);
    EXPECT_EQ(attribute.getLight(), nullptr);
    EXPECT_TRUE(attribute.getArray().empty());
}

TEST(AttributeTypeTest, GetBinaryLeavesTheBufferOfNonTextAttributesAlone)
{
    for (const auto& attribute : oneOfEachClass()) {
        // These two types decode their text into the buffer and fill missing bytes with 0, so they
        // would overwrite the markers.
        if (attribute->getType() == EAT_STRING || attribute->getType() == EAT_BINARY) {
            continue;
        }
        unsigned char buffer[4] = {1, 2, 3, 4};
        attribute->getBinary(buffer, 4);
        EXPECT_EQ(buffer[0], 1);
        EXPECT_EQ(buffer[3], 4);
    }
}

TEST(AttributeTypeTest, UnsupportedSettersChangeNothing)
{
    CIntAttribute attribute("i", 42, 0);
    // Setters for types an int cannot represent are ignored: they neither convert the value nor
    // reset it to 0.
    attribute.setVector3d(core::vector3df(1, 2, 3));
    attribute.setColor(video::SColor(1, 2, 3, 4));
    attribute.setArray({L"x"});
    EXPECT_EQ(attribute.getInt(), 42);
}

TEST(AttributeTypeTest, NarrowingAndWideningAreBytewise)
{
    // Widening sign-extends each byte; narrowing keeps the low byte.
    CStringAttribute wide("w", L"", 0);
    // The escape ends at "z", which is not a hexadecimal digit, so the string has three
    // characters. 0xE9 is negative as a signed char and widens to 0xFFE9.
    wide.setString("a\xE9z");
    const std::wstring w = wide.getStringW();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(static_cast<u32>(w[1]), 0xFFE9u);
    EXPECT_EQ(wide.getString(), "a\xE9z");

    CStringAttribute narrow("n", "", 0);
    // The low byte of 0x0141 is 0x41, the letter A, so that character changes. 0xFF80 becomes
    // 0x80, which sign-extends to 0xFF80 again and survives the round trip.
    const wchar_t units[] = {L'a', static_cast<wchar_t>(0x0141), static_cast<wchar_t>(0xFF80), 0};
    narrow.setStringW(units);
    EXPECT_EQ(narrow.getString(), std::string("a\x41\x80"));
    // Only units below 0x80 or from 0xFF80 come back unchanged.
    EXPECT_EQ(static_cast<u32>(narrow.getStringW()[1]), 0x41u);
    EXPECT_EQ(static_cast<u32>(narrow.getStringW()[2]), 0xFF80u);
}

TEST(AttributeTypeTest, CopyStringCutsToTheCapacity)
{
    CUserPointerAttribute attribute("p", reinterpret_cast<void*>(std::uintptr_t{0x1a2b}), 0);
    char buffer[8];
    std::memset(buffer, 'X', sizeof(buffer));
    // The capacity includes the terminator: four bytes hold "0x1" and the zero, and the fifth
    // keeps its X.
    attribute.copyString(buffer, 4);
    EXPECT_STREQ(buffer, "0x1");
    EXPECT_EQ(buffer[4], 'X');
    attribute.copyString(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "0x1a2b");
    // With no capacity not even a terminator may be written, so the earlier text remains.
    attribute.copyString(buffer, 0);
    EXPECT_STREQ(buffer, "0x1a2b");
}
