/*
 * Sizes a byte buffer in 256-byte steps, leaving size and contents as they were when a resize
 * fails.
 */
#include "swfcore/core/MemBuf.h"

#include "swfcore/core/Alloc.h"

namespace swfcore {

MemBuf::~MemBuf()
{
    if (!mReadOnly) {
        swf_free(mData, size_t(mCapacity));
    }
}

int32_t MemBuf::roundCapacity(int32_t size)
{
    if (size <= 0) {
        return 256;
    }
    // For 257 the sum is 512, which the mask keeps; for 256 it is 511, cut to 256.
    return int32_t((int64_t(size) + 255) & ~int64_t(255));
}

bool MemBuf::resize(int32_t size)
{
    if (size < 0) {
        return false;
    }
    if (size <= mCapacity) {
        mSize = size;
        return true;
    }
    // Above this bound the rounded capacity would not fit in int32_t.
    if (mReadOnly || size > INT32_MAX - 255) {
        return false;
    }
    const int32_t capacity = roundCapacity(size);
    void* data = swf_realloc(mData, size_t(capacity), size_t(mCapacity));
    if (data == nullptr) {
        return false;
    }
    mData = static_cast<uint8_t*>(data);
    mCapacity = capacity;
    mSize = size;
    return true;
}

}  // namespace swfcore
