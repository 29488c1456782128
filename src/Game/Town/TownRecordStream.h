/*
 * Writers cut each value into bytes by shifting, lowest byte first, and readers join them the same
 * way, so the result does not depend on the machine's byte order. Signed, float and 64-bit values
 * all pass through the 32-bit unsigned pair. No type or length is written, so reads must repeat
 * the widths and order of the writes.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "sociallib/CMemoryStream.h"

// The little-endian values of the map records, packed without gaps. A read
// past the stream's end gives 0 for the bytes it could not read.
namespace townrecord {

inline void WriteU32(sociallib::CMemoryStream& stream, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    stream.Write(bytes, sizeof bytes);
}

inline void WriteI32(sociallib::CMemoryStream& stream, int32_t value)
{
    WriteU32(stream, static_cast<uint32_t>(value));
}

inline void WriteI64(sociallib::CMemoryStream& stream, int64_t value)
{
    // Low half first: -2 goes out as FE FF FF FF, then FF FF FF FF.
    const auto bits = static_cast<uint64_t>(value);
    WriteU32(stream, static_cast<uint32_t>(bits));
    WriteU32(stream, static_cast<uint32_t>(bits >> 32));
}

inline void WriteF32(sociallib::CMemoryStream& stream, float value)
{
    uint32_t bits = 0;
    // Copies the bit pattern, where a cast would convert the number: 1.0f is stored as 0x3F800000,
    // not as 1.
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(stream, bits);
}

inline void WriteU16(sociallib::CMemoryStream& stream, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    stream.Write(bytes, sizeof bytes);
}

inline uint32_t ReadU32(sociallib::CMemoryStream& stream)
{
    uint8_t bytes[4] = {};
    stream.Read(bytes, sizeof bytes);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

inline int32_t ReadI32(sociallib::CMemoryStream& stream)
{
    return static_cast<int32_t>(ReadU32(stream));
}

inline int64_t ReadI64(sociallib::CMemoryStream& stream)
{
    // Two statements, because the order of two reads inside one expression would not be fixed.
    const uint64_t low = ReadU32(stream);
    const uint64_t high = ReadU32(stream);
    return static_cast<int64_t>(low | high << 32);
}

inline float ReadF32(sociallib::CMemoryStream& stream)
{
    const uint32_t bits = ReadU32(stream);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint16_t ReadU16(sociallib::CMemoryStream& stream)
{
    uint8_t bytes[2] = {};
    stream.Read(bytes, sizeof bytes);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace townrecord
