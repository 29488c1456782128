#pragma once

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// One literal out of a list; its integer is the literal's position, found
// ignoring ASCII case. The list only grows.
class CEnumAttribute : public IAttribute {
public:
    // `literals` is null-terminated, or null for none.
    CEnumAttribute(const char* name, const char* literal, const char* const* literals, u8 tag);

    s32 getInt() const override;
    f32 getFloat() const override { return static_cast<f32>(getInt()); }
    bool getBool() const override { return getInt() != 0; }
    std::string getString() const override { return m_value; }
    std::wstring getStringW() const override;
    const char* getEnum() const override { return m_value.c_str(); }
    void setInt(s32 index) override;
    void setFloat(f32 value) override;
    void setString(const char* text) override { m_value = text ? text : ""; }
    void setEnum(const char* literal, const char* const* literals) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_ENUM; }

    const std::vector<std::string>& getLiterals() const { return m_literals; }

private:
    std::string m_value;
    std::vector<std::string> m_literals;
};

// A list of wide texts. It has no text form: the XML form stores the items
// one by one.
class CStringWArrayAttribute : public IAttribute {
public:
    CStringWArrayAttribute(const char* name, const std::vector<std::wstring>& items, u8 tag)
        : IAttribute(name, tag), m_items(items)
    {
    }

    std::vector<std::wstring> getArray() const override { return m_items; }
    void setArray(const std::vector<std::wstring>& items) override { m_items = items; }
    E_ATTRIBUTE_TYPE getType() const override { return EAT_STRINGWARRAY; }

private:
    std::vector<std::wstring> m_items;
};

}  // namespace tessel::io
