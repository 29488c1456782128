#pragma once

#include <json/value.h>

#include <string>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap::test {

// The JSON text with one member replaced (or added), given as JSON text;
// an empty value removes the member.
inline std::string WithMember(const std::string& json, const std::string& key, const std::string& value)
{
    Json::Value object = zkwebtools::JsonReader(json).GetValue();
    if (value.empty()) {
        object.removeMember(key);
    } else {
        object[key] = zkwebtools::JsonReader(value).GetValue();
    }
    zkwebtools::JsonWriter writer;
    writer.SetValue(object);
    return writer.ToString();
}

// The compact form of a JSON text, as the records write it.
inline std::string Compact(const std::string& json)
{
    zkwebtools::JsonWriter writer;
    writer.SetFromText(json);
    return writer.ToString();
}

// A record read from text through the web library's reader.
template <typename Record>
int32_t ReadFromText(Record& record, const std::string& json)
{
    return record.read(zkwebtools::JsonReader(json));
}

// The field's value as text, or "-" when it is unset.
template <typename Field>
std::string FieldState(const Field& field)
{
    return field.IsSet() ? field.ToText() : "-";
}

}  // namespace iap::test
