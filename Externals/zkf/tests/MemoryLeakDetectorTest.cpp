/*
 * Builds small graphs of heap blocks, reports them to the process-wide monitor and compares what a
 * leak scan returns with expected marks. The fixture owns the blocks and resets the monitor and
 * the static roots around each test, so that a pointer left by one test cannot hold a block of the
 * next. Within a test the order matters: report the blocks, store the references, then scan. Leaks
 * are read from the detector, while the marks of blocks still held are read back from the monitor.
 */
#include <gtest/gtest.h>

#include <zktest/ConsoleCapture.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zkf/debugger/MemoryLeakDetector.h"
#include "zkf/debugger/MemoryMonitor.h"

// The scan's roots are this program's statics: one that starts with a value
// (initialised data), one that starts zeroed, and a buffer to store a
// pointer at a misaligned place. Outside the anonymous namespace and used, so
// that the compiler keeps them where they are.
[[gnu::used]] alignas(16) unsigned char gLeakTestBuffer[32];
// Its idle value is the address of the buffer, which is not a reported block, so this root starts
// with a value and yet holds nothing.
[[gnu::used]] void* volatile gLeakTestInitialised = &gLeakTestBuffer;
[[gnu::used]] void* volatile gLeakTestZeroed;

namespace {

using zkf::debugger::MemoryLeakDetector;
using zkf::debugger::MemoryMonitor;

// Has to exceed the largest offset the cases use, which is 100 bytes into a block.
constexpr size_t kBlockSize = 128;

class MemoryLeakDetectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Monitor().Clear();
        ResetRoots();
    }
    // The records go before the memory, so the monitor does not list blocks that are already
    // freed.
    void TearDown() override
    {
        ResetRoots();
        Monitor().Clear();
        for (void* block : mBlocks)
            std::free(block);
    }
    static void ResetRoots()
    {
        gLeakTestInitialised = &gLeakTestBuffer;
        gLeakTestZeroed = nullptr;
        std::memset(gLeakTestBuffer, 0, sizeof(gLeakTestBuffer));
    }
    static MemoryMonitor& Monitor() { return *MemoryMonitor::GetInstance(); }

    // `count` zeroed blocks reported to the monitor (tag 0 unless given), in
    // address order.
    std::vector<unsigned char*> Blocks(int count, int32_t tag = 0)
    {
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < count; ++i) {
            // Zeroed, because stale heap contents could look like a pointer to another block and
            // change a mark.
            void* block = std::calloc(1, kBlockSize);
            // mBlocks owns the memory until TearDown; the returned vector only refers to it. A
            // table test that clears the monitor between cases therefore still frees the blocks of
            // its earlier cases.
            mBlocks.push_back(block);
            blocks.push_back(static_cast<unsigned char*>(block));
        }
        // The heap promises no address order, but the cases name blocks by index and expect the
        // lower address to be the root of a cycle.
        std::sort(blocks.begin(), blocks.end());
        for (unsigned char* block : blocks)
            Monitor().OnAlloc({block, kBlockSize, __FILE__, __LINE__, tag});
        return blocks;
    }
    // Copies bytes instead of assigning through a cast pointer, since the target may be
    // misaligned, as with gLeakTestBuffer + 4.
    static void Store(void* at, const void* value) { std::memcpy(at, &value, sizeof(value)); }

    std::vector<void*> mBlocks;
};

