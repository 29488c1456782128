#pragma once

#include "aulo/io/FileInterface.h"

namespace aulo {

// One member of a mounted archive: a window of `size` bytes at `base` in the
// archive file, read through the archive's own native handle.
class ArchiveMemberFile : public FileInterface {
public:
    // Null when memory is out (the caller closes `handle`). A negative size
    // leaves the member unusable (position -1).
    static ArchiveMemberFile* Create(void* handle, const char* name, uint32_t base, int64_t size);

    // Never past the member's end: the count is cut to whole elements left.
    int64_t Read(void* buffer, size_t elementSize, size_t count) override;
    // -1 for a target outside the member; the position then sits at the
    // nearer end (-1 below the start).
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return mPosition; }
    int64_t Write(const void*, size_t, size_t) override { return 0; }

    uint32_t GetBase() const { return mBase; }
    int64_t GetSize() const { return mSize; }

private:
    ArchiveMemberFile(char* name, void* handle, uint32_t base, int64_t size);

    uint32_t mBase;
    int64_t mSize;
    int64_t mPosition = -1;
};

}  // namespace aulo
