// A synchronous locate round trip of the online client's locator (its
// answer cache empty, so every call asks the service) beside the same GET
// made through the HTTP library directly, against a loopback HTTP server of
// the benchmark's own. Both run with the update periods of the client's
// design (100 ms for the client's update pass and the library's core
// thread) and with 1 ms; both threads pause as the client's do, woken early
// by queued requests and ended transfers. The direct GET blocks on the
// library's connection alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "UpdateWakeup.h"
#include "platform/LoopbackHttpServer.h"
#include "tolmar/BaseServiceManager.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/Lurrow.h"
#include "zkwebtools/CreationSettings.h"
#include "zkwebtools/UrlConnection.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/WebTools.h"

namespace bench_tolmar_locator {

namespace {

zkbench::LoopbackHttpServer& LocatorServer()
{
    static zkbench::LoopbackHttpServer server(64);
    return server;
}

void BM_LocatorLocate(benchmark::State& state)
{
    const auto period = static_cast<uint32_t>(state.range(0));
    if (LocatorServer().Port() == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    tolmar::ClientSettings settings;
    settings.updatePeriodMs = period;
    settings.webUpdatePeriodMs = period;
    tolmar::SetClientSettings(settings);
    {
        tolmar::Lurrow locator("bench");
        locator.SetServiceAddress("http://127.0.0.1:" + std::to_string(LocatorServer().Port()));
        // The core's update thread, reduced to this one client.
        std::atomic<bool> running{true};
        std::thread updates([&] {
            while (running.load()) {
                locator.Update();
                tolmar::WaitForUpdateWake(period);
            }
        });
        int failures = 0;
        for (auto _ : state) {
            std::string address;
            failures += locator.LocateService(nullptr, nullptr, "storage", address, false, nullptr) != 0 ? 1 : 0;
            benchmark::DoNotOptimize(address);
        }
        running = false;
        tolmar::WakeUpdateThread();
        updates.join();
        if (failures != 0) {
            state.SkipWithError("failed locates");
        }
    }
    tolmar::ReleaseWebTools();
}
BENCHMARK(BM_LocatorLocate)->Arg(100)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LocatorPeerDirectGet(benchmark::State& state)
{
    const auto period = static_cast<uint32_t>(state.range(0));
    if (LocatorServer().Port() == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    zkwebtools::WebTools tools;
    zkwebtools::CreationSettings settings;
    settings.threadSleepMs = period;
    tools.Initialize(settings);
    {
        zkwebtools::UrlConnection connection;
        tools.CreateUrlConnectionDefault(&connection);
        const std::string url = "http://127.0.0.1:" + std::to_string(LocatorServer().Port()) + "/locate";
        int failures = 0;
        for (auto _ : state) {
            zkwebtools::UrlRequest request;
            tools.CreateUrlRequest(&request);
            request.SetUrl(url.c_str());
            request.SetData("service=storage");
            connection.StartRequest(request);
            connection.WaitWhileRunning(60000);
            failures += connection.HasFailed() ? 1 : 0;
        }
        if (failures != 0) {
            state.SkipWithError("failed transfers");
        }
    }
    tools.Terminate();
}
BENCHMARK(BM_LocatorPeerDirectGet)->Arg(100)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_tolmar_locator
