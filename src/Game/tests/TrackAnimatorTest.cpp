// The track animator: the stunt piece's clips play on the stunt node tree,
// their events switch slow motion and play the car's clips, and a stop puts
// the tree back at rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/Game.h"
#include "Game/Racing/TrackAnimator.h"
#include "StuntFixture.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/animation/SAnimationEvent.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "zktest/AssertRecorder.h"

namespace trackanimatortest {

using stuntfixture::StuntTest;
using tessel::core::vector3df;

constexpr float kTile = 1.0f;

void ExpectNear(const vector3df& actual, const vector3df& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

void Advance(TrackAnimator& animator, float milliseconds)
{
    tessel::scene::SAnimateTraversal(static_cast<tessel::u32>(milliseconds), true)(animator.GetSceneNode());
}

void Fire(TrackAnimator& animator, const char* name)
{
    tessel::collada::SAnimationEvent event;
    event.Name = name;
    TrackAnimator::OnAnimationEvent(&event, &animator);
}

using TrackAnimatorTest = StuntTest;

// The stunt piece's clips bind on the stunt nodes: the car's root runs from
// the tile's entry to its exit over a jump (backwards on the reversed clips),
// its shadow on the ground; the end is reached exactly, and a stop leaves
// the tree at rest without animators.
TEST_F(TrackAnimatorTest, TheStuntsClipsCarryTheNodesAcrossTheTile)
{
    struct Case {
        const char* clip;
        float length;
        float entryZ;
    };
    const Case cases[] = {{"TRK_STUNT_success", 1200, -0.5f},
                          {"TRK_STUNT_success_reversed", 1200, 0.5f},
                          {"TRK_STUNT_failure", 1400, -0.5f},
                          {"TRK_STUNT_failure_reversed", 1400, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        TrackAnimator animator("track_anim_nodes.bdae", nullptr);
        ASSERT_NE(animator.GetSceneNode(), nullptr);
        EXPECT_TRUE(animator.IsAtEnd()) << "no set";
        const boost::intrusive_ptr<tessel::scene::ISceneNode> root =
            animator.GetSceneNode()->getSceneNodeFromName("CAR_ROOT");
        const boost::intrusive_ptr<tessel::scene::ISceneNode> shadow =
            animator.GetSceneNode()->getSceneNodeFromName("CAR_SHADOW");
        ASSERT_TRUE(root);
        ASSERT_TRUE(shadow);
        ASSERT_TRUE(animator.GetSceneNode()->getSceneNodeFromName("CAR_BODY"));
        ASSERT_TRUE(animator.GetSceneNode()->getSceneNodeFromName("TRACK_ANIM_ROOT"));

        animator.SetAnimation(tessel::collada::CColladaDatabase::constructAnimator("TRK_STUNT.bdae", nullptr));
        ASSERT_NE(animator.GetController(), nullptr);
        ASSERT_GE(animator.GetController()->setClip(c.clip), 0);
        animator.GetController()->setLooping(false);
        EXPECT_FLOAT_EQ(animator.GetController()->getCurrentClipDuration(), c.length);
        Advance(animator, 0);
        ExpectNear(root->getPosition(), {0, 0, c.entryZ * kTile});
        EXPECT_NEAR(shadow->getPosition().Z, c.entryZ, 1e-3f);
        EXPECT_FALSE(animator.IsAtEnd());

        float highest = 0.0f;
        for (int step = 0; step < 200 && !animator.IsAtEnd(); ++step) {
            Advance(animator, 20);
            highest = std::max(highest, root->getPosition().Y);
            EXPECT_NEAR(shadow->getPosition().Y, 0.003f, 1e-3f) << "the shadow stays on the ground";
        }
        EXPECT_TRUE(animator.IsAtEnd());
        EXPECT_GT(highest, 0.15f) << "a jump";
        ExpectNear(root->getPosition(), {0, 0, -c.entryZ});

        animator.Stop();
        EXPECT_TRUE(animator.GetSceneNode()->getAnimators().empty());
        ExpectNear(animator.GetSceneNode()->getPosition(), {0, 0, 0});
        EXPECT_TRUE(animator.GetSceneNode()->getRotation().equals(tessel::core::quaternion(0, 0, 0, 1)));
    }
}

// "slomo=" followed by 1 to 100: 100 ends slow motion, others set its
// factor. Any other value is reported once per event and changes nothing;
// an animator with slow motion disabled (the computer's cars) ignores them.
TEST_F(TrackAnimatorTest, SlowMotionEventsAndTheirBadValues)
{
    struct Case {
        const char* event;
        bool enabled;
        // Slow motion before the event, and after it.
        bool before;
        bool after;
        float factor;
        int reports;
    };
    const Case cases[] = {
        {"slomo=25", true, false, true, 0.25f, 0},  {"slomo=100", true, true, false, 0.5f, 0},
        {"slomo=1", true, false, true, 0.01f, 0},   {"slomo=99", true, false, true, 0.99f, 0},
        {"slomo=0", true, true, true, 0.5f, 1},     {"slomo=", true, true, true, 0.5f, 1},
        {"slomo=101", true, false, false, 0.5f, 1}, {"slomo=fast", true, true, true, 0.5f, 1},
        {"slomo=-5", true, true, true, 0.5f, 1},    {"slomo=25x", true, true, true, 0.5f, 1},
        {"slomo=25", false, false, false, 0.5f, 0}, {"slomo=100", false, true, true, 0.5f, 0},
        {"slomo=0", false, true, true, 0.5f, 0},    {"win_04", true, true, true, 0.5f, 0},
    };
    Game* game = Game::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.event) + (c.enabled ? " enabled" : " disabled"));
        TrackAnimator animator;
        animator.SetSlowMotionEnabled(c.enabled);
        game->SetQTE(c.before, 0.5f);
        zktest::AssertRecorder asserts;
        Fire(animator, c.event);
        Fire(animator, c.event);
        EXPECT_EQ(game->GetQTEFlag(), c.after);
        EXPECT_FLOAT_EQ(game->GetQTEValue(), c.factor);
        EXPECT_EQ(asserts.Count(), c.reports);
        if (c.reports != 0) {
            EXPECT_TRUE(asserts.Saw(c.event)) << asserts.Last();
        }
    }
    game->SetQTE(false, 0.0f);
}

