#pragma once

#include <string>

namespace iapdata {

// A JSON string of the text: quotes, backslashes and control bytes escaped,
// other bytes (UTF-8 included) as they are.
void AppendQuoted(std::string& out, const std::string& text);
// The shortest text that reads back as exactly this number.
std::string PriceText(double price);

}  // namespace iapdata
