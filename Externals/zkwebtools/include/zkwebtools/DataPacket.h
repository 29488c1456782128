#pragma once

#include <cstddef>
#include <cstdint>

namespace zkwebtools {

// A growable byte buffer (response bodies collect in it). The capacity grows
// in steps of the granularity; sizes are 32-bit, and every sum is computed
// in 64 bits so that an append that would pass 4 GiB - 1 is refused instead
// of wrapping. A failed growth keeps the contents. Used by one thread at a
// time.
class DataPacket {
public:
    // Granularity: the smallest power of two not below the hint, at least 4.
    explicit DataPacket(uint32_t granularityHint = 16);
    virtual ~DataPacket();

    DataPacket(const DataPacket&) = delete;
    DataPacket& operator=(const DataPacket&) = delete;

    // True when the capacity reaches `count` or could be raised to it.
    bool Reserve(uint64_t count);
    // False for absent bytes, a count of 0, a size past 32 bits or a failed
    // growth; else the bytes follow the used ones.
    bool Append(const void* bytes, uint32_t count);
    // Grows when needed (false on failure), then size := count; new bytes
    // are not cleared.
    bool Resize(uint32_t count);

    uint32_t GetSize() const { return mSize; }
    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetGranularity() const { return mGranularity; }
    const uint8_t* GetData() const { return mData; }
    uint8_t* GetData() { return mData; }

protected:
    // The block's reallocation (the C heap's); null when it failed, the old
    // block then untouched.
    virtual void* Reallocate(void* block, size_t size);

private:
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
    uint32_t mGranularity;
    uint8_t* mData = nullptr;
};

}  // namespace zkwebtools
