// The garage's vehicle: its clips one after another, the effect its clips'
// event puts on the scene, and a vehicle that is not loaded.
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/GarageVehicle.h"
#include "Game/GameData/UserData.h"
#include "MenuVehicleStage.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "zktest/RunProgram.h"

namespace garagevehicletest {

using tessel::core::vector3df;
using tessel::scene::ISceneNode;

constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

// A vehicle whose body joint "Bn_bodyRoll_05" stands at a height of its own
// in every clip, so the body's y tells which clip (or which mix) is shown:
// the intro rises from 10 to 20 over its second, the idle clip from 30 to
// 35 over 800 ms, the active clip holds 40, the upgrade 50, the outro rises
// from 60 to 70 over half a second. The intro calls for the puff at 500 ms,
// the active clip has an event of another name. The lip the puff comes from
// stands still at (10, 80, 200).
const char* const kVehicleDescription = R"({
  "library": "garage",
  "materials": [{"id": "paint", "effect": "Unlit Non Textured", "colour": [0.85, 0.12, 0.1, 1]}],
  "nodes": [
    {"name": "root", "children": [
      {"name": "Bn_bodyRoll_05", "position": [0, 50, 0]},
      {"name": "Bn_lowerlip_L_03", "position": [10, 80, 200]}
    ]},
    {"name": "body", "skin": [{"joint": "Bn_bodyRoll_05", "size": [200, 80, 420], "material": "paint"}]}
  ],
  "clips": [
    {"name": "garage_intro", "length": 1000, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 10, 0]}, {"time": 1000, "position": [0, 20, 0]}]}],
     "events": [{"time": 500, "names": ["vroosha_event"]}]},
    {"name": "garage_idle", "length": 800, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 30, 0]}, {"time": 800, "position": [0, 35, 0]}]}]},
    {"name": "garage_active", "length": 600, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 40, 0]}, {"time": 600, "position": [0, 40, 0]}]}],
     "events": [{"time": 300, "names": ["another_event"]}]},
    {"name": "garage_upgrade", "length": 600, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 50, 0]}, {"time": 600, "position": [0, 50, 0]}]}]},
    {"name": "garage_outro", "length": 500, "tracks": [{"node": "Bn_bodyRoll_05", "keys": [
      {"time": 0, "position": [0, 60, 0]}, {"time": 500, "position": [0, 70, 0]}]}]}
  ]
})";

// The puff: a box with a child node, and a clip "clip" of 400 ms after
// another clip, so that the right one must be picked by name.
const char* const kEffectDescription = R"({
  "library": "fx",
  "materials": [{"id": "smoke", "effect": "Unlit Non Textured", "colour": [1, 1, 1, 1]}],
  "nodes": [{"name": "puff", "boxes": [{"size": [10, 10, 10], "material": "smoke"}],
             "children": [{"name": "puff_core", "position": [0, 5, 0]}]}],
  "clips": [
    {"name": "warmup", "length": 200, "tracks": [{"node": "puff_core", "keys": [
      {"time": 0, "position": [0, 5, 0]}, {"time": 200, "position": [0, 6, 0]}]}]},
    {"name": "clip", "length": 400, "tracks": [{"node": "puff_core", "keys": [
      {"time": 0, "position": [0, 5, 0]}, {"time": 400, "position": [0, 25, 0]}]}]}
  ]
})";

// The stage stands away from the origin: the puff goes where the lip is in
// world space.
const vector3df kStagePosition(300, 20, -50);
const vector3df kPuffPosition = kStagePosition + vector3df(10, 80, 200) + vector3df(20, 20, 20);

float BodyHeight(const GarageVehicle& vehicle)
{
    ISceneNode* body = vehicle.GetSceneNode()->getSceneNodeFromName("Bn_bodyRoll_05").get();
    return body != nullptr ? body->getPosition().Y : kAny;
}

const tessel::collada::ITimeline* EffectClock(const GarageVehicle& vehicle)
{
    tessel::collada::IColladaSceneNodeAnimator* animator = vehicle.GetEffectAnimator(0);
    return animator != nullptr ? animator->getTimeline().get() : nullptr;
}

