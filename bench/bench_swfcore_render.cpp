// The player's drawing beside plain code doing the same work: 10,000
// textured quads through appendBatch, replay and flush against copying the
// same vertex bytes with memcpy; the replay order of 1,000 pending entries
// against std::stable_sort of their keys (which ignores overlaps: a floor)
// and, alone, against the same rule written plainly over a vector; and the draw calls of a frame of
// 1,000 quads over two textures with spatial batching on and off (reported
// as a counter). The handler draws on the engine's null driver.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SwfcoreLibraryRun.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/DrawRequest.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/PendingList.h"
#include "swfcore/render/RenderTweakables.h"
#include "swfcore/swf/Image.h"
#include "tessel/video/CNullDriver.h"

namespace bench_swfcore_render {

namespace {

constexpr int kQuads = 10000;
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};

swfcore::InitParams nullDriverParams()
{
    swfcore::InitParams params;
    params.driver = tessel::video::createNullDriver(nullptr);
    return params;
}

// The library with the engine's handler over a null driver, and two small
// RGB bitmaps that stand for two textures, made for each run.
struct RenderRun {
    RenderRun() : library(nullDriverParams())
    {
        handler = static_cast<swfcore::EngineRenderHandler*>(swfcore::get_render_handler());
        handler->setPerspective(90, 1024, 1024);
        handler->setVisibleRect(swfcore::Rect{0, 1024, 0, 1024});
    }
    swfcore::BitmapInfo* bitmap(int which)
    {
        if (bitmaps[which] == nullptr) {
            swfcore::Image image(swfcore::Image::kRGB, 4, 4);
            std::memset(image.data(), 100 + which, size_t(image.pitch()) * 4);
            swfcore::BitmapDescription d;
            d.kind = swfcore::BitmapDescription::kRGB;
            d.width = d.height = 4;
            d.rgbImage = &image;
            bitmaps[which] = swfcore::StrongRef<swfcore::BitmapInfo>(handler->createBitmapInfo(d));
        }
        return bitmaps[which].get();
    }

