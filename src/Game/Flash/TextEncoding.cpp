#include "Game/Flash/TextEncoding.h"

size_t Utf16ToUtf8(char* destination, const uint16_t* source)
{
    if (destination == nullptr) {
        return 0;
    }
    size_t length = 0;
    for (const uint16_t* unit = source; unit != nullptr && *unit != 0; ++unit) {
        const uint32_t u = *unit;
        if (u <= 0x7F) {
            destination[length++] = static_cast<char>(u);
        } else if (u <= 0x7FF) {
            destination[length++] = static_cast<char>(0xC0 | ((u >> 6) & 0x1F));
            destination[length++] = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            destination[length++] = static_cast<char>(0xE0 | ((u >> 12) & 0x0F));
            destination[length++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            destination[length++] = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    destination[length] = 0;
    return length;
}

size_t Utf8ToUtf16(uint16_t* destination, const char* source)
{
    if (destination == nullptr) {
        return 0;
    }
    size_t length = 0;
    const auto* byte = reinterpret_cast<const unsigned char*>(source);
    while (byte != nullptr && byte[0] != 0) {
        const uint32_t lead = byte[0];
        uint32_t unit = 0;
        size_t used = 0;
        // Each byte of a sequence is looked at only once the byte before it
        // was found not to be the terminator, so a cut sequence never makes
        // the decoder read past the end of the text.
        if (lead < 0x80) {
            unit = lead;
            used = 1;
        } else if ((lead & 0xE0) == 0xE0) {
            if (byte[1] == 0 || byte[2] == 0) {
                break;
            }
            unit = ((lead & 0x0F) << 12) + ((byte[1] & 0x3Fu) << 6) + (byte[2] & 0x3Fu);
            used = 3;
        } else if ((lead & 0xC0) == 0xC0) {
            if (byte[1] == 0) {
                break;
            }
            unit = ((lead & 0x1F) << 6) + (byte[1] & 0x3Fu);
            used = 2;
        }
        // A continuation byte in a lead's place decodes as 0, as does an
        // overlong zero; either ends the text.
        if (unit == 0) {
            break;
        }
        destination[length++] = static_cast<uint16_t>(unit);
        byte += used;
    }
    destination[length] = 0;
    return length;
}
