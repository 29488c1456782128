// Loopback GETs of 1 KB over kept-alive HTTP/1.1 connections through the
// HTTP client library, beside the same GETs on plain libcurl easy handles,
// one thread per connection. Each iteration is one round in which every
// connection makes one request: items per second give the request rate, the
// time per iteration the latency of a round. The library runs either with
// its core thread (the default settings: a period of 100 ms, woken at once
// by every start and every free worker) or without it, the caller updating
// in a tight loop. With the core thread the caller either blocks on each
// connection until its transfer ends or polls the states, yielding.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <barrier>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/LoopbackHttpServer.h"
#include "zkwebtools/CreationSettings.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/UrlConnection.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/WebTools.h"

namespace bench_zkwebtools_transfers {

namespace {

constexpr size_t kBodySize = 1024;

zkbench::LoopbackHttpServer& Server()
{
    static zkbench::LoopbackHttpServer server(kBodySize);
    return server;
}

enum class Waiting { kBlock, kPoll, kUpdateLoop };

void RunLibrary(benchmark::State& state, Waiting waiting)
{
    const bool useThread = waiting != Waiting::kUpdateLoop;
    const size_t count = static_cast<size_t>(state.range(0));
    if (Server().Port() == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    zkwebtools::WebTools tools;
    zkwebtools::CreationSettings settings;
    settings.useThread = useThread;
    if (tools.Initialize(settings) != zkwebtools::kResultOk) {
        state.SkipWithError("no core");
        return;
    }
    {
        std::vector<zkwebtools::UrlConnection> connections(count);
        std::vector<zkwebtools::UrlRequest> requests(count);
        const std::string url = Server().Url();
        for (size_t i = 0; i < count; ++i) {
            tools.CreateUrlConnectionDefault(&connections[i]);
            tools.CreateUrlRequest(&requests[i]);
            requests[i].SetUrl(url.c_str());
        }
        size_t failures = 0;
        auto round = [&] {
            for (size_t i = 0; i < count; ++i) {
                connections[i].StartRequest(requests[i]);
            }
            bool running = waiting != Waiting::kBlock;
            if (!running) {
                for (const zkwebtools::UrlConnection& connection : connections) {
                    running = running || !connection.WaitWhileRunning(60000);
                }
            }
            while (running) {
                if (useThread) {
                    std::this_thread::yield();
                } else {
                    tools.Update();
                }
                running = false;
                for (const zkwebtools::UrlConnection& connection : connections) {
                    running = running || connection.IsRunning();
                }
            }
            for (const zkwebtools::UrlConnection& connection : connections) {
                failures += connection.HasFailed() ? 1 : 0;
            }
        };
        // The connections open before the measure.
        round();
        for (auto _ : state) {
            round();
        }
        if (failures > 0) {
            state.SkipWithError("failed transfers");
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    }
    tools.Terminate();
}

void BM_WebToolsGetCoreThread(benchmark::State& state)
{
    RunLibrary(state, Waiting::kBlock);
}
BENCHMARK(BM_WebToolsGetCoreThread)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WebToolsGetCoreThreadPolled(benchmark::State& state)
{
    RunLibrary(state, Waiting::kPoll);
}
BENCHMARK(BM_WebToolsGetCoreThreadPolled)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WebToolsGetUpdateLoop(benchmark::State& state)
{
    RunLibrary(state, Waiting::kUpdateLoop);
}
BENCHMARK(BM_WebToolsGetUpdateLoop)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

size_t KeepBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The peer: each thread owns an easy handle, kept (with its connection)
// from round to round.
void BM_CurlEasyGet(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    if (Server().Port() == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = Server().Url();
    std::barrier<> sync(static_cast<std::ptrdiff_t>(count + 1));
    std::atomic<bool> stop{false};
    std::atomic<size_t> failures{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            CURL* easy = curl_easy_init();
            std::string body;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &KeepBody);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            while (true) {
                sync.arrive_and_wait();
                if (stop.load()) {
                    break;
                }
                body.clear();
                if (curl_easy_perform(easy) != CURLE_OK) {
                    failures.fetch_add(1);
                }
                sync.arrive_and_wait();
            }
            curl_easy_cleanup(easy);
        });
    }
    // The connections open before the measure.
    sync.arrive_and_wait();
    sync.arrive_and_wait();
    for (auto _ : state) {
        sync.arrive_and_wait();
        sync.arrive_and_wait();
    }
    stop.store(true);
    sync.arrive_and_wait();
    for (std::thread& thread : threads) {
        thread.join();
    }
    curl_global_cleanup();
    if (failures.load() > 0) {
        state.SkipWithError("failed transfers");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_CurlEasyGet)->Arg(1)->Arg(16)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_zkwebtools_transfers
