// The computer-driven cars: the rival's crash rolls, giving up while it sits
// on the player, falling back, nitro and acceleration by the road ahead, and
// the character name their model names give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/Racing/AICar.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/States/TouchTracker.h"
#include "TownDataFixture.h"

// The rival's timers and flags as a race leaves them.
struct AICarTestAccess {
    // The tests set 5000 here, the edge of the roll interval, so that the next step with positive
    // event time makes the car roll.
    static void SetCrashTimer(AICar& car, float milliseconds) { car.m_crashTimer = milliseconds; }
    // A decision set beforehand shows whether a step left it alone or replaced it.
    static void SetCrashDecision(AICar& car, bool crash) { car.m_crashDecision = crash; }
};

// The track vehicle keeps a crash timer of its own, so it needs its own access struct.
struct TrackNPCCarTestAccess {
    static void SetCrashTimer(TrackNPCCar& car, float milliseconds) { car.m_crashTimer = milliseconds; }
};

namespace aicartest {

using tessel::core::vector3df;

// One frame at 60 per second, in milliseconds: 1000 / 60.
constexpr float kStep = 16.666668f;
// This distance and the chance below are written to the options in SetUp and also used in the
// expected values, so the two sides change together.
constexpr int32_t kCrashDistance = 20;
constexpr float kCrashChance = 0.3f;

// A sub-step on a straight road along +x through the car's own position.
CarStepInputs StraightStep(const Car& car, float stepTime, float eventTime)
{
    // The path point is the car's position at the time of the call, so the car is exactly on its
    // line. Place the car before building the step. The two times are separate so that a test can
    // move the timers by seconds while the car drives for only one frame.
    CarStepInputs step;
    step.pathPoint = car.getPosition();
    step.pathTangent = vector3df(1.0f, 0.0f, 0.0f);
    step.frameForward = vector3df(1.0f, 0.0f, 0.0f);
    step.side = vector3df(0.0f, 0.0f, 1.0f);
    step.up = vector3df(0.0f, 1.0f, 0.0f);
    step.stepTime = stepTime;
    step.eventTime = eventTime;
    return step;
}

CarSetup ModelSetup(const std::string& model)
{
    // Only the name is filled in, since the character name is taken from it; the rest keeps its
    // defaults.
    CarSetup setup;
    setup.name = model;
    return setup;
}

// The straight road of the guide's own checks, 100 units wide to each
// side, the car 50 units off its line; `narrowing` halves and quarters the
// road ahead so that the deviation grows (risk 2), otherwise it stays
// level (risk 0).
void FeedGuide(Car& car, bool narrowing)
{
    // The inputs below hold raw pointers into these vectors, so the vectors must be complete
    // before `data()` is taken and must live until ComputeRisk returns.
    std::vector<vector3df> waypoints, directions, edgeA, edgeB;
    std::vector<float> angles, lengths;
    // The car sits at z = 50. With `narrowing` the half-widths run 100, 100, 50, 25, so its offset
    // is half the room at first, equals the edge at waypoint 2 and lies beyond it at waypoint 3.
    const float halfWidths[6] = {100.0f, 100.0f, narrowing ? 50.0f : 100.0f, narrowing ? 25.0f : 100.0f,
                                 100.0f, 100.0f};
    for (int32_t i = 0; i < 6; ++i) {
        const float x = 100.0f * static_cast<float>(i);
        waypoints.emplace_back(x, 0.0f, 0.0f);
        directions.push_back(i >= 1 && i <= 4 ? vector3df(1.0f, 0.0f, 0.25f) : vector3df(1.0f, 0.0f, 0.0f));
        edgeA.emplace_back(x, 0.0f, -halfWidths[i]);
        edgeB.emplace_back(x, 0.0f, halfWidths[i]);
        angles.push_back(0.0f);
        lengths.push_back(100.0f);
    }
    SpeedGuideInputs in;
    in.waypoints = waypoints.data();
    in.directions = directions.data();
    in.edgeA = edgeA.data();
    in.edgeB = edgeB.data();
    in.turnAngles = angles.data();
    in.segmentLengths = lengths.data();
    in.position = vector3df(0.0f, 0.0f, 50.0f);
    in.heading = vector3df(1.0f, 0.0f, 0.0f);
    in.side = vector3df(0.0f, 0.0f, 1.0f);
    in.first = 0;
    in.count = 6;
    in.farIndex = 5;
    car.GetGuide()->ComputeRisk(in, 500.0f);
}

// The car's choice for one step, as the race asks for it.
void Decide(Car& car, bool& accelerate, bool& decided)
{
    // Both flags are cleared first, so a true seen afterwards can only come from HandleInput. The
    // gesture is empty and the last argument null because these cars choose without touch input.
    TouchGesture gesture{};
    accelerate = false;
    decided = false;
    car.HandleInput(accelerate, decided, vector3df(), gesture, nullptr);
}

class AICarTest : public TownDataTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before the options are written. The two cars below are
        // members and so already constructed when SetUp runs; options that a constructor reads
        // must be checked on cars built inside a test.
        TownDataTest::SetUp();
        cartestoptions::SetDrivable();
        cartestoptions::SetFloat("Brake Threshold", 0.5f);
        cartestoptions::SetInt("boost refil time", 4000);
        cartestoptions::SetInt("CrashDistance", kCrashDistance);
        cartestoptions::SetFloat("Crash Chance", kCrashChance);
        cartestoptions::SetFloat("Sound_AICarVolume", 0.7f);
        cartestoptions::SetFloat("Sound_TrackCarVolume", 0.4f);
        GameRandom::Seed(132);
    }

    // The rival `gap` waypoints ahead of (behind, when negative) the
    // player, far from it.
    void Place(int32_t gap)
    {
        m_player.SetWaypointIndex(100);
        m_player.SetSimPosition(vector3df(0.0f, 0.0f, 0.0f));
        m_rival.SetWaypointIndex(100 + gap);
        m_rival.SetSimPosition(vector3df(5000.0f, 0.0f, 0.0f));
    }

    // Declared before the rival, and so destroyed after it, which keeps the rival's target pointer
    // valid for the rival's whole life.
    Car m_player{0, 0, 0.0f};
    AICar m_rival{ModelSetup("char_KORVALE_low.bdae")};
};

