/*
 * Drives ZKEcommCRMService against a loopback back end and checks both ends of an exchange: the
 * request as the listener recorded it and the result event the caller gets back. A test
 * initialises the service, scripts answers through Control where it needs them, starts a request
 * by name and pumps updates until the event arrives. Seen expects exactly one logged request, so a
 * test that reads it after several requests resets the back end in between. The last two tests
 * cover requests that must not arrive: input that cannot be sent, and listeners that fail peer
 * verification.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLines.h"
#include "PurchaseBackEnd.h"
#include "RecordJson.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/JsonReader.h"

namespace iap::test {
namespace {

// A transaction the store would hand over, with its item and receipt.
const std::string kPaidTransaction =
    R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"",)"
    R"("payment_state":1,"process_count":0,"seconds_before_transaction":0,"timestamp":"1700000000",)"
    R"("transaction_state":0,"transaction_time":"","item_id":"coins_5","transaction_receipt":"r+1/="})";

// Lets the cases show the JSON inside cinfo as plain text. The trailing newline in that JSON is
// part of what gets encoded, so dropping it from a case changes the expected form.
std::string Base64Of(const std::string& text)
{
    std::string out;
    zkwebtools::Base64Encode(text.data(), text.size(), out, 0);
    return out;
}

// The requests as the back end saw them, the service learnt the address
// already (so the e-commerce listener's log holds only the request).
class EcommRequestTest : public testing::Test {
protected:
    void SetUp() override { backEnd.Reset(); }

    // extraMembers is JSON text for further settings, "key":value pairs without braces. A failed
    // ASSERT leaves only this helper, so the calling test still runs on.
    void Initialize(const std::string& extraMembers = "")
    {
        // The waiting time checked in VerifyAnswers depends on this clock; with real time the
        // logged figure would vary from run to run.
        service.SetClock(&SteppingClock);
        ASSERT_EQ(service.Initialize("ecomm", EcommSettings(extraMembers).c_str()), 0);
    }
    // Starts one request as requester 3 and updates the service until its event is there. A 0 from
    // ExecuteRequest means only that the request was taken; a failure found later is in the event.
    // The checks are EXPECTs because gtest's ASSERTs cannot be used in a function that returns a
    // value, so after a failure the caller may get a default event.
    ResultEvent Run(const char* name, const std::string& data)
    {
        uint32_t id = 0;
        EXPECT_EQ(service.ExecuteRequest(name, data.c_str(), 3, id), 0);
        ResultEvent event;
        EXPECT_TRUE(UpdateUntilEvent(service, event));
        return event;
    }
    // The one request the e-commerce listener saw: one of its texts.
    std::string Seen(const char* member)
    {
        // A leftover entry from an earlier request fails the count. With no entry at all the
        // result is empty text, so the caller's comparison fails instead of the index going out of
        // range.
        const std::vector<zkwebtools::JsonReader> entries = backEnd.LogOf("ecomm");
        EXPECT_EQ(entries.size(), 1u);
        std::string text;
        if (!entries.empty()) {
            entries[0].GetMemberString(member, text);
        }
        return text;
    }
    // Gives a member back as JSON text, not as a plain value, so expectations need the writer's
    // trailing newline: a state of 3 reads "3\n".
    static std::string Member(const std::string& json, const char* name)
    {
        zkwebtools::JsonWriter writer;
        writer.SetValue(zkwebtools::JsonReader(json).GetMember(name).GetValue());
        return writer.ToString();
    }

    // The back end comes by reference from a shared accessor and is reset in SetUp, whereas the
    // service is new for each test, so an address learnt in one test is not known in the next.
    PurchaseBackEnd& backEnd = BackEnd();
    ZKEcommCRMService service;
};

TEST_F(EcommRequestTest, FormsAndHeadersOfEachKind)
{
    // The plus sign makes escaping visible: tok+1 must arrive as tok%2B1, since a bare plus in a
    // form means a space.
    Initialize(R"("access_token":"tok+1")");
    const std::string endInput = kPaidTransaction;
    struct Case {
        const char* name;
        std::string data;
        std::string method;
        std::string form;
        std::string query;
    };
    // The item is parsed and written again, so {"qty":5,"id":"coins"} is encoded with id first,
    // and a missing item becomes null. Receipts go out as they are, r+1/= unescaped, unlike the
    // token. End and verify send shop=ios although the transaction's billing_name is card. The
    // limitation check takes the first billing method of the first item, shop1 here, and is still
    // sent with an empty shop when its input is not JSON.
    const Case cases[] = {
        {"pre_buy_registration", R"({"billing":{"name":"card"},"item":{"qty":5,"id":"coins"}})", "POST",
         "action=pre_transaction&shop=card&token=tok%2B1&cinfo=" + Base64Of("{\"id\":\"coins\",\"qty\":5}\n") +
             "&federation_offline=1&fcid=client%201",
         ""},
        {"pre_buy_registration", R"({"billing":{}})", "POST",
         "action=pre_transaction&shop=&token=tok%2B1&cinfo=" + Base64Of("null\n") +
             "&federation_offline=1&fcid=client%201",
         ""},
        {"end_transaction", endInput, "POST",
         "action=end_transaction&shop=ios&token=tok%2B1&content_id=coins_5&rdata=r+1/=&fcid=client%201"
         "&federation_offline=1",
         ""},
        {"verify_transaction", kPaidTransaction, "POST",
         "action=transaction&shop=ios&token=tok%2B1&inc_pre=1&fcid=client%201&cid=coins_5&rdata=r+1/="
         "&federation_offline=1",
         ""},
        {"check_limitations", R"({"items":[{"billing_methods":[{"name":"shop1"},{"name":"shop2"}]}]})", "GET", "",
         "action=check_limit&shop=shop1"},
        {"check_limitations", "not JSON", "GET", "", "action=check_limit&shop="},
    };
    // Learns the e-commerce address before the table starts; the Reset in the loop then drops this
    // request from the log.
    Run("check_limitations", "{}");
    for (const Case& c : cases) {
        // The inner parentheses make a std::string first; without them this would add two char
        // pointers, which does not compile.
        SCOPED_TRACE(c.name + (" " + c.data));
        backEnd.Reset();
        Run(c.name, c.data);
        EXPECT_EQ(Seen("method"), c.method);
        EXPECT_EQ(Seen("path"), "/partners/crm/");
        EXPECT_EQ(Seen("form"), c.form);
        EXPECT_EQ(Seen("query"), c.query);
        const zkwebtools::JsonReader headers = backEnd.LogOf("ecomm")[0].GetMember("headers");
        std::string app;
        std::string version;
        headers.GetMemberString("X-App", app);
        headers.GetMemberString("X-App-Version", version);
        EXPECT_EQ(app, "qpr1");
        EXPECT_EQ(version, "1.2.3");
    }
}

TEST_F(EcommRequestTest, TheFederationBlockNamesWhatIsSet)
{
    // No access token is set here. The credential holds a colon, an at sign and a space, which
    // must come out as %3A, %40 and %20.
    Initialize(R"("device_uuid":"dev-1","federation_credential":"user:p@ss word")");
    backEnd.Control("/__paid", R"({"receipt":"r+1/="})");
    Run("verify_transaction", kPaidTransaction);
    // Comparing from the block's first member to the end of the form also checks that nothing
    // follows it.
    const std::string form = Seen("form");
    EXPECT_EQ(form.substr(form.find("&federation_offline")),
              "&federation_offline=1&device_id=dev-1&federation_credentials=user%3Ap%40ss%20word");
}

TEST_F(EcommRequestTest, VerifyAnswers)
{
    Initialize();
    backEnd.Control("/__paid", R"({"receipt":"r+1/=","info":{"coins":5},"extra":{"bonus":"x"}})");
    // Created before the request so that the lines logged while it runs can be read afterwards.
    LogLines log;
    const ResultEvent delivered = Run("verify_transaction", kPaidTransaction);
    EXPECT_EQ(delivered.m_result, "{\"iap_error\":0}\n");
    // The paid answer moves the state from 0 to 3 and the count from 0 to 1, and joins info and
    // extra into one item: {"coins":5} and {"bonus":"x"} become {"coins":5,"bonus":"x"}. The
    // transaction's other members, such as item_id, are kept.
    const std::string expected =
        Compact(WithMember(WithMember(WithMember(kPaidTransaction, "transaction_state", "3"), "process_count", "1"),
                           "item", R"({"coins":5,"bonus":"x"})"));
    EXPECT_EQ(delivered.m_data, expected);
    // Read once when built and once when answered, 250 ms apart.
    const std::vector<std::string> lines = log.At(zkwebtools::kLogVerbose);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "\"Details\":\"[CRM] Waiting time for verifying the transaction : 0.250 seconds\""),
              lines.end());

    struct Case {
        const char* name;
        std::string body;
        int32_t code;
        const char* state;
    };
    // An answer that parses but does not say it is paid leaves the transaction in state 1 without
    // an error, and a missing status counts the same as pending. Only the unreadable body gives an
    // error and state -3.
    const Case cases[] = {
        {"pending", R"({"status":"pending","info":""})", 0, "1"},
        {"no status", R"({"info":"x"})", 0, "1"},
        {"not JSON", "<html>", static_cast<int32_t>(0x80001006u), "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is itself JSON text and has to sit inside the control message as a string, so
        // the writer adds the quotes and escapes. The newline it appends is harmless white space
        // there.
        zkwebtools::JsonWriter body;
        body.SetString(c.body);
        backEnd.Control("/__script", R"({"path":"/partners/crm/","body":)" + body.ToString() + "}");
        const ResultEvent event = Run("reprocess_transaction", kPaidTransaction);
        // Starts at 1 so that a result without iap_error cannot pass for success.
        int32_t code = 1;
        zkwebtools::JsonReader(event.m_result).GetMember("iap_error").GetInt(code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Member(event.m_data, "transaction_state"), std::string(c.state) + "\n");
        EXPECT_EQ(Member(event.m_data, "process_count"), "1\n");
    }
}

TEST_F(EcommRequestTest, PreBuyAndEndStatuses)
{
    Initialize();
    const std::string input = R"({"billing":{"name":"card"},"item":{"id":"coins"}})";
    struct Case {
        const char* request;
        const char* body;
        const char* result;
        std::string data;
    };
    // The status must be the text "1": the number 1 counts as an unreadable answer, -2147479546 or
    // 0x80001006, while another text gives -2147479549 or 0x80001003. The two messages differ only
    // in the final full stop. A limitation check does not look into its answer and hands back any
    // of these bodies, even an empty one.
    const Case cases[] = {
        {"pre_buy_registration", R"({\"status\":\"1\"})", R"({"iap_error":0})", input},
        {"pre_buy_registration", R"({\"status\":\"2\"})",
         R"({"iap_error":-2147479549,"iap_error_string":"[pre_buy_registration] Ecomm response failed to parse."})",
         ""},
        {"pre_buy_registration", R"({\"status\":1})",
         R"({"iap_error":-2147479546,"iap_error_string":"[pre_buy_registration] Ecomm response failed to parse"})", ""},
        {"end_transaction", R"({\"status\":\"1\"})", R"({"iap_error":0})", kPaidTransaction},
        {"end_transaction", R"({\"status\":\"0\"})",
         R"({"iap_error":-2147479549,"iap_error_string":"[end_transaction] Ecomm response failed to parse."})", ""},
        {"end_transaction", "nope",
         R"({"iap_error":-2147479546,"iap_error_string":"[end_transaction] Ecomm response failed to parse"})", ""},
        {"check_limitations", "nope", R"({"iap_error":0})", "nope"},
        {"check_limitations", "", R"({"iap_error":0})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " " + c.body);
        // The bodies are pasted in without a writer, which is why the table already carries
        // backslashes before their quotes.
        backEnd.Control("/__script", std::string(R"({"path":"/partners/crm/","body":")") + c.body + "\"}");
        const bool isEnd = std::string(c.request) == "end_transaction";
        const ResultEvent event = Run(c.request, isEnd ? kPaidTransaction : input);
        EXPECT_EQ(event.m_result, Compact(c.result));
        EXPECT_EQ(event.m_data, c.data);
    }
}

TEST_F(EcommRequestTest, InputThatCannotBeSentNeverGoesOut)
{
    Initialize();
    // Gets the address lookup done, so that the cases below fail because of their input and not
    // for want of an address.
    Run("check_limitations", "{}");
    backEnd.Reset();
    struct Case {
        const char* request;
        std::string data;
        const char* text;
        std::string eventData;
    };
    const std::string noReceipt = WithMember(kPaidTransaction, "transaction_receipt", "");
    // WithMember takes JSON text, so "7" makes item_id a number, which is refused just like an
    // empty one. The failed verify still counts as an attempt, its process_count going from 0 to
    // 1, while the unreadable pre-buy input yields a record of defaults with a count of 0. An
    // empty eventData means the data is not compared in full.
    const Case cases[] = {
        {"verify_transaction", noReceipt, "[verify_transaction] Could not get receipt data from input data",
         Compact(
             WithMember(WithMember(WithMember(WithMember(noReceipt, "process_count", "1"), "transaction_state", "-1"),
                                   "error", "-2147483646"),
                        "error_string", R"("[verify_transaction] Could not get receipt data from input data")"))},
        {"verify_transaction", WithMember(kPaidTransaction, "item_id", "7"),
         "[verify_transaction] Could not get item id from input data", ""},
        {"end_transaction", WithMember(kPaidTransaction, "item_id", ""),
         "[end_transaction] Could not get item id from input data", ""},
        {"end_transaction", "not JSON", "[end_transaction] Could not parse request input data", ""},
        {"pre_buy_registration", "not JSON", "[pre_buy_registration] Could not parse request input data",
         Compact(R"({"billing_name":"","billing_type":"","error":-2147483646,"error_message":"",)"
                 R"("error_string":"[pre_buy_registration] Could not parse request input data","item":null,)"
                 R"("payment_state":-1,"process_count":0,"seconds_before_transaction":0,"timestamp":"",)"
                 R"("transaction_state":-1,"transaction_time":""})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogLines log;
        const ResultEvent event = Run(c.request, c.data);
        // The message is quoted by the writer, and the substr below cuts off the newline it adds
        // so that the closing brace can follow.
        zkwebtools::JsonWriter text;
        text.SetString(c.text);
        EXPECT_EQ(event.m_result, "{\"iap_error\":-2147483646,\"iap_error_string\":" +
                                      text.ToString().substr(0, text.ToString().size() - 1) + "}\n");
        if (!c.eventData.empty()) {
            EXPECT_EQ(event.m_data, c.eventData);
        }
        EXPECT_EQ(Member(event.m_data, "transaction_state"), "-1\n");
        // The same text must also reach the log as a whole line of its own at the major level.
        const std::vector<std::string> major = log.At(zkwebtools::kLogMajor);
        EXPECT_NE(std::find(major.begin(), major.end(), c.text), major.end());
    }
    // The log was last reset before the loop, so this one count covers all the cases.
    EXPECT_EQ(backEnd.LogOf("ecomm").size(), 0u);
}

TEST_F(EcommRequestTest, PeersThatFailVerificationGetNothing)
{
    for (const char* listener : {"other", "wrong"}) {
        SCOPED_TRACE(listener);
        backEnd.Reset();
        // The lookup itself succeeds and hands out the address of the listener under test, so the
        // failure can only come on the connection that would carry the receipt.
        backEnd.Control("/__crm_iap", R"({"crm_iap":")" + backEnd.EcommUrl(listener) + "\"}");
        // A service of its own per listener, because a learnt address is kept and the second
        // listener would not be tried.
        ZKEcommCRMService alone;
        alone.SetClock(&SteppingClock);
        ASSERT_EQ(alone.Initialize("ecomm", EcommSettings().c_str()), 0);
        uint32_t id = 0;
        ASSERT_EQ(alone.ExecuteRequest("verify_transaction", kPaidTransaction.c_str(), 3, id), 0);
        ResultEvent event;
        ASSERT_TRUE(UpdateUntilEvent(alone, event));
        int32_t code = 0;
        zkwebtools::JsonReader(event.m_result).GetMember("iap_error").GetInt(code);
        // The library's code for a peer that fails verification: its
        // general failure (libcurl's verification result has no code of its
        // own); the text tells it from an answer.
        EXPECT_EQ(code, zkwebtools::kResultError) << std::hex << code;
        // The request name in brackets places the failure after the lookup; a lookup that cannot
        // connect reports "Quillet connection failed" instead.
        std::string text;
        zkwebtools::JsonReader(event.m_result).GetMemberString("iap_error_string", text);
        EXPECT_EQ(text, "[verify_transaction] Connection failed");
        EXPECT_EQ(backEnd.LogOf(listener).size(), 0u);
        EXPECT_EQ(backEnd.LogOf("ecomm").size(), 0u);
    }
}

}  // namespace
}  // namespace iap::test
