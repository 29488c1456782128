// The player's drawing beside plain code doing the same work: 10,000
// textured quads through appendBatch, replay and flush against a plain
// sprite batcher drawing the same vertices with the same driver calls (and
// against copying the same vertex bytes with memcpy, a floor); the replay order of 1,000 pending entries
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
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SVertexStream.h"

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

// Quad i of the points: 8 pixels square, two triangles.
swfcore::DrawRequest quadRequest(const std::vector<float>& points, int i)
{
    swfcore::DrawRequest request;
    request.coordinates = &points[size_t(i) * 8];
    request.indices = kQuadIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.xMin = points[size_t(i) * 8];
    request.xMax = request.xMin + 8;
    request.yMin = points[size_t(i) * 8 + 1];
    request.yMax = request.yMin + 8;
    return request;
}

void queueQuads(RenderRun& run, const std::vector<float>& points, int count, bool twoTextures)
{
    swfcore::EngineRenderHandler* handler = run.handler;
    for (int i = 0; i < count; ++i) {
        const swfcore::DrawRequest request = quadRequest(points, i);
        handler->state().fillBitmap = run.bitmap(twoTextures ? i & 1 : 0);
        handler->appendBatch(request);
    }
}

// One draw call as the driver receives it, for checking that the handler
// and the peer draw the same.
struct SeenDraw {
    tessel::video::ITexture* texture = nullptr;
    int32_t primitive = 0;
    std::vector<swfcore::EngineVertex> vertices;
    std::vector<uint16_t> indices;

    bool operator==(const SeenDraw& other) const
    {
        return texture == other.texture && primitive == other.primitive && indices == other.indices &&
               vertices.size() == other.vertices.size() &&
               std::memcmp(vertices.data(), other.vertices.data(), vertices.size() * sizeof(vertices[0])) == 0;
    }
};

// The peer: the sprite batcher a user writes over the same driver. Each
// request's vertices are made at once (matrix, bitmap matrix, colour) into
// the current run, a run being one texture, blend mode and wrap and at most
// the handler's buffer size (2048 vertices and indices, so that the draw
// calls are the same); the flush uploads each run into its own vertex and
// index buffer and draws it. No records, no reordering.
class PlainSpriteBatcher {
public:
    static constexpr size_t kBufferSize = 2048;

    explicit PlainSpriteBatcher(tessel::video::IVideoDriver* driver) : mDriver(driver)
    {
        using namespace tessel::video;
        createVertexStreams(mStreams, 1, (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0));
        mVertexBuffer = mDriver->createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, 0, nullptr, false, 1));
        mIndexBuffer = mDriver->createBuffer(SBufferDesc(EBT_INDEX, EBU_NONE, 0, nullptr, false, 1));
        const tessel::u32 stride = sizeof(swfcore::EngineVertex);
        mStreams->setStream(0, SVertexStream(mVertexBuffer, 12, ECT_FLOAT, 3, stride), false);
        mStreams->setStream(1, SVertexStream(mVertexBuffer, 0, ECT_FLOAT, 2, stride), false);
        mStreams->setStream(2, SVertexStream(mVertexBuffer, 8, ECT_UNSIGNED_BYTE, 4, stride), false);
    }

    void setVisibleRect(const swfcore::Rect& rect) { mVisible = rect; }
    void setSeen(std::vector<SeenDraw>* seen) { mSeen = seen; }

    // A textured fill of indexed triangles under `state`.
    void append(const swfcore::DrawRequest& request, const swfcore::RenderState& state,
                tessel::video::ITexture* texture)
    {
        const swfcore::Matrix& m = state.matrix;
        const float* p = request.coordinates;
        const int32_t count = request.vertexCount;
        swfcore::EngineVertex corners[4];
        swfcore::EngineVertex* out = count <= 4 ? corners : nullptr;
        std::vector<swfcore::EngineVertex> many;
        if (out == nullptr) {
            many.resize(size_t(count));
            out = many.data();
        }
        // The box on the stage, for culling.
        float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        const swfcore::Matrix& bm = state.fillBitmapMatrix;
        const swfcore::BitmapInfo* bitmap = state.fillBitmap;
        const float uScale = bitmap->uMax / float(bitmap->getWidth());
        const float vScale = bitmap->vMax / float(bitmap->getHeight());
        uint8_t color[4];
        for (int c = 0; c < 4; ++c) {
            const float mul = std::clamp(state.colorTransform.channels[c].mul, 0.0f, 1.0f) * 255.0f;
            color[c] = mul > 0.0f ? uint8_t(std::min(mul, 255.0f)) : 0;
        }
        for (int32_t i = 0; i < count; ++i) {
            const float x = p[2 * i];
            const float y = p[2 * i + 1];
            swfcore::EngineVertex& v = out[i];
            v.x = m.a * x + m.b * y + m.tx;
            v.y = m.c * x + m.d * y + m.ty;
            v.z = 0.0f;
            v.u = (bm.a * x + bm.b * y + bm.tx) * uScale;
            v.v = (bm.c * x + bm.d * y + bm.ty) * vScale;
            std::memcpy(v.color, color, 4);
            xMin = i == 0 ? v.x : std::min(xMin, v.x);
            xMax = i == 0 ? v.x : std::max(xMax, v.x);
            yMin = i == 0 ? v.y : std::min(yMin, v.y);
            yMax = i == 0 ? v.y : std::max(yMax, v.y);
        }
        if (xMin > mVisible.xMax || xMax < mVisible.xMin || yMax < mVisible.yMin || yMin > mVisible.yMax) {
            return;
        }
        const bool repeat = state.clamp == 0;
        if (mUsed == 0 || !fits(mStore[mUsed - 1], texture, state.blendMode, repeat, count, request.indexCount)) {
            startRun(texture, state.blendMode, repeat);
        }
        Run& run = mStore[mUsed - 1];
        const uint16_t base = uint16_t(run.vertices.size());
        run.vertices.insert(run.vertices.end(), out, out + count);
        for (int32_t k = 0; k < request.indexCount; ++k) {
            run.indices.push_back(uint16_t(base + request.indices[k]));
        }
    }

    void flush()
    {
        using namespace tessel::video;
        for (size_t r = 0; r < mUsed; ++r) {
            Run& run = mStore[r];
            run.texture->setWrapAll(run.repeat ? ETW_REPEAT : ETW_CLAMP_TO_EDGE);
            if (mSeen != nullptr) {
                mSeen->push_back({run.texture, EPT_TRIANGLES, run.vertices, run.indices});
            }
            const tessel::u32 vertexCount = tessel::u32(run.vertices.size());
            mVertexBuffer->reset(tessel::u32(vertexCount * sizeof(swfcore::EngineVertex)), run.vertices.data(), false);
            mVertexBuffer->setDirty(0);
            mIndexBuffer->reset(tessel::u32(run.indices.size() * sizeof(uint16_t)), run.indices.data(), false);
            mIndexBuffer->setDirty(0);
            mStreams->setVertexCount(vertexCount);
            mDriver->draw(mStreams, SIndexStream(mIndexBuffer, 0, tessel::u32(run.indices.size()), 0, vertexCount,
                                                 EIT_16BIT, EPT_TRIANGLES));
        }
        mUsed = 0;
    }

