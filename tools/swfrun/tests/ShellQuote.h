#pragma once

#include <string>

namespace swfruntest {

// A path as one shell word; the tests' temporary paths hold no quotes.
inline std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

}  // namespace swfruntest
