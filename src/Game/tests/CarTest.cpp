// The race car: its state after construction and reset, the accessors the
// race reads, the handling step's edge cases, and how a car with a faulty
// model or no maximum speed is reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/SuperGuide.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "NoJoysticks.h"
#include "SceneFilesFixture.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

// Reads and sets what the car keeps to itself.
struct CarCoreTestAccess {
    // Full and half extents are stored separately in the car, so a check has to cover both: a
    // changed width with a stale half would otherwise go unnoticed.
    struct Sizes {
        float width, length, halfWidth, halfLength;
    };
    static Sizes GetSizes(const Car& car) { return {car.m_width, car.m_length, car.m_halfWidth, car.m_halfLength}; }
    static tessel::core::vector3df GetShadowScale(const Car& car) { return car.m_shadowScale; }
    // Writes the four handling values straight into the car, past the options and the car record.
    // Speeds are in units per second and accelerations in units per second squared, so a row can
    // work out its expected number by hand.
    static void SetHandling(Car& car, float maxSpeed, float turnRadius, float acceleration, float deceleration)
    {
        car.m_maxSpeed = maxSpeed;
        car.m_turnRadius = turnRadius;
        car.m_acceleration = acceleration;
        car.m_deceleration = deceleration;
    }
    // Flips only the flag and leaves the boost speed, decay and hold time as they are. That lets a
    // test tell a boost that is merely stored from one that is running.
    static void SetQteBoostActive(Car& car, bool active) { car.m_qteBoostActive = active; }
};

