#include <gtest/gtest.h>

#include <json/reader.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestFixture.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/ServiceFacade.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::FunctionCall;
using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::TolmarRequest;
using tolmar::test::TestRestClient;
using tolmar::test::WaitUntil;

// A service of the loopback services with one operation in both forms, made
// of nothing but the shared steps: it reads "/data/<owner>/<key>" with the
// token of its own scope and hands the body back as entries.
constexpr int32_t kReadCode = 4499;  // the social band, so the social queue
constexpr int32_t kEntryKind = 25;

tolmar::BaseServiceManager* MakeTestClient(const std::string& /*clientId*/, const std::string& address)
{
    auto* client = new TestRestClient();
    client->SetServiceAddress(address);
    return client;
}

const tolmar::ServiceFacade kTestService = {"social", 5, 3011, "social", &MakeTestClient};

int32_t Read(tolmar::BaseServiceManager& client, const std::string& token, const std::string& owner,
             const std::string& key, std::vector<ServiceResponse>* entries, TolmarRequest* request)
{
    auto& rest = static_cast<TestRestClient&>(client);
    tolmar::ServiceRequest* exchange = rest.Make("/data/" + owner + "/" + key, kReadCode);
    exchange->data = "access_token=" + token;
    std::string body;
    int32_t result = rest.SendCompleteRequestWithText(exchange, body);
    if (request != nullptr) {
        request->SetResponseText(body);
    }
    if (result == 0 && entries != nullptr) {
        result = tolmar::ParseResponseEntries(*entries, body, kEntryKind);
    }
    return result;
}

int32_t ReadEntries(const std::string& key, int32_t accountType, int32_t forCredentials, const std::string& forUsername,
                    std::vector<ServiceResponse>* entries, bool async, tolmar::RequestCallback callback, void* userData)
{
    FunctionCall call;
    call.requestCode = kReadCode;
    call.accountType = accountType;
    call.requiredTexts = {key};
    call.parameters["key"] = key;
    call.parameters["accountType"] = accountType;
    call.parameters["forCredentials"] = forCredentials;
    call.parameters["forUsername"] = forUsername;
    call.listOutput = entries;
    call.async = async;
    call.callback = callback;
    call.userData = userData;
    return Tolmar::GetInstance()->RunFunctionForm(
        kTestService, call, [&](tolmar::BaseServiceManager& client, const std::string& token) {
            return Read(client, token, tolmar::GetOwnerText(forCredentials, forUsername), key, entries, nullptr);
        });
}

int32_t ReadTyped(tolmar::TypedRequest& request)
{
    const Json::Value& in = request.parameters;
    return ReadEntries(in["key"].asString(), in["accountType"].asInt(), in["forCredentials"].asInt(),
                       in["forUsername"].asString(), static_cast<std::vector<ServiceResponse>*>(request.listOutput),
                       false, nullptr, nullptr);
}

int32_t ReadRequest(TolmarRequest& request)
{
    return Tolmar::GetInstance()->RunRequestForm(
        kTestService, request, kReadCode, {{"key", Json::stringValue}}, true,
        [&](tolmar::BaseServiceManager& client, const std::string& token) {
            return Read(client, token, "me", request.Parameters()["key"].asString(), nullptr, &request);
        });
}

class ServiceFacadeTest : public tolmar::test::CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        tolmar::SetTypedOperation(kReadCode, &ReadTyped);
        tolmar::SetHandleOperation(kReadCode, &ReadRequest);
    }
    void TearDown() override
    {
        CoreTest::TearDown();
        tolmar::SetTypedOperation(kReadCode, nullptr);
        tolmar::SetHandleOperation(kReadCode, nullptr);
    }
    void ScriptBody(const std::string& path, const std::string& body)
    {
        Json::Value script;
        script["path"] = path;
        script["status"] = 200;
        script["body"] = body;
        services.Script(script);
    }
};

struct FacadeHeard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    std::atomic<int> calls{0};
    zkf::SyncEvent done;
};

void OnFacadeHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<FacadeHeard*>(user);
    heard->code = code;
    heard->result = result;
    ++heard->calls;
    heard->done.Set();
}

