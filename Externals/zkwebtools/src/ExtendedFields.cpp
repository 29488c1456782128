/*
 * Keeps name and text pairs in the order the names were first set, found by linear search. Setting
 * a known name replaces its text in place; Find gives the end iterator for an unknown one.
 */
#include "zkwebtools/ExtendedFields.h"

#include <algorithm>

namespace zkwebtools {

void ExtendedFields::Set(const std::string& name, const std::string& text)
{
    auto found = std::find_if(mFields.begin(), mFields.end(), [&](const Field& f) { return f.first == name; });
    if (found != mFields.end()) {
        found->second = text;
    } else {
        mFields.emplace_back(name, text);
    }
}

ExtendedFields::const_iterator ExtendedFields::Find(const std::string& name) const
{
    return std::find_if(mFields.begin(), mFields.end(), [&](const Field& f) { return f.first == name; });
}

}  // namespace zkwebtools
