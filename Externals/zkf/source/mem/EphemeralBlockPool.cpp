#include "zkf/mem/EphemeralBlockPool.h"

#include <new>

#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralBlock.h"

namespace zkf {

namespace {

// A cache line of its own for each block: the reference count in one
// block's header never shares a line with the tail another thread carves.
constexpr std::align_val_t kBlockAlignment{64};

constinit EphemeralBlockPool sPool;

}  // namespace

EphemeralBlockPool& EphemeralBlockPool::GetInstance()
{
    return sPool;
}

bool EphemeralBlockPool::ReserveFree(uint32_t& lane)
{
    uint64_t word = mFreeCountAndPopTicket.load(std::memory_order_acquire);
    do {
        if (static_cast<int32_t>(static_cast<uint32_t>(word)) <= 0) {
            return false;
        }
    } while (!mFreeCountAndPopTicket.compare_exchange_weak(word, word + kPopTicketOne - 1, std::memory_order_acq_rel));
    lane = static_cast<uint32_t>(word >> 32) % kLaneCount;
    return true;
}

EphemeralBlock* EphemeralBlockPool::PopReserved(uint32_t laneIndex)
{
    // The n-th take goes to the lane of the n-th return; the reserved block
    // may still be on its way into that lane.
    Lane& lane = mLanes[laneIndex];
    for (;;) {
        {
            TicketLock::ScopedLock lock(lane.mLock);
            EphemeralBlock* block = lane.mHead;
            if (block != nullptr) {
                lane.mHead = block->mNext;
                block->mNext = nullptr;
                return block;
            }
        }
        Thread::Sleep(0);
    }
}

EphemeralBlock* EphemeralBlockPool::Take()
{
    uint32_t lane = 0;
    if (ReserveFree(lane)) {
        return PopReserved(lane);
    }
    void* memory = ::operator new(kBlockSize, kBlockAlignment, std::nothrow);
    if (memory == nullptr) {
        return nullptr;
    }
    EphemeralBlock* block = new (memory) EphemeralBlock;
    block->mCapacity = kBlockSize - sizeof(EphemeralBlock);
    mLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void EphemeralBlockPool::Return(EphemeralBlock* block)
{
    Lane& lane = mLanes[mPushTicket.fetch_add(1, std::memory_order_relaxed) % kLaneCount];
    {
        TicketLock::ScopedLock lock(lane.mLock);
        block->mNext = lane.mHead;
        lane.mHead = block;
    }
    // Counted only once the block is reachable, so a take that reserves it
    // always finds it.
    mFreeCountAndPopTicket.fetch_add(1, std::memory_order_release);
}

void EphemeralBlockPool::Purge()
{
    uint32_t lane = 0;
    while (ReserveFree(lane)) {
        EphemeralBlock* block = PopReserved(lane);
        block->~EphemeralBlock();
        ::operator delete(block, kBlockAlignment);
        mLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
}

}  // namespace zkf
