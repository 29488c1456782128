// The colour coverage mask of a captured draw over a 1280 x 720 frame copy
// (a draw covering a centred quarter of the frame), beside a plain loop that
// only counts the pixels differing from the marker: the scan the builder
// cannot do without. The builder also finds the bounding box and fills the
// mask over it, so the ratio shows what those cost on top of the scan.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"

namespace bench_gpu_analyzer {

namespace {

using tessel::s32;
using tessel::u32;
using tessel::u64;
using tessel::u8;
using tessel::debugger::CGPUAnalyzer;
using tessel::debugger::SCaptureDrawRecord;
using CFrame = tessel::debugger::CGPUAnalyzer::CFrame;

constexpr u32 kWidth = 1280;
constexpr u32 kHeight = 720;
constexpr u32 kMarker = CFrame::kColorMarkerWhite;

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
    CFrame& frame = analyzer.beginCapture(CFrame::EM_COLOR_COVERAGE, kWidth, kHeight);
    SCaptureDrawRecord* draw = analyzer.beginDrawCall(0, 0, s32(kWidth), s32(kHeight));
    frame.buffers[1].pixels = makeFrame();
    frame.buffers[1].Width = s32(kWidth);
    frame.buffers[1].Height = s32(kHeight);
    frame.buffers[1].BytesPerPixel = 4;
    for (auto _ : state) {
        frame.clearMask();
        frame.computeColorMask(1, kMarker, *draw);
        benchmark::DoNotOptimize(frame.mask.data());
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

// ---- Draw identifiers and filters ----
// What the driver does per draw while a filter is set: the identifier of a
// draw with four vertex streams, then both filter lookups. The peer hashes
// the same fields (the material key, the index stream's and the four
// stream entries' words) with std::hash over their bytes, as a user
// wanting a per-draw identifier would, without history or filters.

boost::intrusive_ptr<tessel::video::CVertexStreams> fourStreams()
{
    using namespace tessel::video;
    boost::intrusive_ptr<CVertexStreams> streams;
    createVertexStreams(streams,
                        (1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_COLOR0) | (1u << EVA_TEXCOORD0));
    if (streams) {
        streams->setVertexCount(1000);
    }
    return streams;
}

void BM_DrawUidAndFilterLookups(benchmark::State& state)
{
    CGPUAnalyzer analyzer;
    const boost::intrusive_ptr<tessel::video::CVertexStreams> streams = fourStreams();
    const tessel::video::SIndexStream primitives(nullptr, 0, 3000, 0, 1000, tessel::video::EIT_NONE,
                                                 tessel::video::EPT_TRIANGLES);
    const u32 uids[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const u32 keys[] = {0x10000, 0x20000};
    analyzer.setDrawUidFilter(uids, uids + 8);
    analyzer.setMaterialKeyFilter(keys, keys + 2);
    u64 key = 0x1234567890abcdefull;
    for (auto _ : state) {
        const u32 uid = analyzer.computeDrawUid(key++, 0, streams.get(), primitives);
        const bool filtered = analyzer.isMaterialKeyFiltered(0x30000) || analyzer.isDrawUidFiltered(uid);
        benchmark::DoNotOptimize(filtered);
    }
}
BENCHMARK(BM_DrawUidAndFilterLookups);

void BM_DrawUidStdHashPeer(benchmark::State& state)
{
    const boost::intrusive_ptr<tessel::video::CVertexStreams> streams = fourStreams();
    u64 key = 0x1234567890abcdefull;
    for (auto _ : state) {
        u32 words[10 + 4 * 4] = {u32(key), u32(key >> 32), 0, 6, 0, 1000, 1000, 3000, 0, 1000};
        ++key;
        u32 n = 10;
        for (const tessel::video::SVertexStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
            words[n++] = s->Offset;
            words[n++] = s->Attribute;
            words[n++] = s->ComponentType | u32(s->ComponentCount) << 16;
            words[n++] = s->Stride;
        }
        const size_t hash =
            std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(words), n * sizeof(u32)));
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_DrawUidStdHashPeer);

// ---- Coverage encoding ----
// One megapixel mask (1024 x 1024) encoded into a coverage, beside a
// memcpy of the mask: the least a coverage of the pixels can cost.
constexpr s32 kMaskSide = 1024;

std::vector<u8> makeMask(int kind)
{
    std::vector<u8> mask(size_t(kMaskSide) * kMaskSide, 0);
    std::mt19937 random(7);
    for (size_t i = 0; i < mask.size(); ++i) {
        const size_t x = i % kMaskSide;
        const size_t y = i / kMaskSide;
        switch (kind) {
        case 1:
            mask[i] = 1;
            break;
        case 2:
            mask[i] = random() & 1;
            break;
        case 3:
            mask[i] = (x + y) & 1;
            break;
        default:
            break;
        }
    }
    // Empty and full masks keep one corner apart so the encoder walks the
    // whole box instead of stopping at the count.
    if (kind == 0) {
        mask[0] = 1;
        mask.back() = 1;
    } else if (kind == 1) {
        mask[0] = 0;
    }
    return mask;
}

void BM_EncodeCoverage(benchmark::State& state)
{
    const std::vector<u8> mask = makeMask(int(state.range(0)));
    CGPUAnalyzer::SCoverageWorkspace workspace;
    CGPUAnalyzer::CCoverage coverage;
    for (auto _ : state) {
        coverage.buildFromMask(kMaskSide, kMaskSide, workspace, mask.data(), kMaskSide, 1);
        benchmark::DoNotOptimize(coverage.getPixelCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMaskSide * kMaskSide);
}
BENCHMARK(BM_EncodeCoverage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("empty0_full1_random2_alternating3");

void BM_EncodeCoverageMemcpyPeer(benchmark::State& state)
{
    const std::vector<u8> mask = makeMask(int(state.range(0)));
    std::vector<u8> copy(mask.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), mask.data(), mask.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMaskSide * kMaskSide);
}
BENCHMARK(BM_EncodeCoverageMemcpyPeer)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->ArgName("empty0_full1_random2_alternating3");

}  // namespace

}  // namespace bench_gpu_analyzer