// Every node of the subtree is on `layer`.
bool AllOnLayer(ISceneNode* node, int layer)
{
    if (node->getRenderingLayer() != layer) {
        return false;
    }
    tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (!AllOnLayer(child, layer)) {
            return false;
        }
    }
    return true;
}

enum class Op { kIntro, kActive, kUpgrade, kOutro, kFrame, kReset, kUnload };

struct Step {
    Op op;
    float dt;  // a frame's milliseconds
    int32_t state;
    int32_t slot;
    float clipWeight;  // kAny: not checked
    float bodyY;       // kAny: not checked
    int visible;       // 1 shown, 0 hidden, -1 not checked
};

class GarageVehicleTest : public menuvehiclestage::MenuVehicleStageTest {
protected:
    void SetUp() override
    {
        MenuVehicleStageTest::SetUp();
        m_stage->setPosition(kStagePosition);
    }

    void BuildGarageVehicle(const std::string& name) const
    {
        Build(kVehicleDescription, name + "_high.bdae");
        Build(kVehicleDescription, name + "_high_ani.bdae", "--no-meshes");
    }
    void BuildEffect() const { Build(kEffectDescription, GarageVehicle::kEffectFile); }

    // Initialised and loaded on the stage, as the garage builds it.
    std::unique_ptr<GarageVehicle> MakeVehicle(const std::string& name) const
    {
        auto vehicle = std::make_unique<GarageVehicle>();
        EXPECT_TRUE(vehicle->Init(m_sceneManager.get(), m_stage));
        UserData::CarRecord record;
        record.id = name;
        EXPECT_TRUE(vehicle->Load(m_stage, record));
        return vehicle;
    }

    // One frame as the garage runs it: the vehicle, then the scene.
    void Frame(GarageVehicle& vehicle, float dt) const
    {
        vehicle.Update(dt);
        m_sceneManager->update(dt);
    }

    void Run(GarageVehicle& vehicle, const Step& s) const
    {
        switch (s.op) {
        case Op::kIntro:
            vehicle.StartIntro();
            break;
        case Op::kActive:
            vehicle.StartActive();
            break;
        case Op::kUpgrade:
            vehicle.StartUpgrade();
            break;
        case Op::kOutro:
            vehicle.StartOutro();
            break;
        case Op::kFrame:
            Frame(vehicle, s.dt);
            break;
        case Op::kReset:
            vehicle.Reset();
            break;
        case Op::kUnload:
            vehicle.Unload();
            break;
        }
    }

    ISceneNode* Root() const { return m_sceneManager->getRootSceneNode().get(); }
};

TEST_F(GarageVehicleTest, LoadingHangsTheVehicleHiddenWithItsClipsAndShadows)
{
    BuildGarageVehicle("KORVALE");
    std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("KORVALE");
    ASSERT_TRUE(vehicle->IsLoaded());
    EXPECT_EQ(vehicle->GetState(), GarageVehicle::kLoaded);
    EXPECT_EQ(vehicle->GetCurrentClipSlot(), GarageVehicle::kSlotNone);
    EXPECT_EQ(vehicle->GetName(), "KORVALE");
    ASSERT_NE(vehicle->GetSceneNode(), nullptr);
    EXPECT_EQ(vehicle->GetSceneNode()->getParent(), m_stage.get());
    EXPECT_FALSE(vehicle->GetSceneNode()->isVisible());
    EXPECT_NE(vehicle->GetBlendGroup(), nullptr);
    EXPECT_NE(vehicle->GetSceneNode()->getSceneNodeFromName("KORVALE_shadow"), nullptr);
    EXPECT_EQ(vehicle->GetClipIndex(GarageVehicle::kSlotNone), -1);
    const tessel::collada::ITimeline* clips = vehicle->GetClipSet();
    ASSERT_NE(clips, nullptr);
    const char* const names[] = {"garage_intro", "garage_idle", "garage_active", "garage_upgrade", "garage_outro"};
    for (int32_t slot = GarageVehicle::kSlotIntro; slot < GarageVehicle::kSlotCount; ++slot) {
        const int16_t index = vehicle->GetClipIndex(slot);
        ASSERT_GE(index, 0) << slot;
        EXPECT_STREQ(clips->getClipName(index), names[slot - 1]);
    }
    // A second load changes nothing.
    ISceneNode* node = vehicle->GetSceneNode();
    UserData::CarRecord other;
    other.id = "HASK";
    EXPECT_TRUE(vehicle->Load(m_stage, other));
    EXPECT_EQ(vehicle->GetSceneNode(), node);
    EXPECT_EQ(vehicle->GetName(), "KORVALE");
}

