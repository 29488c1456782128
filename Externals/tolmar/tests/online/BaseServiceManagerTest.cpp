/*
 * Exercises the REST client base against local test services: how answers become results, how
 * requests queue, get cancelled and stream, and how the connection pool grows and shrinks. Sending
 * blocks its caller until some other thread calls the client's Update. Tests that just need
 * answers let an UpdatePump do that, while those that check a moment in between put the blocking
 * calls on Sender threads and call Update themselves. In those, the test waits for the queue count
 * before going on, since a started thread may not have queued its request yet.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/BaseServiceManager.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/TolmarRequest.h"

namespace {

using tolmar::ServiceRequest;
using tolmar::test::gTestWallClockMs;
using tolmar::test::TestRestClient;
using tolmar::test::UpdatePump;
using tolmar::test::WaitUntil;

// A blocking sender on a thread of its own, so the test can drive the
// client's updates by hand meanwhile.
struct Sender {
    // Starts sending at once. The thread holds this object's address, so a Sender must not move;
    // the tests keep several of them behind unique_ptr for that reason.
    Sender(TestRestClient& client, ServiceRequest* request)
        : thread([this, &client, request] {
              result = client.SendCompleteRequestWithText(request, text);
              // Set after result and text are written, so a test that sees done may read both
              // without joining.
              done = true;
          })
    {
    }
    ~Sender()
    {
        // A test may have joined the thread already. Destroying one that is still joinable would
        // end the program.
        if (thread.joinable()) {
            thread.join();
        }
    }
    std::string text;
    int32_t result = -1;
    std::atomic<bool> done{false};
    // Must stay the last member: members are built in this order, and the thread writes to the
    // ones above as soon as it starts.
    std::thread thread;
};

class BaseServiceManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The argument is the pool's capacity;
        // PoolGrowsToItsCapacityAndCompactsBackToOneConnection counts on 3.
        client = std::make_unique<TestRestClient>(3);
        client->SetServiceAddress(services.ServiceHost("storage"));
    }
    void TearDown() override { client.reset(); }

    // Keeps the order of arrival, which the cancellation test compares.
    std::vector<std::string> LoggedPaths()
    {
        std::vector<std::string> paths;
        for (const Json::Value& entry : services.Log()) {
            paths.push_back(entry["path"].asString());
        }
        return paths;
    }
    void Script(const std::string& path, int status, const std::string& body, int delayMs = 0)
    {
        Json::Value script;
        script["path"] = path;
        script["status"] = status;
        script["body"] = body;
        script["delay"] = delayMs;
        // Derived from the body, so a header can be matched to its own answer: body "fine" brings
        // "tag-fine".
        script["headers"]["X-Answer-Tag"] = "tag-" + body;
        services.Script(script);
    }

    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    std::unique_ptr<TestRestClient> client;
};

TEST_F(BaseServiceManagerTest, AnswersBecomeResultsTextsAndWantedHeaders)
{
    struct Case {
        int status;
        std::string body;
        int32_t result;
        std::string text;
        std::string tag;  // the wanted header, asked for in lower case
    };
    // 200 and 202 count as success and become 0. 201 is passed on as the result but keeps its body
    // as text, while 404 and 503 lose the body and give the status in digits instead.
    const Case cases[] = {
        {200, "fine", 0, "fine", "tag-fine"},   {202, "accepted", 0, "accepted", "tag-accepted"},
        {201, "made", 201, "made", "tag-made"}, {404, "missing", 404, "404", "tag-missing"},
        {503, "busy", 503, "503", "tag-busy"},
    };
    const UpdatePump pump(*client);
    for (const Case& c : cases) {
        const std::string path = "/answer" + std::to_string(c.status);
        Script("/storage" + path, c.status, c.body);
        ServiceRequest* request = client->Make(path);
        request->data = "access_token=t&key=a%20b";
        // An entry in this map asks for a header, and its value is filled in from the answer. The
        // lower-case name finds "X-Answer-Tag", so case does not matter.
        request->responseHeaders["x-answer-tag"] = "";
        // The send gives up the request's own reference, so without this one the reads below could
        // touch a deleted object.
        request->AddReference();  // kept to read the headers
        std::string text;
        EXPECT_EQ(client->SendCompleteRequestWithText(request, text), c.result) << c.status;
        EXPECT_EQ(text, c.text) << c.status;
        EXPECT_EQ(request->responseHeaders["x-answer-tag"], c.tag) << c.status;
        EXPECT_EQ(request->GetState(), ServiceRequest::kCollected);
        request->Release();
    }
    const Json::Value log = services.Log();
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[0]["method"].asString(), "GET");
    // For a GET the data travels as the query, and the "%20" in it is not encoded again.
    EXPECT_EQ(log[0]["query"].asString(), "access_token=t&key=a%20b");
}

// A client whose connections vanish as their transfers end, as when the
// HTTP library drops them.
class VanishingConnections : public TestRestClient {
public:
    void ReceiveResponse(zkwebtools::UrlConnection& connection, ServiceRequest* request) override
    {
        // Released before the base class looks at it, so the status can no longer be read although
        // the transfer itself went well.
        connection.Release();
        TestRestClient::ReceiveResponse(connection, request);
    }
};

TEST_F(BaseServiceManagerTest, TransferWhoseConnectionVanishedIsNoSuccess)
{
    Script("/storage/digits", 200, "42 and more");
    VanishingConnections vanishing;
    vanishing.SetServiceAddress(services.ServiceHost("storage"));
    const UpdatePump pump(vanishing);
    std::string text;
    // A result of 0 would pass a lost answer off as success. The body is dropped as well.
    EXPECT_EQ(vanishing.Get("/digits", text), ServiceRequest::kResultNoStatus);
    EXPECT_EQ(text, "");
}

TEST_F(BaseServiceManagerTest, RelocationIsDueAfterFifteenSendsOrFifteenSecondsWithASend)
{
    struct Case {
        int sends;
        int64_t secondsLater;
        bool due;
    };
    // Time counts just when something was sent: one send and 16 seconds are due, 16 seconds
    // without a send are not. The limit must be passed, so exactly 15 seconds is too early,
    // whereas the 15th send is enough at once.
    const Case cases[] = {{14, 0, false}, {15, 0, true}, {1, 16, true}, {0, 16, false}, {1, 15, false}};
    for (const Case& c : cases) {
        TestRestClient counted;
        counted.SetServiceAddress(services.ServiceHost("storage"));
        {
            // The inner scope ends the pump before the clock moves, so the Update below is the one
            // that sees the new time.
            const UpdatePump pump(counted);
            for (int send = 0; send < c.sends; ++send) {
                std::string text;
                EXPECT_EQ(counted.Get("/x", text), 0);
            }
        }
        // The clock is shared and keeps its new value; each case makes its own client and measures
        // from there.
        gTestWallClockMs += c.secondsLater * 1000;
        counted.Update();
        EXPECT_EQ(counted.NeedsRelocation(), c.due) << c.sends << " sends, " << c.secondsLater << " s";
        EXPECT_EQ(counted.GetSendCount(), c.sends);
        // A new address starts the counting afresh, which clears both the due state and the send
        // count.
        counted.MarkLocated("elsewhere:1");
        EXPECT_FALSE(counted.NeedsRelocation());
        EXPECT_EQ(counted.GetSendCount(), 0);
        EXPECT_EQ(counted.GetServiceAddress(), "elsewhere:1");
    }
}

TEST_F(BaseServiceManagerTest, RequestCancelledWhileQueuedNeverReachesTheServices)
{
    const UpdatePump pump(*client);
    tolmar::TolmarRequest handle;
    // Cancelled before the request exists, so the client first finds out when it takes the request
    // from the queue. It must then end it without counting a send.
    handle.Cancel();
    auto* request = new ServiceRequest(&handle);
    request->url = "https://" + client->GetServiceAddress() + "/never";
    std::string text;
    EXPECT_EQ(client->SendCompleteRequestWithText(request, text), ServiceRequest::kResultCancelled);
    EXPECT_EQ(text, "606");
    EXPECT_EQ(client->GetSendCount(), 0);
    EXPECT_TRUE(services.Log().empty());
}

TEST_F(BaseServiceManagerTest, CancelByCodeEndsOnlyThatCodeAndKeepsTheOrderOfTheRest)
{
    TestRestClient single;
    single.SetServiceAddress(services.ServiceHost("storage"));
    const struct {
        const char* path;
        int32_t code;
    } queued[] = {{"/first", 7}, {"/second", 8}, {"/third", 7}, {"/fourth", 8}};
    std::vector<std::unique_ptr<Sender>> senders;
    for (const auto& entry : queued) {
        senders.push_back(std::make_unique<Sender>(single, single.Make(entry.path, entry.code)));
        // Waits for each request to be queued before the next thread starts; otherwise the threads
        // would race and the order checked at the end would be chance.
        WaitUntil([&] { return single.GetQueuedCount() == static_cast<int32_t>(senders.size()); });
    }
    EXPECT_EQ(single.CancelRequestsWithCode(8), 0);
    EXPECT_EQ(single.GetQueuedCount(), 2);
    for (const size_t cancelled : {1u, 3u}) {
        // No Update has run yet, so the cancelling call itself must have woken these callers.
        senders[cancelled]->thread.join();
        EXPECT_EQ(senders[cancelled]->result, ServiceRequest::kResultCancelled);
        EXPECT_EQ(senders[cancelled]->text, "606");
    }
    {
        const UpdatePump pump(single);
        for (const size_t kept : {0u, 2u}) {
            senders[kept]->thread.join();
            EXPECT_EQ(senders[kept]->result, 0);
        }
    }
    EXPECT_EQ(LoggedPaths(), (std::vector<std::string>{"/storage/first", "/storage/third"}));
}

TEST_F(BaseServiceManagerTest, StreamedRequestWakesItsCallerWhileTheTransferGoesOn)
{
    Script("/storage/stream", 200, "late", 400);
    ServiceRequest* request = client->Make("/stream");
    // Lets the caller go once the transfer is running. The 400 ms delay keeps the body away until
    // after that, hence result 0 with an empty text.
    request->releaseWhenRunning = true;
    Sender sender(*client, request);
    WaitUntil([&] {
        client->Update();
        return sender.done.load();
    });
    EXPECT_EQ(sender.result, 0);
    EXPECT_EQ(sender.text, "");
    WaitUntil([&] {
        client->Update();
        return client->streamingUpdates.load() > 0;
    });
    // The transfer ends on its own connection, with nobody waiting for it.
    WaitUntil([&] {
        client->Update();
        return client->GetActiveConnectionCount() == 1 && services.Log().size() == 1u;
    });
}

TEST_F(BaseServiceManagerTest, PoolGrowsToItsCapacityAndCompactsBackToOneConnection)
{
    Script("/storage/slow", 200, "slow", 300);
    std::vector<std::unique_ptr<Sender>> senders;
    for (int index = 0; index < 4; ++index) {
        senders.push_back(std::make_unique<Sender>(*client, client->Make("/slow")));
    }
    WaitUntil([&] { return client->GetQueuedCount() == 4; });
    // One Update fills the pool: three of the four requests get a connection and the fourth waits.
    // The 300 ms delay keeps the three busy while the counts are read.
    client->Update();
    EXPECT_EQ(client->GetActiveConnectionCount(), 3);
    EXPECT_EQ(client->GetQueuedCount(), 1);
    WaitUntil([&] {
        client->Update();
        return client->GetQueuedCount() == 0 && client->GetActiveConnectionCount() == 1;
    });
    for (auto& sender : senders) {
        WaitUntil([&] {
            client->Update();
            return sender->done.load();
        });
        EXPECT_EQ(sender->result, 0);
        EXPECT_EQ(sender->text, "slow");
    }
    client->Update();
    EXPECT_EQ(client->GetActiveConnectionCount(), 1);
    EXPECT_EQ(client->GetSendCount(), 4);
}

TEST_F(BaseServiceManagerTest, DestructionEndsRunningAndQueuedRequestsWithCancelled)
{
    Script("/storage/slow", 200, "slow", 2000);
    // A plain pointer, so the test can choose the moment of destruction. With a capacity of 1, the
    // second request has to stay in the queue.
    TestRestClient* doomed = new TestRestClient(1);
    doomed->SetServiceAddress(services.ServiceHost("storage"));
    Sender running(*doomed, doomed->Make("/slow"));
    WaitUntil([&] { return doomed->GetQueuedCount() == 1; });
    doomed->Update();
    EXPECT_EQ(doomed->GetQueuedCount(), 0);
    Sender queued(*doomed, doomed->Make("/slow"));
    WaitUntil([&] { return doomed->GetQueuedCount() == 1; });
    // Must wake both callers, the one in transfer and the one in the queue; otherwise the joins
    // below would hang. The 2000 ms delay keeps the first transfer from ending earlier by itself.
    delete doomed;
    running.thread.join();
    queued.thread.join();
    EXPECT_EQ(running.result, ServiceRequest::kResultCancelled);
    EXPECT_EQ(queued.result, ServiceRequest::kResultCancelled);
    EXPECT_EQ(queued.text, "606");
}

}  // namespace
