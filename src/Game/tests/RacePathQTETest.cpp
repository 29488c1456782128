#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TrackItem.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "MkdataLists.h"
#include "RacePathTestAccess.h"
#include "StuntFixture.h"
#include "TownDataFixture.h"

namespace racepathqtetest {

using tessel::core::quaternion;
using tessel::core::vector3df;

constexpr float kSlowMotion = 0.25f;
constexpr float kWaitTime = 1.5f;
constexpr float kMinimumTime = 0.5f;
constexpr int32_t kBoost = 200;
constexpr int32_t kCount = 400;
// Where the stunt piece begins and ends on the test path.
constexpr int32_t kStuntFirst = 200;
constexpr int32_t kStuntLast = 280;

// The stunt piece's clips come from the model kit's stunt model in the data
// folder, so that the resolution starts real track animations.
class RacePathQTETest : public stuntfixture::StuntTest {
protected:
    void SetUp() override
    {
        stuntfixture::StuntTest::SetUp();
        cartestoptions::SetFloat("QTE_SlowMotion", kSlowMotion);
        cartestoptions::SetFloat("QTE_Wait_Time", kWaitTime);
        cartestoptions::SetFloat("QTE_Minimum_Time", kMinimumTime);
        cartestoptions::SetFloat("QTE_Boost_Time", 1.0f);
        LoadMkdataList(m_folder, DataManager::kElementTemplates, "element_templates",
                       "name,type,turn_percentage,keep_slope,boost\nTRK_STRAIGHT,0,0,0,0\nTRK_STUNT,0,0,0," +
                           std::to_string(kBoost) + "\n");
        m_stunt.SetSuccessClips("TRK_STUNT_success", "TRK_STUNT_success_reversed");
        m_stunt.SetFailureClips("TRK_STUNT_failure", "TRK_STUNT_failure_reversed");
        m_stunt.SetGridPosition(vector3df(4000.0f, 0.0f, 0.0f) / TycoonObject::kCellUnits);
        m_stunt.SetWorldRotation(quaternion(0.0f, 0.5f, 0.0f));
        m_path = std::make_unique<RacePath>(tessel::video::SColor(), 0);
        std::vector<vector3df> points;
        for (int32_t i = 0; i < kCount; ++i) {
            points.emplace_back(18.75f * static_cast<float>(i), 0.0f, 0.0f);
        }
        RacePathTestAccess::SetLine(*m_path, points, 75.0f);
        RacePathTestAccess::SetPieces(*m_path, 0, kCount - 1, &m_straight);
        RacePathTestAccess::SetPieces(*m_path, kStuntFirst, kStuntLast, &m_stunt);
        RacePathTestAccess::SetMarker(*m_path, kStuntFirst, 1);
        RacePathTestAccess::SetMarker(*m_path, kStuntLast, 2);
        RacePathTestAccess::SetMarker(*m_path, kStuntLast + 1, 1);
        // The race display, which shows the event's arrow.
        m_movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                            std::initializer_list<const char*>{"free_ride.swf"});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        m_path.reset();
        m_movies.reset();
        stuntfixture::StuntTest::TearDown();
    }

    // A car `ahead` waypoints before the stunt's first waypoint at `speed`.
    static std::unique_ptr<Car> CarBefore(int32_t ahead, float speed)
    {
        auto car = std::make_unique<Car>(0, kStuntFirst - ahead, 0.0f);
        car->SetMaxSpeed(speed);
        car->SetSpeed(speed);
        return car;
    }
    // One waypoint reached: the path's quick-time step at the car's index.
    bool Step(Car& car, RaceTarget& target) { return m_path->UpdateQTE(car, target, car.GetWaypointIndex()); }