// Each case a fresh vehicle (state 1, nothing playing) and a list of
// requests and frames; after each: the state, the slot playing, the clip's
// weight in the blend, the body's height and whether the vehicle shows.
TEST_F(GarageVehicleTest, TheClipsFollowEachOther)
{
    // The idle clip's height 150 ms in, half faded in over where it ended.
    const float idleRestart = 0.5f * (30.0f + 5.0f * 150.0f / 800.0f) + 0.5f * 35.0f;
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the intro, then the idle clip faded in over 0.3 s and restarted the same way at each end",
         {{Op::kIntro, 0, 3, 1, 1, kAny, 0},
          {Op::kFrame, 600, 3, 1, 1, 16, 1},
          {Op::kFrame, 600, 3, 1, 1, 20, 1},
          {Op::kFrame, 0, 4, 2, 0, 20, 1},
          {Op::kFrame, 150, 4, 2, 0.5f, 0.5f * (30.0f + 5.0f * 150.0f / 800.0f) + 0.5f * 20.0f, 1},
          {Op::kFrame, 150, 4, 2, 1, 30.0f + 5.0f * 300.0f / 800.0f, 1},
          {Op::kFrame, 500, 4, 2, 1, 35, 1},
          {Op::kFrame, 0, 4, 2, 0, 35, 1},
          {Op::kFrame, 150, 4, 2, 0.5f, idleRestart, 1},
          {Op::kFrame, 150, 4, 2, 1, 30.0f + 5.0f * 300.0f / 800.0f, 1}}},
        {"the outro fades in, and at its end the vehicle stops and hides",
         {{Op::kIntro, 0, 3, 1, 1, kAny, 0},
          {Op::kFrame, 1000, 3, 1, 1, 20, 1},
          {Op::kOutro, 0, 5, 5, 0, 20, 1},
          {Op::kFrame, 300, 5, 5, 1, 66, 1},
          {Op::kFrame, 200, 5, 5, 1, 70, 1},
          {Op::kFrame, 16, 2, 0, 1, 70, 0},
          {Op::kFrame, 16, 2, 0, 1, 70, 0}}},
        {"the active and the upgrade clips fade in and go on with the idle clip",
         {{Op::kIntro, 0, 3, 1, 1, kAny, 0},
          {Op::kFrame, 100, 3, 1, 1, 11, 1},
          {Op::kActive, 0, 4, 3, 0, 11, 1},
          {Op::kFrame, 300, 4, 3, 1, 40, 1},
          {Op::kFrame, 300, 4, 3, 1, 40, 1},
          {Op::kFrame, 0, 4, 2, 0, 40, 1},
          {Op::kUpgrade, 0, 4, 4, 0, 40, 1},
          {Op::kFrame, 300, 4, 4, 1, 50, 1},
          {Op::kFrame, 300, 4, 4, 1, 50, 1},
          {Op::kFrame, 0, 4, 2, 0, 50, 1}}},
        {"reset hides the vehicle on the intro's first pose",
         {{Op::kIntro, 0, 3, 1, 1, kAny, 0}, {Op::kFrame, 500, 3, 1, 1, 15, 1}, {Op::kReset, 0, 2, 1, 1, kAny, 0}}},
        {"unload forgets the clips; nothing plays afterwards",
         {{Op::kIntro, 0, 3, 1, 1, kAny, 0},
          {Op::kFrame, 500, 3, 1, 1, 15, 1},
          {Op::kUnload, 0, 0, 0, kAny, kAny, -1},
          {Op::kIntro, 0, 0, 0, kAny, kAny, -1},
          {Op::kOutro, 0, 0, 0, kAny, kAny, -1},
          {Op::kFrame, 300, 0, 0, kAny, kAny, -1}}},
    };
    BuildGarageVehicle("TEST");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("TEST");
        ASSERT_EQ(vehicle->GetState(), GarageVehicle::kLoaded);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            Run(*vehicle, s);
            EXPECT_EQ(vehicle->GetState(), s.state);
            EXPECT_EQ(vehicle->GetCurrentClipSlot(), s.slot);
            if (!std::isnan(s.clipWeight)) {
                EXPECT_NEAR(vehicle->GetClipWeight(), s.clipWeight, 1e-5);
            }
            if (!std::isnan(s.bodyY)) {
                EXPECT_NEAR(BodyHeight(*vehicle), s.bodyY, 1e-3);
            }
            if (s.visible >= 0) {
                ASSERT_NE(vehicle->GetSceneNode(), nullptr);
                EXPECT_EQ(vehicle->GetSceneNode()->isVisible(), s.visible == 1);
            }
        }
        if (!vehicle->IsLoaded()) {
            EXPECT_EQ(vehicle->GetSceneNode(), nullptr);
            EXPECT_FALSE(m_stage->hasChildren());
        }
    }
}

