/*
 * Runs the federation service against the loopback back end and checks both the result events and
 * the requests the back end logged. A first request asks the bootstrap listener for the locator,
 * then the HTTPS listener for "/locate/config" and "/configs/users/me/iap"; later requests skip
 * the bootstrap while the locator is known. The back end process is shared by the whole test
 * program, so its log and scripts must be reset before a test counts requests. Nothing moves
 * unless Update is called, which is why the tests loop over it. The last test drives the same
 * exchange through a whole Store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLines.h"
#include "PurchaseBackEnd.h"
#include "iap/FederationCRMService.h"
#include "iap/Store.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Time.h"

namespace iap::test {
namespace {

// The service reports its codes as int32_t, so the unsigned pattern is cast and compares as a
// negative number.
constexpr int32_t kFederationInvalidArgument = static_cast<int32_t>(0x80000002u);

// The federation service's settings, pointing at the back end.
std::string FederationSettings(const std::string& members = R"("client_id":"client 1","access_token":"tok")")
{
    // The members are pasted in as raw JSON text, with a comma added after them. A caller must
    // pass at least one member and no trailing comma, or the settings no longer parse.
    PurchaseBackEnd& backEnd = BackEnd();
    return "{" + members + R"(,"crm_bootstrap_host":"127.0.0.1","crm_bootstrap_port":)" +
           std::to_string(backEnd.Port("bootstrap")) + R"(,"crm_ca_bundle":")" + backEnd.CaPath() + "\"}";
}

int32_t FederationErrorOf(const ResultEvent& event)
{
    // Starts at 1, so an event whose result leaves the code unread is not mistaken for success,
    // which is 0.
    int32_t code = 1;
    zkwebtools::JsonReader(event.m_result).GetMember("iap_error").GetInt(code);
    return code;
}

std::string FederationErrorTextOf(const ResultEvent& event)
{
    std::string text;
    zkwebtools::JsonReader(event.m_result).GetMemberString("iap_error_string", text);
    return text;
}

class FederationServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The back end outlives the fixture, so requests logged by an earlier test would otherwise
        // be counted in this one.
        backEnd.Reset();
        // SteppingClock moves 250 ms on each reading, whatever the real time; the clock is set
        // before any request is built.
        service.SetClock(&SteppingClock);
    }

    // The assertion is fatal to this helper alone: on failure it returns here and the calling test
    // goes on.
    void Initialize(const std::string& settings = FederationSettings())
    {
        ASSERT_EQ(service.Initialize("federation", settings.c_str()), 0);
    }
    // Executes one request as requester 4 and waits for its event, checking that both ids come
    // back in it. It uses EXPECT because a function that returns a value cannot use the fatal
    // ASSERT macros; if no event came, a default one is returned and the caller's checks run on
    // that.
    ResultEvent Run(const char* name = "get_contentlist")
    {
        uint32_t id = 0;
        EXPECT_EQ(service.ExecuteRequest(name, "", 4, id), 0);
        ResultEvent event;
        EXPECT_TRUE(UpdateUntilEvent(service, event));
        EXPECT_EQ(event.m_requestId, id);
        EXPECT_EQ(event.m_requesterId, 4u);
        return event;
    }
    // The paths the HTTPS listener was asked for, in order.
    std::vector<std::string> ServicePaths()
    {
        std::vector<std::string> paths;
        for (const zkwebtools::JsonReader& entry : backEnd.LogOf("ecomm")) {
            std::string path;
            entry.GetMemberString("path", path);
            paths.push_back(path);
        }
        return paths;
    }

    PurchaseBackEnd& backEnd = BackEnd();
    FederationCRMService service;
};

TEST_F(FederationServiceTest, TheLocatorIsAskedOnceAndForgottenWithTheClientId)
{
    Initialize();
    // The extra space and the final newline are deliberate content: they would be lost if the
    // service parsed the list and wrote it out again.
    backEnd.Control("/__content", R"({"body":"{\"items\": [1, 2]}\n"})");
    const ResultEvent first = Run();
    EXPECT_EQ(FederationErrorOf(first), 0);
    EXPECT_EQ(first.m_data, "{\"items\": [1, 2]}\n");  // handed on unchanged
    EXPECT_EQ(first.m_serviceName, "federation");
    EXPECT_EQ(backEnd.LogOf("bootstrap").size(), 1u);
    EXPECT_EQ(ServicePaths(), (std::vector<std::string>{"/locate/config", "/configs/users/me/iap"}));
    // The locator handed out by the bootstrap is kept as an https URL, here that of the "ecomm"
    // listener.
    EXPECT_EQ(service.GetLocatorUrl(), "https://127.0.0.1:" + std::to_string(backEnd.Port("ecomm")));

    // The second run adds no bootstrap lookup, but it repeats both HTTPS requests, taking the
    // paths from 2 to 4. The locator address is remembered, the answer to "/locate/config" is not.
    Run();
    EXPECT_EQ(backEnd.LogOf("bootstrap").size(), 1u);
    EXPECT_EQ(ServicePaths().size(), 4u);

    // The locator belongs to a client id, so changing the id drops it at once, before the next
    // request. That request then makes the second lookup and brings the HTTPS paths to 6.
    service.SetSetting("client_id", "client 2");
    EXPECT_TRUE(service.GetLocatorUrl().empty());
    Run();
    const std::vector<zkwebtools::JsonReader> lookups = backEnd.LogOf("bootstrap");
    ASSERT_EQ(lookups.size(), 2u);
    std::string path;
    lookups[1].GetMemberString("path", path);
    // The client id is a path segment here, so its space travels as "%20".
    EXPECT_EQ(path, "/config/client%202");
    EXPECT_EQ(ServicePaths().size(), 6u);
}

// Each case breaks one step of the exchange and expects that step's own code and text. A refused
// status and a successful answer with an empty body are told apart by their texts, though they
// share a code within a step.
TEST_F(FederationServiceTest, FailedStepsCarryTheirCodeAndText)
{
    struct Case {
        const char* what;
        const char* script;  // a /__script body, or empty
        int32_t code;
        const char* text;
    };
    // The codes follow the step: 0x80000000 for the locator exchange and a refused bootstrap,
    // 0x80000006 for the content list, and 0x80000002 when the bootstrap answers without the
    // address. The scripted bootstrap path has to match the encoded form of "client 1".
    const Case cases[] = {
        {"locator without data", R"({"path":"/locate/config","status":200,"body":""})",
         static_cast<int32_t>(0x80000000u), "Lurrow request didn't returned any data"},
        {"locator refuses", R"({"path":"/locate/config","status":503,"body":"busy"})",
         static_cast<int32_t>(0x80000000u), "Lurrow request failed"},
        {"content list missing", R"({"path":"/configs/users/me/iap","status":404,"body":"{}"})",
         static_cast<int32_t>(0x80000006u), "[get_contentlist] Http request failed"},
        {"content list empty", R"({"path":"/configs/users/me/iap","status":200,"body":""})",
         static_cast<int32_t>(0x80000006u), "[get_contentlist] Could not get request data"},
        {"bootstrap without locator", R"({"path":"/config/client%201","status":200,"body":"{\"crm_iap\":\"x\"}"})",
         kFederationInvalidArgument, "Quillet request didn't return lurrow address"},
        {"bootstrap refuses", R"({"path":"/config/client%201","status":404,"body":"{}"})",
         static_cast<int32_t>(0x80000000u), "Quillet request failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backEnd.Reset();
        // A new service has no locator yet. With a reused one the bootstrap cases would not reach
        // their scripted answer, because the lookup would be skipped.
        FederationCRMService fresh;
        ASSERT_EQ(fresh.Initialize("federation", FederationSettings().c_str()), 0);
        backEnd.Control("/__script", c.script);
        uint32_t id = 0;
        // A null data pointer is accepted as well as the empty string the other tests pass.
        ASSERT_EQ(fresh.ExecuteRequest("get_contentlist", nullptr, 1, id), 0);
        ResultEvent event;
        ASSERT_TRUE(UpdateUntilEvent(fresh, event));
        EXPECT_EQ(FederationErrorOf(event), c.code);
        EXPECT_EQ(FederationErrorTextOf(event), c.text);
        EXPECT_TRUE(event.m_data.empty());
    }
}

TEST_F(FederationServiceTest, WithoutATokenTheContentListIsNotAsked)
{
    Initialize(FederationSettings(R"("client_id":"client 1")"));
    // Installed after Initialize, so the lines checked below come from the request alone.
    LogLines lines;
    const ResultEvent event = Run();
    EXPECT_EQ(FederationErrorOf(event), static_cast<int32_t>(0x80003001u));
    EXPECT_EQ(FederationErrorTextOf(event), "[get_contentlist] Cannot start request wihtout access token");
    // The missing token is noticed when the content list request is prepared, after the locator
    // was already asked; the second path is therefore absent.
    EXPECT_EQ(ServicePaths(), std::vector<std::string>{"/locate/config"});
    EXPECT_EQ(lines.At(zkwebtools::kLogMajor), std::vector<std::string>{"Could not prepare [get_contentlist] request"});

    // A token with "+" and "/" travels percent-encoded.
    service.SetSetting("access_token", "a+b/c d");
    // A token set after Initialize is used by the next request, so the same service recovers
    // without being initialised again.
    EXPECT_EQ(FederationErrorOf(Run()), 0);
    const std::vector<zkwebtools::JsonReader> log = backEnd.LogOf("ecomm");
    std::string query;
    // The content list request is the last of a run, so it is the back of the log. In its query
    // "+" becomes "%2B", "/" becomes "%2F" and the space "%20".
    log.back().GetMemberString("query", query);
    EXPECT_EQ(query, "access_token=a%2Bb%2Fc%20d");
}

TEST_F(FederationServiceTest, SettingsAndUnknownRequests)
{
    LogLines lines;
    // These settings lack "client_id". The failed call leaves the service uninitialised, which is
    // what lets the valid Initialize further down succeed.
    EXPECT_EQ(service.Initialize("federation", FederationSettings(R"("access_token":"tok")").c_str()),
              kFederationInvalidArgument);
    EXPECT_FALSE(service.IsInitialized());
    ASSERT_FALSE(lines.At(zkwebtools::kLogMinor).empty());
    EXPECT_EQ(lines.At(zkwebtools::kLogMinor).back(),
              "FederationCRMService::CreationSettings parse failed [0x80000002] on : "
              "reader >> zkwebtools::JsonReader::ByName(\"client_id\", m_clientId)\n");
    EXPECT_EQ(service.Initialize("federation", "not json"), kFederationInvalidArgument);
    EXPECT_EQ(service.Initialize(nullptr, "{}"), kFederationInvalidArgument);

    Initialize();
    // Once initialised, a second Initialize is refused even with valid settings, and with a
    // different code from the one for bad arguments.
    EXPECT_EQ(service.Initialize("federation", FederationSettings().c_str()), static_cast<int32_t>(0x80000003u));
    EXPECT_TRUE(service.IsRequestSupported("get_contentlist"));
    EXPECT_FALSE(service.IsRequestSupported("get_product_list"));
    // A recognisable starting value: the refused call leaves the caller's id at 77, and the
    // failure event it queues carries that same 77.
    uint32_t id = 77;
    EXPECT_EQ(service.ExecuteRequest("get_product_list", "", 2, id), kFederationInvalidArgument);
    EXPECT_EQ(id, 77u);
    // The event is there without any Update, since the refusal is queued by ExecuteRequest itself.
    ASSERT_TRUE(service.HasEvent());
    EventHolder holder;
    ASSERT_EQ(service.PopEvent(holder), 0);
    const ResultEvent* event = holder.GetAs<ResultEvent>();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_requestId, 77u);
    EXPECT_EQ(FederationErrorOf(*event), kFederationInvalidArgument);
    EXPECT_EQ(FederationErrorTextOf(*event), "Invalid request name");
    EXPECT_EQ(service.CancelRequest(99), kFederationInvalidArgument);
}

TEST_F(FederationServiceTest, ARequestCancelledWhileLocatingEndsWithoutAnEvent)
{
    Initialize();
    Run();  // the locator is now known
    // The delay of 400 ms keeps the locator exchange open long enough to cancel the request in the
    // middle of it.
    backEnd.Control("/__script", R"({"path":"/locate/config","status":200,"body":"127.0.0.1:1","delay":400})");
    uint32_t id = 0;
    ASSERT_EQ(service.ExecuteRequest("get_contentlist", "", 1, id), 0);
    service.Update();  // starts the locator exchange
    // 50 ms is well short of the 400 ms delay, so the request is still pending when it is
    // cancelled.
    zkwebtools::Sleep(50);
    service.Update();
    ASSERT_TRUE(service.HasRequest(id));
    EXPECT_EQ(service.CancelRequest(id), 0);
    // Cancelling is followed by one update before the request is expected to be gone.
    service.Update();
    EXPECT_FALSE(service.HasRequest(id));
    // Fifty rounds of 10 ms make at least 500 ms, longer than the scripted delay, so a late answer
    // would have arrived and shown up as an event.
    for (int i = 0; i < 50; ++i) {
        service.Update();
        zkwebtools::Sleep(10);
    }
    EXPECT_FALSE(service.HasEvent());
}

// The store over its own four services, refreshing through the back end.
TEST(StoreServicesTest, TheStoreInitialisesItsOwnServicesAndRefreshesThroughTheBackEnd)
{
    PurchaseBackEnd& backEnd = BackEnd();
    // This test has no fixture, so it resets the shared back end itself.
    backEnd.Reset();
    Store store;
    // The argument replaces the default members, so the client id and the token must be given
    // again here.
    const std::string settings = FederationSettings(
        R"("QPR_shortcode":"ZKTR","app_version":"0.0.1","client_id":"client 1","access_token":"tok",)"
        R"("save_path":"icons/","ios_fake_billing_data":"catalogue.json","default_ruleset":"ios_ios_v2")");
    ASSERT_EQ(store.Initialize(settings), 0);
    EXPECT_EQ(store.GetDefaultRuleSetName(), "ios_ios_v2");
    ASSERT_EQ(store.Refresh(), 0);
    const uint64_t deadline = zkwebtools::GetTimeMs() + 10000;
    while (store.IsRefreshing() && zkwebtools::GetTimeMs() < deadline) {
        // The store is told that 33 ms passed while only about 2 ms are slept, so its own time
        // runs faster than the real deadline.
        store.Update(33);
        zkwebtools::Sleep(2);
    }
    EXPECT_FALSE(store.IsRefreshing());
    // The content list was asked of the back end with the token.
    bool asked = false;
    for (const zkwebtools::JsonReader& entry : backEnd.LogOf("ecomm")) {
        std::string path;
        entry.GetMemberString("path", path);
        asked = asked || path == "/configs/users/me/iap";
    }
    EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace iap::test
