// Particle render data and billboard baking beside plain peers:
// applyRenderData with distances and the alpha sort against std::sort of
// the same keys in a float array; billboard baking against a loop writing
// the same four corners per particle into an array.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/CParticleSystemBillboardBaker.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SMappedVertexStream.h"

namespace bench_particle_render {

namespace {

using tessel::f32;
using tessel::u32;
using tessel::u8;
using namespace tessel::collada::ps;
namespace video = tessel::video;

constexpr int kParticles = 1000;

// A system of `kParticles` scattered particles, removed at the end.
struct SBenchSystem {
    SBenchSystem()
    {
        system = CParticleSystemManager::getInstance().create(0, 0x10003u);
        // The system refers to this object's own view matrix, so the bench has to outlive any use
        // of the system.
        system->viewMatrix = &view;
        // The seed is fixed, so each benchmark that builds this system starts from the same
        // particles.
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> spread(-50.0f, 50.0f);
        for (int i = 0; i < kParticles; ++i) {
            SParticle* p = CParticleSystemManager::getInstance().allocateParticle();
            p->position = tessel::core::vector3df(spread(random), spread(random), spread(random));
            p->size = tessel::core::vector3df(1.0f, 1.0f, 1.0f);
            system->particles.push_back(p);
        }
    }
    ~SBenchSystem()
    {
        // Taken off the manager first, so that it does not keep a pointer to a deleted system.
        CParticleSystemManager::getInstance().remove(system);
        delete system;
    }
    // Back to one fixed shuffled order, so each run sorts the same input.
    void shuffle()
    {
        // A new generator per call applies the same permutation each time to whatever order the
        // previous sort left.
        std::mt19937 random(11);
        std::shuffle(system->particles.begin(), system->particles.end(), random);
    }
    tessel::core::matrix4 view;
    IColladaParticleSystem* system;
};

void BM_ApplyRenderDataAlphaSort(benchmark::State& state)
{
    SBenchSystem bench;
    for (auto _ : state) {
        // The shuffle is kept out of the timing; without it, later iterations would sort input
        // that is already in order.
        state.PauseTiming();
        bench.shuffle();
        state.ResumeTiming();
        bench.system->applyRenderData();
        benchmark::DoNotOptimize(bench.system->particles.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ApplyRenderDataAlphaSort);

void BM_PeerSortFloatKeys(benchmark::State& state)
{
    SBenchSystem bench;
    // Fills in distanceSq, which the loop below copies; the keys are therefore the very distances
    // the particle sort uses.
    bench.system->applyRenderData();
    std::vector<f32> keys;
    for (const SParticle* p : bench.system->particles) {
        keys.push_back(p->distanceSq);
    }
    std::vector<f32> work(keys.size());
    for (auto _ : state) {
        state.PauseTiming();
        // Starting from the same keys and seed in each iteration gives std::sort an identical
        // input every time.
        work = keys;
        std::mt19937 random(11);
        std::shuffle(work.begin(), work.end(), random);
        state.ResumeTiming();
        // Descending order puts the farthest first, as blending back to front needs: 4, 25, 9
        // becomes 25, 9, 4. Bare floats are moved here, with no distances to compute.
        std::sort(work.begin(), work.end(), [](f32 a, f32 b) { return a > b; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PeerSortFloatKeys);

void BM_BillboardBake(benchmark::State& state)
{
    SBenchSystem bench;
    boost::intrusive_ptr<video::IVideoDriver> driver = video::createNullDriver(nullptr);
    boost::intrusive_ptr<video::CVertexStreams> streams;
    video::createVertexStreams(streams, 0x10003u);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
    // Binds all attributes of the mask to one buffer and returns the vertex size, which the
    // allocation below depends on.
    const u32 stride = streams->setInterleavedStreams(buffer, 0x10003u, false, false);
    // A billboard takes four vertices, so 1000 particles need 4000 of them.
    buffer->reset(stride * kParticles * 4, new u8[stride * kParticles * 4](), true);
    video::SMappedVertexStream position(*streams->getStream(video::EVA_POSITION), 1);
    video::SMappedVertexStream texCoord(*streams->getStream(video::EVA_TEXCOORD0), 1);
    video::SMappedVertexStream color(*streams->getStream(video::EVA_COLOR0), 1);
    // The baker is made once, so its construction is not part of the measured time.
    CParticleSystemBillboardBaker baker(*bench.system, false);
    for (auto _ : state) {
        // The null arguments stand for inputs this bake does without: there is no mesh, and no
        // normal stream is mapped.
        benchmark::DoNotOptimize(baker.bake(*bench.system, nullptr, *streams, bench.system->material, 0, &position,
                                            &texCoord, &color, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kParticles * 4);
}
BENCHMARK(BM_BillboardBake);

// The same four corners per particle, written into a plain array of the
// same interleaved layout.
void BM_PeerCornerLoop(benchmark::State& state)
{
    SBenchSystem bench;
    // Six four-byte values, 24 bytes per vertex: position, texture coordinate and packed colour.
    struct SVertex {
        f32 position[3];
        f32 uv[2];
        u32 color;
    };
    std::vector<SVertex> out(static_cast<size_t>(kParticles) * 4);
    // Half-length axes, so a particle of size 1 reaches 0.5 to each side of its centre. They are
    // constants, and the peer therefore spends nothing on finding the view's directions.
    const tessel::core::vector3df right(0.5f, 0, 0), up(0, 0.5f, 0);
    for (auto _ : state) {
        SVertex* v = out.data();
        for (const SParticle* p : bench.system->particles) {
            const tessel::core::vector3df ex = right * p->size.X, ey = up * p->size.Y;
            // Goes round the quad from upper left through lower left and lower right to upper
            // right. At the origin with size 1 the first corner is (-0.5, 0.5, 0).
            const tessel::core::vector3df corners[4] = {p->position - ex + ey, p->position - ex - ey,
                                                        p->position + ex - ey, p->position + ex + ey};
            // Listed in the order of the corners above, with v = 0 at the upper edge; reordering
            // one table means reordering the other.
            const f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            // v is advanced with k and is not reset per particle, so the pass ends exactly at the
            // end of out.
            for (int k = 0; k < 4; ++k, ++v) {
                v->position[0] = corners[k].X;
                v->position[1] = corners[k].Y;
                v->position[2] = corners[k].Z;
                v->uv[0] = uv[k][0];
                v->uv[1] = uv[k][1];
                v->color = p->color.color;
            }
        }
        // Marks the array as used, so the compiler cannot discard the stores of a result nobody
        // reads.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles * 4);
}
BENCHMARK(BM_PeerCornerLoop);

}  // namespace

}  // namespace bench_particle_render