// "vroosha_event" in the intro of "KORVALE": the puff goes 20 units past
// the lip in each axis, twice its size, drawn on layer -10 under the scene's
// root, plays its clip once and comes off at its end.
TEST_F(GarageVehicleTest, TheEventPutsThePuffOnTheSceneUntilItsClipEnds)
{
    BuildEffect();
    BuildGarageVehicle("KORVALE");
    std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("KORVALE");
    ASSERT_TRUE(vehicle->IsLoaded());
    vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}});
    ISceneNode* puff = vehicle->GetEffectNode(0);
    ASSERT_NE(puff, nullptr);
    const tessel::collada::ITimeline* clock = EffectClock(*vehicle);
    ASSERT_NE(clock, nullptr);
    EXPECT_STREQ(clock->getClipName(clock->getCurrentClipIndex()), GarageVehicle::kEffectClip);
    EXPECT_FALSE(clock->isLooping());
    EXPECT_EQ(clock->getSpeed(), 0.0f);
    EXPECT_EQ(puff->getParent(), nullptr);

    vehicle->StartIntro();
    Frame(*vehicle, 0);
    Frame(*vehicle, 400);
    EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
    EXPECT_EQ(puff->getParent(), nullptr);
    // The intro passes 500 ms.
    Frame(*vehicle, 100);
    EXPECT_EQ(vehicle->GetPlayingEffects(), (std::set<int32_t>{0}));
    EXPECT_EQ(puff->getParent(), Root());
    EXPECT_EQ(clock->getSpeed(), 1.0f);
    EXPECT_TRUE(AllOnLayer(puff, -10));
    const vector3df at = puff->getPosition();
    EXPECT_NEAR(at.X, kPuffPosition.X, 1e-3);
    EXPECT_NEAR(at.Y, kPuffPosition.Y, 1e-3);
    EXPECT_NEAR(at.Z, kPuffPosition.Z, 1e-3);
    const vector3df lip = vehicle->GetSceneNode()->getSceneNodeFromName("Bn_lowerlip_L_03")->getAbsolutePosition();
    EXPECT_NEAR(at.X, lip.X + 20, 1e-3);
    EXPECT_NEAR(at.Y, lip.Y + 20, 1e-3);
    EXPECT_NEAR(at.Z, lip.Z + 20, 1e-3);
    EXPECT_EQ(puff->getScale(), vector3df(2, 2, 2));

    // The puff plays until its clock stands at the clip's end; the update
    // after that takes it off.
    int frames = 0;
    for (; frames < 20; ++frames) {
        const bool ended =
            std::fabs(clock->getTime() - clock->getCurrentClipStart() - clock->getCurrentClipDuration()) < 1e-4f;
        Frame(*vehicle, 50);
        if (ended) {
            break;
        }
        EXPECT_EQ(puff->getParent(), Root()) << "frame " << frames;
    }
    EXPECT_GE(frames, 6) << "400 ms in frames of 50 ms";
    EXPECT_LT(frames, 20);
    EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
    EXPECT_EQ(puff->getParent(), nullptr);
    EXPECT_EQ(clock->getSpeed(), 0.0f);
    EXPECT_EQ(vehicle->GetEffectNode(0), puff) << "kept for the next event";
}

