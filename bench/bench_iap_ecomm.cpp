// The e-commerce service's verify request beside its peers: building the
// request (its form, address and method on a fresh URL request of a running
// manager) against building the same form text with std::string; reading a
// "delivered" answer into the transaction it hands on against parsing the
// same answer and input with jsoncpp alone.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdint>
#include <memory>
#include <string>

#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/WebTools.h"

namespace bench_iap_ecomm {

namespace {

// Both peers parse this text again on each turn, and EcommBench attaches it to the request. The
// build peer reads only item_id and transaction_receipt from it; the parse peer raises
// process_count from 0 to 1 and replaces the state and error members.
const std::string kVerifyInput =
    R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"",)"
    R"("payment_state":1,"process_count":0,"seconds_before_transaction":0,"timestamp":"1700000000",)"
    R"("transaction_state":0,"transaction_time":"","item_id":"coins_5",)"
    R"("transaction_receipt":"MIIT0gYJKoZIhvcNAQcCoIITwzCCE78CAQExCzAJBgUrDgMCGgUAMIIDcwYJKoZIhvcNAQcBoIIDZASC"})";

// The info member is JSON inside JSON: the item object is turned into Base64 and set between
// quotes as it is, which works because Base64 has no quotes or backslashes to escape. A reader
// therefore parses twice, once for the answer and once for the decoded info.
std::string VerifyAnswer()
{
    const std::string info = R"({"coins":5,"bonus":"spring","id":"coins_5"})";
    std::string base64;
    zkwebtools::Base64Encode(info.data(), info.size(), base64, 0);
    return R"({"status":"delivered","info":")" + base64 + R"(","order":"A-17","stamp":1700000001})";
}

// A constant time, handed to Attach as a function pointer, so that the clock gives the request the
// same value on each turn and in each run.
uint64_t BenchClock()
{
    return 1000;
}

// A settled service environment: settings and a manager without a thread.
struct EcommBench {
    EcommBench()
    {
        zkwebtools::CreationSettings webSettings;
        webSettings.useThread = false;
        tools.Initialize(webSettings);
        settings.m_QPRShortCode = "qpr1";
        settings.m_clientId = "client 1";
        settings.m_app_version = "1.2.3";
        // The slash and the plus give the URL encoding something to escape; a bare plus in a form
        // would read as a space. The build peer repeats this token and the client id as literals,
        // so a change here has to be made there too.
        settings.m_access_token.Set("token/with+signs");
        settings.m_noFed = "1";
        request.Attach(tools, "https://127.0.0.1:1/partners/crm/", kVerifyInput.c_str(), &BenchClock);
    }
    // The destructor's body runs before the members are destroyed, so the request and the settings
    // still exist while the manager terminates.
    ~EcommBench() { tools.Terminate(); }

    zkwebtools::WebTools tools;
    iap::ZKEcommCRMService::CreationSettings settings;
    // Declared after settings because it is initialised from them, and members are built in
    // declaration order. At that moment the settings still hold their defaults; the constructor's
    // body fills them in before it calls Attach.
    iap::ZKEcommCRMService::VerifyTransactionRequest request{1, 1, settings};
};

void BM_VerifyBuild(benchmark::State& state)
{
    EcommBench bench;
    for (auto _ : state) {
        // A new URL request is made and released on each turn, so the timing covers its creation
        // and release as well as Build.
        zkwebtools::UrlRequest urlRequest;
        bench.tools.CreateUrlRequest(&urlRequest);
        benchmark::DoNotOptimize(bench.request.Build(urlRequest));
        urlRequest.Release();
    }
}
BENCHMARK(BM_VerifyBuild);

// jsoncpp's own reader, as a parser alone would be called.
void ParseJson(Json::CharReader& reader, const std::string& text, Json::Value& out)
{
    std::string errors;
    reader.parse(text.data(), text.data() + text.size(), &out, &errors);
}

void BM_VerifyBuildPeer(benchmark::State& state)
{
    // The builder is a temporary that is gone after this statement; the reader it made belongs to
    // the unique_ptr and serves all the turns, which keeps its creation out of the timing.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    for (auto _ : state) {
        Json::Value input;
        ParseJson(*reader, kVerifyInput, input);
        std::string form = "action=transaction&shop=ios&token=";
        zkwebtools::UrlEncode("token/with+signs", form);
        form += "&inc_pre=1&fcid=";
        zkwebtools::UrlEncode("client 1", form);
        // The item id and the receipt are appended without encoding, unlike the token and the
        // client id: in kVerifyInput they hold only letters, digits and an underscore.
        form += "&cid=" + input["item_id"].asString();
        form += "&rdata=" + input["transaction_receipt"].asString();
        form += "&federation_offline=1";
        benchmark::DoNotOptimize(form.data());
    }
}
BENCHMARK(BM_VerifyBuildPeer);

void BM_VerifyParseResponse(benchmark::State& state)
{
    EcommBench bench;
    const std::string answer = VerifyAnswer();
    for (auto _ : state) {
        // The one attached request reads the same answer on each turn, with no Build before it in
        // this benchmark.
        benchmark::DoNotOptimize(bench.request.ParseResponse(answer));
    }
}
BENCHMARK(BM_VerifyParseResponse);

void BM_VerifyParseResponsePeer(benchmark::State& state)
{
    const std::string answer = VerifyAnswer();
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
#pragma GCC diagnostic pop
    for (auto _ : state) {
        Json::Value transaction;
        Json::Value body;
        ParseJson(*reader, kVerifyInput, transaction);
        ParseJson(*reader, answer, body);
        const std::string info = body["info"].asString();
        // The string is sized before decoding because Base64Decode writes straight into its
        // buffer. Both calls have to be given the same flag, or the length might not fit what is
        // written.
        std::string decoded(zkwebtools::Base64DecodedLength(info, false), '\0');
        zkwebtools::Base64Decode(info, decoded.data(), false);
        Json::Value item;
        ParseJson(*reader, decoded, item);
        // The answer's remaining members join the decoded item, replacing any of the same name.
        // Here order and stamp are added to coins, bonus and id; status is left out because it
        // sets the transaction's state below, and info because it has just been decoded.
        for (const std::string& name : body.getMemberNames()) {
            if (name != "status" && name != "info") {
                item[name] = body[name];
            }
        }
        transaction["process_count"] = transaction["process_count"].asUInt() + 1;
        transaction["transaction_state"] = body["status"].asString() == "delivered" ? 3 : 1;
        transaction["error"] = 0;
        transaction["error_string"] = "";
        transaction["item"] = item;
        const std::string text = writer.write(transaction);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_VerifyParseResponsePeer);

}  // namespace

}  // namespace bench_iap_ecomm
