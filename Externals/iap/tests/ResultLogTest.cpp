/*
 * Checks how results, request and response records and messages of a purchase library become
 * return codes, JSON text and log lines. Most tests run a table of cases through one call and
 * compare the outcome with literal text, so wording, key order and line feeds all count. LogLines
 * gathers what is logged while it is in scope, so it is made before the call under test. Text
 * built by LogRequest and LogResponse is later passed to Log, which masks secret values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogLines.h"
#include "iap/PurchaseLog.h"
#include "iap/Result.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace {

using iap::test::LogLines;

// A failed read shows in the return code, in the fields left unset and in one log line naming the
// member that failed. Members are read in order, so a bad iap_error_string leaves the code already
// read, as in the case that keeps 2 and returns 0x80000002.
TEST(ResultLogTest, ResultsReadTheirCodeAndOptionalText)
{
    struct Case {
        const char* json;
        int32_t code;
        int32_t errorCode;
        const char* errorString;  // null: unset
        std::vector<std::string> lines;
    };
    // What m_errorCode holds until a read succeeds, -2147483648 as a signed number; 0 could not
    // mark this state because the first case reads it as a real code.
    const int32_t unset = static_cast<int32_t>(0x80000000u);
    // An optional text that is absent or null stays unset, while an empty string counts as set. A
    // missing iap_error and a member of the wrong type both give 0x80000002; empty text gives
    // 0x80000003.
    const Case cases[] = {
        {R"({"iap_error":0})", 0, 0, nullptr, {}},
        {R"({"iap_error":-5,"iap_error_string":"refused"})", 0, -5, "refused", {}},
        {R"({"iap_error":1,"iap_error_string":null})", 0, 1, nullptr, {}},
        {R"({"iap_error":1,"iap_error_string":""})", 0, 1, "", {}},
        {R"({})",
         static_cast<int32_t>(0x80000002u),
         unset,
         nullptr,
         {"Result parse failed [0x80000002] on : reader >> zkwebtools::JsonReader::ByName(\"iap_error\", "
          "m_errorCode)\n"}},
        {R"({"iap_error":2,"iap_error_string":5})",
         static_cast<int32_t>(0x80000002u),
         2,
         nullptr,
         {"Result parse failed [0x80000002] on : reader >> zkwebtools::JsonReader::ByName(\"iap_error_string\", "
          "m_errorString)\n"}},
        {R"({"iap_error":"0"})",
         static_cast<int32_t>(0x80000002u),
         unset,
         nullptr,
         {"Result parse failed [0x80000002] on : reader >> zkwebtools::JsonReader::ByName(\"iap_error\", "
          "m_errorCode)\n"}},
        {"",
         static_cast<int32_t>(0x80000003u),
         unset,
         nullptr,
         {"Result parse failed [0x80000003] on : reader >> zkwebtools::JsonReader::ByName(\"iap_error\", "
          "m_errorCode)\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LogLines log;
        iap::Result result;
        EXPECT_EQ(result.read(zkwebtools::JsonReader(std::string(c.json))), c.code);
        EXPECT_EQ(result.m_errorCode, c.errorCode);
        EXPECT_EQ(result.m_errorString.IsSet(), c.errorString != nullptr);
        if (c.errorString != nullptr) {
            EXPECT_EQ(result.m_errorString.Get(), c.errorString);
        }
        EXPECT_EQ(log.lines, c.lines);
        EXPECT_EQ(log.At(zkwebtools::kLogMinor).size(), c.lines.size());
    }

    zkwebtools::JsonWriter fresh;
    EXPECT_EQ(iap::Result().write(fresh), 0);
    EXPECT_EQ(fresh.ToString(), "{\"iap_error\":-2147483648}\n");
    iap::Result filled;
    filled.m_errorCode = 0;
    filled.m_errorString.Set("");
    // This field has no member in the written JSON, so it does not survive writing a result and
    // reading it back.
    filled.m_errorMessage.Set("not written");
    zkwebtools::JsonWriter writer;
    filled.write(writer);
    EXPECT_EQ(writer.ToString(), "{\"iap_error\":0,\"iap_error_string\":\"\"}\n");
}

// LogRequest takes the next number and LogResponse repeats the latest one, so the four calls here
// give 0, 1, 2 and 2.
TEST(ResultLogTest, RequestAndResponseRecordsAreNumbered)
{
    iap::PurchaseLog log;
    std::string text;
    // No request has been logged yet, hence number 0. The empty type is still written, unlike the
    // empty payload and headers of the request that follows.
    log.LogResponse(text, "early", "");
    EXPECT_EQ(text, "{\"raw_response\":\"early\",\"requestID\":0,\"response_type\":\"\"}\n");
    log.LogRequest(text, "http://127.0.0.1/list", "", "GET", "", "content_list");
    EXPECT_EQ(text,
              "{\"methodType\":\"GET\",\"requestID\":1,\"requestType\":\"content_list\",\"url\":\"http://127.0.0.1/"
              "list\"}\n");
    log.LogRequest(text, "u", "a=1", "POST", "X-A: b", "verify");
    EXPECT_EQ(text,
              "{\"headers\":\"X-A: b\",\"methodType\":\"POST\",\"payload\":\"a=1\",\"requestID\":2,\"requestType\":"
              "\"verify\",\"url\":\"u\"}\n");
    log.LogResponse(text, "{\"ok\":true}", "verify");
    EXPECT_EQ(text, "{\"raw_response\":\"{\\\"ok\\\":true}\",\"requestID\":2,\"response_type\":\"verify\"}\n");
    EXPECT_EQ(iap::PurchaseLog::GetInstance(), iap::PurchaseLog::GetInstance());
}

// Information and error messages are formatted printf-style into Details. Request and response
// records go into Data without formatting, so a percent sign in a body cannot consume arguments.
TEST(ResultLogTest, LogLinesFormatMessagesAndCarryRecords)
{
    struct Case {
        const char* what;
        int32_t kind;
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {"information with a directive", iap::PurchaseLog::kInformation,
         "[CRM] Waiting time for getting content list from Oberl : %.3lf seconds",
         "\"Details\":\"[CRM] Waiting time for getting content list from Oberl : 1.500 seconds\""},
        {"an error", iap::PurchaseLog::kError, "[Store] failed %.3lf", "\"Details\":\"[Store] failed 1.500\""},
        {"a record is not formatted", iap::PurchaseLog::kRequest,
         "[CRM] Waiting time for getting content list from Oberl : %.3lf seconds",
         "\"Data\":[CRM] Waiting time for getting content list from Oberl : %.3lf seconds"},
        {"a record's line feed becomes a blank", iap::PurchaseLog::kResponse, "{\"requestID\":1}\n",
         "\"Data\":{\"requestID\":1} "},
        {"an empty message", iap::PurchaseLog::kInformation, "", "\"Details\":\"\""},
    };
    iap::PurchaseLog purchaseLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines lines;
        // The first argument, 1 for errors and 3 otherwise, does not affect the captured level:
        // each line arrives as verbose.
        purchaseLog.Log(c.kind == iap::PurchaseLog::kError ? 1 : 3, c.kind, c.message, 1.5);
        EXPECT_EQ(lines.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(lines.levels, std::vector<uint32_t>{zkwebtools::kLogVerbose});
    }
    // A formatted message is cut at 255 characters.
    LogLines lines;
    // The limit covers the message alone: 300 letters give 255, and the Details prefix and closing
    // quote are added around them.
    purchaseLog.Log(3, iap::PurchaseLog::kInformation, "%s", std::string(300, 'x').c_str());
    EXPECT_EQ(lines.lines, std::vector<std::string>{"\"Details\":\"" + std::string(255, 'x') + "\""});
}

TEST(ResultLogTest, TokensAndReceiptsNeverReachTheLog)
{
    iap::PurchaseLog purchaseLog;
    std::string request;
    purchaseLog.LogRequest(request, "https://127.0.0.1/verify?access_token=SECRET1&shop=zk#token=SECRET2",
                           "rdata=SECRET3&acces_token=SECRET4&count=2", "POST", "", "verify");
    std::string response;
    purchaseLog.LogResponse(response, R"({"token":"SECRET5","federation_credentials":{"token":"SECRET6"},"n":1})",
                            "verify");
    struct Case {
        const char* what;
        int32_t kind;
        std::string message;
        std::string line;
    };
    // A body holding a secret is written anew with sorted keys, while one without secrets keeps
    // its spacing. A masked JSON string keeps its quotes, but a masked number becomes a bare ***.
    // Names must match as a whole, so token matches neither mytoken nor token_type.
    const Case cases[] = {
        {"a request's URL and payload", iap::PurchaseLog::kRequest, request,
         "\"Data\":{\"methodType\":\"POST\",\"payload\":\"rdata=***&acces_token=***&count=2\",\"requestID\":1,"
         "\"requestType\":\"verify\",\"url\":\"https://127.0.0.1/verify?access_token=***&shop=zk#token=***\"} "},
        {"a response's JSON body", iap::PurchaseLog::kResponse, response,
         "\"Data\":{\"raw_response\":\"{\\\"federation_credentials\\\":{\\\"token\\\":\\\"***\\\"},\\\"n\\\":1,"
         "\\\"token\\\":\\\"***\\\"}\",\"requestID\":1,\"response_type\":\"verify\"} "},
        {"a record without secrets stays as it was", iap::PurchaseLog::kResponse,
         "{\"raw_response\":\"{ \\\"tokens\\\" : 2 }\",\"requestID\":1}\n",
         "\"Data\":{\"raw_response\":\"{ \\\"tokens\\\" : 2 }\",\"requestID\":1} "},
        {"a record that is no JSON", iap::PurchaseLog::kRequest, "token=SECRET7 sent", "\"Data\":token=*** sent"},
        {"a message with a JSON member", iap::PurchaseLog::kError,
         "[Store] bad answer {\"access_token\" : \"SEC\\\"RET8\", \"rdata\":12345, \"id\":\"x\"}",
         "\"Details\":\"[Store] bad answer {\"access_token\" : \"***\", \"rdata\":***, \"id\":\"x\"}\""},
        {"a message with a parameter", iap::PurchaseLog::kInformation, "[CRM] login federation_credentials=SECRET9",
         "\"Details\":\"[CRM] login federation_credentials=***\""},
        {"names inside other words are left", iap::PurchaseLog::kInformation, "mytoken=1 token_type=bearer",
         "\"Details\":\"mytoken=1 token_type=bearer\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines lines;
        // The message is itself the format and no arguments follow, so information and error cases
        // in this table must not contain a percent sign.
        purchaseLog.Log(1, c.kind, c.message.c_str());
        ASSERT_EQ(lines.lines.size(), 1u);
        EXPECT_EQ(lines.lines[0], c.line);
        // Also catches a secret copied into an expected line by mistake. The value SEC\"RET8 is
        // split by its escaped quote, so there only the exact comparison above helps.
        EXPECT_EQ(lines.lines[0].find("SECRET"), std::string::npos);
    }
}

// The key brings its own separator and equals sign, so an empty value has to drop the key too, or
// the target would end in a dangling &shop=.
TEST(ResultLogTest, ParametersAreAppendedOnlyWithAKeyAndAValue)
{
    struct Case {
        const char* key;
        const char* value;
        const char* target;
    };
    const Case cases[] = {
        {"&shop=", "zk", "a=1&shop=zk"},
        {"&shop=", "", "a=1"},
        {"", "zk", "a=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + c.value);
        std::string target = "a=1";
        iap::AppendParameter(target, c.key, c.value);
        EXPECT_EQ(target, c.target);
    }
}

}  // namespace
