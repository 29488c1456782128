#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/Mivvel.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::Mivvel;
using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::TolmarRequest;

class StorageTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    }
    // A request form run on a handle made from JSON text.
    int32_t RunForm(int32_t (Tolmar::*form)(TolmarRequest&), const char* parameters)
    {
        TolmarRequest request = StorageHandle(parameters);
        // Called through a local: gcc 12's vptr check on a member-pointer
        // call through a member (core->*form) tests a register that only the
        // virtual-member branch loads, and reports the fixture as invalid.
        Tolmar* const target = core;
        const int32_t result = (target->*form)(request);
        request.Release();
        return result;
    }
    Mivvel* StorageClient() { return static_cast<Mivvel*>(core->GetClient(Tolmar::kStorageSlot)); }
};

constexpr int32_t kAnon = Tolmar::kAnonymousAccount;

// What one storage operation sends: its method, path, parameter text and
// the headers that must and must not be there, and the scope it logs in
// with (none for an operation that brings its own token).
struct WireCase {
    const char* name;
    std::function<int32_t(Tolmar&)> call;
    int32_t result;
    const char* method;
    std::string path;
    std::string parameters;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> absentHeaders;
    const char* scope;
};

TEST_F(StorageTest, EachOperationSendsItsRequestInBothForms)
{
    std::vector<ServiceResponse> list;
    uint8_t* data = nullptr;
    int32_t size = 0;
    const std::string token = "access_token=token-game";
    const std::string bob = Encoded("anonymous:bob");
    Json::Value profile(Json::objectValue);
    profile["a"] = 1;
    const std::string profileText = Encoded("{\n\t\"a\" : 1\n}\n");
    TolmarRequest matches = StorageHandle(R"({"accountType": 16, "name": "m", "include_fields": "f"})");
    matches.SetParameter("limit", 5u);
    matches.AdditionalFields() = {{"x", "1 2"}, {"y", ""}};
    const WireCase cases[] = {
        {"set data, visibility by name",
         [&](Tolmar& t) { return t.StorageSetData("k", "v", kAnon, kAnon, "", 1, false, nullptr, nullptr); },
         0,
         "POST",
         "/storage/data/me/k",
         token + "&data=v&visibility=public",
         {},
         {"If-Match"},
         "storage"},
        {"set data, visibility 3 sends none, owner me",
         [&](Tolmar& t) { return t.StorageSetData("k", "v", kAnon, kAnon, "me", 3, false, nullptr, nullptr); },
         0,
         "POST",
         "/storage/data/me/k",
         token + "&data=v",
         {},
         {},
         "storage"},
        {"set data for another owner",
         [&](Tolmar& t) { return t.StorageSetData("k", "v", kAnon, kAnon, "bob", 0, false, nullptr, nullptr); },
         0,
         "POST",
         "/storage/data/" + bob + "/k",
         token + "&data=v&visibility=private",
         {},
         {},
         "storage"},
        {"set data request form",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageSetData,
                            R"({"accountType": 16, "key": "k", "data": "v", "credential": "me", "visibility": 2})");
         },
         0,
         "POST",
         "/storage/data/me/k",
         token + "&data=v&visibility=public_write",
         {},
         {},
         "storage"},
        {"conditional write with an e-tag",
         [&](Tolmar& t) { return t.StorageSetDataWithETag("k", "\"e0\"", "v", kAnon, kAnon, "", 3); },
         412,
         "POST",
         "/storage/data/me/k",
         token + "&data=v",
         {{"If-Match", "\"e0\""}},
         {},
         "storage"},
        {"conditional write without one",
         [&](Tolmar& t) { return t.StorageSetDataWithETag("k", "", "v", kAnon, kAnon, "", 3); },
         0,
         "POST",
         "/storage/data/me/k",
         token + "&data=v",
         {},
         {"If-Match"},
         "storage"},
        {"conditional write request form",
         [&](Tolmar&) {
             return RunForm(
                 &Tolmar::StorageSetDataWithETag,
                 R"({"accountType": 16, "key": "k", "data": "v", "credential": "me", "e-tag": "\"e0\"", "visibility": 1})");
         },
         412,
         "POST",
         "/storage/data/me/k",
         token + "&data=v&visibility=public",
         {{"If-Match", "\"e0\""}},
         {},
         "storage"},
        {"read data",
         [&](Tolmar& t) { return t.StorageGetData("k", &data, &size, kAnon, kAnon, "", false, nullptr, nullptr); },
         404,
         "GET",
         "/storage/data/me/k",
         token,
         {},
         {"If-None-Match"},
         "storage"},
        {"read data with a token of one's own",
         [&](Tolmar& t) { return t.StorageGetDataWithToken("k", "tok", &data, &size, false, nullptr, nullptr); },
         404,
         "GET",
         "/storage/data/me/k",
         "access_token=tok",
         {},
         {},
         nullptr},
        {"read data request form",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageGetData,
                            R"({"accountType": 16, "key": "k", "credential": "anonymous:bob"})");
         },
         404,
         "GET",
         "/storage/data/" + bob + "/k",
         token,
         {},
         {},
         "storage"},
        {"conditional read",
         [&](Tolmar& t) { return t.StorageGetDataWithETag("k", "\"e0\"", &data, &size, kAnon, kAnon, ""); },
         404,
         "GET",
         "/storage/data/me/k",
         token,
         {{"If-None-Match", "\"e0\""}},
         {},
         "storage"},
        {"conditional read request form without an e-tag",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageGetDataWithETag,
                            R"({"accountType": 16, "key": "k", "credential": "me", "e-tag": ""})");
         },
         404,
         "GET",
         "/storage/data/me/k",
         token,
         {},
         {"If-None-Match"},
         "storage"},
        {"delete data",
         [&](Tolmar& t) { return t.StorageDeleteData("k", kAnon, false, nullptr, nullptr); },
         404,
         "POST",
         "/storage/data/me/k/delete",
         token,
         {},
         {},
         "storage"},
        {"delete data request form",
         [&](Tolmar&) { return RunForm(&Tolmar::StorageDeleteData, R"({"accountType": 16, "key": "k"})"); },
         404,
         "POST",
         "/storage/data/me/k/delete",
         token,
         {},
         {},
         "storage"},
        {"profile write, visibility 0",
         [&](Tolmar& t) { return t.StorageSetProfile(kAnon, profile, 0, "me", "", "merge", false, nullptr, nullptr); },
         0,
         "POST",
         "/storage/profiles/me/myprofile",
         token + "&visibility=private&object=" + profileText + "&operation=merge",
         {},
         {},
         "storage storage_restricted"},
        {"profile write through a selector",
         [&](Tolmar& t) { return t.StorageSetProfile(kAnon, profile, 1, "me", "garage", "", false, nullptr, nullptr); },
         0,
         "POST",
         "/storage/profiles/me/myprofile/garage",
         token + "&visibility=public&object=" + profileText,
         {},
         {},
         "storage"},
        {"profile write request form without visibility",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageSetProfile, R"({"accountType": 16, "object": "{}", "credential": "me"})");
         },
         0,
         "POST",
         "/storage/profiles/me/myprofile",
         token + "&object=%7B%7D",
         {},
         {},
         "storage"},
        {"profile write request form, visibility 0",
         [&](Tolmar&) {
             return RunForm(
                 &Tolmar::StorageSetProfile,
                 R"({"accountType": 16, "object": "{}", "credential": "me", "visibility": 0, "operation": "merge"})");
         },
         0,
         "POST",
         "/storage/profiles/me/myprofile",
         token + "&visibility=private&object=%7B%7D&operation=merge",
         {},
         {},
         "storage storage_restricted"},
        {"profile read",
         [&](Tolmar& t) { return t.StorageGetProfile(kAnon, list, "me", "f", "garage", false, nullptr, nullptr); },
         404,
         "GET",
         "/storage/profiles/me/myprofile/garage",
         token + "&include_fields=f",
         {},
         {},
         "storage"},
        {"profile read request form",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageGetProfile,
                            R"({"accountType": 16, "credential": "anonymous:bob", "include_fields": ""})");
         },
         404,
         "GET",
         "/storage/profiles/" + bob + "/myprofile",
         token,
         {},
         {},
         "storage"},
        {"profile delete",
         [&](Tolmar& t) { return t.StorageDeleteProfile(kAnon); },
         404,
         "POST",
         "/storage/profiles/me/myprofile/delete",
         token,
         {},
         {},
         "storage"},
        {"profile delete request form",
         [&](Tolmar&) { return RunForm(&Tolmar::StorageDeleteProfile, R"({"accountType": 16})"); },
         404,
         "POST",
         "/storage/profiles/me/myprofile/delete",
         token,
         {},
         {},
         "storage"},
        {"matcher made",
         [&](Tolmar& t) { return t.StorageCreateMatcher(kAnon, "m", "level > 3"); },
         0,
         "POST",
         "/storage/profiles/matchers/m",
         token + "&condition=" + Encoded("level > 3"),
         {},
         {},
         "storage_admin"},
        {"matcher made request form",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageCreateMatcher, R"({"accountType": 16, "name": "m", "condition": "c"})");
         },
         0,
         "POST",
         "/storage/profiles/matchers/m",
         token + "&condition=c",
         {},
         {},
         "storage_admin"},
        {"matches",
         [&](Tolmar& t) {
             return t.StorageGetMatches(kAnon, list, "m", "f", 5, {{"x", "1 2"}, {"y", ""}});
         },
         0,
         "GET",
         "/storage/profiles/matchers/m/matches",
         token + "&limit=5&include_fields=f&x=1%202&y",
         {},
         {},
         "storage"},
        {"matches request form",
         [&](Tolmar& t) { return t.StorageGetMatches(matches); },
         0,
         "GET",
         "/storage/profiles/matchers/m/matches",
         token + "&limit=5&include_fields=f&x=1%202&y",
         {},
         {},
         "storage"},
        {"matcher deleted: the singular path",
         [&](Tolmar& t) { return t.StorageDeleteMatcher(kAnon, "m"); },
         0,
         "POST",
         "/storage/profiles/matcher/m/delete",
         token,
         {},
         {},
         "storage_admin"},
        {"matcher deleted request form",
         [&](Tolmar&) { return RunForm(&Tolmar::StorageDeleteMatcher, R"({"accountType": 16, "name": "m"})"); },
         0,
         "POST",
         "/storage/profiles/matcher/m/delete",
         token,
         {},
         {},
         "storage_admin"},
        {"matchers listed",
         [&](Tolmar& t) { return t.StorageGetMatchers(kAnon, list); },
         0,
         "GET",
         "/storage/profiles/matchers",
         token,
         {},
         {},
         "storage_admin"},
        {"visibility set",
         [&](Tolmar& t) { return t.StorageSetProfileVisibility(kAnon, profile); },
         0,
         "POST",
         "/storage/profiles/me/myprofile/visibility",
         token + "&visibility=" + profileText,
         {},
         {},
         "storage"},
        {"visibility set request form",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageSetProfileVisibility, R"({"accountType": 16, "visibility": "{}"})");
         },
         0,
         "POST",
         "/storage/profiles/me/myprofile/visibility",
         token + "&visibility=%7B%7D",
         {},
         {},
         "storage"},
        {"visibility read",
         [&](Tolmar& t) { return t.StorageGetProfileVisibility(kAnon, list); },
         404,
         "GET",
         "/storage/profiles/me/myprofile/visibility",
         token,
         {},
         {},
         "storage"},
        {"profiles",
         [&](Tolmar& t) { return t.StorageGetProfiles(kAnon, list, "anonymous:a", "f"); },
         0,
         "GET",
         "/storage/profiles",
         token + "&credentials=" + Encoded("anonymous:a") + "&include_fields=f",
         {},
         {},
         "storage"},
        {"profiles request form",
         [&](Tolmar&) {
             return RunForm(&Tolmar::StorageGetProfiles,
                            R"({"accountType": 16, "credentials": "c", "include_fields": ""})");
         },
         0,
         "GET",
         "/storage/profiles",
         token + "&credentials=c",
         {},
         {},
         "storage"},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs in afresh, so its scope shows in its own authorisation.
        core->AuthLogout(kAnon);
        services.Reset();
        EXPECT_EQ(c.call(*core), c.result);
        std::free(data);
        data = nullptr;
        const std::vector<Json::Value> sent = LoggedUnder("/storage/");
        ASSERT_EQ(sent.size(), 1u);
        const Json::Value& request = sent.front();
        EXPECT_EQ(request["method"].asString(), c.method);
        EXPECT_EQ(request["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(request), c.parameters);
        for (const auto& [header, value] : c.headers) {
            EXPECT_EQ(request["headers"][header].asString(), value) << header;
        }
        for (const std::string& header : c.absentHeaders) {
            EXPECT_FALSE(request["headers"].isMember(header)) << header;
        }
        const std::vector<std::string> scopes = LoggedScopes();
        if (c.scope == nullptr) {
            EXPECT_TRUE(scopes.empty());
        } else {
            ASSERT_EQ(scopes.size(), 1u);
            EXPECT_EQ(scopes.front(), Encoded(c.scope));
        }
    }
    matches.Release();
}

