// "MEMORYMO" against the test client over loopback. Blocks are reported to
// the monitor directly with made-up addresses (nothing reads them); a COMMON
// identification request after each question serves as a fence, as in the
// profiler's tests.

#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/MemoryMonitor.h"
#include "zkf/debugger/Profiler.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/RunProgram.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using hosttest::Connect;
using hosttest::Host;
using zkf::debugger::MemoryMonitor;

// Hands out the one monitor that the host and all tests here share, so blocks and events left by
// one test would show up in the next unless they are cleared.
MemoryMonitor& Monitor()
{
    return *MemoryMonitor::GetInstance();
}

// Makes a pointer out of a plain number. It may only be reported, never read through, which is why
// the leak scan tests use real blocks instead.
const void* At(uintptr_t address)
{
    return reinterpret_cast<const void*>(address);
}

// Sends `message` and answers every MEMORYMO message the host sent until the
// fence behind it came back.
std::vector<dbgclient::Message> Ask(dbgclient::Connection& client, const dbgclient::Message& message)
{
    std::vector<dbgclient::Message> answers;
    EXPECT_TRUE(client.Send(message));
    // The fence has to go out second: its answer proves that the host has already dealt with
    // `message`.
    EXPECT_TRUE(client.Send({"COMMON", 1, {}}));
    std::optional<dbgclient::Message> fence;
    // The host answers only while it is stepped, so waiting also runs frames. Tests that record
    // events see these as extra frame markers.
    EXPECT_TRUE(hosttest::PumpUntil([&] {
        fence = client.Receive("COMMON", 20);
        return fence.has_value() && fence->type == 4;
    }));
    // No waiting is needed here: with the fence back, everything the host sent before it is
    // already in the inbox, and the first empty read ends the list.
    while (std::optional<dbgclient::Message> answer = client.Receive("MEMORYMO", 0))
        answers.push_back(std::move(*answer));
    return answers;
}

// Builds message 1, whose payload is three integers: the allocation flag, a zero, and the leak
// scan flag. The order matters, since the values carry no names.
dbgclient::Message SnapshotRequest(int32_t withAllocations, int32_t leakScan)
{
    return {"MEMORYMO", 1, dbgclient::PayloadWriter().Int32(withAllocations).Int32(0).Int32(leakScan).Data()};
}

class MemoryModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        Monitor().Clear();
        Connect(client);
    }
    // The host has to notice the closed connection before the next test connects, so the steps are
    // pumped in between. The blocks go last, once no tool can ask for them.
    void TearDown() override
    {
        client.Close();
        hosttest::PumpUntilDisconnected();
        Monitor().Clear();
    }

    dbgclient::Connection client;
};

TEST_F(MemoryModule, IsRegisteredByTheHostsStart)
{
    EXPECT_EQ(Host().FindModule("MEMORYMO"), &Monitor());
    EXPECT_EQ(Monitor().GetPluginPath(), "");
}

TEST_F(MemoryModule, TagsListEveryTagWithItsContexts)
{
    const int32_t unit = Monitor().RegisterTag("test/Unit");
    // Tag 0 reaches 100 + 20 = 120 bytes here, and the release below takes it back to one block of
    // 100. The peak must stay at 120.
    Monitor().OnAlloc({At(0x1000), 100, "a.cpp", 1, 0});
    Monitor().OnAlloc({At(0x2000), 20, "a.cpp", 2, 0});
    Monitor().OnDealloc(At(0x2000), 0);
    Monitor().OnAlloc({At(0x3000), 7, "b.cpp", 3, unit});
    const std::vector<dbgclient::Message> answers = Ask(client, {"MEMORYMO", 0, {}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].type, 6);
    std::vector<dbgclient::MemoryTag> tags;
    ASSERT_TRUE(dbgclient::DecodeMemoryTags(answers[0].payload, tags));
    // The expected number comes from the monitor, so tags registered elsewhere in the program
    // don't matter. It is an assertion because the lines below index into the list.
    ASSERT_EQ(int32_t(tags.size()), Monitor().GetTagCount());
    EXPECT_EQ(tags[0].name, "SYSTEM");
    EXPECT_EQ(tags[size_t(unit)].name, "test/Unit");
    struct Case {
        int32_t tag;
        int32_t count, bytes, peak;
    };
    for (const Case& c : {Case{0, 1, 100, 120}, Case{unit, 1, 7, 7}}) {
        const dbgclient::MemoryTag& tag = tags[size_t(c.tag)];
        ASSERT_EQ(tag.names.size(), 1u);
        EXPECT_EQ(tag.names[0].first, "<default>");
        ASSERT_EQ(tag.contexts.size(), 1u);
        // Each tag's blocks all fall under one name and one context, so both statistics must show
        // the same totals.
        for (const dbgclient::MemoryStat& stat : {tag.names[0].second, tag.contexts[0].stat}) {
            EXPECT_EQ(stat.count, c.count) << tag.name;
            EXPECT_EQ(stat.bytes, c.bytes) << tag.name;
            EXPECT_EQ(stat.peak, c.peak) << tag.name;
        }
    }
}

