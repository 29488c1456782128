/*
 * Checks an allocator that carves small requests out of shared blocks and counts references to
 * learn when a block can be used again. An allocator state holds one reference on the block it is
 * carving, and each live allocation holds another through the header in front of its memory. Free
 * drops the allocation's reference, and whoever drops the last one sends the block to the pool,
 * where the next change of block finds it. Larger requests get heap memory instead. The tests
 * mostly carve from a state of their own, while the static Alloc uses one that belongs to the
 * calling thread.
 */
#include "zkf/mem/EphemeralAllocator.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zkf/core/Assert.h"
#include "zkf/mem/EphemeralAllocation.h"
#include "zkf/mem/EphemeralBlock.h"
#include "zkf/mem/EphemeralBlockPool.h"
#include "zkf/mem/EphemeralTypedAllocator.h"

namespace {

using zkf::EphemeralAllocation;
using zkf::EphemeralAllocator;
using zkf::EphemeralBlock;
using zkf::EphemeralBlockPool;

// Collects assertion reports instead of letting them reach stderr.
class AllocatorAssertCapture {
public:
    // The hook stays installed for the lifetime of this object. The destructor sets it to null
    // rather than to an earlier hook, so captures must not be nested.
    AllocatorAssertCapture() { zkf::SetAssertHook(&AllocatorAssertCapture::Hook, this); }
    ~AllocatorAssertCapture() { zkf::SetAssertHook(nullptr, nullptr); }

    std::vector<std::string> messages;

private:
    // The hook is a plain function, so the object to write to travels in the user pointer.
    static int Hook(const zkf::AssertReport& report, void* user)
    {
        static_cast<AllocatorAssertCapture*>(user)->messages.push_back(report.message);
        // Continuing lets the allocator go on after the report, so the tests can see what it
        // returns.
        return zkf::ASSERT_CONTINUE;
    }
};

EphemeralBlockPool& Pool()
{
    return EphemeralBlockPool::GetInstance();
}

// Valid only for memory from this allocator, where the header lies directly in front of the
// returned address.
EphemeralAllocation* HeaderOf(void* pointer)
{
    return static_cast<EphemeralAllocation*>(pointer) - 1;
}

// Every test starts from an empty pool with a private carving state, so the
// block counts below do not depend on earlier tests.
class EphemeralAllocatorTest : public ::testing::Test {
protected:
    // Purging on both sides lets a test expect exact free counts, such as 0 or 1, without regard
    // to what ran before.
    void SetUp() override { Pool().Purge(); }
    void TearDown() override { Pool().Purge(); }
};

TEST_F(EphemeralAllocatorTest, FirstAllocationMakesABlockAndFullBlocksChange)
{
    // Live blocks are counted from here, because blocks held elsewhere, for instance by a thread's
    // own state, may be live too.
    const int32_t liveBefore = Pool().GetLiveBlockCount();
    EphemeralAllocator state;
    // 100 bytes take 128 bytes of room (16-byte header, 16-byte rounding):
    // seven fit in the 1008 bytes of a block, the eighth starts a second one.
    ASSERT_EQ(EphemeralAllocator::GetRoom(100), 128u);
    std::vector<void*> pointers;
    // Seven rooms take 7 * 128 = 896 bytes and leave 112 of the 1008, too few for another 128.
    for (int i = 0; i < 7; ++i) {
        pointers.push_back(state.Allocate(100));
    }
    EXPECT_EQ(Pool().GetLiveBlockCount(), liveBefore + 1);
    EphemeralBlock* first = state.GetBlock();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mCapacity, 1008u);
    EXPECT_EQ(first->mReferenceCount.load(), 8);  // the state plus seven allocations
    for (void* p : pointers) {
        EXPECT_EQ(HeaderOf(p)->mBlock, first);
    }

    pointers.push_back(state.Allocate(100));
    EXPECT_NE(state.GetBlock(), first);
    EXPECT_EQ(Pool().GetLiveBlockCount(), liveBefore + 2);
    EXPECT_EQ(first->mReferenceCount.load(), 7);  // the state moved on
    for (void* p : pointers) {
        EphemeralAllocator::Free(p);
    }
    // Only the first block is pooled. The second has lost its allocation as well but is still held
    // by the state.
    EXPECT_EQ(Pool().GetFreeCount(), 1);
}