TEST_F(StorageTest, RefusedCallsSendNothing)
{
    std::vector<ServiceResponse> list;
    struct Case {
        const char* name;
        std::function<int32_t(Tolmar&)> call;
        int32_t result;
    };
    const Case cases[] = {
        {"empty key", [](Tolmar& t) { return t.StorageSetData("", "v", kAnon, kAnon, "", 3, false, nullptr, nullptr); },
         -22},
        {"empty data",
         [](Tolmar& t) { return t.StorageSetData("k", "", kAnon, kAnon, "", 3, false, nullptr, nullptr); }, -22},
        {"visibility above 3",
         [](Tolmar& t) { return t.StorageSetData("k", "v", kAnon, kAnon, "", 4, false, nullptr, nullptr); }, -22},
        {"visibility below 0, queued",
         [](Tolmar& t) { return t.StorageSetData("k", "v", kAnon, kAnon, "", -1, true, nullptr, nullptr); }, -22},
        {"profile visibility above 3",
         [](Tolmar& t) { return t.StorageSetProfile(kAnon, Json::Value(), 9, "me", "", "", false, nullptr, nullptr); },
         -22},
        {"empty matcher name", [](Tolmar& t) { return t.StorageDeleteMatcher(kAnon, ""); }, -22},
        {"type out of range", [](Tolmar& t) { return t.StorageDeleteProfile(20); }, -22},
        {"type not logged in", [](Tolmar& t) { return t.StorageDeleteProfile(3); }, -19},
        {"request form visibility above 3",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageSetData,
                            R"({"accountType": 16, "key": "k", "data": "v", "credential": "me", "visibility": 4})");
         },
         -22},
        {"request form without accountType",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageSetData,
                            R"({"key": "k", "data": "v", "credential": "me", "visibility": 1})");
         },
         -22},
        {"request form key of the wrong type",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageGetData, R"({"accountType": 16, "key": 1, "credential": "me"})");
         },
         -22},
        // An empty key would post to the write path of the key "delete".
        {"request form delete with an empty key",
         [this](Tolmar&) { return RunForm(&Tolmar::StorageDeleteData, R"({"accountType": 16, "key": ""})"); }, -22},
        {"request form read with an empty key",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageGetData, R"({"accountType": 16, "key": "", "credential": "me"})");
         },
         -22},
        {"request form write with an empty owner",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageSetData,
                            R"({"accountType": 16, "key": "k", "data": "v", "credential": "", "visibility": 1})");
         },
         -22},
        {"request form profile read with an empty owner",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageGetProfile,
                            R"({"accountType": 16, "credential": "", "include_fields": ""})");
         },
         -22},
        {"request form empty matcher name",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageCreateMatcher, R"({"accountType": 16, "name": "", "condition": "c"})");
         },
         -22},
        {"request form optional of the wrong type",
         [this](Tolmar&) {
             return RunForm(&Tolmar::StorageSetProfile,
                            R"({"accountType": 16, "object": "{}", "credential": "me", "selector": 3})");
         },
         -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(*core), c.result);
    }
    EXPECT_TRUE(LoggedUnder("/storage/").empty());
    EXPECT_TRUE(LoggedUnder("/auth/").empty());
}