// One gap to the player in waypoints and the crash chance it should give.
struct CrashRow {
    const char* name;
    int32_t gap;
    float chance;
};

TEST_F(AICarTest, CrashChanceGrowsWithTheLeadUpToTheCrashDistance)
{
    // The chance is 0.1 + 0.3 * gap / 20, with the gap held at the distance. A gap of 10 gives
    // 0.25 and a gap of 20 gives 0.4; a gap of 60 also gives 0.4, not 1.0. Ten waypoints behind
    // gives -0.05, which no roll can fall below, so that rival never decides to crash.
    const CrashRow rows[] = {
        {"level", 0, 0.1f},
        {"half the distance ahead", kCrashDistance / 2, 0.1f + kCrashChance / 2.0f},
        {"the distance ahead", kCrashDistance, 0.1f + kCrashChance},
        {"beyond the distance", 3 * kCrashDistance, 0.1f + kCrashChance},
        {"behind", -kCrashDistance / 2, 0.1f - kCrashChance / 2.0f},
    };
    m_rival.SetTarget(&m_player);
    for (const CrashRow& row : rows) {
        SCOPED_TRACE(row.name);
        Place(row.gap);
        EXPECT_NEAR(m_rival.CrashChance(), row.chance, 1e-6f);
        // The roll of the next step past the interval decides with a draw of
        // the game's random source.
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            // The source is seeded twice with the same value: once to see the draw the car will
            // get, once to give it that draw. This holds only while the crash roll is the first
            // draw Update makes.
            GameRandom::Seed(seed);
            const float roll = static_cast<float>(GameRandom::Next() % 100) * 0.01f;
            GameRandom::Seed(seed);
            // 5000 plus one millisecond of event time passes the interval, so this single step
            // rolls and sets the timer back to 0.
            AICarTestAccess::SetCrashTimer(m_rival, 5000.0f);
            m_rival.Update(StraightStep(m_rival, kStep, 1.0f));
            EXPECT_EQ(m_rival.GetCrashDecision(), row.chance > roll) << seed;
            EXPECT_EQ(m_rival.GetCrashTimer(), 0.0f);
        }
    }
}

