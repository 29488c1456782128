#pragma once

// The system calls that file benchmarks measure our streams against, and
// the scratch folders they write their files into. Inline, so that the
// peers pay nothing for the indirection.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zkbench {

// A new folder under $TMPDIR (or /tmp); empty when it could not be made.
inline std::string MakeScratchFolder(const char* prefix)
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

inline void RemoveFile(const std::string& path)
{
    unlink(path.c_str());
}

inline void RemoveEmptyFolder(const std::string& path)
{
    rmdir(path.c_str());
}

inline int OpenForReading(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

inline int CreateForWriting(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

inline int64_t ReadAt(int fd, void* buffer, size_t size, int64_t offset)
{
    return pread(fd, buffer, size, offset);
}

inline int64_t WriteAll(int fd, const void* data, size_t size)
{
    return write(fd, data, size);
}

inline void CloseFile(int fd)
{
    close(fd);
}

// The player's data: a save peer flushes its bytes to the disk as the save
// does.
inline int SyncFile(int fd)
{
    return fsync(fd);
}

}  // namespace zkbench
