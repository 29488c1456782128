/*
 * Serves request records from a sorted free list and adds a block when the list is empty. acquire
 * takes the head record; release clears a record and walks the list to the place its address gives
 * it.
 */
#include "CReadRequestPool.h"

#include <new>

namespace tessel::io {

CReadRequestPool& CReadRequestPool::instance()
{
    // Never destroyed: the file-reading thread may complete a read while the
    // process exits.
    static CReadRequestPool* const pool = new CReadRequestPool;
    return *pool;
}

SReadRequest* CReadRequestPool::acquire()
{
    {
        zkf::SpinLock::ScopedLock lock(m_lock);
        if (SReadRequest* request = m_free) {
            m_free = request->next;
            request->next = nullptr;
            return request;
        }
    }
    // The block is allocated outside the lock, so other threads do not spin meanwhile; two that
    // find the list empty together each add a block.
    SReadRequest* block = new (std::nothrow) SReadRequest[kBlockSize];
    if (!block) {
        return nullptr;
    }
    // Record 0 is kept for the caller. release takes the lock itself, so it must not be held here.
    for (size_t i = 1; i < kBlockSize; ++i) {
        release(&block[i]);
    }
    zkf::SpinLock::ScopedLock lock(m_lock);
    m_capacity += kBlockSize;
    return &block[0];
}

void CReadRequestPool::release(SReadRequest* request)
{
    if (!request) {
        return;
    }
    *request = SReadRequest();
    zkf::SpinLock::ScopedLock lock(m_lock);
    SReadRequest** link = &m_free;
    while (*link && *link < request) {
        link = &(*link)->next;
    }
    request->next = *link;
    *link = request;
}

size_t CReadRequestPool::getCapacity()
{
    zkf::SpinLock::ScopedLock lock(m_lock);
    return m_capacity;
}

}  // namespace tessel::io