    swfbench::LibraryRun library;
    swfcore::EngineRenderHandler* handler = nullptr;
    swfcore::StrongRef<swfcore::BitmapInfo> bitmaps[2];
};

// Quad corners on a grid, each 8 pixels wide, apart from the others.
std::vector<float> quadPoints(int count)
{
    std::vector<float> points;
    points.reserve(size_t(count) * 8);
    for (int i = 0; i < count; ++i) {
        const float x = float((i % 100) * 10);
        const float y = float((i / 100) % 100 * 10);
        points.insert(points.end(), {x, y, x + 8, y, x, y + 8, x + 8, y + 8});
    }
    return points;
}

void queueQuads(RenderRun& run, const std::vector<float>& points, int count, bool twoTextures)
{
    swfcore::EngineRenderHandler* handler = run.handler;
    for (int i = 0; i < count; ++i) {
        swfcore::DrawRequest request;
        request.coordinates = &points[size_t(i) * 8];
        request.indices = kQuadIndices;
        request.vertexCount = 4;
        request.indexCount = 6;
        request.xMin = points[size_t(i) * 8];
        request.xMax = request.xMin + 8;
        request.yMin = points[size_t(i) * 8 + 1];
        request.yMax = request.yMin + 8;
        handler->state().fillBitmap = run.bitmap(twoTextures ? i & 1 : 0);
        handler->appendBatch(request);
    }
}

void BM_AppendReplayFlushQuads(benchmark::State& state)
{
    RenderRun run;
    swfcore::EngineRenderHandler* handler = run.handler;
    const std::vector<float> points = quadPoints(kQuads);
    for (auto _ : state) {
        queueQuads(run, points, kQuads, false);
        handler->flushPending();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_AppendReplayFlushQuads);

// The peer: the same vertex bytes copied into a buffer.
void BM_MemcpyQuadVertices(benchmark::State& state)
{
    std::vector<swfcore::EngineVertex> source(size_t(kQuads) * 4);
    std::vector<swfcore::EngineVertex> mapped(source.size());
    for (auto _ : state) {
        std::memcpy(mapped.data(), source.data(), source.size() * sizeof(swfcore::EngineVertex));
        benchmark::DoNotOptimize(mapped.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_MemcpyQuadVertices);

// 1,000 entries of alternating keys, apart: every entry moves.
void BM_RenderPendingOrder(benchmark::State& state)
{
    RenderRun run;
    swfcore::EngineRenderHandler* handler = run.handler;
    swfcore::render_tweakables().moveToTop = false;
    const std::vector<float> points = quadPoints(1000);
    for (auto _ : state) {
        state.PauseTiming();
        queueQuads(run, points, 1000, true);
        state.ResumeTiming();
        handler->renderPending(handler->getPendingList());
        state.PauseTiming();
        handler->flush();
        state.ResumeTiming();
    }
    swfcore::render_tweakables().reset();
}
BENCHMARK(BM_RenderPendingOrder);

// The peer: a stable sort of the same 1,000 keys.
void BM_StableSortKeys(benchmark::State& state)
{
    std::vector<uint64_t> keys(1000);
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = i & 1;
    }
    for (auto _ : state) {
        std::vector<uint64_t> sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StableSortKeys);

// The same 1,000 entries' replay order alone, from a list queued once.
swfcore::PendingList queuedThousand()
{
    RenderRun run;
    swfcore::render_tweakables().moveToTop = false;
    const std::vector<float> points = quadPoints(1000);
    queueQuads(run, points, 1000, true);
    swfcore::PendingList list = run.handler->getPendingList();
    run.handler->getPendingList().clear();
    swfcore::render_tweakables().reset();
    return list;
}

void BM_PendingReplayOrder(benchmark::State& state)
{
    swfcore::PendingList list = queuedThousand();
    std::vector<int32_t> order(list.entries.size());
    for (auto _ : state) {
        for (swfcore::PendingEntry& e : list.entries) {
            e.movable = true;
        }
        swfcore::pending_replay_order(list, false, order.data());
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PendingReplayOrder);

// The peer: the same rule written plainly over a vector of boxes and keys,
// moving each entry with std::rotate.
void BM_PlainPendingOrderRule(benchmark::State& state)
{
    struct Box {
        float xMin, xMax, yMin, yMax;
        uint32_t keyLow;
        uint64_t keyHigh;
        bool movable;
    };
    const swfcore::PendingList list = queuedThousand();
    std::vector<Box> boxes;
    for (const swfcore::PendingEntry& e : list.entries) {
        const swfcore::PendingKey& key = list.records[size_t(e.firstRecord)].key;
        boxes.push_back({e.xMin, e.xMax, e.yMin, e.yMax, key.low, key.high, true});
    }
    const int32_t count = int32_t(boxes.size());
    std::vector<int32_t> order(boxes.size());
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) {
            order[size_t(i)] = i;
            boxes[size_t(i)].movable = true;
        }
        for (int32_t i = count - 1; i >= 0; --i) {
            Box& e = boxes[size_t(i)];
            int32_t target = i;
            for (int32_t j = i + 1; j < count; ++j) {
                const Box& o = boxes[size_t(order[size_t(j)])];
                if (!(o.xMin > e.xMax || o.xMax < e.xMin || o.yMin > e.yMax || o.yMax < e.yMin)) {
                    break;
                }
                if (o.keyLow == e.keyLow && o.keyHigh == e.keyHigh) {
                    e.movable = false;
                    target = j;
                }
            }
            std::rotate(order.begin() + i, order.begin() + i + 1, order.begin() + target + 1);
        }
        benchmark::DoNotOptimize(order.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPendingOrderRule);

// Draw calls of one frame of 1,000 quads over two textures.
void BM_DrawCallsPerFrame(benchmark::State& state)
{
    RenderRun run;
    swfcore::EngineRenderHandler* handler = run.handler;
    swfcore::render_tweakables().spatialBatching = state.range(0) != 0;
    const std::vector<float> points = quadPoints(1000);
    int32_t calls = 0;
    for (auto _ : state) {
        const int32_t before = swfcore::render_counters().drawCalls;
        queueQuads(run, points, 1000, true);
        handler->flushPending();
        calls = swfcore::render_counters().drawCalls - before;
    }
    state.counters["draw_calls"] = calls;
    swfcore::render_tweakables().reset();
}
BENCHMARK(BM_DrawCallsPerFrame)->Arg(1)->Arg(0);

}  // namespace

}  // namespace bench_swfcore_render