// Only "vroosha_event" on "KORVALE" shows the puff, even when another
// vehicle holds it too.
TEST_F(GarageVehicleTest, OnlyItsEventOnItsVehicleShowsThePuff)
{
    const struct {
        const char* vehicle;
        const char* event;
        bool shown;
    } cases[] = {
        {"KORVALE", "vroosha_event", true},  {"HASK", "vroosha_event", false}, {"KORVALE", "another_event", false},
        {"KORVALE", "VROOSHA_EVENT", false}, {"KORVALE", nullptr, false},
    };
    BuildEffect();
    for (const char* name : {"KORVALE", "HASK"}) {
        BuildGarageVehicle(name);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.vehicle) + " " + (c.event != nullptr ? c.event : "(no name)"));
        std::unique_ptr<GarageVehicle> vehicle = MakeVehicle(c.vehicle);
        ASSERT_TRUE(vehicle->IsLoaded());
        vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}});
        ASSERT_NE(vehicle->GetEffectNode(0), nullptr);
        tessel::collada::SAnimationEvent event;
        event.Name = c.event;
        GarageVehicle::OnAnimationEvent(&event, vehicle.get());
        EXPECT_EQ(vehicle->GetPlayingEffects().size(), c.shown ? 1u : 0u);
        EXPECT_EQ(vehicle->GetEffectNode(0)->getParent(), c.shown ? Root() : nullptr);
        EXPECT_EQ(EffectClock(*vehicle)->getSpeed(), c.shown ? 1.0f : 0.0f);
    }
    // Nor does a call without a vehicle or an event.
    tessel::collada::SAnimationEvent event;
    event.Name = GarageVehicle::kEffectEvent;
    GarageVehicle::OnAnimationEvent(&event, nullptr);
    std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("KORVALE");
    GarageVehicle::OnAnimationEvent(nullptr, vehicle.get());
    EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
}

// The active clip's other event plays through without a puff, and a
// second "vroosha_event" does not stack a second puff.
TEST_F(GarageVehicleTest, OtherClipEventsLeaveThePuffAlone)
{
    BuildEffect();
    BuildGarageVehicle("KORVALE");
    std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("KORVALE");
    vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}});
    vehicle->StartIntro();
    Frame(*vehicle, 0);
    Frame(*vehicle, 100);
    vehicle->StartActive();
    for (int frame = 0; frame < 8; ++frame) {
        Frame(*vehicle, 100);
        EXPECT_TRUE(vehicle->GetPlayingEffects().empty()) << "frame " << frame;
    }
    tessel::collada::SAnimationEvent event;
    event.Name = GarageVehicle::kEffectEvent;
    GarageVehicle::OnAnimationEvent(&event, vehicle.get());
    GarageVehicle::OnAnimationEvent(&event, vehicle.get());
    EXPECT_EQ(vehicle->GetPlayingEffects().size(), 1u);
    size_t onRoot = 0;
    {
        tessel::scene::SSceneGraphReadLock lock;
        for (ISceneNode* child = Root()->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            onRoot += child == vehicle->GetEffectNode(0) ? 1 : 0;
        }
    }
    EXPECT_EQ(onRoot, 1u);
    // Unloading takes the puff off the scene with the vehicle.
    ISceneNode* puff = vehicle->GetEffectNode(0);
    boost::intrusive_ptr<ISceneNode> keep(puff);
    vehicle->Unload();
    EXPECT_EQ(keep->getParent(), nullptr);
    EXPECT_EQ(vehicle->GetEffectNode(0), nullptr);
    EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
}