TEST_F(MemoryModule, SnapshotsListAllocationsInAddressOrderWhenAsked)
{
    // Reported out of address order on purpose: 0x9000, 0x1000, 0x5000, 0x7000. Sorted by address,
    // the sizes read 10, 50, 70, 30.
    Monitor().OnAlloc({At(0x9000), 30, "late.cpp", 30, 0});
    Monitor().OnAlloc({At(0x1000), 10, "early.cpp", 10, 0});
    Monitor().OnAlloc({At(0x5000), 50, "late.cpp", 50, 0});
    // A block without a file name must not break the snapshot; it is listed under an empty name.
    Monitor().OnAlloc({At(0x7000), 70, nullptr, 0, 0});
    for (int32_t withAllocations : {1, 0}) {
        SCOPED_TRACE(withAllocations);
        const std::vector<dbgclient::Message> answers = Ask(client, SnapshotRequest(withAllocations, 0));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].type, 7);
        dbgclient::MemorySnapshot snapshot;
        ASSERT_TRUE(dbgclient::DecodeMemorySnapshot(answers[0].payload, snapshot));
        EXPECT_EQ(snapshot.name, "Unnamed");
        ASSERT_EQ(int32_t(snapshot.tags.size()), Monitor().GetTagCount());
        const dbgclient::MemoryTag& system = snapshot.tags[0];
        EXPECT_EQ(system.hasAllocations, withAllocations != 0);
        // Without the flag the tag still comes with its statistics but has no list, so the indexed
        // checks below must be skipped.
        if (!withAllocations) {
            EXPECT_TRUE(system.allocations.empty());
            continue;
        }
        ASSERT_EQ(system.allocations.size(), 4u);
        const int32_t sizes[] = {10, 50, 70, 30};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(system.allocations[i].size, sizes[i]);
        // Files are numbered by first use in address order, not in order of reporting: early.cpp
        // at 0x1000 is 0, late.cpp at 0x5000 is 1, the empty name at 0x7000 is 2. The block at
        // 0x9000 reuses entry 1.
        EXPECT_EQ(system.files, (std::vector<std::string>{"early.cpp", "late.cpp", ""}));
        EXPECT_EQ(system.allocations[1].file, 1);
        EXPECT_EQ(system.allocations[3].file, 1);
        EXPECT_EQ(system.allocations[2].file, 2);
        EXPECT_EQ(system.allocations[3].line, 30);
        EXPECT_EQ(system.allocations[0].mark, 1);
        EXPECT_EQ(system.allocations[0].hash, 0);
    }
}

