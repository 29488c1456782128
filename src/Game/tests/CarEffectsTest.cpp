// The car's effects over the effect models the model kit writes from the
// game's descriptions: the ground effects the steering drives, the sparks,
// the flames and what a missing model or file leaves; and the guide's feed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "Core/GameUtils.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/CarEffects.h"
#include "Game/Racing/SuperGuide.h"
#include "StuntFixture.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/SRenderState.h"
#include "zktest/AssertRecorder.h"

namespace careffectstest {

using tessel::core::vector3df;

constexpr const char* kEffectModels[] = {"tire_dust", "TireStreak", "Fx_Sparks", "fx_boost", "fx_srd_boost"};
// The sub-step the race runs effects with, in milliseconds.
constexpr float kStep = 10.0f;

// One stretch of driving: the steering angle held for `milliseconds`, in or
// out of a track animation; or, with `stopAll`, CarEffects::StopAll.
struct Drive {
    float angle = 0.0f;
    float milliseconds = 0.0f;
    bool trackAnimation = false;
    bool stopAll = false;
};

Drive Steer(float angle, float milliseconds, bool trackAnimation = false)
{
    return Drive{angle, milliseconds, trackAnimation, false};
}

Drive StopAll()
{
    return Drive{0.0f, 0.0f, false, true};
}

tessel::collada::ps::IColladaParticleSystem* FirstSystem(const AnimatedObject& object)
{
    auto* root = dynamic_cast<tessel::collada::CRootSceneNode*>(object.GetRoot());
    if (root == nullptr || root->getParticleSystems().empty()) {
        return nullptr;
    }
    return tessel::collada::ps::getNodeParticleSystem(root->getParticleSystems().front());
}

class CarEffectsTest : public stuntfixture::StuntTest {
protected:
    void SetUp() override
    {
        StuntTest::SetUp();
        for (const char* model : kEffectModels) {
            Build(std::string(model) + ".json", std::string(model) + ".bdae");
        }
    }

    // The race car model, built as the game builds it.
    CarSetup ModelSetup()
    {
        CarSetup setup;
        setup.model = GameUtils::LoadNamedScene(stuntfixture::kCarFile, m_sceneManager.get());
        EXPECT_TRUE(setup.model);
        setup.name = stuntfixture::kCarFile;
        return setup;
    }

