#pragma once

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// One bool. Its text is "true" or "false"; only the exact text "true" reads
// as true.
class CBoolAttribute : public IAttribute {
public:
    CBoolAttribute(const char* name, bool value, u8 tag) : IAttribute(name, tag), m_value(value) {}

    s32 getInt() const override { return m_value ? 1 : 0; }
    f32 getFloat() const override { return m_value ? 1.0f : 0.0f; }
    bool getBool() const override { return m_value; }
    std::wstring getStringW() const override { return m_value ? L"true" : L"false"; }
    void writeStringW(std::wstring& text) const override { text.assign(m_value ? L"true" : L"false"); }
    void setInt(s32 value) override { m_value = value != 0; }
    // A NaN is not equal to 0, so it is true.
    void setFloat(f32 value) override { m_value = !(value == 0.0f); }
    void setString(const char* text) override;
    void setBool(bool value) override { m_value = value; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_BOOL; }

private:
    bool m_value;
};

// One signed 32-bit integer; text by the rules of %d and atoi.
class CIntAttribute : public IAttribute {
public:
    CIntAttribute(const char* name, s32 value, u8 tag) : IAttribute(name, tag), m_value(value) {}

    s32 getInt() const override { return m_value; }
    f32 getFloat() const override { return static_cast<f32>(m_value); }
    bool getBool() const override { return m_value != 0; }
    std::wstring getStringW() const override;
    void writeStringW(std::wstring& text) const override;
    void setInt(s32 value) override { m_value = value; }
    void setFloat(f32 value) override;
    void setString(const char* text) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_INT; }

private:
    s32 m_value;
};

// One 32-bit float; text with six significant digits (%g), read by strtod.
class CFloatAttribute : public IAttribute {
public:
    CFloatAttribute(const char* name, f32 value, u8 tag) : IAttribute(name, tag), m_value(value) {}

    s32 getInt() const override;
    f32 getFloat() const override { return m_value; }
    bool getBool() const override { return !(m_value == 0.0f); }
    std::wstring getStringW() const override;
    void writeStringW(std::wstring& text) const override;
    void setInt(s32 value) override { m_value = static_cast<f32>(value); }
    void setFloat(f32 value) override { m_value = value; }
    void setString(const char* text) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_FLOAT; }

private:
    f32 m_value;
};

// Truncation toward zero; NaN gives 0 and values outside 32 bits saturate,
// where a plain conversion would be undefined.
s32 truncateToInt(f32 value);

}  // namespace tessel::io