namespace cartest {

using tessel::core::quaternion;
using tessel::core::vector3df;
using NodePtr = boost::intrusive_ptr<tessel::scene::ISceneNode>;

// One frame at sixty per second, in milliseconds: 1000 / 60. The car takes its times in
// milliseconds, which is why the expected values below multiply by 0.001 to get from rates per
// second to one step.
constexpr float kStep = 16.666668f;
// Degrees in one radian, 180 / pi. Dividing by it turns degrees into the radians that
// fromAngleAxis and the trigonometric functions take.
constexpr float kDegrees = 57.29577951308232f;

void ExpectNear(const vector3df& actual, const vector3df& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Equal as rotations: q and -q turn alike.
bool SameRotation(const quaternion& a, const quaternion& b, float tolerance = 1e-4f)
{
    return a.equals(b, tolerance) || a.equals(-b, tolerance);
}

// Both vectors must have unit length, because the dot product is taken as the cosine directly. The
// result is in radians from 0 to pi and carries no sign, so it gives the size of a turn but not
// its side.
float AngleBetween(const vector3df& a, const vector3df& b)
{
    // Rounding can push the dot product of two equal unit vectors slightly above 1, where acos
    // returns NaN; the clamp gives 0 instead.
    return std::acos(std::clamp(a.dotProduct(b), -1.0f, 1.0f));
}

// An element template record with the two fields the car reads.
std::vector<uint8_t> PieceTemplate(int32_t turnPercentage, int32_t keepSlope)
{
    // Zero-filled, so whatever else is read from the record comes out as 0. The vector owns the
    // bytes, and a test that passes data() to a car has to keep the vector alive while the car
    // uses the piece.
    std::vector<uint8_t> record(128, 0);
    // Stores the value low byte first, independent of the host's byte order: 100 becomes 100, 0,
    // 0, 0. The cast to unsigned comes before the shift so that a negative value also splits into
    // its plain bit pattern.
    const auto put = [&record](size_t offset, int32_t value) {
        for (size_t i = 0; i < 4; ++i) {
            record[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        }
    };
    // The two byte offsets have to match those at which the car reads these fields; a wrong one
    // would leave the car reading 0.
    put(72, turnPercentage);
    put(84, keepSlope);
    return record;
}

using gametest::NoJoysticks;

// The held bit alone, with the low bits at zero. Steering only needs a key that is down; the nitro
// test adds a count in the low bits because it depends on the change within the frame.
constexpr uint16_t kKeyDown = 0x8000;

// The singletons the car reaches (the data manager keeps its saves in the
// working folder) live in a folder of the test's own.
class CarTest : public ::testing::Test {
protected:
    // The old working folder is remembered before the switch, since TearDown has to return to it.
    // The options are set last and afresh for each test, because they are shared state that some
    // tests change.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        cartestoptions::SetDrivable();
    }
    // The singletons go first, while the working folder is still the temporary one, so anything
    // they write on the way out stays off the real working folder. The old folder is then restored
    // before m_folder is destroyed, which happens only after TearDown, so the process is no longer
    // standing in it.
    void TearDown() override
    {
        SceneCache::DeleteInstance();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        std::filesystem::current_path(m_previous);
    }

    // Built with the fixture, before SetUp runs, so its path already exists when the working
    // folder changes.
    zktest::TempFolder m_folder{"car"};
    std::filesystem::path m_previous;
};

// With a scene manager over the null driver: models are scene node trees.
class CarSceneTest : public CarTest {
protected:
    // A model with the named nodes ("Root" goes under "Body_Center" when
    // both are asked for), hung in the scene.
    NodePtr MakeModel(const std::vector<std::string>& names)
    {
        // The model itself is a plain empty node; the names of its children are what make it a
        // car. Leaving a name out of the list is how a test builds a faulty model.
        NodePtr model(new tessel::scene::CEmptySceneNode());
        model->setName("car_model");
        NodePtr body;
        for (const std::string& name : names) {
            // Postponed until after the loop, because its parent is the body node and that may
            // come later in the list.
            if (name == "Root") {
                continue;
            }
            NodePtr node(new tessel::scene::CEmptySceneNode());
            node->setName(name);
            // An uneven scale, so a test can tell that the car took it from this node and did not
            // fall back on 1, 1, 1, and that the axes were not swapped.
            if (name == "SHADOW") {
                node->setScale(vector3df(2.0f, 1.0f, 3.0f));
            }
            model->addChild(node.get());
            if (name == "Body_Center") {
                body = node;
            }
        }
        // "Root" asked for without "Body_Center" is left out altogether, since it has no parent to
        // hang under.
        if (body && std::find(names.begin(), names.end(), "Root") != names.end()) {
            NodePtr root(new tessel::scene::CEmptySceneNode());
            root->setName("Root");
            // Raised by 30 so that the position of this node differs from that of the model, which
            // lets a test see which of the two the car reports.
            root->setPosition(vector3df(0.0f, 30.0f, 0.0f));
            body->addChild(root.get());
        }
        // Attached last, once the tree is complete. The returned pointer lets the test inspect and
        // move the same node that the scene holds.
        m_scene.root()->addChild(model.get());
        return model;
    }
    // The list a sound model needs. The faulty-model cases each leave out one or more of these
    // names.
    static std::vector<std::string> FullModel()
    {
        return {"SHADOW", "Body_Center", "Root", "TIRE_FL", "TIRE_FR", "TIRE_BL", "TIRE_BR"};
    }

    // Destroyed with the fixture, after TearDown, so the scene is still there while the singletons
    // that hang nodes in it are being destroyed.
    scenetest::SceneFilesFixture m_scene;
};

// A sub-step on a straight road along +x, its lane at `pathPoint`.
CarStepInputs StepAlongX(const vector3df& pathPoint)
{
    // Tangent and forward are the same vector because the road is straight, and side, up and
    // tangent are at right angles to each other. Step time and event time are equal, so neither
    // clock runs slower than the other.
    CarStepInputs step;
    step.pathPoint = pathPoint;
    step.pathTangent = step.frameForward = vector3df(1.0f, 0.0f, 0.0f);
    step.side = vector3df(0.0f, 0.0f, 1.0f);
    step.up = vector3df(0.0f, 1.0f, 0.0f);
    step.stepTime = step.eventTime = kStep;
    return step;
}

// Three seconds at full throttle down that road, the lane 50 units ahead
// of the car (the acceleration curve starts gently).
void DriveAlongX(Car& car)
{
    // The first lane point is the origin, where a new car stands; the loop moves it ahead from
    // then on.
    CarStepInputs step = StepAlongX(vector3df());
    for (int i = 0; i < 180; ++i) {
        // The order matters: Update moves the car with the speed left by the previous pass,
        // Accelerate then raises it, and the lane point is taken from the position just reached. A
        // lane point left in place would soon be behind the car, and the car would turn round to
        // aim at it. 180 steps of 16.67 ms make the three seconds.
        car.Update(step);
        car.Accelerate(kStep);
        step.pathPoint = car.getPosition() + vector3df(50.0f, 0.0f, 0.0f);
    }
}

// The same table of checks runs on a new car and again on a car that was changed and then reset,
// so both ways of reaching the start state are held to the same values.
TEST_F(CarTest, ConstructionAndResetSetTheRaceStartState)
{
    cartestoptions::SetInt("Total Fuel", 120);
    // Draws two numbers to learn them, then seeds again so the car meets the same sequence.
    // Construction has to take the first as its lane seed and Reset the second, which also shows
    // that nothing else drew a number in between.
    GameRandom::Seed(4242);
    const int32_t firstSeed = GameRandom::Next();
    const int32_t secondSeed = GameRandom::Next();
    GameRandom::Seed(4242);
    Car car(3, 17, 0.25f);
    EXPECT_EQ(car.GetLaneSeed(), firstSeed);

    struct Row {
        const char* name;
        std::function<void(const Car&)> check;
    };
    // The checks take the car as an argument and capture nothing, so the table can be applied
    // again after the reset.
    const std::vector<Row> rows = {
        {"base rotation carries the forward axis onto +X",
         [](const Car& c) {
             ExpectNear(c.GetBaseRotation().rotateVect(vector3df(0.0f, 0.0f, 1.0f)), {1, 0, 0});
         }},
        {"fuel is the maximum fuel",
         [](const Car& c) {
             EXPECT_FLOAT_EQ(c.GetMaxFuel(), 120.0f);
             EXPECT_FLOAT_EQ(c.GetFuel(), c.GetMaxFuel());
         }},
        {"nitro HUD cooling down and dirty",
         [](const Car& c) {
             EXPECT_EQ(c.GetNitroHudState(), Car::kNitroCoolDown);
             EXPECT_TRUE(c.IsNitroHudDirty());
             EXPECT_FALSE(c.IsNitroActive());
             EXPECT_FALSE(c.HasNitroEnded());
             EXPECT_FLOAT_EQ(c.GetNitroElapsedTime(), 100000.0f);
         }},
        {"look-ahead time and scale",
         [](const Car& c) {
             EXPECT_FLOAT_EQ(c.GetLookAheadTime(), 251.0f);
             EXPECT_FLOAT_EQ(c.GetLookAheadScale(), 1.0f);
         }},
        {"sizes",
         [](const Car& c) {
             const CarCoreTestAccess::Sizes sizes = CarCoreTestAccess::GetSizes(c);
             EXPECT_FLOAT_EQ(sizes.width, 105.0f);
             EXPECT_FLOAT_EQ(sizes.length, 195.0f);
             EXPECT_FLOAT_EQ(sizes.halfWidth, 52.5f);
             EXPECT_FLOAT_EQ(sizes.halfLength, 97.5f);
         }},
        {"current clip matches none", [](const Car& c) { EXPECT_EQ(c.GetCurrentAnimation(), std::string(1, '\xff')); }},
        {"place on the path",
         [](const Car& c) {
             EXPECT_EQ(c.GetPathId(), 3);
             EXPECT_EQ(c.GetWaypointIndex(), 17);
             EXPECT_FLOAT_EQ(c.GetLaneOffset(), 0.25f);
         }},
        {"race start",
         [](const Car& c) {
             EXPECT_EQ(c.GetLaps(), 0);
             EXPECT_TRUE(c.IsLapCrossingArmed());
             EXPECT_TRUE(c.IsOnTrack());
             EXPECT_EQ(c.GetRaceEvent(), Car::kEventNone);
             EXPECT_EQ(c.GetStraightState(), 0);
             EXPECT_FLOAT_EQ(c.GetSpeed(), 0.0f);
             EXPECT_FLOAT_EQ(c.GetSpeedFloor(), 0.0f);
             EXPECT_FALSE(c.IsAccelerating());
             EXPECT_FLOAT_EQ(c.GetTimeSinceWallContact(), 1.0f);
             EXPECT_FLOAT_EQ(c.GetSteeringAngle(), 0.0f);
             EXPECT_FLOAT_EQ(c.GetWheelSpinAngle(), 0.0f);
             EXPECT_FALSE(c.HasShortAim());
             EXPECT_TRUE(c.IsRaceTimerRunning());
             EXPECT_FLOAT_EQ(c.GetLapTime(), 0.0f);
             EXPECT_FLOAT_EQ(c.GetRaceTime(), 0.0f);
             EXPECT_FLOAT_EQ(c.GetLastLapTime(), 0.0f);
             EXPECT_EQ(c.GetDriftLookAhead(), 0);
             EXPECT_NE(c.GetQuickTimeEvent(), nullptr);
             EXPECT_NE(c.GetGuide(), nullptr);
             EXPECT_FALSE(c.IsInTrackAnimation());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(car);
    }

    // A race driven for a while, then reset.
    cartestoptions::SetInt("Total Fuel", 100);
    // Kept for comparison: Reset must leave the base rotation exactly as construction made it.
    const quaternion base = car.GetBaseRotation();
    // The maximum speed belongs to the car and not to the race, so this value has to survive the
    // reset. The values set below, from speed to heading, are given something other than their
    // start value, so a field that Reset forgot would fail its row.
    car.SetMaxSpeed(1234.0f);
    car.SetSpeed(900.0f);
    car.SetSpeedFloor(50.0f);
    car.SetLaps(2);
    car.SetLapCrossingArmed(false);
    car.SetOnTrack(false);
    car.SetRaceEvent(Car::kEventWallHit);
    car.SetStraightState(1);
    car.SetShortAim(true);
    car.SetLookAheadTime(10.0f);
    car.SetLookAheadScale(0.0f);
    car.AddRaceTime(12.5f);
    car.SetLastLapTime(3.0f);
    car.StopRaceTimer();
    car.SetTimeSinceWallContact(0.0f);
    car.SetFuel(3.0f);
    car.PlayAnimation("accelerate", false);
    car.Accelerate(kStep);
    car.SetHeading(vector3df(0.0f, 0.0f, 1.0f));
    car.Reset();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("after reset: ") + row.name);
        // The row expects the 120 that was set before construction. The option has since been
        // changed to 100, so the reset car must show 100, which proves that Reset reads the option
        // again.
        if (std::string(row.name) == "fuel is the maximum fuel") {
            EXPECT_FLOAT_EQ(car.GetMaxFuel(), 100.0f);
            EXPECT_FLOAT_EQ(car.GetFuel(), 100.0f);
            continue;
        }
        row.check(car);
    }
    // The reset car gets a new lane seed, the next number of the sequence, and does not keep the
    // old one.
    EXPECT_EQ(car.GetLaneSeed(), secondSeed);
    EXPECT_FLOAT_EQ(car.GetMaxSpeed(), 1234.0f);
    EXPECT_TRUE(car.GetBaseRotation() == base);
    // The heading was +Z just before the reset; it returns to +X, the direction the base rotation
    // gives the forward axis.
    ExpectNear(car.GetHeading(), {1, 0, 0});
    ExpectNear(car.GetUp(), {0, 1, 0});
}

// A lap line lies 32 waypoints into path 0, so a car that has not finished a lap and stands on
// waypoints 0 to 31 counts as being at the end of the path, not at its start.
TEST_F(CarTest, RaceProgressCountsTheFirstWaypointsAsTheLapsEndAndStopsAtOne)
{
    // Without a path 0 a lap is the 32 waypoints alone.
    {
        // Nothing has been loaded yet, so the path has no waypoints and the sum is (10 + 0) / (0 +
        // 32). This block has to stay ahead of the loading below.
        Car car(0, 10, 0.0f);
        EXPECT_FLOAT_EQ(car.GetRaceProgress(0), 10.0f / 32.0f);
    }

    zktest::TempFolder fixtures("car-progress");
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + fixtures.Path() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string error;
    ASSERT_TRUE(TrackFile::LoadFile(fixtures / "rectangle.trk", *TycoonObjectManager::GetInstance(), error)) << error;
    // The race paths are made from the loaded track, so this must follow LoadFile; before it the
    // waypoint count could not be asked for.
    DataManager::GetInstance()->BuildRacePaths();
    const int32_t count = DataManager::GetInstance()->GetRacePathWaypointCount(0);
    // Keeps waypoints 10, 31, 32 and the last one apart, so each case tests its own side of the
    // lap line.
    ASSERT_GT(count, 40);
    // The lap length includes the 32 waypoints counted a second time. With 100 waypoints it is
    // 132: waypoint 10 gives 110 / 132 = 0.83, waypoint 32 gives 32 / 132 = 0.24, and waypoint 31,
    // the furthest, gives 131 / 132, still below 1.
    const float lap = static_cast<float>(count + 32);

    struct Case {
        int32_t waypoint;
        int32_t laps;
        float expected;
    };
    const Case cases[] = {
        {10, 0, (10.0f + count) / lap},  // before the lap line: the end of the lap
        {31, 0, (31.0f + count) / lap},  //
        {32, 0, 32.0f / lap},            // the lap proper
        {count - 1, 0, (count - 1.0f) / lap},
        {10, 1, 1.0f},  // never above 1
        {count - 1, 3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypoint);
        Car car(0, c.waypoint, 0.0f);
        const float progress = car.GetRaceProgress(c.laps);
        EXPECT_FLOAT_EQ(progress, c.expected);
        EXPECT_LE(progress, 1.0f);
    }
}

TEST_F(CarTest, TheEffectiveSpeedAddsTheQuickTimeBoostOnlyWhileItRuns)
{
    Car car(0, 0, 0.0f);
    car.SetSpeed(500.0f);
    // Stores a boost of 300 without starting it, so the effective speed stays at 500. Once the
    // flag is on, it is 500 + 300 = 800, while the plain speed is not touched.
    car.SetQteBoost(300.0f, 150.0f, 1.0f);
    EXPECT_FLOAT_EQ(car.GetEffectiveSpeed(), 500.0f);
    CarCoreTestAccess::SetQteBoostActive(car, true);
    EXPECT_FLOAT_EQ(car.GetEffectiveSpeed(), 800.0f);
}

// The handling step's edge cases, each on a fresh car without a model that
// stands at the origin heading +Z, 1000 units per second at most, the path
// running along +X with up +Y.
TEST_F(CarTest, HandlingEdgeCases)
{
    // The heading +Z and the path +X are a quarter turn apart. That is far more than a limited
    // turn can cover in one step, so the angle turned shows the limit itself and not the distance
    // to the aim.
    const vector3df up(0.0f, 1.0f, 0.0f);
    const vector3df alongX(1.0f, 0.0f, 0.0f);
    const vector3df sideOfX(0.0f, 0.0f, 1.0f);
    const vector3df pathPoint(100.0f, 0.0f, 0.0f);

    // The heading one motion step leaves on a car at `speed`.
    const auto turned = [&](Car& car, float speed) {
        car.SetSpeed(speed);
        car.UpdateMotion(pathPoint, alongX, sideOfX, up, kStep);
        return car.GetHeading();
    };

    struct Row {
        const char* name;
        std::function<void(Car&)> run;
    };
    const Row rows[] = {
        {"the heading snaps to the aim at speed 0",
         [&](Car& car) {
             // A turn radius this small makes the limited turn almost nothing. Only a snap past
             // the limit can bring the heading all the way to +X in one step.
             CarCoreTestAccess::SetHandling(car, 1000.0f, 0.0001f, 800.0f, 600.0f);
             ExpectNear(turned(car, 0.0f), alongX);
             // In degrees: the quarter turn from +Z to +X made in this one step.
             EXPECT_NEAR(car.GetSteeringAngle(), 90.0f, 1e-3f);
         }},
        {"the quick-time boost turns without limit",
         [&](Car& car) {
             CarCoreTestAccess::SetHandling(car, 1000.0f, 0.0001f, 800.0f, 600.0f);
             CarCoreTestAccess::SetQteBoostActive(car, true);
             ExpectNear(turned(car, 500.0f), alongX);
             CarCoreTestAccess::SetQteBoostActive(car, false);
             car.SetHeading(sideOfX);
             // The whole way is pi / 2, about 1.571, so more than 1.5 left means the car has
             // hardly turned, and the full turn above came from the boost.
             EXPECT_GT(AngleBetween(turned(car, 500.0f), alongX), 1.5f) << "without it the turn is limited";
         }},
        {"the first acceleration step adds exactly 10, then the curve",
         [&](Car& car) {
             // With an acceleration of 0 the curve adds nothing, which leaves the fixed 10 alone
             // and allows an exact comparison.
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 0.0f, 600.0f);
             car.Accelerate(kStep);
             EXPECT_EQ(car.GetSpeed(), 10.0f);
             EXPECT_TRUE(car.IsAccelerating());
             EXPECT_EQ(car.GetAccelerationStartSpeed(), 0.0f);
             EXPECT_EQ(car.GetCurrentAnimation(), "accelerate");
             // A second car, because the fixed 10 is given only on the first step of an
             // acceleration and the first car has already used it.
             Car other(0, 0, 0.0f);
             CarCoreTestAccess::SetHandling(other, 1000.0f, 1.0f, 800.0f, 600.0f);
             other.Accelerate(kStep);
             // The curve is read after the 10 has been added: s = 0.01, 2s - 1 = -0.98, so the
             // curve is 1 - 0.9604 = 0.0396 and the step adds 0.0396 x 800 x 0.016667 = 0.528,
             // giving 10.528. At speed 0 the curve is 0, so without the fixed 10 a standing car
             // would never start.
             const float s = 10.0f / 1000.0f;
             const float curve = 1.0f - (2.0f * s - 1.0f) * (2.0f * s - 1.0f);
             EXPECT_FLOAT_EQ(other.GetSpeed(), 10.0f + curve * 800.0f * kStep * 0.001f);
         }},
        {"at the maximum speed the curve adds 0",
         [&](Car& car) {
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 800.0f, 600.0f);
             // This first step begins the acceleration and records 500 as its start speed. The
             // step at 1000 therefore gets no fixed 10, and with s = 1 the curve is 1 - 1 = 0, so
             // the speed does not move.
             car.SetSpeed(500.0f);
             car.Accelerate(kStep);
             EXPECT_FLOAT_EQ(car.GetAccelerationStartSpeed(), 500.0f);
             car.SetSpeed(1000.0f);
             car.Accelerate(kStep);
             EXPECT_FLOAT_EQ(car.GetSpeed(), 1000.0f);
         }},
        {"the turn percentage enters twice",
         [&](Car& car) {
             // Only the percentage differs between the two records; the slope field is 1 in both,
             // so it cannot explain a difference in the turn.
             const std::vector<uint8_t> full = PieceTemplate(100, 1);
             const std::vector<uint8_t> half = PieceTemplate(50, 1);
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 800.0f, 600.0f);
             car.SetCurrentPiece(full.data());
             const float fullTurn = AngleBetween(turned(car, 500.0f), sideOfX);
             // At half the maximum speed and a turn radius of 1 the car turns 1.5 radians per
             // second, which is 0.025 in one step.
             EXPECT_NEAR(fullTurn, 1.5f * kStep * 0.001f, 1e-5f);
             car.SetHeading(sideOfX);
             car.SetCurrentPiece(half.data());
             // A percentage of 50 gives 0.5 x 0.5 = 0.25 of the full turn, about 0.00625. A factor
             // applied once would give 0.0125 and fail.
             EXPECT_NEAR(AngleBetween(turned(car, 500.0f), sideOfX), 0.25f * fullTurn, 1e-5f);
         }},
        {"the steering keys double the turn toward their side only",
         [&](Car& car) {
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 800.0f, 600.0f);
             // The turn with no key held, the measure for both keys below.
             const float plain = AngleBetween(turned(car, 500.0f), sideOfX);
             // Heading +Z toward +X turns about +Y: the first side's key.
             car.SetHeading(sideOfX);
             car.SetSteeringKey(Car::kSteerOneSide);
             EXPECT_NEAR(AngleBetween(turned(car, 500.0f), sideOfX), 2.0f * plain, 1e-5f);
             car.SetHeading(sideOfX);
             car.SetSteeringKey(Car::kSteerOtherSide);
             // A key held against the turn leaves it at its plain size; it neither halves nor
             // reverses it.
             EXPECT_NEAR(AngleBetween(turned(car, 500.0f), sideOfX), plain, 1e-5f);
             ExpectNear(car.GetTurnAxisSide(), sideOfX);
         }},
        {"a wide road divides the turn by the drift and triples deceleration",
         [&](Car& car) {
             // The option is shared and outlives this row's car, so the row puts it back to 2 at
             // its end; the rows that follow would otherwise run with 4.
             cartestoptions::SetFloat("Wider Road Drift", 4.0f);
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 800.0f, 300.0f);
             const float narrow = AngleBetween(turned(car, 500.0f), sideOfX);
             car.SetHeading(sideOfX);
             car.SetOnWideRoad(true);
             EXPECT_NEAR(AngleBetween(turned(car, 500.0f), sideOfX), narrow / 4.0f, 1e-5f);
             // The turn divides but the deceleration multiplies: 300 becomes 900 per second, so
             // one step takes 15 and leaves 485. On the narrow road the same step takes 5 and
             // leaves 495.
             car.SetSpeed(500.0f);
             car.Decelerate(kStep, false);
             EXPECT_FLOAT_EQ(car.GetSpeed(), 500.0f - 900.0f * kStep * 0.001f);
             car.SetOnWideRoad(false);
             car.SetSpeed(500.0f);
             car.Decelerate(kStep, false);
             EXPECT_FLOAT_EQ(car.GetSpeed(), 500.0f - 300.0f * kStep * 0.001f);
             cartestoptions::SetFloat("Wider Road Drift", 2.0f);
         }},
        {"a wall hit below the minimum collision speed keeps the speed",
         [&](Car& car) {
             car.LoadTunables();  // minimum collision speed 0.25 of 1500
             // The minimum is 0.25 x 1500 = 375, so 300 lies below it. The hit still counts as a
             // collision, resets the contact time and raises the event; only the speed is spared.
             car.SetSpeed(300.0f);
             car.SetHeading(alongX);
             car.OnWallHit(true, vector3df(0.0f, 0.0f, -1.0f), 0.016f);
             EXPECT_FLOAT_EQ(car.GetSpeed(), 300.0f);
             EXPECT_TRUE(car.IsInCollision());
             EXPECT_FALSE(car.IsCrashed());
             EXPECT_FLOAT_EQ(car.GetTimeSinceWallContact(), 0.0f);
             EXPECT_EQ(car.GetRaceEvent(), Car::kEventWallHit);
             ExpectNear(car.GetHeading(), {0, 0, -1});  // turned along the wall
             // The same wall on the other side leaves the heading.
             car.SetHeading(alongX);
             car.OnWallHit(false, vector3df(0.0f, 0.0f, -1.0f), 0.016f);
             ExpectNear(car.GetHeading(), alongX);
             // Above it the slide takes speed; above the crash threshold the
             // crash speed holds.
             car.SetSpeed(1000.0f);
             car.OnWallHit(false, alongX, 0.5f);
             // The last argument is a time in seconds, and the slide costs 400 per second: 1000 -
             // 200 = 800.
             EXPECT_FLOAT_EQ(car.GetSpeed(), 1000.0f - 400.0f * 0.5f);
             car.SetSpeed(1450.0f);
             car.OnWallHit(true, alongX, 0.5f);
             EXPECT_TRUE(car.IsCrashed());
             EXPECT_EQ(car.GetCurrentAnimation(), "side_hit_a_wall_right");
             // The slide alone would leave 1450 - 200 = 1250, so 750 can only come from the crash
             // speed, half of the car's 1500.
             EXPECT_FLOAT_EQ(car.GetSpeed(), 1500.0f * 0.5f);
         }},
        {"the speed floor holds, and a floor above the speed accelerates",
         [&](Car& car) {
             // A deceleration of 3000 takes 50 in one step. From 100 that would end at 50, under
             // the floor of 90, so the result shows the floor and not the subtraction.
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 800.0f, 3000.0f);
             car.SetSpeed(100.0f);
             car.SetSpeedFloor(90.0f);
             car.Decelerate(kStep, false);
             EXPECT_FLOAT_EQ(car.GetSpeed(), 90.0f);
             car.SetSpeed(50.0f);
             car.SetSpeedFloor(200.0f);
             car.Decelerate(kStep, false);
             // Decelerate turns into an acceleration here: the fixed 10 brings 50 to 60 and the
             // curve adds about 3 more. Being above 60 shows that the whole acceleration step ran.
             EXPECT_GT(car.GetSpeed(), 60.0f);
             EXPECT_TRUE(car.IsAccelerating());
             // Above the maximum too: the speed is kept, not bounced between
             // the two.
             car.SetSpeed(1100.0f);
             car.SetSpeedFloor(1200.0f);
             car.Decelerate(kStep, false);
             EXPECT_FLOAT_EQ(car.GetSpeed(), 1100.0f);
         }},
        {"a quick-time slow-down spreads the excess speed over the time",
         [&](Car& car) {
             CarCoreTestAccess::SetHandling(car, 1000.0f, 1.0f, 800.0f, 300.0f);
             car.SetSpeed(1500.0f);
             // At 1500 the excess over the maximum is 500. The speed is then set below the maximum
             // and the slow-down requested again, now with no excess to spread.
             car.SetQteSlowdown(2.0f);
             car.SetSpeed(800.0f);
             car.SetQteSlowdown(2.0f);
             car.Decelerate(kStep, false);
             // The ordinary 300 per second applies, 800 - 5 = 795, so nothing is left over from
             // the first request.
             EXPECT_FLOAT_EQ(car.GetSpeed(), 800.0f - 300.0f * kStep * 0.001f);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh car for each row, so speed, floor, keys and flags cannot leak from one row to
        // the next; only the shared options can.
        Car car(0, 0, 0.0f);
        car.SetHeading(sideOfX);
        row.run(car);
    }
}