TEST_F(MemoryLeakDetectorTest, BlocksNothingReachesAreLeaksWithTheirRootsAtZero)
{
    struct Case {
        const char* name;
        int blocks;
        // Sets up the references among blocks b[0..] (in address order).
        void (*link)(std::vector<unsigned char*>& b);
        // Per block: -1 when it is no leak, else its mark among the leaks.
        std::vector<int> leakMarks;
    };
    const Case cases[] = {
        {"the last pointer dropped", 1, [](auto&) {}, {0}},
        {"held from initialised data", 1, [](auto& b) { gLeakTestInitialised = b[0]; }, {-1}},
        {"held from zeroed data", 1, [](auto& b) { gLeakTestZeroed = b[0]; }, {-1}},
        {"held through another block",
         3,
         [](auto& b) {
             // The chain runs b[2], b[0], b[1], against address order: one pass by rising address
             // would look at b[0] before anything had reached it.
             gLeakTestZeroed = b[2];
             Store(b[2] + 8, b[0]);
             Store(b[0] + 56, b[1]);
         },
         {-1, -1, -1}},
        {"a pointer 60 bytes in holds", 1, [](auto& b) { gLeakTestZeroed = b[0] + 60; }, {-1}},
        {"a pointer 64 bytes in does not", 1, [](auto& b) { gLeakTestZeroed = b[0] + 64; }, {0}},
        {"a pointer at a misaligned place does not", 1, [](auto& b) { Store(gLeakTestBuffer + 4, b[0]); }, {0}},
        {"an aligned one in the same buffer does", 1, [](auto& b) { Store(gLeakTestBuffer + 8, b[0]); }, {-1}},
        {"a cycle of two: the first is the root",
         2,
         [](auto& b) {
             // Each block is pointed at once, so a count alone gives no root. The lower address
             // gets 0 and the other keeps its 1.
             Store(b[0], b[1]);
             Store(b[1], b[0]);
         },
         {0, 1}},
        {"a leak two leaks point at",
         3,
         [](auto& b) {
             // Two leaks refer to b[2], so its mark is 2, while nothing refers to b[0] or b[1].
             Store(b[0], b[2]);
             Store(b[1], b[2]);
         },
         {0, 0, 2}},
        {"a block a held block points into past its reach",
         2,
         [](auto& b) {
             // b[0] is held, but its pointer lands 100 bytes into b[1], beyond the reach that ends
             // between 60 and 64. It neither holds b[1] nor adds to its mark, which stays 0.
             gLeakTestZeroed = b[0];
             Store(b[0], b[1] + 100);
         },
         {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monitor().Clear();
        ResetRoots();
        std::vector<unsigned char*> b = Blocks(c.blocks);
        c.link(b);
        MemoryLeakDetector detector(Monitor());
        detector.Scan();
        const MemoryMonitor::Structure& leaks = detector.GetLeaks();
        ASSERT_EQ(leaks.tags.size(), 1u);
        EXPECT_EQ(leaks.tags[0].name, "SYSTEM");
        int leakCount = 0;
        for (size_t i = 0; i < b.size(); ++i) {
            auto found = leaks.tags[0].blocks.find(uintptr_t(b[i]));
            if (c.leakMarks[i] < 0) {
                // A held block is missing from the leaks but still recorded in the monitor, with a
                // mark of at least 1 after the scan.
                EXPECT_EQ(found, leaks.tags[0].blocks.end()) << "block " << i;
                MemoryMonitor::Allocation live;
                ASSERT_TRUE(Monitor().FindAllocation(b[i], 0, live));
                EXPECT_GE(live.mark, 1) << "block " << i;
                continue;
            }
            ++leakCount;
            ASSERT_NE(found, leaks.tags[0].blocks.end()) << "block " << i;
            EXPECT_EQ(found->second.mark, c.leakMarks[i]) << "block " << i;
            EXPECT_EQ(found->second.size, int32_t(kBlockSize));
        }
        EXPECT_EQ(leaks.tags[0].blocks.size(), size_t(leakCount));
        // The leaks' statistics, by context and by name.
        ASSERT_FALSE(leaks.contexts.empty());
        // Blocks() ran on this thread with no context pushed, so the leaks are booked under the
        // current context. For the cycle that gives a count of 2 and 256 bytes; with no leaks the
        // list may be empty, which counts as 0.
        const int32_t context = Monitor().GetCurrentContext();
        const auto& stats = leaks.contexts[size_t(context)].stats;
        EXPECT_EQ(stats.empty() ? 0 : stats[0].count, leakCount);
        EXPECT_EQ(stats.empty() ? 0 : stats[0].bytes, leakCount * int32_t(kBlockSize));
        EXPECT_EQ(leaks.names.size(), size_t(1));
    }
}

TEST_F(MemoryLeakDetectorTest, OtherTagsAndAddressZeroAreLeftOut)
{
    const int32_t other = Monitor().RegisterTag("test/LeakOther");
    // Nothing the test sets up points at this block; its tag alone keeps it out of the result.
    std::vector<unsigned char*> tagged = Blocks(1, other);
    Monitor().OnAlloc({nullptr, 16, __FILE__, __LINE__, 0});
    MemoryLeakDetector detector(Monitor());
    detector.Scan();
    EXPECT_TRUE(detector.GetLeaks().tags[0].blocks.empty());
    EXPECT_GT(detector.GetStaticDataSize(), sizeof(gLeakTestBuffer));
}

TEST_F(MemoryLeakDetectorTest, ReportsItsStepsOnTheConsole)
{
    Blocks(2);
    zktest::ConsoleCapture console;
    MemoryLeakDetector detector(Monitor());
    detector.Scan();
    const std::string expected[] = {"MemoryLeakDetector::Scan\n",
                                    "   Static Data: " + std::to_string(detector.GetStaticDataSize()) + " bytes\n",
                                    "Time=", " ms\n", "Done.\n"};
    // Moves past each piece found, so the pieces must come in this order, while text such as the
    // measured time may stand between them.
    size_t at = 0;
    for (const std::string& piece : expected) {
        const size_t found = console.text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << " in " << console.text;
        at = found + piece.size();
    }
}

}  // namespace
