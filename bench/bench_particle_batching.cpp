// One frame of 50 billboard systems of 200 particles each, baked and drawn
// through the shared particle buffers (one pool, one material: one batch),
// beside the same systems baked and drawn from buffers of their own (the
// peer), on a null driver that counts the draws reaching it. Both report
// their draw calls per frame.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/core/matrix4.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullDriver.h"

namespace bench_particle_batching {

namespace {

using tessel::f32;
using tessel::u32;
using tessel::collada::ps::CParticleSystemBufferManager;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::core::vector3df;
namespace video = tessel::video;

constexpr int kBatchSystems = 50;
constexpr int kBatchParticles = 200;
constexpr u32 kBatchMask = 0x10003u;  // Position | TexCoord0 | Color0

class CDrawCountingDriver final : public video::CNullDriver {
public:
    CDrawCountingDriver() : video::CNullDriver(nullptr) {}
    ~CDrawCountingDriver() override { releaseResources(); }
    u32 draws = 0;

protected:
    bool drawImpl(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                  const video::SIndexStream& /*primitives*/, u32 /*argument*/) override
    {
        ++draws;
        return true;
    }
};

// The systems of one benchmark, on a manager of their own.
class CBatchScene {
public:
    explicit CBatchScene(bool shared) : m_previous(CParticleSystemBufferManager::setInstance(&m_manager))
    {
        CParticleSystemManager& particles = CParticleSystemManager::getInstance();
        m_material = new video::CMaterial(nullptr);
        for (int s = 0; s < kBatchSystems; ++s) {
            IColladaParticleSystem* system = particles.create(0, kBatchMask);
            system->viewMatrix = &m_view;
            system->shareProcessBuffer = shared;
            // Own buffers in client memory: the null driver maps nothing else.
            system->processingFlag = true;
            system->maxParticles = kBatchParticles;
            system->material = m_material.get();
            system->initialize();
            system->driver = &driver;
            system->onCapacityChanged();
            for (int i = 0; i < kBatchParticles; ++i) {
                SParticle* p = particles.allocateParticle();
                p->position = vector3df(static_cast<f32>(s), static_cast<f32>(i) * 0.01f, 5.0f);
                p->color.setAlpha(255);
                p->size = vector3df(0.1f, 0.1f, 0.1f);
                system->particles.push_back(p);
            }
            m_systems.push_back(system);
        }
    }
    ~CBatchScene()
    {
        CParticleSystemManager& particles = CParticleSystemManager::getInstance();
        for (IColladaParticleSystem* system : m_systems) {
            for (SParticle* p : system->particles) {
                particles.freeParticle(p);
            }
            system->particles.clear();
            particles.remove(system);
            delete system;
        }
        CParticleSystemBufferManager::setInstance(m_previous);
    }
    CBatchScene(const CBatchScene&) = delete;
    CBatchScene& operator=(const CBatchScene&) = delete;

    // What the scene manager and the nodes do in one frame of batching:
    // registration, sizing, the batched bake, the draws.
    void sharedFrame()
    {
        for (IColladaParticleSystem* system : m_systems) {
            system->sharedKind = 0;
            m_manager.registerSystem(system->sharedSlot, 0);
            system->reserveSharedSpace();
        }
        m_manager.update(16.0f);
        for (size_t i = 0; i < m_systems.size(); ++i) {
            IColladaParticleSystem* system = m_systems[i];
            const bool wrote = system->bake();
            system->finishSharedBake(i + 1 == m_systems.size(), wrote);
        }
        for (IColladaParticleSystem* system : m_systems) {
            system->beginRender();
            system->drawSharedBatches();
        }
    }

    // The same systems, each drawing its own buffers as its node does.
    void ownFrame()
    {
        for (IColladaParticleSystem* system : m_systems) {
            if (system->beginRender() != 4) {
                continue;
            }
            if (system->bake()) {
                driver.setTransform(video::ETS_WORLD, tessel::core::IdentityMatrix);
                driver.setMaterial(m_material);
                driver.draw(system->vertexStreams, system->getPrimitiveStream());
            }
            system->endRender();
        }
    }

    CDrawCountingDriver driver;

private:
    CParticleSystemBufferManager m_manager;
    CParticleSystemBufferManager* m_previous;
    tessel::core::matrix4 m_view;
    boost::intrusive_ptr<video::CMaterial> m_material;
    std::vector<IColladaParticleSystem*> m_systems;
};

void BM_ParticleFrameSharedBuffers(benchmark::State& state)
{
    CBatchScene scene(true);
    scene.sharedFrame();
    scene.driver.draws = 0;
    for (auto _ : state) {
        scene.sharedFrame();
    }
    state.counters["draw_calls"] =
        benchmark::Counter(static_cast<double>(scene.driver.draws), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kBatchSystems * kBatchParticles);
}
BENCHMARK(BM_ParticleFrameSharedBuffers);

void BM_ParticleFrameOwnBuffers(benchmark::State& state)
{
    CBatchScene scene(false);
    scene.ownFrame();
    scene.driver.draws = 0;
    for (auto _ : state) {
        scene.ownFrame();
    }
    state.counters["draw_calls"] =
        benchmark::Counter(static_cast<double>(scene.driver.draws), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kBatchSystems * kBatchParticles);
}
BENCHMARK(BM_ParticleFrameOwnBuffers);

}  // namespace

}  // namespace bench_particle_batching
