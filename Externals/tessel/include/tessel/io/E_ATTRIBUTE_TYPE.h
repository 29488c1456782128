#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {

// Every attribute type and every value kind, in one table:
// X(F, kind, Name, enumerator, number, type string, value type, argument
// type, base result, missing result). F is the list being made and passes
// each row to X or drops it by its kind:
//   TYPE     a type whose values have no accessor pair of their own (text,
//            enumerations, lists, bytes, references);
//   VALUE    a type with its own value kind and accessors;
//   NUMBERS  the same, stored as a fixed list of numbers;
//   AS_NUMBERS  a value kind with no type of its own: every attribute
//            answers it and numeric lists are set from its numbers;
//   BASE_ONLY  a value kind with no type of its own that only the base
//            class answers.
// The type strings are also the element names of the attribute XML form, so
// their spelling is part of the file format. The base result is what an
// attribute answers for a kind it cannot convert to; the missing result is
// what the container answers for a name or an index it does not hold. The
// C++ types need to be declared only where a list is expanded.
#define TESSEL_ATTRIBUTE_TABLE(F, X)                                                                                  \
    F(X, VALUE, Int, EAT_INT, 0, L"int", s32, s32, 0, 0)                                                              \
    F(X, VALUE, Float, EAT_FLOAT, 1, L"float", f32, f32, 0.0f, 0.0f)                                                  \
    F(X, TYPE, String, EAT_STRING, 2, L"string", , , , )                                                              \
    F(X, VALUE, Bool, EAT_BOOL, 3, L"bool", bool, bool, false, false)                                                 \
    F(X, TYPE, Enum, EAT_ENUM, 4, L"enum", , , , )                                                                    \
    F(X, VALUE, Color, EAT_COLOR, 5, L"color", video::SColor, video::SColor, (video::SColor(255, 255, 255, 255)),     \
      video::SColor())                                                                                                \
    F(X, VALUE, Colorf, EAT_COLORF, 6, L"colorf", video::SColorf, const video::SColorf&,                              \
      (video::SColorf(1.0f, 1.0f, 1.0f, 1.0f)), video::SColorf())                                                     \
    F(X, NUMBERS, Vector2d, EAT_VECTOR2D, 7, L"vector2d", core::vector2df, const core::vector2df&, core::vector2df(), \
      core::vector2df())                                                                                              \
    F(X, NUMBERS, Vector3d, EAT_VECTOR3D, 8, L"vector3d", core::vector3df, const core::vector3df&, core::vector3df(), \
      core::vector3df())                                                                                              \
    F(X, NUMBERS, Vector4d, EAT_VECTOR4D, 9, L"vector4d", core::vector4df, const core::vector4df&, core::vector4df(), \
      core::vector4df())                                                                                              \
    F(X, NUMBERS, Vector2di, EAT_VECTOR2DI, 10, L"vector2di", core::vector2di, const core::vector2di&,                \
      core::vector2di(), core::vector2di())                                                                           \
    F(X, NUMBERS, Vector3di, EAT_VECTOR3DI, 11, L"vector3di", core::vector3di, const core::vector3di&,                \
      core::vector3di(), core::vector3di())                                                                           \
    F(X, NUMBERS, Vector4di, EAT_VECTOR4DI, 12, L"vector4di", core::vector4d<s32>, const core::vector4d<s32>&,        \
      core::vector4d<s32>(), core::vector4d<s32>())                                                                   \
    F(X, NUMBERS, Rect, EAT_RECT, 13, L"rect", core::recti, const core::recti&, core::recti(), core::recti())         \
    F(X, NUMBERS, Matrix2, EAT_MATRIX2, 14, L"matrix2", core::matrix2, const core::matrix2&, core::matrix2(),         \
      core::matrix2())                                                                                                \
    F(X, NUMBERS, Matrix3, EAT_MATRIX3, 15, L"matrix3", core::matrix3, const core::matrix3&, core::matrix3(),         \
      core::matrix3())                                                                                                \
    F(X, NUMBERS, Matrix, EAT_MATRIX, 16, L"matrix", core::matrix4, const core::matrix4&, core::matrix4(),            \
      core::matrix4())                                                                                                \
    F(X, NUMBERS, Quaternion, EAT_QUATERNION, 17, L"quaternion", core::quaternion, const core::quaternion&,           \
      (core::quaternion(0.0f, 0.0f, 0.0f, 1.0f)), (core::quaternion(0.0f, 0.0f, 0.0f, 1.0f)))                         \
    F(X, NUMBERS, Box3d, EAT_BOX3D, 18, L"box3d", core::aabbox3df, const core::aabbox3df&,                            \
      (core::aabbox3df(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f)), \
      (core::aabbox3df(0, 0, 0, 0, 0, 0)))                                                                            \
    F(X, NUMBERS, Plane, EAT_PLANE, 19, L"plane", core::plane3df, const core::plane3df&,                              \
      (core::plane3df(0.0f, 1.0f, 0.0f, -0.0f)), (core::plane3df(0.0f, 1.0f, 0.0f, -0.0f)))                           \
    F(X, NUMBERS, Triangle, EAT_TRIANGLE, 20, L"triangle", core::triangle3df, const core::triangle3df&,               \
      core::triangle3df(), core::triangle3df())                                                                       \
    F(X, NUMBERS, Line2d, EAT_LINE2D, 21, L"line2d", core::line2df, const core::line2df&,                             \
      (core::line2df(0.0f, 0.0f, 1.0f, 1.0f)), core::line2df())                                                       \
    F(X, NUMBERS, Line3d, EAT_LINE3D, 22, L"line3d", core::line3df, const core::line3df&,                             \
      (core::line3df(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f)), core::line3df())                                           \
    F(X, TYPE, StringWArray, EAT_STRINGWARRAY, 23, L"stringwarray", , , , )                                           \
    F(X, TYPE, FloatList, EAT_FLOATLIST, 24, L"floatlist", , , , )                                                    \
    F(X, TYPE, IntList, EAT_INTLIST, 25, L"intlist", , , , )                                                          \
    F(X, TYPE, Binary, EAT_BINARY, 26, L"binary", , , , )                                                             \
    F(X, TYPE, Texture, EAT_TEXTURE, 27, L"texture", , , , )                                                          \
    F(X, TYPE, Light, EAT_LIGHT, 28, L"light", , , , )                                                                \
    F(X, VALUE, UserPointer, EAT_USER_POINTER, 29, L"userPointer", void*, void*, nullptr, nullptr)                    \
    F(X, TYPE, Unknown, EAT_UNKNOWN, 31, L"unknown", , , , )                                                          \
    F(X, AS_NUMBERS, Line2di, , , , core::line2di, const core::line2di&, (core::line2di(0, 0, 1, 1)), )               \
    F(X, BASE_ONLY, Line3di, , , , core::line3di, const core::line3di&, (core::line3di(0, 0, 0, 1, 1, 1)), )          \
    F(X, AS_NUMBERS, Dimension2d, , , , core::dimension2di, const core::dimension2di&, core::dimension2di(), )

