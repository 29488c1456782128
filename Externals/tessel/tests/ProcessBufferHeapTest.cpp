/*
 * Checks a heap that stacks 16-byte aligned blocks in one fixed area and turns to the general heap
 * when the area cannot serve a request. Each block carries a tag word before and after its data; a
 * release merges neighbouring holes and lowers the top when the highest block goes. The first
 * tests drive heap objects directly, the later ones use the per-thread functions. Those need the
 * thread state to be started before use and exited afterwards, which the fixture does. Messages
 * are checked through a recording logger.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/core/CProcessBufferHeap.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "zkf/core/Assert.h"
#include "zktest/AssertRecorder.h"

namespace {

using tessel::core::CProcessBufferHeap;
using tesseltest::RecordingLogger;

using AssertCounter = zktest::AssertRecorder;

bool isAligned16(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

// Builds the line the heap logs for a block. The address is that of the data, as returned by
// allocate, not that of the tag before it; it has at least eight hex digits, and the size is
// padded to eight columns.
std::string blockLine(const void* data, int bytes)
{
    char line[64];
    snprintf(line, sizeof line, "0x%08llx: %8d", static_cast<unsigned long long>(uintptr_t(data)), bytes);
    return line;
}

TEST(ProcessBufferHeapTest, BlocksAreAlignedAndTakeTheirRoundedSizePlusTags)
{
    struct Case {
        size_t request;
        size_t used;
    };
    // Data rounded up to 16 bytes, plus a tag word before and after.
    const Case cases[] = {{0, 16}, {1, 32}, {8, 32}, {16, 32}, {17, 48}, {100, 128}};
    CProcessBufferHeap heap(1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* block = heap.allocate(c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(heap.owns(block));
        EXPECT_TRUE(isAligned16(block));
        EXPECT_EQ(heap.getUsedSize(), c.used);
        heap.free(block);
        EXPECT_EQ(heap.getUsedSize(), 0u);
    }
}

TEST(ProcessBufferHeapTest, NeighboursDoNotOverlap)
{
    CProcessBufferHeap heap(1024);
    auto* a = static_cast<unsigned char*>(heap.allocate(10));
    auto* b = static_cast<unsigned char*>(heap.allocate(20));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // At least the 10 requested bytes and one tag word must lie between the two starts.
    EXPECT_GE(b, a + 10 + 8);
    // Both blocks are filled to their full requested size, so an overlap with a tag would upset
    // the listing and the releases that follow.
    for (int i = 0; i < 10; ++i) {
        a[i] = 0xAA;
    }
    for (int i = 0; i < 20; ++i) {
        b[i] = 0xBB;
    }
    // Without a logger the call just counts the blocks in use.
    EXPECT_EQ(heap.listBlocks(nullptr, tessel::ELL_DEBUG), 2u);
    heap.free(b);
    heap.free(a);
    EXPECT_EQ(heap.getUsedSize(), 0u);
}

// Every order of release must bring top back to the bottom once all blocks
// are gone; the one before last leaves exactly one block in use, with any
// holes below it merged so that the last release lowers top in one step.
TEST(ProcessBufferHeapTest, ReleaseOrdersMergeHolesAndLowerTop)
{
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        std::vector<int> order;
    };
    // The order holds indices into sizes. In the last case, blocks 1 and 3 become separate holes,
    // releasing 0 widens the first, releasing 2 joins everything below block 4, and releasing 4
    // then brings the top down to the bottom.
    const Case cases[] = {
        {"reverse", {10, 20}, {1, 0}},
        {"hole below the last", {10, 20}, {0, 1}},
        {"merge with the next block", {8, 24, 40}, {1, 0, 2}},
        {"merge with the previous block", {8, 24, 40, 8}, {0, 1, 3, 2}},
        {"merge on both sides", {8, 24, 40, 8}, {0, 2, 1, 3}},
        {"hole under a hole under top", {8, 8, 8, 8, 8}, {1, 3, 0, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProcessBufferHeap heap(4096);
        std::vector<void*> blocks;
        for (size_t size : c.sizes) {
            blocks.push_back(heap.allocate(size));
            ASSERT_TRUE(heap.owns(blocks.back()));
        }
        // Stops one short of the end, so that the state with a single block left can be checked
        // before the final release.
        for (size_t i = 0; i + 1 < c.order.size(); ++i) {
            heap.free(blocks[c.order[i]]);
        }
        EXPECT_EQ(heap.listBlocks(nullptr, tessel::ELL_DEBUG), 1u);
        heap.free(blocks[c.order.back()]);
        EXPECT_EQ(heap.getUsedSize(), 0u);
        EXPECT_EQ(heap.listBlocks(nullptr, tessel::ELL_DEBUG), 0u);
    }
}

TEST(ProcessBufferHeapTest, HolesAreNotReusedButTopBlocksAre)
{
    CProcessBufferHeap heap(1024);
    void* a = heap.allocate(16);
    void* b = heap.allocate(16);
    heap.free(a);
    const size_t used = heap.getUsedSize();
    // The hole left by a would fit this request exactly, yet the new block goes above b.
    void* c = heap.allocate(16);
    EXPECT_GT(c, b);
    EXPECT_EQ(heap.getUsedSize(), used + 32);
    heap.free(c);
    EXPECT_EQ(heap.getUsedSize(), used);
    void* again = heap.allocate(16);
    // Releasing c, the highest block, lowered the top, so the same address is handed out again.
    EXPECT_EQ(again, c);
    heap.free(again);
    heap.free(b);
    EXPECT_EQ(heap.getUsedSize(), 0u);
}

TEST(ProcessBufferHeapTest, FullAreaFallsBackToTheGeneralHeapOrFails)
{
    CProcessBufferHeap heap(64);
    // 48 bytes of data and 16 of tags fill the area of 64 exactly.
    void* inside = heap.allocate(48);
    ASSERT_TRUE(heap.owns(inside));
    // The answer allows for the tags of the next block, so a full area gives 0 - 16, and callers
    // must expect a negative value.
    EXPECT_EQ(heap.getFreeBytes(), -16);

    heap.setFallbackEnabled(false);
    EXPECT_EQ(heap.allocate(1), nullptr);
    // Rounding such sizes up to 16 and adding the tags would wrap around in size_t; the request
    // has to fail instead of turning into a small one.
    EXPECT_EQ(heap.allocate(SIZE_MAX), nullptr);
    EXPECT_EQ(heap.allocate(SIZE_MAX - 8), nullptr);

    heap.setFallbackEnabled(true);
    void* outside = heap.allocate(100);
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(heap.owns(outside));
    EXPECT_TRUE(isAligned16(outside));
    static_cast<unsigned char*>(outside)[99] = 1;
    // The same free serves both kinds of block: this pointer is outside the area and goes back to
    // the general heap, leaving the block inside untouched.
    heap.free(outside);
    EXPECT_EQ(heap.listBlocks(nullptr, tessel::ELL_DEBUG), 1u);
    heap.free(inside);
    heap.free(nullptr);
    EXPECT_EQ(heap.getUsedSize(), 0u);
}

TEST(ProcessBufferHeapTest, FreeBytesIsTheLargestRequestThatFits)
{
    CProcessBufferHeap heap(tessel::core::kProcessBufferHeapSize);
    EXPECT_EQ(heap.getAreaSize(), 262144u);
    // 262144 less 16 bytes of tags.
    EXPECT_EQ(heap.getFreeBytes(), 262128);
    heap.setFallbackEnabled(false);
    // One byte more rounds up to 262144, and the tags no longer fit.
    EXPECT_EQ(heap.allocate(262129), nullptr);
    void* all = heap.allocate(262128);
    EXPECT_TRUE(heap.owns(all));
    // Even an empty request needs 16 bytes for its tags.
    EXPECT_EQ(heap.allocate(0), nullptr);
    heap.free(all);
    EXPECT_EQ(heap.getFreeBytes(), 262128);
}

TEST(ProcessBufferHeapTest, ResetKeepsASameSizedAreaAndRefusesToDropBlocks)
{
    CProcessBufferHeap heap(256);
    void* block = heap.allocate(16);
    // 250 rounds up to 256, the present size, so the area stays and its block survives.
    EXPECT_EQ(heap.reset(250, false), CProcessBufferHeap::ERR_DONE);
    EXPECT_TRUE(heap.owns(block));
    EXPECT_EQ(heap.listBlocks(nullptr, tessel::ELL_DEBUG), 1u);

    // A real change of size would drop the block, which is refused unless the second argument
    // forces it.
    EXPECT_EQ(heap.reset(512, false), CProcessBufferHeap::ERR_BLOCKS_IN_USE);
    EXPECT_EQ(heap.getAreaSize(), 256u);
    // From here on block points into an area that is gone and must not be used or released.
    EXPECT_EQ(heap.reset(512, true), CProcessBufferHeap::ERR_DONE);
    EXPECT_EQ(heap.getAreaSize(), 512u);
    EXPECT_EQ(heap.getUsedSize(), 0u);

    EXPECT_EQ(heap.reset(0, false), CProcessBufferHeap::ERR_DONE);
    EXPECT_EQ(heap.getAreaSize(), 0u);
    // The next request sizes the area again with the default size.
    void* again = heap.allocate(8);
    EXPECT_TRUE(heap.owns(again));
    // The default is the size given to the constructor, 256, not the 512 of the later reset.
    EXPECT_EQ(heap.getAreaSize(), 256u);
    heap.free(again);
}

TEST(ProcessBufferHeapTest, HeapWithoutDefaultSizeServesEverythingFromTheGeneralHeap)
{
    CProcessBufferHeap heap(0);
    EXPECT_EQ(heap.getAreaSize(), 0u);
    void* block = heap.allocate(32);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(heap.owns(block));
    heap.free(block);
    heap.setFallbackEnabled(false);
    // With neither an area nor the fallback, even a request for 0 fails.
    EXPECT_EQ(heap.allocate(0), nullptr);
}

TEST(ProcessBufferHeapTest, StaleAndForeignPointersInsideTheAreaAreReportedAndIgnored)
{
    CProcessBufferHeap heap(1024);
    auto* a = static_cast<unsigned char*>(heap.allocate(32));
    void* b = heap.allocate(32);
    // Zeroes the data so that the words in front of a + 8 and a + 16 hold known contents when
    // those addresses are released below.
    memset(a, 0, 32);
    heap.free(a);
    // Created before the bad releases, so that it counts the assertion each of them raises.
    AssertCounter asserts;
    heap.free(a);       // released already
    heap.free(a + 8);   // not a block start
    heap.free(a + 16);  // inside the data, 16-aligned
    heap.free(a + 3);   // misaligned
    // The data of b and its closing tag end 40 bytes after b, so this address is above the top but
    // still inside the 1024-byte area.
    void* aboveTop = static_cast<unsigned char*>(b) + 64;
    heap.free(aboveTop);
    EXPECT_EQ(asserts.count, 5);
    // The bad releases changed nothing: b is still in use and can be released normally.
    EXPECT_EQ(heap.listBlocks(nullptr, tessel::ELL_DEBUG), 1u);
    heap.free(b);
    EXPECT_EQ(heap.getUsedSize(), 0u);
}

TEST(ProcessBufferHeapTest, ListBlocksLogsEachBlockInUse)
{
    RecordingLogger logger;
    CProcessBufferHeap heap(1024);
    void* a = heap.allocate(16);
    void* hole = heap.allocate(40);
    // An empty block is listed too, with size 0, whereas the hole before it is skipped.
    void* b = heap.allocate(0);
    heap.free(hole);
    EXPECT_EQ(heap.listBlocks(&logger, tessel::ELL_WARNING), 2u);
    const std::vector<RecordingLogger::Message> expected = {
        {blockLine(a, 16), "", tessel::ELL_WARNING},
        {blockLine(b, 0), "", tessel::ELL_WARNING},
    };
    EXPECT_EQ(logger.messages, expected);
    heap.free(b);
    heap.free(a);
}

TEST(ProcessBufferHeapTest, DestroyingWithBlocksInUseReportsThem)
{
    // Declared outside the inner scope so that it is still installed when the heap is destroyed.
    RecordingLogger logger;
    void* block = nullptr;
    {
        CProcessBufferHeap heap(1024);
        // Kept for its address alone, which the expected line needs; the memory goes away with the
        // heap.
        block = heap.allocate(16);
    }
    const std::vector<RecordingLogger::Message> expected = {
        {"Destroying process buffer heap with allocated blocks:", "", tessel::ELL_ERROR},
        {blockLine(block, 16), "", tessel::ELL_ERROR},
    };
    EXPECT_EQ(logger.messages, expected);
}

TEST(ProcessBufferHeapTest, DestroyingAnEmptyHeapIsSilent)
{
    RecordingLogger logger;
    {
        CProcessBufferHeap heap(1024);
        heap.free(heap.allocate(16));
    }
    EXPECT_TRUE(logger.messages.empty());
}

// The calling thread's heap, as the engine's start and exit handlers give it.
class ThreadProcessBuffer : public ::testing::Test {
protected:
    // The thread's heap exists just between these two calls; without them the lookup answers null,
    // as the last test shows.
    void SetUp() override { tessel::core::startEngineThreadState(); }
    void TearDown() override { tessel::core::exitEngineThreadState(); }
};

TEST_F(ThreadProcessBuffer, MainThreadSizingGivesTheFullArea)
{
    using namespace tessel::core;
    ASSERT_NE(getThreadProcessBufferHeap(), nullptr);
    // Starting the thread state creates the heap but gives it no area; initProcessBufferHeap does
    // that.
    EXPECT_EQ(getThreadProcessBufferHeap()->getAreaSize(), 0u);
    EXPECT_TRUE(initProcessBufferHeap());
    EXPECT_EQ(getProcessBufferFreeBytes(), 262128);

    void* block = allocProcessBuffer(100);
    EXPECT_TRUE(getThreadProcessBufferHeap()->owns(block));
    // 100 bytes round up to 112, and the tags make it 128.
    EXPECT_EQ(getProcessBufferFreeBytes(), 262128 - 128);
    releaseProcessBuffer(block);

    freeProcessBufferHeap();
    EXPECT_EQ(getThreadProcessBufferHeap()->getAreaSize(), 0u);
}

TEST_F(ThreadProcessBuffer, FreeingWithBlocksInUseReportsAndFreesAnyway)
{
    using namespace tessel::core;
    ASSERT_TRUE(initProcessBufferHeap());
    void* block = allocProcessBuffer(16);
    RecordingLogger logger;
    // Unlike reset without force, this does not stop at blocks in use: it logs them and gives up
    // the area, after which block is dangling.
    freeProcessBufferHeap();
    const std::vector<RecordingLogger::Message> expected = {
        {"Freeing process buffer heap would fail due to the following allocated blocks:", "", tessel::ELL_ERROR},
        {blockLine(block, 16), "", tessel::ELL_ERROR},
        {"Freeing anyways (at Tessel exit)", "", tessel::ELL_ERROR},
    };
    EXPECT_EQ(logger.messages, expected);
    EXPECT_EQ(getThreadProcessBufferHeap()->getAreaSize(), 0u);
}

TEST_F(ThreadProcessBuffer, ScopedArrayReturnsItsBlock)
{
    using namespace tessel::core;
    ASSERT_TRUE(initProcessBufferHeap());
    {
        SScopedProcessArray<double> values(4);
        ASSERT_TRUE(values);
        EXPECT_TRUE(isAligned16(values.get()));
        values[3] = 2.5;
        // Four doubles are 32 bytes, plus 16 for the tags.
        EXPECT_EQ(getProcessBufferFreeBytes(), 262128 - 48);
        // The byte count, SIZE_MAX / 4 times 8, does not fit in size_t. The array stays empty and
        // tests false, so callers must check it before use.
        SScopedProcessArray<uint64_t> hostile(SIZE_MAX / 4);
        EXPECT_FALSE(hostile);
    }
    // Leaving the scope released the block without an explicit call.
    EXPECT_EQ(getProcessBufferFreeBytes(), 262128);
    freeProcessBufferHeap();
}

TEST_F(ThreadProcessBuffer, FlagRestoreWritesTheFallbackBack)
{
    using namespace tessel::core;
    setProcessBufferHeapFallbackEnabled(false);
    {
        // Remembers the current setting, false, and writes it back when the scope ends, whatever
        // was set in between.
        ScopedThreadFlagRestore restore;
        setProcessBufferHeapFallbackEnabled(true);
        void* block = allocProcessBuffer(64);
        EXPECT_NE(block, nullptr);
        releaseProcessBuffer(block);
    }
    EXPECT_FALSE(isProcessBufferHeapFallbackEnabled());
    // Unsized and without the fallback, nothing is served.
    EXPECT_EQ(allocProcessBuffer(1), nullptr);
    // Turned on again by hand, because the restore object brought back the false set at the start
    // of this test.
    setProcessBufferHeapFallbackEnabled(true);
}

TEST(ThreadProcessBufferWithoutHeap, GeneralHeapServesAThreadWithoutState)
{
    using namespace tessel::core;
    // No fixture here: the thread must have no state, so every call below has to cope without a
    // heap.
    ASSERT_EQ(getThreadProcessBufferHeap(), nullptr);
    EXPECT_TRUE(isProcessBufferHeapFallbackEnabled());
    // There is no heap to hold the setting, so it is ignored and the fallback still reads as
    // enabled.
    setProcessBufferHeapFallbackEnabled(false);
    EXPECT_TRUE(isProcessBufferHeapFallbackEnabled());
    EXPECT_FALSE(initProcessBufferHeap());
    void* block = allocProcessBuffer(24);
    ASSERT_NE(block, nullptr);
    releaseProcessBuffer(block);
    // Does nothing harmful without a heap, and the free byte count stays negative, meaning that no
    // request fits.
    freeProcessBufferHeap();
    EXPECT_LT(getProcessBufferFreeBytes(), 0);
}

}  // namespace
