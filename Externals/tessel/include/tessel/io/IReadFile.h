#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::io {

class IReadFile;

// Completion of an asynchronous read: (bytes read, failed, the read file that
// completed the read, the caller's user value). Stream files call it on the
// framework's file-reading thread, memory files before readAsync returns.
using ReadAsyncCallback = void (*)(s32 bytesRead, bool failed, IReadFile* file, void* userData);

// A seekable, reference-counted byte source with a name: everything the engine
// reads (images, resource files, XML, archive entries) reaches it as one.
// Positions and sizes are byte counts; a read file is used by one thread at a
// time.
class IReadFile : public IReferenceCounted {
public:
    // Bytes read into `buffer`: short or 0 at the end and on failure.
    virtual s32 read(void* buffer, u32 sizeToRead) = 0;

    // Reads `sizeToRead` bytes at `offset` and reports through `callback`.
    virtual bool readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData) = 0;
    // The same at the current position.
    virtual bool readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData) = 0;

    virtual bool seek(s32 finalPos, bool relativeMovement = false) = 0;

    // A new read file on the same data; with `keepPosition` it starts where
    // this one is.
    virtual boost::intrusive_ptr<IReadFile> clone(bool keepPosition) = 0;

    virtual s32 getSize() const = 0;
    virtual s32 getPos() const = 0;

    virtual const char* getFileName() const = 0;
    virtual void setFileName(const char* name) = 0;
    virtual const char* getFullPath() const = 0;

    // The whole file's memory for files held in memory, else null. When
    // `position` is given the current position is stored there.
    virtual const void* getData(s32* position = nullptr) const = 0;

    // Reserved for read files that map their data; every read file here
    // answers 0.
    virtual s32 getMappedRegion(s32 /*offset*/, s32 /*size*/) const { return 0; }

    virtual bool isMemoryFile() const = 0;
};

}  // namespace tessel::io
