// The game's tracked heap beside the C heap doing the same work plainly
// (malloc, zero-fill, free): the difference is the monitor's report.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "MemoryManager/MemoryImpl.h"

namespace bench_game_memory {

namespace {

void TrackedAllocAndFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = TrackedAlloc(size, __FILE__, __LINE__);
        benchmark::DoNotOptimize(block);
        TrackedFree(block);
    }
}
BENCHMARK(TrackedAllocAndFree)->Arg(16)->Arg(256)->Arg(4096);

void MallocMemsetFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        std::memset(block, 0, size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(MallocMemsetFree)->Arg(16)->Arg(256)->Arg(4096);

}  // namespace

}  // namespace bench_game_memory
