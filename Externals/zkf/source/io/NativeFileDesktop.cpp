/*
 * Implements file access on a POSIX descriptor with a 32-bit offset kept in the object. Open
 * checks the file, records its size in the owning FileStreamImpl and sets the starting offset.
 * Read and Write transfer at that offset and advance it, while ReadAt leaves it alone. Reads are
 * bounded by the owner's mSize, which Write does not touch, so the owner has to keep it current.
 */
#include "io/NativeFileDesktop.h"

#include <cstdint>

#include "platform/posix/FileCalls.h"
#include "zkf/io/FileStreamImpl.h"
#include "zkf/io/FsFlags.h"

namespace zkf {

NativeFileDesktop::~NativeFileDesktop()
{
    Close();
}

bool NativeFileDesktop::Open(const char* nativePath, int flags)
{
    Close();
    if (!nativePath || nativePath[0] == '\0') {
        return false;
    }
    posix::FileOpenMode mode;
    mode.read = (flags & FsFlag::Read) != 0;
    mode.write = (flags & FsFlag::Write) != 0;
    mode.create = (flags & FsFlag::Create) != 0;
    mode.truncate = (flags & FsFlag::Truncate) != 0;
    const int fd = posix::OpenFile(nativePath, mode);
    if (fd < 0) {
        return false;
    }
    uint64_t size = 0;
    // Only regular files: a directory opens on POSIX but is no stream. Sizes
    // are 32-bit counts, so larger files are refused rather than wrapped.
    if (!posix::GetRegularFileSize(fd, size) || size > UINT32_MAX) {
        posix::CloseFile(fd);
        return false;
    }
    mFd = fd;
    mOffset = 0;
    mOwner.mSize = static_cast<uint32_t>(size);
    // The owner's size must be set before this, since origin 2 measures from it: appending to a
    // 500-byte file starts at offset 500.
    Seek(0, (flags & FsFlag::Append) ? 2 : 0);
    return true;
}

void NativeFileDesktop::Close()
{
    if (mFd >= 0) {
        posix::CloseFile(mFd);
        mFd = -1;
    }
}

bool NativeFileDesktop::Seek(int32_t offset, int origin)
{
    // The sum is formed in 64 bits so that it can be clamped instead of wrapping: -50 from a
    // current offset of 20 gives -30, which becomes 0. Offsets beyond the end of the file are
    // accepted.
    int64_t target = offset;
    if (origin == 1) {
        target += mOffset;
    } else if (origin == 2) {
        target += mOwner.GetSize();
    }
    if (target < 0) {
        target = 0;
    }
    if (target > static_cast<int64_t>(UINT32_MAX)) {
        target = UINT32_MAX;
    }
    mOffset = static_cast<uint32_t>(target);
    return true;
}

// Limits a read to what lies before the recorded end: size 100, offset 90 and count 20 give 10,
// and an offset at or past the end gives 0. The cap at INT32_MAX keeps the result within the
// signed return type of ReadAt.
uint32_t NativeFileDesktop::Available(uint32_t count, uint32_t offset) const
{
    const uint32_t size = mOwner.mSize;
    uint32_t n = offset < size ? size - offset : 0;
    if (count < n) {
        n = count;
    }
    return n > INT32_MAX ? INT32_MAX : n;
}

int32_t NativeFileDesktop::ReadAt(void* buffer, uint32_t count, uint32_t offset)
{
    if (mFd < 0 || !buffer) {
        return -1;
    }
    const uint32_t wanted = Available(count, offset);
    uint32_t done = 0;
    while (done < wanted) {
        const int64_t got =
            posix::ReadFileAt(mFd, static_cast<char*>(buffer) + done, wanted - done, uint64_t(offset) + done);
        // An error drops the count of bytes already copied, whereas Write reports a partial
        // transfer.
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;  // the file shrank under us
        }
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

int32_t NativeFileDesktop::Read(void* buffer, uint32_t count)
{
    const int32_t read = ReadAt(buffer, count, mOffset);
    if (read > 0) {
        mOffset += static_cast<uint32_t>(read);
    }
    return read;
}

int32_t NativeFileDesktop::Write(const void* buffer, uint32_t count)
{
    if (mFd < 0 || !buffer) {
        return -1;
    }
    if (count > INT32_MAX) {
        count = INT32_MAX;
    }
    uint32_t done = 0;
    while (done < count) {
        const int64_t put =
            posix::WriteFileAt(mFd, static_cast<const char*>(buffer) + done, count - done, uint64_t(mOffset) + done);
        if (put < 0) {
            if (done == 0) {
                return -1;
            }
            break;
        }
        done += static_cast<uint32_t>(put);
    }
    mOffset += done;
    return static_cast<int32_t>(done);
}

}  // namespace zkf
