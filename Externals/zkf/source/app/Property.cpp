/*
 * Wraps text as a string property and renders a typed value as text, with its type tag in front on
 * request.
 */
#include "zkf/app/Property.h"

#include "zkf/core/StringUtils.h"

namespace zkf {

namespace {

constexpr const char* kTypeTags[] = {
#define ZKF_PROPERTY_TYPE_TAG(name, value, tag) tag,
    ZKF_PROPERTY_TYPES(ZKF_PROPERTY_TYPE_TAG)
#undef ZKF_PROPERTY_TYPE_TAG
};

// Indexed by type value: the table lists the values 0 to 6 in order.
static_assert(sizeof(kTypeTags) / sizeof(kTypeTags[0]) == PROPERTY_TYPE_INVALID + 1);

}  // namespace

// Does not parse: "12" becomes a string property, not an integer.
Property Property::FromString(std::string_view text)
{
    Property property;
    property.mType = PROPERTY_TYPE_STRING;
    property.mText.assign(text.data(), text.size());
    return property;
}

const std::string& Property::AsString() const
{
    // The result is a reference, so other types need an object that outlives the call. Numbers are
    // not converted here; ToText does that.
    static const std::string kEmpty;
    return mType == PROPERTY_TYPE_STRING ? mText : kEmpty;
}

std::string Property::ToText(bool withType) const
{
    std::string value;
    switch (mType) {
    case PROPERTY_TYPE_INT32:
        zkf::ToText(mValue.i32, value);
        break;
    case PROPERTY_TYPE_INT64:
        zkf::ToText(mValue.i64, value);
        break;
    case PROPERTY_TYPE_FLOAT:
        zkf::ToText(mValue.f32, value);
        break;
    case PROPERTY_TYPE_BOOL:
        value.push_back(mValue.b ? '1' : '0');
        break;
    case PROPERTY_TYPE_STRING:
        value = mText;
        break;
    default:
        // Any, invalid, and whatever a corrupt type field holds.
        return std::string();
    }
    if (!withType)
        return value;
    // Only the five types handled above get this far, which keeps the index inside the table.
    return kTypeTags[mType] + value;
}

}  // namespace zkf
