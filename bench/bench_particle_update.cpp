// The per-frame particle update: 100 systems of 1000 particles through every
// stage (life, colour track, size curve, motion with turbulence, spin),
// beside a plain structure-of-arrays loop doing the same arithmetic over the
// same count (the peer); and a mass death of 1000 particles in one step,
// whose records go back through the manager's ordered pool free, beside an
// unordered boost::pool free of the same records.
#include <algorithm>
#include <array>
#include <boost/pool/pool.hpp>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PsRecipe.h"
#include "tessel/collada/ps/CParticleSystemManager.h"

namespace bench_particle_update {

namespace {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::core::vector3df;

constexpr int kSystems = 100;
constexpr int kParticles = 1000;
constexpr f32 kStep = 1.0f / 60.0f;

// The curves of every benchmark system: colour over life, size over life.
constexpr const char* kRecipe =
    "50 1\n58 1\n75 0.5\n77 1\n80 0.25\n83 0.4\n"
    "curve 25 0:255,255,255,255 500:128,128,128,128 1000:0,0,0,0\n"
    "curve 21 0:0.5,0.5,0.5 300:2,2,2 1000:3,3,3\n";

// Curves are read only while the curve data is set; no block is read.
const tessel::collada::CAnimationBlock* benchBlock()
{
    static const tessel::u64 storage = 0;
    return reinterpret_cast<const tessel::collada::CAnimationBlock*>(&storage);
}

// Particles spread over their life (lives of 1 to 2 s, long enough that
// none dies in a benchmark run, since the ages are reset each round).
void setUpParticle(SParticle& p, int i)
{
    const auto k = static_cast<f32>(i);
    p.lifeTime = 1.0f + static_cast<f32>(i % 100) * 0.01f;
    p.age = static_cast<f32>(i % 50) * 0.01f;
    p.velocity = vector3df(std::sin(k), 1.0f, std::cos(k));
    p.startSize = vector3df(0.2f, 0.2f, 0.2f);
    p.size = p.startSize;
    p.startAngularSpeed = 30.0f + static_cast<f32>(i % 7);
    p.turbulenceSpeed = 0.5f;
    p.turbulenceDirection = vector3df(0.1f, 0.2f, -0.3f);
}

struct SUpdateWorld {
    SUpdateWorld()
    {
        CParticleSystemManager& manager = CParticleSystemManager::getInstance();
        manager.setParticleBudget(kSystems * kParticles * 2);
        psrecipe::SRecipe recipe;
        std::string error;
        psrecipe::parse(kRecipe, recipe, error);
        for (int s = 0; s < kSystems; ++s) {
            IColladaParticleSystem* system = manager.createParticleSystem();
            curves.push_back(std::make_unique<psrecipe::CRecipeCurves>());
            psrecipe::apply(recipe, *system, *curves.back(), error);
            system->curveData = benchBlock();
            system->maxParticles = kParticles;
            system->setSeed(static_cast<u32>(s + 1));
            system->reinitialize();
            manager.reserveParticles(system, kParticles);
            for (int i = 0; i < kParticles; ++i) {
                SParticle* p = manager.allocateParticle();
                setUpParticle(*p, i);
                system->particles.push_back(p);
            }
            systems.push_back(system);
        }
    }
    ~SUpdateWorld()
    {
        CParticleSystemManager& manager = CParticleSystemManager::getInstance();
        for (IColladaParticleSystem* system : systems) {
            manager.removeParticleSystem(system);
            delete system;
        }
        manager.setParticleBudget(CParticleSystemManager::DefaultBudget);
    }
    // Rewinds the ages so that no particle dies over a run.
    void rewind()
    {
        for (IColladaParticleSystem* system : systems) {
            for (size_t i = 0; i < system->particles.size(); ++i) {
                system->particles[i]->age = static_cast<f32>(i % 50) * 0.01f;
            }
        }
    }