TEST_F(StorageTest, NothingRunsBeforeTheClientIsInitialized)
{
    Tolmar::Shutdown();
    core = Tolmar::GetInstance();
    std::vector<ServiceResponse> list;
    EXPECT_EQ(core->StorageSetData("k", "v", kAnon, kAnon, "", 9, false, nullptr, nullptr),
              Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->StorageGetMatchers(kAnon, list), Tolmar::kResultNotInitialized);
    EXPECT_EQ(RunForm(&Tolmar::StorageDeleteData, R"({"accountType": 16, "key": "k"})"), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->StorageCancelAllRequests(), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->GetClient(Tolmar::kStorageSlot), nullptr);
}

TEST_F(StorageTest, DataRoundTripsWithTheAnonymousAccount)
{
    ASSERT_EQ(core->StorageSetData("k", "v", kAnon, kAnon, "", 3, false, nullptr, nullptr), 0);
    uint8_t* data = nullptr;
    int32_t size = -1;
    ASSERT_EQ(core->StorageGetData("k", &data, &size, kAnon, kAnon, "me", false, nullptr, nullptr), 0);
    ASSERT_EQ(size, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 1), "v");
    std::free(data);

    std::string anonymous;
    core->GetCredentialString(kAnon, 2, anonymous);
    std::vector<std::string> order;
    for (const Json::Value& entry : services.Log()) {
        const std::string path = entry["path"].asString();
        if (path == "/locate") {
            order.push_back("locate " + entry["query"].asString());
        } else if (path == "/auth/authorize") {
            const std::string form = entry["form"].asString();
            EXPECT_NE(form.find("&username=" + Encoded(anonymous) + "&"), std::string::npos) << form;
            order.push_back("authorize");
        } else {
            order.push_back(entry["method"].asString() + " " + path);
        }
    }
    const std::vector<std::string> expected = {"GET /config/game", "locate service=storage",  "locate service=auth",
                                               "authorize",        "POST /storage/data/me/k", "GET /storage/data/me/k"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(LoggedScopes(), std::vector<std::string>{"storage"});

    // The conditional read: the current e-tag answers 304 with no body and
    // the client's remembered e-tag follows the answer.
    data = nullptr;
    ASSERT_EQ(core->StorageGetDataWithETag("k", "", &data, &size, kAnon, kAnon, ""), 0);
    std::free(data);
    const std::string first = StorageClient()->GetETag("k");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(RunForm(&Tolmar::StorageSetData,
                      R"({"accountType": 16, "key": "k", "data": "w", "credential": "me", "visibility": 3})"),
              0);
    // The plain write's e-tag is not remembered; the mock counts them up.
    const std::string current = "\"e" + std::to_string(std::stoi(first.substr(2)) + 1) + "\"";
    EXPECT_EQ(StorageClient()->GetETag("k"), first);
    data = nullptr;
    size = -1;
    EXPECT_EQ(core->StorageGetDataWithETag("k", current.c_str(), &data, &size, kAnon, kAnon, ""), 304);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(StorageClient()->GetETag("k"), current);
    // The request form answers the same 304 with an empty bytes response.
    TolmarRequest request = StorageHandle(R"({"accountType": 16, "key": "k", "credential": "me"})");
    request.SetParameter("e-tag", current);
    uint8_t* bound = nullptr;
    int32_t boundSize = -1;
    request.BindData(&bound, &boundSize);
    EXPECT_EQ(core->StorageGetDataWithETag(request), 304);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kData);
    EXPECT_TRUE(request.GetResponseData().empty());
    EXPECT_EQ(boundSize, 0);
    std::free(bound);
    request.Release();
    EXPECT_EQ(LoggedScopes().size(), 1u);
}

