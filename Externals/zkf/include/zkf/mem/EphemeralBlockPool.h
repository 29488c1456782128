#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/mem/TicketLock.h"

namespace zkf {

struct EphemeralBlock;

// The process-wide store of ephemeral blocks that no thread carves and no
// allocation refers to. Split into lanes, each a stack under its own ticket
// lock, so that threads taking and returning blocks rarely meet.
class EphemeralBlockPool {
public:
    static constexpr uint32_t kBlockSize = 1024;
    static constexpr uint32_t kLaneCount = 16;

    constexpr EphemeralBlockPool() = default;

    EphemeralBlockPool(const EphemeralBlockPool&) = delete;
    EphemeralBlockPool& operator=(const EphemeralBlockPool&) = delete;

    // The one pool of the process. It is constant-initialised and has no
    // destructor work, so it may be used from any static constructor or
    // destructor and from threads that outlive main.
    static EphemeralBlockPool& GetInstance();

    // A pooled block when there is one, otherwise a new one from the heap
    // (null only when the heap fails). The block's reference count is 0.
    EphemeralBlock* Take();
    // Pushes a block whose reference count has dropped to 0.
    void Return(EphemeralBlock* block);
    // Takes every pooled block out and gives its memory back to the heap.
    void Purge();

    int32_t GetFreeCount() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(mFreeCountAndPopTicket.load(std::memory_order_acquire)));
    }
    // Blocks made from the heap and not yet purged (pooled or in use).
    int32_t GetLiveBlockCount() const { return mLiveBlocks.load(std::memory_order_relaxed); }

private:
    static_assert((kLaneCount & (kLaneCount - 1)) == 0, "Must be power of 2");

    struct alignas(64) Lane {
        TicketLock mLock;
        EphemeralBlock* mHead = nullptr;
    };

    static constexpr uint64_t kPopTicketOne = uint64_t(1) << 32;

    // Reserves one pooled block and draws the lane it is taken from; false
    // when the pool is empty.
    bool ReserveFree(uint32_t& lane);
    EphemeralBlock* PopReserved(uint32_t lane);

    // The free count (low half) and the pop ticket (high half) share one
    // word, so a take reserves a block and draws its lane in one step.
    alignas(64) std::atomic<uint64_t> mFreeCountAndPopTicket{0};
    alignas(64) std::atomic<uint32_t> mPushTicket{0};
    std::atomic<int32_t> mLiveBlocks{0};
    Lane mLanes[kLaneCount];
};

}  // namespace zkf
