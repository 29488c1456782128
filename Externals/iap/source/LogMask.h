#pragma once

#include <string>

namespace iap::logmask {

// The purchase log's lines never carry a credential or a receipt: the values
// of "token", "access_token", "acces_token" (as some back ends spell it),
// "rdata" and "federation_credentials" become "***".

// In free text: query and form parameters (name=value) and JSON members
// ("name":"value" or "name":value).
std::string MaskText(const std::string& text);

// In the JSON text of a request or response record: members of those names
// at any depth, parameters inside string values, and JSON documents held in
// string values (a raw response). A text that is not JSON is masked as free
// text; a record without secrets comes back unchanged, byte for byte.
std::string MaskRecord(const std::string& text);

}  // namespace iap::logmask
