/*
 * Wraps opendir, readdir and closedir behind an untyped handle, with null accepted throughout.
 */
#include "platform/posix/DirectoryCalls.h"

#include <dirent.h>

namespace zkf::posix {

void* OpenDirectory(const char* path)
{
    return path && path[0] ? ::opendir(path) : nullptr;
}

bool ReadDirectory(void* directory, DirectoryEntry& entry)
{
    const dirent* found = directory ? ::readdir(static_cast<DIR*>(directory)) : nullptr;
    if (!found) {
        return false;
    }
    entry.name = found->d_name;
    entry.kindKnown = found->d_type != DT_UNKNOWN;
    // A symbolic link has a type of its own, so it is known but no directory, even when it points
    // to one.
    entry.isDirectory = found->d_type == DT_DIR;
    return true;
}

void CloseDirectory(void* directory)
{
    if (directory) {
        ::closedir(static_cast<DIR*>(directory));
    }
}

}  // namespace zkf::posix
