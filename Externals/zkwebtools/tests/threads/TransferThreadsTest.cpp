#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "TaskGroup.h"
#include "WebPeer.h"
#include "WebToolsCore.h"
#include "Worker.h"
#include "threads/AllocationHook.h"
#include "zktest/WaitUntil.h"
#include "zkwebtools/CreationSettings.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/SseEvent.h"
#include "zkwebtools/UrlConnection.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/UrlResponse.h"
#include "zkwebtools/WebTools.h"

namespace {

using zkwebtools::UrlConnection;
using zkwebtools::UrlRequest;
using zkwebtools::UrlResponse;

// Transfers on the core's own thread while the test's threads read the
// connections: the locks between workers, the core and readers.
class TransferThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(zkwebtools::test::PeerPort(), 0);
        zkwebtools::CreationSettings settings;
        settings.threadSleepMs = 5;
        ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
    }
    void TearDown() override { tools.Terminate(); }

    zkwebtools::WebTools tools;
};

TEST_F(TransferThreadsTest, ConcurrentConnectionsAndReaders)
{
    constexpr int kConnections = 12;
    constexpr int kRounds = 3;
    std::vector<UrlConnection> connections(kConnections);
    std::vector<UrlRequest> requests(kConnections);
    for (int i = 0; i < kConnections; ++i) {
        tools.CreateUrlConnectionDefault(&connections[i]);
        tools.CreateUrlRequest(&requests[i]);
        ASSERT_EQ(requests[i].SetUrl(zkwebtools::test::PeerUrl("/echo").c_str()), zkwebtools::kResultOk);
        ASSERT_EQ(requests[i].SetMethod(i % 2 == 0 ? UrlRequest::kGet : UrlRequest::kPost), zkwebtools::kResultOk);
        ASSERT_EQ(requests[i].AddData("n", std::to_string(i)), zkwebtools::kResultOk);
    }
    // A reader polls every response while the transfers run.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            for (const UrlConnection& connection : connections) {
                UrlResponse response;
                connection.GetUrlResponse(&response);
                std::string body;
                response.GetResponseData(&body);
                response.GetResponseHeader("Content-Type");
                std::string type;
                response.GetResponseHeader("Content-Type", &type);
                response.GetResponseCode();
            }
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kConnections; ++i) {
            ASSERT_EQ(connections[i].StartRequest(requests[i]), zkwebtools::kResultOk);
        }
        ASSERT_TRUE(zktest::WaitUntil(
            [&] {
                for (const UrlConnection& connection : connections) {
                    if (connection.IsRunning()) {
                        return false;
                    }
                }
                return true;
            },
            30));
        for (int i = 0; i < kConnections; ++i) {
            EXPECT_TRUE(connections[i].IsReady()) << i;
            UrlResponse response;
            connections[i].GetUrlResponse(&response);
            std::string body;
            EXPECT_EQ(response.GetResponseData(&body), zkwebtools::kResultOk);
            EXPECT_NE(body.find("n=" + std::to_string(i)), std::string::npos) << body;
        }
    }
    stop = true;
    reader.join();
}

