/*
 * Stores a short list of numbers, either all floats or all integers, and converts it to and from
 * the engine's vector, matrix, colour and text types. The toNumbers overloads flatten a value into
 * an SNumbers, which the constructor or assign then copies in. Count and kind are fixed at
 * construction, so later setters convert and trim what they are given to fit.
 */
#include "tessel/io/CNumbersAttribute.h"

#include <algorithm>

#include "AttributeText.h"
#include "tessel/io/CScalarAttributes.h"

namespace tessel::io {

namespace {

SNumbers floatNumbers(std::initializer_list<f32> values)
{
    SNumbers numbers;
    numbers.isFloat = true;
    for (const f32 value : values) {
        // Indexing by count relies on a new SNumbers starting at 0. The longest list passed in
        // this way is a triangle's nine values.
        numbers.floats[numbers.count++] = value;
    }
    return numbers;
}

SNumbers intNumbers(std::initializer_list<s32> values)
{
    SNumbers numbers;
    numbers.isFloat = false;
    for (const s32 value : values) {
        numbers.ints[numbers.count++] = value;
    }
    return numbers;
}

SNumbers floatArray(const f32* values, u32 count)
{
    SNumbers numbers;
    numbers.isFloat = true;
    numbers.count = count;
    std::copy(values, values + count, numbers.floats);
    return numbers;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where a number may begin. A decimal point or a plus sign starts one only in
// float mode and only before a digit, so ".5" reads as 0.5 while separators
// such as "x.y" or a lone "+" are still skipped; integers keep splitting "1.5"
// into 1 and 5.
bool startsNumber(const char* p, bool isFloat)
{
    // A minus sign counts even with no digit behind it, unlike a plus sign or a point.
    if (*p == '-' || isDigit(*p)) {
        return true;
    }
    if (*p == '+') {
        // The tests run left to right, so p[2] is read only after p[1] proved not to be the
        // terminator.
        return isDigit(p[1]) || (isFloat && p[1] == '.' && isDigit(p[2]));
    }
    return isFloat && *p == '.' && isDigit(p[1]);
}

}  // namespace

SNumbers toNumbers(const video::SColorf& v)
{
    // Alpha comes last, and getColorf, setColor and setColorf rely on that order.
    return floatNumbers({v.r, v.g, v.b, v.a});
}
SNumbers toNumbers(const core::vector2df& v)
{
    return floatNumbers({v.X, v.Y});
}
SNumbers toNumbers(const core::vector3df& v)
{
    return floatNumbers({v.X, v.Y, v.Z});
}
SNumbers toNumbers(const core::vector4df& v)
{
    return floatNumbers({v.X, v.Y, v.Z, v.W});
}
SNumbers toNumbers(const core::vector2di& v)
{
    return intNumbers({v.X, v.Y});
}
SNumbers toNumbers(const core::vector3di& v)
{
    return intNumbers({v.X, v.Y, v.Z});
}
SNumbers toNumbers(const core::vector4d<s32>& v)
{
    return intNumbers({v.X, v.Y, v.Z, v.W});
}
SNumbers toNumbers(const core::recti& v)
{
    return intNumbers({v.UpperLeftCorner.X, v.UpperLeftCorner.Y, v.LowerRightCorner.X, v.LowerRightCorner.Y});
}
SNumbers toNumbers(const core::quaternion& v)
{
    return floatNumbers({v.X, v.Y, v.Z, v.W});
}
SNumbers toNumbers(const core::matrix2& v)
{
    return floatArray(v.M, 4);
}
SNumbers toNumbers(const core::matrix3& v)
{
    return floatArray(v.M, 9);
}
SNumbers toNumbers(const core::matrix4& v)
{
    return floatArray(v.M, 16);
}
SNumbers toNumbers(const core::triangle3df& v)
{
    return floatNumbers(
        {v.pointA.X, v.pointA.Y, v.pointA.Z, v.pointB.X, v.pointB.Y, v.pointB.Z, v.pointC.X, v.pointC.Y, v.pointC.Z});
}
SNumbers toNumbers(const core::line2df& v)
{
    return floatNumbers({v.start.X, v.start.Y, v.end.X, v.end.Y});
}
SNumbers toNumbers(const core::line2di& v)
{
    return intNumbers({v.start.X, v.start.Y, v.end.X, v.end.Y});
}
SNumbers toNumbers(const core::line3df& v)
{
    return floatNumbers({v.start.X, v.start.Y, v.start.Z, v.end.X, v.end.Y, v.end.Z});
}
SNumbers toNumbers(const core::dimension2di& v)
{
    return intNumbers({v.Width, v.Height});
}
SNumbers toNumbers(const core::aabbox3df& v)
{
    return floatNumbers({v.MinEdge.X, v.MinEdge.Y, v.MinEdge.Z, v.MaxEdge.X, v.MaxEdge.Y, v.MaxEdge.Z});
}
SNumbers toNumbers(const core::plane3df& v)
{
    return floatNumbers({v.Normal.X, v.Normal.Y, v.Normal.Z, v.D});
}

CNumbersAttribute::CNumbersAttribute(const char* name, const SNumbers& numbers, u8 tag)
    : IAttribute(name, tag), m_count(numbers.count), m_isFloat(numbers.isFloat)
{
    // Only the vector of the chosen kind is filled and the other stays empty. Code below that
    // indexes a vector must test m_isFloat first.
    if (m_isFloat) {
        m_floats.assign(numbers.floats, numbers.floats + numbers.count);
    } else {
        m_ints.assign(numbers.ints, numbers.ints + numbers.count);
    }
}

f32 CNumbersAttribute::floatAt(u32 i) const
{
    // Reading past the end yields 0, which lets a getter ask for more components than are stored:
    // a two-number attribute read as a triangle has zeros from the third value on.
    if (i >= m_count) {
        return 0.0f;
    }
    return m_isFloat ? m_floats[i] : static_cast<f32>(m_ints[i]);
}

s32 CNumbersAttribute::intAt(u32 i) const
{
    if (i >= m_count) {
        return 0;
    }
    return m_isFloat ? truncateToInt(m_floats[i]) : m_ints[i];
}

void CNumbersAttribute::assign(const SNumbers& numbers)
{
    // Surplus input is dropped and missing input becomes 0, so the attribute never changes its
    // size. Assigning 5 and 7 to a three-number attribute leaves 5, 7, 0.
    const u32 stored = std::min(m_count, numbers.count);
    for (u32 i = 0; i < m_count; ++i) {
        const bool given = i < stored;
        if (m_isFloat) {
            m_floats[i] = !given ? 0.0f : (numbers.isFloat ? numbers.floats[i] : static_cast<f32>(numbers.ints[i]));
        } else {
            m_ints[i] = !given ? 0 : (numbers.isFloat ? truncateToInt(numbers.floats[i]) : numbers.ints[i]);
        }
    }
}

bool CNumbersAttribute::getBool() const
{
    for (u32 i = 0; i < m_count; ++i) {
        // A NaN is not equal to 0, so it counts.
        if (m_isFloat ? !(m_floats[i] == 0.0f) : m_ints[i] != 0) {
            return true;
        }
    }
    return false;
}

video::SColorf CNumbersAttribute::getColorf() const
{
    if (m_isFloat) {
        return video::SColorf(floatAt(0), floatAt(1), floatAt(2), floatAt(3));
    }
    // Integer attributes hold channels on a scale of 0 to 255, so 255 becomes 1.0 and 51 becomes
    // 0.2. Float attributes are taken as they are.
    const auto channel = [this](u32 i) { return static_cast<f32>(intAt(i) / 255.0); };
    return video::SColorf(channel(0), channel(1), channel(2), channel(3));
}

std::wstring CNumbersAttribute::getStringW() const
{
    std::wstring text;
    writeStringW(text);
    return text;
}

void CNumbersAttribute::writeStringW(std::wstring& text) const
{
    // Earlier contents are replaced, not appended to, so a caller can pass the same string
    // repeatedly.
    text.clear();
    for (u32 i = 0; i < m_count; ++i) {
        if (i) {
            text += L", ";
        }
        if (m_isFloat) {
            text::appendFloat(text, m_floats[i], 10);
        } else {
            text::appendInt(text, m_ints[i]);
        }
    }
}

std::string CNumbersAttribute::getString() const
{
    std::string result;
    for (u32 i = 0; i < m_count; ++i) {
        if (i) {
            result += ", ";
        }
        result += m_isFloat ? text::formatFloat(m_floats[i], 6) : text::formatInt(m_ints[i]);
    }
    return result;
}

core::recti CNumbersAttribute::getRect() const
{
    const s32 x0 = intAt(0);
    const s32 y0 = intAt(1);
    // A missing second corner repeats the first instead of falling back to 0: the numbers 4, 5
    // give an empty rectangle at (4, 5), not one stretching to the origin.
    return core::recti(x0, y0, m_count >= 3 ? intAt(2) : x0, m_count >= 4 ? intAt(3) : y0);
}

core::matrix2 CNumbersAttribute::getMatrix2() const
{
    core::matrix2 result;
    // Elements beyond the stored count keep the values of a default-constructed matrix, where
    // floatAt would have given 0. The two larger matrix getters work the same way.
    for (u32 i = 0; i < std::min<u32>(m_count, 4); ++i) {
        result.M[i] = floatAt(i);
    }
    return result;
}

core::matrix3 CNumbersAttribute::getMatrix3() const
{
    core::matrix3 result;
    for (u32 i = 0; i < std::min<u32>(m_count, 9); ++i) {
        result.M[i] = floatAt(i);
    }
    return result;
}

core::matrix4 CNumbersAttribute::getMatrix() const
{
    core::matrix4 result;
    for (u32 i = 0; i < std::min<u32>(m_count, 16); ++i) {
        result.M[i] = floatAt(i);
    }
    return result;
}

core::triangle3df CNumbersAttribute::getTriangle() const
{
    return core::triangle3df(core::vector3df(floatAt(0), floatAt(1), floatAt(2)),
                             core::vector3df(floatAt(3), floatAt(4), floatAt(5)),
                             core::vector3df(floatAt(6), floatAt(7), floatAt(8)));
}

void CNumbersAttribute::setInt(s32 value)
{
    // Every component gets the same value. One of the two vectors is empty, so its fill does
    // nothing and no test of the kind is needed.
    std::fill(m_ints.begin(), m_ints.end(), value);
    std::fill(m_floats.begin(), m_floats.end(), static_cast<f32>(value));
}

void CNumbersAttribute::setFloat(f32 value)
{
    std::fill(m_ints.begin(), m_ints.end(), truncateToInt(value));
    std::fill(m_floats.begin(), m_floats.end(), value);
}

void CNumbersAttribute::setColor(video::SColor color)
{
    const u32 bytes[4] = {color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha()};
    SNumbers numbers;
    numbers.isFloat = m_isFloat;
    numbers.count = 4;
    // Both arrays are filled, and assign reads the one matching m_isFloat: a byte of 51 is stored
    // as 0.2 or as 51. An attribute with three numbers drops the alpha.
    for (u32 i = 0; i < 4; ++i) {
        numbers.floats[i] = static_cast<f32>(bytes[i] / 255.0);
        numbers.ints[i] = static_cast<s32>(bytes[i]);
    }
    assign(numbers);
}

void CNumbersAttribute::setColorf(const video::SColorf& color)
{
    SNumbers numbers = toNumbers(color);
    if (!m_isFloat) {
        numbers.isFloat = false;
        for (u32 i = 0; i < 4; ++i) {
            // Scaled to the integer range before truncation, since truncating 0.5 directly would
            // give 0; here it becomes 127.5 and then 127. The floats are left behind, as isFloat
            // is now false.
            numbers.ints[i] = truncateToInt(static_cast<f32>(numbers.floats[i] * 255.0));
        }
    }
    assign(numbers);
}

void CNumbersAttribute::setString(const char* text)
{
    // Clearing first means that components the text does not reach end up 0: "3 4" read into three
    // numbers gives 3, 4, 0. Null text clears them all.
    std::fill(m_ints.begin(), m_ints.end(), 0);
    std::fill(m_floats.begin(), m_floats.end(), 0.0f);
    if (!text) {
        return;
    }
    const char* p = text;
    for (u32 i = 0; i < m_count && *p; ++i) {
        // Whatever cannot start a number is a separator, so commas, brackets and letters are all
        // skipped.
        while (*p && !startsNumber(p, m_isFloat)) {
            ++p;
        }
        if (!*p) {
            return;
        }
        const char* end = p;
        if (m_isFloat) {
            m_floats[i] = text::parseFloat(p, &end);
        } else {
            m_ints[i] = text::parseLong(p, &end);
        }
        // Parsing resumes where the number ended. The loop is bounded by i as well, so it finishes
        // even if the parser consumed nothing, as a lone minus sign might cause.
        p = end;
    }
}

std::vector<f32> CNumbersAttribute::getFloatList() const
{
    std::vector<f32> result(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        result[i] = floatAt(i);
    }
    return result;
}

std::vector<s32> CNumbersAttribute::getIntList() const
{
    std::vector<s32> result(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        result[i] = intAt(i);
    }
    return result;
}

void CNumbersAttribute::setFloatList(const std::vector<f32>& values)
{
    SNumbers numbers;
    // Limited to the fixed array in SNumbers before copying; assign then trims to the attribute's
    // own count. isFloat is not set here, so this relies on its default being true.
    numbers.count = static_cast<u32>(std::min<std::size_t>(values.size(), SNumbers::MAX_COUNT));
    std::copy(values.begin(), values.begin() + numbers.count, numbers.floats);
    assign(numbers);
}

void CNumbersAttribute::setIntList(const std::vector<s32>& values)
{
    SNumbers numbers;
    // Must be set, or assign would read the float array, which is not filled here.
    numbers.isFloat = false;
    numbers.count = static_cast<u32>(std::min<std::size_t>(values.size(), SNumbers::MAX_COUNT));
    std::copy(values.begin(), values.begin() + numbers.count, numbers.ints);
    assign(numbers);
}

}  // namespace tessel::io
