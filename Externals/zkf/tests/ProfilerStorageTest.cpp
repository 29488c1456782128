/*
 * Tests the storage beneath the profiler: a counting allocator, an arena for label copies, a block
 * list for events and the sampling of a thread's CPU time. The arena and the list draw their
 * blocks from that allocator, so a test can compare the allocation count before and after to prove
 * that Clear returned everything. Those totals are process-wide and may already be above zero,
 * which is why tests save a starting value and compare against it. AllocLimit drives the same
 * containers into their out-of-memory paths.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/ProfilerCycleSample.h"
#include "zkf/debugger/ProfilerEventList.h"
#include "zkf/debugger/ProfilerLabelArena.h"
#include "zkf/debugger/ProfilerThread.h"

namespace {

using zkf::debugger::ProfilerEventList;
using zkf::debugger::ProfilerLabelArena;

// Caps the debugger's live memory at its current size plus `headroom` for
// the test's duration.
class AllocLimit {
public:
    explicit AllocLimit(uint64_t headroom) { zkf::debugger::SetAllocLimit(zkf::debugger::GetAllocSize() + headroom); }
    // Zero removes the limit instead of allowing zero bytes. An earlier limit is not restored, so
    // two of these objects must not overlap.
    ~AllocLimit() { zkf::debugger::SetAllocLimit(0); }
};

TEST(ProfilerDebugAlloc, TotalsFollowLiveBlocks)
{
    uint64_t size = zkf::debugger::GetAllocSize();
    uint64_t count = zkf::debugger::GetAllocCount();
    void* a = zkf::debugger::Alloc(100);
    void* b = zkf::debugger::Alloc(1000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A lower bound, since the total may count more than the bytes asked for. The block count, by
    // contrast, is exact.
    EXPECT_GE(zkf::debugger::GetAllocSize(), size + 1100);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count + 2);
    zkf::debugger::Free(a);
    zkf::debugger::Free(b);
    // Freeing null must leave both totals alone, or the comparisons below would fail.
    zkf::debugger::Free(nullptr);
    EXPECT_EQ(zkf::debugger::GetAllocSize(), size);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count);
}

TEST(ProfilerDebugAlloc, RefusalOverTheLimitCountsNothing)
{
    AllocLimit limit(4096);
    uint64_t size = zkf::debugger::GetAllocSize();
    uint64_t count = zkf::debugger::GetAllocCount();
    // Twice the headroom, so the request is refused whatever the allocator adds to it.
    EXPECT_EQ(zkf::debugger::Alloc(8192), nullptr);
    EXPECT_EQ(zkf::debugger::GetAllocSize(), size);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count);
}

TEST(ProfilerLabelArena, FirstTextTakesOneBlockAtItsStart)
{
    ProfilerLabelArena arena;
    EXPECT_EQ(arena.GetRemaining(), 0);
    const char* copy = arena.Store("a");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "a");
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(copy, arena.GetBlock(0));
    // A block has 65536 bytes, and "a" with its terminator takes two.
    EXPECT_EQ(arena.GetRemaining(), 65534);
}

TEST(ProfilerLabelArena, ExactFitStaysInTheBlockAndOneMoreByteStartsANewOne)
{
    ProfilerLabelArena arena;
    ASSERT_NE(arena.Store("a"), nullptr);
    // One less than the remaining space leaves room for the terminator: 65533 characters plus 1
    // fill the 65534 bytes exactly.
    std::string fit(size_t(arena.GetRemaining() - 1), 'x');
    const char* copy = arena.Store(fit.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, arena.GetBlock(0) + 2);
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetRemaining(), 0);

    ProfilerLabelArena other;
    ASSERT_NE(other.Store("a"), nullptr);
    // Here the text alone fills the 65534 bytes and its terminator does not fit. The whole text
    // moves to a second block, of which 1 byte is left.
    std::string tooLong(size_t(other.GetRemaining()), 'y');
    copy = other.Store(tooLong.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(other.GetBlockCount(), 2u);
    EXPECT_EQ(copy, other.GetBlock(1));
    EXPECT_EQ(std::string(copy), tooLong);
    EXPECT_EQ(other.GetRemaining(), 65536 - int32_t(tooLong.size()) - 1);
    // The earlier copy is untouched by the new block.
    EXPECT_STREQ(other.GetBlock(0), "a");
}

TEST(ProfilerLabelArena, TextsLongerThanABlockAreCut)
{
    ProfilerLabelArena arena;
    std::string huge(70000, 'z');
    const char* copy = arena.Store(huge.c_str());
    ASSERT_NE(copy, nullptr);
    // The cut text and its terminator fill one block to the last byte, which is why nothing
    // remains below.
    EXPECT_EQ(std::strlen(copy), size_t(ProfilerLabelArena::kMaxLength));
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetRemaining(), 0);
    EXPECT_EQ(arena.Store(nullptr), nullptr);
}

TEST(ProfilerLabelArena, ClearGivesEveryBlockBackAndIsHarmlessWhenEmpty)
{
    uint64_t count = zkf::debugger::GetAllocCount();
    ProfilerLabelArena arena;
    arena.Clear();
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    EXPECT_EQ(arena.GetRemaining(), 0);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count);

    // Each copy takes 40001 bytes, so two cannot share a block of 65536 and the second Store has
    // to open another.
    std::string big(40000, 'q');
    ASSERT_NE(arena.Store(big.c_str()), nullptr);
    ASSERT_NE(arena.Store(big.c_str()), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 2u);
    arena.Clear();
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    EXPECT_EQ(arena.GetRemaining(), 0);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count);
}

TEST(ProfilerLabelArena, NoMemoryForABlockStoresNothing)
{
    ProfilerLabelArena arena;
    // Far below the size of a block, so even a six-byte label fails. The failed Store must leave
    // the arena as empty as before.
    AllocLimit limit(1024);
    EXPECT_EQ(arena.Store("label"), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), 0u);
    EXPECT_EQ(arena.GetRemaining(), 0);
}

TEST(ProfilerEventList, GrowsInBlocksOf2048)
{
    ProfilerEventList list;
    EXPECT_EQ(list.GetCount(), 0u);
    // One event more than a block holds. Each event carries its index in depth, so the reads below
    // can tell whether Get crosses the block boundary correctly.
    for (uint32_t i = 0; i < 2049; ++i) {
        zkf::debugger::ProfilerEvent* event = list.Allocate();
        ASSERT_NE(event, nullptr);
        event->depth = int32_t(i);
    }
    EXPECT_EQ(list.GetBlockCount(), 2u);
    EXPECT_EQ(list.GetCount(), 2049u);
    for (uint32_t i : {0u, 2047u, 2048u}) {
        ASSERT_NE(list.Get(i), nullptr);
        EXPECT_EQ(list.Get(i)->depth, int32_t(i));
    }
    // The bound is the number of events handed out, not the capacity: the second block still has
    // 2047 free slots.
    EXPECT_EQ(list.Get(2049), nullptr);
}

TEST(ProfilerEventList, ClearGivesEveryBlockBackAndIsHarmlessWhenEmpty)
{
    uint64_t count = zkf::debugger::GetAllocCount();
    ProfilerEventList list;
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetBlockCount(), 0u);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count);

    // Enough for a second, partly filled block, so Clear has to free more than one.
    for (int i = 0; i < 3000; ++i) {
        ASSERT_NE(list.Allocate(), nullptr);
    }
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetBlockCount(), 0u);
    EXPECT_EQ(zkf::debugger::GetAllocCount(), count);
}

TEST(ProfilerEventList, NoMemoryForABlockGivesNull)
{
    ProfilerEventList list;
    AllocLimit limit(1024);
    EXPECT_EQ(list.Allocate(), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(ProfilerThread, SamplingAnEmptySlotLeavesTheSample)
{
    zkf::debugger::ProfilerThread slot;
    EXPECT_EQ(slot.GetHandle(), nullptr);
    // Three distinct values that are not zero, so a write to any field would show.
    zkf::debugger::ProfilerCycleSample sample{11, 22, 33};
    slot.SampleCycles(sample);
    EXPECT_EQ(sample.time, 11);
    EXPECT_EQ(sample.cycles, 22u);
    EXPECT_EQ(sample.reserved, 33u);
}

TEST(ProfilerThread, SamplingAHeldSlotReadsItsThreadsCpuTime)
{
    zkf::debugger::ProfilerThread slot;
    ASSERT_TRUE(slot.Attach());
    EXPECT_TRUE(slot.IsHeldByCaller());
    // Starting values that sampling has to replace: the time must become non-negative and reserved
    // must be cleared.
    zkf::debugger::ProfilerCycleSample first{-1, 0, 7};
    slot.SampleCycles(first);
    EXPECT_GE(first.time, 0);
    EXPECT_EQ(first.reserved, 0u);
    // Burn some CPU time so the thread's clock must move.
    volatile uint64_t sink = 0;
    // The sink is volatile, so the compiler has to keep the loop and the thread really spends the
    // time.
    for (uint64_t i = 0; i < 2000000; ++i) {
        sink = sink + i;
    }
    zkf::debugger::ProfilerCycleSample second{};
    slot.SampleCycles(second);
    // Only the CPU count has to grow strictly. The time merely must not run backwards.
    EXPECT_GT(second.cycles, first.cycles);
    EXPECT_GE(second.time, first.time);

    // A detached slot behaves like one that was never attached: sampling leaves the caller's
    // values as they are.
    slot.Detach();
    EXPECT_FALSE(slot.IsHeldByCaller());
    zkf::debugger::ProfilerCycleSample untouched{5, 6, 7};
    slot.SampleCycles(untouched);
    EXPECT_EQ(untouched.cycles, 6u);
}

}  // namespace
