// The stages that run over the live particles of a system: ageing, colour
// and texture tracks, size, speed scale, forces, motion with turbulence and
// spin.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "AnimationFixtures.h"
#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/ps/CPForces.h"
#include "tessel/collada/ps/CParticleSystemManager.h"

namespace particle_updater_test {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::collada::CAnimationBlock;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::CPForce;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::core::matrix4;
using tessel::core::vector3df;
using tesseltest::asBytes;
using tesseltest::ChannelFixture;
using tesseltest::ChannelSpec;

// A curve of `components` floats a key, keyed in milliseconds; target type 14
// carries one float, 36 three, 77 five.
ChannelSpec floatKeys(s32 type, s32 components, std::vector<s32> times, std::vector<f32> values)
{
    ChannelSpec spec;
    spec.type = type;
    spec.components = components;
    spec.stride = static_cast<tessel::u16>(4 * components);
    spec.times = std::move(times);
    spec.keys = asBytes(values);
    return spec;
}

// A curve whose value is its own time in milliseconds, over 0 to 1000 ms.
ChannelSpec timeCurve()
{
    return floatKeys(14, 1, {0, 1000}, {0.0f, 1000.0f});
}

// Any non-null block: curves are read only while the curve data is set.
const CAnimationBlock* boundBlock()
{
    static const tessel::u64 storage = 0;
    return reinterpret_cast<const CAnimationBlock*>(&storage);
}

// A system holding particles of its own (not from the pool) for the stages
// to run over directly.
struct SStage {
    explicit SStage(size_t count = 1) : records(count)
    {
        for (SParticle& p : records) {
            p.lifeTime = 1.0f;
            system.particles.push_back(&p);
        }
    }
    ~SStage() { system.particles.clear(); }
    SParticle& particle(size_t i = 0) { return records[i]; }

    std::vector<SParticle> records;
    IColladaParticleSystem system;
};

// Bytes of a record, to see what a stage left alone.
std::vector<u8> bytesOf(const SParticle& p)
{
    std::vector<u8> out(sizeof p);
    std::memcpy(out.data(), &p, sizeof p);
    return out;
}

TEST(ParticleUpdaters, AgeingLeavesParticlesBornDeadDead)
{
    // A step longer than a second must not bring a particle born dead back to
    // life: its age stays 2.0 whatever the step.
    for (f32 step : {0.1f, 1.0f, 3.0f}) {
        SCOPED_TRACE(step);
        SStage stage(2);
        stage.particle(0).lifeTime = 2.0f;
        stage.particle(1).lifeTime = -1.0f;
        stage.particle(1).age = 2.0f;
        stage.system.timeStep = step;
        stage.system.applyPLife();
        EXPECT_FLOAT_EQ(stage.particle(0).age, step / 2.0f);
        EXPECT_EQ(stage.particle(1).age, 2.0f);
    }
}

// The texture transform and the colour are read at the age, or at the time
// since birth counted in periods.
TEST(ParticleUpdaters, TrackPeriodsCountTheTimeSinceBirth)
{
    const struct {
        f32 period;
        f32 lifeTime;
        f32 age;
        f32 readAt;  // milliseconds of the 1000 ms track
    } rows[] = {
        {0.5f, 2.0f, 0.6f, 400.0f},  // 1.2 s is 2.4 periods
        {0.0f, 2.0f, 0.6f, 600.0f},  // no period: the age
        {-1.0f, 2.0f, 0.3f, 300.0f},
        {0.25f, 1.0f, 0.5f, 0.0f},  // on a whole period
    };
    ChannelFixture offsets(floatKeys(77, 5, {0, 1000}, {0, 0, 0, 1, 1, 1000, 0, 0, 1, 1}));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.period);
        SStage stage;
        stage.particle().lifeTime = row.lifeTime;
        stage.particle().age = row.age;
        stage.system.curveData = boundBlock();
        stage.system.textureTransformTrack = &offsets.track();
        stage.system.textureTransformPeriod = row.period;
        stage.system.applyPColor();
        EXPECT_NEAR(stage.particle().textureTransform[2], row.readAt, 0.01f);
    }
}

