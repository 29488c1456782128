#pragma once

#include <cstdint>

// The operating system's calls on open files (descriptors read and written
// at explicit offsets), as plain functions so that the native file class
// includes no system header.
namespace zkf::posix {

struct FileOpenMode {
    bool read = false;
    bool write = false;
    bool create = false;
    bool truncate = false;
};

// A descriptor (closed on exec), or -1. Interrupted opens are retried.
int OpenFile(const char* path, const FileOpenMode& mode);
void CloseFile(int fd);
// The size of an open regular file; false for anything else (a directory
// opens on POSIX but is no stream) or when the status cannot be read.
bool GetRegularFileSize(int fd, uint64_t& size);
// One positional read or write; the count moved (0 at the end of the file on
// a read), or -1 on failure. Interrupted calls are retried.
int64_t ReadFileAt(int fd, void* buffer, uint32_t count, uint64_t offset);
int64_t WriteFileAt(int fd, const void* buffer, uint32_t count, uint64_t offset);

}  // namespace zkf::posix
