#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/Vandor.h"

namespace {

using tolmar::Vandor;

// Two authorisations with different scopes wait on a slow "/authorize"
// while a third thread reads tokens: the reads never wait for the exchange,
// the authorisations take turns, and all of them complete.
TEST(VandorThreadsTest, TokenReadsGoOnWhileAuthorisationsWaitForTheService)
{
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    Json::Value slow;
    slow["path"] = "/auth/authorize";
    slow["status"] = 200;
    slow["body"] = "{\"access_token\": \"slow\"}";
    slow["delay"] = 300;
    services.Script(slow);
    Vandor client("game", services.ServiceHost("auth"));
    tolmar::test::UpdatePump pump(client);

    std::atomic<int> loggedIn{0};
    std::atomic<int> readsDuringExchange{0};
    int32_t results[2] = {1, 1};
    std::thread first([&] {
        results[0] = client.Authorize(nullptr, "pw", "dev", "me", 10, "storage", "", 0);
        ++loggedIn;
    });
    std::thread second([&] {
        results[1] = client.Authorize(nullptr, "pw", "dev", "me", 10, "social", "", 0);
        ++loggedIn;
    });
    std::thread reader([&] {
        while (loggedIn.load() < 2) {
            const std::string token = client.GetAccessToken(10);
            if (token == Vandor::kNoToken || token == "slow") {
                ++readsDuringExchange;
            }
            std::this_thread::yield();
        }
    });
    first.join();
    second.join();
    reader.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_GT(readsDuringExchange.load(), 1);
    EXPECT_EQ(client.GetAccessToken(10), "slow");
    // The second authorisation ran after the first and so asked for both.
    Vandor::TokenEntry entry;
    ASSERT_TRUE(client.GetTokenEntry(10, entry));
    EXPECT_EQ(entry.validScopes.size(), 2u);
}

}  // namespace
