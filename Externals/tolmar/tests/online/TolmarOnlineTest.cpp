#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "AdapterStandIn.h"
#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/DeviceIdentity.h"
#include "tolmar/Tolmar.h"
#include "zkf/core/SyncEvent.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/Result.h"

namespace {

using tolmar::Tolmar;
using tolmar::test::AdapterStandIn;
using zkwebtools::AdapterKind;

// Each case runs in a process of its own (so the process's identity is made
// here, from the stand-in adapters) with the services started afresh and a
// private home folder.
class TolmarOnlineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The adapters are set before the core is fetched, because the client record and the
        // anonymous account are derived from this address.
        AdapterStandIn::interfaces = {{"eth0", AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
        ASSERT_NE(services.BootstrapPort(), 0) << "the loopback services did not start";
        core = Tolmar::GetInstance();
        core->SetStartThread(false);
    }
    // Runs before the fixture's members are destroyed, so the services and the home folder still
    // exist while the client shuts down.
    void TearDown() override { Tolmar::Shutdown(); }

    int BootstrapRequests()
    {
        int count = 0;
        for (const Json::Value& entry : services.Log()) {
            // Searching backwards from position 0 can match at the very start only, which makes
            // this a prefix test.
            count += entry["path"].asString().rfind("/config/", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // The order of these members matters: the environment variable needs the folder's path, and
    // the client scope needs the services. Destruction runs the other way round.
    zktest::TempFolder home{"tolmar_online"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    AdapterStandIn adapters;
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    Tolmar* core = nullptr;
};

TEST_F(TolmarOnlineTest, InitialisationLocatesTheLocatorAndMakesTheAnonymousAccount)
{
    EXPECT_EQ(core->CheckAccountType(Tolmar::kAnonymousAccount), Tolmar::kResultNotInitialized);
    ASSERT_EQ(core->Initialize("zk game:1", false, nullptr, nullptr), 0);
    EXPECT_TRUE(Tolmar::IsInitialized());
    EXPECT_EQ(core->GetLocatorAddress(), "https://127.0.0.1:" + std::to_string(services.ServicesPort()));
    EXPECT_EQ(core->GetBootstrapAnswer()["status"].asString(), "ok");
    const Json::Value log = services.Log();
    // One request in the log means that initialisation fetches the configuration and does not
    // locate a service yet.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"].asString(), "GET");
    // The game name is percent-encoded as a path segment: the space becomes %20 and the colon %3A.
    EXPECT_EQ(log[0]["path"].asString(), "/config/zk%20game%3A1");

    tolmar::ClientRecord record;
    core->GetClientRecord(record);
    // These are byte pairs of the adapter address, read low byte first: 00 1A gives 0x1A00, 4D 5E
    // gives 0x5E4D and 1A 2B gives 0x2B1A. The last byte, 5E, under a zero high byte gives 0x005E.
    EXPECT_EQ(record.numbers, (std::array<uint32_t, 4>{0x1A00, 0x5E4D, 0x005E, 0x2B1A}));
    EXPECT_EQ(record.code, tolmar::ClientCodeFor(record));
    const std::string seed = tolmar::BuildAnonymousSeed(record);
    std::string name;
    zkwebtools::Base64Encode(seed.data(), seed.size(), name);
    // 32 Base64 characters are 8 groups of 3 bytes, or 24, and the two padding signs take away 2,
    // so the seed is 22 bytes long.
    ASSERT_EQ(name.size(), 32u);
    EXPECT_EQ(name.substr(30), "==");

    struct Case {
        int32_t accountType;
        int32_t form;
        int32_t result;
        std::string text;
    };
    // Forms 0 to 3 give the name, the client code, the two joined with the type, and the type
    // alone. The unknown form 7 answers "ERROR" but still returns 0, so a caller cannot detect it
    // by the result. An account type without a credential fails and leaves the caller's text
    // untouched.
    const Case cases[] = {
        {Tolmar::kAnonymousAccount, 0, 0, name},
        {Tolmar::kAnonymousAccount, 1, 0, record.code},
        {Tolmar::kAnonymousAccount, 2, 0, "anonymous:" + name},
        {Tolmar::kAnonymousAccount, 3, 0, "anonymous"},
        {Tolmar::kAnonymousAccount, 7, 0, "ERROR"},
        {1, 0, Tolmar::kResultNoCredential, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(core->GetCredentialString(c.accountType, c.form, text), c.result) << c.form;
        EXPECT_EQ(text, c.text) << c.form;
    }
    EXPECT_EQ(core->CheckAccountType(Tolmar::kAnonymousAccount), 0);
    EXPECT_EQ(core->CheckAccountType(1), Tolmar::kResultNoCredential);
    const tolmar::DeviceInfo device = core->GetDeviceInformation();
    EXPECT_EQ(device.makerName, "Zerkanto");
    EXPECT_EQ(device.networkAddress, "00:1A:2B:3C:4D:5E");

    // A second initialisation changes nothing and asks nobody.
    EXPECT_EQ(core->Initialize("other", false, nullptr, nullptr), 0);
    EXPECT_EQ(BootstrapRequests(), 1);
}

TEST_F(TolmarOnlineTest, FailedBootstrapLeavesTheClientUninitialisedUntilALaterTry)
{
    Json::Value script;
    script["path"] = "/config/game";
    script["status"] = 503;
    services.Script(script);
    // The HTTP status comes back as the result, and no locator address is kept from the failed
    // try.
    EXPECT_EQ(core->Initialize("game", false, nullptr, nullptr), 503);
    EXPECT_FALSE(Tolmar::IsInitialized());
    EXPECT_EQ(core->GetLocatorAddress(), "");
    std::string text;
    EXPECT_EQ(core->GetCredentialString(Tolmar::kAnonymousAccount, 0, text), Tolmar::kResultNotInitialized);

    // The identity is read once per process: other adapters now change nothing.
    tolmar::ClientRecord before;
    core->GetClientRecord(before);
    AdapterStandIn::interfaces = {{"eth0", AdapterKind::kEthernet, {9, 9, 9, 9, 9, 9}}};
    // Reset drops the scripted 503 and also the log, so the single bootstrap request counted at
    // the end is that of the second try.
    services.Reset();
    EXPECT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    tolmar::ClientRecord after;
    core->GetClientRecord(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(BootstrapRequests(), 1);
}

TEST_F(TolmarOnlineTest, UpdateThreadRunsWhileInitialisedAndAUserKeepsTheClient)
{
    // Overrides the fixture's setting, and has to come before Initialize, which starts the thread.
    core->SetStartThread(true);
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    core->AddUser();
    // While a user is registered the shutdown is refused, and GetInstance must go on returning the
    // same object.
    EXPECT_FALSE(Tolmar::Shutdown());
    EXPECT_EQ(Tolmar::GetInstance(), core);
    EXPECT_TRUE(Tolmar::IsInitialized());
    // The user goes again, so that later cases in the same process can shut
    // the client down; this case ends the core itself.
    core->RemoveUser();
    core->Teardown();
    EXPECT_FALSE(Tolmar::IsInitialized());
}

// Holds what the callback saw. Apart from the atomic call count, the fields are plain, so the test
// reads them after waiting for done. The result starts at 1 to tell a missing callback from
// success.
struct Completion {
    int32_t code = 0;
    int32_t result = 1;
    std::atomic<int> calls{0};
    std::thread::id thread;
    zkf::SyncEvent done;
};

void OnInitialized(int32_t code, const std::string& /*text*/, int32_t result, void* user)
{
    Completion& completion = *static_cast<Completion*>(user);
    completion.code = code;
    completion.result = result;
    // Recorded so that the test can show that the callback ran on a thread other than the
    // caller's.
    completion.thread = std::this_thread::get_id();
    ++completion.calls;
    // Set is the last step, since the waiting test may read the fields and then destroy the
    // Completion as soon as it wakes.
    completion.done.Set();
}

TEST_F(TolmarOnlineTest, AsynchronousInitialisationAnswersAtOnceAndReportsLater)
{
    struct Case {
        int status;  // of the bootstrap answer
        int32_t result;
        bool initialized;
    };
    // The failure has to come first: once the client is initialised, a further Initialize returns
    // 0 without asking the services, so a 503 after the success would go unnoticed.
    const Case cases[] = {{503, 503, false}, {200, 0, true}};
    for (const Case& c : cases) {
        services.Reset();
        if (c.status != 200) {
            Json::Value script;
            script["path"] = "/config/game";
            script["status"] = c.status;
            services.Script(script);
        }
        Completion completion;
        // 0 says that the work was queued, even in the case where the bootstrap will fail with
        // 503.
        EXPECT_EQ(core->Initialize("game", true, &OnInitialized, &completion), 0) << c.status;
        ASSERT_TRUE(completion.done.Wait(0));
        EXPECT_EQ(completion.code, Tolmar::kInitializeCode);
        EXPECT_EQ(completion.result, c.result);
        EXPECT_NE(completion.thread, std::this_thread::get_id()) << "queued work runs on a worker";
        // The wait ends inside the callback, so the initialised state has to be settled before the
        // callback is called.
        EXPECT_EQ(Tolmar::IsInitialized(), c.initialized);
        // The fixture runs no update thread, so the test has to make this call itself before the
        // next round.
        core->Update();  // reaps the finished worker
    }
}

// The services are started for their CA and ports and then stopped, so
// nothing answers on the bootstrap port.
class TolmarStoppedServicesTest : public testing::Test {
protected:
    void SetUp() override
    {
        AdapterStandIn::interfaces = {{"eth0", AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
        // Destroys the services after the client scope was built from them. From here on the
        // optional is empty and a test must not dereference it.
        services.reset();
        core = Tolmar::GetInstance();
        core->SetStartThread(false);
    }
    void TearDown() override { Tolmar::Shutdown(); }

    zktest::TempFolder home{"tolmar_stopped"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    AdapterStandIn adapters;
    std::optional<tolmar::test::OnlineServices> services{std::in_place};
    // Built while the services still run, because members are constructed before SetUp is called.
    tolmar::test::ServiceClientScope scope{*services};
    Tolmar* core = nullptr;
};

TEST_F(TolmarStoppedServicesTest, AsynchronousInitialisationReportsTheFailureOnlyToItsCallback)
{
    Completion completion;
    EXPECT_EQ(core->Initialize("game", true, &OnInitialized, &completion), 0);
    ASSERT_TRUE(completion.done.Wait(0));
    EXPECT_EQ(completion.code, Tolmar::kInitializeCode);
    // Nobody listens: the HTTP library's own result.
    EXPECT_EQ(completion.result, zkwebtools::kResultConnectFailed);
    EXPECT_NE(completion.thread, std::this_thread::get_id());
    EXPECT_FALSE(Tolmar::IsInitialized());
    // A failed queued start must leave nothing behind: no thread and no client in the locator's
    // slot.
    EXPECT_FALSE(core->HasUpdateThread());
    EXPECT_EQ(core->GetClient(Tolmar::kLocatorSlot), nullptr);
    core->Update();
    // The Update above finds the finished work and must not report it to the callback a second
    // time.
    EXPECT_EQ(completion.calls.load(), 1);
    // The same failure, asked at once, is the caller's own result.
    EXPECT_EQ(core->Initialize("game", false, nullptr, nullptr), completion.result);
}

}  // namespace
