/*
 * Routes file operations on an opaque handle through one shared table of callbacks. Without a
 * handle or the callback concerned, reads and writes give 0 while seeks and tells give -1. The
 * object owns its name but does not close its handle: FileSystemInterface::ReleaseFile does that
 * before deleting it.
 */
#include "aulo/io/FileInterface.h"

#include "aulo/core/Memory.h"
#include "aulo/io/FileCallbacks.h"

namespace aulo {

FileCallbacks& GetFileCallbacks()
{
    // Being local to the function, the table is constructed on the first call, whatever order
    // other static objects are set up in.
    static FileCallbacks callbacks;
    return callbacks;
}

FileInterface* FileInterface::Create(const char* name, void* handle)
{
    char* copy = AULO_COPY_TEXT(name ? name : "");
    if (!copy) {
        return nullptr;
    }
    void* block = AULO_ALLOC(sizeof(FileInterface));
    if (!block) {
        MemoryImpl::Free(copy);
        return nullptr;
    }
    return new (block) FileInterface(copy, handle, false);
}

// Takes over name, which must come from the engine's allocator because the destructor returns it
// there.
FileInterface::FileInterface(char* name, void* handle, bool archiveMember)
    : mName(name), mHandle(handle), mArchiveMember(archiveMember)
{
}

FileInterface::~FileInterface()
{
    MemoryImpl::Free(mName);
}

int64_t FileInterface::Read(void* buffer, size_t elementSize, size_t count)
{
    const FileCallbacks& calls = GetFileCallbacks();
    if (!buffer || !mHandle || !calls.read) {
        return 0;
    }
    return static_cast<int64_t>(calls.read(buffer, elementSize, count, mHandle));
}

int FileInterface::Seek(int64_t offset, int origin)
{
    const FileCallbacks& calls = GetFileCallbacks();
    if (!mHandle || !calls.seek) {
        return -1;
    }
    return calls.seek(mHandle, offset, origin);
}

int64_t FileInterface::Tell()
{
    const FileCallbacks& calls = GetFileCallbacks();
    if (!mHandle || !calls.tell) {
        return -1;
    }
    return calls.tell(mHandle);
}

int64_t FileInterface::Write(const void* buffer, size_t elementSize, size_t count)
{
    const FileCallbacks& calls = GetFileCallbacks();
    if (!buffer || !mHandle || !calls.write) {
        return 0;
    }
    return static_cast<int64_t>(calls.write(buffer, elementSize, count, mHandle));
}

// Measures by seeking to the end and then back, so a successful call leaves the reading position
// where it was.
int64_t FileInterface::QuerySize()
{
    const int64_t position = Tell();
    if (position < 0 || Seek(0, 2) != 0) {
        return -1;
    }
    const int64_t size = Tell();
    Seek(position, 0);
    return size;
}

}  // namespace aulo
