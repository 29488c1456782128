// The race state's player car: the frame split into sub-steps, the place a
// race starts from, a stunt's speed from the share of its clip played, the
// run-out after the finish and the speed check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "MkdataLists.h"
#include "RaceStateProbe.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "zkf/core/Assert.h"

namespace racestatecartest {

using racestateprobe::RaceProbe;
using tessel::core::vector3df;

// Milliseconds. It stays under the 16.67 ms ceiling that the sub-step test expects, so a direct
// call to updateCar gets a step the race itself could produce.
constexpr float kStep = 16.0f;
constexpr int32_t kBoost = 300;
// Fed to the option in SetUp and used again in the expected speeds, so the two can't drift apart.
// A failed stunt from 2000 ends at 2000 * 0.5 = 1000.
constexpr float kFailSlowdown = 0.5f;
constexpr float kEntrySpeed = 2000.0f;

// The assertion reports made while it lives.
struct ReportCatcher {
    // The hook keeps a raw pointer to this object, which is why copying is deleted and why the
    // destructor has to unhook. The destructor clears the hook instead of putting back an earlier
    // one, so two catchers must not overlap.
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        static_cast<ReportCatcher*>(user)->messages.emplace_back(report.message != nullptr ? report.message : "");
        // Tells the assertion code to carry on, which lets a test look at what the code does after
        // the report.
        return zkf::ASSERT_CONTINUE;
    }
    std::vector<std::string> messages;
};

class RaceStateCarTest : public racestateprobe::RaceStateTestBase {
protected:
    void SetUp() override
    {
        cartestoptions::SetFloat("QTE_Fail_Slowdown", kFailSlowdown);
        cartestoptions::SetFloat("Brake Threshold", 0.5f);
        cartestoptions::SetInt("boost refil time", 4000);
        cartestoptions::SetFloat("QTE_321Go_TapDuration", 500.0f);
        racestateprobe::RaceStateTestBase::SetUp();
        // TRK_STUNT is the only piece with a non-zero boost, and its last column is built from
        // kBoost so the success row can expect 2000 + 300.
        LoadMkdataList(m_folder, DataManager::kElementTemplates, "element_templates",
                       "name,type,turn_percentage,keep_slope,boost\nTRK_STRAIGHT,0,100,0,0\nTRK_START,0,100,0,0\n"
                       "TRK_CORNER_POS,0,80,0,0\nTRK_STUNT,0,100,0," +
                           std::to_string(kBoost) + "\n");
    }

    // The three vectors run in parallel: index i is the same sub-step in each. Only sub-steps that
    // both began and finished inside the stunt are stored.
    struct Seen {
        std::vector<float> shares;
        std::vector<float> speeds;
        std::vector<float> playback;
        float entry = 0.0f;
        bool ended = false;
    };

    // Sub-steps the player car through its stunt, the scene playing the
    // clips, holding the screen all along.
    Seen RunStunt(Car& car)
    {
        Seen seen;
        m_race->holding = true;
        // The cap of 2000 steps, 32 seconds of 16 ms, keeps a stunt that never finishes from
        // hanging the test. The caller then fails on the ended flag.
        for (int frame = 0; frame < 2000 && !seen.ended; ++frame) {
            const bool stunting = car.IsInTrackAnimation();
            float share = 0.0f;
            if (stunting) {
                // Read before updateCar, because the speed set in that step is compared with the
                // share the clip had when the step began. With 300 of 1200 left the share is 0.75.
                share = 1.0f - car.GetTrackAnimationRemaining() / car.GetTrackAnimationLength();
            }
            m_race->updateCar(&car, kStep);
            if (stunting && car.IsInTrackAnimation()) {
                seen.entry = car.GetQuickTimeEvent()->GetEntrySpeed();
                // Time left below zero would give a share above 1, so it is clamped to the end of
                // the clip.
                seen.shares.push_back(std::min(share, 1.0f));
                seen.speeds.push_back(car.GetSpeed());
                seen.playback.push_back(car.GetTrackAnimator().GetController()->getSpeed());
                // The screen is held throughout, yet the stunt must keep that from counting as
                // acceleration.
                EXPECT_FALSE(m_race->m_accelerateThisStep);
            }
            seen.ended = stunting && !car.IsInTrackAnimation();
            // Advances the clip by the same 16 ms after the car's step, so the next pass reads a
            // new share.
            tessel::scene::SAnimateTraversal(static_cast<tessel::u32>(kStep),
                                             true)(car.GetTrackAnimator().GetSceneNode());
        }
        return seen;
    }
};

