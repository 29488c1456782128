// Profiler scopes beside the least work a timed event needs (two reads of a
// monotonic clock, and two of the framework's clock), the debugger's
// allocator beside malloc/free, and the performance counters beside a plain
// map lookup.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "zkf/core/Clock.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debugger/PerfCounters.h"

#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Profiler.h"

namespace bench_profiler {

namespace {

using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;
using zkf::debugger::ProfilerScope;

using zkf::debugger::ProfilerDescScope;

// Built once at program start, outside the timed loops. sOff serves one benchmark; the other scope
// benchmarks, on all their threads, share sOn.
ProfilerCategory sOff("bench/Off", false);
ProfilerCategory sOn("bench/On", true);

// Restarts the capture now and then so its memory stays bounded.
constexpr int64_t kEventsPerCapture = 1 << 16;

void BM_ProfilerScope_CategoryOff(benchmark::State& state)
{
    for (auto _ : state) {
        // The scope lives to the end of the loop body, so each iteration times its constructor and
        // its destructor, with the memory barrier between them.
        ProfilerScope scope("[bench] off", nullptr, sOff);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProfilerScope_CategoryOff);

// Uses the category built with true but starts no capture, so its gap to the category-off figure
// is what an idle scope costs once its category is on.
void BM_ProfilerScope_NoCapture(benchmark::State& state)
{
    for (auto _ : state) {
        ProfilerScope scope("[bench] idle", nullptr, sOn);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProfilerScope_NoCapture);

void BM_ProfilerScope_Capturing(benchmark::State& state)
{
    Profiler* profiler = Profiler::GetInstance();
    profiler->StartCapture();
    int64_t events = 0;
    for (auto _ : state) {
        {
            // The inner braces end the scope before the counter is checked, so this thread's event
            // is closed before its capture is stopped or restarted.
            ProfilerScope scope("[bench] captured", nullptr, sOn);
        }
        // The 65,536th event brings the restart, and the count returns to 0. The restart runs with
        // the timer paused, so its cost stays out of the per-event figure.
        if (++events == kEventsPerCapture) {
            state.PauseTiming();
            profiler->StopRecording();
            profiler->StartCapture();
            events = 0;
            state.ResumeTiming();
        }
    }
    profiler->StopRecording();
    profiler->Reset();
    state.SetItemsProcessed(state.iterations());
}
// Rates follow wall-clock time, and the peers use the same 1 and 4 threads, so rows can be
// compared thread count by thread count.
BENCHMARK(BM_ProfilerScope_Capturing)->Threads(1)->Threads(4)->UseRealTime();

void BM_Peer_TwoClockReads(benchmark::State& state)
{
    for (auto _ : state) {
        timespec begin;
        timespec end;
        clock_gettime(CLOCK_MONOTONIC, &begin);
        clock_gettime(CLOCK_MONOTONIC, &end);
        // Both results count as used, so the compiler has to keep the values the clock calls
        // wrote.
        benchmark::DoNotOptimize(begin);
        benchmark::DoNotOptimize(end);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Peer_TwoClockReads)->Threads(1)->Threads(4)->UseRealTime();

void BM_Peer_TwoGetMicroseconds(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t begin = zkf::GetMicroseconds();
        uint64_t end = zkf::GetMicroseconds();
        benchmark::DoNotOptimize(begin);
        benchmark::DoNotOptimize(end);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Peer_TwoGetMicroseconds)->Threads(1)->Threads(4)->UseRealTime();

// The main thread records into one list per frame: a frame step every
// 1024 events, as a game's frame would.
void BM_ProfilerScope_CapturingMainThread(benchmark::State& state)
{
    // The manager is set up before the capture starts and shut down after the last Reset, so it
    // outlives everything recorded here.
    zkf::ThreadManager manager;
    manager.Init();
    Profiler* profiler = Profiler::GetInstance();
    profiler->StartCapture();
    int64_t events = 0;
    for (auto _ : state) {
        {
            ProfilerScope scope("[bench] main", nullptr, sOn);
        }
        // A frame step falls on events 1024, 2048 and so on, untimed. As 65,536 is 64 times 1024,
        // the capture restarts on exactly the 64th step.
        if (++events % 1024 == 0) {
            state.PauseTiming();
            profiler->Update();
            if (events >= kEventsPerCapture) {
                profiler->StopRecording();
                profiler->Reset();
                profiler->StartCapture();
                events = 0;
            }
            state.ResumeTiming();
        }
    }
    profiler->StopRecording();
    profiler->Reset();
    manager.Shutdown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfilerScope_CapturingMainThread);

// A scope whose description is a file path copied into the recording.
void BM_ProfilerDescScope_CopiesPath(benchmark::State& state)
{
    Profiler* profiler = Profiler::GetInstance();
    profiler->StartCapture();
    // The path has 43 characters; a longer or shorter one would change the copying this figure
    // includes.
    const char* path = "data/levels/town/buildings/bank_level3.bdae";
    int64_t events = 0;
    for (auto _ : state) {
        {
            ProfilerDescScope scope(sOn, "[bench] open", path);
        }
        if (++events == kEventsPerCapture) {
            state.PauseTiming();
            profiler->StopRecording();
            profiler->Reset();
            profiler->StartCapture();
            events = 0;
            state.ResumeTiming();
        }
    }
    profiler->StopRecording();
    profiler->Reset();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfilerDescScope_CopiesPath);

// The thirty names a frame of the game publishes, give or take.
std::vector<std::string> CounterNames()
{
    // The names run from bench.counter.0 to bench.counter.29 and share their first 14 characters,
    // so a string comparison must pass all of those before it finds a difference.
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("bench.counter." + std::to_string(i));
    return names;
}

void BM_SetPerfCounter_ThirtyNames(benchmark::State& state)
{
    const std::vector<std::string> names = CounterNames();
    int32_t value = 0;
    for (auto _ : state) {
        for (const std::string& name : names)
            zkf::debugger::SetPerfCounter(name.c_str(), ++value);
    }
    // An item is one counter set, not one pass: 1,000 iterations count as 30,000 items.
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_SetPerfCounter_ThirtyNames);

void BM_Peer_StdMapLookup_ThirtyNames(benchmark::State& state)
{
    const std::vector<std::string> names = CounterNames();
    std::map<std::string, int> counters;
    // Every key is inserted before timing, so the timed operator[] finds an existing node and
    // never allocates one.
    for (const std::string& name : names)
        counters[name] = 0;
    int value = 0;
    for (auto _ : state) {
        for (const std::string& name : names) {
            counters[name] = ++value;
            // Placed inside the inner loop so that each store is kept, not just the last of a
            // pass.
            benchmark::DoNotOptimize(counters);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}
BENCHMARK(BM_Peer_StdMapLookup_ThirtyNames);

// Each block is freed before the next is requested, so a thread holds at most one: this times
// immediate reuse, not a growing heap.
void BM_DebugAlloc_AllocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = zkf::debugger::Alloc(64);
        benchmark::DoNotOptimize(block);
        zkf::debugger::Free(block);
    }
}
BENCHMARK(BM_DebugAlloc_AllocFree)->Threads(1)->Threads(4)->UseRealTime();

void BM_Peer_MallocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::malloc(64);
        // Without this the compiler may drop the malloc and free pair altogether, since nothing
        // else uses the block.
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_Peer_MallocFree)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

}  // namespace bench_profiler