// Every event may name one of the car's clips: it plays once. A name the car
// lacks changes nothing, and slow motion switched off does not stop it.
TEST_F(TrackAnimatorTest, EventsPlayTheCarsClipOfTheSameName)
{
    struct Case {
        const char* event;
        bool enabled;
        const char* clip;
    };
    const Case cases[] = {{"win_04", true, "win_04"},
                          {"sad_02", false, "sad_02"},
                          {"slomo=25", true, "idle"},
                          {"no_such_clip", true, "idle"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        const AnimationSetPtr carSet =
            tessel::collada::CColladaDatabase::constructAnimator(stuntfixture::kCarFile, nullptr);
        ASSERT_TRUE(carSet);
        ASSERT_GE(carSet->getTimeline()->setClip("idle"), 0);
        carSet->getTimeline()->setLooping(true);
        TrackAnimator animator(nullptr, carSet);
        animator.SetSlowMotionEnabled(c.enabled);
        Fire(animator, c.event);
        tessel::collada::ITimeline& controller = *carSet->getTimeline();
        EXPECT_STREQ(controller.getClipName(controller.getCurrentClipIndex()), c.clip);
        EXPECT_EQ(controller.isLooping(), std::string(c.clip) == "idle");
    }
    Game::GetInstance()->SetQTE(false, 0.0f);
}

// The events of a clip reach the animator while it plays.
TEST_F(TrackAnimatorTest, AClipsEventsArriveWhileItPlays)
{
    Game* game = Game::GetInstance();
    game->SetQTE(false, 0.0f);
    const AnimationSetPtr carSet =
        tessel::collada::CColladaDatabase::constructAnimator(stuntfixture::kCarFile, nullptr);
    ASSERT_TRUE(carSet);
    TrackAnimator animator("track_anim_nodes.bdae", carSet);
    animator.SetAnimation(tessel::collada::CColladaDatabase::constructAnimator("TRK_STUNT.bdae", nullptr));
    ASSERT_GE(animator.GetController()->setClip("TRK_STUNT_failure"), 0);
    animator.GetController()->setLooping(false);
    Advance(animator, 0);
    std::vector<bool> slowMotion;
    while (!animator.IsAtEnd()) {
        Advance(animator, 50);
        if (slowMotion.empty() || slowMotion.back() != game->GetQTEFlag()) {
            slowMotion.push_back(game->GetQTEFlag());
        }
    }
    EXPECT_EQ(slowMotion, (std::vector<bool>{false, true, false}));
    EXPECT_FLOAT_EQ(game->GetQTEValue(), 0.25f);
    EXPECT_STREQ(carSet->getTimeline()->getClipName(carSet->getTimeline()->getCurrentClipIndex()), "sad_02");
    game->SetQTE(false, 0.0f);
}

}  // namespace trackanimatortest
