#pragma once

#include "tessel/io/CNumbersAttribute.h"

namespace tessel::io {

// The classes below open with a macro, which the formatter cannot follow.
// clang-format off
// Opens the declaration of a numeric attribute class built from one value
// kind; the class body that follows adds its own conversions.
#define TESSEL_NUMBERS_CLASS_HEAD(Class, ValueType, Enumerator)                                  \
    class Class : public CNumbersAttribute {                                                     \
    public:                                                                                      \
        Class(const char* name, const ValueType& value, u8 tag)                                  \
            : CNumbersAttribute(name, toNumbers(value), tag)                                     \
        {                                                                                        \
        }                                                                                        \
        E_ATTRIBUTE_TYPE getType() const override { return Enumerator; }

// The classes that change nothing but their type.
#define TESSEL_PLAIN_NUMBERS_ATTRIBUTES(X)                  \
    X(CRectAttribute, core::recti, EAT_RECT)                \
    X(CMatrix2Attribute, core::matrix2, EAT_MATRIX2)        \
    X(CMatrix3Attribute, core::matrix3, EAT_MATRIX3)        \
    X(CBox3dAttribute, core::aabbox3df, EAT_BOX3D)          \
    X(CPlaneAttribute, core::plane3df, EAT_PLANE)           \
    X(CLine2dAttribute, core::line2df, EAT_LINE2D)          \
    X(CLine3dAttribute, core::line3df, EAT_LINE3D)

#define TESSEL_DECLARE_PLAIN_NUMBERS_ATTRIBUTE(Class, ValueType, Enumerator) \
    TESSEL_NUMBERS_CLASS_HEAD(Class, ValueType, Enumerator)                  \
    };
TESSEL_PLAIN_NUMBERS_ATTRIBUTES(TESSEL_DECLARE_PLAIN_NUMBERS_ATTRIBUTE)
#undef TESSEL_DECLARE_PLAIN_NUMBERS_ATTRIBUTE

// Both colour classes keep four floats in 0..1 and read and write the packed
// colour integer: alpha in bits 0-7, red 8-15, green 16-23, blue 24-31.
#define TESSEL_COLOR_CONVERSIONS                   \
    s32 getInt() const override;                   \
    f32 getFloat() const override;                 \
    void setInt(s32 value) override;               \
    void setFloat(f32 value) override;

TESSEL_NUMBERS_CLASS_HEAD(CColorfAttribute, video::SColorf, EAT_COLORF)
    TESSEL_COLOR_CONVERSIONS
};

// The wide text (the XML form) is "aarrggbb" in lower-case hexadecimal; the
// narrow text stays the four floats.
class CColorAttribute : public CColorfAttribute {
public:
    CColorAttribute(const char* name, video::SColor value, u8 tag) : CColorfAttribute(name, video::SColorf(value), tag) {}
    E_ATTRIBUTE_TYPE getType() const override { return EAT_COLOR; }
    std::wstring getStringW() const override;
    void writeStringW(std::wstring& text) const override;
    // Up to four two-digit hexadecimal fields, alpha first; missing fields are 0.
    void setString(const char* text) override;
};

TESSEL_NUMBERS_CLASS_HEAD(CVector2dAttribute, core::vector2df, EAT_VECTOR2D)
    core::matrix2 getMatrix2() const override;
    core::matrix3 getMatrix3() const override;
    core::matrix4 getMatrix() const override { return core::matrix4(); }
};

TESSEL_NUMBERS_CLASS_HEAD(CVector3dAttribute, core::vector3df, EAT_VECTOR3D)
    core::matrix2 getMatrix2() const override { return core::matrix2(); }
    core::matrix3 getMatrix3() const override;
    core::matrix4 getMatrix() const override;
};

TESSEL_NUMBERS_CLASS_HEAD(CVector4dAttribute, core::vector4df, EAT_VECTOR4D)
    core::matrix2 getMatrix2() const override { return core::matrix2(); }
    core::matrix3 getMatrix3() const override { return core::matrix3(); }
    core::matrix4 getMatrix() const override;
};

TESSEL_NUMBERS_CLASS_HEAD(CVector2diAttribute, core::vector2di, EAT_VECTOR2DI)
    core::matrix2 getMatrix2() const override;
    core::matrix3 getMatrix3() const override;
    core::matrix4 getMatrix() const override { return core::matrix4(); }
};

TESSEL_NUMBERS_CLASS_HEAD(CVector3diAttribute, core::vector3di, EAT_VECTOR3DI)
    core::matrix2 getMatrix2() const override { return core::matrix2(); }
    core::matrix3 getMatrix3() const override;
    core::matrix4 getMatrix() const override { return core::matrix4(); }
};

TESSEL_NUMBERS_CLASS_HEAD(CVector4diAttribute, core::vector4d<s32>, EAT_VECTOR4DI)
    core::matrix2 getMatrix2() const override { return core::matrix2(); }
    core::matrix3 getMatrix3() const override { return core::matrix3(); }
    core::matrix4 getMatrix() const override { return core::matrix4(); }
};

TESSEL_NUMBERS_CLASS_HEAD(CMatrixAttribute, core::matrix4, EAT_MATRIX)
    // The rotation the matrix holds.
    core::quaternion getQuaternion() const override;
};

TESSEL_NUMBERS_CLASS_HEAD(CQuaternionAttribute, core::quaternion, EAT_QUATERNION)
    // The rotation matrix of the four components, translation 0.
    core::matrix4 getMatrix() const override;
};

TESSEL_NUMBERS_CLASS_HEAD(CTriangleAttribute, core::triangle3df, EAT_TRIANGLE)
    // Through the three corners; a degenerate triangle gives a zero normal.
    core::plane3df getPlane() const override;
};
// clang-format on

#undef TESSEL_COLOR_CONVERSIONS

}  // namespace tessel::io
