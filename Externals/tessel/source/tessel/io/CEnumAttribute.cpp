/*
 * Holds an enumeration value as its literal text, together with the literals it may be chosen
 * from; numeric access goes through a position in that list.
 */
#include "tessel/io/CEnumAttribute.h"

#include "AttributeText.h"
#include "tessel/io/CScalarAttributes.h"

namespace tessel::io {

CEnumAttribute::CEnumAttribute(const char* name, const char* literal, const char* const* literals, u8 tag)
    : IAttribute(name, tag)
{
    // The class is named because a virtual call made in a constructor would not reach an override
    // of a derived class anyway.
    CEnumAttribute::setEnum(literal, literals);
}

// Answers the first literal equal to the value without regard to ASCII case, or -1 when none is.
s32 CEnumAttribute::getInt() const
{
    for (std::size_t i = 0; i < m_literals.size(); ++i) {
        if (text::equalsIgnoreAsciiCase(m_literals[i].c_str(), m_value.c_str())) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

std::wstring CEnumAttribute::getStringW() const
{
    return text::widen(m_value);
}

void CEnumAttribute::setInt(s32 index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < m_literals.size()) {
        m_value = m_literals[static_cast<std::size_t>(index)];
        return;
    }
    // A position outside the list empties the value instead of keeping the old one.
    m_value.clear();
}

void CEnumAttribute::setFloat(f32 value)
{
    setInt(truncateToInt(value));
}

void CEnumAttribute::setEnum(const char* literal, const char* const* literals)
{
    if (literals) {
        for (; *literals; ++literals) {
            m_literals.emplace_back(*literals);
        }
    }
    setString(literal);
}

}  // namespace tessel::io
