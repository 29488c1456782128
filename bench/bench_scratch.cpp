// Scratch memory from the calling thread's process buffer heap against the
// general heap it replaces: a stack-like burst of blocks taken and given back
// in reverse order, and the same burst given back in allocation order (holes
// merged, top lowered at the end).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"

#include "EngineThreadStateScope.h"

namespace bench_scratch {

namespace {

constexpr int kBurst = 16;
// Sizes of image rows, vertex batches and small strings.
constexpr size_t kSizes[kBurst] = {17, 64, 256, 1024, 40, 4096, 96, 512, 17, 128, 2048, 24, 768, 64, 8, 300};

// The main thread's scratch heap, for one run: the engine's per-thread state
// stays on a thread once started, and the program's other files allocate
// without it.
struct MainThreadHeap {
    MainThreadHeap()
    {
        tessel::core::startEngineThreadState();
        tessel::core::initProcessBufferHeap();
    }
    zkbench::EngineThreadStateScope threadState;
};

template <void* (*Alloc)(size_t), void (*Free)(void*), bool kReverse>
void burst(benchmark::State& state)
{
    void* blocks[kBurst];
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            blocks[i] = Alloc(kSizes[i]);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = 0; i < kBurst; ++i) {
            Free(blocks[kReverse ? kBurst - 1 - i : i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_ScratchReverse(benchmark::State& state)
{
    const MainThreadHeap heap;
    burst<tessel::core::allocProcessBuffer, tessel::core::releaseProcessBuffer, true>(state);
}

void BM_MallocReverse(benchmark::State& state)
{
    burst<malloc, free, true>(state);
}

void BM_ScratchInOrder(benchmark::State& state)
{
    const MainThreadHeap heap;
    burst<tessel::core::allocProcessBuffer, tessel::core::releaseProcessBuffer, false>(state);
}

void BM_MallocInOrder(benchmark::State& state)
{
    burst<malloc, free, false>(state);
}

}  // namespace

BENCHMARK(BM_ScratchReverse);
BENCHMARK(BM_MallocReverse);
BENCHMARK(BM_ScratchInOrder);
BENCHMARK(BM_MallocInOrder);

}  // namespace bench_scratch