    TrackItem m_straight{{}, "TRK_STRAIGHT", nullptr, 0};
    TrackItem m_stunt{{}, "TRK_STUNT", nullptr, 0};
    std::unique_ptr<RacePath> m_path;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// With S 0.25, W 1.5 and M 0.5 a car passes speed / 75 waypoints per
// second of slow motion: near = trunc(2 x that), far = trunc(2.2 x that).
// A stunt whose boundary lies inside near is hit exactly; inside far it
// starts with the plain slow motion; at far and beyond nothing starts.
TEST_F(RacePathQTETest, TheNearAndFarWindowsForASetOfSpeeds)
{
    struct Case {
        float speed;
        int32_t nearWindow;
        int32_t farWindow;
    };
    const Case cases[] = {{300.0f, 8, 8}, {750.0f, 20, 22}, {1000.0f, 26, 29}, {1500.0f, 40, 44}};
    for (const Case& c : cases) {
        for (int32_t ahead = 1; ahead <= c.farWindow + 2; ++ahead) {
            SCOPED_TRACE(std::to_string(c.speed) + " ahead " + std::to_string(ahead));
            std::unique_ptr<Car> car = CarBefore(ahead, c.speed);
            TownTraceCatcher trace;
            RaceTarget target;
            EXPECT_FALSE(Step(*car, target));
            const bool started = ahead < c.farWindow;
            const bool hit = ahead < c.nearWindow;
            EXPECT_EQ(car->GetQuickTimeEvent()->IsType(QuickTimeEvent::kSwipe), started);
            EXPECT_EQ(trace.Count("QTE_STARTED!"), started ? 1 : 0);
            EXPECT_EQ(trace.Count("HIT!"), hit ? 1 : 0);
        }
    }
}

TEST_F(RacePathQTETest, ZeroSpeedStartsNothing)
{
    std::unique_ptr<Car> car = CarBefore(1, 0.0f);
    RaceTarget target;
    EXPECT_FALSE(Step(*car, target));
    EXPECT_FALSE(car->GetQuickTimeEvent()->IsActive());
}

// An exact hit slows to t / (W + M), t the seconds to the boundary at the
// car's speed; that is also the second factor. Otherwise the factor is S
// and the second factor stays.
TEST_F(RacePathQTETest, AnExactHitSlowsToTheTimeLeftAndSetsTheSecondFactor)
{
    struct Case {
        float speed;
        int32_t ahead;
        bool hit;
        float value;
    };
    const Case cases[] = {{750.0f, 10, true, 10.0f * 18.75f / 750.0f / 2.0f},
                          {750.0f, 19, true, 19.0f * 18.75f / 750.0f / 2.0f},
                          {1500.0f, 1, true, 18.75f / 1500.0f / 2.0f},
                          {750.0f, 20, false, kSlowMotion},
                          {1500.0f, 43, false, kSlowMotion}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " ahead " + std::to_string(c.ahead));
        Game::GetInstance()->SetQTE(false, 1.0f);
        Game::GetInstance()->SetQTESecondValue(-1.0f);
        std::unique_ptr<Car> car = CarBefore(c.ahead, c.speed);
        RaceTarget target;
        Step(*car, target);
        ASSERT_TRUE(car->GetQuickTimeEvent()->IsType(QuickTimeEvent::kSwipe));
        EXPECT_TRUE(Game::GetInstance()->GetQTEFlag());
        EXPECT_NEAR(Game::GetInstance()->GetQTEValue(), c.value, 1e-6f);
        EXPECT_NEAR(Game::GetInstance()->GetQTESecondValue(), c.hit ? c.value : -1.0f, 1e-6f);
    }
}

// The start moves the tutorial from step 10 to 11, and the swipe then asks
// for direction 11 whatever the random source draws.
TEST_F(RacePathQTETest, TheFirstStuntMovesTheTutorialOnAndAsksForTheFirstDirection)
{
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        TutorialManager::GetInstance()->SetStep(10);
        GameRandom::Seed(seed);
        std::unique_ptr<Car> car = CarBefore(10, 1500.0f);
        RaceTarget target;
        Step(*car, target);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 11);
        EXPECT_EQ(car->GetQuickTimeEvent()->GetRequiredDirection(), QuickTimeEvent::kRight);
    }
    TutorialManager::GetInstance()->SetStep(20);
    std::unique_ptr<Car> car = CarBefore(10, 1500.0f);
    RaceTarget target;
    Step(*car, target);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 20) << "only step 10 moves on";
}

// The start forces a running nitro off, shows the nitro bar cooling down
// and sheds the speed above the top over S x (M + W) seconds.
TEST_F(RacePathQTETest, TheStartForcesNitroOffAndSetsTheSlowdown)
{
    std::unique_ptr<Car> car = CarBefore(10, 1000.0f);
    car->SetMaxSpeed(750.0f);
    CarTestAccess::NitroTunables tunables;
    tunables.boostAmount = 500.0f;
    tunables.maxFuel = 100.0f;
    tunables.minimumTime = 1000.0f;
    CarTestAccess::SetNitroTunables(*car, tunables);
    car->SetFuel(50.0f);
    car->UseNitro();
    ASSERT_TRUE(car->IsNitroActive());
    car->SetNitroHudState(Car::kNitroReady);
    car->SetNitroHudDirty(false);
    RaceTarget target;
    Step(*car, target);
    ASSERT_TRUE(car->GetQuickTimeEvent()->IsActive());
    EXPECT_FALSE(car->IsNitroActive());
    EXPECT_TRUE(car->HasNitroEnded());
    EXPECT_FLOAT_EQ(car->GetNitroElapsedTime(), 1000.0f) << "forced past its minimum time";
    EXPECT_EQ(car->GetNitroHudState(), Car::kNitroCoolDown);
    EXPECT_TRUE(car->IsNitroHudDirty());
    // (1000 - 750) / (0.25 x 2)
    EXPECT_FLOAT_EQ(CarTestAccess::GetQteSlowdownRate(*car), 500.0f);
}

