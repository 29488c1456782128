/*
 * Walks the entries of one directory, leaving in mEntry the next one that the search flags let
 * through. Open and OpenSub resolve a path and hand it to Start, which opens the directory and
 * reads the first entry, and Next goes on from there. ReadEntry fetches a raw entry with its
 * status, and Accept reads on until one fits. mLastError tells the end of the listing from a
 * failed or missing search.
 */
#include "zkf/io/DirIterator.h"

#include <cstring>

#include "platform/posix/DirectoryCalls.h"
#include "platform/posix/PathCalls.h"
#include "zkf/io/Fs.h"

namespace zkf {

namespace {

// The native path of `path`; the path itself without a file system. Empty
// when it does not fit the buffer.
template <size_t N>
int Resolve(const char* path, int flags, char (&out)[N])
{
    if (Fs* fs = Fs::GetInstance()) {
        return fs->ResolvePath(path, flags, out, N);
    }
    const size_t length = std::strlen(path);
    out[0] = '\0';
    // The terminator needs a place too, so the longest path that fits has N - 1 characters.
    if (length < N) {
        std::memcpy(out, path, length + 1);
    }
    return flags;
}

}  // namespace

DirIterator::DirIterator() = default;

DirIterator::DirIterator(const char* path, int flags)
{
    Open(path, flags);
}

DirIterator::DirIterator(const DirIterator& parent, const char* name, int flags)
{
    OpenSub(parent, name, flags);
}

DirIterator::~DirIterator()
{
    Close();
}

bool DirIterator::Open(const char* path, int flags)
{
    char resolved[Fs::kPathBufferSize];
    // The unresolved path is kept, because OpenSub builds child paths from it and resolves them
    // with its own flags.
    mDirectory.assign(path ? path : "");
    mResolvedFlags = Resolve(mDirectory.c_str(), flags, resolved);
    return Start(resolved, mResolvedFlags);
}

bool DirIterator::OpenSub(const DirIterator& parent, const char* name, int flags)
{
    // Copied first: the parent may be this iterator.
    std::string directory = parent.mDirectory;
    if (name) {
        Fs::AppendPath(directory, name);
    }
    mDirectory = std::move(directory);
    char resolved[1024];
    mResolvedFlags = Resolve(mDirectory.c_str(), flags, resolved);
    return Start(resolved, mResolvedFlags);
}

bool DirIterator::Start(const char* resolvedDirectory, int flags)
{
    // Ends an earlier search first, so an iterator can be opened again without leaking its handle.
    Close();
    // A path that did not fit resolves to nothing; searching "" would list
    // nothing useful, so it fails as an unreadable directory.
    void* handle = posix::OpenDirectory(resolvedDirectory);
    if (!handle) {
        mLastError = kErrorSearchFailed;
        return false;
    }
    mHandle = handle;
    mSearchFlags = flags;
    mSearchDirectory.assign(resolvedDirectory);
    if (!ReadEntry()) {
        mLastError = kErrorNoMoreEntries;
        return false;
    }
    return Accept();
}

// Replaces mEntry with the next raw entry, unfiltered. At the end it returns false and mEntry
// keeps its old contents.
bool DirIterator::ReadEntry()
{
    posix::DirectoryEntry found;
    if (!posix::ReadDirectory(mHandle, found)) {
        return false;
    }
    mEntry.name.assign(found.name);
    mEntry.path = Fs::AppendPath(mSearchDirectory.c_str(), found.name);
    posix::PathStatus info;
    // A link is reported as what it points to; a dangling one as itself.
    if (!posix::GetPathStatus(mEntry.path.c_str(), info) && !posix::GetLinkStatus(mEntry.path.c_str(), info)) {
        // Both lookups can fail, for instance when the entry was deleted after it was listed. Only
        // its name, path and the kind from the directory read are known then.
        info = posix::PathStatus{};
        info.isDirectory = found.isDirectory;
    }
    mEntry.creationTime = info.creationTime;
    mEntry.lastWriteTime = info.lastWriteTime;
    mEntry.lastAccessTime = info.lastAccessTime;
    mEntry.size = static_cast<uint32_t>(info.size);
    mEntry.isDirectory = info.isDirectory;
    mEntry.isHidden = mEntry.name[0] == '.';
    return true;
}

// Tests the entry already in mEntry before reading another. "." and ".." are dropped whatever the
// flags, and a hidden directory needs both kIncludeDirectories and kIncludeHidden.
bool DirIterator::Accept()
{
    for (;;) {
        const std::string& name = mEntry.name;
        const bool dots = name == "." || name == "..";
        const bool rejected = dots || (mEntry.isDirectory && !(mSearchFlags & kIncludeDirectories)) ||
                              (!mEntry.isDirectory && !(mSearchFlags & kIncludeFiles)) ||
                              (mEntry.isHidden && !(mSearchFlags & kIncludeHidden));
        if (!rejected) {
            mLastError = kErrorNone;
            return true;
        }
        if (!ReadEntry()) {
            mLastError = kErrorNoMoreEntries;
            return false;
        }
    }
}

bool DirIterator::Next()
{
    if (!mHandle) {
        mLastError = kErrorNoSearch;
        return false;
    }
    if (!ReadEntry()) {
        mLastError = kErrorNoMoreEntries;
        return false;
    }
    return Accept();
}

void DirIterator::Close()
{
    // Without a handle the error code is left alone, so the reason for a failed open survives a
    // Close.
    if (!mHandle) {
        return;
    }
    posix::CloseDirectory(mHandle);
    mHandle = nullptr;
    mLastError = kErrorNone;
}

}  // namespace zkf
