#pragma once

#include <cstdint>
#include <string>

namespace zkwebtools {

// A JSON member of any kind kept as text, so that members a caller does not
// know survive a read and a write.
struct JsonVariant {
    enum Kind : int32_t {
        kNone = 0,
        kInt = 1,     // decimal text
        kUInt = 2,    // decimal text
        kReal = 4,    // fixed-point text with 2 decimals
        kBool = 5,    // "true" or "false"
        kString = 6,  // the string itself
        kOther = 7,   // compact JSON text (arrays, objects)
    };

    std::string text;
    int32_t kind = kNone;
};

// The text of a string variant; 0x80000002 for any other kind.
int32_t GetString(const JsonVariant& variant, std::string& out);

}  // namespace zkwebtools
