/*
 * Wraps path system calls so that each answers with a bool, and a null path or buffer gives false
 * before the system is asked. The two status calls share Fill, which turns the system's record
 * into a PathStatus, and they write the caller's struct only on success. Nothing is cached here,
 * but the working directory belongs to the whole process, so changing it moves the base of
 * relative paths for every thread.
 */
#include "platform/posix/PathCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace zkf::posix {

namespace {

void Fill(const struct stat& info, PathStatus& status)
{
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegularFile = S_ISREG(info.st_mode);
    // This is the inode's change time, which a chmod or a new hard link also moves.
    status.creationTime = info.st_ctim.tv_sec;
    status.lastWriteTime = info.st_mtim.tv_sec;
    status.lastAccessTime = info.st_atim.tv_sec;
    status.size = static_cast<uint64_t>(info.st_size);
    status.device = static_cast<uint64_t>(info.st_dev);
    status.inode = static_cast<uint64_t>(info.st_ino);
}

}  // namespace

bool GetPathStatus(const char* path, PathStatus& status)
{
    struct stat info;
    if (!path || ::stat(path, &info) != 0) {
        return false;
    }
    Fill(info, status);
    return true;
}

bool GetLinkStatus(const char* path, PathStatus& status)
{
    struct stat info;
    if (!path || ::lstat(path, &info) != 0) {
        return false;
    }
    Fill(info, status);
    return true;
}

bool PathExists(const char* path)
{
    return path && ::access(path, F_OK) == 0;
}

bool MakeDirectory(const char* path)
{
    return path && ::mkdir(path, 0755) == 0;
}

bool RemoveEmptyDirectory(const char* path)
{
    return path && ::rmdir(path) == 0;
}

bool RemoveFile(const char* path)
{
    return path && ::unlink(path) == 0;
}

bool TouchFile(const char* path)
{
    // Without O_TRUNC an existing file keeps its content.
    const int fd = path ? ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

bool GetCanonicalPath(const char* path, std::string& canonical)
{
    char resolved[PATH_MAX];
    if (!path || !::realpath(path, resolved)) {
        return false;
    }
    canonical.assign(resolved);
    return true;
}

bool GetWorkingDirectory(char* buffer, size_t size)
{
    return buffer && size > 0 && ::getcwd(buffer, size) != nullptr;
}

bool SetWorkingDirectory(const char* path)
{
    return path && ::chdir(path) == 0;
}

}  // namespace zkf::posix
