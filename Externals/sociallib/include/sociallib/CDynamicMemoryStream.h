#pragma once

#include "sociallib/CMemoryStream.h"

namespace sociallib {

// A memory stream for images built piece by piece: its buffer grows to the
// next power of two of twice the bytes needed, so appending stays cheap.
class CDynamicMemoryStream : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;

protected:
    uint32_t GrownCapacity(uint32_t needed) const override;
};

}  // namespace sociallib
