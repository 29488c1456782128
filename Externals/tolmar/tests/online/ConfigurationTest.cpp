/*
 * Checks that a configuration download logs in, sends the right path, query and headers, and turns
 * the answer into entries. The tests call GetConfig on the core's configuration object, or queue
 * the same work as a typed request, and then compare the services' log with what should have gone
 * out. The fixture initializes the core first, and the test that shuts it down fetches the core
 * again before using it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/Oberl.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/Tolmar.h"
#include "tolmar/Tolmar_Oberl.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::Tolmar_Oberl;

class ConfigurationTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
        // Belongs to the core set up here; the shutdown test asks the new core for its own
        // configuration instead of using this pointer.
        configuration = core->GetConfiguration();
    }
    // Null until a download has created the client. The cast is unchecked, so the slot must hold
    // an Oberl.
    tolmar::Oberl* Client() { return static_cast<tolmar::Oberl*>(core->GetClient(Tolmar_Oberl::kSlot)); }

    Tolmar_Oberl* configuration = nullptr;
};

constexpr int32_t kAnonymous = Tolmar::kAnonymousAccount;

TEST_F(ConfigurationTest, DownloadLogsInForConfigThenStorage)
{
    // Starts with one element, so a size of 2 and the new entry at index 1 show that the download
    // appends instead of replacing.
    std::vector<ServiceResponse> entries(1);
    ASSERT_EQ(configuration->GetConfig(kAnonymous, "", entries, "", "", "", ""), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].type, Tolmar_Oberl::kConfigEntryKind);
    EXPECT_EQ(entries[1].value["values"]["max_level"].asInt(), 50);
    const std::vector<std::string> scopes = LoggedScopes();
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0], "config");
    // The second grant keeps the first scope beside the new one.
    EXPECT_EQ(scopes[1].rfind("storage", 0), 0u) << scopes[1];
    const std::vector<Json::Value> sent = LoggedUnder("/config/configs");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"].asString(), "GET");
    EXPECT_EQ(sent[0]["path"].asString(), "/config/configs/users/me");
    EXPECT_EQ(sent[0]["query"].asString(), "access_token=token-game");
    EXPECT_FALSE(sent[0]["headers"].isMember("If-None-Match"));
    // The client keeps the e-tag of the answer with its quotes, the same form the next test passes
    // in for If-None-Match.
    EXPECT_EQ(Client()->GetETag(), "\"config-all\"");
}

TEST_F(ConfigurationTest, SelectorsETagsAndBadBodies)
{
    struct Case {
        const char* name;
        const char* eTag;
        const char* selector;
        // What GetConfig returns: 0 for a parsed answer, or the 304 status passed through when the
        // e-tag still matches.
        int32_t result;
        size_t entries;
        std::string path;
        std::string query;
    };
    // The slash in race/city becomes %2F, so the selector stays one path segment. The loop passes
    // p and 12 in each case, hence profile_name=p and now=12.
    const Case cases[] = {
        {"selector and pairs", "", "race/city", 0, 1, "/config/configs/users/me/race%2Fcity",
         "access_token=token-game&profile_name=p&now=12"},
        // The e-tag still matches: nothing to parse.
        {"unchanged", "\"config-all\"", "", 304, 0, "/config/configs/users/me",
         "access_token=token-game&profile_name=p&now=12"},
        {"changed", "\"config-old\"", "", 0, 1, "/config/configs/users/me",
         "access_token=token-game&profile_name=p&now=12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log, so that the single request expected below is this case's own.
        services.Reset();
        std::vector<ServiceResponse> entries;
        EXPECT_EQ(configuration->GetConfig(kAnonymous, c.eTag, entries, "p", "", c.selector, "12"), c.result);
        EXPECT_EQ(entries.size(), c.entries);
        const std::vector<Json::Value> sent = LoggedUnder("/config/configs");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["path"].asString(), c.path);
        EXPECT_EQ(sent[0]["query"].asString(), c.query);
        if (*c.eTag != '\0') {
            EXPECT_EQ(sent[0]["headers"]["If-None-Match"].asString(), c.eTag);
        }
    }
    EXPECT_EQ(Client()->GetETag(), "\"config-all\"");

    // A 200 status is not enough: a body that does not parse gives kResultBadAnswer and leaves the
    // list empty.
    ScriptRoute("GET", "/config/configs/users/me", 200, {"not json"});
    std::vector<ServiceResponse> entries;
    EXPECT_EQ(configuration->GetConfig(kAnonymous, "", entries, "", "", "", ""), Tolmar::kResultBadAnswer);
    EXPECT_TRUE(entries.empty());
    // Account type 3 has not logged in during this test, so the call fails for want of a
    // credential.
    EXPECT_EQ(configuration->GetConfig(3, "", entries, "", "", "", ""), Tolmar::kResultNoCredential);
}

struct ConfigurationHeard {
    std::atomic<int32_t> code{0};
    // Starts at 1, so the later check for 0 can pass only if the callback stored the result.
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnConfigurationHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<ConfigurationHeard*>(user);
    heard->code = code;
    heard->result = result;
    // Set last, because the test reads code and result as soon as its wait ends.
    heard->done.Set();
}

TEST_F(ConfigurationTest, QueuedDownloadRunsUnderItsCode)
{
    std::vector<ServiceResponse> entries;
    ConfigurationHeard heard;
    auto* request = new tolmar::TypedRequest();
    request->requestCode = Tolmar_Oberl::kConfigCode;
    request->callback = &OnConfigurationHeard;
    request->userData = &heard;
    request->parameters["accountType"] = kAnonymous;
    request->parameters["selector"] = "garage";
    // The list and the heard record live on the test's stack, so the test waits for the callback
    // before it reads them or returns.
    request->listOutput = &entries;
    ASSERT_EQ(tolmar::ThreadManager::GetInstance()->AddTypedRequest(request), 0);
    ASSERT_TRUE(heard.done.Wait(0));
    EXPECT_EQ(heard.code.load(), Tolmar_Oberl::kConfigCode);
    EXPECT_EQ(heard.result.load(), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value["selector"].asString(), "garage");
}

TEST_F(ConfigurationTest, CancelAllBeforeTheClientAndAtShutdown)
{
    // With no client yet there is nothing to cancel: the call still succeeds and does not create
    // one.
    EXPECT_EQ(configuration->CancelAllRequests(), 0);
    EXPECT_EQ(Client(), nullptr);
    std::vector<ServiceResponse> entries;
    ASSERT_EQ(configuration->GetConfig(kAnonymous, "", entries, "", "", "", ""), 0);
    EXPECT_EQ(configuration->CancelAllRequests(), 0);
    // The core's shutdown runs the configuration's cancel-all with the rest.
    EXPECT_TRUE(Tolmar::Shutdown());
    // Shutdown ends the old core. The instance fetched here has not been initialized, so its
    // cancel-all reports that instead of 0.
    core = Tolmar::GetInstance();
    EXPECT_EQ(core->GetConfiguration()->CancelAllRequests(), Tolmar::kResultNotInitialized);
}

}  // namespace