TEST(ParticleUpdaters, TextureAndColourTracksShareOnePass)
{
    // Offset (0.5, 0.25), angle, scale (2, 3).
    ChannelFixture straight(
        floatKeys(77, 5, {0, 1000}, {0.5f, 0.25f, 0.0f, 2.0f, 3.0f, 0.5f, 0.25f, 0.0f, 2.0f, 3.0f}));
    const f32 quarter = 1.5707964f;
    ChannelFixture turned(
        floatKeys(77, 5, {0, 1000}, {0.5f, 0.25f, quarter, 2.0f, 3.0f, 0.5f, 0.25f, quarter, 2.0f, 3.0f}));
    // A colour track of four bytes a key.
    ChannelSpec colourSpec;
    colourSpec.type = 83;
    colourSpec.componentType = 1;
    colourSpec.components = 4;
    colourSpec.times = {0, 1000};
    colourSpec.keys = {10, 20, 30, 40, 10, 20, 30, 40};
    ChannelFixture colour(colourSpec);

    const struct {
        ChannelFixture* texture;
        bool withColour;
        std::array<f32, 6> transform;
    } rows[] = {
        {&straight, true, {2.0f, 0.0f, 0.5f, 0.0f, 3.0f, 0.25f}},
        {&turned, false, {0.0f, -2.0f, 0.5f, 3.0f, 0.0f, 0.25f}},
        {nullptr, true, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}},  // the transform keeps its value
    };
    for (const auto& row : rows) {
        SStage stage;
        stage.particle().age = 0.5f;
        stage.system.curveData = boundBlock();
        stage.system.textureTransformTrack = row.texture != nullptr ? &row.texture->track() : nullptr;
        stage.system.colorTrack = row.withColour ? &colour.track() : nullptr;
        const tessel::video::SColor before = stage.particle().color;
        stage.system.applyPColor();
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_NEAR(stage.particle().textureTransform[k], row.transform[k], 1e-5f) << k;
        }
        // The track writes its four bytes into the colour as they are.
        const u8 keyBytes[4] = {10, 20, 30, 40};
        EXPECT_EQ(
            std::memcmp(&stage.particle().color, row.withColour ? keyBytes : reinterpret_cast<const u8*>(&before), 4),
            0);
    }

    // Without curve data no track is read.
    SStage stage;
    stage.system.textureTransformTrack = &straight.track();
    stage.system.colorTrack = &colour.track();
    const std::vector<u8> before = bytesOf(stage.particle());
    stage.system.applyPColor();
    EXPECT_EQ(bytesOf(stage.particle()), before);

    // A track of one float on the colour is not read: its bytes are no
    // colour.
    ChannelFixture level(floatKeys(93, 1, {0, 1000}, {0.5f, 0.5f}));
    SStage floats;
    floats.particle().age = 0.5f;
    floats.system.curveData = boundBlock();
    floats.system.colorTrack = &level.track();
    const tessel::video::SColor kept = floats.particle().color;
    floats.system.applyPColor();
    EXPECT_EQ(floats.particle().color, kept);
}

TEST(ParticleUpdaters, TheCustomAttributeFollowsItsTrackOnlyWhenAnimated)
{
    ChannelFixture custom(floatKeys(88, 4, {0, 1000}, {0, 0, 0, 0, 4, 8, 12, 16}));
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated);
        SStage stage;
        stage.particle().age = 0.25f;
        stage.system.curveData = boundBlock();
        stage.system.customAttributeTrack = &custom.track();
        stage.system.customAttributeAnimated = animated;
        stage.system.applyPColor();
        const f32 expected[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(stage.particle().customAttribute[k], animated ? expected[k] : 0.0f);
        }
    }
}

