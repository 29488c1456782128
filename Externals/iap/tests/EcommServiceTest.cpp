/*
 * Checks how ZKEcommCRMService finds the e-commerce address and how its requests end. The first
 * request asks the bootstrap listener for the address and then goes on to the e-commerce listener;
 * once an address is known, later requests skip the lookup. The tests tell these paths apart by
 * counting entries in the two listeners' logs, and read the outcome from the event's result and
 * data. Further cases cover error answers, cancelling, and shutting down with work still running.
 */
#include <gtest/gtest.h>

#include <string>

#include "PurchaseBackEnd.h"
#include "RecordJson.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Time.h"

namespace iap::test {
namespace {

// Reported when the lookup is answered with a 404 or with an empty body. The cast is there because
// the hex literal is unsigned; as int32_t the value is -2147483648, the form it takes in the JSON.
constexpr int32_t kLookupRefused = static_cast<int32_t>(0x80000000u);

// The service against the loopback back end, its log forgotten first.
class EcommServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Clears earlier log entries and scripted answers, without which the exact counts in the
        // tests would not hold.
        backEnd.Reset();
        service.SetClock(&SteppingClock);
    }

    // extraMembers is spliced into the settings as JSON text, so a string value needs its own
    // quotes.
    void Initialize(const std::string& extraMembers = "")
    {
        ASSERT_EQ(service.Initialize("ecomm", EcommSettings(extraMembers).c_str()), 0);
    }
    // Starts a request and waits for its event.
    static ResultEvent Run(ZKEcommCRMService& on, const char* name, const char* data)
    {
        // The service is a parameter because the failed-lookup test makes a new one for each case.
        // The id handed out by ExecuteRequest must come back in the event, since that is how a
        // caller matches the two.
        uint32_t id = 0;
        EXPECT_EQ(on.ExecuteRequest(name, data, 3, id), 0);
        ResultEvent event;
        EXPECT_TRUE(UpdateUntilEvent(on, event));
        EXPECT_EQ(event.m_requestId, id);
        return event;
    }
    ResultEvent CheckLimitations() { return Run(service, "check_limitations", "{}"); }
    static int32_t ErrorOf(const ResultEvent& event)
    {
        // A result without iap_error reads as 1, so it cannot be mistaken for success.
        int32_t code = 1;
        zkwebtools::JsonReader(event.m_result).GetMember("iap_error").GetInt(code);
        return code;
    }
    static std::string ErrorTextOf(const ResultEvent& event)
    {
        // Stays empty when the result has no error text, as in the successful {"iap_error":0}.
        std::string text;
        zkwebtools::JsonReader(event.m_result).GetMemberString("iap_error_string", text);
        return text;
    }
    // The client id is part of the path, its space escaped as %20.
    std::string ConfigPath() const { return "/config/client%201"; }

    PurchaseBackEnd& backEnd = BackEnd();
    ZKEcommCRMService service;
};

TEST_F(EcommServiceTest, LooksTheAddressUpOnceAndThenGoesStraightThere)
{
    Initialize();
    const ResultEvent first = CheckLimitations();
    EXPECT_EQ(first.m_result, "{\"iap_error\":0}\n");
    // The answer's body comes back untouched: the space after the colon would be gone had it been
    // parsed and written again.
    EXPECT_EQ(first.m_data, R"({"enabled": true})");
    EXPECT_EQ(first.m_requesterId, 3u);
    EXPECT_EQ(service.GetEcommUrl(), backEnd.EcommUrl());

    const std::vector<zkwebtools::JsonReader> lookups = backEnd.LogOf("bootstrap");
    ASSERT_EQ(lookups.size(), 1u);
    std::string path;
    lookups[0].GetMemberString("path", path);
    EXPECT_EQ(path, ConfigPath());

    CheckLimitations();
    // After two requests there is still one lookup but two e-commerce entries, so the second
    // request went straight to the learnt address.
    EXPECT_EQ(backEnd.LogOf("bootstrap").size(), 1u);
    EXPECT_EQ(backEnd.LogOf("ecomm").size(), 2u);
}

