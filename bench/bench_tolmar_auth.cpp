// The auth client's login whose scopes are already cached, which every
// synchronous service operation repeats before it sends: the scope text is
// split, the cache's grants are expired against the clock and checked, and
// nothing is sent. The peer looks the same account type up in a std::map
// under a std::mutex.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tolmar/BaseServiceManager.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/Vandor.h"

namespace bench_tolmar_auth {

namespace {

constexpr int32_t kAccountType = 16;

void CachedLoginOurs(benchmark::State& state)
{
    auto client = std::make_unique<tolmar::Vandor>("game", "127.0.0.1:1/auth");
    tolmar::Vandor::TokenEntry entry;
    entry.accountType = kAccountType;
    entry.accessToken = "token";
    const auto now = static_cast<int32_t>(tolmar::WallClockSeconds());
    entry.validScopes = {{"auth", now}, {"storage", now}, {"social", now}};
    client->StoreTokenEntry(entry);
    for (auto _ : state) {
        benchmark::DoNotOptimize(client->Authorize(nullptr, "pw", "dev", "user", kAccountType, "storage", "", 16));
    }
    state.SetItemsProcessed(state.iterations());
    client.reset();
    tolmar::ReleaseWebTools();
}
BENCHMARK(CachedLoginOurs);

void CachedLoginPeer(benchmark::State& state)
{
    std::map<int32_t, std::string> tokens = {{kAccountType, "token"}};
    std::mutex lock;
    for (auto _ : state) {
        const std::lock_guard<std::mutex> held(lock);
        benchmark::DoNotOptimize(tokens.find(kAccountType));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CachedLoginPeer);

}  // namespace

}  // namespace bench_tolmar_auth