// Nothing starts over a running event, on the stunt itself, for a piece
// without a success clip, or when the boundary lies beyond the far window.
TEST_F(RacePathQTETest, CasesThatStartNothing)
{
    struct Case {
        const char* what;
        int32_t index;
        bool running;
        bool noClip;
    };
    const Case cases[] = {{"a running event", kStuntFirst - 10, true, false},
                          {"on the stunt", kStuntFirst + 1, false, false},
                          {"no success clip", kStuntFirst - 10, false, true},
                          {"beyond the far window", kStuntFirst - 60, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_stunt.SetSuccessClips(c.noClip ? "" : "TRK_STUNT_success", "TRK_STUNT_success_reversed");
        Car car(0, c.index, 0.0f);
        car.SetMaxSpeed(1500.0f);
        car.SetSpeed(1500.0f);
        if (c.running) {
            car.GetQuickTimeEvent()->Start(QuickTimeEvent::kTap, 0.0f, false);
        }
        car.SetNitroHudState(Car::kNitroReady);
        TownTraceCatcher trace;
        RaceTarget target;
        EXPECT_FALSE(m_path->UpdateQTE(car, target, c.index));
        EXPECT_FALSE(trace.Saw("QTE_STARTED!"));
        EXPECT_EQ(car.GetNitroHudState(), Car::kNitroReady);
        EXPECT_FALSE(car.GetQuickTimeEvent()->IsType(QuickTimeEvent::kSwipe));
    }
}

// On a loop the window reaches over the path's end into the next lap: a
// stunt just past the start line starts its event from the lap's last
// waypoints. A path that another follows does not wrap.
TEST_F(RacePathQTETest, TheWindowReachesIntoTheNextLapOfALoop)
{
    for (const bool followed : {false, true}) {
        SCOPED_TRACE(followed ? "followed by another path" : "a loop");
        RacePath path(tessel::video::SColor(), 1);
        RacePath next(tessel::video::SColor(), 2);
        std::vector<vector3df> points;
        for (int32_t i = 0; i < kCount; ++i) {
            points.emplace_back(18.75f * static_cast<float>(i), 0.0f, 0.0f);
        }
        RacePathTestAccess::SetLine(path, points, 75.0f);
        RacePathTestAccess::SetPieces(path, 0, kCount - 1, &m_straight);
        RacePathTestAccess::SetPieces(path, 10, 30, &m_stunt);
        RacePathTestAccess::SetMarker(path, 10, 1);
        RacePathTestAccess::SetMarker(path, 30, 2);
        if (followed) {
            RacePathTestAccess::Link(path, next);
        }
        // At 1500 the far window is 44 waypoints: from 20 before the end it
        // ends on waypoint 24 of the next lap.
        Car car(1, kCount - 20, 0.0f);
        car.SetMaxSpeed(1500.0f);
        car.SetSpeed(1500.0f);
        TownTraceCatcher trace;
        RaceTarget target;
        EXPECT_FALSE(path.UpdateQTE(car, target, kCount - 20));
        EXPECT_EQ(trace.Saw("QTE_STARTED!"), !followed);
        EXPECT_EQ(car.GetQuickTimeEvent()->IsType(QuickTimeEvent::kSwipe), !followed);
    }
}

// At the stunt's first waypoint the outcome picks the clip: the reversed
// one on a reversed piece that has it. The stunt outcome and boost follow
// the clip: "_success_reversed" 1 and B, "_success" B and 0, failures 0
// and 0.
TEST_F(RacePathQTETest, TheResolutionPicksTheClipOutcomeAndBoost)
{
    struct Case {
        const char* what;
        bool success;
        bool reversed;
        bool reversedClips;
        const char* clip;
        int32_t outcome;
        int32_t boost;
    };
    const Case cases[] = {
        {"success", true, false, true, "TRK_STUNT_success", kBoost, 0},
        {"success reversed", true, true, true, "TRK_STUNT_success_reversed", 1, kBoost},
        {"success reversed, no reversed clip", true, true, false, "TRK_STUNT_success", kBoost, 0},
        {"failure", false, false, true, "TRK_STUNT_failure", 0, 0},
        {"failure reversed", false, true, true, "TRK_STUNT_failure_reversed", 0, 0},
        {"failure reversed, no reversed clip", false, true, false, "TRK_STUNT_failure", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_stunt.SetReversed(c.reversed);
        m_stunt.SetSuccessClips("TRK_STUNT_success", c.reversedClips ? "TRK_STUNT_success_reversed" : "");
        m_stunt.SetFailureClips("TRK_STUNT_failure", c.reversedClips ? "TRK_STUNT_failure_reversed" : "");
        Car car(0, kStuntFirst - 1, 0.0f);
        car.CreateTrackAnimator();
        car.SetMaxSpeed(1000.0f);
        car.SetSpeed(1000.0f);
        if (c.success) {
            CarTestAccess::SetQuickTimeEvent(car, std::make_unique<NPC_QTE>(&car));
        } else {
            CarTestAccess::SetQuickTimeEvent(car, std::make_unique<AI_QTE>(&car));
        }
        car.GetQuickTimeEvent()->Start(QuickTimeEvent::kSwipe, kSlowMotion, false);
        car.SetStraightState(5);
        RaceTarget target;
        target.fraction = 0.25f;
        ASSERT_TRUE(m_path->UpdateQTE(car, target, kStuntFirst));
        EXPECT_EQ(target.waypointIndex, kStuntFirst);
        EXPECT_EQ(target.fraction, 1.0f);
        EXPECT_TRUE(target.qteHandled);
        EXPECT_FALSE(car.GetQuickTimeEvent()->IsActive());
        EXPECT_EQ(car.GetQuickTimeEvent()->IsCompleted(), c.success);
        EXPECT_EQ(car.GetRaceEvent(), c.success ? Car::kEventStuntSucceeded : Car::kEventStuntFailed);
        EXPECT_EQ(car.GetStraightState(), 0);
        EXPECT_TRUE(car.IsInTrackAnimation());
        EXPECT_EQ(car.GetCurrentAnimation(), c.clip);
        EXPECT_EQ(car.GetStuntOutcome(), c.outcome);
        EXPECT_EQ(car.GetQteBoostSpeed(), static_cast<float>(c.boost));
        // The stunt plays where the piece stands, the plain clip of a
        // reversed piece with the piece turned half about its vertical.
        ASSERT_NE(car.GetTrackAnimator().GetSceneNode(), nullptr);
        const quaternion expected = c.reversed && !c.reversedClips
                                        ? RacePathTestAccess::TurnedHalfAboutY(m_stunt.GetWorldRotation())
                                        : m_stunt.GetWorldRotation();
        const quaternion played = car.GetTrackAnimator().getRotation();
        EXPECT_TRUE(played.equals(expected, 1e-5f) || played.equals(-expected, 1e-5f));
        EXPECT_TRUE(car.GetTrackAnimator().GetSceneNode()->getPosition().equals(m_stunt.GetWorldPosition(), 1e-3f));
    }
}

// A stunt without a failure clip plays nothing on failure; the record is
// taken over all the same.
TEST_F(RacePathQTETest, NoFailureClipMeansNoTrackAnimation)
{
    m_stunt.SetFailureClips("", "");
    Car car(0, kStuntFirst - 1, 0.0f);
    CarTestAccess::SetQuickTimeEvent(car, std::make_unique<AI_QTE>(&car));
    car.GetQuickTimeEvent()->Start(QuickTimeEvent::kSwipe, kSlowMotion, false);
    const std::string before = car.GetCurrentAnimation();
    RaceTarget target;
    ASSERT_TRUE(m_path->UpdateQTE(car, target, kStuntFirst));
    EXPECT_FALSE(car.IsInTrackAnimation());
    EXPECT_EQ(car.GetCurrentAnimation(), before);
    EXPECT_EQ(car.GetRaceEvent(), Car::kEventStuntFailed);
    EXPECT_EQ(target.waypointIndex, kStuntFirst);
    EXPECT_EQ(target.fraction, 1.0f);
    EXPECT_TRUE(target.qteHandled);
}

// Only the first waypoint of a stunt, with a swipe event, resolves.
TEST_F(RacePathQTETest, OnlyASwipeAtTheStuntsFirstWaypointResolves)
{
    struct Case {
        const char* what;
        int32_t index;
        int32_t type;
    };
    const Case cases[] = {{"inside the stunt", kStuntFirst + 1, QuickTimeEvent::kSwipe},
                          {"its last waypoint", kStuntLast, QuickTimeEvent::kSwipe},
                          {"the plain piece after it", kStuntLast + 1, QuickTimeEvent::kSwipe},
                          {"a tap event", kStuntFirst, QuickTimeEvent::kTap},
                          {"no event", kStuntFirst, QuickTimeEvent::kNone}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car car(0, c.index, 0.0f);
        CarTestAccess::SetQuickTimeEvent(car, std::make_unique<NPC_QTE>(&car));
        car.GetQuickTimeEvent()->Start(c.type, kSlowMotion, false);
        RaceTarget target;
        EXPECT_FALSE(m_path->UpdateQTE(car, target, c.index));
        EXPECT_FALSE(target.qteHandled);
        EXPECT_FALSE(car.IsInTrackAnimation());
    }
}

// The player's own swipe drives the arrow and the tutorial at the stunt;
// the steering walk stops at the stunt's first waypoint.
TEST_F(RacePathQTETest, ThePlayersEventResolvesOnTheSteeringWalk)
{
    struct Case {
        bool swiped;
        const char* clip;
    };
    for (const Case& c : {Case{true, "TRK_STUNT_success"}, Case{false, "TRK_STUNT_failure"}}) {
        SCOPED_TRACE(c.clip);
        m_movies->Reload();
        TutorialManager::GetInstance()->SetStep(10);
        std::unique_ptr<Car> car = CarBefore(10, 750.0f);
        RaceTarget start;
        Step(*car, start);
        QuickTimeEvent& event = *car->GetQuickTimeEvent();
        ASSERT_TRUE(event.IsType(QuickTimeEvent::kSwipe));
        for (int step = 0; step < 20 && !FlashManager::GetInstance()->IsVisible("free_ride.swf", "mc_QTE"); ++step) {
            event.Tick(100.0f);
        }
        if (c.swiped) {
            TouchGesture gesture;
            gesture.type = TouchGesture::kDragBegan;
            event.OnGesture(false, gesture);
            gesture.type = TouchGesture::kDragMoved;
            gesture.position0 = tessel::core::vector2di(50, 0);
            event.OnGesture(false, gesture);
            gesture.type = TouchGesture::kDragEnded;
            event.OnGesture(false, gesture);
            ASSERT_TRUE(event.IsSuccess());
        }
        TownTraceCatcher trace;
        const RaceTarget target = m_path->GetSteeringTarget(18.75f * 12.0f, kStuntFirst - 5, 0.0f, 0, *car);
        EXPECT_TRUE(target.qteHandled);
        EXPECT_EQ(target.waypointIndex, kStuntFirst);
        EXPECT_EQ(target.fraction, 1.0f);
        EXPECT_EQ(car->GetCurrentAnimation(), c.clip);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 12);
        EXPECT_EQ(trace.Saw("AuloSoundManager::Play ev_sfx_qte_fail"), !c.swiped);
        EXPECT_EQ(FlashManager::GetInstance()->IsVisible("free_ride.swf", "mc_QTE"), !c.swiped);
    }
}

// A plain clip on a reversed piece plays with the piece turned half a turn
// about its own vertical: the piece's up stays, its forward and side flip.
TEST_F(RacePathQTETest, APlainClipOnAReversedPieceIsTurnedHalfAboutY)
{
    const quaternion rotations[] = {quaternion(0.0f, 0.0f, 0.0f, 1.0f), quaternion(0.0f, 0.5f, 0.0f),
                                    quaternion(0.3f, 1.2f, -0.2f)};
    for (const quaternion& rotation : rotations) {
        const quaternion turned = RacePathTestAccess::TurnedHalfAboutY(rotation);
        const auto expectNear = [](const vector3df& a, const vector3df& b) {
            EXPECT_NEAR(a.X, b.X, 1e-5f);
            EXPECT_NEAR(a.Y, b.Y, 1e-5f);
            EXPECT_NEAR(a.Z, b.Z, 1e-5f);
        };
        const vector3df up(0.0f, 1.0f, 0.0f);
        const vector3df forward(0.0f, 0.0f, 1.0f);
        const vector3df side(1.0f, 0.0f, 0.0f);
        expectNear(turned.rotateVect(up), rotation.rotateVect(up));
        expectNear(turned.rotateVect(forward), -rotation.rotateVect(forward));
        expectNear(turned.rotateVect(side), -rotation.rotateVect(side));
    }
    // A piece turned only about y: the same as half a turn more about y.
    const quaternion quarter(0.0f, 1.5707964f, 0.0f);
    const quaternion threeQuarters(0.0f, -1.5707964f, 0.0f);
    const quaternion turned = RacePathTestAccess::TurnedHalfAboutY(quarter);
    EXPECT_TRUE(turned.equals(threeQuarters, 1e-5f) || turned.equals(-threeQuarters, 1e-5f));
}

}  // namespace racepathqtetest
