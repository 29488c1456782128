/*
 * Reads from a block of memory as if it were a file. The block is either borrowed or held by a
 * shared array, and clones point at the same bytes with a position of their own. Asynchronous
 * reads are carried out on the spot, using the ordinary seek and read.
 */
#include "tessel/io/CMemoryReadFile.h"

#include <utility>

namespace tessel::io {

namespace {

boost::shared_array<u8> takeBlock(const void* memory, bool deleteWhenDropped)
{
    if (!deleteWhenDropped || !memory) {
        // An empty holder means borrowed memory, which the caller must keep alive as long as the
        // file and its clones. A held block is released with delete[], so it must have been
        // allocated as a u8 array.
        return boost::shared_array<u8>();
    }
    return boost::shared_array<u8>(static_cast<u8*>(const_cast<void*>(memory)));
}

}  // namespace

CMemoryReadFile::CMemoryReadFile(const void* memory, s32 size, const char* name, bool deleteWhenDropped)
    : CMemoryReadFile(memory, takeBlock(memory, deleteWhenDropped), size, name)
{
}

CMemoryReadFile::CMemoryReadFile(const void* memory, boost::shared_array<u8> holder, s32 size, const char* name)
    : m_memory(static_cast<const u8*>(memory)),
      m_holder(std::move(holder)),
      m_size(memory && size > 0 ? size : 0),
      m_name(name ? name : "")
{
}

CMemoryReadFile::~CMemoryReadFile() = default;

bool CMemoryReadFile::readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData)
{
    // A refused seek must not read from wherever the file happens to be.
    const s32 count = seek(offset, false) ? read(buffer, sizeToRead) : 0;
    // The callback runs before this call returns, and its second argument is true when nothing was
    // read.
    if (callback) {
        callback(count, count == 0, this, userData);
    }
    return true;
}

bool CMemoryReadFile::readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData)
{
    return readAsync(buffer, sizeToRead, m_pos, callback, userData);
}

bool CMemoryReadFile::seek(s32 finalPos, bool relativeMovement)
{
    const s64 target = relativeMovement ? static_cast<s64>(m_pos) + finalPos : static_cast<s64>(finalPos);
    // A target equal to the size is allowed and means the end of the file.
    if (target < 0 || target > m_size) {
        return false;
    }
    m_pos = static_cast<s32>(target);
    return true;
}

boost::intrusive_ptr<IReadFile> CMemoryReadFile::clone(bool keepPosition)
{
    // No bytes are copied: the copied holder keeps an owned block alive until the last clone goes.
    boost::intrusive_ptr<CMemoryReadFile> copy(new CMemoryReadFile(m_memory, m_holder, m_size, m_name.c_str()));
    if (keepPosition) {
        copy->m_pos = m_pos;
    }
    return copy;
}

void CMemoryReadFile::setFileName(const char* name)
{
    m_name.assign(name ? name : "");
}

const void* CMemoryReadFile::getData(s32* position) const
{
    if (position) {
        *position = m_pos;
    }
    // This is the start of the block, not the current position, which is reported separately.
    return m_memory;
}

boost::intrusive_ptr<IReadFile> createMemoryReadFile(const void* memory, s32 size, const char* name,
                                                     bool deleteWhenDropped)
{
    return boost::intrusive_ptr<IReadFile>(new CMemoryReadFile(memory, size, name, deleteWhenDropped));
}

}  // namespace tessel::io