TEST_F(EcommServiceTest, FailedLookupsFailTheRequestAndTheNextOneLooksUpAgain)
{
    struct Case {
        const char* name;
        const char* control;
        std::string body;
        int32_t code;
        const char* text;
    };
    const std::string config = ConfigPath();
    // A 404 and an empty body share one code and differ only in text. A body that is not JSON
    // gives 0x80001006, and an address that is missing or not a string gives 0x80000002.
    const Case cases[] = {
        {"404", "/__script", R"({"path":")" + config + R"(","status":404,"body":"{}"})", kLookupRefused,
         "Quillet request failed"},
        {"empty body", "/__script", R"({"path":")" + config + R"(","status":200,"body":""})", kLookupRefused,
         "Quillet request didn't returned any data"},
        {"not JSON", "/__script", R"({"path":")" + config + R"(","status":200,"body":"nope"})",
         static_cast<int32_t>(0x80001006u), "Quillet request failed to parse"},
        {"no crm_iap", "/__crm_iap", "{}", static_cast<int32_t>(0x80000002u),
         "Quillet request didn't return ecommerce address"},
        {"crm_iap not text", "/__script", R"({"path":")" + config + R"(","body":"{\"crm_iap\":5}"})",
         static_cast<int32_t>(0x80000002u), "Quillet request didn't return ecommerce address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A service of its own per case: the address, once learnt, stays.
        ZKEcommCRMService fresh;
        fresh.SetClock(&SteppingClock);
        ASSERT_EQ(fresh.Initialize("ecomm", EcommSettings().c_str()), 0);
        // The reset has to come before Control, since it also clears scripted answers.
        backEnd.Reset();
        backEnd.Control(c.control, c.body);
        const ResultEvent failed = Run(fresh, "check_limitations", "{}");
        EXPECT_EQ(ErrorOf(failed), c.code);
        EXPECT_EQ(ErrorTextOf(failed), c.text);
        // The limitation check's failure record.
        int32_t state = 0;
        zkwebtools::JsonReader(failed.m_data).GetMember("transaction_state").GetInt(state);
        EXPECT_EQ(state, -1);
        // No address is kept from a failed lookup, which is what lets the next request try again.
        EXPECT_EQ(fresh.GetEcommUrl(), "");
        EXPECT_EQ(backEnd.LogOf("ecomm").size(), 0u);

        // Removes the fault and empties the log, so the single lookup counted below is the
        // retry's. The same service then succeeds without being initialised anew.
        backEnd.Reset();
        EXPECT_EQ(ErrorOf(Run(fresh, "check_limitations", "{}")), 0);
        EXPECT_EQ(backEnd.LogOf("bootstrap").size(), 1u);
        EXPECT_EQ(fresh.GetEcommUrl(), backEnd.EcommUrl());
    }
}

TEST_F(EcommServiceTest, AnEmptyAddressEndsTheRequestWithTheLookupsResult)
{
    Initialize();
    // An empty string is a well-formed answer, so the lookup reports 0 and the request ends with
    // that code although nothing was sent to the e-commerce listener. Callers cannot tell this
    // from a real success by the code alone.
    backEnd.Control("/__crm_iap", R"({"crm_iap":""})");
    const ResultEvent event = CheckLimitations();
    EXPECT_EQ(ErrorOf(event), 0);
    EXPECT_EQ(service.GetEcommUrl(), "");
    EXPECT_EQ(backEnd.LogOf("ecomm").size(), 0u);
    // With null the back end gives its own address again. The empty one was not kept as learnt, so
    // this request makes the second lookup and then reaches the e-commerce listener.
    backEnd.Control("/__crm_iap", R"({"crm_iap":null})");
    CheckLimitations();
    EXPECT_EQ(backEnd.LogOf("bootstrap").size(), 2u);
    EXPECT_EQ(backEnd.LogOf("ecomm").size(), 1u);
}

