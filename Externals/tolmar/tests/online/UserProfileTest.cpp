/*
 * Checks a profile client that keeps its own stored copy of a server document, by comparing result
 * codes, the logged requests, the stored copy and what a listener heard. Start brings up the core
 * and then the profile, and Stored reads the local copy back. Resetting the services clears their
 * log and their profile but not the client's copy, so tests put that copy back with
 * StorageSetProfile before they go on. The last test reaches the operations through the thread
 * manager's queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/ThreadManager.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TypedRequest.h"
#include "tolmar/UserProfile.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::UserProfile;

constexpr const char* kProfilePath = "/storage/profiles/me/myprofile";

struct ProfileHeard {
    int calls = 0;
    int32_t code = 0;
    Json::Value document;
};

void OnProfileRead(void* user, int32_t code, Json::Value document)
{
    auto* heard = static_cast<ProfileHeard*>(user);
    ++heard->calls;
    heard->code = code;
    heard->document = document;
}

// The user profile against the loopback services, which start without a
// profile.
class UserProfileTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        StorageTestBase::SetUp();
        profile = UserProfile::GetInstance();
        // Added before any Initialize, so that the event of the first read is counted too.
        profile->AddListener(UserProfile::kRefreshedEvent, &OnProfileRead, &heard);
    }
    void TearDown() override
    {
        // The profile is not owned by the fixture, but heard dies with it. A listener left behind
        // would point into a destroyed fixture.
        profile->RemoveListener(UserProfile::kRefreshedEvent, &OnProfileRead, &heard);
        StorageTestBase::TearDown();
    }
    // The core goes first: without it the profile's Initialize answers kResultNotInitialized. A
    // failed assertion here leaves only this helper, and the calling test goes on.
    void Start()
    {
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
        ASSERT_EQ(profile->Initialize(Tolmar::kAnonymousAccount), 0);
    }
    Json::Value Stored()
    {
        Json::Value document;
        EXPECT_EQ(profile->GetStoredDocument(document), 0);
        return document;
    }
    // "METHOD path" of the storage requests logged so far.
    std::vector<std::string> ProfileRequests()
    {
        std::vector<std::string> found;
        for (const Json::Value& entry : LoggedUnder("/storage/")) {
            found.push_back(entry["method"].asString() + " " + entry["path"].asString());
        }
        return found;
    }
    static Json::Value Parse(const char* text)
    {
        Json::Value value;
        std::istringstream stream(text);
        std::string errors;
        Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors);
        return value;
    }

    UserProfile* profile = nullptr;
    ProfileHeard heard;
};

TEST_F(UserProfileTest, FirstInitializeMakesTheProfile)
{
    EXPECT_EQ(profile->Initialize(Tolmar::kAnonymousAccount), Tolmar::kResultNotInitialized);
    EXPECT_EQ(profile->MergeProfile(Parse(R"({"level": 1})")), UserProfile::kResultNotInitialized);
    EXPECT_EQ(profile->Upload(), UserProfile::kResultNotInitialized);
    Start();
    // The first read finds no profile, so a default one is written and then read back: three
    // requests for one Initialize.
    const std::vector<std::string> expected = {"GET " + std::string(kProfilePath), "POST " + std::string(kProfilePath),
                                               "GET " + std::string(kProfilePath)};
    EXPECT_EQ(ProfileRequests(), expected);
    const std::vector<Json::Value> writes = LoggedUnder(kProfilePath);
    // Index 1 is the POST between the two GETs. The object is compared as text, so its tab, spaces
    // and closing line break count as well.
    EXPECT_EQ(writes[1]["form"].asString(),
              "access_token=token-game&object=" + Encoded("{\n\t\"total_playtime\" : 0\n}\n"));
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.code, UserProfile::kRefreshedCode);
    EXPECT_EQ(heard.document, Parse(R"({"total_playtime": 0})"));
    EXPECT_EQ(Stored(), heard.document);

    // A second Initialize changes nothing, whatever its account type.
    services.Reset();
    EXPECT_EQ(profile->Initialize(3), 0);
    EXPECT_EQ(profile->GetAccountType(), Tolmar::kAnonymousAccount);
    EXPECT_TRUE(ProfileRequests().empty());
}

// The rows form a chain: each starts from the copy that the last accepted row left, so their order
// matters. Level 3 from the first row is still expected in the second, and level 7 from the third
// in the last.
TEST_F(UserProfileTest, WritesKeepWhatTheTemplateAccepts)
{
    Start();
    struct Case {
        const char* name;
        int32_t (UserProfile::*write)(const Json::Value&);
        const char* given;
        int32_t result;
        const char* stored;  // the profile read back, or null when nothing was sent
    };
    // A merge drops a refused member and still succeeds: level "4" is left out and 3 stays, while
    // total_spent 2.0 goes through. SetProfileField takes a single member in name order, so from
    // xp 5 and level 7 it writes level only. When that one member is refused, nothing is left to
    // write and the result is an error.
    const Case cases[] = {
        {"merge: known, private and unknown members", &UserProfile::MergeProfile,
         R"({"level": 3, "_x": 1, "unknown": 2})", 0, R"({"total_playtime": 0, "level": 3, "_x": 1})"},
        {"merge: a string is no int, a real in range is", &UserProfile::MergeProfile,
         R"({"level": "4", "total_spent": 2.0})", 0,
         R"({"total_playtime": 0, "level": 3, "_x": 1, "total_spent": 2.0})"},
        {"field: the first member by name", &UserProfile::SetProfileField, R"({"xp": 5, "level": 7})", 0,
         R"({"total_playtime": 0, "level": 7, "_x": 1, "total_spent": 2.0})"},
        {"field refused by the template", &UserProfile::SetProfileField, R"({"level": "high"})",
         UserProfile::kResultRefused, nullptr},
        {"field unknown to the template", &UserProfile::SetProfileField, R"({"colour": "red"})",
         UserProfile::kResultRefused, nullptr},
        {"field without members", &UserProfile::SetProfileField, "{}", UserProfile::kResultNoMember, nullptr},
        {"set: the local copy with the accepted members", &UserProfile::SetProfile, R"({"xp": 9, "bogus": 1})", 0,
         R"({"total_playtime": 0, "level": 7, "_x": 1, "total_spent": 2.0, "xp": 9})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        // The services start again with the local copy as their profile.
        ASSERT_EQ(
            core->StorageSetProfile(Tolmar::kAnonymousAccount, Stored(), 3, "me", "", "", false, nullptr, nullptr), 0);
        const size_t before = LoggedUnder("/storage/").size();
        // Through a local, for gcc 12's vptr check (see StorageTest's RunForm).
        UserProfile* const target = profile;
        EXPECT_EQ((target->*c.write)(Parse(c.given)), c.result);
        // A refused row may send neither a write nor a read. That it also left the stored copy
        // alone shows in the last row, which still expects level 7.
        if (c.stored == nullptr) {
            EXPECT_EQ(LoggedUnder("/storage/").size(), before);
            continue;
        }
        EXPECT_EQ(Stored(), Parse(c.stored));
        // Every accepted row expects a different document, so one left over from an earlier event
        // would not pass.
        EXPECT_EQ(heard.document, Parse(c.stored));
    }
}

TEST_F(UserProfileTest, UploadWritesOnceAndNeverDeletes)
{
    Start();
    ASSERT_EQ(profile->MergeProfile(Parse(R"({"level": 2, "_secret": 1})")), 0);
    services.Reset();
    ASSERT_EQ(core->StorageSetProfile(Tolmar::kAnonymousAccount, Stored(), 3, "me", "", "", false, nullptr, nullptr),
              0);
    services.Reset();
    ASSERT_EQ(core->StorageSetProfile(Tolmar::kAnonymousAccount, Stored(), 3, "me", "", "", false, nullptr, nullptr),
              0);
    // The log already holds the POST that put the copy back, so only the second POST expected
    // below is the upload's.
    EXPECT_EQ(profile->Upload(), 0);
    // One write replacing the whole profile with the public members, then the read.
    EXPECT_EQ(ProfileRequests(),
              (std::vector<std::string>{"POST " + std::string(kProfilePath), "POST " + std::string(kProfilePath),
                                        "GET " + std::string(kProfilePath)}));
    // The underscore member was in the stored copy until now. It is not uploaded, and the read
    // afterwards replaces the copy with the public members.
    EXPECT_EQ(Stored(), Parse(R"({"total_playtime": 0, "level": 2})"));

    // A failed write leaves the server's profile where it was.
    ScriptRoute("POST", kProfilePath, 500, {"{}"});
    EXPECT_EQ(profile->Upload(), 500);
    std::vector<ServiceResponse> entries;
    // Asked through the core, so that the answer is the server's profile and not the stored copy.
    EXPECT_EQ(core->StorageGetProfile(Tolmar::kAnonymousAccount, entries, "me", "", "", false, nullptr, nullptr), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].value, Parse(R"({"total_playtime": 0, "level": 2})"));
    EXPECT_TRUE(LoggedUnder(std::string(kProfilePath) + "/delete").empty());

    services.Reset();
    // The scripted 500 is gone after the reset, so the profile can be put back before Delete
    // removes it.
    ASSERT_EQ(core->StorageSetProfile(Tolmar::kAnonymousAccount, Stored(), 3, "me", "", "", false, nullptr, nullptr),
              0);
    EXPECT_EQ(profile->Delete(), 0);
    EXPECT_EQ(LoggedUnder(std::string(kProfilePath) + "/delete").size(), 1u);
}

TEST_F(UserProfileTest, EmptyAnswersAndDocumentsTooShortToStore)
{
    // The first read finds a profile, the later ones an empty answer.
    ScriptRoute("GET", kProfilePath, 200, {R"({"total_playtime": 0})", "[]"});
    Start();
    EXPECT_EQ(profile->MergeProfile(Parse(R"({"level": 1})")), UserProfile::kResultNoProfile);
    Json::Value document;
    // The empty answer leaves no copy that can be read. Upload starts from that copy, so it ends
    // with the same code before any request goes out.
    EXPECT_EQ(profile->GetStoredDocument(document), UserProfile::kResultNotDeciphered);
    const size_t before = LoggedUnder("/storage/").size();
    EXPECT_EQ(profile->Upload(), UserProfile::kResultNotDeciphered);
    EXPECT_EQ(LoggedUnder("/storage/").size(), before);
}

TEST_F(UserProfileTest, AnEmptyObjectCannotBeStored)
{
    ScriptRoute("GET", kProfilePath, 200, {"{}"});
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    // The read itself succeeds and the listener hears it, but the document is too short to store,
    // so the profile stays uninitialized.
    EXPECT_EQ(profile->Initialize(Tolmar::kAnonymousAccount), UserProfile::kResultTooShort);
    EXPECT_FALSE(profile->IsInitialized());
    EXPECT_EQ(heard.calls, 1);
}

struct QueuedProfileHeard {
    // Starts at 1, so that a callback that never ran cannot look like success, which is 0.
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnQueuedProfile(int32_t /*code*/, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<QueuedProfileHeard*>(user);
    // Written before the event is set, so that the waiting test reads the final result.
    heard->result = result;
    heard->done.Set();
}

// The profile is never initialized directly here; the two queued requests have to bring it up and
// write level 4 between them.
TEST_F(UserProfileTest, OperationsRunQueuedUnderTheirCodes)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    const int32_t codes[] = {1018, 1021};
    for (const int32_t code : codes) {
        SCOPED_TRACE(code);
        QueuedProfileHeard done;
        auto* request = new tolmar::TypedRequest();
        request->requestCode = code;
        request->callback = &OnQueuedProfile;
        request->userData = &done;
        request->parameters["accountType"] = Tolmar::kAnonymousAccount;
        request->parameters["newProfileField"] = Parse(R"({"level": 4})");
        ASSERT_EQ(tolmar::ThreadManager::GetInstance()->AddTypedRequest(request), 0);
        ASSERT_TRUE(done.done.Wait(0));
        EXPECT_EQ(done.result.load(), 0);
    }
    EXPECT_EQ(Stored(), Parse(R"({"total_playtime": 0, "level": 4})"));
}

}  // namespace
