// Frame times as a player feels them: each frame of a run timed on the
// steady clock, and the run reported as its median and 99th percentile in
// milliseconds (Google Benchmark counters "median_ms" and "p99_ms", with
// "frames" the count), which scripts/bench-report.py prints in its "frame
// times" table.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

namespace zkbench {

class FrameTimes {
public:
    explicit FrameTimes(int frames) { mMs.reserve(size_t(frames)); }

    // Times one call of `frame`.
    template <typename Frame>
    void time(Frame&& frame)
    {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        mMs.push_back(took.count());
    }

    // The counters of the frames timed so far (nearest rank percentiles).
    void report(benchmark::State& state) const
    {
        if (mMs.empty()) {
            return;
        }
        std::vector<double> sorted = mMs;
        std::sort(sorted.begin(), sorted.end());
        const auto rank = [&sorted](double fraction) {
            const size_t at = size_t(std::ceil(fraction * double(sorted.size())));
            return sorted[std::min(sorted.size(), std::max<size_t>(at, 1)) - 1];
        };
        state.counters["median_ms"] = rank(0.5);
        state.counters["p99_ms"] = rank(0.99);
        state.counters["frames"] = double(sorted.size());
    }

private:
    std::vector<double> mMs;
};

}  // namespace zkbench
