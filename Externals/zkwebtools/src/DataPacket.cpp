/*
 * A growable byte buffer on the C heap with 32-bit sizes. Append and Resize both go through
 * Reserve, which grows the block in steps of the granularity, so the size never passes the
 * capacity. A failed call leaves contents, size and capacity as they were.
 */
#include "zkwebtools/DataPacket.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace zkwebtools {

namespace {

constexpr uint64_t kMaxSize = std::numeric_limits<uint32_t>::max();

uint32_t GranularityOf(uint32_t hint)
{
    // The smallest power of two from 4 up that reaches the hint: 100 gives 128. Stopping at 2^31
    // keeps the shift from overflowing to 0 and looping forever.
    uint32_t granularity = 4;
    while (granularity < hint && granularity < (1u << 31)) {
        granularity <<= 1;
    }
    return granularity;
}

}  // namespace

DataPacket::DataPacket(uint32_t granularityHint) : mGranularity(GranularityOf(granularityHint)) {}

DataPacket::~DataPacket()
{
    std::free(mData);
}

void* DataPacket::Reallocate(void* block, size_t size)
{
    return std::realloc(block, size);
}

bool DataPacket::Reserve(uint64_t count)
{
    if (count <= mCapacity) {
        return true;
    }
    if (count > kMaxSize) {
        return false;
    }
    // Rounded up to the granularity, in 64 bits; the last step may stop at
    // the largest 32-bit size.
    uint64_t capacity = (count + mGranularity - 1) / mGranularity * mGranularity;
    if (capacity > kMaxSize) {
        capacity = kMaxSize;
    }
    void* grown = Reallocate(mData, static_cast<size_t>(capacity));
    // A failed realloc keeps the old block, so mData is replaced only after this check.
    if (grown == nullptr) {
        return false;
    }
    mData = static_cast<uint8_t*>(grown);
    mCapacity = static_cast<uint32_t>(capacity);
    return true;
}

bool DataPacket::Append(const void* bytes, uint32_t count)
{
    if (bytes == nullptr || count == 0) {
        return false;
    }
    const uint64_t size = uint64_t{mSize} + count;
    if (size > kMaxSize || !Reserve(size)) {
        return false;
    }
    // `bytes` must not point into this packet, since Reserve may have moved the block.
    std::memcpy(mData + mSize, bytes, count);
    mSize = static_cast<uint32_t>(size);
    return true;
}

bool DataPacket::Resize(uint32_t count)
{
    if (!Reserve(count)) {
        return false;
    }
    // Bytes gained by growing are not initialised; shrinking keeps the capacity.
    mSize = count;
    return true;
}

}  // namespace zkwebtools