TEST_F(EcommServiceTest, AConfiguredDefaultAddressIsUsedAfterAFailedLookup)
{
    Initialize(R"("crm_ecomm_default_url":")" + backEnd.EcommUrl() + "\"");
    backEnd.Control("/__script", R"({"path":")" + ConfigPath() + R"(","status":404})");
    // The default does not rescue the request whose lookup failed; that one still ends with the
    // lookup's error. It only becomes the address for the requests after it, which is why there is
    // one lookup and one e-commerce entry at the end.
    const ResultEvent failed = CheckLimitations();
    EXPECT_EQ(ErrorOf(failed), kLookupRefused);
    EXPECT_EQ(service.GetEcommUrl(), backEnd.EcommUrl());
    EXPECT_EQ(ErrorOf(CheckLimitations()), 0);
    EXPECT_EQ(backEnd.LogOf("bootstrap").size(), 1u);
    EXPECT_EQ(backEnd.LogOf("ecomm").size(), 1u);
}

TEST_F(EcommServiceTest, ABootstrapThatIsNotThereFailsWithTheLibrarysCode)
{
    // Port 9 on the loopback: nothing listens there.
    ASSERT_EQ(service.Initialize("ecomm", WithMember(EcommSettings(), "crm_bootstrap_port", "9").c_str()), 0);
    // No connection means no status to judge, so the web library's own code is passed on, and the
    // text says "connection failed" where a refused answer says "request failed".
    const ResultEvent event = CheckLimitations();
    EXPECT_EQ(ErrorOf(event), zkwebtools::kResultConnectFailed);
    EXPECT_EQ(ErrorTextOf(event), "Quillet connection failed");
}

TEST_F(EcommServiceTest, ErrorAnswers)
{
    struct Case {
        const char* name;
        std::string script;
        std::string result;
        std::string data;
    };
    const char* input = R"({"billing":{"name":"card"},"item":{"id":"coins"}})";
    // The record for a described refusal starts from defaults and takes the answer's fields: code
    // 12 as error, code_str as error_string, message as error_message, and the next transaction's
    // time and seconds. Nothing of the request's input is in it.
    const std::string refused = R"({"billing_name":"","billing_type":"","error":12,"error_message":"come back",)"
                                R"("error_string":"limit reached","payment_state":-1,"process_count":0,)"
                                R"("seconds_before_transaction":30,"timestamp":"","transaction_state":-1,)"
                                R"("transaction_time":"12:00"})";
    // A 500 and an unreadable 403 hand the input back unchanged. A readable 403 gives -2147479550
    // and the record instead; without a code, the record's error falls back to that same number
    // and ecomm_error is left out. A code of the wrong type makes the whole answer unreadable.
    const Case cases[] = {
        {"500", R"({"path":"/partners/crm/","status":500,"body":"down"})",
         R"({"iap_error":-2147479547,"iap_error_string":"[pre_buy_registration] Internal Server Error"})", input},
        {"403 with a description",
         R"({"path":"/partners/crm/","status":403,"body":"{\"code\":12,\"code_str\":\"limit reached\",)"
         R"(\"message\":\"come back\",\"next_transaction_time\":\"12:00\",)"
         R"(\"seconds_before_next_transaction\":30}"})",
         R"({"iap_error":-2147479550,"iap_error_string":"limit reached","ecomm_error":12,)"
         R"("ecomm_error_string":"limit reached","ecomm_error_message":"come back",)"
         R"("ecomm_transaction_time":"12:00","ecomm_transaction_seconds":30})",
         Compact(refused)},
        {"403 without a code", R"({"path":"/partners/crm/","status":403,"body":"{\"code_str\":\"no\"}"})",
         R"({"iap_error":-2147479550,"iap_error_string":"no","ecomm_error_string":"no"})",
         Compact(R"({"billing_name":"","billing_type":"","error":-2147479550,"error_message":"",)"
                 R"("error_string":"no","payment_state":-1,"process_count":0,"seconds_before_transaction":0,)"
                 R"("timestamp":"","transaction_state":-1,"transaction_time":""})")},
        {"403 not JSON", R"({"path":"/partners/crm/","status":403,"body":"<html>"})",
         R"({"iap_error":-2147479546,"iap_error_string":"[pre_buy_registration] Failed to parse ecomm response"})",
         input},
        {"403 code not a number", R"({"path":"/partners/crm/","status":403,"body":"{\"code\":\"x\"}"})",
         R"({"iap_error":-2147479546,"iap_error_string":"[pre_buy_registration] Failed to parse ecomm response"})",
         input},
    };
    Initialize();
    // Learns the address first, so that each scripted answer meets the pre-buy request directly.
    CheckLimitations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backEnd.Reset();
        backEnd.Control("/__script", c.script);
        const ResultEvent event = Run(service, "pre_buy_registration", input);
        EXPECT_EQ(event.m_result, Compact(c.result));
        EXPECT_EQ(event.m_data, c.data);
    }
}

