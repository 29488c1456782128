#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {

// Every attribute type with its number and its type string. The type strings
// are also the element names of the attribute XML form, so their spelling is
// part of the file format.
#define TESSEL_ATTRIBUTE_TYPES(X)                    \
    X(EAT_INT, 0, L"int")                            \
    X(EAT_FLOAT, 1, L"float")                        \
    X(EAT_STRING, 2, L"string")                      \
    X(EAT_BOOL, 3, L"bool")                          \
    X(EAT_ENUM, 4, L"enum")                          \
    X(EAT_COLOR, 5, L"color")                        \
    X(EAT_COLORF, 6, L"colorf")                      \
    X(EAT_VECTOR2D, 7, L"vector2d")                  \
    X(EAT_VECTOR3D, 8, L"vector3d")                  \
    X(EAT_VECTOR4D, 9, L"vector4d")                  \
    X(EAT_VECTOR2DI, 10, L"vector2di")               \
    X(EAT_VECTOR3DI, 11, L"vector3di")               \
    X(EAT_VECTOR4DI, 12, L"vector4di")               \
    X(EAT_RECT, 13, L"rect")                         \
    X(EAT_MATRIX2, 14, L"matrix2")                   \
    X(EAT_MATRIX3, 15, L"matrix3")                   \
    X(EAT_MATRIX, 16, L"matrix")                     \
    X(EAT_QUATERNION, 17, L"quaternion")             \
    X(EAT_BOX3D, 18, L"box3d")                       \
    X(EAT_PLANE, 19, L"plane")                       \
    X(EAT_TRIANGLE, 20, L"triangle")                 \
    X(EAT_LINE2D, 21, L"line2d")                     \
    X(EAT_LINE3D, 22, L"line3d")                     \
    X(EAT_STRINGWARRAY, 23, L"stringwarray")         \
    X(EAT_FLOATLIST, 24, L"floatlist")               \
    X(EAT_INTLIST, 25, L"intlist")                   \
    X(EAT_BINARY, 26, L"binary")                     \
    X(EAT_TEXTURE, 27, L"texture")                   \
    X(EAT_LIGHT, 28, L"light")                       \
    X(EAT_USER_POINTER, 29, L"userPointer")          \
    X(EAT_UNKNOWN, 31, L"unknown")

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
