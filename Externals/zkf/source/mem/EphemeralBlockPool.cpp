#include "zkf/mem/EphemeralBlockPool.h"

#include <new>

#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralBlock.h"

namespace zkf {

namespace {

// A cache line of its own for each block: the reference count in one
// block's header never shares a line with the tail another thread carves.
constexpr std::align_val_t kBlockAlignment{64};

// Rounds over the lanes before giving the time slice away: a return that
// was counted pushes its block a few instructions later.
constexpr int kArrivalRounds = 16;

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

EphemeralBlock* EphemeralBlockPool::TryPop(Lane& lane, bool wait)
{
    if (lane.mHead.load(std::memory_order_relaxed) == nullptr) {
        return nullptr;
    }
    if (wait) {
        lane.mTakeLock.Lock();
    } else if (!lane.mTakeLock.TryLock()) {
        return nullptr;
    }
    EphemeralBlock* block = lane.mHead.load(std::memory_order_acquire);
    // A failed exchange means a return pushed meanwhile: the new head is
    // taken instead, as a stack gives it.
    while (block != nullptr && !lane.mHead.compare_exchange_weak(block, block->mNext, std::memory_order_acquire)) {}
    lane.mTakeLock.Unlock();
    if (block != nullptr) {
        block->mNext = nullptr;
    }
    return block;
}

EphemeralBlock* EphemeralBlockPool::PopReserved(uint32_t laneIndex)
{
    // The n-th take goes to the lane of the n-th return. That return may
    // still be on its way into the lane, or another take may hold the lane
    // while its thread is switched out: rather than wait for either, the take
    // goes on to the next lane it can enter with a block in it. Every
    // reservation has its block in some lane or on its way to one, so a full
    // round finds nothing only while a return is between being counted and
    // being pushed.
    if (EphemeralBlock* block = TryPop(mLanes[laneIndex], true)) {
        return block;
    }
    for (int round = 0;; ++round) {
        for (uint32_t i = 0; i < kLaneCount; ++i) {
            if (EphemeralBlock* block = TryPop(mLanes[(laneIndex + i) % kLaneCount], false)) {
                return block;
            }
        }
        if (round < kArrivalRounds) {
            __builtin_ia32_pause();
        } else {
            Thread::Yield();
        }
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
    // Every return so far has either been reserved by a take (the high half)
    // or is still counted (the low half): their sum is this return's number.
    // A take that reserves the block before it is pushed takes one from
    // another lane.
    const uint64_t word = mFreeCountAndPopTicket.fetch_add(1, std::memory_order_acq_rel);
    Lane& lane = mLanes[(static_cast<uint32_t>(word >> 32) + static_cast<uint32_t>(word)) % kLaneCount];
    EphemeralBlock* head = lane.mHead.load(std::memory_order_relaxed);
    do {
        block->mNext = head;
        // Release: the take that pops the block sees every write made to it.
    } while (!lane.mHead.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_relaxed));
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