TEST_F(StorageTest, ListResponsesKeepTheirShapes)
{
    ScriptRoute("GET", "/storage/profiles/me/myprofile", 200, {"[{\"a\": 1}, {\"b\": 2}]"});
    ScriptRoute("GET", "/storage/profiles", 200, {"not json"});

    TolmarRequest request = StorageHandle(R"({"accountType": 16, "credential": "me", "include_fields": ""})");
    ASSERT_EQ(core->StorageGetProfile(request), 0);
    ASSERT_EQ(request.GetResponseList().size(), 2u);
    for (const ServiceResponse& entry : request.GetResponseList()) {
        EXPECT_EQ(entry.type, Tolmar::kProfileEntryKind);
        EXPECT_TRUE(entry.value.isObject());
    }
    request.Release();

    std::vector<ServiceResponse> list(1);
    ASSERT_EQ(core->StorageGetProfile(kAnon, list, "me", "", "", false, nullptr, nullptr), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].type, Tolmar::kProfileEntryKind);
    EXPECT_TRUE(list[1].value.isArray());
    EXPECT_EQ(list[1].value.size(), 2u);

    request = StorageHandle(R"({"accountType": 16, "credentials": "c", "include_fields": ""})");
    std::vector<ServiceResponse> bound(1);
    request.BindList(&bound);
    EXPECT_EQ(core->StorageGetProfiles(request), Tolmar::kResultBadAnswer);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
    EXPECT_TRUE(request.GetResponseList().empty());
    EXPECT_TRUE(bound.empty());
    request.Release();
    list.resize(1);
    EXPECT_EQ(core->StorageGetProfiles(kAnon, list, "c", ""), 0);
    EXPECT_EQ(list.size(), 1u);
}