private:
    struct Run {
        tessel::video::ITexture* texture = nullptr;
        int32_t blendMode = 0;
        bool repeat = true;
        std::vector<swfcore::EngineVertex> vertices;
        std::vector<uint16_t> indices;
    };

    static bool fits(const Run& run, tessel::video::ITexture* texture, int32_t blendMode, bool repeat, int32_t vertices,
                     int32_t indices)
    {
        return run.texture == texture && run.blendMode == blendMode && run.repeat == repeat &&
               run.vertices.size() + size_t(vertices) < kBufferSize &&
               run.indices.size() + size_t(indices) <= kBufferSize;
    }

    void startRun(tessel::video::ITexture* texture, int32_t blendMode, bool repeat)
    {
        // Runs and their vectors are kept from frame to frame.
        if (mUsed == mStore.size()) {
            mStore.emplace_back();
        }
        Run& run = mStore[mUsed++];
        run.texture = texture;
        run.blendMode = blendMode;
        run.repeat = repeat;
        run.vertices.clear();
        run.indices.clear();
    }

    tessel::video::IVideoDriver* mDriver;
    boost::intrusive_ptr<tessel::video::CVertexStreams> mStreams;
    boost::intrusive_ptr<tessel::video::IBuffer> mVertexBuffer;
    boost::intrusive_ptr<tessel::video::IBuffer> mIndexBuffer;
    swfcore::Rect mVisible;
    std::vector<Run> mStore;
    size_t mUsed = 0;
    std::vector<SeenDraw>* mSeen = nullptr;
};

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

// The same quads (one texture) through the plain batcher, queued the way
// queueQuads queues them for the handler.
void queuePlainQuads(PlainSpriteBatcher& batcher, RenderRun& run, const std::vector<float>& points, int count)
{
    swfcore::RenderState state;
    for (int i = 0; i < count; ++i) {
        const swfcore::DrawRequest request = quadRequest(points, i);
        state.fillBitmap = run.bitmap(0);
        batcher.append(request, state, static_cast<swfcore::EngineBitmapInfo*>(state.fillBitmap)->getTexture());
    }
}

void seeHandlerDraw(void* user, const swfcore::PrimitiveBatch& batch, int32_t /*slot*/,
                    tessel::video::ITexture* texture, const swfcore::EngineVertex* vertices, const uint16_t* indices)
{
    auto* seen = static_cast<std::vector<SeenDraw>*>(user);
    SeenDraw draw;
    draw.texture = texture;
    draw.primitive = batch.primitive;
    draw.vertices.assign(vertices + batch.firstVertex, vertices + batch.firstVertex + batch.vertexCount);
    draw.indices.assign(indices + batch.firstIndex, indices + batch.firstIndex + batch.indexCount);
    seen->push_back(std::move(draw));
}

void BM_PlainSpriteBatcherQuads(benchmark::State& state)
{
    RenderRun run;
    const std::vector<float> points = quadPoints(kQuads);
    run.bitmap(0)->upload();
    PlainSpriteBatcher batcher(run.handler->getDriver());
    batcher.setVisibleRect(run.handler->getVisibleRect());
    // Both must draw the same before the peer is timed.
    std::vector<SeenDraw> ours;
    std::vector<SeenDraw> peer;
    run.handler->setDrawObserver(seeHandlerDraw, &ours);
    queueQuads(run, points, kQuads, false);
    run.handler->flushPending();
    run.handler->setDrawObserver(nullptr, nullptr);
    batcher.setSeen(&peer);
    queuePlainQuads(batcher, run, points, kQuads);
    batcher.flush();
    batcher.setSeen(nullptr);
    if (ours.empty() || ours != peer) {
        state.SkipWithError("the peer draws otherwise than the handler");
        return;
    }
    for (auto _ : state) {
        queuePlainQuads(batcher, run, points, kQuads);
        batcher.flush();
    }
    state.counters["draw_calls"] = double(peer.size());
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_PlainSpriteBatcherQuads);

// A floor: the same vertex bytes copied into a buffer.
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
