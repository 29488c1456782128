/*
 * Presents a byte range of an open archive handle as a file of its own. mPosition counts from the
 * start of the member, and Seek adds mBase to reach the place in the archive. A negative mPosition
 * means there is no usable position, and Read then gives 0.
 */
#include "aulo/io/ArchiveMemberFile.h"

#include "aulo/core/Memory.h"
#include "aulo/io/FileCallbacks.h"

namespace aulo {

ArchiveMemberFile* ArchiveMemberFile::Create(void* handle, const char* name, uint32_t base, int64_t size)
{
    char* copy = AULO_COPY_TEXT(name ? name : "");
    if (!copy) {
        return nullptr;
    }
    void* block = AULO_ALLOC(sizeof(ArchiveMemberFile));
    if (!block) {
        // The object would have taken over the name copy, so it must be freed here when there is
        // no object.
        MemoryImpl::Free(copy);
        return nullptr;
    }
    return new (block) ArchiveMemberFile(copy, handle, base, size);
}

ArchiveMemberFile::ArchiveMemberFile(char* name, void* handle, uint32_t base, int64_t size)
    : FileInterface(name, handle, true), mBase(base), mSize(size)
{
    if (size < 0) {
        mPosition = size;
        return;
    }
    if (FileInterface::Seek(base, 0) == 0) {
        mPosition = 0;
    }
}

int64_t ArchiveMemberFile::Read(void* buffer, size_t elementSize, size_t count)
{
    if (mPosition < 0 || elementSize == 0) {
        return 0;
    }
    const uint64_t left = static_cast<uint64_t>(mSize - mPosition);
    // Cuts the request to the whole elements left in the member: with 10 bytes left and elements
    // of 4, count becomes 2. Dividing avoids the overflow that count * elementSize could cause.
    if (count > left / elementSize) {
        count = static_cast<size_t>(left / elementSize);
    }
    if (count == 0) {
        return 0;
    }
    const int64_t read = FileInterface::Read(buffer, elementSize, count);
    if (read > 0) {
        mPosition += read * static_cast<int64_t>(elementSize);
    }
    return read;
}

int ArchiveMemberFile::Seek(int64_t offset, int origin)
{
    int64_t target;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        if (mPosition < 0) {
            return -1;
        }
        target = mPosition + offset;
        break;
    case 2:
        target = mSize + offset;
        break;
    default:
        return -1;
    }
    // A target past the end reports failure but parks the position at the end, so the next Read
    // gives 0 instead of running into the bytes that follow the member.
    if (target > mSize) {
        mPosition = mSize;
        return -1;
    }
    if (target < 0) {
        mPosition = -1;
        return -1;
    }
    const int result = FileInterface::Seek(static_cast<int64_t>(mBase) + target, 0);
    if (result == 0) {
        mPosition = target;
    }
    return result;
}

}  // namespace aulo
