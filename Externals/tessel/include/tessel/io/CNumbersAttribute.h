#pragma once

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// The numbers of a value in the order the text form writes them (vectors X,
// Y, Z, W; colours r, g, b, a; rectangles upper-left then lower-right;
// matrices in storage order; boxes and segments first point then second;
// planes the normal then D).
struct SNumbers {
    static constexpr u32 MAX_COUNT = 16;
    bool isFloat = true;
    u32 count = 0;
    f32 floats[MAX_COUNT] = {};
    s32 ints[MAX_COUNT] = {};
};

// The numbers of each value kind stored as a plain list.
#define TESSEL_NUMBERS_DECLARE_TO(Name, Param) SNumbers toNumbers(Param value);
TESSEL_NUMBERS_VALUE_KINDS(TESSEL_NUMBERS_DECLARE_TO)
#undef TESSEL_NUMBERS_DECLARE_TO
SNumbers toNumbers(const video::SColorf& value);

// A fixed-length list of numbers, all integers or all floats, converted to
// and from every numeric value kind and to and from text ("1, 0.5, -2").
class CNumbersAttribute : public IAttribute {
public:
    CNumbersAttribute(const char* name, const SNumbers& numbers, u8 tag);

    s32 getInt() const override { return intAt(0); }
    f32 getFloat() const override { return floatAt(0); }
    bool getBool() const override;
    video::SColorf getColorf() const override;
    video::SColor getColor() const override { return getColorf().toSColor(); }
    // Floats with ten significant digits (wide) and six (narrow).
    std::wstring getStringW() const override;
    void writeStringW(std::wstring& text) const override;
    std::string getString() const override;
    core::vector2df getVector2d() const override { return {floatAt(0), floatAt(1)}; }
    core::vector3df getVector3d() const override { return {floatAt(0), floatAt(1), floatAt(2)}; }
    core::vector4df getVector4d() const override { return {floatAt(0), floatAt(1), floatAt(2), floatAt(3)}; }
    core::vector2di getVector2di() const override { return {intAt(0), intAt(1)}; }
    core::vector3di getVector3di() const override { return {intAt(0), intAt(1), intAt(2)}; }
    core::vector4d<s32> getVector4di() const override { return {intAt(0), intAt(1), intAt(2), intAt(3)}; }
    core::quaternion getQuaternion() const override { return {floatAt(0), floatAt(1), floatAt(2), floatAt(3)}; }
    core::recti getRect() const override;
    core::matrix2 getMatrix2() const override;
    core::matrix3 getMatrix3() const override;
    core::matrix4 getMatrix() const override;
    core::triangle3df getTriangle() const override;
    core::line2df getLine2d() const override { return {floatAt(0), floatAt(1), floatAt(2), floatAt(3)}; }
    core::line3df getLine3d() const override
    {
        return {floatAt(0), floatAt(1), floatAt(2), floatAt(3), floatAt(4), floatAt(5)};
    }
    core::aabbox3df getBox3d() const override
    {
        return {floatAt(0), floatAt(1), floatAt(2), floatAt(3), floatAt(4), floatAt(5)};
    }
    core::plane3df getPlane() const override { return {floatAt(0), floatAt(1), floatAt(2), floatAt(3)}; }

    void setInt(s32 value) override;
    void setFloat(f32 value) override;
    void setBool(bool value) override { setInt(value ? 1 : 0); }
    void setString(const char* text) override;
    // Float lists take the bytes divided by 255, integer lists the bytes.
    void setColor(video::SColor color) override;
    // Integer lists take each channel times 255, truncated.
    void setColorf(const video::SColorf& color) override;

#define TESSEL_NUMBERS_DECLARE_SET(Name, Param) \
    void set##Name(Param value) override        \
    {                                           \
        assign(toNumbers(value));               \
    }
    TESSEL_NUMBERS_VALUE_KINDS(TESSEL_NUMBERS_DECLARE_SET)
#undef TESSEL_NUMBERS_DECLARE_SET

    E_ATTRIBUTE_TYPE getType() const override
    {
        return m_isFloat ? EAT_FLOATLIST : EAT_INTLIST;
    }

    std::vector<f32> getFloatList() const;
    std::vector<s32> getIntList() const;
    // Components from the list, the rest 0; extra entries are dropped.
    void setFloatList(const std::vector<f32>& values);
    void setIntList(const std::vector<s32>& values);
    bool isNumeric() const
    {
        return true;
    }
    bool isFloatList() const
    {
        return m_isFloat;
    }
    u32 getCount() const
    {
        return m_count;
    }

protected:
    // Component i converted; 0 when i is not below the count.
    f32 floatAt(u32 i) const;
    s32 intAt(u32 i) const;
    // All components 0, then the numbers given, converted to the list's kind.
    void assign(const SNumbers& numbers);

private:
    std::vector<s32> m_ints;
    std::vector<f32> m_floats;
    u32 m_count;
    bool m_isFloat;
};

}  // namespace tessel::io
