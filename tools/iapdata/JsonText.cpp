/*
 * Writes the strings and numbers of JSON text: one function escapes and appends, the other formats
 * a price.
 */
#include "JsonText.h"

#include <charconv>
#include <cstdio>

namespace iapdata {

void AppendQuoted(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes are negative and would pass the control-byte test
        // below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string PriceText(double price)
{
    char buffer[64];
    // Without a precision argument to_chars picks the shortest form, far below 64 characters for a
    // double.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof(buffer), price);
    return std::string(buffer, written.ptr);
}

}  // namespace iapdata
