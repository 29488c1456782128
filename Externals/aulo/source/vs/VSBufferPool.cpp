/*
 * Keeps reference-counted memory blocks that stream cursors share by id. A new block starts with
 * no references, so its creator calls AddRef to get the data, and the Release that drops the last
 * reference frees it. One mutex guards the single pool's lifetime, another its entries.
 */
#include "aulo/vs/VSBufferPool.h"

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"

namespace aulo::vs {

namespace {

VSBufferPool* gBufferPool = nullptr;
// Guards the making and the deletion of the pool itself.
Mutex gBufferPoolMutex;

}  // namespace

VSBufferPool* VSBufferPool::GetInstance()
{
    ScopedLock lock(gBufferPoolMutex);
    if (!gBufferPool) {
        gBufferPool = AULO_NEW(VSBufferPool);
    }
    return gBufferPool;
}

void VSBufferPool::DestroyInstance()
{
    ScopedLock lock(gBufferPoolMutex);
    Delete(gBufferPool);
    gBufferPool = nullptr;
}

VSBufferPool::~VSBufferPool()
{
    for (int32_t i = 0; i < mEntries.Count(); ++i) {
        MemoryImpl::Free(mEntries[i].data);
    }
}

// A binary search, which works because ids only grow and are appended, so the entries stay sorted
// by id. Callers hold mMutex.
int32_t VSBufferPool::Find(int32_t id) const
{
    int32_t low = 0;
    int32_t high = mEntries.Count() - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        if (mEntries[middle].id == id) {
            return middle;
        }
        if (mEntries[middle].id < id) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

int32_t VSBufferPool::CreateBuffer(int32_t size)
{
    if (size <= 0) {
        return -1;
    }
    auto* data = static_cast<uint8_t*>(AULO_ALLOC(size_t(size)));
    if (!data) {
        return -1;
    }
    ScopedLock lock(mMutex);
    const Entry entry{mNextId, data, 0};
    // Ids are not reused, so a stale id cannot reach a newer block. The pool refuses new blocks
    // once the ids run out.
    if (mNextId == INT32_MAX || !mEntries.Append(entry)) {
        MemoryImpl::Free(data);
        return -1;
    }
    return mNextId++;
}

uint8_t* VSBufferPool::AddRef(int32_t id)
{
    ScopedLock lock(mMutex);
    const int32_t index = Find(id);
    if (index < 0) {
        return nullptr;
    }
    ++mEntries[index].refs;
    return mEntries[index].data;
}

int32_t VSBufferPool::Release(int32_t id)
{
    ScopedLock lock(mMutex);
    const int32_t index = Find(id);
    // A block that was never referenced is freed too, since its count drops from 0 to -1. An
    // unknown id is ignored.
    if (index >= 0 && --mEntries[index].refs <= 0) {
        MemoryImpl::Free(mEntries[index].data);
        mEntries.RemoveAt(index);
    }
    return -1;
}

int32_t VSBufferPool::GetRefCount(int32_t id)
{
    ScopedLock lock(mMutex);
    const int32_t index = Find(id);
    // 0 can mean an unknown id or a block without references yet.
    return index < 0 ? 0 : mEntries[index].refs;
}

int32_t VSBufferPool::GetBufferCount()
{
    ScopedLock lock(mMutex);
    return mEntries.Count();
}

}  // namespace aulo::vs
