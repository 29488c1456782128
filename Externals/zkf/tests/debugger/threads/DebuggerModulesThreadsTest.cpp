// The developer tools' registries under threads, for the thread sanitizer:
// worker threads queue console lines, record network events and make and
// destroy tweakables while the main thread steps the host's frames (which
// send the lines and events) and a client switches NETWORK on and off. A
// program of its own, because the host is one per process.

#include "zkf/debugger/ConsoleModule.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Tweakable.h"
#include "zkf/debugger/TweakersModule.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/ScopedEnv.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hosttest::Connect;
using hosttest::Host;
using zkf::debugger::ConsoleModule;
using zkf::debugger::NetworkModule;
using zkf::debugger::Tweakable;
using zkf::debugger::TweakersModule;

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

struct Sample : Tweakable {
    explicit Sample(int value) : x(value)
    {
        SetClassName("Threads Sample");
        AddVariable("x", &x);
    }
    int32_t x;
};

TEST(DebuggerModulesThreads, WorkersQueueWhileTheMainThreadSends)
{
    constexpr int kWorkers = 4;
    constexpr int kRounds = 300;
    dbgclient::Connection client;
    Connect(client);
    const size_t tweakablesBefore = TweakersModule::GetInstance()->GetCount();

    std::atomic<int> running{kWorkers};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([w, &running] {
            const uint8_t bytes[4] = {1, 2, 3, 4};
            for (int i = 0; i < kRounds; ++i) {
                ConsoleModule::GetInstance()->Printf("worker %d line %d", w, i);
                NetworkModule::Request request;
                request.type = 9;
                request.value = i;
                request.text = "event";
                request.data = bytes;
                request.size = sizeof(bytes);
                NetworkModule::GetInstance()->AddEvent(request);
                Sample sample(i);
                if (i % 50 == 0)
                    ConsoleModule::GetInstance()->PrintMarker("worker");
            }
            --running;
        });
    }

    // The client switches NETWORK while the frames run; it reads what comes
    // so that the host never waits on a full socket.
    std::atomic<bool> done{false};
    std::thread tool([&] {
        bool on = true;
        while (running.load() > 0) {
            client.Send({"NETWORK", 0, dbgclient::PayloadWriter().Int32(on ? 1 : 0).Data()});
            on = !on;
            while (client.Receive("CONSOLE", 0) || client.Receive("NETWORK", 0)) {}
            client.Receive("COMMON", 1);
        }
        done = true;
    });
    while (!done.load())
        Host().Update();
    for (std::thread& worker : workers)
        worker.join();
    tool.join();

    // Everything queued went out with the frames.
    Host().Update();
    EXPECT_EQ(ConsoleModule::GetInstance()->GetQueuedCount(), 0u);
    EXPECT_EQ(NetworkModule::GetInstance()->GetRecordedCount(), 0u);
    EXPECT_EQ(TweakersModule::GetInstance()->GetCount(), tweakablesBefore);

    client.Close();
    EXPECT_TRUE(hosttest::PumpUntil([] { return !Host().IsConnected(); }));
    EXPECT_FALSE(NetworkModule::GetInstance()->IsEnabled());
}

}  // namespace