    static void Run(Car& car, const std::vector<Drive>& drives)
    {
        for (const Drive& drive : drives) {
            if (drive.stopAll) {
                car.StopAllEffects();
                continue;
            }
            CarTestAccess::SetSteeringAngle(car, drive.angle);
            CarTestAccess::SetInTrackAnimation(car, drive.trackAnimation);
            for (float t = 0.0f; t < drive.milliseconds; t += kStep) {
                car.UpdateEffects(kStep);
            }
        }
    }
};

// The steering drives the dust and the marks; every row starts 300 ms after
// the car was built, driving straight. The objects' emission follows the
// flags: the dust's four and the current set's four, never the other set.
TEST_F(CarEffectsTest, SteeringDrivesDustAndStreaks)
{
    const struct {
        const char* what;
        std::vector<Drive> drives;
        bool dust;
        bool streaks;
        int set;
    } rows[] = {
        {"a first skid lays the other set", {Steer(1.0f, 50)}, true, true, 1},
        {"a skid resumed within 0.1 s goes on with its set",
         {Steer(1.0f, 50), Steer(0.0f, 50), Steer(1.0f, 20)},
         true,
         true,
         1},
        {"a skid resumed later switches sets", {Steer(1.0f, 50), Steer(0.0f, 150), Steer(1.0f, 20)}, true, true, 0},
        {"and once more",
         {Steer(1.0f, 50), Steer(0.0f, 150), Steer(1.0f, 20), Steer(0.0f, 150), Steer(1.0f, 20)},
         true,
         true,
         1},
        {"no streaks in the first 0.2 s after StopAll", {StopAll(), Steer(1.0f, 150)}, true, false, 0},
        {"streaks once 0.2 s have passed", {StopAll(), Steer(1.0f, 250)}, true, true, 1},
        {"StopAll ends a running skid", {Steer(1.0f, 50), StopAll()}, false, false, 1},
        {"nothing during a track animation", {Steer(1.0f, 50, true)}, false, false, 0},
        {"a track animation stops both", {Steer(1.0f, 50), Steer(1.0f, 10, true)}, false, false, 1},
        {"between 0.2 and 0.4 streaks go on and dust stops", {Steer(1.0f, 50), Steer(0.3f, 50)}, false, true, 1},
        {"between 0.2 and 0.4 nothing starts", {Steer(0.3f, 50)}, false, false, 0},
        {"below 0.2 both stop", {Steer(1.0f, 50), Steer(0.1f, 10)}, false, false, 1},
        {"0.4 itself starts nothing", {Steer(0.4f, 50)}, false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Car car(ModelSetup());
        Run(car, {Steer(0.0f, 300)});
        Run(car, row.drives);
        const CarEffects& effects = car.GetCarEffects();
        EXPECT_EQ(effects.IsDustOn(), row.dust);
        EXPECT_EQ(effects.AreSkidStreaksOn(), row.streaks);
        EXPECT_EQ(effects.GetCurrentStreakSet(), row.set);
        for (int tire = 0; tire < 4; ++tire) {
            SCOPED_TRACE(tire);
            ASSERT_NE(effects.GetDust(tire).GetRoot(), nullptr);
            EXPECT_EQ(CarEffects::IsEmitting(effects.GetDust(tire)), row.dust);
            EXPECT_EQ(CarEffects::IsEmitting(effects.GetStreak(row.set, tire)), row.streaks);
            EXPECT_FALSE(CarEffects::IsEmitting(effects.GetStreak(1 - row.set, tire)));
        }
    }
}

// The timers: time off grows only while the streaks are off, the time since
// reset always; StopGroundEffects ends a skid as a steering back would.
TEST_F(CarEffectsTest, TimersAndStoppingTheGroundEffects)
{
    Car car(ModelSetup());
    CarEffects& effects = car.GetCarEffects();
    EXPECT_FLOAT_EQ(effects.GetTimeSinceReset(), 0.0f);
    EXPECT_FLOAT_EQ(effects.GetTimeStreaksOff(), 0.0f);
    effects.AdvanceTimers(0.5f);
    EXPECT_FLOAT_EQ(effects.GetTimeSinceReset(), 0.5f);
    EXPECT_FLOAT_EQ(effects.GetTimeStreaksOff(), 0.5f);
    effects.StartSkidStreaks();
    ASSERT_TRUE(effects.AreSkidStreaksOn());
    effects.AdvanceTimers(0.25f);
    EXPECT_FLOAT_EQ(effects.GetTimeSinceReset(), 0.75f);
    EXPECT_FLOAT_EQ(effects.GetTimeStreaksOff(), 0.5f);
    effects.StartDust();
    car.StopGroundEffects();
    EXPECT_FALSE(effects.AreSkidStreaksOn());
    EXPECT_FALSE(effects.IsDustOn());
    EXPECT_FLOAT_EQ(effects.GetTimeStreaksOff(), 0.0f);
    EXPECT_FALSE(CarEffects::IsEmitting(effects.GetDust(0)));
}

// Each effect hangs where the race shows it: the dust and both streak sets
// under the tires (back left, back right, front left, front right), the
// sparks and the flames under the car, at their scales and places.
TEST_F(CarEffectsTest, EffectsHangUnderTheTiresAndTheCar)
{
    Car car(ModelSetup());
    const CarEffects& effects = car.GetCarEffects();
    tessel::scene::ISceneNode* model = car.GetSceneNode();
    for (int tire = 0; tire < 4; ++tire) {
        SCOPED_TRACE(CarEffects::kTireNodes[tire]);
        tessel::scene::ISceneNode* node = model->getSceneNodeFromName(CarEffects::kTireNodes[tire]).get();
        ASSERT_NE(node, nullptr);
        ASSERT_NE(effects.GetDust(tire).GetRoot(), nullptr);
        EXPECT_EQ(effects.GetDust(tire).GetRoot()->getParent(), node);
        EXPECT_EQ(effects.GetDust(tire).GetRoot()->getScale(), vector3df(0.15f, 0.15f, 0.15f));
        for (int set = 0; set < 2; ++set) {
            ASSERT_NE(effects.GetStreak(set, tire).GetRoot(), nullptr);
            EXPECT_EQ(effects.GetStreak(set, tire).GetRoot()->getParent(), node);
        }
    }
    const struct {
        const char* what;
        const AnimatedObject& object;
        vector3df scale;
    } underTheCar[] = {
        {"sparks", effects.GetSparks(), {3.0f, 3.0f, 3.0f}},
        {"flame 0", effects.GetFlame(0), {0.5f, 0.5f, 0.5f}},
        {"flame 1", effects.GetFlame(1), {0.5f, 0.5f, 0.5f}},
        {"stunt flame", effects.GetStuntFlame(), {1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : underTheCar) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.object.GetRoot(), nullptr);
        EXPECT_EQ(c.object.GetRoot()->getParent(), model);
        EXPECT_EQ(c.object.GetRoot()->getScale(), c.scale);
        EXPECT_FALSE(CarEffects::IsEmitting(c.object)) << "quiet until asked";
    }
    EXPECT_EQ(effects.GetFlame(0).GetRoot()->getPosition(), vector3df(0.1f, 0.2f, -0.2f));
    EXPECT_EQ(effects.GetFlame(1).GetRoot()->getPosition(), vector3df(-0.1f, 0.2f, -0.2f));
}

// Switch 43 (births spread along the emitter's motion) is cleared on the
// real systems of every streak; the dust keeps its model's value.
TEST_F(CarEffectsTest, StreakSystemsHaveSwitch43Cleared)
{
    Car car(ModelSetup());
    const CarEffects& effects = car.GetCarEffects();
    for (int set = 0; set < 2; ++set) {
        for (int tire = 0; tire < 4; ++tire) {
            SCOPED_TRACE(testing::Message() << "set " << set << ", tire " << tire);
            tessel::collada::ps::IColladaParticleSystem* system = FirstSystem(effects.GetStreak(set, tire));
            ASSERT_NE(system, nullptr);
            const void* at = system->getParameterPointer(43);
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(*static_cast<const uint8_t*>(at), 0u);
            EXPECT_FALSE(system->interpolateEmission);
        }
    }
    tessel::collada::ps::IColladaParticleSystem* dust = FirstSystem(effects.GetDust(0));
    ASSERT_NE(dust, nullptr);
    EXPECT_TRUE(dust->interpolateEmission);
}

// Sparks on the side of the wall: placed towards it, the first clip once,
// emitting.
TEST_F(CarEffectsTest, SparksArePlacedBySide)
{
    const struct {
        bool rightSide;
        vector3df place;
    } rows[] = {{true, {-0.25f, 0.0f, 0.0f}}, {false, {0.25f, 0.0f, 0.0f}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rightSide);
        Car car(ModelSetup());
        CarEffects& effects = car.GetCarEffects();
        effects.PlayWallSparks(row.rightSide);
        const AnimatedObject& sparks = effects.GetSparks();
        ASSERT_NE(sparks.GetRoot(), nullptr);
        EXPECT_EQ(sparks.GetRoot()->getPosition(), row.place);
        ASSERT_NE(sparks.GetAnimator(), nullptr);
        tessel::collada::ITimeline* clock = sparks.GetAnimator()->getTimeline().get();
        EXPECT_EQ(clock->getCurrentClipIndex(), 0);
        EXPECT_FALSE(clock->isLooping());
        EXPECT_TRUE(CarEffects::IsEmitting(sparks));
        // Once the clip has played the sparks go quiet.
        clock->setCurrentTime(clock->getCurrentClipEnd());
        effects.AdvanceTimers(0.01f);
        EXPECT_FALSE(CarEffects::IsEmitting(sparks));
    }
}

// The flames switch on and off with their flags, and StopAll ends both.
TEST_F(CarEffectsTest, FlamesFollowTheirFlags)
{
    Car car(ModelSetup());
    CarEffects& effects = car.GetCarEffects();
    ASSERT_EQ(effects.GetFlame(0).GetAnimationCount(), CarEffects::kFlameAnimations);
    effects.StartNitroFlames();
    EXPECT_TRUE(effects.AreNitroFlamesOn());
    EXPECT_TRUE(CarEffects::IsEmitting(effects.GetFlame(0)));
    EXPECT_TRUE(CarEffects::IsEmitting(effects.GetFlame(1)));
    EXPECT_FALSE(CarEffects::IsEmitting(effects.GetStuntFlame()));
    effects.StartQteBoostFlame();
    EXPECT_TRUE(effects.IsQteBoostFlameOn());
    EXPECT_TRUE(CarEffects::IsEmitting(effects.GetStuntFlame()));
    effects.StopNitroFlames();
    EXPECT_FALSE(effects.AreNitroFlamesOn());
    EXPECT_FALSE(CarEffects::IsEmitting(effects.GetFlame(0)));
    EXPECT_FALSE(CarEffects::IsEmitting(effects.GetFlame(1)));
    EXPECT_TRUE(CarEffects::IsEmitting(effects.GetStuntFlame()));
    effects.StartNitroFlames();
    car.StopAllEffects();
    EXPECT_FALSE(effects.AreNitroFlamesOn());
    EXPECT_FALSE(effects.IsQteBoostFlameOn());
    EXPECT_FALSE(CarEffects::IsEmitting(effects.GetFlame(0)));
    EXPECT_FALSE(CarEffects::IsEmitting(effects.GetStuntFlame()));
}

// The dust and the streaks draw blended by source alpha over the road,
// tested against its depth without writing it.
TEST(CarEffectsMaterial, GroundEffectsRenderState)
{
    const tessel::video::SRenderState state = CarEffects::GroundEffectRenderState();
    EXPECT_TRUE(state.getBlendEnable());
    EXPECT_EQ(state.getBlendFactorSrc(), 4);
    EXPECT_EQ(state.getBlendFactorDest(), 5);
    EXPECT_FALSE(state.getDepthMask());
    EXPECT_TRUE(state.getDepthTestEnable());
    // Everything else is the engine's default.
    tessel::video::SRenderState expected;
    expected.setDefaults();
    expected.setBlendEnable(true);
    expected.setBlendFactors(tessel::video::EBF_SRC_ALPHA, tessel::video::EBF_ONE_MINUS_SRC_ALPHA);
    expected.setDepthMask(false);
    expected.setDepthTestEnable(true);
    EXPECT_EQ(state.Words[0], expected.Words[0]);
    EXPECT_EQ(state.Words[1], expected.Words[1]);
}

// A missing effect file is traced once and the car goes on without that
// effect; a car without a model keeps its flags only.
TEST_F(CarEffectsTest, MissingFilesAndModelsLeaveEmptyEffects)
{
    std::filesystem::remove(m_folder / "TireStreak.bdae");
    TownTraceCatcher traces;
    zktest::AssertRecorder asserts;
    Car car(ModelSetup());
    EXPECT_EQ(traces.Count("The effect file TireStreak.bdae gives no scene; the car goes on without it"), 1)
        << "eight streaks, one report";
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
    const CarEffects& effects = car.GetCarEffects();
    EXPECT_EQ(effects.GetStreak(0, 0).GetRoot(), nullptr);
    EXPECT_NE(effects.GetDust(0).GetRoot(), nullptr);
    Run(car, {Steer(0.0f, 300), Steer(1.0f, 50)});
    EXPECT_TRUE(effects.AreSkidStreaksOn());
    EXPECT_TRUE(CarEffects::IsEmitting(effects.GetDust(0)));

    Car simulated(0, 0, 0.0f);
    Run(simulated, {Steer(0.0f, 300), Steer(1.0f, 50)});
    CarEffects& bare = simulated.GetCarEffects();
    EXPECT_TRUE(bare.IsDustOn());
    EXPECT_TRUE(bare.AreSkidStreaksOn());
    EXPECT_EQ(bare.GetCurrentStreakSet(), 1);
    bare.PlayWallSparks(true);
    bare.StartNitroFlames();
    EXPECT_TRUE(bare.AreNitroFlamesOn());
    simulated.StopAllEffects();
    EXPECT_FALSE(bare.AreNitroFlamesOn());
    EXPECT_FALSE(bare.IsDustOn());
    EXPECT_EQ(bare.GetDust(0).GetRoot(), nullptr);
    EXPECT_EQ(bare.GetDustMaterial(), nullptr) << "no shaders under the null driver";
}

// The player's car shows its guide exactly when "Use Speed Guide" is on;
// the hidden feed never shows it.
TEST_F(CarEffectsTest, GuideVisibleExactlyWhenTheOptionIsOn)
{
    const struct {
        bool option;
        bool hiddenFeed;
        bool visible;
    } rows[] = {{true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "option " << row.option << ", hidden feed " << row.hiddenFeed);
        cartestoptions::SetBool("Use Speed Guide", row.option);
        Car car(0, 0, 0.0f);
        ASSERT_NE(car.GetGuide(), nullptr);
        car.GetGuide()->setVisible(!row.visible);
        const SpeedGuideInputs inputs;
        if (row.hiddenFeed) {
            car.UpdateGuideHidden(inputs);
        } else {
            car.UpdateSpeedGuide(inputs);
        }
        EXPECT_EQ(car.GetGuide()->isVisible(), row.visible);
    }
}

}  // namespace careffectstest
