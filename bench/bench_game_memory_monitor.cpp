// The memory monitor's cost: a 32-byte block through the tracked heap with
// call stacks off and on (the stack's hash already known, as for an
// allocation site the game runs every frame) beside plain malloc and free,
// on one thread and on four at once; and a leak scan over 100,000 blocks
// beside sorting their addresses with std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MemoryManager/MemoryImpl.h"
#include "zkf/debugger/MemoryLeakDetector.h"
#include "zkf/debugger/MemoryMonitor.h"

namespace bench_game_memory_monitor {

namespace {

using zkf::debugger::MemoryMonitor;

constexpr size_t kBlockSize = 32;
constexpr int kScanBlocks = 100000;

// Switches the monitor's call stacks for one run and back.
class CallStacks {
public:
    explicit CallStacks(bool on) : mWas(MemoryMonitor::GetInstance()->GetRecordCallStacks())
    {
        MemoryMonitor::GetInstance()->SetRecordCallStacks(on);
    }
    ~CallStacks() { MemoryMonitor::GetInstance()->SetRecordCallStacks(mWas); }

private:
    bool mWas;
};

void TrackedAlloc32(benchmark::State& state)
{
    CallStacks stacks(state.range(0) != 0);
    // The first block makes the site's stack known.
    TrackedFree(TrackedAlloc(kBlockSize, __FILE__, __LINE__));
    for (auto _ : state) {
        void* block = TrackedAlloc(kBlockSize, __FILE__, __LINE__);
        benchmark::DoNotOptimize(block);
        TrackedFree(block);
    }
}
BENCHMARK(TrackedAlloc32)->ArgName("callstacks")->Arg(0)->Arg(1);
BENCHMARK(TrackedAlloc32)->ArgName("callstacks")->Arg(0)->Arg(1)->Threads(4)->UseRealTime();

void Malloc32(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::malloc(kBlockSize);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(Malloc32);
BENCHMARK(Malloc32)->Threads(4)->UseRealTime();

// 100,000 tracked blocks, every tenth held by the previous one, none by the
// statics: the scan walks them all.
class ScanBlocks {
public:
    ScanBlocks()
    {
        MemoryMonitor::GetInstance()->Clear();
        blocks.reserve(kScanBlocks);
        for (int i = 0; i < kScanBlocks; ++i) {
            void* block = std::calloc(1, 64);
            if (i % 10 != 0 && !blocks.empty())
                *static_cast<void**>(blocks.back()) = block;
            blocks.push_back(block);
            MemoryMonitor::GetInstance()->OnAlloc({block, 64, __FILE__, __LINE__, 0});
        }
    }
    ~ScanBlocks()
    {
        MemoryMonitor::GetInstance()->Clear();
        for (void* block : blocks)
            std::free(block);
    }
    std::vector<void*> blocks;
};

void LeakScan100k(benchmark::State& state)
{
    ScanBlocks scan;
    for (auto _ : state) {
        zkf::debugger::MemoryLeakDetector detector(*MemoryMonitor::GetInstance());
        detector.Scan();
        benchmark::DoNotOptimize(detector.GetLeaks().tags[0].blocks.size());
    }
    state.SetItemsProcessed(state.iterations() * kScanBlocks);
}
BENCHMARK(LeakScan100k)->Unit(benchmark::kMillisecond);

void SortAddresses100k(benchmark::State& state)
{
    ScanBlocks scan;
    std::vector<uintptr_t> addresses;
    for (auto _ : state) {
        state.PauseTiming();
        addresses.clear();
        for (void* block : scan.blocks)
            addresses.push_back(uintptr_t(block));
        std::reverse(addresses.begin(), addresses.end());
        state.ResumeTiming();
        std::sort(addresses.begin(), addresses.end());
        benchmark::DoNotOptimize(addresses.data());
    }
    state.SetItemsProcessed(state.iterations() * kScanBlocks);
}
BENCHMARK(SortAddresses100k)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_game_memory_monitor
