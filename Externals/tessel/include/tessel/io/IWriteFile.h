#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {

// A reference-counted byte sink with a name, used by one thread at a time.
class IWriteFile : public IReferenceCounted {
public:
    // Bytes written: fewer than `sizeToWrite` (or 0) on failure.
    virtual s32 write(const void* buffer, u32 sizeToWrite) = 0;

    // Writes go straight to the stream; nothing is buffered here.
    virtual void flush() {}

    virtual bool seek(s32 finalPos, bool relativeMovement = false) = 0;
    virtual s32 getPos() const = 0;

    virtual const char* getFileName() const = 0;
    // The path the file resolved to on disk.
    virtual const char* getFullPath() const = 0;
};

}  // namespace tessel::io
