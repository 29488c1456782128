#pragma once

#include <string>

namespace swfruntest {

// A path as one shell word; the tests' temporary paths hold no quotes.
inline std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// The text as a JSON string, for the movie descriptions swf-build reads.
inline std::string json_text(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace swfruntest
