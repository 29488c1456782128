// One pick from a random playlist group of 100 weighted elements, beside a
// plain weighted pick over a std::vector of the same weights with the same
// generator. The group's pick also keeps its counters and draws the next
// pick in advance; with a window it moves the pick through its history.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "aulo/core/Random.h"
#include "aulo/decoder/RandomGroup.h"

namespace bench_aulo_playlists {

namespace {

constexpr int kPlaylistElements = 100;

void BM_RandomGroupPick(benchmark::State& state)
{
    aulo::SeedRandom(1);
    aulo::RandomGroup group(-1, -1, static_cast<int32_t>(state.range(0)));
    for (int i = 0; i < kPlaylistElements; ++i) {
        group.AddElement(i, static_cast<uint32_t>(1 + i % 7));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(group.GetNextElement());
    }
}
BENCHMARK(BM_RandomGroupPick)->Arg(0)->Arg(10);

void BM_PlainWeightedPick(benchmark::State& state)
{
    aulo::SeedRandom(1);
    std::vector<int32_t> weights;
    int32_t total = 0;
    for (int i = 0; i < kPlaylistElements; ++i) {
        weights.push_back(1 + i % 7);
        total += weights.back();
    }
    for (auto _ : state) {
        const int32_t r = aulo::Random() % total;
        int32_t sum = 0;
        int32_t pick = -1;
        for (size_t i = 0; i < weights.size(); ++i) {
            sum += weights[i];
            if (sum > r) {
                pick = static_cast<int32_t>(i);
                break;
            }
        }
        benchmark::DoNotOptimize(pick);
    }
}
BENCHMARK(BM_PlainWeightedPick);

}  // namespace

}  // namespace bench_aulo_playlists