// Without the effect file the intro plays through its event and on into
// the idle clip, showing nothing.
TEST_F(GarageVehicleTest, WithoutTheEffectFileTheEventShowsNothing)
{
    BuildGarageVehicle("KORVALE");
    std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("KORVALE");
    vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}, {1, "missing.bdae"}});
    EXPECT_EQ(vehicle->GetEffectNode(0), nullptr);
    EXPECT_EQ(vehicle->GetEffectNode(1), nullptr);
    vehicle->StartIntro();
    for (int frame = 0; frame < 12; ++frame) {
        Frame(*vehicle, 100);
    }
    tessel::collada::SAnimationEvent event;
    event.Name = GarageVehicle::kEffectEvent;
    GarageVehicle::OnAnimationEvent(&event, vehicle.get());
    EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
    EXPECT_EQ(vehicle->GetState(), GarageVehicle::kPlaying);
    EXPECT_EQ(vehicle->GetCurrentClipSlot(), GarageVehicle::kSlotIdle);
}

// A model without the lip the puff comes from: the puff stays off.
TEST_F(GarageVehicleTest, WithoutTheLipTheEventShowsNothing)
{
    BuildEffect();
    std::string description = kVehicleDescription;
    const std::string lip = GarageVehicle::kEffectNode;
    description.replace(description.find(lip), lip.size(), "Bn_upperlip_L_03");
    Build(description, "KORVALE_high.bdae");
    Build(description, "KORVALE_high_ani.bdae", "--no-meshes");
    std::unique_ptr<GarageVehicle> vehicle = MakeVehicle("KORVALE");
    ASSERT_TRUE(vehicle->IsLoaded());
    vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}});
    ASSERT_NE(vehicle->GetEffectNode(0), nullptr);
    vehicle->StartIntro();
    for (int frame = 0; frame < 12; ++frame) {
        Frame(*vehicle, 100);
    }
    EXPECT_EQ(vehicle->GetCurrentClipSlot(), GarageVehicle::kSlotIdle);
    EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
    EXPECT_EQ(vehicle->GetEffectNode(0)->getParent(), nullptr);
}

// A vehicle whose files give nothing stays unloaded, and every operation
// returns at once; so does one that was unloaded.
TEST_F(GarageVehicleTest, AnUnloadedVehicleIgnoresEveryOperation)
{
    BuildEffect();
    BuildGarageVehicle("KORVALE");
    Build(kVehicleDescription, "CLIPLESS_high.bdae");
    for (const char* name : {"NOTHING", "CLIPLESS", "KORVALE"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<GarageVehicle> vehicle = MakeVehicle(name);
        if (vehicle->IsLoaded()) {
            vehicle->Unload();
        }
        EXPECT_EQ(vehicle->GetState(), GarageVehicle::kNotLoaded);
        EXPECT_EQ(vehicle->GetSceneNode(), nullptr);
        EXPECT_EQ(vehicle->GetAnimator(), nullptr);
        vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}});
        EXPECT_EQ(vehicle->GetEffectNode(0), nullptr);
        EXPECT_FALSE(vehicle->PlayAnimation(GarageVehicle::kSlotIntro, false, false, 0.3f));
        vehicle->StartIntro();
        vehicle->StartActive();
        vehicle->StartUpgrade();
        vehicle->StartOutro();
        vehicle->Reset();
        tessel::collada::SAnimationEvent event;
        event.Name = GarageVehicle::kEffectEvent;
        GarageVehicle::OnAnimationEvent(&event, vehicle.get());
        Frame(*vehicle, 100);
        vehicle->Unload();
        EXPECT_EQ(vehicle->GetState(), GarageVehicle::kNotLoaded);
        EXPECT_EQ(vehicle->GetCurrentClipSlot(), GarageVehicle::kSlotNone);
        EXPECT_TRUE(vehicle->GetPlayingEffects().empty());
        EXPECT_FALSE(m_stage->hasChildren());
    }
    // Nor does a vehicle that was never given a scene manager.
    GarageVehicle orphan;
    UserData::CarRecord record;
    record.id = "KORVALE";
    EXPECT_TRUE(orphan.Load(nullptr, record));
    EXPECT_FALSE(orphan.IsLoaded());
}