TEST_F(RaceStateCarTest, AFrameRunsInSubStepsOfAtMostAFrameAtSixtyHertz)
{
    const struct {
        float dt;
        std::vector<float> steps;
    } rows[] = {
        {40.0f, {16.666668f, 16.666668f, 6.666664f}},
        {16.0f, {16.0f}},
        {100.0f, {16.666668f, 16.666668f, 16.666668f, 16.666668f, 16.666668f, 16.66666f}},
        {0.0f, {}},
        {-5.0f, {}},
    };
    Car* car = PutCar(40, 0.0f);
    car->StartRaceTimer();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dt);
        // For 40 ms, two full steps use 33.333336 and the last takes the remaining 6.666664. Zero
        // and negative times must give no step at all.
        m_race->StepCar(row.dt);
        const std::vector<float> steps = m_race->TakeSubSteps();
        // Each row expects just its own steps, so the recorded list has to start empty for every
        // row.
        ASSERT_EQ(steps.size(), row.steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i], row.steps[i], 2e-3f) << i;
        }
    }
}

TEST_F(RaceStateCarTest, ACarIsPlacedStandingAtTheStartWaypointAlongThePath)
{
    // Starts at another waypoint and moving, so the waypoint and speed checks can pass only if the
    // placement resets both.
    Car* car = PutCar(100, 700.0f);
    m_race->PlaceCarOnPath(0.1f, m_path, car);
    EXPECT_EQ(car->GetWaypointIndex(), GS_RaceState::kStartWaypoint);
    EXPECT_EQ(car->GetPathId(), m_path->GetId());
    EXPECT_EQ(car->GetSpeed(), 0.0f);
    ASSERT_NE(car->GetSceneNode(), nullptr);
    EXPECT_EQ(car->GetSceneNode()->getScale(), vector3df(240.0f));
    const vector3df direction = m_path->GetDirection(GS_RaceState::kStartWaypoint);
    EXPECT_GT(car->GetHeading().dotProduct(direction), 0.999f);
    EXPECT_LT(car->getPosition().getDistanceFrom(m_path->GetWaypoint(GS_RaceState::kStartWaypoint)), 1.0f);
}

