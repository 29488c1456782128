/*
 * Creates, empties, removes and queries directories by handing native paths to the posix helpers.
 * Removal runs depth first: RemoveDirectory calls DeleteDirectoryContents, which calls itself for
 * a subdirectory before removing the emptied directory. The object keeps no state of its own, but
 * the current directory is shared by the whole process.
 */
#include "io/FsPlatformDesktop.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/DirectoryCalls.h"
#include "platform/posix/PathCalls.h"

namespace zkf {

bool FsPlatformDesktop::CreateDirectory(const char* nativePath)
{
    return posix::MakeDirectory(nativePath);
}

bool FsPlatformDesktop::RemoveDirectory(const char* nativePath, int flags)
{
    if (!nativePath) {
        return false;
    }
    // The result can be dropped: if an entry survives, the directory is not empty and the removal
    // below fails.
    DeleteDirectoryContents(nativePath, flags);
    return posix::RemoveEmptyDirectory(nativePath);
}

bool FsPlatformDesktop::DeleteDirectoryContents(const char* nativePath, int flags)
{
    if (!nativePath || nativePath[0] == '\0') {
        return false;
    }
    void* dir = posix::OpenDirectory(nativePath);
    if (!dir) {
        // A missing directory has nothing left to delete, so it counts as success; any other
        // failure to open does not.
        return errno == ENOENT;
    }
    bool allRemoved = true;
    std::string entryPath;
    posix::DirectoryEntry entry;
    while (posix::ReadDirectory(dir, entry)) {
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) {
            continue;
        }
        entryPath.assign(nativePath);
        if (entryPath.back() != '/') {
            entryPath.push_back('/');
        }
        entryPath.append(entry.name);
        posix::PathStatus info;
        if (!posix::GetLinkStatus(entryPath.c_str(), info)) {
            allRemoved = false;
            continue;
        }
        if (info.isDirectory) {
            // The call stands left of && so that an earlier failure cannot short-circuit it: the
            // walk goes on and removes what it can.
            allRemoved = DeleteDirectoryContents(entryPath.c_str(), flags) && allRemoved;
            allRemoved = posix::RemoveEmptyDirectory(entryPath.c_str()) && allRemoved;
        } else {
            allRemoved = posix::RemoveFile(entryPath.c_str()) && allRemoved;
        }
    }
    posix::CloseDirectory(dir);
    return allRemoved;
}

bool FsPlatformDesktop::Exists(const char* nativePath)
{
    return posix::PathExists(nativePath);
}

int FsPlatformDesktop::GetCurrentDirectory(int bufferLength, char* buffer)
{
    if (!buffer || bufferLength <= 0 || !posix::GetWorkingDirectory(buffer, static_cast<size_t>(bufferLength))) {
        return 0;
    }
    return static_cast<int>(std::strlen(buffer));
}

int FsPlatformDesktop::SetCurrentDirectory(const char* path)
{
    return posix::SetWorkingDirectory(path) ? 1 : 0;
}

}  // namespace zkf
