/*
 * Widens text byte by byte with sign extension and no decoding: byte 0xE9 becomes 0xFFE9. Null
 * gives an empty string.
 */
#include "tessel/core/toWideString.h"

#include "tessel/core/tessel_types.h"

namespace tessel::core {

std::wstring toWideString(const char* text)
{
    std::wstring result;
    if (!text)
        return result;
    for (; *text; ++text)
        result.push_back(static_cast<wchar_t>(static_cast<u16>(static_cast<s16>(static_cast<s8>(*text)))));
    return result;
}

}  // namespace tessel::core