struct StorageHeard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    std::thread::id thread;
    std::string data;
    uint8_t** outData = nullptr;
    int32_t* outSize = nullptr;
    zkf::SyncEvent done;
};

void OnStorageHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<StorageHeard*>(user);
    heard->thread = std::this_thread::get_id();
    if (heard->outData != nullptr && *heard->outData != nullptr) {
        heard->data.assign(reinterpret_cast<char*>(*heard->outData), static_cast<size_t>(*heard->outSize));
    }
    heard->code = code;
    heard->result = result;
    heard->done.Set();
}

void OnStorageRequestHeard(TolmarRequest request)
{
    auto* heard = static_cast<StorageHeard*>(request.GetUserValue());
    heard->code = request.GetRequestCode();
    heard->result = request.GetResult();
    heard->done.Set();
}

TEST_F(StorageTest, QueuedOperationsAnswerOnTheStorageWorker)
{
    ASSERT_EQ(core->StorageSetData("k", "queued", kAnon, kAnon, "", 3, false, nullptr, nullptr), 0);
    uint8_t* data = nullptr;
    int32_t size = 0;
    StorageHeard heard;
    heard.outData = &data;
    heard.outSize = &size;
    ASSERT_EQ(core->StorageGetData("k", &data, &size, kAnon, kAnon, "", true, &OnStorageHeard, &heard), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.code.load(), 1003);
    EXPECT_EQ(heard.result.load(), 0);
    EXPECT_EQ(heard.data, "queued");
    EXPECT_NE(heard.thread, std::this_thread::get_id());
    std::free(data);

    // A queued request form runs on the worker with its code.
    StorageHeard form;
    TolmarRequest request = StorageHandle(R"({"accountType": 16, "key": "k"})");
    request.SetAsync(true);
    request.SetUserValue(&form);
    request.SetCompletionCallback(&OnStorageRequestHeard);
    ASSERT_EQ(core->StorageDeleteData(request), 0);
    ASSERT_TRUE(form.done.Wait(0));
    EXPECT_EQ(form.code.load(), 1004);
    EXPECT_EQ(form.result.load(), 0);
    request.Release();
}

TEST_F(StorageTest, CancelAllBeforeTheClientEndsOnlyItsLocation)
{
    EXPECT_EQ(core->StorageCancelAllRequests(), 0);
    // The location of "storage" hangs until it is cancelled.
    ScriptRoute("GET", "/locate", 200, {services.ServiceHost("storage")}, 20000);
    uint8_t* data = nullptr;
    int32_t size = 0;
    StorageHeard heard;
    ASSERT_EQ(core->StorageGetData("k", &data, &size, kAnon, kAnon, "", true, &OnStorageHeard, &heard), 0);
    tolmar::test::WaitUntil([&] { return !LoggedUnder("/locate").empty(); });
    EXPECT_EQ(core->StorageCancelAllRequests(), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.code.load(), 1003);
    EXPECT_EQ(heard.result.load(), Tolmar::kResultServiceNotStarted);
    EXPECT_EQ(core->GetClient(Tolmar::kStorageSlot), nullptr);
    EXPECT_TRUE(LoggedUnder("/storage/").empty());
}

}  // namespace