TEST(ParticleUpdaters, SizeFollowsItsCurveAndTheLevelOfDetail)
{
    ChannelFixture grow(floatKeys(36, 3, {0, 1000}, {2, 3, 4, 2, 3, 4}));
    ChannelFixture half(floatKeys(36, 3, {0, 1000}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    const struct {
        bool curve;
        s32 enabled;
        bool lod;
        vector3df size;
    } rows[] = {
        {true, 1, false, vector3df(2, 3, 4)},          {true, 1, true, vector3df(1, 1.5f, 2)},
        {false, 1, true, vector3df(0.5f, 0.5f, 0.5f)}, {true, 0, true, vector3df(0.5f, 0.5f, 0.5f)},
        {true, 0, false, vector3df(7, 7, 7)},  // keeps its value
    };
    for (const auto& row : rows) {
        SStage stage;
        stage.particle().startSize = vector3df(1, 1, 1);
        stage.particle().size = vector3df(7, 7, 7);
        stage.system.curveData = boundBlock();
        stage.system.sizeCurve = row.curve ? &grow.track() : nullptr;
        stage.system.sizeCurveEnabled = row.enabled;
        stage.system.sizeLodCurve = row.lod ? &half.track() : nullptr;
        stage.system.applyPSize();
        EXPECT_TRUE(stage.particle().size.equals(row.size, 1e-5f))
            << stage.particle().size.X << " " << stage.particle().size.Y << " " << stage.particle().size.Z;
    }
}

// A track of five floats bound where one float lives writes that float only.
TEST(ParticleUpdaters, AWideTrackWritesOnlyItsField)
{
    ChannelFixture wide(floatKeys(77, 5, {0, 1000}, {0.5f, 9, 9, 9, 9, 0.5f, 9, 9, 9, 9}));
    SStage stage;
    stage.system.curveData = boundBlock();
    stage.system.speedScaleCurve = &wide.track();
    SParticle expected = stage.particle();
    expected.speedScale = 0.5f;
    stage.system.applySpeedScale();
    EXPECT_EQ(bytesOf(stage.particle()), bytesOf(expected));
}

TEST(ParticleUpdaters, SpeedScaleZeroLeavesParticlesInPlace)
{
    SStage stage;
    stage.particle().position = vector3df(1, 2, 3);
    stage.particle().velocity = vector3df(5, 5, 5);
    stage.system.turbulenceStrength = 0.0f;
    stage.system.timeStep = 0.5f;
    stage.system.applySpeedScale();  // the initial value 0
    EXPECT_EQ(stage.particle().speedScale, 0.0f);
    stage.system.applyPMotion();
    EXPECT_EQ(stage.particle().position, vector3df(1, 2, 3));

    stage.system.speedScaleValue = 2.0f;
    stage.system.applySpeedScale();
    stage.system.applyPMotion();
    EXPECT_EQ(stage.particle().position, vector3df(6, 7, 8));
}

TEST(ParticleUpdaters, TurbulenceTurnsAtPeriodBoundaries)
{
    const struct {
        f32 from;  // seconds lived before the step
        f32 to;
        bool turns;
    } rows[] = {{0.24f, 0.26f, true}, {0.26f, 0.30f, false}, {0.0f, 0.2f, false}, {0.45f, 0.55f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        SStage stage;
        stage.particle().lifeTime = 1.0f;
        stage.particle().age = row.to;
        stage.particle().turbulenceDirection = vector3df(1, 0, 0);
        stage.system.turbulencePeriod = 0.25f;
        stage.system.turbulenceAmplitude = 1.0f;
        stage.system.timeStep = row.to - row.from;
        stage.system.applyPMotion();
        const vector3df d = stage.particle().turbulenceDirection;
        EXPECT_EQ(d != vector3df(1, 0, 0), row.turns);
        if (row.turns) {
            EXPECT_NEAR(d.getLength(), 1.0f, 1e-5f);
        }
    }
}

// Turbulence is on by default (strength 1); with or without curve data every
// particle takes its velocity step and drifts by the constant settings.
TEST(ParticleUpdaters, TurbulenceWithoutCurvesStillMovesParticles)
{
    ChannelFixture strength(floatKeys(14, 1, {0, 1000}, {3.0f, 3.0f}));
    const struct {
        bool curveData;
        bool strengthCurve;
        f32 strength;
        vector3df position;
    } rows[] = {
        {false, false, 1.0f, vector3df(0.5f, 1.0f, 0)},
        {true, false, 1.0f, vector3df(0.5f, 1.0f, 0)},
        {false, true, 1.0f, vector3df(0.5f, 1.0f, 0)},  // the curve needs curve data
        {true, true, 1.0f, vector3df(0.5f, 3.0f, 0)},
        // Strength 0 and no curve: the plain step, no drift.
        {true, false, 0.0f, vector3df(0.5f, 0, 0)},
    };
    for (const auto& row : rows) {
        SStage stage;
        stage.particle().age = 0.5f;
        stage.particle().velocity = vector3df(1, 0, 0);
        stage.particle().speedScale = 1.0f;
        stage.particle().turbulenceSpeed = 2.0f;
        stage.particle().turbulenceDirection = vector3df(0, 1, 0);
        stage.system.curveData = row.curveData ? boundBlock() : nullptr;
        stage.system.turbulenceStrengthCurve = row.strengthCurve ? &strength.track() : nullptr;
        stage.system.turbulenceStrength = row.strength;
        stage.system.timeStep = 0.5f;
        stage.system.applyPMotion();
        EXPECT_TRUE(stage.particle().position.equals(row.position, 1e-6f))
            << stage.particle().position.X << " " << stage.particle().position.Y;
    }
}

TEST(ParticleUpdaters, SpinAddsTheAngularVelocityOrFollowsTheScreen)
{
    constexpr f32 halfPi = 1.5707964f;
    matrix4 view;
    const struct {
        s32 align;
        vector3df velocity;
        f32 rotation;
    } rows[] = {
        {1, vector3df(0, 4, 0), 0.5f},           // straight up the screen keeps the base
        {1, vector3df(3, 0, 0), 0.5f + halfPi},  // to the right
        {1, vector3df(-3, 0, 0), 0.5f - halfPi},
        {1, vector3df(0, 0, 5), 0.5f},  // into the screen: no direction on it
        {1, vector3df(0, -2, 0), 0.5f - 3.1415927f},
        // Not aligned: 90 degrees a second times the factor 2 over half a
        // second, not wrapped.
        {0, vector3df(0, 4, 0), 0.2f + halfPi},
    };
    for (const auto& row : rows) {
        SStage stage;
        stage.particle().velocity = row.velocity;
        stage.particle().baseRotation = 0.5f;
        stage.particle().rotation = 0.2f;
        stage.particle().startAngularSpeed = 90.0f;
        stage.particle().size = vector3df(2, 2, 2);
        stage.particle().startSize = vector3df(1, 1, 1);
        stage.system.alignToVelocity = row.align;
        stage.system.angularSpeedFactor = 2.0f;
        stage.system.pivot = vector3df(0.5f, 0, 0);
        stage.system.viewMatrix = &view;
        stage.system.timeStep = 0.5f;
        stage.system.applyPSpin();
        EXPECT_NEAR(stage.particle().rotation, row.rotation, 1e-5f);
        EXPECT_EQ(stage.particle().pivotOffset, vector3df(1, 0, 0));
        EXPECT_EQ(stage.particle().angularVelocity, row.align > 0 ? 0.0f : 180.0f);
    }
}

// A force that notes each call in a shared log.
class CLoggingForce final : public CPForce {
public:
    CLoggingForce(s32 key, std::vector<s32>& log, std::vector<size_t>& sizes) : m_Log(log), m_Sizes(sizes)
    {
        order = key;
    }
    void apply(void* const* first, void* const* last, IColladaParticleSystem&) override
    {
        m_Log.push_back(order);
        m_Sizes.push_back(static_cast<size_t>(last - first));
    }

private:
    std::vector<s32>& m_Log;
    std::vector<size_t>& m_Sizes;
};

TEST(ParticleUpdaters, ForcesRunInTheirOrder)
{
    std::vector<s32> log;
    std::vector<size_t> sizes;
    SStage stage(2);
    EXPECT_EQ(stage.system.addForce(new CLoggingForce(3, log, sizes)), 1u);
    EXPECT_EQ(stage.system.addForce(new CLoggingForce(1, log, sizes)), 2u);
    EXPECT_TRUE(stage.system.forcesUnsorted);
    stage.system.applyPForces();
    EXPECT_EQ(log, (std::vector<s32>{1, 3}));
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2}));
    EXPECT_FALSE(stage.system.forcesUnsorted);

    EXPECT_EQ(stage.system.addForce(new CLoggingForce(2, log, sizes)), 3u);
    EXPECT_TRUE(stage.system.forcesUnsorted);
    EXPECT_EQ(stage.system.addForce(nullptr), 3u);
    log.clear();
    stage.system.applyPForces();
    EXPECT_EQ(log, (std::vector<s32>{1, 2, 3}));
}

