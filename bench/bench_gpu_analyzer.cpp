// The colour coverage mask of a captured draw over a 1280 x 720 frame copy
// (a draw covering a centred quarter of the frame), beside a plain loop that
// only counts the pixels differing from the marker: the scan the builder
// cannot do without. The builder also finds the bounding box and fills the
// mask over it, so the ratio shows what those cost on top of the scan.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/debugger/CGPUAnalyzer.h"

namespace bench_gpu_analyzer {

namespace {

using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::debugger::CGPUAnalyzer;
using tessel::debugger::SCaptureDrawRecord;
using tessel::debugger::SGPUCapture;

constexpr u32 kWidth = 1280;
constexpr u32 kHeight = 720;
constexpr u32 kMarker = SGPUCapture::kColorMarkerWhite;

std::vector<u8> makeFrame()
{
    std::vector<u32> pixels(size_t(kWidth) * kHeight, kMarker);
    for (u32 y = kHeight / 4; y < kHeight * 3 / 4; ++y) {
        for (u32 x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
            // Every eighth pixel of the quad keeps the marker, as a textured
            // draw with transparent texels would.
            pixels[size_t(y) * kWidth + x] = (x + y) % 8 == 0 ? kMarker : 0xFF204080u;
        }
    }
    std::vector<u8> bytes(pixels.size() * 4);
    std::memcpy(bytes.data(), pixels.data(), bytes.size());
    return bytes;
}

void BM_BuildColorCoverageMask(benchmark::State& state)
{
    CGPUAnalyzer analyzer;
    SGPUCapture& capture = analyzer.beginCapture(SGPUCapture::EM_COLOR_COVERAGE, kWidth, kHeight);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, s32(kWidth), s32(kHeight));
    capture.copies[1].data = makeFrame();
    capture.copies[1].width = kWidth;
    capture.copies[1].height = kHeight;
    capture.copies[1].bytesPerPixel = 4;
    for (auto _ : state) {
        CGPUAnalyzer::clearMask(capture);
        capture.buildColorCoverageMask(1, &kMarker, *draw);
        benchmark::DoNotOptimize(capture.mask.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_BuildColorCoverageMask);

void BM_CountDifferingPixelsPeer(benchmark::State& state)
{
    const std::vector<u8> frame = makeFrame();
    for (auto _ : state) {
        size_t count = 0;
        const u8* pixels = frame.data();
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
            u32 pixel;
            std::memcpy(&pixel, pixels + i * 4, sizeof(pixel));
            count += pixel != kMarker ? 1 : 0;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_CountDifferingPixelsPeer);

}  // namespace

}  // namespace bench_gpu_analyzer
