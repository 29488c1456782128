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
// thread runs and a re-location lands; then each makes one last call that
// is still waiting when the client shuts down, which must end it with 606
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
    // Far longer than any stall of a loaded machine between the last call's
    // send and the shutdown, which ends the wait long before.
    slow["delay"] = 30000;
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
    // Each call's result, so that a failure names the call and its code.
    std::array<std::array<int32_t, kCallsPerThread>, 4> results{};
    // Threads done with their calls. The client sends one request at a
    // time, so a call still to come when the first slow one is sent would
    // queue behind it and be cancelled with it; and the client's four
    // waiting senders are the four slow calls only once every call is done.
    std::atomic<int> finished{0};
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
                results[index][static_cast<size_t>(call)] = result;
            }
            ++finished;
            // The service has moved meanwhile: this lands on its new place
            // and waits there until the shutdown.
            WaitUntil(
                [&] { return finished.load() == 4 && client->GetServiceAddress() == services.ServiceHost("social"); });
            std::string text;
            lastResults[index] = client->Get("/slow", text);
        });
    }
    WaitUntil([&] { return finished.load() == 4 && client->GetWaitingSenders() == 4; });
    EXPECT_TRUE(Tolmar::Shutdown());
    for (std::thread& caller : callers) {
        caller.join();
    }
    const char* const kinds[] = {"Get /item", "GetServerTimestamp", "GetServiceUrl asset"};
    for (size_t index = 0; index < callers.size(); ++index) {
        for (int call = 0; call < kCallsPerThread; ++call) {
            EXPECT_EQ(results[index][static_cast<size_t>(call)], 0)
                << "thread " << index << ", call " << call << " (" << kinds[(call + static_cast<int>(index)) % 3]
                << ")";
        }
    }
    for (const int32_t result : lastResults) {
        EXPECT_EQ(result, tolmar::ServiceRequest::kResultCancelled);
    }
}

}  // namespace
