/*
 * Builds and reads the byte packets exchanged with the debugger tool: integers go low byte first
 * and strings end in a zero byte. A writer is started with Begin, filled by chained writes that
 * grow one buffer, and can be started again without giving that buffer up. A reader walks over
 * memory it does not own and yields zeros or empty text once the data runs out.
 */
#include "zkf/debugger/Packet.h"

#include "zkf/core/Assert.h"

#include <cstring>

namespace zkf::debugger {

PacketWriter::~PacketWriter()
{
    Free(mData);
}

// Keeps the buffer and its capacity, so a reused writer stops allocating once it has held its
// largest packet.
PacketWriter& PacketWriter::Begin(int32_t type)
{
    mType = type;
    mSize = 0;
    return *this;
}

// Makes room for n more bytes without changing mSize. Capacity starts at 256 and doubles: with 250
// bytes used, 10 more need 260 and give 512. On failure the old buffer and its contents stay as
// they were.
uint8_t* PacketWriter::Reserve(size_t n)
{
    const size_t needed = size_t(mSize) + n;
    if (needed > mCapacity) {
        size_t capacity = mCapacity ? mCapacity : 256;
        while (capacity < needed)
            capacity *= 2;
        auto* data = static_cast<uint8_t*>(Alloc(capacity));
        if (!data)
            return nullptr;
        if (mSize)
            std::memcpy(data, mData, mSize);
        Free(mData);
        mData = data;
        mCapacity = capacity;
    }
    return mData + mSize;
}

PacketWriter& PacketWriter::WriteBytes(const void* data, size_t n)
{
    // An empty write must not reach Reserve, which returns null while no buffer exists and would
    // trip the assert.
    if (n == 0)
        return *this;
    uint8_t* at = Reserve(n);
    ZKF_ASSERT_MSG(at != nullptr, "debugger heap exhausted");
    if (at) {
        std::memcpy(at, data, n);
        mSize += static_cast<uint32_t>(n);
    }
    return *this;
}

// Null is written like "", as a single zero byte; "ab" takes three.
PacketWriter& PacketWriter::WriteString(const char* text)
{
    return WriteBytes(text ? text : "", text ? std::strlen(text) + 1 : 1);
}

PacketWriter& PacketWriter::WriteInt16(int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    const uint8_t bytes[2] = {uint8_t(u), uint8_t(u >> 8)};
    return WriteBytes(bytes, 2);
}

PacketWriter& PacketWriter::WriteInt64(int64_t v)
{
    const auto u = static_cast<uint64_t>(v);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(u >> (8 * i));
    return WriteBytes(bytes, 8);
}

// The data is not copied, so it must outlive the reader.
PacketReader::PacketReader(const void* data, size_t length)
    : mData(static_cast<const uint8_t*>(data)), mEnd(static_cast<const uint8_t*>(data) + length)
{
}

size_t PacketReader::Read(void* destination, size_t size)
{
    ZKF_ASSERT_MSG(Available() >= size, "Available() >= size");
    const size_t count = size < Available() ? size : Available();
    if (count)
        std::memcpy(destination, mData, count);
    // The missing part is zeroed: asking for 8 bytes with 5 left copies 5, clears 3 and returns 5.
    if (count < size)
        std::memset(static_cast<uint8_t*>(destination) + count, 0, size - count);
    mData += count;
    return count;
}

int8_t PacketReader::ReadInt8()
{
    ZKF_ASSERT_MSG(mData + 1 <= mEnd, "mData + 1 <= mEnd");
    if (mData + 1 > mEnd)
        return 0;
    return static_cast<int8_t>(*mData++);
}

int32_t PacketReader::ReadInt32()
{
    ZKF_ASSERT_MSG(Available() >= 4, "mData + 4 <= mEnd");
    if (Available() < 4) {
        // A partial value is used up, so later reads find the end and not its leftover bytes.
        mData = mEnd;
        return 0;
    }
    const uint32_t v =
        uint32_t(mData[0]) | uint32_t(mData[1]) << 8 | uint32_t(mData[2]) << 16 | uint32_t(mData[3]) << 24;
    mData += 4;
    return static_cast<int32_t>(v);
}

// For trailing fields a sender may leave out: the same result as ReadInt32, but without the
// assert.
int32_t PacketReader::ReadOptionalInt32()
{
    if (Available() < 4) {
        mData = mEnd;
        return 0;
    }
    return ReadInt32();
}

DebugString PacketReader::ReadString()
{
    if (Available() == 0)
        return DebugString();
    const auto* zero = static_cast<const uint8_t*>(std::memchr(mData, 0, Available()));
    // Text without a final zero runs to the end of the data.
    const uint8_t* stop = zero ? zero : mEnd;
    DebugString text(reinterpret_cast<const char*>(mData), static_cast<size_t>(stop - mData));
    mData = zero ? zero + 1 : mEnd;
    return text;
}

}  // namespace zkf::debugger
