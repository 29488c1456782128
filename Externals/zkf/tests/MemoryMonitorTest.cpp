/*
 * Drives the process-wide memory monitor with reported allocations and frees, and checks the
 * figures it keeps per tag, per context and per context name. Most addresses are invented numbers,
 * because the monitor is tested on its bookkeeping and not on real memory. The fixture puts in a
 * clock the test sets by hand and clears the records before and after each test, as the singleton
 * would otherwise carry state over. The last test follows the figures on to the performance
 * counters, which change when Update() is called.
 */
#include <gtest/gtest.h>

#include "zkf/debugger/MemoryMonitor.h"

namespace {

using zkf::debugger::MemoryMonitor;

TEST(MemoryMonitor, TagsCountUpInRegistrationOrder)
{
    MemoryMonitor* monitor = MemoryMonitor::GetInstance();
    EXPECT_EQ(MemoryMonitor::GetInstance(), monitor);
    const int32_t first = monitor->AddTag("test/First");
    EXPECT_GE(first, 0);
    EXPECT_EQ(monitor->AddTag("test/First"), first + 1);  // names need not be unique
    // A null name is accepted and still takes the next index.
    EXPECT_EQ(monitor->AddTag(nullptr), first + 2);
}

}  // namespace

#include "zkf/debugger/PerfCounters.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using zkf::debugger::PerfCounters;

// Atomic because the thread test reports a block from a worker while the variable belongs to the
// whole program.
std::atomic<int64_t> sMonitorNow{1000};

int64_t MonitorTestClock()
{
    return sMonitorNow.load();
}

// A monitor with nothing recorded and a clock the test moves.
class MemoryMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Monitor().SetClock(MonitorTestClock);
        sMonitorNow = 1000;
        Monitor().Clear();
    }
    // Takes the test clock out again, so that later tests in the process do not run on a time that
    // stands still.
    void TearDown() override
    {
        Monitor().Clear();
        Monitor().SetClock(nullptr);
    }
    static MemoryMonitor& Monitor() { return *MemoryMonitor::GetInstance(); }
    // The result is a key to look records up by and must not be dereferenced. Tests can thus
    // repeat an address or free one that was never reported.
    static const void* At(uintptr_t address) { return reinterpret_cast<const void*>(address); }
};