TEST_F(RaceStateCarTest, AStuntsSpeedFollowsTheShareOfItsClipAndTheScreenDoesNotAccelerate)
{
    const struct {
        const char* what;
        bool succeeds;
        float endFactor;
        float endAdded;
    } rows[] = {
        {"success: 2000 up to 2300", true, 1.0f, static_cast<float>(kBoost)},
        {"failure: 2000 down to 1000", false, kFailSlowdown, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Two waypoints short of the stunt, so the car drives into it; RunStunt skips the samples
        // until the animation begins.
        Car* car = PutCar(m_stuntWaypoint - 2, kEntrySpeed);
        // Leaves room above the 2300 a successful stunt reaches.
        car->SetMaxSpeed(2500.0f);
        // The computer drivers' events: one that always gets its swipe
        // right, one that always misses it.
        if (row.succeeds) {
            CarTestAccess::SetQuickTimeEvent(*car, std::make_unique<NPC_QTE>(car));
        } else {
            CarTestAccess::SetQuickTimeEvent(*car, std::make_unique<AI_QTE>(car));
        }
        car->GetQuickTimeEvent()->Start(QuickTimeEvent::kSwipe, 0.2f, false);
        const Seen seen = RunStunt(*car);
        ASSERT_TRUE(seen.ended);
        ASSERT_GT(seen.speeds.size(), 10u);
        EXPECT_FLOAT_EQ(seen.entry, kEntrySpeed);
        EXPECT_NEAR(seen.speeds.front(), kEntrySpeed, 0.01f * kEntrySpeed);
        EXPECT_NEAR(seen.playback.front(), kEntrySpeed / 1800.0f, 0.01f);
        for (size_t i = 0; i < seen.speeds.size(); ++i) {
            const float r = seen.shares[i];
            // At a share of 0.25 a success gives 2000 + 300 * 0.25 = 2075 and a failure 2000 -
            // 1000 * 0.25 = 1750. Both are linear from the entry speed, not from the previous
            // step's speed.
            const float expected =
                row.succeeds ? kEntrySpeed + kBoost * r : kEntrySpeed - kEntrySpeed * (1.0f - kFailSlowdown) * r;
            EXPECT_NEAR(seen.speeds[i], expected, 1e-2f) << i;
            // The clip's playback rate follows the car's speed, with 1800 as normal rate: 2000
            // plays it at about 1.11.
            EXPECT_NEAR(seen.playback[i], seen.speeds[i] / 1800.0f, 1e-6f) << i;
            // Halfway through, the failed stunt runs at 1500.
            if (!row.succeeds && std::fabs(r - 0.5f) < 0.01f) {
                EXPECT_NEAR(seen.speeds[i], 1500.0f, 25.0f);
            }
        }
        const float end = kEntrySpeed * row.endFactor + row.endAdded;
        // The last sample is taken before the clip is over, so its share can be a little under 1.
        // The margin of 100 covers a failed stunt sampled from a share of 0.9 on.
        EXPECT_NEAR(seen.speeds.back(), end, 0.05f * kEntrySpeed);
        EXPECT_NEAR(seen.playback.back(), end / 1800.0f, 0.05f * kEntrySpeed / 1800.0f);
    }
}

TEST_F(RaceStateCarTest, AfterTheFinishTheCarRunsOutFiveTimesFasterAndCelebratesOnce)
{
    const bool finishedRows[] = {false, true};
    // The same step but for the deceleration: four more of it after the
    // finish.
    float lost[2] = {};
    float deceleration = 0.0f;
    for (int i = 0; i < 2; ++i) {
        Car* car = PutCar(40, 1000.0f);
        m_race->m_finished = finishedRows[i];
        m_race->updateCar(car, kStep);
        lost[i] = 1000.0f - car->GetSpeed();
        // Speed lost to plain deceleration in one step, with the milliseconds turned into seconds:
        // a deceleration of 100 takes off 1.6.
        deceleration = car->GetDeceleration() * kStep * 0.001f;
        EXPECT_GT(lost[i], 0.0f);
    }
    EXPECT_GT(deceleration, 0.0f);
    // Subtracting the unfinished run cancels whatever else slows the car, leaving the four extra
    // shares of deceleration.
    EXPECT_NEAR(lost[1] - lost[0], 4.0f * deceleration, 0.01f);

    // Slowing down to a stop: "win_04" starts once, as soon as the speed is
    // below 50.
    Car* car = PutCar(40, 400.0f);
    // The clip a new car starts with is over.
    car->PlayAnimation("idle", true);
    m_race->m_finished = true;
    int started = 0;
    float speedAtStart = -1.0f;
    for (int step = 0; step < 400 && car->GetSpeed() > 0.0f; ++step) {
        const bool before = car->GetCurrentAnimation() == "win_04";
        m_race->updateCar(car, kStep);
        // Counts changes into the clip by comparing the animation before and after the step.
        if (!before && car->GetCurrentAnimation() == "win_04") {
            ++started;
            speedAtStart = car->GetEffectiveSpeed();
        }
    }
    EXPECT_EQ(started, 1);
    // Also rules out the initial -1, which would otherwise pass the check below 50.
    EXPECT_GT(speedAtStart, 0.0f);
    EXPECT_LT(speedAtStart, 50.0f);
}

TEST_F(RaceStateCarTest, ASpeedOutOfRangeIsReportedAndTheStepGoesOn)
{
    const struct {
        float speed;
        bool reported;
    } rows[] = {{-1.0f, true}, {0.0f, false}, {9999.0f, false}, {10000.0f, true}, {20000.0f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        Car* car = PutCar(40, row.speed);
        // Created after PutCar, so it hears only what the step reports, and destroyed with each
        // row before the next one hooks in.
        ReportCatcher reports;
        m_race->updateCar(car, kStep);
        int count = 0;
        for (const std::string& message : reports.messages) {
            // Other assertions may be caught too; only those naming updateCar count.
            count += message.find("Function : GS_RaceState::updateCar") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(count, row.reported ? 1 : 0);
        // The step ran on: the car slowed down (or stopped at 0).
        if (row.reported) {
            EXPECT_NE(car->GetSpeed(), row.speed);
        }
    }
}

TEST_F(RaceStateCarTest, ACarWhosePathIsGoneSkipsItsSubStep)
{
    Car* car = PutCar(40, 1000.0f);
    // An id that matches no path, so the step has nothing to move the car along.
    car->SetPathId(999);
    const vector3df before = car->getPosition();
    m_race->updateCar(car, kStep);
    EXPECT_EQ(car->getPosition(), before);
    EXPECT_EQ(car->GetSpeed(), 1000.0f);
    // The skipped step must not record race time either.
    EXPECT_TRUE(m_race->raceTimes.empty());
}

}  // namespace racestatecartest