TEST_F(EcommServiceTest, CancelledRequestsGoWithoutAnEvent)
{
    Initialize();
    CheckLimitations();
    // The delay keeps the answer away long enough for the request to be still running when it is
    // cancelled.
    backEnd.Control("/__script", R"({"path":"/partners/crm/","delay":3000,"body":"{}"})");
    uint32_t id = 0;
    ASSERT_EQ(service.ExecuteRequest("check_limitations", "{}", 3, id), 0);
    EXPECT_TRUE(service.HasRequest(id));
    service.Update();
    service.Update();
    // Cancelling only marks the request: it is still listed afterwards, and the next Update
    // removes it without posting an event.
    EXPECT_EQ(service.CancelRequest(id), 0);
    EXPECT_TRUE(service.HasRequest(id));
    service.Update();
    EXPECT_FALSE(service.HasRequest(id));
    EXPECT_FALSE(service.HasEvent());
    // Once removed, the id is unknown, and cancelling it again is a bad argument.
    EXPECT_EQ(service.CancelRequest(id), static_cast<int32_t>(0x80000002u));
}

TEST_F(EcommServiceTest, ShutdownWithRunningRequestsPostsNothing)
{
    Initialize();
    backEnd.Control("/__script", R"({"path":"/partners/crm/","delay":3000,"body":"{}"})");
    uint32_t id = 0;
    ASSERT_EQ(service.ExecuteRequest("check_limitations", "{}", 3, id), 0);
    // A transaction in state 2 has already ended, so this request is answered without the back end
    // and leaves an event waiting, while the check before it still needs the network. It also
    // overwrites id, so the first request is covered only by the count at the end.
    ASSERT_EQ(service.ExecuteRequest("end_transaction", R"({"transaction_state":2})", 3, id), 0);
    for (int i = 0; i < 5; ++i) {
        service.Update();
    }
    EXPECT_TRUE(service.HasEvent());
    // Real time is measured here, not the service's stepping clock. The limit of 2500 ms lies
    // below the scripted delay of 3000 ms, so a Shutdown that waited for the delayed answer would
    // fail.
    const uint64_t before = zkwebtools::GetTimeMs();
    EXPECT_EQ(service.Shutdown(0), 0);
    EXPECT_LT(zkwebtools::GetTimeMs() - before, 2500u);
    // Shutdown drops the event that was already waiting too, so events that matter have to be
    // popped before it.
    EXPECT_FALSE(service.HasEvent());
    EXPECT_FALSE(service.HasRequest(id));
    EXPECT_EQ(service.GetRequestCount(), 0u);
}

}  // namespace
}  // namespace iap::test