// The update runs a gravity field once over the live particles, after the
// dead ones are gone.
TEST(ParticleUpdaters, TheUpdateRunsEachForceOnceOverTheLiveParticles)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    const size_t before = manager.getLiveRecordCount();
    IColladaParticleSystem* system = manager.createParticleSystem();
    manager.reserveParticles(system, 3);
    system->maxParticles = 3;
    system->speedScaleValue = 1.0f;
    system->turbulenceStrength = 0.0f;
    for (f32 lifeTime : {10.0f, 10.0f, 0.05f}) {
        SParticle* p = manager.allocateParticle();
        p->lifeTime = lifeTime;
        system->particles.push_back(p);
    }
    const matrix4 field;  // its Z axis
    const matrix4* fieldTransform = &field;
    const tessel::collada::ps::SPGravityParameters pull{0.001f, 0.0f, 0};
    std::vector<s32> log;
    std::vector<size_t> sizes;
    system->addForce(new tessel::collada::ps::CPGravityForce(&fieldTransform, &pull));
    system->addForce(new CLoggingForce(5, log, sizes));
    system->update(0.1f);
    system->update(0.1f);
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 2}));
    ASSERT_EQ(system->particles.size(), 2u);
    for (const SParticle* p : system->particles) {
        // 1 unit/s^2 along Z for two steps of 0.1 s.
        EXPECT_NEAR(p->velocity.Z, 0.2f, 1e-5f);
        EXPECT_NEAR(p->position.Z, 0.01f + 0.02f, 1e-5f);
    }
    manager.removeParticleSystem(system);
    delete system;
    EXPECT_EQ(manager.getLiveRecordCount(), before);
}

}  // namespace particle_updater_test
