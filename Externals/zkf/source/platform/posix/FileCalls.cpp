/*
 * Turns open flags into a descriptor and moves bytes at explicit offsets, so reads and writes
 * neither use nor shift the descriptor's file position. Failures come back as negative values with
 * errno left by the system call.
 */
#include "platform/posix/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zkf::posix {

int OpenFile(const char* path, const FileOpenMode& mode)
{
    int openFlags = O_CLOEXEC;
    if (mode.read && mode.write) {
        openFlags |= O_RDWR;
    } else if (mode.write) {
        openFlags |= O_WRONLY;
    } else {
        // Read-only is also the fallback when neither read nor write is set.
        openFlags |= O_RDONLY;
    }
    if (mode.create) {
        openFlags |= O_CREAT;
    }
    if (mode.truncate) {
        openFlags |= O_TRUNC;
    }
    int fd;
    do {
        // The permission bits matter only when O_CREAT makes a new file, and the umask still trims
        // them.
        fd = ::open(path, openFlags, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseFile(int fd)
{
    if (fd >= 0) {
        ::close(fd);
    }
}

bool GetRegularFileSize(int fd, uint64_t& size)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

int64_t ReadFileAt(int fd, void* buffer, uint32_t count, uint64_t offset)
{
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            // A short count is passed on as it is; a caller that needs every byte must continue at
            // offset plus count.
            return got;
        }
    }
}

int64_t WriteFileAt(int fd, const void* buffer, uint32_t count, uint64_t offset)
{
    for (;;) {
        const ssize_t put = ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
        if (put >= 0 || errno != EINTR) {
            return put;
        }
    }
}

}  // namespace zkf::posix
