#pragma once

#include <cstdint>
#include <string>

namespace zkwebtools {

// The high then the low nibble of `byte` as "0"-"9", "A"-"F".
void ByteToHex(uint8_t byte, char out[2]);

// Appends `in` percent-encoded: the unreserved bytes "A"-"Z", "a"-"z",
// "0"-"9", "-", ".", "_", "~" stay, every other byte becomes "%" and two
// upper-case hexadecimal digits. Always true.
bool UrlEncode(const std::string& in, std::string& out);

// Appends `in` as one segment of a URL path: encoded as UrlEncode does, and
// the dot segments "." and ".." as "%2E" and "%2E%2E", which clients and
// servers leave standing instead of folding them into the path before.
// Always true.
bool UrlEncodePathSegment(const std::string& in, std::string& out);

}  // namespace zkwebtools
