// The online client's request queue and request-text builder beside plain
// peers doing the same work.
// - Drain: 1000 handles of mixed priorities taken out in order, one start
//   per ScheduleRequests (the queue sorts its array stably at the first start
//   and takes entries from its head; each start makes a worker object, whose
//   system thread the start hook refuses, so no thread runs), against a
//   std::priority_queue keyed by (priority, arrival) pushing and popping the
//   same entries (no worker made).
// - Builder: a ten-pair data text with every value URL-encoded, against
//   plain std::string appends of the same pairs with UrlEncode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "tolmar/RequestBuilder.h"
#include "tolmar/ThreadManagerService.h"
#include "tolmar/TolmarRequest.h"
#include "zkwebtools/Hex.h"
#include "zkwebtools/Thread.h"

namespace bench_tolmar {

namespace {

constexpr int kEntries = 1000;

int32_t PriorityOf(int index)
{
    return static_cast<int32_t>((index * 37) % 5 * 20 + 10);
}

int RefuseThread()
{
    return 11;
}

void QueueDrainOurs(benchmark::State& state)
{
    zkwebtools::Thread::SetStartHook(&RefuseThread);
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = std::make_unique<tolmar::ThreadManagerService>(kEntries);
        for (int index = 0; index < kEntries; ++index) {
            tolmar::TolmarRequest request;
            request.SetPriority(PriorityOf(index));
            queue->AddRequest(new tolmar::TolmarRequest(request));
        }
        state.ResumeTiming();
        for (int index = 0; index < kEntries; ++index) {
            queue->ScheduleRequests();
        }
        benchmark::DoNotOptimize(queue->GetRunning());
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
    zkwebtools::Thread::SetStartHook(nullptr);
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void QueueDrainPriorityQueue(benchmark::State& state)
{
    using Key = std::pair<int32_t, int32_t>;  // priority, then earlier arrival first
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<tolmar::TolmarRequest>> requests;
        std::vector<std::pair<Key, tolmar::TolmarRequest*>> storage;
        storage.reserve(kEntries);
        for (int index = 0; index < kEntries; ++index) {
            requests.push_back(std::make_unique<tolmar::TolmarRequest>());
            requests.back()->SetPriority(PriorityOf(index));
        }
        state.ResumeTiming();
        // The ordering is timed on both sides: ours orders the arrivals at
        // the first start, the heap as they are pushed.
        std::priority_queue<std::pair<Key, tolmar::TolmarRequest*>> queue({}, std::move(storage));
        for (int index = 0; index < kEntries; ++index) {
            tolmar::TolmarRequest* request = requests[static_cast<size_t>(index)].get();
            queue.push({{request->GetPriority(), -index}, request});
        }
        while (!queue.empty()) {
            benchmark::DoNotOptimize(queue.top().second);
            queue.pop();
        }
        state.PauseTiming();
        requests.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

const char* const kKeys[] = {"&a=", "&bb=", "&ccc=", "&name=", "&mode=", "&from=", "&body=", "&to=", "&x=", "&y="};
const char* const kValues[] = {"one",   "two words", "a/b",  "caf\xc3\xa9", "x&y=z",
                               "plain", "100%",      "~._-", "k",           "last value"};

void BuilderOurs(benchmark::State& state)
{
    const std::string token = "token/with+signs";
    for (auto _ : state) {
        tolmar::RequestBuilder builder("127.0.0.1:443/storage");
        builder.Path("/data").PathPart("/", "owner").Token(token);
        for (size_t pair = 0; pair < 9; ++pair) {
            builder.Text(kKeys[pair], kValues[pair]);
        }
        benchmark::DoNotOptimize(builder.Data().data());
    }
}

void BuilderPlain(benchmark::State& state)
{
    const std::string token = "token/with+signs";
    for (auto _ : state) {
        std::string url = "https://127.0.0.1:443/storage/data/";
        std::string owner;
        zkwebtools::UrlEncode("owner", owner);
        url += owner;
        std::string data = "access_token=";
        std::string encoded;
        zkwebtools::UrlEncode(token, encoded);
        data += encoded;
        for (size_t pair = 0; pair < 9; ++pair) {
            encoded.clear();
            zkwebtools::UrlEncode(kValues[pair], encoded);
            data += kKeys[pair];
            data += encoded;
        }
        benchmark::DoNotOptimize(data.data());
        benchmark::DoNotOptimize(url.data());
    }
}

BENCHMARK(QueueDrainOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(QueueDrainPriorityQueue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BuilderOurs);
BENCHMARK(BuilderPlain);

}  // namespace

}  // namespace bench_tolmar