// Keeps or drops the row it is given.
#define TESSEL_ATTRIBUTE_KEEP(...) __VA_ARGS__
#define TESSEL_ATTRIBUTE_DROP(...)

// The lists the table makes. Each row reaches X only when its kind belongs in
// the list.

// The types: X(enumerator, number, type string).
#define TESSEL_ATTRIBUTE_TYPES(X) TESSEL_ATTRIBUTE_TABLE(TESSEL_ATTRIBUTE_TYPE_ROW, X)
#define TESSEL_ATTRIBUTE_TYPE_ROW(X, Kind, Name, Enumerator, Number, Text, Type, Param, Base, Missing) \
    TESSEL_ATTRIBUTE_IS_TYPE_##Kind(X(Enumerator, Number, Text))
#define TESSEL_ATTRIBUTE_IS_TYPE_TYPE TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_TYPE_VALUE TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_TYPE_NUMBERS TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_TYPE_AS_NUMBERS TESSEL_ATTRIBUTE_DROP
#define TESSEL_ATTRIBUTE_IS_TYPE_BASE_ONLY TESSEL_ATTRIBUTE_DROP

// The value kinds every attribute answers and accepts, with what the base
// class answers: X(Name, value type, argument type, base result).
#define TESSEL_ATTRIBUTE_VALUE_KINDS(X) TESSEL_ATTRIBUTE_TABLE(TESSEL_ATTRIBUTE_VALUE_KIND_ROW, X)
#define TESSEL_ATTRIBUTE_VALUE_KIND_ROW(X, Kind, Name, Enumerator, Number, Text, Type, Param, Base, Missing) \
    TESSEL_ATTRIBUTE_IS_VALUE_KIND_##Kind(X(Name, Type, Param, Base))