TEST_F(AICarTest, NoRollBeforeFiveSecondsAndAWallHitRollsAtTheNextStep)
{
    m_rival.SetTarget(&m_player);
    Place(0);
    // The decision is set to true so that a roll would show: at the level chance of 0.1 most draws
    // would clear it. After 4900 milliseconds it still stands and the timer has only counted up.
    AICarTestAccess::SetCrashDecision(m_rival, true);
    m_rival.Update(StraightStep(m_rival, kStep, 4900.0f));
    EXPECT_TRUE(m_rival.GetCrashDecision());
    EXPECT_FLOAT_EQ(m_rival.GetCrashTimer(), 4900.0f);

    // A wall hit drops the decision and puts the timer at 5000, so the next step rolls at once and
    // not after another full interval. The last argument is the step in seconds, about 0.0167.
    m_rival.OnWallHit(true, vector3df(1.0f, 0.0f, 0.0f), kStep * 0.001f);
    EXPECT_FALSE(m_rival.GetCrashDecision());
    EXPECT_EQ(m_rival.GetCrashTimer(), 5000.0f);
    // Find a seed whose first draw crashes at 0.1, so that the roll shows.
    uint32_t seed = 1;
    for (;; ++seed) {
        GameRandom::Seed(seed);
        // Draws of 0 to 9 are rolls of 0.00 to 0.09, all below the 0.1 of a rival level with the
        // player.
        if (GameRandom::Next() % 100 < 10) {
            break;
        }
    }
    // The search used up the draw, so the seed is set again for the car to receive it.
    GameRandom::Seed(seed);
    m_rival.Update(StraightStep(m_rival, kStep, kStep));
    EXPECT_TRUE(m_rival.GetCrashDecision());
    EXPECT_EQ(m_rival.GetCrashTimer(), 0.0f);
}

// The boundary is tested from both sides: 100 steps of 1000 milliseconds make exactly 100000,
// which is not yet stuck, and one more step is.
TEST_F(AICarTest, StuckAfterAHundredSecondsOnThePlayerUntilItLeaves)
{
    m_rival.SetTarget(&m_player);
    m_player.SetSimPosition(vector3df(0.0f, 0.0f, 0.0f));
    bool accelerate = false;
    bool decided = false;
    const auto decide = [&] { Decide(m_rival, accelerate, decided); };
    // Every step one second of event time, 60 units from the player.
    for (int i = 0; i < 100; ++i) {
        // The position is set again before each step because Update may move the car, and it has
        // to stay close to the player for the timer to run on.
        m_rival.SetSimPosition(vector3df(60.0f, 0.0f, 0.0f));
        m_rival.Update(StraightStep(m_rival, kStep, 1000.0f));
    }
    EXPECT_FALSE(m_rival.IsStuck());
    decide();
    EXPECT_TRUE(accelerate);
    m_rival.SetSimPosition(vector3df(60.0f, 0.0f, 0.0f));
    m_rival.Update(StraightStep(m_rival, kStep, 1000.0f));
    EXPECT_TRUE(m_rival.IsStuck());
    decide();
    EXPECT_FALSE(accelerate);
    // A stuck rival reports a decision not to accelerate; a rival falling back, in the next test,
    // leaves both flags false.
    EXPECT_TRUE(decided);

    // At 250 units a single short step is enough to clear both the stuck state and its timer.
    m_rival.SetSimPosition(vector3df(250.0f, 0.0f, 0.0f));
    m_rival.Update(StraightStep(m_rival, kStep, kStep));
    EXPECT_FALSE(m_rival.IsStuck());
    EXPECT_EQ(m_rival.GetStuckTimer(), 0.0f);
    decide();
    EXPECT_TRUE(accelerate);
}

TEST_F(AICarTest, FallingBackNeitherAcceleratesNorUsesNitroAndHalvesTheSpeedInAboutOnePointFourSeconds)
{
    m_rival.SetTarget(&m_player);
    Place(0);
    m_rival.Update(StraightStep(m_rival, kStep, kStep));
    FeedGuide(m_rival, false);
    // The start speed of 1000 makes the 500 at which the loop below ends exactly half.
    m_rival.SetSpeed(1000.0f);
    m_rival.SetSlowDown(true);
    bool accelerate = true;
    bool decided = true;
    Decide(m_rival, accelerate, decided);
    EXPECT_FALSE(accelerate);
    EXPECT_FALSE(decided);
    EXPECT_FALSE(m_rival.IsNitroActive());

    // ln 2 / 0.5 per second: 1.386 seconds.
    float elapsed = 0.0f;
    // The speed decays by 0.5 per second, so the time to halve does not depend on the start speed.
    // The limit of 5000 milliseconds ends the loop if the speed does not fall, and the tolerance
    // of 40 is a little over two steps.
    while (m_rival.GetSpeed() > 500.0f && elapsed < 5000.0f) {
        m_rival.SetSimPosition(vector3df(5000.0f, 0.0f, 0.0f));
        m_rival.Update(StraightStep(m_rival, kStep, kStep));
        elapsed += kStep;
    }
    EXPECT_NEAR(elapsed, 1386.0f, 40.0f);

    // With the flag off the same car accelerates again, so the refusal above came from falling
    // back.
    m_rival.SetSlowDown(false);
    Decide(m_rival, accelerate, decided);
    EXPECT_TRUE(accelerate);
    EXPECT_TRUE(decided);
}

