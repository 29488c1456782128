// Deforming meshes: software skinning of 10,000 vertices with four
// influences (positions, normals, tangents and binormals) beside a plain
// scalar loop doing the same arithmetic (the peer) and beside memcpy of the
// same bytes (the bandwidth bound); and a morph blend of 10,000 vertices
// with two targets beside memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "tessel/collada/CColladaSoftwareSkinTechnique.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/core/matrix4.h"

namespace bench_skinning {

namespace {

using tessel::f32;
using tessel::u32;
using tessel::u8;
using tessel::collada::CColladaSoftwareSkinTechnique;

// Builds one synthetic mesh and deforms it by the library's skinning, by a hand-written loop and
// by a plain copy, then does the same for a morph blend. The skinning benchmarks each construct
// their own SSkinBenchData outside the timed loop, so all read identical input. Every benchmark
// counts vertices as items, and ClobberMemory after each pass keeps the writes to the output from
// being dropped.
constexpr u32 kVertices = 10000;
constexpr u32 kJoints = 32;
constexpr u32 kInfluences = 4;
// One influence record is 4 + 4 * 4 = 20 bytes: four one-byte joint indices, then four f32
// weights. The 4 in front holds the indices, so it has to change along with kInfluences.
constexpr u32 kRecord = 4 + 4 * kInfluences;

// Input shared by the skinning benchmarks. Each vertex has 12 floats in and 12 out, four
// attributes of three floats, so either buffer is 480,000 bytes.
struct SSkinBenchData {
    std::vector<tessel::core::matrix4> palette{kJoints};
    std::vector<u8> influences = std::vector<u8>(static_cast<size_t>(kVertices) * kRecord);
    std::vector<f32> in = std::vector<f32>(static_cast<size_t>(kVertices) * 12);
    std::vector<f32> out = std::vector<f32>(static_cast<size_t>(kVertices) * 12);

    SSkinBenchData()
    {
        for (u32 j = 0; j < kJoints; ++j) {
            for (u32 i = 0; i < 16; ++i) {
                // Elements 0, 5, 10 and 15 are the diagonal and get 1; the rest are small and
                // differ by joint. For joint 2, element 12 becomes 0.01 * 14 = 0.14.
                palette[j][i] = i % 5 == 0 ? 1.0f : 0.01f * static_cast<f32>(i + j);
            }
            // Clearing these three, with element 15 left at 1, keeps the matrix affine, so leaving
            // out the fourth coordinate loses nothing.
            palette[j][3] = palette[j][7] = palette[j][11] = 0.0f;
        }
        for (u32 v = 0; v < kVertices; ++v) {
            u8* record = influences.data() + static_cast<size_t>(v) * kRecord;
            // The weights add up to 1, so a vertex stays a true average of its four transformed
            // positions.
            const f32 weights[kInfluences] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (u32 i = 0; i < kInfluences; ++i) {
                // The modulo keeps indices inside the palette, and the step of 7 gives each vertex
                // four different joints: vertex 30 uses 30, 5, 12 and 19.
                record[i] = static_cast<u8>((v + i * 7) % kJoints);
            }
            std::memcpy(record + 4, weights, sizeof weights);
        }
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<f32>(i % 97) * 0.1f;
        }
    }
};

// Four attributes interleaved: 48 bytes per vertex in and out.
void BM_SoftwareSkinning(benchmark::State& state)
{
    SSkinBenchData data;
    CColladaSoftwareSkinTechnique::SSkinStream streams[4];
    for (u32 s = 0; s < 4; ++s) {
        // Stream s starts 3 * s floats into the vertex, at bytes 0, 12, 24 and 36, and steps a
        // whole 48-byte vertex at a time.
        streams[s] = {reinterpret_cast<const u8*>(data.in.data() + 3 * s), 48,
                      reinterpret_cast<u8*>(data.out.data() + 3 * s), 48};
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CColladaSoftwareSkinTechnique::skinVertices(
            data.palette.data(), kJoints, data.influences.data(), kInfluences, kVertices, streams, 4));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_SoftwareSkinning);

// The peer: the same sums written as a plain loop over fixed arrays.
void BM_SoftwareSkinningScalarPeer(benchmark::State& state)
{
    SSkinBenchData data;
    for (auto _ : state) {
        for (u32 v = 0; v < kVertices; ++v) {
            const u8* record = data.influences.data() + static_cast<size_t>(v) * kRecord;
            const f32* in = data.in.data() + static_cast<size_t>(v) * 12;
            f32* out = data.out.data() + static_cast<size_t>(v) * 12;
            // Zeroed for each vertex, because the influences below add into it.
            f32 sums[12] = {};
            for (u32 i = 0; i < kInfluences; ++i) {
                f32 w;
                // The weight lies in a byte array, so it is copied out rather than read through a
                // cast pointer.
                std::memcpy(&w, record + 4 + 4 * i, 4);
                const f32* m = data.palette[record[i]].pointer();
                for (u32 s = 0; s < 4; ++s) {
                    const f32* p = in + 3 * s;
                    // Only stream 0, the position, takes the translation in elements 12 to 14;
                    // normals, tangents and binormals are directions and must not be moved.
                    const f32 move = s == 0 ? 1.0f : 0.0f;
                    sums[3 * s] += w * (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + move * m[12]);
                    sums[3 * s + 1] += w * (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + move * m[13]);
                    sums[3 * s + 2] += w * (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + move * m[14]);
                }
            }
            std::memcpy(out, sums, sizeof sums);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_SoftwareSkinningScalarPeer);

void BM_SoftwareSkinningMemcpyBound(benchmark::State& state)
{
    SSkinBenchData data;
    for (auto _ : state) {
        // Copies the same 480,000 bytes that skinning writes, without touching palette or
        // influences.
        std::memcpy(data.out.data(), data.in.data(), data.in.size() * sizeof(f32));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_SoftwareSkinningMemcpyBound);

// A relative morph of two targets: out = base, += 0.5 t1, += 0.25 t2.
void BM_MorphBlendTwoTargets(benchmark::State& state)
{
    std::vector<f32> base(kVertices * 3, 1.0f);
    std::vector<f32> t1(kVertices * 3, 2.0f);
    std::vector<f32> t2(kVertices * 3, 3.0f);
    std::vector<f32> out(kVertices * 3);
    auto* o = reinterpret_cast<u8*>(out.data());
    for (auto _ : state) {
        // The first call passes false to overwrite the output, so nothing piles up between
        // iterations; the two after it add. Each float ends as 1 + 0.5 * 2 + 0.25 * 3 = 2.75.
        tessel::collada::CMorphingMesh::blendVertices(o, 12, reinterpret_cast<const u8*>(base.data()), 12, kVertices,
                                                      1.0f, false);
        tessel::collada::CMorphingMesh::blendVertices(o, 12, reinterpret_cast<const u8*>(t1.data()), 12, kVertices,
                                                      0.5f, true);
        tessel::collada::CMorphingMesh::blendVertices(o, 12, reinterpret_cast<const u8*>(t2.data()), 12, kVertices,
                                                      0.25f, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_MorphBlendTwoTargets);

void BM_MorphBlendMemcpyPeer(benchmark::State& state)
{
    std::vector<f32> base(kVertices * 3, 1.0f);
    std::vector<f32> out(kVertices * 3);
    for (auto _ : state) {
        // One 120,000-byte pass over a single source, where the blend reads three sources and
        // writes the output three times.
        std::memcpy(out.data(), base.data(), base.size() * sizeof(f32));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kVertices);
}
BENCHMARK(BM_MorphBlendMemcpyPeer);

}  // namespace

}  // namespace bench_skinning
