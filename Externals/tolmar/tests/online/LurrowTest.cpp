/*
 * Drives a Lurrow against loopback services and checks what it asks, what it answers from its
 * bootstrap cache and what it hands back on refusal. Locating "lurrow" fetches the bootstrap
 * answer, and the later lookups by name and the server time build on that step. Results are
 * compared with two records of the traffic: the services' own log and the request codes that the
 * locator subclass notes as it sends. The account test adds an initialised Tolmar, since the
 * account form needs a credential from it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AdapterStandIn.h"
#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/Lurrow.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Hex.h"

namespace {

using tolmar::Lurrow;
using tolmar::test::UpdatePump;

// The locator with the request codes it sent.
class RecordingLurrow : public Lurrow {
public:
    // The space in the name is deliberate: it shows the escaping, as "/config/zk%20game" in the
    // bootstrap path and "client_id=zk%20game" in the account form.
    RecordingLurrow() : Lurrow("zk game") {}
    bool SendRequest(zkwebtools::UrlConnection& connection, tolmar::ServiceRequest* request) override
    {
        {
            // The inner block frees the lock before the base class sends, so a send that takes
            // long does not hold up TakeCodes.
            const std::lock_guard<std::mutex> lock(mCodesLock);
            // Noted before sending, so a request that fails counts too: "lobby" ends in 404 and
            // still leaves 3013.
            mCodes.push_back(request->requestCode);
        }
        return Lurrow::SendRequest(connection, request);
    }
    std::vector<int32_t> TakeCodes()
    {
        const std::lock_guard<std::mutex> lock(mCodesLock);
        std::vector<int32_t> codes;
        // The swap leaves mCodes empty, so a call returns just the codes noted since the previous
        // one.
        codes.swap(mCodes);
        return codes;
    }

private:
    std::mutex mCodesLock;
    std::vector<int32_t> mCodes;
};

struct Reported {
    int32_t code = 0;
    std::string text;
};

void OnReported(int32_t code, const std::string& text, int32_t /*result*/, void* user)
{
    // Written to without a null check, so a test that expects a report must pass a live Reported,
    // as the report-cached step does.
    auto* reported = static_cast<Reported*>(user);
    reported->code = code;
    reported->text = text;
}

class LurrowTest : public testing::Test {
protected:
    // The locator's answers arrive only through updates.
    int32_t Locate(const std::string& name, std::string& address, bool reportCached = false,
                   Reported* reported = nullptr)
    {
        return locator.LocateService(nullptr, &OnReported, name, address, reportCached, reported);
    }
    std::string Services() const { return "https://127.0.0.1:" + std::to_string(services.ServicesPort()); }

    // The order of these members matters: scope refers to services and pump to locator, so each is
    // built after, and destroyed before, what it refers to.
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    RecordingLurrow locator;
    UpdatePump pump{locator};
};

TEST_F(LurrowTest, NothingIsLocatedBeforeTheBootstrapAnswer)
{
    std::string address = "unchanged";
    EXPECT_EQ(Locate("storage", address), Lurrow::kResultNoLocator);
    // The empty name is refused first: it gets its own result even while there is no locator to
    // ask.
    EXPECT_EQ(Locate("", address), Lurrow::kResultEmptyName);
    int32_t time = 5;
    EXPECT_EQ(locator.GetServerTimestamp(time, nullptr), Lurrow::kResultNoLocator);
    EXPECT_EQ(address, "unchanged");
    EXPECT_EQ(time, 5);
    EXPECT_TRUE(locator.TakeCodes().empty());
    EXPECT_TRUE(services.Log().empty());
}

