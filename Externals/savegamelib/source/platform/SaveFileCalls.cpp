/*
 * Wraps the POSIX file calls for the container code and reports failure through the return value
 * alone. Opening, reading and writing start again when a signal interrupts them. Reads and writes
 * also carry on after a partial transfer, so true means the whole count was moved.
 */
#include "platform/SaveFileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace savegamelib::platform {

int CreateFile(const char* path)
{
    int file = -1;
    do {
        file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (file < 0 && errno == EINTR);
    return file;
}

int OpenForReading(const char* path)
{
    int file = -1;
    do {
        file = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (file < 0 && errno == EINTR);
    return file;
}

int64_t FileSize(int file)
{
    struct stat status {};
    // Only regular files have a size here; a directory gives -1.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

bool WriteAll(int file, const void* bytes, size_t count)
{
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    // A count of 0 succeeds without touching the file.
    while (count > 0) {
        const ssize_t written = ::write(file, cursor, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        cursor += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool ReadAt(int file, void* bytes, size_t count, uint64_t offset)
{
    auto* cursor = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t read = ::pread(file, cursor, count, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before count bytes were read, which is a failure here.
        if (read <= 0) {
            return false;
        }
        cursor += read;
        count -= static_cast<size_t>(read);
        offset += static_cast<uint64_t>(read);
    }
    return true;
}

bool SyncFile(int file)
{
    return ::fsync(file) == 0;
}

void CloseFile(int file)
{
    // Accepts -1, so callers can close a descriptor they never opened.
    if (file >= 0) {
        ::close(file);
    }
}

bool RemoveFile(const char* path)
{
    return ::unlink(path) == 0;
}

bool LinkFile(const char* existing, const char* added)
{
    // Fails if the added name already exists.
    return ::link(existing, added) == 0;
}

bool RenameFile(const char* from, const char* to)
{
    return ::rename(from, to) == 0;
}

bool FileExists(const char* path)
{
    struct stat status {};
    return ::stat(path, &status) == 0;
}

}  // namespace savegamelib::platform
