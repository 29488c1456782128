#pragma once

#include "zkf/io/NativeFile.h"

namespace zkf {

class FileStreamImpl;

// A POSIX file descriptor read and written with pread/pwrite at a tracked
// offset, so that positional reads from the file-reading thread and the
// owner's sequential transfers never disturb each other.
class NativeFileDesktop : public NativeFile {
public:
    explicit NativeFileDesktop(FileStreamImpl& owner) : mOwner(owner) {}
    ~NativeFileDesktop() override;

    bool Open(const char* nativePath, int flags) override;
    void Close() override;
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override { return mOffset; }
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override;
    int32_t Write(const void* buffer, uint32_t count) override;

private:
    uint32_t Available(uint32_t count, uint32_t offset) const;

    FileStreamImpl& mOwner;
    uint32_t mOffset = 0;
    int mFd = -1;
};

}  // namespace zkf
