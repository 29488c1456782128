#pragma once

#include <cstdint>
#include <string>

namespace zkf {

// Walks the entries of one directory, resolved through the file system,
// keeping directories (FsFlag::ArchiveFirst, 0x80), files
// (FsFlag::IterateFiles) and hidden entries (FsFlag::IterateHidden) as the
// flags ask. "." and ".." are never returned; the order is the platform's.
class DirIterator {
public:
    static constexpr int32_t kErrorNone = 0;
    static constexpr int32_t kErrorSearchFailed = 2;
    static constexpr int32_t kErrorNoSearch = 10;
    static constexpr int32_t kErrorNoMoreEntries = 12;

    static constexpr int32_t kIncludeDirectories = 0x80;
    static constexpr int32_t kIncludeFiles = 0x100;
    static constexpr int32_t kIncludeHidden = 0x200;

    struct Entry {
        std::string name;
        // The searched directory joined with the name.
        std::string path;
        // Seconds since 1970.
        int64_t creationTime = 0;
        int64_t lastWriteTime = 0;
        int64_t lastAccessTime = 0;
        // The low 32 bits of the size.
        uint32_t size = 0;
        bool isDirectory = false;
        // The name starts with '.'.
        bool isHidden = false;
    };

    DirIterator();
    DirIterator(const char* path, int flags);
    // Iterates `name` below the parent's directory (the parent's directory
    // itself when `name` is null).
    DirIterator(const DirIterator& parent, const char* name, int flags);
    ~DirIterator();

    DirIterator(const DirIterator&) = delete;
    DirIterator& operator=(const DirIterator&) = delete;

    // True when a first acceptable entry is current.
    bool Open(const char* path, int flags);
    bool OpenSub(const DirIterator& parent, const char* name, int flags);
    // False at the end, and on every call after it.
    bool Next();
    // Ends a running search and clears the last error.
    void Close();

    int32_t GetError() const { return mLastError; }
    // The flags of the running search.
    int32_t GetFlags() const { return mSearchFlags; }
    // The flags ResolvePath returned for the directory.
    int32_t GetResolvedFlags() const { return mResolvedFlags; }
    // The directory as given, not resolved: the base of sub-iterators.
    const std::string& GetDirectory() const { return mDirectory; }

    const Entry& GetEntry() const { return mEntry; }
    const char* GetName() const { return mEntry.name.c_str(); }
    const char* GetPath() const { return mEntry.path.c_str(); }
    bool IsDirectory() const { return mEntry.isDirectory; }
    bool IsHidden() const { return mEntry.isHidden; }

private:
    bool Start(const char* resolvedDirectory, int flags);
    // Reads the next platform entry into mEntry; false at the end.
    bool ReadEntry();
    bool Accept();

    Entry mEntry;
    int32_t mLastError = kErrorNone;
    std::string mDirectory;
    int32_t mResolvedFlags = 0;
    // The platform's directory listing handle, null when no search runs.
    void* mHandle = nullptr;
    int32_t mSearchFlags = 0;
    std::string mSearchDirectory;
};

}  // namespace zkf