TEST_F(MemoryModule, EventsRecordedBetweenStartAndStopWithAFrameMarkerPerFrame)
{
    // The start message has no answer of its own. The fence inside Ask makes sure it was read
    // before the first block is reported.
    ASSERT_TRUE(Ask(client, {"MEMORYMO", 3, {}}).empty());
    EXPECT_TRUE(Monitor().IsRecordingEvents());
    Monitor().OnAlloc({At(0x1000), 16, "first.cpp", 1, 0});
    Host().Update();
    Monitor().OnAlloc({At(0x2000), 32, "second.cpp", 2, 0});
    // Only the address is passed, yet the event is expected to name first.cpp, so the file has to
    // come from what was stored at allocation.
    Monitor().OnDealloc(At(0x1000), 0);
    Host().Update();
    // Stopping answers with two messages in a fixed order: the tags, then the events.
    const std::vector<dbgclient::Message> answers = Ask(client, {"MEMORYMO", 4, {}});
    EXPECT_FALSE(Monitor().IsRecordingEvents());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].type, 6);
    EXPECT_EQ(answers[1].type, 8);
    std::vector<dbgclient::MemoryEvent> events;
    ASSERT_TRUE(dbgclient::DecodeMemoryEvents(answers[1].payload, events));
    // The blocks and a marker between them; the fences' frames add markers.
    std::vector<std::string> seen;
    for (const dbgclient::MemoryEvent& e : events) {
        // A frame marker travels as an allocation at address 0 with size 0 and no file; there is
        // no separate event kind for it.
        if (e.allocation && e.address == 0) {
            EXPECT_EQ(e.size, 0);
            EXPECT_EQ(e.file, "");
            // Runs of markers are folded into one, because the number of frames a fence takes
            // differs from run to run.
            if (seen.empty() || seen.back() != "frame")
                seen.push_back("frame");
        } else {
            seen.push_back(std::string(e.allocation ? "alloc " : "free ") + e.file);
        }
    }
    const std::vector<std::string> expected = {"alloc first.cpp", "frame", "alloc second.cpp", "free first.cpp",
                                               "frame"};
    // Markers from the frames of the start fence may come first, so the comparison begins at the
    // first block.
    auto first = std::find(seen.begin(), seen.end(), expected[0]);
    ASSERT_NE(first, seen.end());
    // The minimum keeps the range inside `seen`. A list that is too short then compares unequal
    // instead of being read past its end.
    EXPECT_EQ(std::vector<std::string>(first, first + std::min<ptrdiff_t>(seen.end() - first, 5)), expected);
    // Sending the events also empties the monitor's list, so a second stop would not repeat them.
    EXPECT_EQ(Monitor().GetEventCount(), 0u);
}

TEST_F(MemoryModule, StopWithoutStartSendsTagsAndNoEvents)
{
    Monitor().OnAlloc({At(0x1000), 16, "", 1, 0});
    // The block above was reported while nothing was recording. The event message is still sent,
    // with an empty list, so a tool can count on two answers.
    const std::vector<dbgclient::Message> answers = Ask(client, {"MEMORYMO", 4, {}});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].type, 6);
    EXPECT_EQ(answers[1].type, 8);
    std::vector<dbgclient::MemoryEvent> events;
    ASSERT_TRUE(dbgclient::DecodeMemoryEvents(answers[1].payload, events));
    EXPECT_TRUE(events.empty());
}

TEST_F(MemoryModule, HeapCheckModeAndUnknownCallStacks)
{
    zkf::debugger::Profiler& profiler = *zkf::debugger::Profiler::GetInstance();
    // Each mode differs from the one before it, so a message that was ignored would show. Ending
    // with 0 leaves the check off for later tests.
    for (int32_t mode : {2, 1, 0}) {
        EXPECT_TRUE(Ask(client, {"MEMORYMO", 2, dbgclient::PayloadWriter().Int32(mode).Data()}).empty());
        EXPECT_EQ(profiler.GetHeapCheckMode(), mode);
    }
    // Without recorded call stacks no hash is known: nothing is sent, by
    // either module.
    EXPECT_TRUE(Ask(client, {"MEMORYMO", 5, dbgclient::PayloadWriter().Int32(12345).Data()}).empty());
    EXPECT_FALSE(client.Receive("COMMON", 0).has_value());
}

TEST_F(MemoryModule, ShortPayloadsReadAsZeros)
{
    Monitor().OnAlloc({At(0x1000), 16, "", 1, 0});
    // A snapshot request without its flags is one without allocations.
    const std::vector<dbgclient::Message> answers = Ask(client, {"MEMORYMO", 1, {}});
    ASSERT_EQ(answers.size(), 1u);
    dbgclient::MemorySnapshot snapshot;
    ASSERT_TRUE(dbgclient::DecodeMemorySnapshot(answers[0].payload, snapshot));
    EXPECT_FALSE(snapshot.tags[0].hasAllocations);
    // An unknown message type is passed over without an answer, and the fence behind it still
    // works.
    EXPECT_TRUE(Ask(client, {"MEMORYMO", 77, {}}).empty());
}

