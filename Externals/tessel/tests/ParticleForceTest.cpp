// The four particle forces over a handful of particles with a fixed time
// step, and the force nodes that make them from their descriptions.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "bdae/Scene.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/ps/CPForces.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticle.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::f32;
using tessel::u32;
using tessel::u64;
using tessel::collada::ps::CPDeflectorForce;
using tessel::collada::ps::CPForce;
using tessel::collada::ps::CPGravityForce;
using tessel::collada::ps::CPVortexForce;
using tessel::collada::ps::CPWindForce;
using tessel::collada::ps::CTurbulenceRandom;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::core::matrix4;
using tessel::core::vector3df;

// The deflector rows below hold landing points worked out for this value, so changing it breaks
// them: from z = 1 at speed -2, half a second ends exactly on the plane z = 0. Being different
// from 1, it also exposes a time factor that is left out or applied twice.
constexpr f32 kForceStep = 0.5f;

// One system with the given particles live and a fixed time step.
struct SForceBench {
    // The live list receives the addresses of the vector's own elements. The vector must not grow
    // after this, and a bench must not be copied, since a copy's live list would still point into
    // the original's particles.
    explicit SForceBench(std::vector<SParticle> given) : particles(std::move(given))
    {
        system.setTimeStep(kForceStep);
        for (SParticle& p : particles) {
            system.getLiveParticles().push_back(&p);
        }
    }
    // Calls the force directly on the half-open range of live pointers, so the system serves as
    // the source of time step and random state and its own list of forces takes no part.
    void run(CPForce& force)
    {
        void* const* first = system.getLiveParticles().data();
        force.apply(first, first + system.getLiveParticles().size(), system);
    }
    IColladaParticleSystem system;
    std::vector<SParticle> particles;
};

// Sets position and velocity and leaves the other fields as SParticle's constructor makes them.
SParticle forceParticleAt(vector3df position, vector3df velocity = vector3df(0, 0, 0))
{
    SParticle p;
    p.Position = position;
    p.Velocity = velocity;
    return p;
}

// A translation leaves the axes alone, so a directional force built on this matrix acts along the
// world's +z while a radial one is centred on the given origin.
matrix4 forceFieldMatrix(vector3df origin)
{
    matrix4 m;
    m.setTranslation(origin);
    return m;
}

