/*
 * Converts stored number lists into colours, matrices, quaternions and planes, and back. Values
 * are read through the base class accessors, so the classes differ only in how they interpret the
 * numbers. Colours travel through a packed integer or hexadecimal text, vectors become translation
 * matrices, and a triangle yields the plane through its three points.
 */
#include "tessel/io/CGeometryAttributes.h"

#include "AttributeText.h"
#include "tessel/io/CScalarAttributes.h"

namespace tessel::io {

namespace {

// A vector read as a matrix lands in the last column of an identity matrix;
// a 2D vector keeps the 1 of the corner element of a 3 x 3 matrix.
core::matrix2 translationMatrix2(const core::vector2df& v)
{
    return core::matrix2(1.0f, 0.0f, v.X, v.Y);
}

core::matrix3 translationMatrix3(const core::vector2df& v)
{
    // Only elements 6 and 7 change, so element 8 keeps the 1 that the three-component overload
    // overwrites with Z.
    core::matrix3 result;
    result[6] = v.X;
    result[7] = v.Y;
    return result;
}

core::matrix3 translationMatrix3(const core::vector3df& v)
{
    core::matrix3 result = translationMatrix3(core::vector2df(v.X, v.Y));
    result[8] = v.Z;
    return result;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // The terminating zero also ends up here, which stops readHexField at the end of the text.
    return -1;
}

// One field as the scan conversion %2x reads it: white space, then one or two
// hexadecimal digits. False when no digit is there.
bool readHexField(const char*& p, u32& value)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') {
        ++p;
    }
    int digits = 0;
    value = 0;
    // The two-digit limit lets fields follow each other without separators: "ff8" gives 255 and
    // then 8.
    while (digits < 2 && hexDigit(*p) >= 0) {
        value = value * 16 + static_cast<u32>(hexDigit(*p));
        ++p;
        ++digits;
    }
    return digits > 0;
}

}  // namespace

s32 CColorfAttribute::getInt() const
{
    const video::SColor c = getColor();
    // Alpha takes the lowest byte and blue the highest: alpha 0x11, red 0x22, green 0x33 and blue
    // 0x44 pack to 0x44332211. setInt unpacks in the same order, so both must change together.
    return static_cast<s32>(c.getAlpha() | (c.getRed() << 8) | (c.getGreen() << 16) | (c.getBlue() << 24));
}

f32 CColorfAttribute::getFloat() const
{
    // Going through u32 keeps the result positive when blue is 128 or more. A float holds 24
    // significant bits, so large values lose some of the low bits, where alpha sits.
    return static_cast<f32>(static_cast<u32>(getInt()));
}

void CColorfAttribute::setInt(s32 value)
{
    const u32 packed = static_cast<u32>(value);
    const video::SColor color(packed & 0xFFu, (packed >> 8) & 0xFFu, (packed >> 16) & 0xFFu, packed >> 24);
    assign(toNumbers(video::SColorf(color)));
}

void CColorfAttribute::setFloat(f32 value)
{
    setInt(truncateToInt(value));
}

std::wstring CColorAttribute::getStringW() const
{
    std::wstring text;
    writeStringW(text);
    return text;
}

void CColorAttribute::writeStringW(std::wstring& text) const
{
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    const video::SColor c = getColor();
    text.clear();
    // The order is alpha first, matching setString: alpha 255, red 128 and no green or blue gives
    // "ff800000".
    for (const u32 channel : {c.getAlpha(), c.getRed(), c.getGreen(), c.getBlue()}) {
        text.push_back(kDigits[(channel >> 4) & 0xFu]);
        text.push_back(kDigits[channel & 0xFu]);
    }
}

void CColorAttribute::setString(const char* text)
{
    u32 fields[4] = {0, 0, 0, 0};
    const char* p = text ? text : "";
    for (u32& field : fields) {
        // Parsing stops at the first field without a digit and the rest stay 0. "ff80" therefore
        // sets alpha 255 and red 128 with green and blue 0, and null text clears all four.
        if (!readHexField(p, field)) {
            break;
        }
    }
    setColor(video::SColor(fields[0], fields[1], fields[2], fields[3]));
}

core::matrix2 CVector2dAttribute::getMatrix2() const
{
    return translationMatrix2(getVector2d());
}

core::matrix3 CVector2dAttribute::getMatrix3() const
{
    return translationMatrix3(getVector2d());
}

core::matrix3 CVector3dAttribute::getMatrix3() const
{
    return translationMatrix3(getVector3d());
}

core::matrix4 CVector3dAttribute::getMatrix() const
{
    core::matrix4 result;
    result[12] = floatAt(0);
    result[13] = floatAt(1);
    result[14] = floatAt(2);
    return result;
}

core::matrix4 CVector4dAttribute::getMatrix() const
{
    core::matrix4 result;
    for (u32 i = 0; i < 4; ++i) {
        // The fourth component replaces the corner element 15, which the three-component version
        // leaves at 1.
        result[12 + i] = floatAt(i);
    }
    return result;
}

core::matrix2 CVector2diAttribute::getMatrix2() const
{
    return translationMatrix2(getVector2d());
}

core::matrix3 CVector2diAttribute::getMatrix3() const
{
    return translationMatrix3(getVector2d());
}

core::matrix3 CVector3diAttribute::getMatrix3() const
{
    return translationMatrix3(getVector3d());
}

core::quaternion CMatrixAttribute::getQuaternion() const
{
    return core::quaternion(getMatrix());
}

core::matrix4 CQuaternionAttribute::getMatrix() const
{
    return CNumbersAttribute::getQuaternion().getMatrix();
}

core::plane3df CTriangleAttribute::getPlane() const
{
    const core::triangle3df t = getTriangle();
    const core::vector3df& a = t.pointA;
    const core::vector3df& b = t.pointB;
    const core::vector3df& c = t.pointC;
    // Cross product of the edges a to b and a to c, so swapping two points flips the normal. For
    // (0,0,2), (1,0,2) and (0,1,2) it is (0,0,1).
    core::vector3df n((b.Y - a.Y) * (c.Z - a.Z) - (b.Z - a.Z) * (c.Y - a.Y),
                      (b.Z - a.Z) * (c.X - a.X) - (c.Z - a.Z) * (b.X - a.X),
                      (c.Y - a.Y) * (b.X - a.X) - (b.Y - a.Y) * (c.X - a.X));
    n.normalize();
    // D makes the dot product of the normal with a, plus D, equal 0; it needs the normalized n.
    // The example above gives -2.
    return core::plane3df(n, -(n.X * a.X + n.Y * a.Y + n.Z * a.Z));
}

}  // namespace tessel::io