// The state before the decision (road, nitro, speed, share of the full tank, event) and, in the
// last two fields, what the decision should leave.
struct NitroRow {
    const char* name;
    bool narrowing;
    bool nitroBefore;
    float speed;
    float fuelShare;
    bool eventActive;
    bool nitroAfter;
    bool accelerate;
};

// Nitro by the guide's risk: on where the road ahead is straight (risk
// below 0.01), off where it bends; never while an event runs, slow, or with
// half the fuel or less.
TEST_F(AICarTest, NitroAndAccelerationFollowTheGuidesRisk)
{
    // Each of the last three rows changes one condition of the first, which alone turns nitro on.
    // The fuel row uses exactly 0.5 because half a tank must already refuse. With the brake
    // threshold at 0.5, risk 0 accelerates and risk 2 lets off.
    const NitroRow rows[] = {
        {"straight road: nitro", false, false, 500.0f, 1.0f, false, true, true},
        {"bend: nitro stopped, letting off", true, true, 500.0f, 1.0f, false, false, false},
        {"bend without nitro", true, false, 500.0f, 1.0f, false, false, false},
        {"too slow for nitro", false, false, 100.0f, 1.0f, false, false, true},
        {"half the fuel", false, false, 500.0f, 0.5f, false, false, true},
        {"event running", false, false, 500.0f, 1.0f, true, false, true},
    };
    m_rival.SetTarget(&m_player);
    for (const NitroRow& row : rows) {
        SCOPED_TRACE(row.name);
        // New cars for each row keep nitro, fuel and a running event from reaching the next row.
        AICar rival(ModelSetup("char_BRUNDT_low.bdae"));
        TrackNPCCar vehicle(ModelSetup("char_VITTORAN_low.bdae"));
        rival.SetTarget(&m_player);
        // The casts give both pointers the one type that the braced list needs.
        for (Car* car : {static_cast<Car*>(&rival), static_cast<Car*>(&vehicle)}) {
            car->SetSimPosition(vector3df(5000.0f, 0.0f, 0.0f));
            car->Update(StraightStep(*car, kStep, kStep));
            FeedGuide(*car, row.narrowing);
            EXPECT_EQ(car->GetGuide()->GetRisk(), row.narrowing ? 2.0f : 0.0f);
            // A long time since the last boost, so that this is not what keeps nitro off in a row.
            CarTestAccess::SetTimeSinceNitroEnded(*car, 100000.0f);
            // Speed and fuel are set after the Update, so that the step cannot change them before
            // the decision.
            car->SetSpeed(row.speed);
            car->SetFuel(car->GetMaxFuel() * row.fuelShare);
            if (row.nitroBefore) {
                car->UseNitro();
                ASSERT_TRUE(car->IsNitroActive());
            }
            if (row.eventActive) {
                car->GetQuickTimeEvent()->Start(QuickTimeEvent::kSwipe, 0.5f, false);
                ASSERT_TRUE(car->GetQuickTimeEvent()->IsActive());
            }
        }
        // Level with the player, so that no lead lowers the threshold of 0.5.
        rival.SetWaypointIndex(m_player.GetWaypointIndex());
        bool accelerate = false;
        bool decided = false;
        Decide(rival, accelerate, decided);
        EXPECT_EQ(rival.IsNitroActive(), row.nitroAfter);
        EXPECT_EQ(accelerate, row.accelerate);
        EXPECT_TRUE(decided);
        // This call both returns the choice to accelerate and switches nitro, so the nitro state
        // is read only after it. The rival goes through HandleInput instead, and both must agree
        // with the row.
        EXPECT_EQ(vehicle.DecideNitroAndAccelerate(), row.accelerate);
        EXPECT_EQ(vehicle.IsNitroActive(), row.nitroAfter);
    }
}

