#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The operating system's calls on paths (status, directories, working
// directory, canonical form), as plain functions so that the file system's
// logic includes no system header.
namespace zkf::posix {

// What a path names, as far as the file system code asks.
struct PathStatus {
    bool isDirectory = false;
    bool isRegularFile = false;
    // Seconds since 1970.
    int64_t creationTime = 0;
    int64_t lastWriteTime = 0;
    int64_t lastAccessTime = 0;
    uint64_t size = 0;
    // Device and file numbers: two paths with equal pairs name the same file.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The status of what `path` names, following symbolic links; false when
// nothing is there.
bool GetPathStatus(const char* path, PathStatus& status);
// The same without following a final symbolic link: a link is itself.
bool GetLinkStatus(const char* path, PathStatus& status);
bool PathExists(const char* path);

// Creates one directory (owner-writable, readable by all); false when it
// could not be made or already exists.
bool MakeDirectory(const char* path);
// Removes an empty directory.
bool RemoveEmptyDirectory(const char* path);
// Removes a file or a symbolic link (never what a link points to).
bool RemoveFile(const char* path);
// Creates an empty file when none is there; true when the file exists after.
bool TouchFile(const char* path);

// The absolute, symbolic-link-free form of an existing path; false when it
// does not exist.
bool GetCanonicalPath(const char* path, std::string& canonical);
// The working directory into `buffer`; false when it does not fit.
bool GetWorkingDirectory(char* buffer, size_t size);
bool SetWorkingDirectory(const char* path);

}  // namespace zkf::posix
