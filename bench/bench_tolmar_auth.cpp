// The auth client's login whose scopes are already cached, which every
// synchronous service operation repeats before it sends: the scope text is
// split, the cache's grants are expired against the clock and checked, and
// nothing is sent. The peer does the same steps by hand with the standard
// library: a caller count, the authorising std::mutex, the scope text split
// into a vector, the cache's std::mutex, the clock read, the grants of every
// cached type walked for expiry, the type looked up in a std::map and each
// asked scope found among its grants.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    struct Entry {
        std::map<std::string, int32_t> valid;
        std::map<std::string, int32_t> expired;
    };
    const auto now = static_cast<int32_t>(tolmar::WallClockSeconds());
    std::map<int32_t, Entry> tokens;
    tokens[kAccountType].valid = {{"auth", now}, {"storage", now}, {"social", now}};
    std::atomic<int32_t> callers{0};
    std::mutex authorizing;
    std::mutex cache;
    const std::string scope = "storage";
    for (auto _ : state) {
        ++callers;
        bool covered = false;
        {
            const std::lock_guard<std::mutex> outer(authorizing);
            std::vector<std::string> scopes;
            for (size_t start = 0; start < scope.size();) {
                const size_t end = std::min(scope.find(' ', start), scope.size());
                if (end > start) {
                    scopes.emplace_back(scope, start, end - start);
                }
                start = end + 1;
            }
            const std::lock_guard<std::mutex> inner(cache);
            const int64_t seconds = tolmar::WallClockSeconds();
            for (auto& [type, entry] : tokens) {
                for (auto grant = entry.valid.begin(); grant != entry.valid.end();) {
                    const int64_t lifetime = grant->first == "auth_credential" ? 720 : 7200;
                    if (seconds - grant->second > lifetime) {
                        entry.expired[grant->first] = 0;
                        grant = entry.valid.erase(grant);
                    } else {
                        ++grant;
                    }
                }
            }
            const auto found = tokens.find(kAccountType);
            covered = found != tokens.end() &&
                      std::all_of(scopes.begin(), scopes.end(),
                                  [&found](const std::string& name) { return found->second.valid.count(name) != 0; });
        }
        --callers;
        benchmark::DoNotOptimize(covered);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CachedLoginPeer);

}  // namespace

}  // namespace bench_tolmar_auth