TEST_F(CarTest, TheKeysSteer)
{
    // The car is not handed the keyboard by this test, so the manager has to exist for as long as
    // HandleInput is called.
    zkf::InputManager input{std::make_unique<NoJoysticks>()};
    zkf::Keyboard* keyboard = input.GetKeyboard(0);
    ASSERT_NE(keyboard, nullptr);
    struct Case {
        int key;
        int32_t steering;
    };
    // Two keys lead to each side. Key 12 is down in its case but steers nowhere, and -1 matches no
    // key, which gives the case with all five up.
    const Case cases[] = {
        {37, Car::kSteerOtherSide}, {13, Car::kSteerOtherSide}, {39, Car::kSteerOneSide},
        {10, Car::kSteerOneSide},   {12, Car::kSteerNone},      {-1, Car::kSteerNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        for (int key : {37, 13, 39, 10, 12}) {
            // Writes all five keys each time, so the key of the previous case is released as well.
            keyboard->GetButton(key).mState = key == c.key ? kKeyDown : 0;
        }
        Car car(0, 0, 0.0f);
        // Both start as true and there is no tracker, so the checks below show that HandleInput
        // clears stale touch state itself.
        bool touched = true;
        bool justTouched = true;
        TouchGesture gesture;
        car.HandleInput(touched, justTouched, vector3df(), gesture, nullptr);
        EXPECT_EQ(car.GetSteeringKey(), c.steering);
        EXPECT_FALSE(touched);
        EXPECT_FALSE(justTouched);
        EXPECT_EQ(gesture.type, TouchGesture::kNone);
    }
    // Both sides held: the other side wins.
    keyboard->GetButton(37).mState = kKeyDown;
    keyboard->GetButton(39).mState = kKeyDown;
    Car both(0, 0, 0.0f);
    bool touched = false;
    bool justTouched = false;
    TouchGesture gesture;
    both.HandleInput(touched, justTouched, vector3df(), gesture, nullptr);
    EXPECT_EQ(both.GetSteeringKey(), Car::kSteerOtherSide);
    keyboard->GetButton(37).mState = 0;
    keyboard->GetButton(39).mState = 0;
}

// Key 11 pressed asks for nitro, released stops it; the press counts of the
// button word say which happened this frame.
TEST_F(CarTest, KeyElevenStartsAndStopsNitro)
{
    zkf::InputManager input{std::make_unique<NoJoysticks>()};
    zkf::Keyboard* keyboard = input.GetKeyboard(0);
    ASSERT_NE(keyboard, nullptr);
    const auto press = [keyboard](uint16_t state) { keyboard->GetButton(11).mState = state; };
    // Down now, with one change in this frame: a fresh press. The word below has the key down at
    // the start of the frame and one change but no held bit, which is a release.
    const uint16_t pressed = zkf::SimpleButton::DOWN | 1;
    const uint16_t released = zkf::SimpleButton::DOWN_AT_START | 1;
    Car car(0, 0, 0.0f);
    bool touched = false;
    bool justTouched = false;
    TouchGesture gesture;
    car.LoadTunables();
    car.SetFuel(0.0f);
    press(pressed);
    car.HandleInput(touched, justTouched, vector3df(), gesture, nullptr);
    // Asking with no fuel starts nothing, but the HUD state changes to refused, so the press was
    // noticed and not ignored.
    EXPECT_FALSE(car.IsNitroActive());
    EXPECT_EQ(car.GetNitroHudState(), Car::kNitroRefused) << "an empty tank refuses";

    // A second car with its tank full, because the first has been emptied and already shows a
    // refusal.
    Car full(0, 0, 0.0f);
    full.LoadTunables();
    // Past the cooldown and the wall-contact delay of a new car.
    full.BurnFuel(5000.0f);
    full.SetTimeSinceWallContact(10.0f);
    press(pressed);
    full.HandleInput(touched, justTouched, vector3df(), gesture, nullptr);
    EXPECT_TRUE(full.IsNitroActive());
    full.BurnFuel(2000.0f);  // past the minimum time
    press(released);
    full.HandleInput(touched, justTouched, vector3df(), gesture, nullptr);
    EXPECT_FALSE(full.IsNitroActive());
    // A car whose nitro never started is inactive too; this flag is what tells a stop from that.
    EXPECT_TRUE(full.HasNitroEnded());
    press(0);
}

// The quick-time boost holds for its hold time, then loses decay x event
// time x step time x 0.001 a sub-step, and ends with its flame at 0.
TEST_F(CarTest, TheQuickTimeBoostHoldsThenDecays)
{
    Car car(0, 0, 0.0f);
    // The integer division gives 150, not 150.5, which makes the loss per step a whole 15. The
    // hold time of 0.02 is in seconds while the steps are in milliseconds, so it lasts two steps
    // of 10.
    car.SetQteBoost(301.0f, static_cast<float>(301 / 2), 0.02f);
    car.StartQteBoost();
    ASSERT_TRUE(car.IsQteBoostActive());
    EXPECT_TRUE(car.GetCarEffects().IsQteBoostFlameOn());
    CarStepInputs step;
    step.pathPoint = vector3df(0, 0, 100);
    step.pathTangent = vector3df(0, 0, 1);
    step.frameForward = vector3df(0, 0, 1);
    step.side = vector3df(1, 0, 0);
    step.up = vector3df(0, 1, 0);
    step.stepTime = 10.0f;
    step.eventTime = 10.0f;
    car.Update(step);  // hold time 0.02 - 0.01
    EXPECT_FLOAT_EQ(car.GetQteBoostHoldTime(), 0.01f);
    EXPECT_FLOAT_EQ(car.GetQteBoostSpeed(), 301.0f);
    car.Update(step);  // hold time clamped at 0
    EXPECT_FLOAT_EQ(car.GetQteBoostHoldTime(), 0.0f);
    // Decay begins only in the step after the hold time has reached 0; the step that used up the
    // hold still ran at the full 301.
    car.Update(step);  // decays by 150 x 10 x 10 x 0.001 = 15
    EXPECT_FLOAT_EQ(car.GetQteBoostSpeed(), 286.0f);
    EXPECT_FLOAT_EQ(car.GetEffectiveSpeed(), car.GetSpeed() + 286.0f);
    // At 15 a step the remaining 286 are gone after about 20 steps. The bound of 30 keeps a boost
    // that never ends from hanging the test, and the check after the loop then fails.
    for (int i = 0; i < 30 && car.IsQteBoostActive(); ++i) {
        car.Update(step);
    }
    EXPECT_FALSE(car.IsQteBoostActive());
    EXPECT_FALSE(car.GetCarEffects().IsQteBoostFlameOn());
    EXPECT_FLOAT_EQ(car.GetEffectiveSpeed(), car.GetSpeed());
}

TEST_F(CarSceneTest, TiresTurnWithTheSpinAndSteerAboveThreeHundred)
{
    NodePtr model = MakeModel(FullModel());
    CarSetup setup;
    setup.model = model;
    setup.name = "KORVALE";
    // Must exist before the car, because the model is checked during construction and a report
    // made then would otherwise be missed.
    zktest::AssertRecorder asserts;
    Car car(setup);
    EXPECT_EQ(asserts.Count(), 0);
    ExpectNear(CarCoreTestAccess::GetShadowScale(car), {2, 1, 3});
    // The guide hangs under the map's root node in the scene.
    ASSERT_NE(car.GetGuide(), nullptr);
    ASSERT_NE(TycoonMapManager::GetInstance()->GetMapRootNode(), nullptr);
    EXPECT_EQ(car.GetGuide()->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    EXPECT_EQ(TycoonMapManager::GetInstance()->GetMapRootNode()->getParent(), m_scene.root());
    // A quarter turn about the vertical at construction.
    EXPECT_TRUE(SameRotation(model->getRotation(),
                             quaternion().fromAngleAxis(0.5f * 3.14159265f, vector3df(0.0f, 1.0f, 0.0f))));

    // The road bends 10 degrees away from the car's forward axis, toward -Z. The tires are
    // expected to follow with -10 degrees about their own Z axis.
    const float tenDegrees = 10.0f / kDegrees;
    const vector3df forward(1.0f, 0.0f, 0.0f);
    const vector3df tangent(std::cos(tenDegrees), 0.0f, -std::sin(tenDegrees));
    // The tires' resting rotation. 0.707 is rounded, so the products below are not quite of unit
    // length; the tolerance of 1e-3 covers that.
    const quaternion rest(0.0f, 0.0f, -0.707f, 0.707f);
    struct Case {
        float speed;
        // The steer angle (degrees about Z) expected.
        float steer;
    };
    // 300 itself does not steer yet; the speed has to be above it. The last case repeats 1000 to
    // show that the steer angle is set anew each step, staying at -10 and not growing to -20.
    const Case cases[] = {{0.0f, 0.0f}, {300.0f, 0.0f}, {1000.0f, -10.0f}, {1000.0f, -10.0f}};
    float spin = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        car.SetSpeed(c.speed);
        car.UpdateTires(forward, tangent, kStep);
        // The spin adds up over the cases, in degrees: 0, then 5, then about 21.7, then about
        // 38.3.
        spin += c.speed * kStep * 0.001f;
        EXPECT_NEAR(car.GetWheelSpinAngle(), spin, 1e-3f);
        // Rotations do not commute, so the order is part of what is tested: rest first, then
        // steer, then spin.
        const quaternion expected = rest * quaternion().fromAngleAxis(c.steer / kDegrees, vector3df(0.0f, 0.0f, 1.0f)) *
                                    quaternion().fromAngleAxis(spin / kDegrees, vector3df(1.0f, 0.0f, 0.0f));
        // Each listed tire is held to the same rotation, steer angle included.
        for (const char* tire : Car::kTireNodes) {
            SCOPED_TRACE(tire);
            EXPECT_TRUE(SameRotation(model->getSceneNodeFromName(tire)->getRotation(), expected, 1e-3f));
        }
    }
    // The world position is the "Root" node's under the body centre.
    model->setPosition(vector3df(100.0f, 0.0f, 0.0f));
    // World positions are worked out from the tree and kept, so they have to be refreshed after
    // the move before they are read.
    model->updateAbsolutePositionRecursive(true, true);
    // 100 comes from the model and 30 from the "Root" node; the model's quarter turn about the
    // vertical leaves the height as it is.
    ExpectNear(car.getAbsolutePosition(), {100, 30, 0}, 1e-3f);
}

TEST_F(CarSceneTest, AModelWithoutARequiredNodeIsReportedOnceAndStillDrives)
{
    struct Case {
        const char* name;
        std::vector<std::string> nodes;
        const char* missing;
    };
    // The names are expected in one report, separated by commas. In the last case "Root" does not
    // appear between "Body_Center" and the tires: it is looked for under the body, and there is
    // none.
    const Case cases[] = {
        {"no tires", {"SHADOW", "Body_Center", "Root"}, "TIRE_FL, TIRE_FR, TIRE_BL, TIRE_BR"},
        {"no shadow", {"Body_Center", "Root", "TIRE_FL", "TIRE_FR", "TIRE_BL", "TIRE_BR"}, "SHADOW"},
        {"no root under the body", {"SHADOW", "Body_Center", "TIRE_FL", "TIRE_FR", "TIRE_BL", "TIRE_BR"}, "Root"},
        {"nothing", {}, "SHADOW, Body_Center, TIRE_FL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the count starts at 0 and the report of an earlier
        // model is not counted again.
        zktest::AssertRecorder asserts;
        CarSetup setup;
        setup.model = MakeModel(c.nodes);
        Car car(setup);
        EXPECT_EQ(asserts.Count(), 1);
        EXPECT_TRUE(asserts.Saw(c.missing)) << asserts.Last();
        DriveAlongX(car);
        EXPECT_GT(car.getPosition().X, 100.0f);
        // Still one after 180 steps: the report comes from construction, and driving with the node
        // absent adds none.
        EXPECT_EQ(asserts.Count(), 1);
    }
}

TEST_F(CarTest, ACarWithoutAModelReportsNothingAndDrives)
{
    // Having no model at all is a valid state, unlike having an incomplete one, so the count must
    // stay at 0.
    zktest::AssertRecorder asserts;
    Car car(0, 0, 0.0f);
    DriveAlongX(car);
    EXPECT_GT(car.getPosition().X, 100.0f);
    EXPECT_EQ(asserts.Count(), 0);
}

TEST_F(CarTest, NoMaximumSpeedIsReportedOnceAndTheCarStays)
{
    struct Case {
        const char* name;
        bool fromOptions;
    };
    // The maximum speed can come from two places. With the override on it is the option, set to 0;
    // with it off it is the car record, which this car does not have. Both must end in the same
    // report.
    for (const Case& c : {Case{"options", true}, Case{"car record", false}}) {
        SCOPED_TRACE(c.name);
        cartestoptions::SetBool("Override Rivozer", c.fromOptions);
        cartestoptions::SetInt("Max_Speed", 0);
        zktest::AssertRecorder asserts;
        Car car(0, 0, 0.0f);  // no car record: the stats stay 0
        // With a speed of 300 a car that did move would cover 5 units a step, 50 in all, so the
        // unchanged position below means something.
        car.SetSpeed(300.0f);
        const CarStepInputs step = StepAlongX(vector3df(500.0f, 0.0f, 0.0f));
        for (int i = 0; i < 10; ++i) {
            car.Update(step);
            car.Accelerate(kStep);
            // Drives, accelerates and hits a wall in turn, because formulas that divide by the
            // maximum speed would yield NaN or infinity at 0, and that would spread into speed and
            // heading.
            car.OnWallHit(true, vector3df(1.0f, 0.0f, 0.0f), 0.016f);
        }
        // Thirty calls have met the missing maximum by now, yet it is reported once and not on
        // each step.
        EXPECT_EQ(asserts.Count(), 1);
        EXPECT_TRUE(asserts.Saw("no maximum speed")) << asserts.Last();
        ExpectNear(car.getPosition(), {0, 0, 0});
        EXPECT_FALSE(std::isnan(car.GetSpeed()));
        EXPECT_FALSE(std::isnan(car.GetHeading().X));
        EXPECT_LE(car.GetSpeed(), 300.0f);
    }
    // Undoes the zero maximum and the override, which live in shared options and would otherwise
    // outlast this test.
    cartestoptions::SetDrivable();
}

// The touch search looks at the 100 waypoints after the car's on its own
// path, wrapping round the path's end.
TEST_F(CarTest, TheTouchSearchWrapsRoundTheCarsOwnPath)
{
    zktest::TempFolder fixtures("car-touch");
    const zktest::CommandOutcome made =
        zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + fixtures.Path() + "' 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string error;
    ASSERT_TRUE(TrackFile::LoadFile(fixtures / "branch.trk", *TycoonObjectManager::GetInstance(), error)) << error;
    DataManager::GetInstance()->BuildRacePaths();
    const RacePath* trunk = DataManager::GetInstance()->GetRacePath(0);
    const RacePath* branch = DataManager::GetInstance()->GetRacePath(2);
    ASSERT_NE(trunk, nullptr);
    ASSERT_NE(branch, nullptr);
    // Leaves room for waypoints 2, 3 and 7 and for the pair at the end, so the three cases do not
    // fall on each other.
    ASSERT_GT(branch->GetCount(), 10);

    TouchTracker tracker;
    tracker.OnTouch(0.0f, TouchTracker::kBegan, 1, 10, 10);
    // The tracker turns the queued touch into flags and a gesture only here, so it has to run
    // before a car reads them.
    tracker.Update(0.0f);
    ASSERT_TRUE((tracker.GetFlags() & TouchTracker::kTouched) != 0);
    // The finger's first gesture is handed over once.
    {
        // Runs before the cases below because they share the tracker: this call takes the first
        // gesture away, and the cases then see only a finger that is still down.
        Car car(2, 0, 0.0f);
        bool touched = false;
        bool justTouched = false;
        TouchGesture gesture;
        car.HandleInput(touched, justTouched, vector3df(), gesture, &tracker);
        EXPECT_TRUE(touched);
        EXPECT_TRUE(justTouched);
        EXPECT_EQ(gesture.type, TouchGesture::kFirstDown);
        EXPECT_FALSE(tracker.HasGesture());
    }

    // The touch lies 5 units above a waypoint of the car's path; the reach
    // grows by one for each waypoint the nearest lies past the car's next.
    struct Case {
        const char* name;
        int32_t waypoint;
        int32_t touched;
        float expected;
    };
    const int32_t last = branch->GetCount() - 1;
    // The reach starts at 15. From waypoint 3 the next is 4, and 7 lies three past it, so the
    // reach is 18 and a height of 5 gives 1 - 5 / 18 = 0.72. From the last but one, the next is
    // the last, and 0, 1, 2 follow: again three past, again 18. Without wrapping, waypoint 2 would
    // not be found.
    const Case cases[] = {
        {"above the car's own waypoint", 3, 3, 1.0f - 5.0f / 15.0f},
        {"above a waypoint four ahead", 3, 7, 1.0f - 5.0f / 18.0f},
        {"above a waypoint past the end, wrapped", last - 1, 2, 1.0f - 5.0f / 18.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car car(2, c.waypoint, 0.0f);
        bool touched = false;
        bool justTouched = false;
        TouchGesture gesture;
        car.HandleInput(touched, justTouched, branch->GetWaypoint(c.touched) + vector3df(0.0f, 5.0f, 0.0f), gesture,
                        &tracker);
        EXPECT_TRUE(touched);
        EXPECT_NEAR(car.GetTouchProximity(), c.expected, 1e-4f);
    }
    // A touch far from the car's path is no touch near it.
    Car car(2, 0, 0.0f);
    bool touched = false;
    bool justTouched = false;
    TouchGesture gesture;
    car.HandleInput(touched, justTouched, vector3df(100000.0f, 0.0f, 0.0f), gesture, &tracker);
    // Far beyond the reach the formula would go well below zero; the proximity stops at 0.
    EXPECT_FLOAT_EQ(car.GetTouchProximity(), 0.0f);
}

}  // namespace cartest
