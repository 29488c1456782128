#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AdapterStandIn.h"
#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/Tolmar.h"
#include "tolmar/Vandor.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace {

using tolmar::Tolmar;

// Two threads log in with different scopes while "/authorize" answers
// slowly, a third reads tokens through the core the whole time, and the
// update thread passes the auth slot under its lock: every one of them
// completes, since no lock is held across the exchange.
TEST(TolmarAuthThreadsTest, LoginsAndTokenReadsWhileTheServiceIsSlow)
{
    zktest::TempFolder home{"tolmar_auth_threads"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    tolmar::test::AdapterStandIn adapters;
    tolmar::test::AdapterStandIn::interfaces = {
        {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    Tolmar* core = Tolmar::GetInstance();
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    ASSERT_TRUE(core->HasUpdateThread());
    Json::Value slow;
    slow["path"] = "/auth/authorize";
    slow["status"] = 200;
    slow["body"] = "{\"access_token\": \"slow\"}";
    slow["delay"] = 300;
    services.Script(slow);

    std::atomic<int> loggedIn{0};
    std::atomic<int> reads{0};
    int32_t results[2] = {1, 1};
    const char* scopes[2] = {"storage", "social"};
    std::thread logins[2];
    for (int i = 0; i < 2; ++i) {
        logins[i] = std::thread([&, i] {
            results[i] = core->AuthLoginWithScope(scopes[i], Tolmar::kAnonymousAccount, false, nullptr, nullptr);
            ++loggedIn;
        });
    }
    std::thread reader([&] {
        while (loggedIn.load() < 2) {
            std::string token;
            core->GetAccessToken(token, Tolmar::kAnonymousAccount);
            ++reads;
            std::this_thread::yield();
        }
    });
    for (std::thread& login : logins) {
        login.join();
    }
    reader.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_GT(reads.load(), 0);
    std::string token;
    core->GetAccessToken(token, Tolmar::kAnonymousAccount);
    EXPECT_EQ(token, "slow");
    EXPECT_TRUE(Tolmar::Shutdown());
}

}  // namespace
