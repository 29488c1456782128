// The Player of the Flash player core beside plain peers: marking a graph of
// script objects through the mark stack against an iterative walk of the same
// graph held as std::vector adjacency lists; the longest collectGarbage call
// of a large destroy pass under a 10 ms budget (reported as a counter);
// call_method of a native against a direct call through a function pointer;
// and the number "toString" against snprintf with "%.14g".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PrimitiveMethods.h"

namespace bench_swfcore_player {

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;

ASObject* newHeapObject(Player& player)
{
    void* block = swfcore::swf_new(sizeof(ASObject));
    return new (block) ASObject(&player);
}

// Node i refers to node i + 1 and to node i / 2: a long chain with back
// edges, so marking meets both fresh and already marked referents.
struct Graph {
    Player player;
    std::vector<ASObject*> nodes;
    std::vector<std::vector<int>> adjacency;

    explicit Graph(int count)
    {
        const String next("next");
        const String back("back");
        for (int i = 0; i < count; ++i) {
            nodes.push_back(newHeapObject(player));
        }
        adjacency.resize(count);
        for (int i = 0; i < count; ++i) {
            if (i + 1 < count) {
                nodes[i]->setMemberByName(next, ASValue(nodes[i + 1]));
                adjacency[i].push_back(i + 1);
            }
            nodes[i]->setMemberByName(back, ASValue(nodes[i / 2]));
            adjacency[i].push_back(i / 2);
        }
    }
};

void BM_MarkObjects(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    Graph graph(int(state.range(0)));
    for (auto _ : state) {
        graph.player.setCollectionMark(graph.player.getCollectionMark() + 1);
        graph.nodes[0]->markAlive();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkObjects)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MarkAdjacencyPeer(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    Graph graph(int(state.range(0)));
    std::vector<int> marks(graph.adjacency.size(), 0);
    std::vector<int> stack;
    int mark = 0;
    for (auto _ : state) {
        ++mark;
        marks[0] = mark;
        stack.push_back(0);
        while (!stack.empty()) {
            const int node = stack.back();
            stack.pop_back();
            for (int to : graph.adjacency[node]) {
                if (marks[to] != mark) {
                    marks[to] = mark;
                    stack.push_back(to);
                }
            }
        }
        benchmark::DoNotOptimize(marks.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarkAdjacencyPeer)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One destroy pass over a million unreachable objects in steps of a 10 ms
// budget; the counter is the longest step.
void BM_CollectUnderBudget(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    for (auto _ : state) {
        state.PauseTiming();
        auto* player = new Player();
        for (int i = 0; i < 1000000; ++i) {
            newHeapObject(*player);
        }
        player->beginCollection();
        state.ResumeTiming();
        double longest = 0;
        int calls = 0;
        while (player->getCollectionState() != Player::kIdle) {
            const auto start = std::chrono::steady_clock::now();
            player->collectGarbage(swfcore::get_time_ms() + 10);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longest = took.count() > longest ? took.count() : longest;
            ++calls;
        }
        state.counters["longest_ms"] = longest;
        state.counters["calls"] = calls;
        state.PauseTiming();
        delete player;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CollectUnderBudget)->Iterations(3)->Unit(benchmark::kMillisecond);

void doubling(const swfcore::FunctionCall& call)
{
    call.result->setNumber(call.arg(0).toNumber() * 2);
}

void BM_CallMethodNative(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    Player player;
    ASValue method;
    method.setNativeFunction(doubling);
    swfcore::ASEnvironment env(&player, 1);
    env.push(ASValue(21));
    const ASValue self;
    ASValue result;
    for (auto _ : state) {
        swfcore::call_method(result, method, &env, self, 1, 0, "doubling");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallMethodNative);

void BM_CallFunctionPointerPeer(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    Player player;
    swfcore::ASEnvironment env(&player, 1);
    env.push(ASValue(21));
    const ASValue self;
    ASValue result;
    swfcore::NativeFunction volatile pointer = doubling;
    for (auto _ : state) {
        swfcore::FunctionCall call;
        call.result = &result;
        call.thisValue = &self;
        call.env = &env;
        call.nargs = 1;
        pointer(call);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallFunctionPointerPeer);

void BM_NumberToString(benchmark::State& state)
{
    const swfbench::LibraryRun library;
    const ASValue number(3.14159265358979);
    ASValue result;
    swfcore::FunctionCall call;
    call.result = &result;
    call.thisValue = &number;
    for (auto _ : state) {
        swfcore::as_number_to_string(call);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_NumberToString);

void BM_SnprintfPeer(benchmark::State& state)
{
    double volatile number = 3.14159265358979;
    char buffer[50];
    for (auto _ : state) {
        snprintf(buffer, sizeof buffer, "%.14g", number);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfPeer);

}  // namespace

}  // namespace bench_swfcore_player
