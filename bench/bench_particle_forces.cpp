// The four particle forces, each over 100,000 live particles, beside the
// same formula in a plain loop over the same particles without virtual calls
// (the peer). Fields sit at (0, 0, 5) facing +Z; every particle starts again
// from the same place for each run so that deflector hits stay comparable.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "tessel/scene/ISceneNode.h"
// After the scene node: the forces hold their node.
#include "tessel/collada/ps/CPForces.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticle.h"

namespace bench_particle_forces {

namespace {

using namespace tessel;
using collada::ps::SParticle;
using core::vector3df;

constexpr size_t kParticles = 100000;
constexpr f32 kStep = 1.0f / 30.0f;

// Holds the particles, a pristine copy of them and a system whose live list points into the first
// vector. transform points at this object's own matrix, so a copied SField would still refer to
// the source.
struct SField {
    SField()
    {
        matrix.setTranslation(vector3df(0, 0, 5));
        system.setTimeStep(kStep);
        // The vector gets its full size before addresses are taken below; growing it afterwards
        // would leave the live list dangling.
        particles.resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i) {
            const auto f = static_cast<f32>(i);
            collada::ps::SParticle particle;
            // Spreads positions without a random generator: x and y within -2 to 2, z within 0 to
            // 8. Particle 10 lands at (1.7, -0.7, 1.1).
            particle.position = vector3df(std::fmod(f * 0.37f, 4.0f) - 2.0f, std::fmod(f * 0.53f, 4.0f) - 2.0f,
                                          std::fmod(f * 0.11f, 8.0f));
            // At 20 units per second a step covers about 0.67 along z, so with a speed factor of 1
            // the particles from about z = 4.33 up to 5 reach the deflector plane.
            particle.velocity = vector3df(0.5f, -0.25f, 20.0f);
            start.push_back(particle);
            system.getLiveParticles().push_back(&particles[i]);
        }
    }
    // Both vectors have the same size, so the assignment reuses the storage and the pointers in
    // the live list stay valid.
    void restart() { particles = start; }
    void* const* first() { return system.getLiveParticles().data(); }
    void* const* last() { return first() + system.getLiveParticles().size(); }

