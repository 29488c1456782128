/*
 * Keeps one text value, narrow or wide, and converts it on demand to numbers, bool, the other
 * width or bytes. The constructor fixes the width, and later setters convert their input to it
 * instead of changing it. Numbers are stored as their text and parsed again on each read. Binary
 * data is kept in the narrow string as two hexadecimal digits per byte.
 */
#include "tessel/io/CStringAttribute.h"

#include <cstring>

#include "AttributeText.h"

namespace tessel::io {

namespace {

// Either case: hexadecimal edited by hand is often upper-case, and reading it
// as zeros would lose the data silently.
u8 hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<u8>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<u8>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<u8>(c - 'A' + 10);
    }
    return 0;
}

}  // namespace

CStringAttribute::CStringAttribute(const char* name, const char* value, u8 tag) : IAttribute(name, tag), m_isWide(false)
{
    // The width flag is already set here, and setString depends on it to pick the string it fills.
    // The class is named because a virtual call from a constructor would not reach a derived
    // override anyway.
    CStringAttribute::setString(value);
}

CStringAttribute::CStringAttribute(const char* name, const wchar_t* value, u8 tag)
    : IAttribute(name, tag), m_isWide(true)
{
    CStringAttribute::setStringW(value);
}

CStringAttribute::CStringAttribute(const char* name, const void* data, s32 count, u8 tag)
    : IAttribute(name, tag), m_isWide(false)
{
    CStringAttribute::setBinary(data, count);
}

s32 CStringAttribute::getInt() const
{
    return text::parseInt(getString().c_str());
}

f32 CStringAttribute::getFloat() const
{
    return text::parseFloat(getString().c_str());
}

bool CStringAttribute::getBool() const
{
    // Case is ignored here, so "TRUE" counts as true, unlike in CBoolAttribute::setString.
    return text::equalsIgnoreAsciiCase(getString().c_str(), "true");
}

std::string CStringAttribute::getString() const
{
    return m_isWide ? text::narrow(m_wideValue) : m_value;
}

std::wstring CStringAttribute::getStringW() const
{
    return m_isWide ? m_wideValue : text::widen(m_value);
}

void CStringAttribute::writeStringW(std::wstring& text) const
{
    if (m_isWide) {
        text = m_wideValue;
        return;
    }
    text.clear();
    text::appendWide(text, m_value);
}

void CStringAttribute::getBinary(void* buffer, s32 maxCount) const
{
    if (!buffer || maxCount <= 0) {
        return;
    }
    u8* bytes = static_cast<u8*>(buffer);
    // Bytes beyond the stored text read as zero, so the caller's whole buffer is defined even when
    // the value is shorter.
    std::memset(bytes, 0, static_cast<std::size_t>(maxCount));
    const std::size_t length = m_value.size();
    for (std::size_t p = 0; p < static_cast<std::size_t>(maxCount) && 2 * p < length; ++p) {
        const u8 high = hexValue(m_value[2 * p]);
        // An odd last digit becomes the high half of its byte: "abc" read into 3 bytes gives AB,
        // C0, 00.
        const u8 low = 2 * p + 1 < length ? hexValue(m_value[2 * p + 1]) : 0;
        bytes[p] = static_cast<u8>((high << 4) | low);
    }
}

void CStringAttribute::setInt(s32 value)
{
    setString(text::formatInt(value).c_str());
}

void CStringAttribute::setFloat(f32 value)
{
    setString(text::formatFloat(value, 6).c_str());
}

void CStringAttribute::setString(const char* text)
{
    if (m_isWide) {
        m_wideValue = text::widen(text);
        return;
    }
    m_value = text ? text : "";
}

void CStringAttribute::setStringW(const wchar_t* text)
{
    if (m_isWide) {
        m_wideValue = text ? text : L"";
        return;
    }
    m_value = text::narrow(text);
}

void CStringAttribute::setBinary(const void* data, s32 count)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    m_value.clear();
    if (!data || count <= 0) {
        return;
    }
    const u8* bytes = static_cast<const u8*>(data);
    // The count is widened before it is doubled, so a large s32 cannot overflow.
    m_value.reserve(2 * static_cast<std::size_t>(count));
    for (s32 i = 0; i < count; ++i) {
        // The high half comes first, as getBinary expects: the byte 0x1F is stored as "1f".
        m_value.push_back(DIGITS[bytes[i] >> 4]);
        m_value.push_back(DIGITS[bytes[i] & 0x0F]);
    }
}

}  // namespace tessel::io