TEST_F(ServiceFacadeTest, FunctionFormSteps)
{
    std::vector<ServiceResponse> entries;
    EXPECT_EQ(ReadEntries("k", Tolmar::kAnonymousAccount, 0, "", &entries, false, nullptr, nullptr),
              Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    core->SetCredential({1, "g", "pw"});
    ScriptBody("/social/data/me/three", R"([{"a": 1}, {"b": 2}, {}])");
    ScriptBody("/social/data/me/null", "null");
    ScriptBody("/social/data/me/object", "{}");
    ScriptBody("/social/data/me/text", "not json");
    struct Case {
        const char* key;
        int32_t accountType;
        int32_t forCredentials;
        const char* forUsername;
        int32_t result;
        const char* path;  // the read sent; null when nothing is
        size_t entries;
    };
    const Case cases[] = {
        {"", Tolmar::kAnonymousAccount, 0, "", Tolmar::kResultMissingParameter, nullptr, 0},
        {"k", 3, 0, "", Tolmar::kResultNoCredential, nullptr, 0},
        {"k", 20, 0, "", Tolmar::kResultMissingParameter, nullptr, 0},
        {"k", Tolmar::kAnonymousAccount, 0, "", 0, "/social/data/me/k", 1},
        {"k", 1, 0, "me", 0, "/social/data/me/k", 1},
        {"k", Tolmar::kAnonymousAccount, 1, "bob", 0, "/social/data/google:bob/k", 1},
        {"three", Tolmar::kAnonymousAccount, 0, "", 0, "/social/data/me/three", 3},
        {"null", Tolmar::kAnonymousAccount, 0, "", 0, "/social/data/me/null", 0},
        {"object", Tolmar::kAnonymousAccount, 0, "", 0, "/social/data/me/object", 1},
        {"text", Tolmar::kAnonymousAccount, 0, "", Tolmar::kResultBadAnswer, "/social/data/me/text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.accountType) + " " + c.forUsername);
        const Json::ArrayIndex before = services.Log().size();
        entries.clear();
        EXPECT_EQ(ReadEntries(c.key, c.accountType, c.forCredentials, c.forUsername, &entries, false, nullptr, nullptr),
                  c.result);
        ASSERT_EQ(entries.size(), c.entries);
        for (const ServiceResponse& entry : entries) {
            EXPECT_EQ(entry.type, kEntryKind);
        }
        const Json::Value log = services.Log();
        int reads = 0;
        for (Json::ArrayIndex at = before; at < log.size(); ++at) {
            if (log[at]["path"].asString().rfind("/social/", 0) == 0) {
                ++reads;
                EXPECT_EQ(log[at]["path"].asString(), c.path);
                // The token of the operation's own scope.
                EXPECT_EQ(log[at]["query"].asString(), "access_token=token-game");
            }
        }
        EXPECT_EQ(reads, c.path != nullptr ? 1 : 0);
    }
    // The service located once and logged in once per type with its scope.
    EXPECT_EQ(Requests("/locate", "service=social"), 1);
    EXPECT_EQ(Requests("/auth/authorize"), 2);
}

TEST_F(ServiceFacadeTest, QueuedCallsAreCheckedBeforeTheyQueue)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    ScriptBody("/social/data/me/three", "[1, 2, 3]");
    FacadeHeard refused;
    FacadeHeard queued;
    std::vector<ServiceResponse> entries;
    EXPECT_EQ(ReadEntries("", Tolmar::kAnonymousAccount, 0, "", &entries, true, &OnFacadeHeard, &refused),
              Tolmar::kResultMissingParameter);
    EXPECT_EQ(ReadEntries("k", 4, 0, "", &entries, true, &OnFacadeHeard, &refused), Tolmar::kResultNoCredential);
    EXPECT_EQ(ReadEntries("three", Tolmar::kAnonymousAccount, 0, "", &entries, true, &OnFacadeHeard, &queued), 0);
    // One queue runs its work in order, so anything queued before would
    // have been heard by now.
    ASSERT_TRUE(queued.done.Wait(0));
    EXPECT_EQ(queued.code.load(), kReadCode);
    EXPECT_EQ(queued.result.load(), 0);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(refused.calls.load(), 0);
    int reads = 0;
    for (const Json::Value& entry : services.Log()) {
        reads += entry["path"].asString().rfind("/social/", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(reads, 1);
}

TEST_F(ServiceFacadeTest, RequestFormSteps)
{
    {
        TolmarRequest early;
        early.SetParameter("key", "k");
        EXPECT_EQ(ReadRequest(early), Tolmar::kResultNotInitialized);
        EXPECT_EQ(early.GetResult(), Tolmar::kResultNotInitialized);
    }
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    ScriptBody("/social/data/me/k", "body");
    struct Case {
        const char* parameters;
        int32_t result;
        const char* text;
    };
    const Case cases[] = {
        {R"({"key": 5, "accountType": 16})", Tolmar::kResultMissingParameter, ""},
        {R"({"key": "k"})", Tolmar::kResultMissingParameter, ""},
        {R"({"key": "k", "accountType": "16"})", Tolmar::kResultMissingParameter, ""},
        {R"({"key": "k", "accountType": 3})", Tolmar::kResultNoCredential, ""},
        {R"({"key": "k", "accountType": 16})", 0, "body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        TolmarRequest request;
        std::istringstream stream(c.parameters);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &request.Parameters(), &errors));
        EXPECT_EQ(ReadRequest(request), c.result);
        EXPECT_EQ(request.GetResult(), c.result);
        EXPECT_EQ(request.GetResponseText(), c.text);
    }
    EXPECT_EQ(Requests("/social/data/me/k"), 1);

    // Queued: a copy runs on the service's worker and reports there.
    FacadeHeard heard;
    TolmarRequest queued;
    queued.SetParameter("key", "k");
    queued.SetParameter("accountType", Tolmar::kAnonymousAccount);
    queued.SetAsync(true);
    queued.SetResultCallback(&OnFacadeHeard, &heard);
    EXPECT_EQ(ReadRequest(queued), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.code.load(), kReadCode);
    EXPECT_EQ(heard.result.load(), 0);
    EXPECT_EQ(queued.GetResponseText(), "body");
}

TEST_F(ServiceFacadeTest, CancelAllOfAServiceNeverStartedEndsOnlyItsLocation)
{
    EXPECT_EQ(core->CancelServiceRequests(kTestService), Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    Json::Value slow;
    slow["path"] = "/locate";
    slow["status"] = 200;
    slow["body"] = services.ServiceHost("social");
    slow["delay"] = 1000;
    services.Script(slow);
    std::atomic<int32_t> created{1};
    std::atomic<int32_t> located{1};
    std::string address;
    std::thread creating([&] { created = core->CreateServiceClient(kTestService); });
    WaitUntil([&] { return Requests("/locate", "service=social") == 1; });
    std::thread locating([&] { located = core->GetServiceUrl(nullptr, nullptr, "storage", &address, false); });
    EXPECT_EQ(core->CancelServiceRequests(kTestService), 0);
    creating.join();
    locating.join();
    EXPECT_EQ(created.load(), Tolmar::kResultServiceNotStarted);
    EXPECT_EQ(core->GetClient(kTestService.slot), nullptr);
    EXPECT_EQ(located.load(), 0);
    EXPECT_EQ(address, services.ServiceHost("social"));
}

}  // namespace