    std::vector<std::unique_ptr<psrecipe::CRecipeCurves>> curves;
    std::vector<IColladaParticleSystem*> systems;
};

void BM_ParticleFullUpdate(benchmark::State& state)
{
    SUpdateWorld world;
    int round = 0;
    for (auto _ : state) {
        for (IColladaParticleSystem* system : world.systems) {
            system->update(kStep);
        }
        if (++round == 30) {
            state.PauseTiming();
            world.rewind();
            round = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_ParticleFullUpdate)->Unit(benchmark::kMillisecond);

// The peer's curves: keys in milliseconds of N components each, read
// linearly between keys over the span, as the tracks are.
template <size_t N>
struct SPlainCurve {
    std::vector<f32> times;
    std::vector<std::array<f32, N>> values;
    void at(f32 fraction, f32* out) const
    {
        const f32 t = fraction * (times.back() - times.front());
        if (t <= times.front() || t >= times.back()) {
            const std::array<f32, N>& v = t <= times.front() ? values.front() : values.back();
            std::copy(v.begin(), v.end(), out);
            return;
        }
        size_t k = 1;
        while (times[k] < t) {
            ++k;
        }
        const f32 f = (t - times[k - 1]) / (times[k] - times[k - 1]);
        for (size_t c = 0; c < N; ++c) {
            out[c] = values[k - 1][c] + (values[k][c] - values[k - 1][c]) * f;
        }
    }
};

// The same particles as plain arrays, one system after the other.
struct SPlainSystems {
    SPlainSystems() : count(static_cast<size_t>(kSystems) * kParticles)
    {
        colour.resize(4 * count);
        for (std::vector<f32>* v : {&age, &life, &sx, &sy, &sz, &px, &py, &pz, &vx, &vy, &vz, &tx, &ty, &tz, &ts, &rot,
                                    &spin, &startS, &scale}) {
            v->resize(count);
        }
        for (size_t i = 0; i < count; ++i) {
            SParticle p;
            setUpParticle(p, static_cast<int>(i % kParticles));
            age[i] = p.age;
            life[i] = p.lifeTime;
            vx[i] = p.velocity.X;
            vy[i] = p.velocity.Y;
            vz[i] = p.velocity.Z;
            tx[i] = p.turbulenceDirection.X;
            ty[i] = p.turbulenceDirection.Y;
            tz[i] = p.turbulenceDirection.Z;
            ts[i] = p.turbulenceSpeed;
            spin[i] = p.startAngularSpeed;
            startS[i] = p.startSize.X;
        }
    }
    void rewind()
    {
        for (size_t i = 0; i < count; ++i) {
            age[i] = static_cast<f32>(i % kParticles % 50) * 0.01f;
        }
    }
    void update(f32 dt, u32& random)
    {
        const f32 period = 0.25f;
        const f32 amplitude = 0.4f;
        for (size_t i = 0; i < count; ++i) {
            age[i] += dt / life[i];
        }
        for (size_t i = 0; i < count; ++i) {
            f32 c[4];
            colourCurve.at(age[i], c);
            for (size_t k = 0; k < 4; ++k) {
                colour[4 * i + k] = static_cast<tessel::u8>(static_cast<s32>(c[k]));
            }
        }
        for (size_t i = 0; i < count; ++i) {
            f32 s[3];
            sizeCurve.at(age[i], s);
            sx[i] = startS[i] * s[0];
            sy[i] = startS[i] * s[1];
            sz[i] = startS[i] * s[2];
        }
        for (size_t i = 0; i < count; ++i) {
            scale[i] = 1.0f;
        }
        for (size_t i = 0; i < count; ++i) {
            px[i] += vx[i] * dt * scale[i];
            py[i] += vy[i] * dt * scale[i];
            pz[i] += vz[i] * dt * scale[i];
            const f32 seconds = life[i] * age[i];
            if (std::trunc((seconds - dt) / period) != std::trunc(seconds / period)) {
                f32 r[3];
                for (f32& c : r) {
                    random = random * 1103515245u + 12345u;
                    c = static_cast<f32>((random >> 1) & 0x7fffffff) / 2147483647.0f;
                }
                f32 x = (r[2] - 0.5f) * amplitude + tx[i];
                f32 y = (r[1] - 0.5f) * amplitude + ty[i];
                f32 z = (r[0] - 0.5f) * amplitude + tz[i];
                const f32 length = std::sqrt(x * x + y * y + z * z);
                if (length > 0.0f) {
                    x /= length;
                    y /= length;
                    z /= length;
                }
                tx[i] = x;
                ty[i] = y;
                tz[i] = z;
            }
            const f32 drift = ts[i] * dt;
            px[i] += tx[i] * drift;
            py[i] += ty[i] * drift;
            pz[i] += tz[i] * drift;
        }
        for (size_t i = 0; i < count; ++i) {
            rot[i] += spin[i] * 0.017453292f * dt;
        }
    }

    size_t count;
    std::vector<f32> age, life, sx, sy, sz, px, py, pz, vx, vy, vz, tx, ty, tz, ts, rot, spin, startS, scale;
    std::vector<tessel::u8> colour;  // red, green, blue, alpha per particle
    SPlainCurve<4> colourCurve{{0.0f, 500.0f, 1000.0f},
                               {{{255, 255, 255, 255}}, {{128, 128, 128, 128}}, {{0, 0, 0, 0}}}};
    SPlainCurve<3> sizeCurve{{0.0f, 300.0f, 1000.0f}, {{{0.5f, 0.5f, 0.5f}}, {{2, 2, 2}}, {{3, 3, 3}}}};
};

void BM_ParticlePlainArraysUpdate(benchmark::State& state)
{
    SPlainSystems plain;
    u32 random = 1;
    int round = 0;
    for (auto _ : state) {
        plain.update(kStep, random);
        benchmark::DoNotOptimize(plain.px.data());
        if (++round == 30) {
            state.PauseTiming();
            plain.rewind();
            round = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_ParticlePlainArraysUpdate)->Unit(benchmark::kMillisecond);

// A system whose 1000 particles all die in the next step: the update frees
// every record through the manager's pool, which keeps its free list in
// address order.
void BM_ParticleMassDeathUpdate(benchmark::State& state)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    IColladaParticleSystem* system = manager.createParticleSystem();
    system->maxParticles = kParticles;
    system->turbulenceStrength = 0.0f;
    manager.reserveParticles(system, kParticles);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kParticles; ++i) {
            SParticle* p = manager.allocateParticle();
            p->lifeTime = 1.0f;
            p->age = 0.999f;
            system->particles.push_back(p);
        }
        state.ResumeTiming();
        system->update(0.1f);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    manager.removeParticleSystem(system);
    delete system;
}
BENCHMARK(BM_ParticleMassDeathUpdate);

// The same records handed back together through the manager's batch free,
// which sorts them and merges them into the pool's ordered free list.
void BM_ParticleMassDeathOrderedFree(benchmark::State& state)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    std::vector<SParticle*> records(kParticles);
    for (auto _ : state) {
        state.PauseTiming();
        for (SParticle*& r : records) {
            r = manager.allocateParticle();
        }
        state.ResumeTiming();
        manager.freeParticles(records.data(), records.size());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleMassDeathOrderedFree);

// The peer: a boost::pool of the same records freed without ordering.
void BM_ParticleMassDeathUnorderedFree(benchmark::State& state)
{
    boost::pool<> pool(sizeof(SParticle), 32);
    std::vector<SParticle*> records(kParticles);
    for (auto _ : state) {
        state.PauseTiming();
        for (SParticle*& r : records) {
            r = new (pool.malloc()) SParticle();
        }
        state.ResumeTiming();
        for (SParticle* r : records) {
            r->~SParticle();
            pool.free(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleMassDeathUnorderedFree);

}  // namespace

}  // namespace bench_particle_update
