// Profiler scopes beside the least work a timed event needs (two reads of a
// monotonic clock), and the debugger's allocator beside malloc/free.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>

#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Profiler.h"

namespace bench_profiler {

namespace {

using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;
using zkf::debugger::ProfilerScope;

ProfilerCategory sOff("bench/Off", false);
ProfilerCategory sOn("bench/On", true);

// Restarts the capture now and then so its memory stays bounded.
constexpr int64_t kEventsPerCapture = 1 << 16;

void BM_ProfilerScope_CategoryOff(benchmark::State& state)
{
    for (auto _ : state) {
        ProfilerScope scope("[bench] off", nullptr, sOff);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ProfilerScope_CategoryOff);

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
            ProfilerScope scope("[bench] captured", nullptr, sOn);
        }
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
BENCHMARK(BM_ProfilerScope_Capturing)->Threads(1)->Threads(4)->UseRealTime();

void BM_Peer_TwoClockReads(benchmark::State& state)
{
    for (auto _ : state) {
        timespec begin;
        timespec end;
        clock_gettime(CLOCK_MONOTONIC, &begin);
        clock_gettime(CLOCK_MONOTONIC, &end);
        benchmark::DoNotOptimize(begin);
        benchmark::DoNotOptimize(end);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Peer_TwoClockReads)->Threads(1)->Threads(4)->UseRealTime();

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
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_Peer_MallocFree)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

}  // namespace bench_profiler