// The tolerance is absolute and applies per component. Results near 500 need a wider one than the
// default, because neighbouring floats there are already about 3e-5 apart.
void forceExpectNear(const vector3df& actual, const vector3df& expected, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Runs one particle per row and expects the push to be added to a starting velocity that is not
// zero, so a force that overwrote the velocity would fail. Modes 1 and 2 both act as radial, and
// the origin itself gives no push because it has no direction.
TEST(ParticleForceTest, GravityPushesAlongItsAxisOrTowardsItsOrigin)
{
    const matrix4 m = forceFieldMatrix(vector3df(0, 0, 1));
    const matrix4* transform = &m;
    // The push is magnitude * 1000 * step * exp(-attenuation * distance). In directional mode the
    // distance runs along the axis: from origin z = 1 to (3, 0, 3) it is 2, the sideways 3 does
    // not count, and 0.5 * 2 gives exp(-1), so 500 becomes about 184. In radial mode it is the
    // straight distance: 4 * 0.25 gives the same factor.
    const struct {
        const char* name;
        tessel::s32 mode;
        f32 attenuation;
        vector3df position;
        vector3df push;
    } cases[] = {
        {"directional, no attenuation, near", 0, 0.0f, vector3df(0, 0, 1), vector3df(0, 0, 1000 * kForceStep)},
        {"directional, no attenuation, far", 0, 0.0f, vector3df(50, -9, 400), vector3df(0, 0, 1000 * kForceStep)},
        {"directional, attenuated", 0, 0.5f, vector3df(3, 0, 3), vector3df(0, 0, 1000 * kForceStep * std::exp(-1.0f))},
        {"radial at the origin", 1, 0.0f, vector3df(0, 0, 1), vector3df(0, 0, 0)},
        {"radial, no attenuation", 2, 0.0f, vector3df(0, 4, 1), vector3df(0, -1000 * kForceStep, 0)},
        {"radial, attenuated", 1, 0.25f, vector3df(-4, 0, 1), vector3df(1000 * kForceStep * std::exp(-1.0f), 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tessel::collada::ps::SPGravityParameters parameters{1.0f, c.attenuation, c.mode};
        CPGravityForce force(&transform, &parameters);
        SForceBench bench({forceParticleAt(c.position, vector3df(1, 2, 3))});
        bench.run(force);
        forceExpectNear(bench.particles[0].Velocity, vector3df(1, 2, 3) + c.push, 1e-2f);
        // Gravity changes velocity only; moving the particle by that velocity is not this force's
        // work.
        forceExpectNear(bench.particles[0].Position, c.position);
    }
}

// Unlike gravity, wind shifts the position itself and leaves the velocity alone. The radial row
// moves the particle from x = -1 by +500, towards the origin at x = 2 and far past it, so the
// distance does not limit the move.
TEST(ParticleForceTest, WindMovesPositionsAndItsTurbulenceOnlyAdds)
{
    const matrix4 m = forceFieldMatrix(vector3df(2, 0, 0));
    const matrix4* transform = &m;
    const struct {
        const char* name;
        tessel::s32 mode;
        vector3df position;
        vector3df move;
    } cases[] = {
        {"directional", 0, vector3df(0, 0, 0), vector3df(0, 0, 1000 * kForceStep)},
        {"radial at the origin", 1, vector3df(2, 0, 0), vector3df(0, 0, 0)},
        {"radial", 1, vector3df(-1, 0, 0), vector3df(1000 * kForceStep, 0, 0)},
        // Only two modes have a direction; another one pushes nothing.
        {"mode 2", 2, vector3df(-1, 0, 0), vector3df(0, 0, 0)},
        {"mode -1", -1, vector3df(-1, 0, 0), vector3df(0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The turbulence strength is 0 while its frequency is 5, which shows that a zero strength
        // alone is enough to switch the draws off.
        const tessel::collada::ps::SPWindParameters parameters{1.0f, 0.0f, c.mode, 0.0f, 5.0f, 0.0f};
        CPWindForce force(&transform, &parameters);
        SForceBench bench({forceParticleAt(c.position, vector3df(7, 7, 7))});
        // Without turbulence no number is drawn.
        CTurbulenceRandom::seed(99);
        bench.run(force);
        // The generator is shared static state, so its use is detected by comparison: if the run
        // drew nothing, this value is the first one after seed 99, the same as the one drawn after
        // seeding again.
        const u32 nextDrawn = CTurbulenceRandom::next();
        CTurbulenceRandom::seed(99);
        EXPECT_EQ(nextDrawn, CTurbulenceRandom::next());
        forceExpectNear(bench.particles[0].Position, c.position + c.move, 1e-2f);
        forceExpectNear(bench.particles[0].Velocity, vector3df(7, 7, 7));
    }

    // The turbulence draws three numbers per particle in [0, 32767], z from
    // the first and x from the last, and never moves a particle backwards.
    const tessel::collada::ps::SPWindParameters gusty{0.0f, 0.0f, 0, 2.0f, 3.0f, 0.0f};
    CPWindForce force(&transform, &gusty);
    SForceBench bench({forceParticleAt(vector3df(0, 0, 0)), forceParticleAt(vector3df(1, 1, 1))});
    // The six numbers, three for each of two particles, are taken in advance. The second seeding
    // with the same value then makes the force draw the same six.
    CTurbulenceRandom::seed(5);
    std::vector<u32> draws;
    for (int i = 0; i < 6; ++i) {
        draws.push_back(CTurbulenceRandom::next());
        EXPECT_LE(draws.back(), CTurbulenceRandom::Max);
    }
    CTurbulenceRandom::seed(5);
    bench.run(force);
    // The step enters twice, once in scaling the gust and once in turning it into a move. The
    // largest draw, 32767, therefore moves a particle by 2 * 3 * 0.5 * 0.5 = 1.5 along an axis.
    const f32 gust = 2.0f * 3.0f * kForceStep / 32767.0f * kForceStep;
    // The indices run backwards within each group of three, and the second particle continues with
    // draws 3 to 5, so this also pins the order in which the particles are visited.
    forceExpectNear(bench.particles[0].Position, vector3df(gust * draws[2], gust * draws[1], gust * draws[0]));
    forceExpectNear(bench.particles[1].Position,
                    vector3df(1 + gust * draws[5], 1 + gust * draws[4], 1 + gust * draws[3]));
}

// The vortex's push computed here from its definition, for one particle.
vector3df forceVortexExpected(const tessel::collada::ps::SPVortexParameters& p, vector3df origin, vector3df axis,
                              vector3df position, vector3df v)
{
    // Points from the particle to the origin, which is why the normal derived from it below points
    // inwards.
    const vector3df r = origin - position;
    vector3df t = p.Clockwise == 0 ? r.crossProduct(axis) : axis.crossProduct(r);
    t.normalize();
    // Swapping the factors in both products reverses t but not n, so n points at the axis for
    // either turning sense. For the particle at (2, 1, 4) and the z axis, t runs along (-1, 2, 0)
    // when Clockwise is 0 and n along (-2, -1, 0).
    vector3df n = p.Clockwise == 0 ? axis.crossProduct(t) : t.crossProduct(axis);
    n.normalize();
    // The order of the three parts matters, because each later one reads the velocity that the
    // earlier ones have changed. With the values of the test below this adds 2 * 0.75 * 0.5 = 0.75
    // along the axis.
    v += axis * (p.AxialMagnitude * (1 - p.AxialAttenuation) * kForceStep);
    // This is the distance from the axis, not from the origin, since n has no part along the axis.
    // For (2, 1, 4) it is the square root of 5, about 2.24; the height of 4 drops out.
    const f32 d = r.dotProduct(n);
    if (d <= p.TangentialRadius) {
        // The push is proportional to the speed the particle already has along t, so it
        // strengthens an existing turn and does nothing to a particle without one. A magnitude of
        // 0.5 and a step of 0.5 add a quarter of that speed.
        v += t * (t.dotProduct(v) * p.TangentialMagnitude * kForceStep);
    }
    if (d <= p.CentripetalRadius) {
        // Both formulas divide, by the tangential speed and orbit speed in mode 0 and by d
        // otherwise, so callers must keep these from being zero. In mode 0 with the test's values
        // at radius 10, the speed along t is about 1.957, giving 9 / (1.957 / 3) = 13.8, less an
        // inward speed of 0.224, so c is about 13.58.
        const f32 c = p.CentripetalMode == 0
                          ? p.OrbitSpeed * p.OrbitSpeed / (std::fabs(v.dotProduct(t)) / p.OrbitSpeed) - n.dotProduct(v)
                          : (v - axis * axis.dotProduct(v)).getLengthSQ() / d;
        v += n * (c * kForceStep);
    }
    return v;
}

// Compares the force with the reference calculation for both centripetal modes, both turning
// senses and two radii. The particle is about 2.24 from the axis: radius 0.5 leaves it with the
// axial part alone, and radius 10 adds the other two.
TEST(ParticleForceTest, VortexAxialTangentialAndCentripetalParts)
{
    const matrix4 m = forceFieldMatrix(vector3df(0, 0, 0));
    const matrix4* transform = &m;
    const vector3df axis(0, 0, 1);
    for (tessel::u8 mode : {0, 1}) {
        for (tessel::u8 clockwise : {0, 1}) {
            for (f32 radius : {0.5f, 10.0f}) {
                SCOPED_TRACE(testing::Message()
                             << "mode " << int(mode) << " clockwise " << int(clockwise) << " radius " << radius);
                tessel::collada::ps::SPVortexParameters p;
                p.AxialMagnitude = 2.0f;
                p.AxialAttenuation = 0.25f;
                p.TangentialMagnitude = 0.5f;
                p.TangentialRadius = radius;
                p.OrbitSpeed = 3.0f;
                p.CentripetalRadius = radius;
                p.CentripetalMode = mode;
                p.Clockwise = clockwise;
                CPVortexForce force(&transform, &p);
                const vector3df position(2, 1, 4);
                // The velocity has parts along the axis, along t and along n, so each term of the
                // formulas contributes to the result.
                const vector3df velocity(0.5f, -1.5f, 0.25f);
                SForceBench bench({forceParticleAt(position, velocity)});
                bench.run(force);
                forceExpectNear(bench.particles[0].Velocity,
                                forceVortexExpected(p, m.getTranslation(), axis, position, velocity), 1e-3f);
            }
        }
    }
}

// Each row makes one divisor zero: at (2, 0, 0) a velocity along x has no part along t, an orbit
// speed of 0 is itself a divisor, and a particle on the axis has d = 0. The velocity has to come
// through unchanged rather than infinite or NaN.
TEST(ParticleForceTest, VortexSkipsACentripetalPushThatWouldDivideByZero)
{
    const matrix4 m = forceFieldMatrix(vector3df(0, 0, 0));
    const matrix4* transform = &m;
    const struct {
        const char* name;
        tessel::u8 mode;
        f32 orbit;
        vector3df position;
        vector3df velocity;
    } cases[] = {
        {"no tangential speed", 0, 3.0f, vector3df(2, 0, 0), vector3df(1, 0, 0)},
        {"no orbit speed", 0, 0.0f, vector3df(2, 0, 0), vector3df(0, 1, 0)},
        {"on the axis", 1, 3.0f, vector3df(0, 0, 2), vector3df(1, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tessel::collada::ps::SPVortexParameters p;
        p.OrbitSpeed = c.orbit;
        // Wide enough to hold the particles in these rows, so the centripetal part is reached and
        // it is the zero check that stops it.
        p.CentripetalRadius = 100.0f;
        // A distance is not negative, so this radius keeps the tangential part out. The axial
        // magnitude stays at its default, which has to be zero for the expected velocities to
        // hold.
        p.TangentialRadius = -1.0f;
        p.CentripetalMode = c.mode;
        CPVortexForce force(&transform, &p);
        SForceBench bench({forceParticleAt(c.position, c.velocity)});
        bench.run(force);
        forceExpectNear(bench.particles[0].Velocity, c.velocity);
    }
}

// The factor is the share of the sliding speed that survives. Friction 0 keeps it whole and
// friction 1 removes it. For friction 0.75 the faster bounce gives 1 - 0.75 = 0.25, the slow one
// gives 0.25 to the power 0.5 = 0.5, and 0.0525 lies halfway, at 0.375.
TEST(ParticleForceTest, DeflectorFrictionFactorBetweenItsThresholds)
{
    const f32 rest = 0.5f;
    const struct {
        f32 friction;
        f32 away;
        f32 along;
        f32 expected;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f},
        {1.0f, 5.0f, 1.0f, 0.0f},
        {0.75f, 0.07f, 1.0f, 0.25f},
        {0.75f, 0.01f, 1.0f, std::pow(0.25f, rest)},
        {0.75f, 0.0525f, 1.0f, 0.5f * 0.25f + 0.5f * std::pow(0.25f, rest)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(CPDeflectorForce::frictionFactor(c.friction, c.away, c.along, rest), c.expected, 1e-4f)
            << c.friction << " " << c.away;
    }
}

// Covers which paths count as hits and what a hit does. A hit places the particle 0.001 off the
// plane and reverses its speed along the normal, scaled by the bounce; a miss leaves position and
// velocity untouched.
TEST(ParticleForceTest, DeflectorBouncesHitsWithinItsPlane)
{
    // The plane z = 0, 4 x 4, normal +z.
    matrix4 m;
    const matrix4* transform = &m;
    // The time t is the fraction of the step at which the path meets the plane. In the sliding
    // rows z = 0.5 falls at speed 2 and arrives after 0.25 seconds, so x has gone 1 * 0.25 and the
    // rest of the step is not travelled. The bounce of 0.5 turns -2 into 1. The plane reaches 2 to
    // each side of its centre, so x = 3 misses.
    const struct {
        const char* name;
        f32 friction;
        vector3df position;
        vector3df velocity;
        bool hit;
        vector3df landing;
        vector3df bounced;
    } cases[] = {
        // t is exactly 1: the step ends on the plane.
        {"t = 1", 0.0f, vector3df(1, 1, 1), vector3df(0, 0, -2), true, vector3df(1, 1, 0.001f), vector3df(0, 0, 1)},
        // t is exactly 0: the particle starts on the plane.
        {"t = 0", 0.0f, vector3df(1, 1, 0), vector3df(0, 0, -2), false, {}, {}},
        {"beyond the step", 0.0f, vector3df(1, 1, 3), vector3df(0, 0, -2), false, {}, {}},
        {"outside the plane", 0.0f, vector3df(3, 1, 1), vector3df(0, 0, -2), false, {}, {}},
        {"along the plane", 0.0f, vector3df(1, 1, 1), vector3df(2, 0, 0), false, {}, {}},
        {"friction 0 keeps the slide", 0.0f, vector3df(0, 0, 0.5f), vector3df(1, 0, -2), true,
         vector3df(0.25f, 0, 0.001f), vector3df(1, 0, 1)},
        {"friction 1 keeps the bounce", 1.0f, vector3df(0, 0, 0.5f), vector3df(1, 0, -2), true,
         vector3df(0.25f, 0, 0.001f), vector3df(0, 0, 1)},
        // From behind, the particle still lands on the normal's side.
        {"from behind", 0.0f, vector3df(0, 0, -0.5f), vector3df(0, 0, 2), true, vector3df(0, 0, 0.001f),
         vector3df(0, 0, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bounce is 0.5, variation, scatter and motion transfer are all zero, and the last two
        // values are the width and height.
        const tessel::collada::ps::SPDeflectorParameters p{0.5f, 0.0f, 0.0f, c.friction, 0.0f, 4.0f, 4.0f};
        CPDeflectorForce force(&transform, &p);
        SForceBench bench({forceParticleAt(c.position, c.velocity)});
        // Taken before the run, so that an unchanged state afterwards proves that no value was
        // drawn.
        const u64 state = bench.system.getRandomState();
        bench.run(force);
        // No variation and no scatter: no generator value is drawn.
        EXPECT_EQ(bench.system.getRandomState(), state);
        const SParticle& after = bench.particles[0];
        forceExpectNear(after.Position, c.hit ? c.landing : c.position);
        forceExpectNear(after.Velocity, c.hit ? c.bounced : c.velocity);
    }
}

TEST(ParticleForceTest, DeflectorVariationScatterAndMotionTransfer)
{
    matrix4 m;
    const matrix4* transform = &m;
    // Variation draws one value, scatter three more; the scattered velocity
    // still leaves on the normal's side.
    const tessel::collada::ps::SPDeflectorParameters scattered{1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 4.0f, 4.0f};
    CPDeflectorForce scatter(&transform, &scattered);
    SForceBench bench({forceParticleAt(vector3df(0, 0, 1), vector3df(0.5f, 0.5f, -2))});
    // A new system starts with the same random state as the one in the bench, so four draws here
    // must bring it to the state the bench reaches: one for the variation and three for the
    // scatter.
    IColladaParticleSystem reference;
    for (int i = 0; i < 4; ++i) {
        reference.getRandom();
    }
    bench.run(scatter);
    EXPECT_EQ(bench.system.getRandomState(), reference.getRandomState());
    EXPECT_GE(bench.particles[0].Velocity.Z, 0.0f);
    const f32 speed = bench.particles[0].Velocity.getLength();
    // The check on Z says nothing about the other two components; a NaN or infinity in any of them
    // makes the length fail here.
    EXPECT_TRUE(std::isfinite(speed));

    // A plane that moved by (0, 0, 1) since the last update hands the move
    // on to what it hits, then remembers where it is.
    matrix4 moving = forceFieldMatrix(vector3df(0, 0, 0));
    const matrix4* movingTransform = &moving;
    // With a bounce of 0 the particle keeps no rebound of its own, so its velocity after the hit
    // is the transferred motion alone.
    const tessel::collada::ps::SPDeflectorParameters transfer{0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 4.0f, 4.0f};
    CPDeflectorForce carried(&movingTransform, &transfer);
    // The plane has to move after the force is built, because the constructor has already recorded
    // the old place as the previous one. The force reads the new place through the pointer when it
    // runs.
    moving.setTranslation(vector3df(0, 0, 1));
    SForceBench pushed({forceParticleAt(vector3df(0, 0, 2), vector3df(0, 0, -2))});
    pushed.run(carried);
    // The transfer factor multiplies the plane's move without dividing by the time step: 2 * 1 =
    // 2.
    forceExpectNear(pushed.particles[0].Velocity, vector3df(0, 0, 2));
    // The hit is judged against the plane's new place: from z = 2 at speed -2, half a second
    // reaches z = 1, and the particle is set 0.001 above it.
    forceExpectNear(pushed.particles[0].Position, vector3df(0, 0, 1.001f));
    forceExpectNear(carried.getPreviousMatrix().getTranslation(), vector3df(0, 0, 1));
}

TEST(ParticleForceTest, SystemRunsItsForcesInOrderAndDrawsLikeDrand48)
{
    IColladaParticleSystem system;
    EXPECT_FALSE(system.hasPForces());
    // A null force is refused and takes no slot, as the first real force still gets index 0 below.
    EXPECT_EQ(system.addPForce(nullptr), -1);
    const matrix4 m;
    const matrix4* transform = &m;
    // The forces scale their magnitude by 1000, so 0.001 over a step of one second comes out as
    // exactly one unit.
    const tessel::collada::ps::SPGravityParameters up{0.001f, 0.0f, 0};
    const tessel::collada::ps::SPWindParameters still{0.001f, 0.0f, 0, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(system.addPForce(new CPGravityForce(&transform, &up)), 0);
    EXPECT_EQ(system.addPForce(new CPWindForce(&transform, &still)), 1);
    EXPECT_TRUE(system.hasPForces());
    SParticle particle = forceParticleAt(vector3df(0, 0, 0));
    system.getLiveParticles().push_back(&particle);
    system.setTimeStep(1.0f);
    system.applyPForces();
    forceExpectNear(particle.Velocity, vector3df(0, 0, 1));
    // This unit comes from the wind alone. Had the system also moved the particle by the velocity
    // gravity just gave it, z would be 2.
    forceExpectNear(particle.Position, vector3df(0, 0, 1));

    // srand48(0) then drand48() gives 0.170828 (to float precision).
    system.seedRandom(0);
    EXPECT_NEAR(system.getRandom(), 0.170828f, 1e-5f);
    for (int i = 0; i < 100; ++i) {
        const f32 value = system.getRandom();
        EXPECT_GE(value, 0.0f);
        // The upper bound is inclusive because a double just below 1 can round to 1.0f when it
        // becomes a float.
        EXPECT_LE(value, 1.0f);
    }
}

// Gives each test its own folder of built resource files with a file system and resource manager
// over it. Tests first write a scene under a name and then open a database by that name.
class ParticleForceNodeTest : public ::testing::Test {
protected:
    ParticleForceNodeTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())),
          manager(new tessel::collada::CColladaResFileManager(fileSystem.get()))
    {
    }
    // Turns the scene description into resource bytes and stores them in the folder. It must run
    // before a database or scene is opened under that name.
    void write(const std::string& name, const bdae::Scene& scene)
    {
        const std::vector<uint8_t> bytes = bdae::buildResource(scene);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Declared first so that it is built before the other members and destroyed after them. The
    // order below matters too: the file system is built over the folder, and the manager over the
    // file system.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
};

// Builds one node of each force kind from raw parameter blocks and checks where the values land.
// It then uses the gravity node to show that attaching needs a system, and that switching the
// space reaches a force that is already attached.
TEST_F(ParticleForceNodeTest, NodesTakeTheirDescriptionAndSwitchSpaceThroughTheAttribute)
{
    using namespace tessel::collada;
    bdae::Scene scene;
    scene.blendedNodes = {
        {"pull", 0, "pull-uid", true, bdae::ForceBlock().f32(0.5f).f32(0.25f).s32(1).bytes},
        {"gust", 1, "", false, bdae::ForceBlock().f32(1).f32(2).s32(1).f32(3).f32(4).f32(5).bytes},
        {"wall", 2, "", false, bdae::ForceBlock().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).bytes},
        {"swirl", 3, "", false,
         [] {
             bdae::ForceBlock block;
             for (int i = 0; i < 12; ++i) {
                 // Each float equals its place in the block, so a field read from the wrong offset
                 // shows which one it took. The twelfth value, 12, sits at byte 11 * 4 = 44, and
                 // the three bytes follow from 48 on.
                 block.f32(static_cast<float>(i + 1));
             }
             return block.u8(1).u8(1).u8(9).bytes;
         }()},
        // A block cut short reads as none.
        {"cut", 0, "", false, bdae::ForceBlock().f32(1).bytes},
    };
    write("forces.bdae", scene);
    CColladaFactory factory;
    CColladaDatabase db("forces.bdae", &factory);
    ASSERT_TRUE(db.getResFile());

    const boost::intrusive_ptr<tessel::scene::ISceneNode> pullNode =
        factory.createBlendedSceneNode(db, db.getBlendedNode("pull"));
    auto* pull = dynamic_cast<CPGravityForceSceneNode*>(pullNode.get());
    ASSERT_NE(pull, nullptr);
    EXPECT_STREQ(pull->getName().c_str(), "pull");
    EXPECT_STREQ(pull->getUID(), "pull-uid");
    EXPECT_EQ(pull->getID(), -1);
    EXPECT_TRUE(pull->isAbsolute());
    EXPECT_EQ(pull->getParameters().Magnitude, 0.5f);
    EXPECT_EQ(pull->getParameters().Attenuation, 0.25f);
    EXPECT_EQ(pull->getParameters().Mode, 1);
    // The smallest edge lies beyond the largest one, so the box is inverted and contains no point.
    EXPECT_GT(pull->getBoundingBox().MinEdge.X, pull->getBoundingBox().MaxEdge.X);

    boost::intrusive_ptr<tessel::scene::ISceneNode> made =
        factory.createBlendedSceneNode(db, db.getBlendedNode("gust"));
    // A cast to a reference throws if the node has another class. The parameters belong to the
    // node that `made` holds, so they must be checked before `made` is given the next node.
    const auto& wind = dynamic_cast<CPWindForceSceneNode&>(*made).getParameters();
    EXPECT_EQ(wind.Mode, 1);
    EXPECT_EQ(wind.TurbulenceFrequency, 4.0f);
    EXPECT_EQ(wind.Unused20, 5.0f);
    made = factory.createBlendedSceneNode(db, db.getBlendedNode("wall"));
    const auto& wall = dynamic_cast<CPDeflectorForceSceneNode&>(*made).getParameters();
    EXPECT_EQ(wall.Bounce, 1.0f);
    EXPECT_EQ(wall.Height, 7.0f);
    made = factory.createBlendedSceneNode(db, db.getBlendedNode("swirl"));
    const auto& swirl = dynamic_cast<CPVortexForceSceneNode&>(*made).getParameters();
    EXPECT_EQ(swirl.AxialMagnitude, 1.0f);
    EXPECT_EQ(swirl.OrbitSpeed, 9.0f);
    EXPECT_EQ(swirl.CentripetalRadius, 10.0f);
    EXPECT_EQ(swirl.Unused44, 12.0f);
    EXPECT_EQ(swirl.CentripetalMode, 1);
    EXPECT_EQ(swirl.Clockwise, 1);
    EXPECT_EQ(swirl.Unused50, 9);
    made = factory.createBlendedSceneNode(db, db.getBlendedNode("cut"));
    // The block does contain the first float, 1, yet the magnitude is 0: a short block is dropped
    // whole rather than read as far as it goes.
    EXPECT_EQ(dynamic_cast<CPGravityForceSceneNode&>(*made).getParameters().Magnitude, 0.0f);

    // A gravity field, placed at x = 5 under a parent at x = 100: the
    // absolute space pulls towards x = 105, the relative one towards its
    // parent at 100; a particle at 102 lies between the two.
    boost::intrusive_ptr<tessel::scene::ISceneNode> parent(new CColladaSceneNode(db, nullptr));
    parent->setPosition(vector3df(100, 0, 0));
    parent->addChild(pull);
    pull->setPosition(vector3df(5, 0, 0));
    // The parent goes first, because the child's absolute place of 105 is made from the parent's
    // 100 and its own 5.
    parent->updateAbsolutePosition();
    pull->updateAbsolutePosition();

    IColladaParticleSystem system;
    system.setTimeStep(1.0f);
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(db));
    boost::intrusive_ptr<CParticleSystemSceneNode> holder(
        new CParticleSystemSceneNode(db, nullptr, nullptr, root.get()));
    pull->attachToParticleSystem(holder.get());  // no system yet: nothing added
    holder->setParticleSystem(&system);
    pull->attachToParticleSystem(holder.get());
    // One force after two calls shows that the call without a system added nothing.
    ASSERT_EQ(system.getPForceCount(), 1u);
    SParticle particle = forceParticleAt(vector3df(102, 0, 0));
    system.getLiveParticles().push_back(&particle);
    system.applyPForces();
    // Only the direction matters here. The field at 105 is 3 away, so the push is about 500 *
    // exp(-0.75) = 236 towards +x.
    EXPECT_GT(particle.Velocity.X, 0.0f);

    boost::intrusive_ptr<tessel::io::CAttributes> attributes(new tessel::io::CAttributes());
    pull->serializeAttributes(attributes.get());
    EXPECT_TRUE(attributes->getBool("isAbsolute"));
    attributes->setBool("isAbsolute", false);
    pull->deserializeAttributes(attributes.get());
    EXPECT_FALSE(pull->isAbsolute());
    // The push adds to the velocity, so what the absolute field left behind would otherwise hide
    // the change of sign.
    particle.Velocity = vector3df(0, 0, 0);
    // The node is not attached again: the force already in the system follows the switch and now
    // pulls towards 100.
    system.applyPForces();
    EXPECT_LT(particle.Velocity.X, 0.0f);
    // The node holds the address of a system local to this function, so it has to let go of it
    // before the function ends.
    holder->setParticleSystem(nullptr);
}

// A directional gravity field (along its z axis) under a parent turned a
// quarter about x, which turns that axis to point down: an absolute field
// and one placed relative to its parent both pull along the turned axis,
// and a field without a parent along its own.
TEST_F(ParticleForceNodeTest, AFieldTurnsWithItsParent)
{
    using namespace tessel::collada;
    bdae::Scene scene;
    scene.blendedNodes = {{"pull", 0, "", false, bdae::ForceBlock().f32(0.001f).f32(0).s32(0).bytes}};
    write("turned.bdae", scene);
    CColladaFactory factory;
    CColladaDatabase db("turned.bdae", &factory);
    ASSERT_TRUE(db.getResFile());
    const struct {
        bool parented;
        bool absolute;
        vector3df pull;  // velocity after one second
    } cases[] = {
        {true, false, vector3df(0, -1, 0)},
        {true, true, vector3df(0, -1, 0)},
        {false, false, vector3df(0, 0, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "parented " << c.parented << ", absolute " << c.absolute);
        const boost::intrusive_ptr<tessel::scene::ISceneNode> made =
            factory.createBlendedSceneNode(db, db.getBlendedNode("pull"));
        auto* pull = dynamic_cast<CPGravityForceSceneNode*>(made.get());
        ASSERT_NE(pull, nullptr);
        pull->setAbsolute(c.absolute);
        boost::intrusive_ptr<tessel::scene::ISceneNode> parent(new CColladaSceneNode(db, nullptr));
        // The parts are x, y, z, w, with the sine and cosine of 45 degrees, which makes a turn of
        // 90 degrees about x. It takes (0, 0, 1) to (0, -1, 0), the pull expected in the parented
        // rows.
        parent->setRotation(tessel::core::quaternion(0.70710677f, 0, 0, 0.70710677f));
        parent->updateAbsolutePosition();
        if (c.parented) {
            parent->addChild(pull);
        }
        // Has to follow addChild and the parent's own update, or the field would be placed without
        // the parent's turn.
        pull->updateAbsolutePosition();

        IColladaParticleSystem system;
        system.setTimeStep(1.0f);
        boost::intrusive_ptr<CParticleSystemSceneNode> holder(
            new CParticleSystemSceneNode(db, nullptr, nullptr, nullptr));
        // The system has to be set before the field is attached, since attaching to a node without
        // one adds nothing.
        holder->setParticleSystem(&system);
        pull->attachToParticleSystem(holder.get());
        SParticle particle = forceParticleAt(vector3df(0, 0, 0));
        system.getLiveParticles().push_back(&particle);
        system.applyPForces();
        forceExpectNear(particle.Velocity, c.pull);
        holder->setParticleSystem(nullptr);
        pull->remove();
    }
}

}  // namespace

namespace {

// Checks three typed setters against the offset table: an id with a place is written at exactly
// that offset and answers true, while an id outside the table or with a negative offset answers
// false.
TEST(ParticlePropertyTest, SettersByIdWriteAtTheirOffsetsOrAnswerFalse)
{
    IColladaParticleSystem system;
    IColladaParticleSystem::buildParameterOffsets(system);
    const std::vector<tessel::s32>& offsets = IColladaParticleSystem::getParameterOffsets();
    ASSERT_EQ(offsets.size(), IColladaParticleSystem::ParameterCount);
    // Serves merely as a recognisable pointer value. The test compares it and never follows it, as
    // there is no material at that address.
    tessel::video::CMaterial* const material = reinterpret_cast<tessel::video::CMaterial*>(&system);

    enum EKind { INTEGER, BYTE, MATERIAL };
    const struct {
        u32 id;
        EKind kind;
    } cases[] = {{10, INTEGER}, {3, INTEGER}, {22, BYTE}, {90, BYTE}, {87, MATERIAL}, {500, INTEGER}, {108, BYTE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The range check must come first, because an id such as 500 may lie past the end of the
        // table.
        const bool known = c.id < offsets.size() && offsets[c.id] >= 0;
        bool answered = false;
        switch (c.kind) {
        case INTEGER:
            answered = system.setIntegerProperty(c.id, -123456);
            break;
        case BYTE:
            answered = system.setByteProperty(c.id, 0xA5);
            break;
        case MATERIAL:
            answered = system.setMaterialProperty(c.id, material);
            break;
        }
        EXPECT_EQ(answered, known);
        if (!known) {
            continue;
        }
        const auto* at = reinterpret_cast<const unsigned char*>(&system) + offsets[c.id];
        EXPECT_EQ(at, system.getParameterPointer(c.id));
        if (c.kind == INTEGER) {
            tessel::s32 value = 0;
            // The bytes are copied out because the address is a raw byte position, and reading it
            // through an int pointer would assume its type and alignment.
            std::memcpy(&value, at, 4);
            EXPECT_EQ(value, -123456);
        } else if (c.kind == BYTE) {
            EXPECT_EQ(*at, 0xA5);
        } else {
            tessel::video::CMaterial* stored = nullptr;
            std::memcpy(&stored, at, sizeof stored);
            EXPECT_EQ(stored, material);
        }
    }

    // An id without a place writes nothing anywhere in the system.
    for (u32 id = 0; id < offsets.size(); ++id) {
        if (offsets[id] >= 0) {
            continue;
        }
        // A fresh copy of the object's bytes is taken for each id, so a stray write anywhere
        // inside the system is found and reported under the id that caused it.
        std::vector<unsigned char> before(sizeof system);
        std::memcpy(before.data(), static_cast<const void*>(&system), sizeof system);
        EXPECT_FALSE(system.setIntegerProperty(id, 7));
        EXPECT_FALSE(system.setByteProperty(id, 7));
        EXPECT_FALSE(system.setMaterialProperty(id, material));
        EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(&system), sizeof system), 0) << id;
    }
}

// The material reaches the system by two ways: when a system is set on a node that already has
// one, and when the material changes while a system is set.
TEST_F(ParticleForceNodeTest, ANodesMaterialBecomesItsSystemsMaterialProperty)
{
    using namespace tessel::collada;
    bdae::Scene scene;
    write("empty.bdae", scene);
    CColladaDatabase db("empty.bdae");
    IColladaParticleSystem system;
    // The offset table has to be filled before property 87 can be found, both by the node and by
    // the lookup below.
    IColladaParticleSystem::buildParameterOffsets(system);
    boost::intrusive_ptr<CParticleSystemSceneNode> node(new CParticleSystemSceneNode(db, nullptr, nullptr, nullptr));
    boost::intrusive_ptr<tessel::video::CMaterial> material(new tessel::video::CMaterial(nullptr));
    node->setMaterial(material.get());
    node->setParticleSystem(&system);
    // This points at the slot inside the system, not at the material, so the same pointer shows
    // the new value after the second setMaterial.
    auto* stored = static_cast<tessel::video::CMaterial**>(system.getParameterPointer(87));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, material.get());
    boost::intrusive_ptr<tessel::video::CMaterial> other(new tessel::video::CMaterial(nullptr));
    node->setMaterial(other.get());
    EXPECT_EQ(node->getMaterial(0), other.get());
    EXPECT_EQ(*stored, other.get());
    node->setParticleSystem(nullptr);
}

}  // namespace

namespace {

// The id doubles as the name, so a lookup by either finds the node.
bdae::Node forceTestNode(const std::string& id, std::vector<bdae::Instance> instances)
{
    bdae::Node n;
    n.id = id;
    n.name = id;
    n.instances = std::move(instances);
    return n;
}

// The reference is stored as given, so callers supply the leading '#' themselves.
bdae::Instance forceTestInstance(int32_t type, const std::string& ref)
{
    bdae::Instance i;
    i.type = type;
    i.ref = ref;
    return i;
}

// Loads a scene in which a particle system lists four force names and follows each to its slot.
// Unresolved names keep an empty slot, so positions in the result match positions in the list.
TEST_F(ParticleForceNodeTest, ASystemAttachesTheLastFieldOfEachNodeItsForceListNames)
{
    using namespace tessel::collada;
    bdae::Instance smoke = forceTestInstance(9, "#smoke");
    // The fields under "fans" (two), none under "bare", "missing" names no
    // node and "fans" without '#' is not a reference.
    smoke.forces = {"#fans", "#bare", "#missing", "fans"};
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib",
                            "Library",
                            {forceTestNode("emitter", {smoke}),
                             forceTestNode("fans", {forceTestInstance(12, "#pull"), forceTestInstance(12, "#push")}),
                             forceTestNode("bare", {})}}};
    scene.scenes = {{6, "#lib"}};
    bdae::ParticleSystem record;
    record.id = "smoke";
    scene.particleSystems = {record};
    scene.blendedNodes = {{"pull", 0, "", false, bdae::ForceBlock().f32(0.001f).f32(0).s32(0).bytes},
                          {"push", 0, "", false, bdae::ForceBlock().f32(0.002f).f32(0).s32(0).bytes}};
    write("fans.bdae", scene);

    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("fans.bdae", driver.get());
    ASSERT_TRUE(root);
    ASSERT_EQ(root->getParticleSystems().size(), 1u);
    auto* node = dynamic_cast<CParticleSystemSceneNode*>(root->getParticleSystems()[0]);
    ASSERT_NE(node, nullptr);
    // Built with a system of its own: the slots are known.
    ASSERT_EQ(node->getForceNodes().size(), 4u);

    IColladaParticleSystem system;
    system.setTimeStep(1.0f);
    // Replaces the node's own system with an empty local one, so the force count below reflects
    // this single attachment.
    node->setParticleSystem(&system);
    node->attachForceNodes(root.get());
    const std::vector<tessel::scene::ISceneNode*>& fields = node->getForceNodes();
    // The size is still four after attaching again: the slots are filled anew and not appended to.
    ASSERT_EQ(fields.size(), 4u);
    ASSERT_NE(fields[0], nullptr);
    // Two fields sit under "fans" but the slot holds one node, so the later one, "push", is what
    // remains there.
    EXPECT_STREQ(fields[0]->getUID(), "push");
    EXPECT_EQ(fields[1], nullptr);
    EXPECT_EQ(fields[2], nullptr);
    EXPECT_EQ(fields[3], nullptr);
    // Both fields of "fans" act, in the order they sit under it.
    EXPECT_EQ(system.getPForceCount(), 2u);
    SParticle particle = forceParticleAt(vector3df(0, 0, 0));
    system.getLiveParticles().push_back(&particle);
    system.applyPForces();
    // The sum proves that both fields act, though one of them has no slot: 0.001 * 1000 + 0.002 *
    // 1000 = 3.
    forceExpectNear(particle.Velocity, vector3df(0, 0, 3));
    node->setParticleSystem(nullptr);
}

}  // namespace
