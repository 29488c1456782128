/*
 * Runs the Tolmar core against scripted services and checks what its callers get back: return
 * codes, out parameters, request handles, callbacks and the state of its threads. Calls come in a
 * synchronous form, whose answer is the return value, and a queued form, which returns 0 at once
 * and later reports through OnHeard into a Heard. Most cases first initialise the core, then
 * script an answer or a delay, make the call and compare it with the services' request log.
 * Delayed answers hold one operation open while a second call, a cancel or a shutdown meets it.
 * Those cases wait for the log to show the first request before they go on, so the overlap does
 * not depend on thread timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "CoreTestFixture.h"
#include "tolmar/Lurrow.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::Tolmar;
using tolmar::test::TestRestClient;
using tolmar::test::WaitUntil;

class TolmarCoreTest : public tolmar::test::CoreTest {
protected:
    // Counts logged locates by their query, so a test can tell a request that was sent from one
    // that ended before it reached the services.
    int LocatesOf(const std::string& service) { return Requests("/locate", ("service=" + service).c_str()); }
    // Scripts the answer to a locate; the script matches the path and not the service name. It
    // sends a Date header whatever the status is, because the server time is taken from a locate
    // too. That date is 1797228000 in Unix seconds, the number the time checks expect.
    void ScriptLocate(int status, const std::string& body, int delayMs = 0)
    {
        Json::Value script;
        script["path"] = "/locate";
        script["status"] = status;
        script["body"] = body;
        script["delay"] = delayMs;
        script["headers"]["Date"] = "Mon, 14 Dec 2026 06:00:00 GMT";
        services.Script(script);
    }
};

// Carries a callback's values to the test thread. The result starts at 1, so a callback that did
// not run cannot pass for success, which is 0. The core gets its address as a raw pointer, so a
// Heard has to live until its callback has run.
struct Heard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<Heard*>(user);
    heard->code = code;
    heard->result = result;
    // Set comes last: a test that wakes from the wait reads code and result straight away.
    heard->done.Set();
}

TEST_F(TolmarCoreTest, SecondSynchronousInitialisationWhileOneRunsIsRefused)
{
    Json::Value script;
    script["path"] = "/config/game";
    script["status"] = 200;
    script["body"] = "{\"lurrow\": \"https://127.0.0.1:" + std::to_string(services.ServicesPort()) + "\"}";
    // The delayed configuration answer keeps the first initialisation busy long enough for the
    // second call to meet it.
    script["delay"] = 400;
    services.Script(script);
    int32_t first = 1;
    std::thread initialising([&] { first = core->Initialize("game", false, nullptr, nullptr); });
    // The logged request proves that the other thread is inside Initialize. Without this wait the
    // main thread could get there first and become the one that initialises.
    WaitUntil([&] { return services.Log().size() == 1u; });
    EXPECT_EQ(core->Initialize("game", false, nullptr, nullptr), Tolmar::kResultInitializing);
    // The join has to precede the read of first, a plain integer that the other thread writes.
    initialising.join();
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(core->HasUpdateThread());
    EXPECT_NE(core->GetLocator(), nullptr);
}

TEST_F(TolmarCoreTest, FailedLocateTearsTheClientDown)
{
    Json::Value script;
    script["path"] = "/config/game";
    script["status"] = 500;
    services.Script(script);
    // The HTTP status of the failed configuration request is itself the result of Initialize.
    EXPECT_EQ(core->Initialize("game", false, nullptr, nullptr), 500);
    EXPECT_FALSE(Tolmar::IsInitialized());
    EXPECT_FALSE(core->HasUpdateThread());
    for (int32_t slot = 0; slot < Tolmar::kServiceCount; ++slot) {
        EXPECT_EQ(core->GetClient(slot), nullptr) << slot;
    }
    // After the failed start, service index 12 is expected to share the configuration's mutex and
    // not to have one of its own.
    EXPECT_EQ(core->GetServiceMutex(12), core->GetConfiguration()->GetMutex());
}

TEST_F(TolmarCoreTest, ServiceAddressesAndServerTime)
{
    int32_t time = 0;
    std::string address;
    // Before initialisation both calls are refused by their return value, with no request needed
    // to find that out.
    EXPECT_EQ(core->GetServerTimestamp(&time, false, nullptr, nullptr), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->GetServiceUrl(nullptr, nullptr, "social", &address, false), Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);

    EXPECT_EQ(core->GetServerTimestamp(&time, false, nullptr, nullptr), 0);
    EXPECT_EQ(time, 1797228000);
    EXPECT_EQ(core->GetServiceUrl(nullptr, nullptr, "social", &address, false), 0);
    EXPECT_EQ(address, services.ServiceHost("social"));

    // Queued forms run on the locator's worker; the callback hears the
    // located service's code.
    struct Case {
        const char* service;
        int32_t code;
    };
    for (const Case& c : {Case{"storage", 3007}, Case{"matchmaker", 3013}}) {
        Heard heard;
        std::string queued;
        // GetServiceUrl takes the user pointer before the callback, while GetServerTimestamp below
        // takes the callback first. The 0 returned here means that the work was queued; the
        // outcome arrives in heard.result.
        EXPECT_EQ(core->GetServiceUrl(&heard, &OnHeard, c.service, &queued, true), 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), 0);
        // The worker writes into the caller's string, so the string must outlive the work and is
        // read after the wait.
        EXPECT_EQ(queued, services.ServiceHost(c.service));
    }
    Heard heard;
    int32_t queuedTime = 0;
    EXPECT_EQ(core->GetServerTimestamp(&queuedTime, true, &OnHeard, &heard), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.code.load(), tolmar::kServerTimeCode);
    EXPECT_EQ(queuedTime, 1797228000);

    // This 502 still carries a valid Date header, so the -1 below shows that a failing status wins
    // over the header and that the old time is overwritten.
    ScriptLocate(502, "");
    EXPECT_EQ(core->GetServerTimestamp(&time, false, nullptr, nullptr), 502);
    EXPECT_EQ(time, -1);
}

// With update periods of an hour, only the wakes move the client: a queued
// request wakes the update thread, a started transfer the HTTP library's
// thread, and a finished one the update thread again. Without them each
// step below would wait out the hour, and so would a queued request behind
// another one.
TEST_F(TolmarCoreTest, HandOffsWakeTheUpdateThreadsInsteadOfWaitingForTheirPeriod)
{
    tolmar::ClientSettings slow = tolmar::GetClientSettings();
    slow.updatePeriodMs = 3600u * 1000u;
    slow.webUpdatePeriodMs = 3600u * 1000u;
    // The settings go in before Initialize, so that the client starts with the long periods.
    tolmar::SetClientSettings(slow);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    for (const char* service : {"storage", "social"}) {
        std::string address;
        EXPECT_EQ(core->GetServiceUrl(nullptr, nullptr, service, &address, false), 0) << service;
        EXPECT_EQ(address, services.ServiceHost(service)) << service;
    }
    // Two queued forms back to back: the second waits on the locator's queue
    // until the first one's worker has ended, which wakes the update thread.
    Heard located;
    Heard timed;
    std::string queued;
    int32_t time = 0;
    EXPECT_EQ(core->GetServiceUrl(&located, &OnHeard, "matchmaker", &queued, true), 0);
    EXPECT_EQ(core->GetServerTimestamp(&time, true, &OnHeard, &timed), 0);
    for (Heard* heard : {&located, &timed}) {
        // Two minutes is a thirtieth of the hour-long period. A missing wake therefore fails this
        // wait and cannot pass late when the period runs out.
        ASSERT_TRUE(heard->done.Wait(120000));
        EXPECT_EQ(heard->result.load(), 0);
    }
    EXPECT_EQ(queued, services.ServiceHost("matchmaker"));
    EXPECT_EQ(time, 1797228000);
}

TEST_F(TolmarCoreTest, RequestFormsCheckTheirParametersAndAnswerInTheHandle)
{
    {
        tolmar::TolmarRequest early;
        early.SetParameter("serviceName", "social");
        EXPECT_EQ(core->GetServiceUrl(early), Tolmar::kResultNotInitialized);
        // A refused request also stores the refusal in its handle, so the return value and
        // GetResult agree even before initialisation.
        EXPECT_EQ(early.GetResult(), Tolmar::kResultNotInitialized);
    }
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    struct Case {
        Json::Value serviceName;
        Json::Value accountType;
        int32_t result;
        std::string text;
    };
    // A missing accountType is accepted, but the string "16" is refused because the parameter has
    // the wrong JSON type, and so is the number 7 as a service name. The name "nowhere" passes
    // these checks and fails with the service's own 404. Failed requests leave an empty response
    // text.
    const Case cases[] = {
        {"social", Json::Value(), 0, services.ServiceHost("social")},
        {"social", Tolmar::kAnonymousAccount, 0, services.ServiceHost("social")},
        {"social", "16", Tolmar::kResultMissingParameter, ""},
        {7, Json::Value(), Tolmar::kResultMissingParameter, ""},
        {"nowhere", Json::Value(), 404, ""},
    };
    for (const Case& c : cases) {
        tolmar::TolmarRequest request;
        request.SetParameter("serviceName", c.serviceName);
        // Null stands for a parameter that is not set at all, which differs from setting one of
        // the wrong type.
        if (!c.accountType.isNull()) {
            request.SetParameter("accountType", c.accountType);
        }
        EXPECT_EQ(core->GetServiceUrl(request), c.result) << c.serviceName << " " << c.accountType;
        EXPECT_EQ(request.GetResult(), c.result);
        EXPECT_EQ(request.GetResponseText(), c.text);
    }

    tolmar::TolmarRequest time;
    int32_t bound = 0;
    // The bound variable and the handle's response both receive the time, so the two are checked
    // separately.
    time.BindInteger(&bound);
    EXPECT_EQ(core->GetServerTimestamp(time), 0);
    EXPECT_EQ(bound, 1797228000);
    EXPECT_EQ(time.GetResponseInteger(), 1797228000);

    // Queued: a copy runs on the locator's worker and reports there.
    Heard heard;
    tolmar::TolmarRequest queued;
    queued.SetParameter("serviceName", "asset");
    queued.SetAsync(true);
    queued.SetResultCallback(&OnHeard, &heard);
    EXPECT_EQ(core->GetServiceUrl(queued), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.result.load(), 0);
    // The request form reports one fixed code, whereas the pointer form reports a code that
    // depends on the located service.
    EXPECT_EQ(heard.code.load(), Tolmar::kServiceUrlCode);
}

TEST_F(TolmarCoreTest, LocatorWithoutAnAddressAnswersMinusFour)
{
    Json::Value members;
    members["lurrow"] = "";
    services.AddBootstrapMembers(members);
    // Initialisation succeeds here even so; the error appears when a call needs the locator.
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    int32_t time = 0;
    std::string address;
    EXPECT_EQ(core->GetServerTimestamp(&time, false, nullptr, nullptr), tolmar::Lurrow::kResultNoLocator);
    EXPECT_EQ(core->GetServiceUrl(nullptr, nullptr, "social", &address, false), tolmar::Lurrow::kResultNoLocator);
}

TEST_F(TolmarCoreTest, CancellingServiceUrlRequestsEndsTheQueuedAndTheRunningLocate)
{
    EXPECT_EQ(core->CancelServiceUrlRequests(), Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    // The delay keeps the social locate in flight, so the asset request has to wait in the queue
    // behind it. The cancel then meets one running and one queued request.
    ScriptLocate(200, "slow:1", 1500);
    Heard running;
    Heard queued;
    std::string runningAddress;
    std::string queuedAddress;
    EXPECT_EQ(core->GetServiceUrl(&running, &OnHeard, "social", &runningAddress, true), 0);
    WaitUntil([&] { return LocatesOf("social") == 1; });
    EXPECT_EQ(core->GetServiceUrl(&queued, &OnHeard, "asset", &queuedAddress, true), 0);
    EXPECT_EQ(core->CancelServiceUrlRequests(), 0);
    ASSERT_TRUE(queued.done.Wait(0));
    EXPECT_EQ(queued.result.load(), tolmar::ServiceRequest::kResultCancelled);
    ASSERT_TRUE(running.done.Wait(0));
    EXPECT_EQ(running.result.load(), tolmar::ServiceRequest::kResultCancelled);
    // The queued request was cancelled before it was sent, so the services have no record of it.
    EXPECT_EQ(LocatesOf("asset"), 0);
}

TEST_F(TolmarCoreTest, ShutdownIsRefusedWhileAUserKeepsTheClient)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    core->AddUser();
    // A refused shutdown has to leave the client as it was, with its thread running and its state
    // initialised.
    EXPECT_FALSE(Tolmar::Shutdown());
    EXPECT_TRUE(core->HasUpdateThread());
    EXPECT_TRUE(Tolmar::IsInitialized());
    // The user goes again, so that the cases after this one in the same
    // process can shut the client down; this case ends the core itself, so
    // that its update thread does not outlive the test.
    core->RemoveUser();
    core->Teardown();
    EXPECT_FALSE(core->HasUpdateThread());
}

TEST_F(TolmarCoreTest, ShutdownEndsWaitingCallersWithCancelledAndTheNextCoreIsFresh)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    ScriptLocate(200, "slow:1", 1500);
    Heard running;
    Heard queued;
    std::string runningAddress;
    std::string queuedAddress;
    core->GetServiceUrl(&running, &OnHeard, "social", &runningAddress, true);
    WaitUntil([&] { return LocatesOf("social") == 1; });
    core->GetServiceUrl(&queued, &OnHeard, "asset", &queuedAddress, true);
    EXPECT_TRUE(Tolmar::Shutdown());
    // There is no wait before these reads: Shutdown must have run both callbacks by the time it
    // returns. A callback still to come would leave the initial 1 here, and would later write to a
    // Heard that had left the stack.
    EXPECT_EQ(running.result.load(), tolmar::ServiceRequest::kResultCancelled);
    EXPECT_EQ(queued.result.load(), tolmar::ServiceRequest::kResultCancelled);
    // The instance is fetched again because the fixture's pointer belongs to the core that was
    // just shut down.
    Tolmar* fresh = Tolmar::GetInstance();
    EXPECT_FALSE(Tolmar::IsInitialized());
    EXPECT_EQ(fresh->GetClient(Tolmar::kLocatorSlot), nullptr);
    EXPECT_FALSE(fresh->HasUpdateThread());
}

TEST_F(TolmarCoreTest, FifteenSendsLocateTheServiceAgainAndTheClientTakesTheNewAddress)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    std::string address;
    ASSERT_EQ(core->GetServiceUrl(nullptr, nullptr, "storage", &address, false), 0);
    auto* client = new TestRestClient();
    client->SetServiceAddress(address);
    // Slot 1 belongs to storage, the service located with code 3007, as the cases at the end of
    // this test show.
    core->SetServiceClient(1, client);
    // The next locate of storage names another place.
    ScriptLocate(200, services.ServiceHost("social"));
    for (int send = 0; send < 15; ++send) {
        std::string text;
        ASSERT_EQ(client->Get("/item", text), 0);
    }
    // The new locate runs on another thread, so the address is polled. The count of 2 is the
    // locate at the top plus this one, and the send counter has started again from 0.
    WaitUntil([&] { return client->GetServiceAddress() == services.ServiceHost("social"); });
    EXPECT_EQ(LocatesOf("storage"), 2);
    EXPECT_EQ(client->GetSendCount(), 0);
    std::string text;
    EXPECT_EQ(client->Get("/item", text), 0);
    EXPECT_EQ(services.Log()[services.Log().size() - 1]["path"].asString(), "/social/item");

    // Only a successful locate of a service with a slot moves a client.
    struct Case {
        int32_t code;
        int32_t result;
        std::string address;
    };
    // Code 3007 with result 500 keeps the address because the locate failed, and 3008 and 3009
    // keep it although they succeeded. Code 3007 with result 0 moves the client to the social
    // host, the address that the repeated storage locate brought; the call itself passes none.
    const Case cases[] = {
        {3009, 0, "kept:1"},
        {3007, 500, "kept:1"},
        {3008, 0, "kept:1"},
        {3007, 0, services.ServiceHost("social")},
    };
    for (const Case& c : cases) {
        // Put back for each case, so that a move in one cannot hide the outcome of the next.
        client->SetServiceAddress("kept:1");
        tolmar::OnServiceLocated(c.code, std::string(), c.result, core);
        EXPECT_EQ(client->GetServiceAddress(), c.address) << c.code << " " << c.result;
    }
}

}  // namespace
