#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AdapterStandIn.h"
#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "tolmar/Vandor.h"
#include "zkf/core/SyncEvent.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace {

using tolmar::Tolmar;
using tolmar::test::WaitUntil;

// The core's auth operations against the loopback services, with the
// update thread at a period of a few milliseconds.
class TolmarAuthTest : public testing::Test {
protected:
    void SetUp() override
    {
        tolmar::test::AdapterStandIn::interfaces = {
            {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
        core = Tolmar::GetInstance();
    }
    void TearDown() override { Tolmar::Shutdown(); }

    int Requests(const std::string& path)
    {
        int count = 0;
        for (const Json::Value& entry : services.Log()) {
            count += entry["path"].asString() == path ? 1 : 0;
        }
        return count;
    }
    std::string Token(int32_t accountType)
    {
        std::string token;
        core->GetAccessToken(token, accountType);
        return token;
    }

    zktest::TempFolder home{"tolmar_auth"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    tolmar::test::AdapterStandIn adapters;
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    Tolmar* core = nullptr;
};

struct LoginHeard {
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

void OnLoginHeard(int32_t /*code*/, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<LoginHeard*>(user);
    heard->result = result;
    heard->done.Set();
}

TEST_F(TolmarAuthTest, LoginsWithAScopeAndTheTokenReads)
{
    std::string token = "unchanged";
    EXPECT_EQ(Token(Tolmar::kAnonymousAccount), "Tolmar not Initialized");
    EXPECT_EQ(core->AuthLoginWithScope("auth", Tolmar::kAnonymousAccount, false, nullptr, nullptr),
              Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    EXPECT_EQ(Token(Tolmar::kAnonymousAccount), tolmar::Vandor::kNoToken);
    EXPECT_EQ(core->AuthCopyAccessToken(Tolmar::kAnonymousAccount, token), Tolmar::kResultNoAuthClient);

    struct Case {
        const char* scope;
        int32_t accountType;
        bool async;
        int32_t result;
        int authorizations;  // "/auth/authorize" requests so far
    };
    const Case cases[] = {
        // Types outside the range and types not logged in are refused
        // before anything is queued or sent.
        {"auth", 20, false, Tolmar::kResultMissingParameter, 0},
        {"auth", -1, true, Tolmar::kResultMissingParameter, 0},
        {"auth", 0, false, Tolmar::kResultNoCredential, 0},
        {"auth", 0, true, Tolmar::kResultNoCredential, 0},
        {"storage auth", Tolmar::kAnonymousAccount, false, 0, 1},
        {"auth", Tolmar::kAnonymousAccount, false, 0, 1},
        {"social", Tolmar::kAnonymousAccount, true, 0, 2},
        {"", 10, false, 0, 3},  // a logged-in type without a cached token
    };
    core->SetCredential({10, "me", "pw"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scope) + " " + std::to_string(c.accountType));
        LoginHeard heard;
        const int32_t result = core->AuthLoginWithScope(c.scope, c.accountType, c.async, &OnLoginHeard, &heard);
        if (c.async && result == 0) {
            ASSERT_TRUE(heard.done.Wait(0));
            EXPECT_EQ(heard.result.load(), c.result);
        } else {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(Requests("/auth/authorize"), c.authorizations);
    }
    // "auth" was located once, when its client was made.
    EXPECT_EQ(Requests("/locate"), 1);
    EXPECT_EQ(Token(Tolmar::kAnonymousAccount), "token-game");
    EXPECT_EQ(core->AuthCopyAccessToken(Tolmar::kAnonymousAccount, token), 0);
    EXPECT_EQ(token, "token-game");
    token = "unchanged";
    EXPECT_EQ(core->AuthCopyAccessToken(1, token), 404);
    EXPECT_EQ(token, "unchanged");

    // The anonymous login sent the anonymous credential and the adapter's
    // address as the device.
    const Json::Value log = services.Log();
    std::string form;
    for (const Json::Value& entry : log) {
        if (entry["path"].asString() == "/auth/authorize") {
            form = entry["form"].asString();
            break;
        }
    }
    EXPECT_NE(form.find("&username=anonymous%3A"), std::string::npos) << form;
    EXPECT_NE(form.find("&device_id=00%3A1A%3A2B%3A3C%3A4D%3A5E"), std::string::npos) << form;

    core->AuthLogout(10);
    EXPECT_FALSE(core->IsLoggedIn(10));
    EXPECT_EQ(Token(10), tolmar::Vandor::kNoToken);
}

TEST_F(TolmarAuthTest, ShutdownEndsAWaitingLoginWithCancelled)
{
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    ASSERT_EQ(core->AuthCreateClient(), 0);
    Json::Value slow;
    slow["path"] = "/auth/authorize";
    slow["status"] = 200;
    slow["delay"] = 3000;
    services.Script(slow);
    std::atomic<int32_t> result{1};
    std::thread login(
        [&] { result = core->AuthLoginWithScope("auth", Tolmar::kAnonymousAccount, false, nullptr, nullptr); });
    WaitUntil([&] { return Requests("/auth/authorize") == 1; });
    EXPECT_TRUE(Tolmar::Shutdown());
    login.join();
    EXPECT_EQ(result.load(), tolmar::ServiceRequest::kResultCancelled);
}

}  // namespace