    core::matrix4 matrix;
    const core::matrix4* transform = &matrix;
    collada::ps::IColladaParticleSystem system;
    std::vector<SParticle> particles;
    std::vector<SParticle> start;
};

// The cast is right because the live list is filled with SParticle pointers in the SField
// constructor.
SParticle& at(void* pointer)
{
    return *static_cast<SParticle*>(pointer);
}

template <class Force, class Parameters>
void runForce(benchmark::State& state, const Parameters& parameters)
{
    SField field;
    // The force gets the address of the transform pointer, not of the matrix, so field has to
    // outlive it.
    Force force(&field.transform, &parameters);
    for (auto _ : state) {
        // Restoring 100,000 particles would otherwise be counted in the force's time.
        state.PauseTiming();
        field.restart();
        state.ResumeTiming();
        force.apply(field.first(), field.last(), field.system);
        benchmark::DoNotOptimize(field.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kParticles));
}

// Same frame as runForce, with the loop's type as a template parameter so that the compiler can
// inline the peer's body.
template <class Loop>
void runPeer(benchmark::State& state, Loop loop)
{
    SField field;
    for (auto _ : state) {
        state.PauseTiming();
        field.restart();
        state.ResumeTiming();
        loop(field);
        benchmark::DoNotOptimize(field.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kParticles));
}

// These are filled by position, so the values follow the declaration order of the parameter
// fields. Force and peer read the same constants, which keeps the two formulas on equal settings.
const collada::ps::SPGravityParameters kGravity{0.002f, 0.1f, 1};
const collada::ps::SPWindParameters kWind{0.001f, 0.0f, 0, 0.0f, 0.0f, 0.0f};
const collada::ps::SPDeflectorParameters kDeflector{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 10.0f};
const collada::ps::SPVortexParameters kVortex{1.0f, 0, 0, 0.5f, 2.0f, 3.0f, 0, 0, 0, 3.0f, 0, 0, 1, 0, 0};

void BM_GravityForce(benchmark::State& state)
{
    runForce<collada::ps::CPGravityForce>(state, kGravity);
}

// Radial gravity with attenuation towards the field's origin.
void BM_GravityPeer(benchmark::State& state)
{
    runPeer(state, [](SField& field) {
        const vector3df origin = field.matrix.getTranslation();
        const f32 s0 = kGravity.Magnitude * 1000.0f;
        for (void* const* it = field.first(); it != field.last(); ++it) {
            SParticle& p = at(*it);
            const vector3df toOrigin = origin - p.Position;
            const f32 length = toOrigin.getLength();
            // A particle exactly at the origin has no direction to be pulled in, and dividing by
            // its length would give NaN.
            if (length == 0.0f) {
                continue;
            }
            // The pull fades exponentially with distance: an attenuation of 0.1 leaves about 37%
            // of it at 10 units.
            const f32 strength = s0 * std::exp(-kGravity.Attenuation * length);
            p.Velocity += toOrigin / length * (strength * kStep);
        }
    });
}

void BM_WindForce(benchmark::State& state)
{
    runForce<collada::ps::CPWindForce>(state, kWind);
}

// Directional wind along the field's Z axis, without turbulence.
void BM_WindPeer(benchmark::State& state)
{
    runPeer(state, [](SField& field) {
        // The push is the same for all particles, so it is worked out once; it moves positions
        // directly and leaves velocities alone.
        const vector3df push = vector3df(0, 0, 1) * (kWind.Magnitude * 1000.0f * kStep);
        for (void* const* it = field.first(); it != field.last(); ++it) {
            at(*it).Position += push;
        }
    });
}

void BM_DeflectorForce(benchmark::State& state)
{
    runForce<collada::ps::CPDeflectorForce>(state, kDeflector);
}

// A 10 x 10 plane at z = 5 facing +Z, bounce 0.5, no friction, variation,
// scatter or motion transfer.
void BM_DeflectorPeer(benchmark::State& state)
{
    runPeer(state, [](SField& field) {
        const vector3df origin = field.matrix.getTranslation();
        const vector3df normal(0, 0, 1);
        const f32 half = kDeflector.Width * 0.5f;
        for (void* const* it = field.first(); it != field.last(); ++it) {
            SParticle& p = at(*it);
            // The speed factor scales the motion here and is divided out again when the bounced
            // velocity is stored.
            const vector3df v = p.Velocity * p.SpeedFactor;
            const vector3df step = v * kStep;
            const f32 across = normal.dotProduct(step);
            // Motion parallel to the plane never crosses it. This also skips a zero speed factor,
            // so the division at the end of the loop is never by zero.
            if (across == 0.0f) {
                continue;
            }
            // t is the fraction of this step at which the plane is met. From z = 4.8 with a z step
            // of 0.667 it is 0.3.
            const f32 t = (origin - p.Position).dotProduct(normal) / across;
            // The negated test also rejects NaN, and a t of 0 does not count as a hit.
            if (!(t > 0.0f && t <= 1.0f)) {
                continue;
            }
            const vector3df hit = p.Position + step * t;
            // Puts the hit in plane coordinates where -1 to 1 spans the width, so one range check
            // serves both axes.
            const f32 x = (hit.X - origin.X) / half;
            const f32 y = -(hit.Y - origin.Y) / half;
            if (!(y >= -1.0f && y <= 1.0f && x >= -1.0f && x <= 1.0f)) {
                continue;
            }
            const f32 normalSpeed = v.dotProduct(normal);
            const vector3df tangential = v - normal * normalSpeed;
            // Reverses the part along the normal and keeps the rest: with bounce 0.5, a normal
            // speed of 20 becomes -10.
            const vector3df bounced = tangential + normal * (-normalSpeed * kDeflector.Bounce);
            // The particle is left slightly off the plane on its +Z side; the remainder of the
            // step is not travelled.
            p.Position = hit + normal * 0.001f;
            p.Velocity = bounced / p.SpeedFactor;
        }
    });
}

void BM_VortexForce(benchmark::State& state)
{
    runForce<collada::ps::CPVortexForce>(state, kVortex);
}

// Axial, tangential and centripetal (second mode) pushes, anticlockwise.
void BM_VortexPeer(benchmark::State& state)
{
    runPeer(state, [](SField& field) {
        const vector3df origin = field.matrix.getTranslation();
        const vector3df axis(0, 0, 1);
        const vector3df axial = axis * (kVortex.AxialMagnitude * (1.0f - kVortex.AxialAttenuation) * kStep);
        for (void* const* it = field.first(); it != field.last(); ++it) {
            SParticle& p = at(*it);
            const vector3df toOrigin = origin - p.Position;
            // For a particle one unit along +X from the axis this gives (0, 1, 0), the
            // anticlockwise direction, and inward below becomes (-1, 0, 0).
            vector3df tangent = toOrigin.crossProduct(axis);
            tangent.normalize();
            vector3df inward = axis.crossProduct(tangent);
            inward.normalize();
            vector3df v = p.Velocity + axial;
            // Since inward is perpendicular to the axis, this is the distance to the axis and
            // ignores height along it.
            const f32 distance = toOrigin.dotProduct(inward);
            if (distance <= kVortex.TangentialRadius) {
                v += tangent * (tangent.dotProduct(v) * kVortex.TangentialMagnitude * kStep);
            }
            // On the axis the distance is 0 and the division below would fail, so the centripetal
            // push is skipped.
            if (distance <= kVortex.CentripetalRadius && distance != 0.0f) {
                const vector3df acrossAxis = v - axis * axis.dotProduct(v);
                // This is speed squared over radius, with the axial part removed: 2 units per
                // second at distance 0.5 gives 8. It uses v after the tangential push, so the
                // order of the two blocks matters.
                v += inward * (acrossAxis.getLengthSQ() / distance * kStep);
            }
            p.Velocity = v;
        }
    });
}

// Registered in force and peer pairs so that each stands beside its counterpart in the report.
BENCHMARK(BM_GravityForce);
BENCHMARK(BM_GravityPeer);
BENCHMARK(BM_WindForce);
BENCHMARK(BM_WindPeer);
BENCHMARK(BM_DeflectorForce);
BENCHMARK(BM_DeflectorPeer);
BENCHMARK(BM_VortexForce);
BENCHMARK(BM_VortexPeer);

}  // namespace

}  // namespace bench_particle_forces
