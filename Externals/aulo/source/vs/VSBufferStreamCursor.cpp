/*
 * Plays a window of a stream from memory: the constructor reads the whole window into a pool
 * buffer, and ReadAt copies out of it. Cursors share a buffer by holding references to the same
 * id, which Retarget uses to avoid a second read of the file.
 */
#include "aulo/vs/VSBufferStreamCursor.h"

#include <cstring>

#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSStream.h"

namespace aulo::vs {

VSBufferStreamCursor::VSBufferStreamCursor(VSStream* stream, int32_t offset, int32_t size)
    : VSStreamCursor(stream, offset, size)
{
    VSBufferPool* pool = VSBufferPool::GetInstance();
    if (!pool || !stream || mSize <= 0) {
        return;
    }
    mBufferId = pool->CreateBuffer(mSize);
    mData = mBufferId >= 0 ? pool->AddRef(mBufferId) : nullptr;
    if (mData && stream->ReadFileAt(mBase, mData, mSize) == mSize) {
        return;
    }
    // A window that cannot be read whole would play stale bytes.
    if (mBufferId >= 0) {
        // Gives back the reference taken above, which frees the buffer as no one else knows its id
        // yet.
        pool->Release(mBufferId);
    }
    mData = nullptr;
    mBufferId = -1;
}

VSBufferStreamCursor::~VSBufferStreamCursor()
{
    if (mBufferId >= 0) {
        if (VSBufferPool* pool = VSBufferPool::GetInstance()) {
            pool->Release(mBufferId);
        }
    }
}

void VSBufferStreamCursor::Retarget(VSStreamCursor& other)
{
    VSStreamCursor::Retarget(other);
    VSBufferPool* pool = VSBufferPool::GetInstance();
    if (mBufferId >= 0 && pool) {
        pool->Release(mBufferId);
    }
    mData = nullptr;
    mBufferId = -1;
    // Only another buffered cursor has a buffer to share; any other kind leaves this one without
    // data.
    auto* buffered = dynamic_cast<VSBufferStreamCursor*>(&other);
    if (pool && buffered && buffered->mBufferId >= 0) {
        mData = pool->AddRef(buffered->mBufferId);
        mBufferId = mData ? buffered->mBufferId : -1;
    }
}

// Does no range check: the caller must keep at and count inside the window.
int32_t VSBufferStreamCursor::ReadAt(int32_t at, void* buffer, int32_t count)
{
    std::memcpy(buffer, mData + at, size_t(count));
    return count;
}

}  // namespace aulo::vs
