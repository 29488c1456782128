#include "ZKLegacy/Utils/str_utils.h"

#include <cstdint>

#include "ZKLegacy/Commons.h"

namespace ZKLegacy::Api {

char* itoa(int value, char* destination)
{
    char* out = destination;
    if (value == 0) {
        *out++ = '0';
        *out = '\0';
        return out;
    }
    // The magnitude in 32 unsigned bits holds INT_MIN's too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int count = 0;
    while (magnitude != 0) {
        if (count >= 10) {
            AssertFail(__FILE__, __LINE__, "ZKLegacy::Api::itoa", "\"l < 10\"");
            break;
        }
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (value < 0) {
        *out++ = '-';
    }
    while (count > 0) {
        *out++ = digits[--count];
    }
    *out = '\0';
    return out;
}

}  // namespace ZKLegacy::Api