// The sample data's vehicles as the kit writes them: each finds its five
// garage clips; the hero's intro calls for the puff at its lip, the others'
// do not; the outro ends hidden. "PELLO" has no clips and stays unloaded.
TEST_F(GarageVehicleTest, TheKitsVehiclesPlayTheirGarageClips)
{
    const std::string kit = m_folder / "kit";
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("'" + std::string(MKDATA_PROGRAM) + "' minimal '" + kit + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    m_fs->SetDataDir(kit.c_str());
    const struct {
        const char* name;
        bool puff;
    } cases[] = {{"KORVALE", true}, {"HASK", false}, {"VITTORAN", false}, {"BRUNDT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GarageVehicle> vehicle = MakeVehicle(c.name);
        ASSERT_TRUE(vehicle->IsLoaded());
        std::set<int16_t> clips;
        for (int32_t slot = GarageVehicle::kSlotIntro; slot < GarageVehicle::kSlotCount; ++slot) {
            EXPECT_GE(vehicle->GetClipIndex(slot), 0) << slot;
            clips.insert(vehicle->GetClipIndex(slot));
        }
        EXPECT_EQ(clips.size(), 5u) << "one clip per slot";
        // Every vehicle is given the puff here, which only the hero's event
        // may show.
        vehicle->LoadEffects({{0, GarageVehicle::kEffectFile}});
        ISceneNode* puff = vehicle->GetEffectNode(0);
        ASSERT_NE(puff, nullptr);
        ISceneNode* lip = vehicle->GetSceneNode()->getSceneNodeFromName(GarageVehicle::kEffectNode).get();
        vehicle->StartIntro();
        bool shown = false;
        bool removed = false;
        for (int frame = 0; frame < 40 && vehicle->GetState() != GarageVehicle::kPlaying; ++frame) {
            // Where the lip stood before the frame is where the event finds it.
            const vector3df before = lip != nullptr ? lip->getAbsolutePosition() : vector3df();
            Frame(*vehicle, 50);
            if (!shown && puff->getParent() == Root()) {
                shown = true;
                ASSERT_NE(lip, nullptr);
                const vector3df at = puff->getPosition();
                EXPECT_NEAR(at.X, before.X + 20, 1e-3);
                EXPECT_NEAR(at.Y, before.Y + 20, 1e-3);
                EXPECT_NEAR(at.Z, before.Z + 20, 1e-3);
                EXPECT_TRUE(AllOnLayer(puff, -10));
            }
        }
        EXPECT_EQ(vehicle->GetState(), GarageVehicle::kPlaying);
        EXPECT_EQ(vehicle->GetCurrentClipSlot(), GarageVehicle::kSlotIdle);
        EXPECT_EQ(shown, c.puff);
        // The puff's half second runs out while the idle clip plays.
        for (int frame = 0; frame < 40 && !removed; ++frame) {
            Frame(*vehicle, 50);
            removed = vehicle->GetPlayingEffects().empty();
        }
        EXPECT_TRUE(removed);
        EXPECT_EQ(puff->getParent(), nullptr);
        vehicle->StartOutro();
        for (int frame = 0; frame < 40 && vehicle->GetState() == GarageVehicle::kOutro; ++frame) {
            Frame(*vehicle, 50);
        }
        EXPECT_EQ(vehicle->GetState(), GarageVehicle::kStopped);
        EXPECT_FALSE(vehicle->GetSceneNode()->isVisible());
    }
    std::unique_ptr<GarageVehicle> still = MakeVehicle("PELLO");
    EXPECT_FALSE(still->IsLoaded());
}

}  // namespace garagevehicletest
