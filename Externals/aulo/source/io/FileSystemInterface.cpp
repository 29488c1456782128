/*
 * Opens files by name from disk or from mounted archives, and owns the archive list and the stack
 * of base paths. OpenFile, CloseFile and the mounting calls take mMutex and pass on to underscore
 * versions that do not lock. Archive loading runs inside _AddArchive with the lock already held,
 * and so uses _OpenFile directly. _OpenFile puts the newest base path in front of the name and
 * tries archives and disk in the order mArchivesFirst sets.
 */
#include "aulo/io/FileSystemInterface.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/io/ArchiveMemberFile.h"
#include "aulo/io/FileCallbacks.h"
#include "aulo/io/PackedArchive.h"
#include "aulo/io/ZipArchive.h"
#include "zkf/core/Console.h"

namespace aulo {

FileSystemInterface::~FileSystemInterface()
{
    RemoveArchives();
    while (mBasePaths) {
        PathNode* node = mBasePaths;
        mBasePaths = node->previous;
        MemoryImpl::Free(node->path);
        Delete(node);
    }
}

FileInterface* FileSystemInterface::OpenFile(const char* name, int mode)
{
    ScopedLock lock(mMutex);
    return _OpenFile(name, mode);
}

int FileSystemInterface::CloseFile(FileInterface* file)
{
    ScopedLock lock(mMutex);
    return _CloseFile(file);
}

int FileSystemInterface::SetArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archivesFirst)
{
    ScopedLock lock(mMutex);
    // The old archives go before the new one is tried, so a failed mount leaves none mounted.
    RemoveArchives();
    return _AddArchive(path, ignoreCase, ignorePaths, archivesFirst);
}

int FileSystemInterface::AddArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archivesFirst)
{
    ScopedLock lock(mMutex);
    return _AddArchive(path, ignoreCase, ignorePaths, archivesFirst);
}

// Stacks a copy of path. _OpenFile uses the newest entry alone, so a pushed path replaces the one
// below it until it is popped and is not joined to it.
int FileSystemInterface::PushBasePath(const char* path)
{
    if (!path) {
        return -1;
    }
    ScopedLock lock(mMutex);
    char* copy = AULO_COPY_TEXT(path);
    PathNode* node = copy ? AULO_NEW(PathNode, PathNode{copy, mBasePaths}) : nullptr;
    if (!node) {
        MemoryImpl::Free(copy);
        return -1;
    }
    mBasePaths = node;
    return 0;
}

// Returns how many base paths remain, or -1 when there was none to pop.
int FileSystemInterface::PopBasePath()
{
    ScopedLock lock(mMutex);
    if (!mBasePaths) {
        return -1;
    }
    PathNode* node = mBasePaths;
    mBasePaths = node->previous;
    MemoryImpl::Free(node->path);
    Delete(node);
    int left = 0;
    for (const PathNode* p = mBasePaths; p; p = p->previous) {
        ++left;
    }
    return left;
}

int FileSystemInterface::GetArchiveCount() const
{
    int count = 0;
    for (const ArchiveNode* node = mArchives; node; node = node->next) {
        ++count;
    }
    return count;
}

// Searches in mount order, so the archive mounted first wins when several hold the same name. An
// archive that has the entry but cannot be opened is passed over for the next one.
FileInterface* FileSystemInterface::OpenInArchives(const char* path, int mode)
{
    const FileCallbacks& calls = GetFileCallbacks();
    for (const ArchiveNode* node = mArchives; node; node = node->next) {
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!node->archive->FindEntry(path, &offset, &size) || !calls.open) {
            continue;
        }
        // Opens the archive file afresh for each member, which gives every member file its own
        // handle and position.
        void* handle = calls.open(node->archive->GetName(), mode);
        if (!handle) {
            continue;
        }
        FileInterface* file = ArchiveMemberFile::Create(handle, node->archive->GetName(), offset, size);
        // Without a file object nothing else would own the handle, so it is closed here.
        if (!file && calls.close) {
            calls.close(handle);
        }
        return file;
    }
    return nullptr;
}

FileInterface* FileSystemInterface::_OpenFile(const char* name, int mode)
{
    if (!name) {
        return nullptr;
    }
    // Base path and name are joined with no separator between them: "data/" and "a.txt" give
    // "data/a.txt", but "data" would give "dataa.txt". The same joined path is used for the
    // archives and the disk.
    const char* base = mBasePaths ? mBasePaths->path : "";
    const size_t baseLength = std::strlen(base);
    const size_t nameLength = std::strlen(name);
    auto* path = static_cast<char*>(AULO_ALLOC(baseLength + nameLength + 1));
    if (!path) {
        return nullptr;
    }
    std::memcpy(path, base, baseLength);
    std::memcpy(path + baseLength, name, nameLength + 1);

    FileInterface* file = nullptr;
    if (mArchives && mArchivesFirst) {
        file = OpenInArchives(path, mode);
    }
    const FileCallbacks& calls = GetFileCallbacks();
    if (!file && calls.open) {
        if (void* handle = calls.open(path, mode)) {
            file = FileInterface::Create(path, handle);
            if (!file && calls.close) {
                calls.close(handle);
            }
        }
    }
    if (!file && mArchives && !mArchivesFirst) {
        file = OpenInArchives(path, mode);
    }
    MemoryImpl::Free(path);
    return file;
}

int FileSystemInterface::_CloseFile(FileInterface* file)
{
    return ReleaseFile(file);
}

// Closes the handle first, since deleting the object frees its name but leaves the handle open. It
// is static and takes no lock, so file owners can call it without a file system object.
int FileSystemInterface::ReleaseFile(FileInterface* file)
{
    if (!file) {
        return -1;
    }
    const FileCallbacks& calls = GetFileCallbacks();
    if (file->GetHandle() && calls.close) {
        calls.close(file->GetHandle());
    }
    Delete(file);
    return 0;
}

int FileSystemInterface::_AddArchive(const char* path, bool ignoreCase, bool ignorePaths, bool archivesFirst)
{
    if (!path) {
        return -1;
    }
    FileArchive* archive = nullptr;
    // The header decides the type: whatever does not open and start with the packed data magic is
    // tried as a zip.
    if (PackedArchive::IsPackedArchive(path)) {
        // ignoreCase is not passed on because packed lookups fold case in the hash anyway.
        archive = AULO_NEW(PackedArchive, path, !ignorePaths, false, false);
    } else {
        archive = AULO_NEW(ZipArchive, path, ignoreCase, ignorePaths);
    }
    // One setting serves all mounted archives, so the latest call decides the search order for the
    // earlier ones too.
    mArchivesFirst = archivesFirst;
    if (!archive || !archive->IsValid()) {
        zkf::Console::PrintLn("aulo: cannot mount the archive %s", path);
        Delete(archive);
        return -1;
    }
    ArchiveNode* node = AULO_NEW(ArchiveNode, ArchiveNode{archive, nullptr});
    if (!node) {
        Delete(archive);
        return -1;
    }
    // Appends at the tail to keep mount order, which is also search order. Walking the links
    // themselves lets an empty list take the same path.
    ArchiveNode** last = &mArchives;
    while (*last) {
        last = &(*last)->next;
    }
    *last = node;
    return 0;
}

void FileSystemInterface::RemoveArchives()
{
    while (mArchives) {
        ArchiveNode* node = mArchives;
        mArchives = node->next;
        Delete(node->archive);
        Delete(node);
    }
}

}  // namespace aulo
