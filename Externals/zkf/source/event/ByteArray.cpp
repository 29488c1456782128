/*
 * Collects values in a growing byte buffer at a write position. The integer and float writers
 * break their value into little-endian bytes, whatever the host's order, and pass them to
 * WriteBytes, which alone grows the buffer and moves the position.
 */
#include "zkf/event/ByteArray.h"

#include "zkf/core/Assert.h"

#include <cstring>

namespace zkf {

ByteArray::~ByteArray() = default;

const uint8_t* ByteArray::GetData() const
{
    return mBytes.empty() ? nullptr : mBytes.data();
}

const char* ByteArray::GetText() const
{
    return reinterpret_cast<const char*>(GetData());
}

void ByteArray::WriteBytes(const void* bytes, int32_t count)
{
    if (count <= 0 || !bytes)
        return;
    // Writing before the end overwrites and extends only as needed: at position 8 of 10 bytes, 4
    // more give an end of 12.
    const size_t end = static_cast<size_t>(mPosition) + static_cast<size_t>(count);
    if (mBytes.size() < end)
        mBytes.resize(end);
    std::memcpy(mBytes.data() + mPosition, bytes, static_cast<size_t>(count));
    mPosition += count;
    if (mPosition > mSize)
        mSize = mPosition;
}

void ByteArray::WriteInt8(int8_t value)
{
    WriteBytes(&value, 1);
}

void ByteArray::WriteInt16(int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
    WriteBytes(bytes, 2);
}

void ByteArray::WriteUInt32(uint32_t value)
{
    // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteBytes(bytes, 4);
}

void ByteArray::WriteInt32(int32_t value)
{
    WriteUInt32(static_cast<uint32_t>(value));
}

void ByteArray::WriteFloat(float value)
{
    uint32_t bits = 0;
    // Copies the bit pattern, with no numeric conversion.
    std::memcpy(&bits, &value, sizeof(bits));
    WriteUInt32(bits);
}

}  // namespace zkf
