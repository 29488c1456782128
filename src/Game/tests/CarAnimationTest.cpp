// The car's clips and its track animations: a stunt piece's clip carries
// the car from the piece's entry to the next piece boundary on the stunt
// track, and puts it back on the path there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/GameUtils.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "StuntFixture.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "zktest/AssertRecorder.h"

namespace caranimationtest {

using tessel::core::quaternion;
using tessel::core::vector3df;
using NodePtr = boost::intrusive_ptr<tessel::scene::ISceneNode>;

constexpr float kFrame = 16.0f;

std::string ClipOf(const AnimationSetPtr& set)
{
    const tessel::collada::ITimeline& controller = *set->getTimeline();
    return controller.getClipName(controller.getCurrentClipIndex());
}

class CarAnimationTest : public stuntfixture::StuntTest {
protected:
    // The race car model, built as the game builds it.
    CarSetup ModelSetup()
    {
        CarSetup setup;
        setup.model = GameUtils::LoadNamedScene(stuntfixture::kCarFile, m_sceneManager.get());
        EXPECT_TRUE(setup.model);
        setup.name = stuntfixture::kCarFile;
        return setup;
    }

    // Plays the car's track animation frame by frame (the car's own clips
    // with it, as the scene does) until it is done.
    template <typename EachFrame>
    int RunTrackAnimation(Car& car, EachFrame eachFrame)
    {
        int frames = 0;
        while (!car.IsTrackAnimationDone(m_stunt) && frames < 1000) {
            tessel::scene::SAnimateTraversal(static_cast<tessel::u32>(kFrame),
                                             true)(car.GetTrackAnimator().GetSceneNode());
            ++frames;
            eachFrame();
        }
        return frames;
    }
};

// The car's reactions: a clip plays once or loops, the idle loops never
// count as action, others do until they reach their end.
TEST_F(CarAnimationTest, ClipsAndTheActionTheyCountAs)
{
    Car car(ModelSetup());
    ASSERT_TRUE(car.GetAnimationSet());
    EXPECT_EQ(car.GetCurrentAnimation(), "vroosha_right");
    EXPECT_EQ(ClipOf(car.GetAnimationSet()), "vroosha_right");
    EXPECT_EQ(car.GetSceneNode()->getAnimators().size(), 1u);
    struct Case {
        const char* clip;
        bool loop;
        bool playing;
    };
    const Case cases[] = {
        {"idle", true, false}, {"idle_02", false, false}, {"win_04", false, true}, {"accelerate", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        car.PlayAnimation(c.clip, c.loop);
        EXPECT_EQ(car.GetCurrentAnimation(), c.clip);
        EXPECT_EQ(ClipOf(car.GetAnimationSet()), c.clip);
        EXPECT_EQ(car.GetAnimationSet()->getTimeline()->isLooping(), c.loop);
        EXPECT_EQ(car.IsActionAnimationPlaying(), c.playing);
    }
    car.PlayAnimation("break", false);
    tessel::collada::ITimeline& controller = *car.GetAnimationSet()->getTimeline();
    controller.setCurrentTime(controller.getCurrentClipEnd() - 0.002f);
    EXPECT_TRUE(car.IsActionAnimationPlaying());
    controller.setCurrentTime(controller.getCurrentClipEnd() - 0.0005f);
    EXPECT_FALSE(car.IsActionAnimationPlaying());
    // The track animator hangs under the map's root node, 300 times larger.
    NodePtr animatorNode(car.GetTrackAnimator().GetSceneNode());
    ASSERT_TRUE(animatorNode);
    EXPECT_EQ(animatorNode->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    EXPECT_FLOAT_EQ(animatorNode->getScale().X, 300.0f);
    EXPECT_EQ(car.GetTrackAnimator().GetCarAnimationSet(), car.GetAnimationSet());
}

// A stunt from the piece's first waypoint to the next piece boundary: the car
// enters at 1500 at least, hangs under "CAR_BODY" at 0.8 scale with its
// shadow under "CAR_SHADOW", jumps, slows the game to 25 % and back, counts
// as action throughout, and comes back on the path at the boundary at scale
// 240, heading along the path, with its shadow under "ROOT". Opponents' stunts
// leave slow motion alone but still play the car's clips.
TEST_F(CarAnimationTest, AStuntCarriesTheCarToTheNextPieceBoundary)
{
    BuildStuntTrack();
    ASSERT_NE(m_stunt, nullptr);
    struct Case {
        const char* name;
        float speed;
        float entered;
        bool slowMotion;
        const char* clip;
        int32_t outcome;
        // The car's current animation at the end, and the clip its
        // controller plays then (the stunt's events chose it).
        const char* lastAnimation;
        const char* carClip;
    };
    const Case cases[] = {
        {"slow player's car, success", 800.0f, 1500.0f, true, "TRK_STUNT_success", 1, "idle", "win_04"},
        {"fast player's car, failure", 2000.0f, 2000.0f, true, "TRK_STUNT_failure", -1, "sad_02", "sad_02"},
        {"opponent, failure without sulking", 1000.0f, 1500.0f, false, "TRK_STUNT_failure", 0, "idle", "sad_02"},
    };
    Game* game = Game::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->SetQTE(false, 0.0f);
        zktest::AssertRecorder asserts;
        Car car(ModelSetup());
        NodePtr model(car.GetSceneNode());
        NodePtr shadow = model->getSceneNodeFromName("SHADOW");
        ASSERT_TRUE(shadow);
        const vector3df shadowScale = shadow->getScale();
        car.GetTrackAnimator().SetSlowMotionEnabled(c.slowMotion);
        car.SetWaypointIndex(m_stuntWaypoint);
        car.SetSimPosition(m_path->GetWaypoint(m_stuntWaypoint));
        car.SetSpeed(c.speed);
        const int32_t boundary = m_path->GetNextPieceBoundary(car);
        ASSERT_GT(boundary, m_stuntWaypoint);

        car.StartTrackAnimation(m_stunt, m_stunt->GetWorldPosition(), m_stunt->GetWorldRotation(), c.clip, c.outcome,
                                200);
        ASSERT_TRUE(car.IsInTrackAnimation());
        EXPECT_FLOAT_EQ(car.GetSpeed(), c.entered);
        if (c.speed < 1500.0f) {
            EXPECT_FLOAT_EQ(car.GetQuickTimeEvent()->GetEntrySpeed(), 1500.0f);
        }
        EXPECT_FLOAT_EQ(car.GetQteBoostSpeed(), 200.0f);
        EXPECT_FLOAT_EQ(car.GetQteBoostDecay(), 100.0f);
        EXPECT_FLOAT_EQ(car.GetQteBoostHoldTime(), stuntfixture::kBoostTime);
        EXPECT_EQ(car.GetCurrentAnimation(), c.clip);
        tessel::scene::ISceneNode* tree = car.GetTrackAnimator().GetSceneNode();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(model->getParent(), tree->getSceneNodeFromName("CAR_BODY").get());
        EXPECT_EQ(shadow->getParent(), tree->getSceneNodeFromName("CAR_SHADOW").get());
        EXPECT_FLOAT_EQ(model->getScale().X, 0.8f);
        EXPECT_FLOAT_EQ(shadow->getScale().X, shadowScale.X * 0.8f);
        EXPECT_FLOAT_EQ(shadow->getScale().Z, shadowScale.Z * 0.8f);
        // The car starts at the piece's entry, in the world.
        tree->updateAbsolutePositionRecursive(true, true);
        const vector3df entry =
            m_stunt->GetWorldPosition() + m_stunt->GetWorldRotation().rotateVect(vector3df(0.0f, 0.0f, -150.0f));
        EXPECT_LT(car.getAbsolutePosition().getDistanceFrom(entry), 1.0f)
            << car.getAbsolutePosition().X << " " << car.getAbsolutePosition().Y << " " << car.getAbsolutePosition().Z
            << " vs " << entry.X << " " << entry.Y << " " << entry.Z;

        car.PlayAnimation("idle", true);
        float highest = 0.0f;
        std::vector<bool> slowMotion{game->GetQTEFlag()};
        float slowest = 1.0f;
        const int frames = RunTrackAnimation(car, [&] {
            EXPECT_TRUE(car.IsActionAnimationPlaying());
            tree->updateAbsolutePositionRecursive(true, true);
            highest = std::max(highest, car.getAbsolutePosition().Y - entry.Y);
            if (slowMotion.back() != game->GetQTEFlag()) {
                slowMotion.push_back(game->GetQTEFlag());
                slowest = std::min(slowest, game->GetQTEValue());
            }
        });
        EXPECT_LT(frames, 1000);
        EXPECT_GT(highest, 30.0f) << "a jump";
        if (c.slowMotion) {
            EXPECT_EQ(slowMotion, (std::vector<bool>{false, true, false}));
            EXPECT_FLOAT_EQ(slowest, 0.25f);
        } else {
            EXPECT_EQ(slowMotion, (std::vector<bool>{false}));
        }
        EXPECT_EQ(car.GetNitroHudState(), Car::kNitroFull);
        EXPECT_TRUE(car.IsNitroHudDirty());

        car.EndTrackAnimation(boundary);
        EXPECT_FALSE(car.IsInTrackAnimation());
        EXPECT_TRUE(car.IsTrackAnimationDone(m_stunt));
        EXPECT_EQ(car.GetWaypointIndex(), boundary);
        EXPECT_EQ(model->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
        EXPECT_FLOAT_EQ(model->getScale().X, 240.0f);
        EXPECT_EQ(shadow->getParent(), model->getSceneNodeFromName("ROOT").get());
        EXPECT_FLOAT_EQ(shadow->getScale().X, shadowScale.X);
        EXPECT_FLOAT_EQ(car.GetLookAheadScale(), 0.0f);
        const vector3df direction = m_path->GetDirection(boundary);
        EXPECT_LT((car.GetHeading() - direction).getLength(), 1e-5f);
        const vector3df turned = model->getRotation().rotateVect(vector3df(-1.0f, 0.0f, 0.0f));
        EXPECT_LT((turned - direction).getLength(), 1e-3f);
        // Where the stunt left it: the boundary's waypoint, up to the lane.
        EXPECT_LT(car.getPosition().getDistanceFrom(m_path->GetWaypoint(boundary)), 130.0f);
        EXPECT_EQ(car.getPosition(), car.GetTargetPoint());
        EXPECT_EQ(car.GetCurrentAnimation(), c.lastAnimation);
        EXPECT_EQ(ClipOf(car.GetAnimationSet()), c.carClip);
        // The animator is back at rest, ready for the next stunt.
        EXPECT_TRUE(tree->getAnimators().empty());
        EXPECT_EQ(tree->getPosition(), vector3df(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
    }
    game->SetQTE(false, 0.0f);
}

// The window in which the race rewards a stunt: more than a quarter and at
// most half of the clip (less a millisecond) left.
TEST_F(CarAnimationTest, TheStuntWindowsBounds)
{
    TrackItem piece({}, "TRK_STUNT", nullptr, 0);
    Car car(ModelSetup());
    EXPECT_FALSE(car.IsInStuntWindow()) << "no track animation";
    car.StartTrackAnimation(&piece, vector3df(), quaternion(0, 0, 0, 1), "TRK_STUNT_success", 1, 0);
    ASSERT_TRUE(car.IsInTrackAnimation());
    tessel::collada::ITimeline& controller = *car.GetTrackAnimator().GetController();
    EXPECT_FLOAT_EQ(car.GetTrackAnimationLength(), 1200.0f);
    struct Case {
        float remaining;
        bool inside;
    };
    const Case cases[] = {{1200.0f, false}, {600.0f, false}, {599.5f, true}, {450.0f, true},
                          {301.0f, true},   {300.0f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        controller.setCurrentTime(controller.getCurrentClipEnd() - c.remaining);
        EXPECT_FLOAT_EQ(car.GetTrackAnimationRemaining(), c.remaining);
        EXPECT_EQ(car.IsInStuntWindow(), c.inside);
    }
}

// A stunt piece without its animation file, or whose file lacks the clip, is
// reported once; the car keeps its entry speed and boost and drives on
// without a track animation. A car without a model plays the stunt as a
// state only.
TEST_F(CarAnimationTest, AMissingStuntAnimationIsReportedOnceAndTheCarDrivesOn)
{
    struct Case {
        const char* name;
        const char* piece;
        const char* clip;
        const char* report;
    };
    const Case cases[] = {
        {"no file", "TRK_NOWHERE", "TRK_NOWHERE_success", "TRK_NOWHERE.bdae is missing"},
        {"no clip", "TRK_STUNT", "TRK_STUNT_sideways", "has no clip TRK_STUNT_sideways"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackItem piece({}, c.piece, nullptr, 0);
        zktest::AssertRecorder asserts;
        Car car(ModelSetup());
        NodePtr model(car.GetSceneNode());
        tessel::scene::ISceneNode* parent = model->getParent();
        for (int i = 0; i < 2; ++i) {
            car.SetSpeed(900.0f);
            car.StartTrackAnimation(&piece, vector3df(), quaternion(0, 0, 0, 1), c.clip, 1, 200);
            EXPECT_FALSE(car.IsInTrackAnimation());
            EXPECT_TRUE(car.IsTrackAnimationDone(&piece));
            EXPECT_FALSE(car.IsInStuntWindow());
            EXPECT_FLOAT_EQ(car.GetSpeed(), 1500.0f);
            EXPECT_TRUE(car.IsQteBoostActive());
            EXPECT_EQ(model->getParent(), parent);
            EXPECT_FLOAT_EQ(model->getScale().X, 1.0f);
        }
        EXPECT_EQ(asserts.Count(), 1);
        EXPECT_TRUE(asserts.Saw(c.report)) << asserts.Last();
    }

    zktest::AssertRecorder asserts;
    TrackItem stunt({}, "TRK_STUNT", nullptr, 0);
    Car simulated(0, 0, 0.0f);
    simulated.StartTrackAnimation(&stunt, vector3df(), quaternion(0, 0, 0, 1), "TRK_STUNT_failure", -1, 0);
    EXPECT_TRUE(simulated.IsInTrackAnimation());
    EXPECT_TRUE(simulated.IsActionAnimationPlaying());
    simulated.GetTrackAnimator().GetController()->update(5000.0f);
    EXPECT_TRUE(simulated.IsTrackAnimationDone(&stunt));
    simulated.EndTrackAnimation(0);
    EXPECT_FALSE(simulated.IsInTrackAnimation());
    EXPECT_EQ(simulated.GetCurrentAnimation(), "sad_02");
    EXPECT_EQ(asserts.Count(), 0) << asserts.Last();
}

}  // namespace caranimationtest
