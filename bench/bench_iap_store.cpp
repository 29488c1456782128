// The purchase store's frame beside its peer: iap::Store::Update(33) over
// its four services, idle (no request outstanding; the transaction poll
// every 910th frame included), against pumping the three web-library
// instances of its CRM services alone, as the store's update ends up doing.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "iap/Store.h"
#include "zkwebtools/WebTools.h"

namespace bench_iap_store {

namespace {

// Every service initialises; the back end is never reached while idle.
constexpr const char* kBenchSettings =
    R"({"QPR_shortcode":"ZKTR","app_version":"0.0.1","client_id":"4096:80417:0.0.1:ios","save_path":"icons/",)"
    R"("federation_credential":"linux:player","device_uuid":"1570599BC3812946215469983DDD8621",)"
    R"("default_ruleset":"ios_ios_v2","ios_fake_billing_data":"FakeIOSBillingData_V2.json",)"
    R"("crm_bootstrap_host":"127.0.0.1","crm_bootstrap_port":1})";

void BM_StoreUpdateIdle(benchmark::State& state)
{
    iap::Store store;
    if (store.Initialize(kBenchSettings) != 0) {
        state.SkipWithError("the store did not initialise");
        return;
    }
    for (auto _ : state) {
        store.Update(33);
    }
    benchmark::DoNotOptimize(store.HasTransaction());
}
BENCHMARK(BM_StoreUpdateIdle);

// Peer: the federation, assets and e-commerce services' managers, made with
// the services' settings and pumped directly.
void BM_WebInstancesUpdate(benchmark::State& state)
{
    std::array<zkwebtools::WebTools, 3> instances;
    zkwebtools::CreationSettings settings;
    settings.useThread = false;
    settings.threadSleepMs = 100;
    settings.taskGroup.minWorkers = 0;
    settings.taskGroup.maxWorkers = 1;
    settings.taskGroup.idleTrimDelayMs = 5000;
    for (zkwebtools::WebTools& tools : instances) {
        tools.Initialize(settings);
    }
    for (auto _ : state) {
        for (zkwebtools::WebTools& tools : instances) {
            benchmark::DoNotOptimize(tools.Update());
        }
    }
    for (zkwebtools::WebTools& tools : instances) {
        tools.Terminate();
    }
}
BENCHMARK(BM_WebInstancesUpdate);

}  // namespace

}  // namespace bench_iap_store
