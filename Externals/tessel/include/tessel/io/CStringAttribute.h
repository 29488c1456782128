#pragma once

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// One text, kept narrow or wide as the constructor chose. The narrow text also
// holds the hexadecimal form of the binary operations in either mode.
class CStringAttribute : public IAttribute {
public:
    CStringAttribute(const char* name, const char* value, u8 tag);
    CStringAttribute(const char* name, const wchar_t* value, u8 tag);
    CStringAttribute(const char* name, const void* data, s32 count, u8 tag);

    s32 getInt() const override;
    f32 getFloat() const override;
    bool getBool() const override;
    std::string getString() const override;
    std::wstring getStringW() const override;
    void writeStringW(std::wstring& text) const override;
    void getBinary(void* buffer, s32 maxCount) const override;
    void setInt(s32 value) override;
    void setFloat(f32 value) override;
    void setString(const char* text) override;
    void setStringW(const wchar_t* text) override;
    // Lower-case hexadecimal, two digits a byte, high half first.
    void setBinary(const void* data, s32 count) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_STRING; }

    bool isWide() const { return m_isWide; }

private:
    bool m_isWide;
    std::string m_value;
    std::wstring m_wideValue;
};

// The bytes of a string attribute, written as hexadecimal text.
class CBinaryAttribute : public CStringAttribute {
public:
    CBinaryAttribute(const char* name, const void* data, s32 count, u8 tag) : CStringAttribute(name, data, count, tag)
    {
    }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_BINARY; }
};

}  // namespace tessel::io
