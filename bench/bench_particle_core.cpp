// The particle core: 1500 records allocated and freed through the manager's
// pool, beside new/delete of the same record and an unordered boost::pool
// (the peers); and a noise lookup beside a plain table read.
#include <boost/pool/pool.hpp>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/collada/ps/CParticleSystemManager.h"

namespace bench_particle_core {

namespace {

using tessel::f32;
using tessel::collada::ps::CParticleNoiseTable;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;

constexpr int kRecords = 1500;

// All 1500 records are live together before the first is freed, so the pool has to serve a full
// batch and not hand one record back and forth.
void BM_ParticlePool(benchmark::State& state)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    std::vector<SParticle*> records(kRecords);
    for (auto _ : state) {
        for (SParticle*& r : records) {
            r = manager.allocateParticle();
        }
        benchmark::DoNotOptimize(records.data());
        for (SParticle* r : records) {
            manager.freeParticle(r);
        }
    }
    // One item is an allocation together with its release.
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ParticlePool);

void BM_ParticleNewDelete(benchmark::State& state)
{
    std::vector<SParticle*> records(kRecords);
    for (auto _ : state) {
        for (SParticle*& r : records) {
            // The parentheses value-initialise the record, so its construction is part of the
            // measured cost.
            r = new SParticle();
        }
        benchmark::DoNotOptimize(records.data());
        for (SParticle* r : records) {
            delete r;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ParticleNewDelete);

void BM_ParticleUnorderedBoostPool(benchmark::State& state)
{
    // The second argument asks for 32 records in the first block; later blocks grow. The pool
    // lives outside the loop, so iterations after the first reuse its memory.
    boost::pool<> pool(sizeof(SParticle), 32);
    std::vector<SParticle*> records(kRecords);
    for (auto _ : state) {
        for (SParticle*& r : records) {
            // pool.malloc returns raw storage, so placement new has to build the record in it.
            r = new (pool.malloc()) SParticle();
        }
        benchmark::DoNotOptimize(records.data());
        for (SParticle* r : records) {
            // free pushes the chunk back on the free list without keeping address order, which
            // makes this the unordered peer.
            pool.free(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ParticleUnorderedBoostPool);

void BM_ParticleNoise(benchmark::State& state)
{
    IColladaParticleSystem system;
    f32 t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(system.noise(3, 2.5f, t));
        // Moving t on gives each lookup a new argument, so the result cannot be computed once and
        // reused.
        t += 0.013f;
    }
}
BENCHMARK(BM_ParticleNoise);

void BM_ParticlePlainTableRead(benchmark::State& state)
{
    const std::vector<f32>& table = CParticleNoiseTable::get();
    unsigned i = 0;
    for (auto _ : state) {
        // The table must hold at least 2000 values. As 7 and 2000 share no factor, the steps pass
        // through all 2000 indices before one repeats.
        benchmark::DoNotOptimize(table[i % 2000u]);
        i += 7;
    }
}
BENCHMARK(BM_ParticlePlainTableRead);

}  // namespace

}  // namespace bench_particle_core
