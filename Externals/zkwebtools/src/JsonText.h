#pragma once

#include <json/value.h>

#include <string>

namespace zkwebtools {

// The compact text of a value, a line feed at the end ("{}\n" for an empty
// object): the form every document of the library is written in.
std::string CompactJson(const Json::Value& value);

}  // namespace zkwebtools
