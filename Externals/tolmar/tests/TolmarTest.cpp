#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tolmar/ClientSettings.h"
#include "tolmar/Tolmar.h"

namespace {

using tolmar::Tolmar;

TEST(TolmarTest, ServiceLocksFollowTheSlots)
{
    Tolmar* core = Tolmar::GetInstance();
    // Slots without a facade of their own (and numbers beyond the slots)
    // share one lock.
    for (const int32_t slot : {8, 9, 13, 14, -1, 15}) {
        EXPECT_EQ(core->GetServiceMutex(slot), core->GetServiceMutex(3)) << slot;
    }
    std::set<zkwebtools::Mutex*> own;
    for (const int32_t slot : {0, 1, 2, 4, 5, 6, 7, 10, 11, 12}) {
        own.insert(core->GetServiceMutex(slot));
    }
    own.insert(core->GetServiceMutex(3));
    EXPECT_EQ(own.size(), 11u);
    EXPECT_TRUE(Tolmar::Shutdown());
    EXPECT_FALSE(Tolmar::Shutdown());
}

TEST(TolmarTest, AccountTypeNamesCoverZeroToNineteen)
{
    struct Case {
        int32_t accountType;
        const char* name;
    };
    const Case cases[] = {
        {0, "facebook"}, {1, "google"},      {2, "msnlive"}, {3, "xboxlive"},   {4, "kakao"},      {5, "tango"},
        {6, "zaderi"},   {7, "vandor"},      {8, "gree"},    {9, "twitter"},    {10, "game"},      {11, "ldap"},
        {12, "weibo"},   {13, "gamecenter"}, {14, "renren"}, {15, "vkontakte"}, {16, "anonymous"}, {17, "android"},
        {18, "vandor"},  {19, "dev"},        {-1, ""},       {20, ""},          {INT32_MIN, ""},   {INT32_MAX, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolmar::GetAccountTypeName(c.accountType), c.name) << c.accountType;
    }
}

// Peers find the bootstrap endpoint on its well-known port unless told
// otherwise; the online tests always tell the client another one, so the
// default is checked here as a value.
TEST(TolmarTest, TheBootstrapEndpointDefaultsToLocalhostOnItsWellKnownPort)
{
    EXPECT_EQ(Tolmar::kBootstrapPort, 20001);
    const tolmar::ClientSettings defaults;
    EXPECT_EQ(defaults.bootstrapHost, "localhost");
    EXPECT_EQ(defaults.bootstrapPort, Tolmar::kBootstrapPort);

    tolmar::SetClientSettings(defaults);
    Tolmar::GetInstance()->SetBootstrapPort(20002);
    EXPECT_EQ(tolmar::GetClientSettings().bootstrapPort, 20002);
    EXPECT_EQ(tolmar::GetClientSettings().bootstrapHost, "localhost") << "only the port changes";
    tolmar::SetClientSettings(defaults);
    EXPECT_TRUE(Tolmar::Shutdown());
}

}  // namespace