TEST_F(EphemeralAllocatorTest, LargestCarvedRequestFillsAFreshBlockExactly)
{
    EphemeralAllocator state;
    // The request and its header take up the whole block: 1008 - 16 leaves 992 bytes, and the last
    // of them ends exactly at GetEnd.
    void* whole = state.Allocate(EphemeralAllocator::kMaxBlockRequest);
    EphemeralBlock* block = state.GetBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(whole) + EphemeralAllocator::kMaxBlockRequest, block->GetEnd());
    std::memset(whole, 0xAB, EphemeralAllocator::kMaxBlockRequest);

    // Even a request for no bytes needs room for a header, so the full block has to be left.
    void* next = state.Allocate(0);
    EXPECT_NE(state.GetBlock(), block);
    EphemeralAllocator::Free(whole);
    EphemeralAllocator::Free(next);
}

TEST_F(EphemeralAllocatorTest, ResultsAreAlignedAndFollowTheirHeader)
{
    EphemeralAllocator state;
    // The sizes lie around the 16-byte steps. Those up to 500 take 960 bytes of room together, so
    // the largest no longer fits in the remaining 48 and forces a second block.
    const size_t sizes[] = {0, 1, 8, 15, 16, 17, 31, 33, 100, 500, EphemeralAllocator::kMaxBlockRequest};
    std::vector<void*> pointers;
    for (size_t size : sizes) {
        void* p = state.Allocate(size);
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        EXPECT_EQ(HeaderOf(p)->mKind, EphemeralAllocation::KIND_BLOCK) << size;
        // Compared right after the allocation, since the state may be on another block after the
        // next one.
        EXPECT_EQ(HeaderOf(p)->mBlock, state.GetBlock()) << size;
        std::memset(p, 0x5A, size);
        pointers.push_back(p);
    }
    for (void* p : pointers) {
        EphemeralAllocator::Free(p);
    }
}

TEST_F(EphemeralAllocatorTest, FreeingEverythingOfTheCarvedBlockKeepsItWithTheThread)
{
    EphemeralAllocator state;
    void* a = state.Allocate(40);
    void* b = state.Allocate(40);
    EphemeralBlock* block = state.GetBlock();
    EphemeralAllocator::Free(a);
    EphemeralAllocator::Free(b);
    // The reference that remains is the state's own, and it keeps the block out of the pool.
    EXPECT_EQ(block->mReferenceCount.load(), 1);
    EXPECT_EQ(Pool().GetFreeCount(), 0);

    // The cursor goes on where it was: freed room is not reused until the
    // block has been recycled.
    void* c = state.Allocate(40);
    EXPECT_EQ(state.GetBlock(), block);
    // 40 bytes plus the header make 56, rounded up to 64, so the new allocation starts 64 bytes
    // behind b and not at the freed a.
    EXPECT_EQ(c, static_cast<unsigned char*>(b) + EphemeralAllocator::GetRoom(40));
    EphemeralAllocator::Free(c);
}

TEST_F(EphemeralAllocatorTest, LeftBlockIsPooledOnItsLastFreeAndTakenAgain)
{
    const int32_t liveBefore = Pool().GetLiveBlockCount();
    EphemeralAllocator state;
    void* old = state.Allocate(EphemeralAllocator::kMaxBlockRequest);
    EphemeralBlock* first = state.GetBlock();
    // The first block is full, so this moves the state to another one and leaves the old
    // allocation as the first block's only holder.
    void* second = state.Allocate(EphemeralAllocator::kMaxBlockRequest);
    EXPECT_EQ(Pool().GetFreeCount(), 0);

    // The last reference goes here, which pools the block at once.
    EphemeralAllocator::Free(old);
    EXPECT_EQ(Pool().GetFreeCount(), 1);
    EXPECT_EQ(first->mReferenceCount.load(), 0);

    // The next change of block takes the pooled one instead of the heap.
    void* third = state.Allocate(16);
    EXPECT_EQ(state.GetBlock(), first);
    EXPECT_EQ(Pool().GetFreeCount(), 0);
    // Still two blocks: taking the pooled one made no new one.
    EXPECT_EQ(Pool().GetLiveBlockCount(), liveBefore + 2);

    EphemeralAllocator::Free(second);
    EphemeralAllocator::Free(third);
}

