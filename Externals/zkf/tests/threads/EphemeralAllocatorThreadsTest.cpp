/*
 * Tests the ephemeral allocator when several threads allocate at once and when memory is freed on
 * a thread other than the one that allocated it. The first test compares the blocks the threads
 * carve from. The second hands pointers from producers to consumers through mailboxes, checks the
 * bytes on arrival, and compares the number of blocks in use before and after. That comparison
 * needs all threads to be joined first.
 */
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zkf/mem/EphemeralAllocation.h"
#include "zkf/mem/EphemeralAllocator.h"
#include "zkf/mem/EphemeralBlockPool.h"

namespace {

using zkf::EphemeralAllocator;
using zkf::EphemeralBlockPool;

// Blocks made and not pooled: those some thread carves or an allocation holds.
int32_t BlocksInUse()
{
    EphemeralBlockPool& pool = EphemeralBlockPool::GetInstance();
    return pool.GetLiveBlockCount() - pool.GetFreeCount();
}

// A bounded single-producer, single-consumer hand-over of pointers.
class Mailbox {
public:
    void Put(void* p)
    {
        const uint32_t tail = mTail.load(std::memory_order_relaxed);
        // The indices only grow, and unsigned subtraction stays right when they wrap. With tail
        // 256 and head 0 the difference is 256, so the mailbox is full and the producer waits.
        while (tail - mHead.load(std::memory_order_acquire) == kSlots) {
            std::this_thread::yield();
        }
        mSlots[tail % kSlots] = p;
        // The release store publishes the slot, and the bytes written to the memory before it, to
        // the consumer's acquire load of the tail.
        mTail.store(tail + 1, std::memory_order_release);
    }

    void* Take()
    {
        const uint32_t head = mHead.load(std::memory_order_relaxed);
        while (mTail.load(std::memory_order_acquire) == head) {
            std::this_thread::yield();
        }
        void* p = mSlots[head % kSlots];
        // The head moves only after the slot has been read; otherwise the producer could overwrite
        // the pointer first.
        mHead.store(head + 1, std::memory_order_release);
        return p;
    }

private:
    static constexpr uint32_t kSlots = 256;
    void* mSlots[kSlots] = {};
    std::atomic<uint32_t> mHead{0};
    std::atomic<uint32_t> mTail{0};
};

TEST(EphemeralAllocatorThreads, ThreadsCarveTheirOwnBlocks)
{
    constexpr int kThreads = 4;
    std::vector<const void*> blocks(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            void* p = EphemeralAllocator::Alloc(48);
            // Each thread writes only its own element, so the vector needs no lock; it is read
            // after the joins.
            blocks[t] = EphemeralAllocator::GetThreadState().GetBlock();
            // Hold on until every thread has its block, so none is recycled.
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            EphemeralAllocator::Free(p);
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int a = 0; a < kThreads; ++a) {
        for (int b = a + 1; b < kThreads; ++b) {
            EXPECT_NE(blocks[a], blocks[b]);
        }
    }
}

TEST(EphemeralAllocatorThreads, FreesOnOtherThreadsReturnEveryBlockExactlyOnce)
{
    const int32_t inUseBefore = BlocksInUse();
    constexpr int kPairs = 4;
    constexpr int kPerPair = 20000;
    std::vector<Mailbox> mailboxes(kPairs);
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int pair = 0; pair < kPairs; ++pair) {
        Mailbox& box = mailboxes[pair];
        threads.emplace_back([&box, pair] {
            for (int i = 0; i < kPerPair; ++i) {
                // Sizes cycle through small, block-filling and oversized ones.
                const size_t size = (i % 97 == 0) ? 2000 : size_t(8 + (i * 37 + pair) % 400);
                // Every 97th size, starting at i = 0, is 2000; the others lie between 8 and 407.
                // For i = 1 and pair 0 it is 8 + 37 = 45.
                unsigned char* p = static_cast<unsigned char*>(EphemeralAllocator::Alloc(size));
                std::memset(p, static_cast<int>(i & 0xFF), size);
                box.Put(p);
            }
        });
        threads.emplace_back([&box, &corrupted, pair] {
            for (int i = 0; i < kPerPair; ++i) {
                // Must stay the same formula as the producer's, since the size is not sent along
                // and finds the last byte to check.
                const size_t size = (i % 97 == 0) ? 2000 : size_t(8 + (i * 37 + pair) % 400);
                unsigned char* p = static_cast<unsigned char*>(box.Take());
                // Memory is never shared between live allocations.
                if (p[0] != (i & 0xFF) || p[size - 1] != (i & 0xFF)) {
                    corrupted.fetch_add(1);
                }
                EphemeralAllocator::Free(p);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(corrupted.load(), 0);
    // Every block the eight threads touched is back in the pool, once.
    EXPECT_EQ(BlocksInUse(), inUseBefore);
    // Purging empties the pool but must not change the number in use, so the live and free counts
    // have to fall by the same amount.
    EphemeralBlockPool::GetInstance().Purge();
    EXPECT_EQ(BlocksInUse(), inUseBefore);
    EXPECT_EQ(EphemeralBlockPool::GetInstance().GetFreeCount(), 0);
}

}  // namespace
