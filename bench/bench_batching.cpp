// Copying one item of static geometry into a batch, beside a plain loop that
// transforms the same positions and normals into the same layout.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../Externals/tessel/tests/BatchFixtures.h"
#include "tessel/core/matrix4.h"
#include "tessel/video/BatchItem.h"

namespace bench_batching {

using namespace tessel;
using namespace tessel::video;

namespace {

constexpr u32 kVertices = 10000;
// Bytes per interleaved target vertex: three position floats at offset 0 and three normal floats
// at offset 12, so 12 + 12 = 24. The target streams and the copies in the plain loop both depend
// on this layout and must change with it.
constexpr u32 kStride = 24;

// Holds the input, matrix and output buffer common to both benchmarks, so their timings compare
// the same work. The float arrays stay as members because the plain loop reads them directly
// instead of going through the streams.
struct SBatchBench {
    boost::intrusive_ptr<IShaderProgram> program;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<CVertexStreams> source;
    boost::intrusive_ptr<CVertexStreams> target;
    boost::intrusive_ptr<IBuffer> targetBuffer;
    std::vector<f32> positions;
    std::vector<f32> normals;
    core::matrix4 world;

    SBatchBench()
    {
        program = new tesseltest::CBatchProgram(1, {{EVA_POSITION, {}}, {EVA_NORMAL, {}}}, {});
        boost::intrusive_ptr<CMaterialRenderer> renderer = tesseltest::makeBatchRenderer(nullptr, "bench", program, {});
        material = new CMaterial(renderer.get());
        for (u32 i = 0; i < kVertices; ++i) {
            // The y value cycles through 0 to 6, so vertex 9 sits at (9, 2, 1).
            positions.insert(positions.end(), {static_cast<f32>(i), static_cast<f32>(i % 7), 1.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
        }
        const u32 mask = (1u << EVA_POSITION) | (1u << EVA_NORMAL);
        createVertexStreams(source, mask);
        source->setVertexCount(kVertices);
        // The source keeps positions and normals in separate, tightly packed buffers with a stride
        // of 12, while the target below interleaves both in one buffer.
        source->setStream(0, SVertexStream(tesseltest::makeBuffer(EBT_VERTEX, positions), 0, ECT_FLOAT, 3, 12), false);
        source->setStream(1, SVertexStream(tesseltest::makeBuffer(EBT_VERTEX, normals), 0, ECT_FLOAT, 3, 12), false);
        createVertexStreams(target, mask);
        targetBuffer = tesseltest::makeBuffer(EBT_VERTEX, nullptr, kVertices * kStride);
        target->setStream(0, SVertexStream(targetBuffer, 0, ECT_FLOAT, 3, kStride), false);
        target->setStream(1, SVertexStream(targetBuffer, 12, ECT_FLOAT, 3, kStride), false);
        world.setRotationDegrees(core::vector3df(10.0f, 20.0f, 30.0f));
        world.setTranslation(core::vector3df(1.0f, 2.0f, 3.0f));
    }
};

// Built on the first call and reused afterwards. Each benchmark calls this before its timed loop,
// so the setup is not measured.
SBatchBench& bench()
{
    static SBatchBench instance;
    return instance;
}

void BatchItem10000Vertices(benchmark::State& state)
{
    SBatchBench& b = bench();
    SBatchSource source;
    source.streams = b.source.get();
    mapStreamsOfAttributes(b.source.get(), source.streamOfAttribute);
    source.endVertex = kVertices;
    source.material = b.material.get();
    SBatchTarget target;
    target.streams = b.target.get();
    mapStreamsOfAttributes(b.target.get(), target.streamOfAttribute);
    target.attributeMask = 0xFFFFFFFFu;
    for (auto _ : state) {
        benchmark::DoNotOptimize(batchItem(source, target, b.world));
        // The return value alone does not cover the vertices written; this makes the compiler
        // treat those writes as observed.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BatchItem10000Vertices);

// The peer: the same transforms as one plain loop over arrays.
void PlainTransformLoop10000Vertices(benchmark::State& state)
{
    SBatchBench& b = bench();
    // The same memory the batch target writes to; every iteration overwrites it from the start.
    auto* out = static_cast<u8*>(b.targetBuffer->getClientData());
    for (auto _ : state) {
        for (u32 v = 0; v < kVertices; ++v) {
            core::vector3df p(b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]);
            core::vector3df n(b.normals[3 * v], b.normals[3 * v + 1], b.normals[3 * v + 2]);
            b.world.transformVect(p);
            // A normal is a direction, so it must not pick up the matrix's translation.
            b.world.rotateVectInPlace(n);
            // Vertex 2 puts its position in bytes 48 to 59 and its normal in bytes 60 to 71.
            std::memcpy(out + v * kStride, &p, 12);
            std::memcpy(out + v * kStride + 12, &n, 12);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(PlainTransformLoop10000Vertices);

}  // namespace

}  // namespace bench_batching
