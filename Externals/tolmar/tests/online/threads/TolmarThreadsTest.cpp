#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "AdapterStandIn.h"
#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace {

using tolmar::Tolmar;
using tolmar::test::TestRestClient;
using tolmar::test::WaitUntil;

// Application threads call the services synchronously while the update
// thread runs and a re-location lands; the last call of each thread is
// still waiting when the client shuts down, which must end it with 606
// before the REST client it waits in is freed.
TEST(TolmarThreadsTest, SynchronousCallersOnFourThreadsThenShutdown)
{
    zktest::TempFolder home{"tolmar_threads"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    tolmar::test::AdapterStandIn adapters;
    tolmar::test::AdapterStandIn::interfaces = {
        {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
    tolmar::test::OnlineServices services;
    tolmar::test::ServiceClientScope scope{services};
    Json::Value slow;
    slow["path"] = "/social/slow";
    slow["status"] = 200;
    slow["delay"] = 3000;
    services.Script(slow);
    Json::Value relocated;
    relocated["path"] = "/locate";
    relocated["status"] = 200;
    relocated["body"] = services.ServiceHost("social");
    relocated["headers"]["Date"] = "Mon, 14 Dec 2026 06:00:00 GMT";

    Tolmar* core = Tolmar::GetInstance();
    ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    auto* client = new TestRestClient();
    client->SetServiceAddress(services.ServiceHost("storage"));
    core->SetServiceClient(1, client);
    services.Script(relocated);

    // Four sends of the test client per thread: 16 in all, one more than a
    // re-location needs.
    constexpr int kCallsPerThread = 12;
    std::array<int32_t, 4> lastResults{};
    std::atomic<int> failures{0};
    std::array<std::thread, 4> callers;
    for (size_t index = 0; index < callers.size(); ++index) {
        callers[index] = std::thread([&, index] {
            for (int call = 0; call < kCallsPerThread; ++call) {
                std::string text;
                int32_t time = 0;
                int32_t result = 0;
                switch ((call + static_cast<int>(index)) % 3) {
                case 0:
                    result = client->Get("/item", text);
                    break;
                case 1:
                    result = core->GetServerTimestamp(&time, false, nullptr, nullptr);
                    break;
                default:
                    result = core->GetServiceUrl(nullptr, nullptr, "asset", &text, false);
                    break;
                }
                failures += result != 0 ? 1 : 0;
            }
            // The service has moved meanwhile: this lands on its new place
            // and waits there until the shutdown.
            WaitUntil([&] { return client->GetServiceAddress() == services.ServiceHost("social"); });
            std::string text;
            lastResults[index] = client->Get("/slow", text);
        });
    }
    WaitUntil([&] { return client->GetWaitingSenders() == 4; });
    EXPECT_TRUE(Tolmar::Shutdown());
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (const int32_t result : lastResults) {
        EXPECT_EQ(result, tolmar::ServiceRequest::kResultCancelled);
    }
}

}  // namespace
