/*
 * Runs desktop directory operations directly on native paths through POSIX calls, keeping no state
 * between them. Removing a directory first empties it depth first and then takes away the
 * directory itself, because rmdir accepts only empty ones. Null paths are turned away before any
 * system call.
 */
#include "platform/FsPlatformDesktop.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zkf {

bool FsPlatformDesktop::CreateDirectory(const char* nativePath)
{
    return nativePath && ::mkdir(nativePath, 0755) == 0;
}

bool FsPlatformDesktop::RemoveDirectory(const char* nativePath, int flags)
{
    if (!nativePath) {
        return false;
    }
    DeleteDirectoryContents(nativePath, flags);
    // The result rests on rmdir alone: an entry that could not be deleted makes it fail, and so
    // does a path that was already missing.
    return ::rmdir(nativePath) == 0;
}

bool FsPlatformDesktop::DeleteDirectoryContents(const char* nativePath, int flags)
{
    if (!nativePath || nativePath[0] == '\0') {
        return false;
    }
    DIR* dir = ::opendir(nativePath);
    if (!dir) {
        // A missing directory has nothing left to delete, so it counts as emptied.
        return errno == ENOENT;
    }
    bool allRemoved = true;
    std::string entryPath;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        entryPath.assign(nativePath);
        if (entryPath.back() != '/') {
            entryPath.push_back('/');
        }
        entryPath.append(entry->d_name);
        struct stat info;
        // lstat does not follow links, so a link to a directory is unlinked below and its target
        // keeps its contents.
        if (::lstat(entryPath.c_str(), &info) != 0) {
            allRemoved = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // The call stands left of && so that it still runs after an earlier failure.
            allRemoved = DeleteDirectoryContents(entryPath.c_str(), flags) && allRemoved;
            allRemoved = ::rmdir(entryPath.c_str()) == 0 && allRemoved;
        } else {
            allRemoved = ::unlink(entryPath.c_str()) == 0 && allRemoved;
        }
    }
    ::closedir(dir);
    return allRemoved;
}

bool FsPlatformDesktop::Exists(const char* nativePath)
{
    return nativePath && ::access(nativePath, F_OK) == 0;
}

int FsPlatformDesktop::GetCurrentDirectory(int bufferLength, char* buffer)
{
    if (!buffer || bufferLength <= 0 || !::getcwd(buffer, static_cast<size_t>(bufferLength))) {
        return 0;
    }
    return static_cast<int>(std::strlen(buffer));
}

int FsPlatformDesktop::SetCurrentDirectory(const char* path)
{
    return path && ::chdir(path) == 0 ? 1 : 0;
}

}  // namespace zkf
