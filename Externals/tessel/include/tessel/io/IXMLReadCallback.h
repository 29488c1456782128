#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {

// The source an XML reader loads its text from, once, at construction.
class IXMLReadCallback {
public:
    virtual ~IXMLReadCallback() = default;

    // Bytes delivered into `buffer`; 0 at the end or on failure.
    virtual s32 read(void* buffer, s32 sizeToRead) = 0;

    // Size of the source in bytes; negative when it cannot be known.
    virtual s32 getSize() const = 0;

    // Name used in the reader's messages.
    virtual const char* getName() const { return ""; }
};

}  // namespace tessel::io