// A rival that leads lets off sooner: 0.01 off the threshold a waypoint,
// down to 0.1.
TEST_F(AICarTest, ALeadLowersTheThreshold)
{
    m_rival.SetTarget(&m_player);
    Place(0);
    m_rival.Update(StraightStep(m_rival, kStep, kStep));
    // Changed after the rival was built; the rows below hold because the option is read at the
    // time of the decision.
    cartestoptions::SetFloat("Brake Threshold", 2.3f);
    // Risk 0 sits below every threshold; a crash decision overrides one
    // that falls below the risk, so the bend's 2.0 tells them apart.
    FeedGuide(m_rival, true);
    const struct {
        int32_t gap;
        bool accelerate;
    } rows[] = {{0, true}, {-50, true}, {29, true}, {31, false}, {500, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gap);
        Place(row.gap);
        bool accelerate = false;
        bool decided = false;
        Decide(m_rival, accelerate, decided);
        EXPECT_EQ(accelerate, row.accelerate);
        AICarTestAccess::SetCrashDecision(m_rival, true);
        Decide(m_rival, accelerate, decided);
        EXPECT_TRUE(accelerate);
        // Cleared so that the next row is decided by its threshold again.
        AICarTestAccess::SetCrashDecision(m_rival, false);
    }
}

TEST_F(AICarTest, TheTrackVehicleRollsAThirtyPercentCrashChance)
{
    TrackNPCCar vehicle(ModelSetup("char_KORVALE_low.bdae"));
    int32_t crashes = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        GameRandom::Seed(seed);
        // Draws of 0 to 29 crash. The vehicle has no target here, so no lead enters the chance.
        const bool expected = GameRandom::Next() % 100 < 30;
        GameRandom::Seed(seed);
        TrackNPCCarTestAccess::SetCrashTimer(vehicle, 5000.0f);
        vehicle.Update(StraightStep(vehicle, kStep, 1.0f));
        EXPECT_EQ(vehicle.GetCrashDecision(), expected) << seed;
        crashes += vehicle.GetCrashDecision() ? 1 : 0;
    }
    // Both outcomes must occur among the 60 seeds; otherwise the comparison above would have
    // tested only one side.
    EXPECT_GT(crashes, 0);
    EXPECT_LT(crashes, 60);
    vehicle.OnWallHit(false, vector3df(1.0f, 0.0f, 0.0f), kStep * 0.001f);
    EXPECT_FALSE(vehicle.GetCrashDecision());
    EXPECT_EQ(vehicle.GetCrashTimer(), 5000.0f);
}

TEST_F(AICarTest, ConstructionGivesTheOwnEventCharacterNameAndVolume)
{
    // The name is the text after "char_" up to the next underscore, or to the end when there is
    // none. That is why "char_VITTORAN.bdae" keeps its extension and "char_" alone gives an empty
    // name.
    const struct {
        const char* model;
        const char* character;
    } rows[] = {{"char_KORVALE_low.bdae", "KORVALE"},
                {"char_BRUNDT_", "BRUNDT"},
                {"char_VITTORAN", "VITTORAN"},
                {"char_VITTORAN.bdae", "VITTORAN.bdae"},
                {"char_", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.model);
        EXPECT_EQ(CharacterNameOfModel(row.model), row.character);
        // Built here, after SetUp has written the volumes, so that the constructors find 0.7 and
        // 0.4.
        AICar rival(ModelSetup(row.model));
        TrackNPCCar vehicle(ModelSetup(row.model));
        EXPECT_EQ(rival.GetCharacterName(), row.character);
        EXPECT_EQ(vehicle.GetCharacterName(), row.character);
        // dynamic_cast gives null for any other event type, so these two lines check the concrete
        // class each constructor installs.
        EXPECT_NE(dynamic_cast<AI_QTE*>(rival.GetQuickTimeEvent()), nullptr);
        EXPECT_NE(dynamic_cast<NPC_QTE*>(vehicle.GetQuickTimeEvent()), nullptr);
        EXPECT_FALSE(rival.GetTrackAnimator().IsSlowMotionEnabled());
        EXPECT_FALSE(vehicle.GetTrackAnimator().IsSlowMotionEnabled());
        EXPECT_FLOAT_EQ(rival.GetSoundVolume(), 0.7f);
        EXPECT_FLOAT_EQ(vehicle.GetSoundVolume(), 0.4f);
        EXPECT_EQ(rival.GetCrashTimer(), 0.0f);
        EXPECT_FALSE(rival.IsStuck());
    }
}

}  // namespace aicartest
