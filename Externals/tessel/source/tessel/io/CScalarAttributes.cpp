/*
 * Converts bool, integer and float attributes to and from text and each other. Both directions
 * between float and integer go through truncateToInt, and the wide getters build their result with
 * writeStringW, which replaces what the given string held.
 */
#include "tessel/io/CScalarAttributes.h"

#include <cmath>
#include <cstring>

#include "AttributeText.h"

namespace tessel::io {

s32 truncateToInt(f32 value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Casting a float outside the s32 range is undefined, so the ends are clamped first. What is
    // left is cut toward zero: -2.7 becomes -2.
    if (value >= 2147483648.0f) {
        return 2147483647;
    }
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<s32>(value);
}

void CBoolAttribute::setString(const char* text)
{
    // The match is exact, so "True", "1" and null all give false.
    m_value = text && std::strcmp(text, "true") == 0;
}

std::wstring CIntAttribute::getStringW() const
{
    std::wstring text;
    writeStringW(text);
    return text;
}

void CIntAttribute::writeStringW(std::wstring& text) const
{
    text.clear();
    text::appendInt(text, m_value);
}

void CIntAttribute::setFloat(f32 value)
{
    m_value = truncateToInt(value);
}

void CIntAttribute::setString(const char* text)
{
    m_value = text::parseInt(text);
}

s32 CFloatAttribute::getInt() const
{
    return truncateToInt(m_value);
}

std::wstring CFloatAttribute::getStringW() const
{
    std::wstring text;
    writeStringW(text);
    return text;
}

void CFloatAttribute::writeStringW(std::wstring& text) const
{
    text.clear();
    text::appendFloat(text, m_value, 6);
}

void CFloatAttribute::setString(const char* text)
{
    m_value = text::parseFloat(text);
}

}  // namespace tessel::io