#define TESSEL_ATTRIBUTE_IS_VALUE_KIND_TYPE TESSEL_ATTRIBUTE_DROP
#define TESSEL_ATTRIBUTE_IS_VALUE_KIND_VALUE TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_VALUE_KIND_NUMBERS TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_VALUE_KIND_AS_NUMBERS TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_VALUE_KIND_BASE_ONLY TESSEL_ATTRIBUTE_KEEP

// The value kinds the container adds, sets and gets the same way, each
// stored by its own attribute class: X(Name, value type, argument type,
// attribute class, missing result, start value of the add-from-text form).
// The start value is the base result; the text then sets every component.
#define TESSEL_ATTRIBUTES_VALUE_TYPES(X) TESSEL_ATTRIBUTE_TABLE(TESSEL_ATTRIBUTES_VALUE_TYPE_ROW, X)
#define TESSEL_ATTRIBUTES_VALUE_TYPE_ROW(X, Kind, Name, Enumerator, Number, Text, Type, Param, Base, Missing) \
    TESSEL_ATTRIBUTE_IS_STORED_##Kind(X(Name, Type, Param, C##Name##Attribute, Missing, Base))
#define TESSEL_ATTRIBUTE_IS_STORED_TYPE TESSEL_ATTRIBUTE_DROP
#define TESSEL_ATTRIBUTE_IS_STORED_VALUE TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_STORED_NUMBERS TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_STORED_AS_NUMBERS TESSEL_ATTRIBUTE_DROP
#define TESSEL_ATTRIBUTE_IS_STORED_BASE_ONLY TESSEL_ATTRIBUTE_DROP

// The value kinds a numeric list is built from and set from by storing their
// numbers: X(Name, argument type). Colours convert their channels and are set
// on their own.
#define TESSEL_NUMBERS_VALUE_KINDS(X) TESSEL_ATTRIBUTE_TABLE(TESSEL_NUMBERS_VALUE_KIND_ROW, X)
#define TESSEL_NUMBERS_VALUE_KIND_ROW(X, Kind, Name, Enumerator, Number, Text, Type, Param, Base, Missing) \
    TESSEL_ATTRIBUTE_IS_NUMBERS_##Kind(X(Name, Param))
#define TESSEL_ATTRIBUTE_IS_NUMBERS_TYPE TESSEL_ATTRIBUTE_DROP
#define TESSEL_ATTRIBUTE_IS_NUMBERS_VALUE TESSEL_ATTRIBUTE_DROP
#define TESSEL_ATTRIBUTE_IS_NUMBERS_NUMBERS TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_NUMBERS_AS_NUMBERS TESSEL_ATTRIBUTE_KEEP
#define TESSEL_ATTRIBUTE_IS_NUMBERS_BASE_ONLY TESSEL_ATTRIBUTE_DROP

enum E_ATTRIBUTE_TYPE : s32 {
#define TESSEL_ATTRIBUTE_ENUMERATOR(enumerator, value, text) enumerator = value,
    TESSEL_ATTRIBUTE_TYPES(TESSEL_ATTRIBUTE_ENUMERATOR)
#undef TESSEL_ATTRIBUTE_ENUMERATOR
};

// The type string of `type`; "unknown" for 30 and every value outside the
// table.
constexpr const wchar_t* getAttributeTypeName(E_ATTRIBUTE_TYPE type)
{
    switch (type) {
#define TESSEL_ATTRIBUTE_NAME_CASE(enumerator, value, text) \
    case enumerator:                                        \
        return text;
        TESSEL_ATTRIBUTE_TYPES(TESSEL_ATTRIBUTE_NAME_CASE)
#undef TESSEL_ATTRIBUTE_NAME_CASE
    }
    return L"unknown";
}

}  // namespace tessel::io