// A start on another thread that lands after a reader fetched the response
// but before it copied the body out lets the connection drop that response.
// The reader still copies the old body whole, and afterwards reads the new
// one. The start runs while the copy allocates, so it lands there every run.
TEST_F(TransferThreadsTest, BodyCopiedWhileAnotherThreadStartsTheConnection)
{
    constexpr size_t kBodySize = 1000;
    const std::string expected(kBodySize, 'b');
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlRequest request;
    tools.CreateUrlRequest(&request);
    ASSERT_EQ(request.SetUrl(zkwebtools::test::PeerUrl("/big/" + std::to_string(kBodySize)).c_str()),
              zkwebtools::kResultOk);
    const auto finished = [&] { return !connection.IsRunning(); };
    ASSERT_EQ(connection.StartRequest(request), zkwebtools::kResultOk);
    ASSERT_TRUE(zktest::WaitUntil(finished, 30));
    ASSERT_TRUE(connection.IsReady());
    UrlResponse response;
    connection.GetUrlResponse(&response);

    // The flags are relaxed on purpose: nothing orders the start before the
    // copy, as when two threads meet by chance, so the thread sanitizer
    // judges the copy as it would judge such a meeting.
    std::atomic<int32_t> started{zkwebtools::kResultError};
    std::atomic<bool> startReturned{false};
    std::thread starter;
    std::string body;
    bool hookRan = false;
    {
        zkwebtools::test::AllocationHook restart(kBodySize, [&] {
            starter = std::thread([&] {
                started.store(connection.StartRequest(request), std::memory_order_relaxed);
                startReturned.store(true, std::memory_order_relaxed);
            });
            while (!startReturned.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        });
        EXPECT_EQ(response.GetResponseData(&body), zkwebtools::kResultOk);
        hookRan = restart.HasRun();
    }
    if (starter.joinable()) {
        starter.join();
    }
    ASSERT_TRUE(hookRan);
    EXPECT_EQ(started.load(), zkwebtools::kResultOk);
    EXPECT_EQ(body, expected);

    ASSERT_TRUE(zktest::WaitUntil(finished, 30));
    ASSERT_TRUE(connection.IsReady());
    body.clear();
    EXPECT_EQ(response.GetResponseData(&body), zkwebtools::kResultOk);
    EXPECT_EQ(body, expected);
}

TEST_F(TransferThreadsTest, EventsPacketsAndCancelWhileRunning)
{
    UrlConnection::CreationSettings streaming;
    streaming.streaming = true;
    UrlConnection events;
    tools.CreateUrlConnection(&events, streaming);
    UrlConnection::CreationSettings queued;
    queued.queueDataPackets = true;
    UrlConnection packets;
    tools.CreateUrlConnection(&packets, queued);
    UrlConnection slow;
    tools.CreateUrlConnectionDefault(&slow);

    auto request = [&](const std::string& path) {
        UrlRequest made;
        tools.CreateUrlRequest(&made);
        EXPECT_EQ(made.SetUrl(zkwebtools::test::PeerUrl(path).c_str()), zkwebtools::kResultOk);
        return made;
    };
    const UrlRequest eventRequest = request("/sse-chunked?ends=crlf");
    const UrlRequest packetRequest = request("/big/200000");
    const UrlRequest slowRequest = request("/slow/5000");
    ASSERT_EQ(events.StartRequest(eventRequest), zkwebtools::kResultOk);
    ASSERT_EQ(packets.StartRequest(packetRequest), zkwebtools::kResultOk);
    ASSERT_EQ(slow.StartRequest(slowRequest), zkwebtools::kResultOk);

    // Events and packets are taken while they arrive; the slow transfer is
    // cancelled from another thread.
    std::thread canceller([&] { EXPECT_EQ(slow.CancelRequest(), zkwebtools::kResultOk); });
    UrlResponse eventResponse;
    events.GetUrlResponse(&eventResponse);
    UrlResponse packetResponse;
    packets.GetUrlResponse(&packetResponse);
    size_t eventCount = 0;
    size_t bytes = 0;
    auto drain = [&] {
        zkwebtools::SseEvent event;
        while (eventResponse.PopEvent(&event)) {
            ++eventCount;
        }
        std::vector<std::string> taken;
        EXPECT_EQ(packetResponse.TakeDataPackets(&taken), zkwebtools::kResultOk);
        for (const std::string& packet : taken) {
            bytes += packet.size();
        }
    };
    EXPECT_TRUE(zktest::WaitUntil(
        [&] {
            drain();
            return !events.IsRunning() && !packets.IsRunning() && !slow.IsRunning();
        },
        30));
    canceller.join();
    drain();
    EXPECT_EQ(eventCount, 4u);
    EXPECT_EQ(bytes, 200000u);
    EXPECT_TRUE(events.IsReady());
    EXPECT_TRUE(packets.IsReady());
    EXPECT_EQ(slow.GetLastError(), zkwebtools::kResultCancelled);
}

// A core whose thread would sleep an hour between its updates: a start, a
// worker that comes free and a finished transfer must each wake their side
// at once, or the transfers below would wait that hour.
TEST(TransferWakeTest, StartAndEndWakeTheirWaitersAtOnce)
{
    ASSERT_NE(zkwebtools::test::PeerPort(), 0);
    struct Case {
        const char* name;
        int connections;
        int rounds;
    };
    const Case cases[] = {{"one connection, repeated", 1, 3}, {"four at once", 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zkwebtools::WebTools tools;
        zkwebtools::CreationSettings settings;
        settings.threadSleepMs = 3600u * 1000u;
        ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
        std::vector<UrlConnection> connections(static_cast<size_t>(c.connections));
        std::vector<UrlRequest> requests(static_cast<size_t>(c.connections));
        for (int i = 0; i < c.connections; ++i) {
            tools.CreateUrlConnectionDefault(&connections[i]);
            tools.CreateUrlRequest(&requests[i]);
            ASSERT_EQ(requests[i].SetUrl(zkwebtools::test::PeerUrl("/echo").c_str()), zkwebtools::kResultOk);
        }
        for (int round = 0; round < c.rounds; ++round) {
            for (UrlConnection& connection : connections) {
                ASSERT_EQ(connection.StartRequest(requests[&connection - connections.data()]), zkwebtools::kResultOk);
            }
            for (const UrlConnection& connection : connections) {
                // The bound only keeps a broken wake from hanging the run.
                ASSERT_TRUE(connection.WaitWhileRunning(60000)) << "round " << round;
                EXPECT_TRUE(connection.IsReady()) << "round " << round;
            }
        }
        tools.Terminate();
    }
}

TEST(TransferWakeTest, WaitingOnAConnectionThatDoesNotRun)
{
    zkwebtools::WebTools tools;
    zkwebtools::CreationSettings settings;
    settings.useThread = false;
    ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlRequest request;
    tools.CreateUrlRequest(&request);
    ASSERT_EQ(request.SetUrl(zkwebtools::test::PeerUrl("/echo").c_str()), zkwebtools::kResultOk);
    const struct {
        const char* name;
        bool start;
        uint32_t milliseconds;
        bool done;
    } cases[] = {
        {"ready connection answers at once", false, 0, true},
        // Nothing updates this core, so the queued transfer stays queued.
        {"queued transfer outlasts a short wait", true, 1, false},
    };
    for (const auto& c : cases) {
        if (c.start) {
            ASSERT_EQ(connection.StartRequest(request), zkwebtools::kResultOk);
        }
        EXPECT_EQ(connection.WaitWhileRunning(c.milliseconds), c.done) << c.name;
    }
    EXPECT_EQ(connection.CancelRequest(), zkwebtools::kResultOk);
    EXPECT_TRUE(connection.WaitWhileRunning(0));
    EXPECT_FALSE(UrlConnection().WaitWhileRunning(0)) << "an invalid handle never runs, yet is not done either";
    tools.Terminate();
}

// With the default settings a transfer's worker stays for the next one
// instead of being made and ended per transfer.
TEST(TransferWakeTest, DefaultGroupKeepsItsWorkerBetweenTransfers)
{
    ASSERT_NE(zkwebtools::test::PeerPort(), 0);
    zkwebtools::WebTools tools;
    zkwebtools::CreationSettings settings;
    settings.useThread = false;
    ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
    static std::atomic<uint64_t> now{1000};
    zkwebtools::WebToolsCore& core = *tools.GetCore();
    core.SetClock([] { return now.load(); });
    zkwebtools::TaskGroup* group = core.FindTaskGroup(zkwebtools::WebToolsCore::kDefaultTaskGroupName);
    ASSERT_NE(group, nullptr);
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlRequest request;
    tools.CreateUrlRequest(&request);
    ASSERT_EQ(request.SetUrl(zkwebtools::test::PeerUrl("/echo").c_str()), zkwebtools::kResultOk);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(connection.StartRequest(request), zkwebtools::kResultOk);
        while (connection.IsRunning()) {
            tools.Update();
            connection.WaitWhileRunning(1);
        }
        EXPECT_TRUE(connection.IsReady());
        // A worker made for the task may have come free only after another
        // was made, so the count is read once they are all idle.
        ASSERT_TRUE(zktest::WaitUntil(
            [&] { return group->CountWorkers(zkwebtools::Worker::kIdle) == group->GetWorkerCount(); }, 60));
        const size_t workers = group->GetWorkerCount();
        EXPECT_GE(workers, 1u);
        // A quiet second of 100 ms updates.
        for (int update = 0; update < 10; ++update) {
            now += 100;
            tools.Update();
        }
        EXPECT_EQ(group->GetWorkerCount(), workers) << "round " << round;
    }
    tools.Terminate();
}

}  // namespace
