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

}  // namespace zkwebtools
