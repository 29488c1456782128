// The memory monitor with call stacks on: the program runs with
// RECORD_MEMORY_CALLSTACK=true (the CTest environment), which the monitor
// reads once, when the first allocation creates it. COMMON names the frames
// of a recorded stack for the tool.

#include "zkf/debugger/CallStackModule.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/MemoryMonitor.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/ScopedEnv.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using hosttest::Connect;
using hosttest::Host;
using zkf::debugger::MemoryMonitor;

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zktest::ScopedEnv noWait("WAIT_CONNECTION", nullptr);
        Host().SetPort(0);
        ASSERT_TRUE(Host().Start(8));
    }
    void TearDown() override { Host().StopNetwork(); }
};

[[maybe_unused]] ::testing::Environment* const sEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

MemoryMonitor& Monitor()
{
    return *MemoryMonitor::GetInstance();
}

// Reports a block as an allocation hook does: the stack is recorded from the
// hook's caller on (the hook's own frame is left out like the tracked heap's).
__attribute__((noinline)) void AllocateTestBlock(const void* address, size_t size)
{
    Monitor().OnAlloc({address, size, __FILE__, __LINE__, 0});
    asm volatile("" ::: "memory");
}

// The call stack COMMON sends after message 5 with `hash`, if any.
std::optional<std::vector<dbgclient::StackFrame>> AskStack(dbgclient::Connection& client, int32_t hash,
                                                           std::string& module)
{
    EXPECT_TRUE(client.Send({"MEMORYMO", 5, dbgclient::PayloadWriter().Int32(hash).Data()}));
    EXPECT_TRUE(client.Send({"COMMON", 1, {}}));
    std::optional<std::vector<dbgclient::StackFrame>> frames;
    bool fenced = false;
    EXPECT_TRUE(hosttest::PumpUntil([&] {
        while (std::optional<dbgclient::Message> message = client.Receive("COMMON", 20)) {
            if (message->type == 4) {
                fenced = true;
            } else if (message->type == 6) {
                std::string tag;
                frames.emplace();
                EXPECT_TRUE(dbgclient::DecodeCallStack(message->payload, module, tag, *frames));
                EXPECT_EQ(tag, "");
            }
        }
        return fenced;
    }));
    return frames;
}

TEST(MemoryCallStack, RecordedHashesAreNamedThroughCommon)
{
    ASSERT_TRUE(Monitor().GetRecordCallStacks()) << "the environment sets RECORD_MEMORY_CALLSTACK=true";
    Monitor().Clear();
    static char blocks[2][16];
    AllocateTestBlock(blocks[0], 16);
    AllocateTestBlock(blocks[1], 16);
    MemoryMonitor::Allocation first;
    MemoryMonitor::Allocation second;
    ASSERT_TRUE(Monitor().FindAllocation(blocks[0], 0, first));
    ASSERT_TRUE(Monitor().FindAllocation(blocks[1], 0, second));
    ASSERT_NE(first.callStackHash, 0);

    dbgclient::Connection client;
    Connect(client);
    std::string module;
    std::optional<std::vector<dbgclient::StackFrame>> frames = AskStack(client, first.callStackHash, module);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(module, "MEMORYMO");
    // From the root (address 0) down to the allocating function.
    ASSERT_GE(frames->size(), 2u);
    EXPECT_NE(frames->back().function.find("MemoryCallStack_RecordedHashesAreNamedThroughCommon_Test::TestBody"),
              std::string::npos)
        << frames->back().function;

    // An unknown hash: nothing from COMMON.
    EXPECT_FALSE(AskStack(client, first.callStackHash ^ 0x5a5a5a5a, module).has_value());
    client.Close();
    hosttest::PumpUntilDisconnected();
    Monitor().Clear();
}

TEST(MemoryCallStack, SnapshotsCarryTheCallTree)
{
    Monitor().Clear();
    static char block[8];
    AllocateTestBlock(block, 8);
    MemoryMonitor::Allocation record;
    ASSERT_TRUE(Monitor().FindAllocation(block, 0, record));
    dbgclient::Connection client;
    Connect(client);
    ASSERT_TRUE(client.Send({"MEMORYMO", 1, dbgclient::PayloadWriter().Int32(1).Int32(0).Int32(0).Data()}));
    std::optional<dbgclient::Message> answer;
    ASSERT_TRUE(hosttest::PumpUntil([&] {
        answer = client.Receive("MEMORYMO", 20);
        return answer.has_value();
    }));
    dbgclient::MemorySnapshot snapshot;
    ASSERT_TRUE(dbgclient::DecodeMemorySnapshot(answer->payload, snapshot));
    ASSERT_EQ(snapshot.callStacks.size(), 1u);
    EXPECT_EQ(snapshot.callStacks[0].first, record.callStackHash);
    const int32_t leaf = snapshot.callStacks[0].second;
    ASSERT_GE(leaf, 0);
    ASSERT_LT(size_t(leaf), snapshot.nodes.size());
    // Only the leaf holds the block.
    EXPECT_EQ(snapshot.nodes[size_t(leaf)].stat.count, 1);
    EXPECT_EQ(snapshot.nodes[size_t(leaf)].stat.bytes, 8);
    EXPECT_TRUE(snapshot.nodes[size_t(leaf)].children.empty());
    EXPECT_NE(
        snapshot.functions[snapshot.nodes[size_t(leaf)].function].find("SnapshotsCarryTheCallTree_Test::TestBody"),
        std::string::npos);
    ASSERT_EQ(snapshot.tags[0].allocations.size(), 1u);
    EXPECT_EQ(snapshot.tags[0].allocations[0].hash, record.callStackHash);
    client.Close();
    hosttest::PumpUntilDisconnected();
    Monitor().Clear();
}

}  // namespace
