#pragma once

#include "sociallib/CMemoryStream.h"

namespace sociallib {

// The growable memory stream every save image is built in: a write that
// does not fit moves the buffer to the next power of two of twice the old
// capacity plus the bytes written, so appending costs constant time on
// average.
class CDynamicMemoryStream : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;
    using CMemoryStream::operator=;
    CDynamicMemoryStream() = default;
    CDynamicMemoryStream(const CDynamicMemoryStream& other) = default;
    CDynamicMemoryStream& operator=(const CDynamicMemoryStream& other)
    {
        CMemoryStream::operator=(other);
        return *this;
    }

    // The smallest power of two not below `value` (1 for 0), computed in 64
    // bits so that no size wraps.
    static uint64_t NextPowerOfTwo(uint64_t value);

protected:
    void Grow(uint32_t count) override;
};

}  // namespace sociallib
