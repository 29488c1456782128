// Block decompression: ETC1 decoding of a 2048 x 2048 image into R8G8B8
// beside copying the same output bytes, both reported in pixels per second;
// the ratio is what decoding costs over merely filling the destination.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/video/PixelConversion.h"

namespace bench_block_decompression {

namespace {

constexpr tessel::u32 SIDE = 2048;

// Blocks of every mode and table: a fixed pseudo-random pattern.
std::vector<tessel::u8> etc1Blocks()
{
    std::vector<tessel::u8> blocks(static_cast<size_t>(SIDE / 4) * (SIDE / 4) * 8);
    tessel::u32 state = 0x12345678u;
    for (tessel::u8& byte : blocks) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<tessel::u8>(state >> 24);
    }
    return blocks;
}

void BM_ETC1Decode2048(benchmark::State& state)
{
    const std::vector<tessel::u8> blocks = etc1Blocks();
    std::vector<tessel::u8> out(static_cast<size_t>(SIDE) * SIDE * 3);
    for (auto _ : state) {
        tessel::video::decodeETC1(blocks.data(), SIDE / 4 * 8, out.data(), SIDE * 3, SIDE, SIDE, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_ETC1Decode2048)->Unit(benchmark::kMillisecond);

void BM_CopyETC1Output2048(benchmark::State& state)
{
    const std::vector<tessel::u8> decoded(static_cast<size_t>(SIDE) * SIDE * 3, 0x5A);
    std::vector<tessel::u8> out(decoded.size());
    for (auto _ : state) {
        std::memcpy(out.data(), decoded.data(), decoded.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * SIDE * SIDE);
}
BENCHMARK(BM_CopyETC1Output2048)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench_block_decompression
