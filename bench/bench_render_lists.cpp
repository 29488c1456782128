// Sorting a solid render list of 10,000 entries beside std::sort of the
// same number of 64-bit keys (layer high, entry number low). The entries
// carry no material, so the list order is layer, then node address: the
// figures read as the cost of the in-place heap sort and of comparing
// entries instead of plain keys.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/RenderListOrder.h"
#include "tessel/scene/SRenderListEntry.h"

namespace bench_render_lists {

namespace {

using tessel::u32;
using tessel::u64;
using namespace tessel::scene;

constexpr int kEntries = 10000;

std::vector<SRenderListEntry> shuffledEntries()
{
    std::mt19937 random(7);
    std::vector<SRenderListEntry> entries(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        // Distinct fake node addresses; they are compared, never read.
        entries[i].node = reinterpret_cast<ISceneNode*>(static_cast<uintptr_t>(0x1000 + 64 * i));
        entries[i].part = static_cast<u32>(i);
        entries[i].layer = static_cast<int>(random() % 64);
    }
    std::shuffle(entries.begin(), entries.end(), random);
    return entries;
}

void BM_SortRenderList(benchmark::State& state)
{
    const std::vector<SRenderListEntry> source = shuffledEntries();
    std::vector<SRenderListEntry> list;
    for (auto _ : state) {
        list = source;
        sortRenderList(list, ESNRP_SOLID);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_SortRenderList);

void BM_StdSortKeys(benchmark::State& state)
{
    std::vector<u64> source;
    for (const SRenderListEntry& entry : shuffledEntries()) {
        source.push_back(static_cast<u64>(63 - entry.layer) << 32 | entry.part);
    }
    std::vector<u64> keys;
    for (auto _ : state) {
        keys = source;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_StdSortKeys);

}  // namespace

}  // namespace bench_render_lists
