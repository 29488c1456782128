#pragma once

// The operating system's directory listing, as plain functions so that the
// iterators over it include no system header.
namespace zkf::posix {

struct DirectoryEntry {
    // Valid until the next read or the close.
    const char* name = nullptr;
    // What the listing itself says of the entry's kind; a file system that
    // does not say leaves both false.
    bool isDirectory = false;
    bool kindKnown = false;
};

// A listing handle, null when the directory cannot be read.
void* OpenDirectory(const char* path);
// The next entry ("." and ".." included); false at the end.
bool ReadDirectory(void* directory, DirectoryEntry& entry);
void CloseDirectory(void* directory);

}  // namespace zkf::posix
