#pragma once

#include <cstdint>

namespace swfcore {

// The player's growable byte buffer. Its capacity is always a multiple of
// 256 bytes, so appending a file in 4096-byte steps reallocates rarely. A
// buffer made over someone else's bytes is read-only: it never grows and
// never frees them.
class MemBuf {
public:
    MemBuf() = default;
    // Over `size` bytes that the caller keeps.
    MemBuf(void* bytes, int32_t size)
        : mSize(size), mCapacity(size), mData(static_cast<uint8_t*>(bytes)), mReadOnly(true)
    {
    }
    ~MemBuf();
    MemBuf(const MemBuf&) = delete;
    MemBuf& operator=(const MemBuf&) = delete;

    int32_t size() const { return mSize; }
    int32_t capacity() const { return mCapacity; }
    uint8_t* data() { return mData; }
    const uint8_t* data() const { return mData; }
    bool isReadOnly() const { return mReadOnly; }

    // Sets the size, growing the capacity to the next multiple of 256 above
    // it when needed (a request for 0 bytes of room gives 256). False, and
    // nothing changes, when the buffer is read-only and would grow, or when
    // memory runs out.
    bool resize(int32_t size);

    static int32_t roundCapacity(int32_t size);

private:
    int32_t mSize = 0;
    int32_t mCapacity = 0;
    uint8_t* mData = nullptr;
    bool mReadOnly = false;
};

}  // namespace swfcore