TEST_F(LurrowTest, BootstrapThenLocateByNameAndFromTheCache)
{
    Json::Value members;
    members["storage"] = "cached.example:9";
    // Must come before the first Locate, whose bootstrap answer carries this member into the
    // locator's cache.
    services.AddBootstrapMembers(members);
    std::string answer;
    ASSERT_EQ(Locate("lurrow", answer), 0);
    EXPECT_EQ(locator.GetServiceAddress(), Services());
    EXPECT_EQ(locator.GetAnswerCache()["status"].asString(), "ok");
    Json::Value log = services.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"].asString(), "GET");
    EXPECT_EQ(log[0]["path"].asString(), "/config/zk%20game");
    EXPECT_EQ(log[0]["query"].asString(), "");
    EXPECT_EQ(locator.TakeCodes(), (std::vector<int32_t>{tolmar::kBootstrapCode}));

    struct Case {
        const char* name;
        int32_t result;
        std::string address;
        // Doubles as the expected number of requests, so an empty list means the cache answered
        // alone.
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"matchmaker", 0, services.ServiceHost("matchmaker"), {3013}},
        {"lobby", 404, "", {3013}},
        {"social", 0, services.ServiceHost("social"), {3011}},
        {"storage", 0, "cached.example:9", {}},
    };
    for (const Case& c : cases) {
        // Empties the log so that log[0] is this case's request; "storage" is still found
        // afterwards, since its address is held by the locator.
        services.Reset();
        std::string address;
        EXPECT_EQ(Locate(c.name, address), c.result) << c.name;
        EXPECT_EQ(address, c.address) << c.name;
        EXPECT_EQ(locator.TakeCodes(), c.codes) << c.name;
        log = services.Log();
        ASSERT_EQ(log.size(), c.codes.size()) << c.name;
        if (!c.codes.empty()) {
            EXPECT_EQ(log[0]["path"].asString(), "/locate");
            EXPECT_EQ(log[0]["query"].asString(), std::string("service=") + c.name);
        }
    }

    // With the report-cached flag the cached address is told and the
    // locator is asked anyway.
    Reported reported;
    std::string address;
    EXPECT_EQ(Locate("storage", address, true, &reported), 0);
    EXPECT_EQ(reported.code, tolmar::kCachedAddressCode);
    EXPECT_EQ(reported.text, "cached.example:9");
    // The two answers differ: the callback got "cached.example:9", while address ends up with what
    // the locator replied to request 3007.
    EXPECT_EQ(address, services.ServiceHost("storage"));
    EXPECT_EQ(locator.TakeCodes(), (std::vector<int32_t>{3007}));
}

TEST_F(LurrowTest, ServerTimeComesFromTheDateOfALocateAnswer)
{
    std::string answer;
    ASSERT_EQ(Locate("lurrow", answer), 0);
    int32_t time = 0;
    EXPECT_EQ(locator.GetServerTimestamp(time, nullptr), 0);
    EXPECT_EQ(time, 1797228000);  // the services' frozen "Mon, 14 Dec 2026 06:00:00 GMT"
    const Json::Value log = services.Log();
    ASSERT_EQ(log.size(), 2u);
    // The time costs a request of its own: the locator asks for "auth" and uses the date of that
    // answer.
    EXPECT_EQ(log[1]["query"].asString(), "service=auth");

    Json::Value script;
    script["path"] = "/locate";
    script["status"] = 503;
    services.Script(script);
    EXPECT_EQ(locator.GetServerTimestamp(time, nullptr), 503);
    // A failed request overwrites the output with -1, whereas the refusal without a locator left
    // the 5 in place.
    EXPECT_EQ(time, -1);
}

class LurrowAccountTest : public LurrowTest {
protected:
    zktest::TempFolder home{"tolmar_locate"};
    // Declared after home because it takes that folder's path for HOME.
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    tolmar::test::AdapterStandIn adapters;
};

TEST_F(LurrowAccountTest, AccountFormAddsTheClientIdAndTheCredential)
{
    std::string address;
    ASSERT_EQ(Locate("lurrow", address), 0);
    EXPECT_EQ(locator.LocateServiceForAccount(nullptr, "social", tolmar::Tolmar::kAnonymousAccount, address),
              Lurrow::kResultNoLocator)
        << "no credential before the client is initialised";

    tolmar::test::AdapterStandIn::interfaces = {
        {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
    tolmar::Tolmar* core = tolmar::Tolmar::GetInstance();
    core->SetStartThread(false);
    core->SetBootstrapPort(services.BootstrapPort());
    ASSERT_EQ(core->Initialize("zk game", false, nullptr, nullptr), 0);
    std::string credential;
    ASSERT_EQ(core->GetCredentialString(tolmar::Tolmar::kAnonymousAccount, 2, credential), 0);
    // Drops what initialising and fetching the credential logged, leaving the account lookup as
    // the single entry.
    services.Reset();
    EXPECT_EQ(locator.LocateServiceForAccount(nullptr, "social", tolmar::Tolmar::kAnonymousAccount, address), 0);
    EXPECT_EQ(address, services.ServiceHost("social"));
    const Json::Value log = services.Log();
    ASSERT_EQ(log.size(), 1u);
    std::string encoded;
    zkwebtools::UrlEncode(credential, encoded);
    EXPECT_EQ(log[0]["query"].asString(), "service=social&client_id=zk%20game&credential=" + encoded);
    EXPECT_EQ(locator.LocateServiceForAccount(nullptr, "", tolmar::Tolmar::kAnonymousAccount, address),
              Lurrow::kResultEmptyName);
    EXPECT_TRUE(tolmar::Tolmar::Shutdown());
}

}  // namespace