TEST_F(MemoryMonitorTest, AllocationsAndFreesKeepCountBytesAndPeakPerTag)
{
    const int32_t other = Monitor().RegisterTag("test/Other");
    struct Step {
        bool alloc;
        uintptr_t address;
        size_t size;
        int32_t tag;
    };
    struct Expected {
        int32_t count, bytes, peak;
    };
    // The steps run in order on a cleared monitor; the two expectations are the end figures for
    // tag 0 and for the registered tag.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Expected system;
        Expected tagged;
    };
    // In the case of the peak, live bytes go 48, 64, 16, 24, so the peak stays at 64 with two
    // blocks left. A second report of a live address is ignored, even with another size. Address 0
    // follows the same rule and is therefore counted once however often it is reported. Blocks are
    // kept per tag: the same address may be live under two tags, and a free under the wrong tag
    // changes nothing.
    const Case cases[] = {
        {"one block", {{true, 0x1000, 48, 0}}, {1, 48, 48}, {0, 0, 0}},
        {"allocated then freed", {{true, 0x1000, 48, 0}, {false, 0x1000, 0, 0}}, {0, 0, 48}, {0, 0, 0}},
        {"peak stays after a free",
         {{true, 0x1000, 48, 0}, {true, 0x2000, 16, 0}, {false, 0x1000, 0, 0}, {true, 0x3000, 8, 0}},
         {2, 24, 64},
         {0, 0, 0}},
        {"a live address again changes nothing",
         {{true, 0x1000, 48, 0}, {true, 0x1000, 99, 0}},
         {1, 48, 48},
         {0, 0, 0}},
        {"a block the monitor never saw", {{false, 0x5000, 0, 0}}, {0, 0, 0}, {0, 0, 0}},
        {"a freed address is new again",
         {{true, 0x1000, 48, 0}, {false, 0x1000, 0, 0}, {true, 0x1000, 8, 0}},
         {1, 8, 48},
         {0, 0, 0}},
        {"address 0 of a failed request, once", {{true, 0, 32, 0}, {true, 0, 32, 0}}, {1, 32, 32}, {0, 0, 0}},
        {"a free of another tag's block", {{true, 0x1000, 48, 0}, {false, 0x1000, 0, 1}}, {1, 48, 48}, {0, 0, 0}},
        {"tags apart", {{true, 0x1000, 48, 0}, {true, 0x1000, 20, 1}}, {1, 48, 48}, {1, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monitor().Clear();
        for (const Step& step : c.steps) {
            // The table writes 1 for the second tag, but its real index depends on how many tags
            // were registered earlier in the process.
            const int32_t tag = step.tag == 0 ? 0 : other;
            if (step.alloc)
                Monitor().OnAlloc({At(step.address), step.size, "test.cpp", 7, tag});
            else
                Monitor().OnDealloc(At(step.address), tag);
        }
        const int32_t context = Monitor().GetCurrentContext();
        // Both tags are checked in each case, so a step that leaks into the other tag's figures is
        // noticed too.
        for (const auto& [tag, expected] : {std::pair{0, c.system}, std::pair{other, c.tagged}}) {
            const MemoryMonitor::Stat stat = Monitor().GetContextStat(context, tag);
            EXPECT_EQ(stat.count, expected.count) << tag;
            EXPECT_EQ(stat.bytes, expected.bytes) << tag;
            EXPECT_EQ(stat.peak, expected.peak) << tag;
            // The context's name keeps the same figures.
            const MemoryMonitor::Stat byName = Monitor().GetNameStat(0, tag);
            EXPECT_EQ(byName.count, expected.count) << tag;
            EXPECT_EQ(byName.bytes, expected.bytes) << tag;
            EXPECT_EQ(byName.peak, expected.peak) << tag;
            // The number of stored records must agree with the running count, which is kept apart
            // from it in the statistics.
            EXPECT_EQ(Monitor().GetBlockCount(tag), size_t(expected.count)) << tag;
            EXPECT_EQ(Monitor().TagLiveBytes(tag), expected.bytes) << tag;
        }
    }
}

TEST_F(MemoryMonitorTest, RecordKeepsOriginContextAndTime)
{
    // Set before the report, because the record takes its time at that moment.
    sMonitorNow = 5000;
    Monitor().OnAlloc({At(0x4000), 48, "game/Unit.cpp", 235, 0});
    // A missing file name is stored as an empty string, so readers of a record can print it
    // without a null check.
    Monitor().OnAlloc({At(0x5000), 8, nullptr, 0, 0});
    MemoryMonitor::Allocation record;
    ASSERT_TRUE(Monitor().FindAllocation(At(0x4000), 0, record));
    EXPECT_EQ(record.size, 48);
    EXPECT_STREQ(record.file, "game/Unit.cpp");
    EXPECT_EQ(record.line, 235);
    // A fresh record starts with mark 1, not 0.
    EXPECT_EQ(record.mark, 1);
    EXPECT_EQ(record.time, 5000);
    EXPECT_EQ(record.context, Monitor().GetCurrentContext());
    EXPECT_EQ(record.callStackHash, 0);
    ASSERT_TRUE(Monitor().FindAllocation(At(0x5000), 0, record));
    EXPECT_STREQ(record.file, "");
    Monitor().OnDealloc(At(0x4000), 0);
    EXPECT_FALSE(Monitor().FindAllocation(At(0x4000), 0, record));
}

TEST_F(MemoryMonitorTest, EachThreadGetsItsOwnRootContextTheFirstIsDefault)
{
    // The main thread has to report before the worker starts: after Clear() the first thread to
    // appear gets the default context.
    Monitor().OnAlloc({At(0x1000), 10, "", 0, 0});
    const int32_t mainContext = Monitor().GetCurrentContext();
    int32_t workerContext = -1;
    std::thread worker([&] {
        Monitor().OnAlloc({At(0x2000), 30, "", 0, 0});
        workerContext = Monitor().GetCurrentContext();
    });
    // The join comes before workerContext is read, which makes the plain variable fine to share.
    // If the worker never wrote it, it is still -1.
    worker.join();
    ASSERT_NE(workerContext, -1);
    EXPECT_NE(workerContext, mainContext);
    EXPECT_EQ(Monitor().GetContextName(mainContext), "<default>");
    const zkf::debugger::DebugString workerName = Monitor().GetContextName(workerContext);
    EXPECT_NE(workerName, "<default>");
    EXPECT_EQ(workerName.front(), '<');
    EXPECT_EQ(workerName.back(), '>');
    EXPECT_EQ(Monitor().GetContextStat(mainContext, 0).bytes, 10);
    EXPECT_EQ(Monitor().GetContextStat(workerContext, 0).bytes, 30);
    // The ended thread's context stays, and so do its blocks.
    EXPECT_EQ(Monitor().TagLiveBytes(0), 40);
}

TEST_F(MemoryMonitorTest, ContextsNestByName)
{
    // One pointer serves both pushes and outlives them, so the name is still there when it is read
    // back further down.
    static const char* const kLoading = "Loading";
    const int32_t root = Monitor().GetCurrentContext();
    Monitor().PushContext(kLoading);
    const int32_t loading = Monitor().GetCurrentContext();
    Monitor().OnAlloc({At(0x1000), 12, "", 0, 0});
    Monitor().PopContext();
    Monitor().PushContext(kLoading);
    // Pushing the same name under the same parent finds the existing context again instead of
    // adding a sibling.
    EXPECT_EQ(Monitor().GetCurrentContext(), loading);
    Monitor().PopContext();
    Monitor().PopContext();  // the root stays
    EXPECT_EQ(Monitor().GetCurrentContext(), root);
    EXPECT_NE(loading, root);
    EXPECT_EQ(Monitor().GetContextName(loading), "Loading");
    EXPECT_EQ(Monitor().GetContextStat(loading, 0).bytes, 12);
    // A context's figures are its own: the 12 bytes of the child are not added to the parent.
    EXPECT_EQ(Monitor().GetContextStat(root, 0).bytes, 0);
}

TEST_F(MemoryMonitorTest, UpdatePublishesTheFramesCountersAndLiveBytes)
{
    // The counters are shared by the process too, so they are emptied here and again at the end.
    PerfCounters& counters = PerfCounters::GetInstance();
    counters.Clear();
    struct Frame {
        std::vector<std::pair<uintptr_t, size_t>> allocs;
        std::vector<uintptr_t> frees;
        int32_t allocCount, freeCount, allocBytes, freeBytes, live;
    };
    // Counts and sizes cover one frame, while the live figure carries on, as the empty second
    // frame shows with 158. In the third, 2 bytes come in and 100 + 50 + 8 go out, leaving 2. The
    // free of 0x9000 matches no record, so four calls count as three frees.
    const Frame frames[] = {
        {{{0x1000, 100}, {0x2000, 50}, {0x3000, 8}}, {}, 3, 0, 158, 0, 158},
        {{}, {}, 0, 0, 0, 0, 158},
        {{{0x4000, 2}}, {0x1000, 0x2000, 0x3000, 0x9000}, 1, 3, 2, 158, 2},
    };
    for (const Frame& frame : frames) {
        for (const auto& [address, size] : frame.allocs)
            Monitor().OnAlloc({At(address), size, "", 0, 0});
        for (uintptr_t address : frame.frees)
            Monitor().OnDealloc(At(address), 0);
        // Publishes what happened since the previous call, so it must follow the frame's
        // allocations and frees.
        Monitor().Update();
        const std::pair<const char*, int32_t> expected[] = {
            {"AllocCount.SAlloc", frame.allocCount},
            {"AllocCount.Dealloc", frame.freeCount},
            {"AllocCount.Net", frame.allocCount - frame.freeCount},
            {"AllocSize.SAlloc", frame.allocBytes},
            {"AllocSize.Dealloc", frame.freeBytes},
            {"AllocSize.Net", frame.allocBytes - frame.freeBytes},
            {"Alloc.SYSTEM", frame.live},
        };
        for (const auto& [name, value] : expected) {
            // A value no row of the table expects, so a lookup that succeeds without writing is
            // caught.
            int32_t latest = -12345;
            ASSERT_TRUE(counters.Get(name, latest)) << name;
            EXPECT_EQ(latest, value) << name;
        }
    }
    int32_t net = 0;
    ASSERT_TRUE(counters.Get("AllocCount.Net", net));
    // The last frame had one allocation and three frees, so the net is -2: the counters have to
    // stay signed.
    EXPECT_LT(net, 0);
    counters.Clear();
}

}  // namespace
