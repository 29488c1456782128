#pragma once

#include <cstdint>

namespace swfcore {

// The AVM2 variable-length unsigned integer: seven bits a byte, low bits
// first, bit 7 set on every byte but the last, at most five bytes; a fifth
// byte keeps only what fits in 32 bits. `nextByte` gives the bytes one at a
// time. Both the SWF input stream and the bytecode reader decode through
// this one function.
template <class NextByte>
inline uint32_t decode_var_u32(NextByte&& nextByte)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        const uint32_t b = nextByte();
        value |= (b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            break;
        }
    }
    return value;
}

// One number straight from bytes the caller knows to hold it (a run that
// ends within five bytes, or five bytes): the bytes used, 1 to 5. A fifth
// byte always ends the number, whatever its bit 7 says. `value` holds what
// has been read so far before each further byte is looked at.
inline int32_t read_vu32(uint32_t& value, const uint8_t* bytes)
{
    value = bytes[0];
    if ((value & 0x80) == 0) {
        return 1;
    }
    value &= 0x7F;
    for (int32_t count = 1; count < 5; ++count) {
        const uint32_t b = bytes[count];
        value |= (count < 4 ? (b & 0x7F) : b) << (7 * count);
        if (count == 4 || (b & 0x80) == 0) {
            return count + 1;
        }
    }
    return 5;
}

// The same over a byte array with a bound: false, with `position` left
// where it was, when the value runs past `size` bytes.
inline bool read_u30(const uint8_t* bytes, int32_t size, int32_t& position, uint32_t& value)
{
    int32_t at = position;
    bool cut = false;
    value = decode_var_u32([&]() -> uint32_t {
        if (at >= size) {
            cut = true;
            return 0;
        }
        return bytes[at++];
    });
    if (cut) {
        return false;
    }
    position = at;
    return true;
}

}  // namespace swfcore