TEST_F(MemoryModule, LeakScanSendsTheLeaksAsASnapshot)
{
    // Real blocks: the scan reads them. The first is held by the second,
    // which nothing holds.
    void* held = std::calloc(1, 32);
    void* holder = std::calloc(1, 32);
    std::memcpy(holder, &held, sizeof(held));
    Monitor().OnAlloc({held, 32, "held.cpp", 1, 0});
    // Reported as 24 bytes rather than the 32 allocated, so that the two leaks can be told apart
    // by size. The stored pointer at the start is still within the reported range.
    Monitor().OnAlloc({holder, 24, "holder.cpp", 2, 0});
    const std::vector<dbgclient::Message> answers = Ask(client, SnapshotRequest(0, 1));
    ASSERT_EQ(answers.size(), 1u);
    dbgclient::MemorySnapshot snapshot;
    ASSERT_TRUE(dbgclient::DecodeMemorySnapshot(answers[0].payload, snapshot));
    EXPECT_EQ(snapshot.name, "Leaks");
    // A leak snapshot holds just the tag with leaks, and lists its blocks although the request's
    // allocation flag is 0.
    ASSERT_EQ(snapshot.tags.size(), 1u);
    EXPECT_EQ(snapshot.tags[0].name, "SYSTEM");
    ASSERT_TRUE(snapshot.tags[0].hasAllocations);
    ASSERT_EQ(snapshot.tags[0].allocations.size(), 2u);
    // The heap decides which block has the lower address, so they are matched by size: the holder
    // (24) has mark 0 as nothing points to it, the held one (32) has mark 1.
    for (const dbgclient::MemoryAllocation& leak : snapshot.tags[0].allocations)
        EXPECT_EQ(leak.mark, leak.size == 24 ? 0 : 1) << leak.size;
    // The monitor must forget the blocks before they are freed, or a later scan could read
    // released memory.
    Monitor().Clear();
    std::free(held);
    std::free(holder);
}

// The command-line client against the same host: tags, a snapshot, the
// events of two frames, a leak scan and an unknown call stack.
TEST(MemoryModuleClient, ShowsTagsSnapshotsEventsAndLeaks)
{
    Monitor().Clear();
    // A real block: the leak scan reads it.
    void* block = std::calloc(1, 48);
    Monitor().OnAlloc({block, 48, "cli.cpp", 12, 0});
    const std::string address = "127.0.0.1 " + std::to_string(Host().GetPort());
    const std::string program = std::string(DBGCLIENT_PROGRAM) + " ";
    // The command blocks until the client exits, and the client waits for the host, so the host is
    // pumped meanwhile. Waiting for the disconnection lets the next command connect.
    const auto run = [&](const std::string& arguments) {
        zktest::CommandOutcome outcome;
        hosttest::PumpWhile([&] { outcome = zktest::RunCommand(program + arguments); });
        hosttest::PumpUntilDisconnected();
        return outcome;
    };
    struct Case {
        const char* arguments;
        int exitCode;
        std::vector<std::string> lines;
    };
    // Exit code 0 means the answer was shown, 1 that the call stack is unknown, 2 that the command
    // is not understood.
    const Case cases[] = {
        {"memory %s tags", 0, {"tag\tSYSTEM\t1\t48\t48\n"}},
        {"memory %s snapshot", 0, {"snapshot \"Unnamed\"", "block\tSYSTEM\t48\tcli.cpp:12\t1\t0\n"}},
        {"memory %s events 2", 0, {"tag\tSYSTEM\t1\t48\t48\n", "events: ", "frame\n"}},
        {"leaks %s", 0, {"snapshot \"Leaks\""}},
        {"callstack %s 12345", 1, {}},
        {"memory %s nothing", 2, {}},
    };
    for (const Case& c : cases) {
        std::string arguments = c.arguments;
        // Replaces the two characters of the placeholder. Every case needs one: without it `find`
        // returns npos and `replace` throws.
        arguments.replace(arguments.find("%s"), 2, address);
        SCOPED_TRACE(arguments);
        const zktest::CommandOutcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        for (const std::string& line : c.lines)
            EXPECT_NE(outcome.output.find(line), std::string::npos) << outcome.output;
    }
    Monitor().Clear();
    std::free(block);
}

}  // namespace
