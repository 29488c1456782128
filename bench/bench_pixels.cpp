// Pixel conversion. Two sets of peers:
// - 4096 x 4096 images (64 MB of R8G8B8A8, far past every cache): a byte
//   swizzle, a narrowing and a widening conversion beside memcpy of the
//   source's bytes, the memory-bandwidth limit of a conversion;
// - 256 x 256 A8R8G8B8 images (256 KB, in cache): the conversions to R5G6B5
//   and R8G8B8A8 beside a plain per-pixel loop written for that one pair of
//   formats, which is what the generic converter must not lose to.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace bench_pixels {

namespace {

using tessel::u16;
using tessel::u32;
using tessel::u8;
using namespace tessel::video;

constexpr u32 kLarge = 4096;
constexpr u32 kSmall = 256;

std::vector<u8> makePixels(size_t bytes)
{
    std::vector<u8> pixels(bytes);
    u32 state = 12345;
    for (u8& b : pixels) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<u8>(state >> 24);
    }
    return pixels;
}

void convert(benchmark::State& state, u32 from, u32 to, u32 side)
{
    const std::vector<u8> source = makePixels(size_t{computeImageSize(from, side, side)});
    std::vector<u8> destination(computeImageSize(to, side, side));
    for (auto _ : state) {
        if (!convertPixels(from, source.data(), 0, to, destination.data(), 0, side, side, false, 0)) {
            state.SkipWithError("conversion refused");
            break;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void copyBytes(benchmark::State& state, u32 format, u32 side)
{
    const std::vector<u8> source = makePixels(size_t{computeImageSize(format, side, side)});
    std::vector<u8> destination(source.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_Convert_R8G8B8A8_to_B8G8R8A8(benchmark::State& state)
{
    convert(state, EPF_R8G8B8A8, EPF_B8G8R8A8, kLarge);
}
void BM_Convert_R8G8B8A8_to_R5G6B5(benchmark::State& state)
{
    convert(state, EPF_R8G8B8A8, EPF_R5G6B5, kLarge);
}
void BM_Convert_R5G6B5_to_R8G8B8A8(benchmark::State& state)
{
    convert(state, EPF_R5G6B5, EPF_R8G8B8A8, kLarge);
}
void BM_Memcpy_R8G8B8A8(benchmark::State& state)
{
    copyBytes(state, EPF_R8G8B8A8, kLarge);
}
void BM_Memcpy_R5G6B5(benchmark::State& state)
{
    copyBytes(state, EPF_R5G6B5, kLarge);
}
BENCHMARK(BM_Convert_R8G8B8A8_to_B8G8R8A8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_R8G8B8A8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_R8G8B8A8_to_R5G6B5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_R5G6B5_to_R8G8B8A8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy_R5G6B5)->Unit(benchmark::kMillisecond);

void BM_Convert_A8R8G8B8_to_R5G6B5(benchmark::State& state)
{
    convert(state, EPF_A8R8G8B8, EPF_R5G6B5, kSmall);
}
void BM_Convert_A8R8G8B8_to_R8G8B8A8(benchmark::State& state)
{
    convert(state, EPF_A8R8G8B8, EPF_R8G8B8A8, kSmall);
}

// The loops one would write for a single pair of formats: byte 0 is alpha,
// bytes 1 to 3 red, green, blue.
void BM_PlainLoop_A8R8G8B8_to_R5G6B5(benchmark::State& state)
{
    const std::vector<u8> source = makePixels(size_t{kSmall} * kSmall * 4);
    std::vector<u16> destination(size_t{kSmall} * kSmall);
    for (auto _ : state) {
        const u8* in = source.data();
        for (u16& out : destination) {
            out = static_cast<u16>(((in[1] >> 3) << 11) | ((in[2] >> 2) << 5) | (in[3] >> 3));
            in += 4;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void BM_PlainLoop_A8R8G8B8_to_R8G8B8A8(benchmark::State& state)
{
    const std::vector<u8> source = makePixels(size_t{kSmall} * kSmall * 4);
    std::vector<u8> destination(source.size());
    for (auto _ : state) {
        const u8* in = source.data();
        u8* out = destination.data();
        for (size_t p = 0; p < size_t{kSmall} * kSmall; ++p) {
            out[0] = in[1];
            out[1] = in[2];
            out[2] = in[3];
            out[3] = in[0];
            in += 4;
            out += 4;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

BENCHMARK(BM_Convert_A8R8G8B8_to_R5G6B5);
BENCHMARK(BM_PlainLoop_A8R8G8B8_to_R5G6B5);
BENCHMARK(BM_Convert_A8R8G8B8_to_R8G8B8A8);
BENCHMARK(BM_PlainLoop_A8R8G8B8_to_R8G8B8A8);

}  // namespace

}  // namespace bench_pixels
