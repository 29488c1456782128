/*
 * Recycles blocks of BLOCK_SIZE bytes through one process-wide free list, last in, first out. take
 * pops the head or falls back to operator new; give pushes the block and keeps its memory. One
 * spin lock guards head and count together.
 */
#include "tessel/core/CMatrixBlockPool.h"

#include <new>

#include "zkf/core/SpinLock.h"

namespace tessel::core {

namespace {

// A free block holds the link to the next one in its first bytes.
struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    zkf::SpinLock lock;
    FreeBlock* head = nullptr;
    unsigned count = 0;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

}  // namespace

void* CMatrixBlockPool::take()
{
    Pool& p = pool();
    {
        zkf::SpinLock::ScopedLock guard(p.lock);
        if (p.head) {
            FreeBlock* block = p.head;
            p.head = block->next;
            --p.count;
            return block;
        }
    }
    return ::operator new(BLOCK_SIZE);
}

void CMatrixBlockPool::give(void* block)
{
    if (!block) {
        return;
    }
    Pool& p = pool();
    // The link overwrites the block's first bytes, so the caller must be done with the contents
    // and give a block only once.
    FreeBlock* freeBlock = static_cast<FreeBlock*>(block);
    zkf::SpinLock::ScopedLock guard(p.lock);
    freeBlock->next = p.head;
    p.head = freeBlock;
    ++p.count;
}

unsigned CMatrixBlockPool::freeCount()
{
    Pool& p = pool();
    zkf::SpinLock::ScopedLock guard(p.lock);
    return p.count;
}

}  // namespace tessel::core
