// Coalescing the dirty ranges of one upload: 10,000 written ranges in the
// order a frame writes them (mostly scattered, some sequential runs) go into
// a CDirtyRangeSet with pooled nodes and are normalized, beside the same
// pairs pushed into a std::vector, sorted with std::sort and merged in one
// linear pass. Both produce the same sorted, disjoint ranges.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tessel/video/CDirtyRangeSet.h"

namespace bench_dirty_ranges {

namespace {

using tessel::u32;
using CDirtyRangeSet = tessel::video::IBuffer::CDirtyRangeSet;
using Pair = std::pair<u32, u32>;

constexpr int kRanges = 10000;
constexpr u32 kGap = 16;

std::vector<Pair> makeRanges()
{
    std::vector<Pair> ranges;
    ranges.reserve(kRanges);
    u32 state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (ranges.size() < static_cast<size_t>(kRanges)) {
        u32 offset = next() % (64u << 20);
        // A run of sequential writes now and then, which add widens in place.
        const u32 run = (next() % 8 == 0) ? 1 + next() % 8 : 1;
        for (u32 i = 0; i < run && ranges.size() < static_cast<size_t>(kRanges); ++i) {
            const u32 size = 16 + next() % 256;
            ranges.emplace_back(offset, size);
            offset += size;
        }
    }
    return ranges;
}

void BM_DirtyRangeSetNormalize(benchmark::State& state)
{
    const std::vector<Pair> ranges = makeRanges();
    for (auto _ : state) {
        CDirtyRangeSet set;
        for (const Pair& range : ranges) {
            set.add(range.first, range.second, kGap);
        }
        set.normalize(kGap);
        benchmark::DoNotOptimize(set.getRangeCount());
    }
    state.SetItemsProcessed(state.iterations() * kRanges);
}
BENCHMARK(BM_DirtyRangeSetNormalize);

void BM_SortAndLinearMerge(benchmark::State& state)
{
    const std::vector<Pair> ranges = makeRanges();
    std::vector<Pair> work;
    for (auto _ : state) {
        work.assign(ranges.begin(), ranges.end());
        std::sort(work.begin(), work.end());
        size_t out = 0;
        for (size_t i = 1; i < work.size(); ++i) {
            const unsigned long long end = static_cast<unsigned long long>(work[out].first) + work[out].second;
            if (work[i].first <= end + kGap) {
                const unsigned long long next = static_cast<unsigned long long>(work[i].first) + work[i].second;
                work[out].second = static_cast<u32>(std::max(end, next) - work[out].first);
                continue;
            }
            work[++out] = work[i];
        }
        benchmark::DoNotOptimize(out + 1);
    }
    state.SetItemsProcessed(state.iterations() * kRanges);
}
BENCHMARK(BM_SortAndLinearMerge);

}  // namespace

}  // namespace bench_dirty_ranges
