#pragma once

#include <string>

namespace tessel::core {

// One wide character per byte, the byte taken as signed and widened to 16
// bits: 0x80 to 0xFF become 0xFF80 to 0xFFFF. Null gives the empty string.
std::wstring toWideString(const char* text);

}  // namespace tessel::core
