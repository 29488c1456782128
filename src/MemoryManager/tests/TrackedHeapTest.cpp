/*
 * Checks the tracked heap from the caller's side: what each allocation or free returns, and what
 * it leaves in the memory monitor. The fixture routes MemoryImpl's entry points to the tracked
 * primitives around each test. Most tests then put a MemoryRecorder in scope, allocate, and look
 * the block up by address, so the recorder has to exist before the allocation it is asked about.
 * The last two tests query the monitor itself instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "MemoryManager/MemoryImpl.h"
#include "MemoryRecorder.h"
#include "zkf/io/Fs.h"
#include "zkf/mem/MemoryImpl.h"
#include "zktest/TempFolder.h"

namespace {

using gametest::MemoryRecorder;

class TrackedHeapTest : public ::testing::Test {
protected:
    // Needed before each test, because TearDown clears the handlers again after the previous one.
    void SetUp() override { InstallTrackedHeap(); }
    void TearDown() override { MemoryImpl::SetHandlers(nullptr, nullptr); }

    // A size of 0 reads nothing and answers true, so the zero-byte requests below can share this
    // check.
    static bool IsZero(const void* block, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(block);
        for (size_t i = 0; i < size; ++i) {
            if (bytes[i] != 0) {
                return false;
            }
        }
        return true;
    }
};

// Each entry point with the origin it must report.
TEST_F(TrackedHeapTest, EveryEntryPointReportsAZeroedBlockWithItsOrigin)
{
    struct Case {
        const char* name;
        void* (*alloc)(size_t size);
        const char* fileSuffix;  // null: no file
        int line;
    };
    // The 0xF000 and the 5 must not surface as a tag: TrackedAllocAligned always passes 0 to
    // RecordAlloc, which is what the loop expects of each row. Alloc is given no origin, so its
    // row pins the place inside MemoryImpl.cpp that it reports, line number included.
    const Case cases[] = {
        {"TrackedAlloc", [](size_t size) { return TrackedAlloc(size, "game/Unit.cpp", 235); }, "game/Unit.cpp", 235},
        {"AllocWithFlags", [](size_t size) { return MemoryImpl::AllocWithFlags(size, 0xF000); }, nullptr, 0},
        {"AllocNamed", [](size_t size) { return MemoryImpl::AllocNamed(size, "dec.c", "Open", 77); }, "dec.c", 77},
        {"AllocAligned", [](size_t size) { return MemoryImpl::AllocAligned(size, 64, "mix.cpp", "Mix", 9); }, "mix.cpp",
         9},
        {"AllocDebug", [](size_t size) { return MemoryImpl::AllocDebug(size, 5, "swf.cpp", 12); }, "swf.cpp", 12},
        {"Alloc", [](size_t size) { return MemoryImpl::Alloc(size); }, "MemoryImpl.cpp", 162},
        {"AllocPlain", [](size_t size) { return MemoryImpl::AllocPlain(size); }, nullptr, 0},
    };
    for (const Case& c : cases) {
        // C lets malloc answer null for 0 bytes; the null check below needs a platform that hands
        // out a block.
        for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(size));
            // A new recorder for each round, since the heap may hand out the same address again
            // and AllocOf would then find the older record first.
            MemoryRecorder recorder;
            void* block = c.alloc(size);
            ASSERT_NE(block, nullptr);
            EXPECT_TRUE(IsZero(block, size));
            const MemoryRecorder::Record* record = recorder.AllocOf(block);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->size, size);
            EXPECT_EQ(record->line, c.line);
            EXPECT_EQ(record->tag, 0);
            if (c.fileSuffix) {
                EXPECT_TRUE(MemoryRecorder::EndsWith(record->file, c.fileSuffix)) << record->file;
            } else {
                EXPECT_EQ(record->file, nullptr);
            }
            MemoryImpl::Free(block);
            EXPECT_EQ(recorder.FreesOf(block), 1);
        }
    }
}

TEST_F(TrackedHeapTest, FreeingNullReportsNothing)
{
    MemoryRecorder recorder;
    TrackedFree(nullptr);
    MemoryImpl::Free(nullptr);
    // Looks for a free record whose block is null. TrackedFree returns before RecordFree on null,
    // so none may exist.
    EXPECT_EQ(recorder.FreeOf(nullptr), nullptr);
}

// Aligned loads of the audio engine fault on a block of the heap's natural
// alignment only.
TEST_F(TrackedHeapTest, AlignedRequestsGetTheirAlignment)
{
    // Where the heap's natural alignment is 16, the values 8 and 16 go through malloc and the
    // larger three through posix_memalign, so both branches of AllocFromHeap run.
    for (size_t alignment : {size_t{8}, size_t{16}, size_t{32}, size_t{64}, size_t{4096}}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(alignment);
            MemoryRecorder recorder;
            // 40 is no multiple of the larger alignments, which posix_memalign accepts: only the
            // alignment itself is constrained.
            auto* block = static_cast<unsigned char*>(MemoryImpl::AllocAligned(40, alignment, "a.cpp", "f", 1));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
            EXPECT_TRUE(IsZero(block, 40));
            ASSERT_NE(recorder.AllocOf(block), nullptr);
            MemoryImpl::Free(block);
        }
    }
}

struct Counted {
    int values[5];
};

TEST_F(TrackedHeapTest, GameNewAndGlobalDeleteMeetThePrimitives)
{
    MemoryRecorder recorder;
    // No parentheses after the type: Counted() would zero the object itself and hide whether the
    // allocator did. The fixed 797 and 798 keep the expectations independent of where these
    // statements stand.
    Counted* one = new (__FILE__, 797) Counted;
    // An int array needs no stored element count, so the pointer equals the block that was
    // reported.
    int* many = new (__FILE__, 798) int[7];
    ASSERT_NE(recorder.AllocOf(one), nullptr);
    EXPECT_EQ(recorder.AllocOf(one)->line, 797);
    EXPECT_EQ(recorder.AllocOf(one)->size, sizeof(Counted));
    EXPECT_TRUE(MemoryRecorder::EndsWith(recorder.AllocOf(one)->file, "TrackedHeapTest.cpp"));
    EXPECT_TRUE(IsZero(one, sizeof(Counted)));
    ASSERT_NE(recorder.AllocOf(many), nullptr);
    EXPECT_EQ(recorder.AllocOf(many)->line, 798);
    EXPECT_TRUE(IsZero(many, 7 * sizeof(int)));
    // An ordinary delete picks the replaced global operator, not the form with file and line, and
    // reaches TrackedFree through it.
    delete one;
    delete[] many;
    EXPECT_EQ(recorder.FreesOf(one), 1);
    EXPECT_EQ(recorder.FreesOf(many), 1);
}

TEST_F(TrackedHeapTest, PlainNewIsUnreportedButItsDeleteMeetsTheTrackedFree)
{
    MemoryRecorder recorder;
    // 64 characters normally exceed a string's inline buffer, so the delete frees two blocks. Only
    // the string object's own address is counted.
    auto* plain = new std::string(64, 'x');
    const void* plainBlock = plain;
    EXPECT_EQ(recorder.AllocOf(plainBlock), nullptr);
    delete plain;
    EXPECT_EQ(recorder.FreesOf(plainBlock), 1);
}

TEST_F(TrackedHeapTest, ReadWholeFileAnswersTheFileAndOneByteMore)
{
    zktest::TempFolder folder("tracked_heap");
    zkf::Fs fs;
    fs.SetDataDir(folder.Path().c_str());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The recorded sizes must be 1, 4 and 3001. The file of zeros shows that the length comes from
    // `size` and not from a search for the terminator.
    const Case cases[] = {{"empty.bin", ""}, {"text.txt", "abc"}, {"zeros.bin", std::string(3000, '\0')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(c.name, c.bytes);
        MemoryRecorder recorder;
        // 99 matches none of the file lengths, so a size left unwritten would show.
        size_t size = 99;
        char* data = MemoryImpl::ReadWholeFile(c.name, &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, c.bytes.size());
        EXPECT_EQ(std::string(data, size), c.bytes);
        EXPECT_EQ(data[size], '\0');
        ASSERT_NE(recorder.AllocOf(data), nullptr);
        EXPECT_EQ(recorder.AllocOf(data)->size, c.bytes.size() + 1);
        MemoryImpl::Free(data);
    }
    size_t size = 99;
    EXPECT_EQ(MemoryImpl::ReadWholeFile("missing.bin", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace

namespace {

using zkf::debugger::MemoryMonitor;

// The tracked heap reports to the process's real monitor, not only to the
// recorders above.
TEST_F(TrackedHeapTest, TrackedBlocksAreLiveInTheMonitorUntilFreed)
{
    MemoryMonitor* monitor = MemoryMonitor::GetInstance();
    // Tag 0 is shared by all tracked blocks and may already hold live bytes, so the test compares
    // against this starting value: up by 48, then back.
    const int32_t liveBefore = monitor->TagLiveBytes(0);
    void* block = TrackedAlloc(48, "game/Garage.cpp", 412);
    ASSERT_NE(block, nullptr);
    MemoryMonitor::Allocation record;
    ASSERT_TRUE(monitor->FindAllocation(block, 0, record));
    EXPECT_EQ(record.size, 48);
    EXPECT_STREQ(record.file, "game/Garage.cpp");
    EXPECT_EQ(record.line, 412);
    EXPECT_EQ(monitor->TagLiveBytes(0), liveBefore + 48);
    TrackedFree(block);
    EXPECT_FALSE(monitor->FindAllocation(block, 0, record));
    EXPECT_EQ(monitor->TagLiveBytes(0), liveBefore);
}

TEST_F(TrackedHeapTest, UnitHeapTagsFollowSystem)
{
    MemoryMonitor* monitor = MemoryMonitor::GetInstance();
    // What the Flash player's unit heaps do when they are made.
    const int32_t tag = monitor->AddTag("[SwfCore] Allocator-0");
    // 0 is the tag the tracked heap reports under, so a newly added tag has to get another number.
    EXPECT_GT(tag, 0);
    zkf::debugger::DebugString name;
    ASSERT_TRUE(monitor->GetTagName(0, name));
    EXPECT_EQ(name, "SYSTEM");
    ASSERT_TRUE(monitor->GetTagName(tag, name));
    EXPECT_EQ(name, "[SwfCore] Allocator-0");
}

}  // namespace
