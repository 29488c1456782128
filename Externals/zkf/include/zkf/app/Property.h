#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zkf {

// X(enumerator, value, tag printed before the value by ToText(true))
#define ZKF_PROPERTY_TYPES(X)               \
    X(PROPERTY_TYPE_ANY, 0, nullptr)        \
    X(PROPERTY_TYPE_INT32, 1, "(int32) ")   \
    X(PROPERTY_TYPE_INT64, 2, "(int64) ")   \
    X(PROPERTY_TYPE_FLOAT, 3, "(float) ")   \
    X(PROPERTY_TYPE_BOOL, 4, "(bool) ")     \
    X(PROPERTY_TYPE_STRING, 5, "(string) ") \
    X(PROPERTY_TYPE_INVALID, 6, nullptr)

enum PropertyType : int32_t {
#define ZKF_PROPERTY_TYPE_ENUM(name, value, tag) name = value,
    ZKF_PROPERTY_TYPES(ZKF_PROPERTY_TYPE_ENUM)
#undef ZKF_PROPERTY_TYPE_ENUM
};

// The value kinds held in the 8-byte value slot.
// X(accessor suffix, C++ type, PropertyType, union member)
#define ZKF_PROPERTY_SCALARS(X)                 \
    X(Int32, int32_t, PROPERTY_TYPE_INT32, i32) \
    X(Int64, int64_t, PROPERTY_TYPE_INT64, i64) \
    X(Float, float, PROPERTY_TYPE_FLOAT, f32)   \
    X(Bool, bool, PROPERTY_TYPE_BOOL, b)

// One typed fact of the property store. A default property is empty (type
// invalid): that is what a lookup of a missing name gives.
struct Property {
    union Value {
        int32_t i32;
        int64_t i64;
        float f32;
        bool b;
    };

    int32_t mFlags = 0;  // kept by the store, never interpreted by it
    PropertyType mType = PROPERTY_TYPE_INVALID;
    Value mValue{.i64 = 0};
    std::string mText;  // the value of a string property, empty otherwise

#define ZKF_PROPERTY_SCALAR_DECLARE(suffix, type, propertyType, member) \
    static Property From##suffix(type value)                            \
    {                                                                   \
        Property property;                                              \
        property.mType = propertyType;                                  \
        property.mValue.member = value;                                 \
        return property;                                                \
    }                                                                   \
    /* The value, or zero when the property holds another type. */      \
    type As##suffix() const                                             \
    {                                                                   \
        return mType == propertyType ? mValue.member : type{};          \
    }
    ZKF_PROPERTY_SCALARS(ZKF_PROPERTY_SCALAR_DECLARE)
#undef ZKF_PROPERTY_SCALAR_DECLARE

    static Property FromString(std::string_view text);
    // The text, or an empty one when the property holds another type.
    const std::string& AsString() const;

    // The value as text: integers in decimal, floats as a default "C" stream
    // prints them, bools as 1 or 0, strings as they are. With the type, the
    // text follows a tag such as "(int32) ". Types any and invalid give "".
    std::string ToText(bool withType = false) const;
};

}  // namespace zkf