TEST_F(EphemeralAllocatorTest, OversizedRequestsGoToTheHeapWithoutTouchingTheBlock)
{
    EphemeralAllocator state;
    void* small = state.Allocate(32);
    EphemeralBlock* block = state.GetBlock();
    // Two at this point, one for the state and one for the small allocation. The same number is
    // expected after the large requests.
    const int32_t references = block->mReferenceCount.load();

    // The first size is one byte above the largest that a block can hold.
    const size_t sizes[] = {EphemeralAllocator::kMaxBlockRequest + 1, 1024, 5000, size_t(1) << 20};
    for (size_t size : sizes) {
        void* big = state.Allocate(size);
        ASSERT_NE(big, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 16, 0u) << size;
        EXPECT_EQ(HeaderOf(big)->mKind, EphemeralAllocation::KIND_HEAP) << size;
        // The whole request is writable (the address sanitizer checks).
        std::memset(big, 0xC3, size);
        EphemeralAllocator::Free(big);
    }
    EXPECT_EQ(state.GetBlock(), block);
    EXPECT_EQ(block->mReferenceCount.load(), references);
    void* after = state.Allocate(32);
    // The next small request starts directly behind the first one, so the large requests did not
    // move the cursor.
    EXPECT_EQ(after, static_cast<unsigned char*>(small) + EphemeralAllocator::GetRoom(32));
    EphemeralAllocator::Free(small);
    EphemeralAllocator::Free(after);
}

TEST_F(EphemeralAllocatorTest, BadRequestsAndBadFreesAreReported)
{
    AllocatorAssertCapture capture;
    EphemeralAllocator state;
    // Adding the header would wrap around: SIZE_MAX - 8 + 16 comes out as 7. Such requests are
    // reported and answered with null instead of a tiny allocation.
    EXPECT_EQ(state.Allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(state.Allocate(SIZE_MAX - 8), nullptr);
    ASSERT_EQ(capture.messages.size(), 2u);

    // Freeing null does nothing and is not reported.
    EphemeralAllocator::Free(nullptr);
    EXPECT_EQ(capture.messages.size(), 2u);

    void* keep = state.Allocate(24);  // keeps the block with the state
    void* p = state.Allocate(24);
    EphemeralBlock* block = state.GetBlock();
    EphemeralAllocator::Free(p);
    // Read after the first free, so that a second free which dropped another reference would show
    // as a difference.
    const int32_t references = block->mReferenceCount.load();
    EphemeralAllocator::Free(p);  // a second free is refused
    EXPECT_EQ(block->mReferenceCount.load(), references);
    ASSERT_EQ(capture.messages.size(), 3u);
    EXPECT_NE(capture.messages[2].find("not a live ephemeral allocation"), std::string::npos);

    delete HeaderOf(keep);  // reported; the memory stays where it belongs
    ASSERT_EQ(capture.messages.size(), 4u);
    EXPECT_NE(capture.messages[3].find("EphemeralAllocation::operator delete should never be called."),
              std::string::npos);
    // The delete above released nothing, so this allocation still has to be freed in the regular
    // way.
    EphemeralAllocator::Free(keep);
}

TEST_F(EphemeralAllocatorTest, ThreadGivesItsBlockBackWhenItEnds)
{
    // The worker frees its memory, but its thread's state still holds the block until the thread
    // ends. Joining first makes sure that this has happened before the pool is read.
    std::thread worker([] {
        void* p = EphemeralAllocator::Alloc(64);
        EphemeralAllocator::Free(p);
    });
    worker.join();
    EXPECT_EQ(Pool().GetFreeCount(), 1);
}

TEST_F(EphemeralAllocatorTest, TypedAllocatorServesContainers)
{
    // A list allocates its nodes one at a time. With headers and rounding, 200 of them need at
    // least 200 * 32 = 6400 bytes, so the run goes through several blocks.
    std::list<int, zkf::EphemeralTypedAllocator<int>> values;
    for (int i = 0; i < 200; ++i) {
        values.push_back(i);
    }
    int expected = 0;
    for (int v : values) {
        EXPECT_EQ(v, expected++);
    }

    // Counts constructor and destructor calls. It keeps a reference, so EphemeralNew has to pass
    // on the caller's variable itself; with a copy, alive would stay 0.
    struct Counted {
        explicit Counted(int& counter) : mCounter(counter) { ++mCounter; }
        ~Counted() { --mCounter; }
        int& mCounter;
    };
    int alive = 0;
    Counted* object = zkf::EphemeralNew<Counted>(alive);
    EXPECT_EQ(alive, 1);
    zkf::EphemeralDelete(object);
    EXPECT_EQ(alive, 0);
}

}  // namespace
