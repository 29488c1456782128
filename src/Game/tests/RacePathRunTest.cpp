/*
 * Checks how a car is led along a line of waypoints: walking a distance over its segments and onto
 * linked paths, finding the nearest waypoint, testing the road edges, counting laps and filling
 * the steering target. Tests lay out a straight, where waypoint i sits at x = 20 * i and results
 * can be worked out by hand, or a circle, where a direction tells which waypoint it came from. A
 * recording car keeps the wall hits and speed guide inputs handed to it, and a trace catcher
 * counts what reaches the lap clip and the tutorial. The fixture gives a test its own working
 * folder and destroys the singletons it names before leaving that folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "MkdataLists.h"
#include "RacePathTestAccess.h"
#include "TownDataFixture.h"
#include "ZKLegacy/Commons.h"
#include "zktest/TempFolder.h"

namespace RacePathRunTest {

using tessel::core::vector3df;

constexpr float kSpacing = 20.0f;
constexpr float kHalfWidth = 75.0f;

// `count` waypoints `kSpacing` apart from `origin` along `direction`.
std::vector<vector3df> StraightPoints(int32_t count, const vector3df& origin = {},
                                      const vector3df& direction = {1.0f, 0.0f, 0.0f})
{
    std::vector<vector3df> points;
    for (int32_t i = 0; i < count; ++i) {
        // Worked out from the index and not from the point before, so rounding does not add up
        // along the line. The direction is not normalised here: it must have length 1 for the
        // spacing to hold.
        points.push_back(origin + direction * (kSpacing * static_cast<float>(i)));
    }
    return points;
}

// `count` waypoints round a circle of radius 500 about the origin, counter
// to the clock seen from above; no two directions are alike.
std::vector<vector3df> CirclePoints(int32_t count)
{
    std::vector<vector3df> points;
    for (int32_t i = 0; i < count; ++i) {
        // The product starts with a double, so dividing by count is no integer division. With 40
        // points, waypoint 10 lies a quarter turn on, at (0, 0, -500). The first point is not
        // repeated at the end.
        const double angle = 2.0 * M_PI * i / count;
        points.emplace_back(static_cast<float>(500.0 * std::cos(angle)), 0.0f,
                            static_cast<float>(-500.0 * std::sin(angle)));
    }
    return points;
}

// Compares axis by axis and goes on after a failure. A failure is reported at these lines and not
// at the caller's, which is why the loops over cases set a SCOPED_TRACE to tell the row.
void ExpectNear(const vector3df& actual, const vector3df& expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// A car that keeps what the path tells it.
class RecordingCar : public Car {
public:
    // TestRoadEdges and GetNextPieceBoundary take no index of their own and start from the car's,
    // so it has to be set here. GetSteeringTarget is given its index as an argument.
    explicit RecordingCar(int32_t waypointIndex = 0) : Car(0, waypointIndex, 0.0f) {}

    struct WallHit {
        bool rightSide;
        vector3df wallDirection;
        float amount;
    };

    // Car::OnWallHit is not called from here, so the position and flags checked after a hit are
    // what the path itself left on the car.
    void OnWallHit(bool rightSide, const vector3df& wallDirection, float amount) override
    {
        wallHits.push_back({rightSide, wallDirection, amount});
    }
    // Keeps a copy of the inputs, but their waypoints member points into the path, so the path has
    // to outlive any reading through it.
    void UpdateSpeedGuide(const SpeedGuideInputs& inputs) override { guides.push_back(inputs); }

    std::vector<WallHit> wallHits;
    std::vector<SpeedGuideInputs> guides;
};

using TraceCatcher = TownTraceCatcher;

// The full trace line expected once for each lap counted; comparing its count with the car's laps
// shows that the clip and the counter move together.
const char* const kLapClip = "FlashManager::GotoFrame free_ride.swf lap_counter.flash 0 1";

void SetDriftLookAhead(int32_t waypoints)
{
    GameOptionsRegistry& registry = GameOptionsRegistry::GetInstance();
    // SetInt returns false when it could not set the value, and the option is added instead, so
    // the helper works in the first test that needs it and in later ones. TearDown does not reset
    // the registry: a test that depends on this option has to set it itself.
    if (!registry.SetInt("Drift_Look_Ahead", waypoints)) {
        registry.AddInt("Drift_Look_Ahead", waypoints);
    }
}

// The game's singletons the path reaches (the data manager keeps its save
// files in the working folder) live in a folder of the test's own.
class RacePathRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder has to be read before the change, as TearDown needs it to go back.
        // Changing here, before a test body runs, means relative paths used by the test resolve
        // inside its own folder.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    void TearDown() override
    {
        // The singletons go while the working folder is still the test's own, so a relative path
        // used on their way out stays inside it. Destroying them also keeps one test's data from
        // reaching the next.
        FlashManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        std::filesystem::current_path(m_previous);
    }

    // Paths of the usual green, with ids of their own.
    static std::unique_ptr<RacePath> MakePath(uint16_t id = 0)
    {
        return std::make_unique<RacePath>(tessel::video::SColor(255, 0, 255, 0), id);
    }
    static std::unique_ptr<RacePath> Straight(int32_t count, uint16_t id = 0)
    {
        std::unique_ptr<RacePath> path = MakePath(id);
        // Gives edge A at z -75 and edge B at z +75 on the straight, a road 150 wide; the edge
        // tests build on these numbers.
        RacePathTestAccess::SetLine(*path, StraightPoints(count), kHalfWidth);
        return path;
    }
    static std::unique_ptr<RacePath> Circle(int32_t count, uint16_t id = 0)
    {
        std::unique_ptr<RacePath> path = MakePath(id);
        RacePathTestAccess::SetLine(*path, CirclePoints(count), kHalfWidth);
        return path;
    }

    // Lives until the fixture object is destroyed, which gtest does after TearDown, so the process
    // has already left the folder by then.
    zktest::TempFolder m_folder{"race-path-run"};
    std::filesystem::path m_previous;
};

TEST_F(RacePathRunTest, WalkingWithoutFollowingPathsWrapsAndKeepsTheRemainingDistance)
{
    struct Case {
        const char* what;
        int32_t index;
        float fraction;
        float distance;
        vector3df expected;
    };
    // Going from waypoint 39 back to waypoint 0 costs no distance, so once round is 39 * 20 = 780
    // and not 800. Past the last waypoint: 38 at 0.5 is x = 770, 10 of the 50 reach waypoint 39
    // and the other 40 count from x = 0. Twice round uses up 1560 and leaves 10.
    const Case cases[] = {
        {"inside a segment", 10, 0.25f, 30.0f, {235.0f, 0.0f, 0.0f}},
        {"no distance", 5, 0.5f, 0.0f, {110.0f, 0.0f, 0.0f}},
        {"onto the last waypoint", 38, 0.0f, 20.0f, {780.0f, 0.0f, 0.0f}},
        {"past the last waypoint", 38, 0.5f, 50.0f, {40.0f, 0.0f, 0.0f}},
        {"from the last waypoint", 39, 0.0f, 5.0f, {5.0f, 0.0f, 0.0f}},
        {"twice round", 0, 0.0f, 780.0f * 2.0f + 10.0f, {10.0f, 0.0f, 0.0f}},
    };
    const std::unique_ptr<RacePath> path = Straight(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNear(path->GetPointAtDistance(c.distance, c.index, c.fraction, 0), c.expected);
    }
}

TEST_F(RacePathRunTest, WalkingPastTheEndFollowsTheNextPathTheBranchSelectorChooses)
{
    // A straight along x, then two ways on from its end: along +z and -z.
    const std::unique_ptr<RacePath> trunk = Straight(10, 1);
    const vector3df fork = trunk->GetWaypoint(9);
    const std::unique_ptr<RacePath> left = MakePath(2);
    const std::unique_ptr<RacePath> right = MakePath(3);
    RacePathTestAccess::SetLine(*left, StraightPoints(10, fork, {0.0f, 0.0f, 1.0f}), kHalfWidth);
    RacePathTestAccess::SetLine(*right, StraightPoints(10, fork, {0.0f, 0.0f, -1.0f}), kHalfWidth);
    // The order of linking matters: the selector picks by position among the links, so left is the
    // first way on and right the second.
    RacePathTestAccess::Link(*trunk, *left);
    RacePathTestAccess::Link(*trunk, *right);

    struct Case {
        int32_t branch;
        float z;
    };
    // Even selectors (0, 4) take the first link and odd ones (1, 5) the second. -1 takes the
    // second too, a case worth keeping because -1 % 2 is -1 in C++ and would not do as an index.
    const Case cases[] = {{5, -30.0f}, {4, 30.0f}, {0, 30.0f}, {1, -30.0f}, {-1, -30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        // 20 to waypoint 9, then 30 along the way chosen.
        ExpectNear(trunk->GetPointAtDistance(50.0f, 8, 0.0f, c.branch), {fork.X, 0.0f, c.z});
    }

    // One way on is taken whatever the selector.
    const std::unique_ptr<RacePath> single = Straight(10, 4);
    RacePathTestAccess::Link(*single, *left);
    ExpectNear(single->GetPointAtDistance(50.0f, 8, 0.0f, 7), {fork.X, 0.0f, 30.0f});
}

TEST_F(RacePathRunTest, LapsCountOnceEachTimeTheCarEntersTheStartItemPastWaypoint31)
{
    TrackItem plain({}, "TRK_STRAIGHT", nullptr, 0);
    TrackItem start({}, "TRK_START", nullptr, 0);
    start.AddFlags(TycoonObject::kFlagStart);
    struct Visit {
        int32_t index;
        bool onStart;
    };
    struct Case {
        const char* what;
        bool onTrack;
        std::vector<Visit> visits;
        int32_t laps;
        bool onTrackAfter;
    };
    // A count needs the start item, an index of at least 32 and an on-track flag that is still
    // clear. The flag is set with the count, so staying on the item at 33 and 34 adds nothing, and
    // leaving the item clears it. At waypoint 20 or 31 the flag stays clear, which is why 31 then
    // 32 still counts.
    const Case cases[] = {
        {"the start item under the grid counts none", true, {{20, true}, {21, true}, {22, false}}, 0, false},
        {"entering the start item at waypoint 20 counts none", false, {{19, false}, {20, true}, {21, true}}, 0, false},
        {"entering it past waypoint 31 counts one", false, {{31, false}, {32, true}, {33, true}, {34, true}}, 1, true},
        {"crossing into it at waypoint 31 counts one at 32", false, {{31, true}, {32, true}, {33, true}}, 1, true},
        {"leaving and entering again counts again", false, {{32, true}, {33, false}, {34, true}}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so the clip count below starts from zero.
        TraceCatcher traces;
        const std::unique_ptr<RacePath> path = Straight(40);
        RecordingCar car;
        car.SetOnTrack(c.onTrack);
        // A lap time that is not zero shows both effects of a count: the time moves to the last
        // lap time and the running time goes back to 0.
        car.SetLapTime(12.5f);
        for (const Visit& visit : c.visits) {
            path->UpdateLapCounter(car, visit.onStart ? &start : &plain, visit.index);
        }
        EXPECT_EQ(car.GetLaps(), c.laps);
        EXPECT_EQ(traces.Count(kLapClip), c.laps);
        EXPECT_EQ(car.IsOnTrack(), c.onTrackAfter);
        // Armed until the first lap is counted; the two-lap case shows that it stays cleared after
        // that.
        EXPECT_EQ(car.IsLapCrossingArmed(), c.laps == 0);
        EXPECT_EQ(car.GetLapTime(), c.laps == 0 ? 12.5f : 0.0f);
        // The lap just finished: the first took 12.5 seconds, a second none.
        EXPECT_EQ(car.GetLastLapTime(), c.laps == 1 ? 12.5f : 0.0f);
    }

    // Off the track (no track item) is off the start item.
    RecordingCar car;
    // Index 35 is past waypoint 31, so the missing track item alone keeps this from counting.
    Straight(40)->UpdateLapCounter(car, nullptr, 35);
    EXPECT_FALSE(car.IsOnTrack());
    EXPECT_EQ(car.GetLaps(), 0);
}

TEST_F(RacePathRunTest, DrivingOverTheStartItemCountsOneLapAndTellsTheTutorialEveryWaypoint)
{
    TrackItem plain({}, "TRK_STRAIGHT", nullptr, 0);
    TrackItem start({}, "TRK_START", nullptr, 0);
    start.AddFlags(TycoonObject::kFlagStart);
    const std::unique_ptr<RacePath> path = Straight(40);
    RacePathTestAccess::SetPieces(*path, 0, 39, &plain);
    // Both ends of the range are included and a later call overwrites an earlier one, so the plain
    // item has to be laid over the whole path first. The start item then lies twice on the path:
    // at 18 to 22, too early to count, and at 32 to 36.
    RacePathTestAccess::SetPieces(*path, 18, 22, &start);
    RacePathTestAccess::SetPieces(*path, 32, 36, &start);

    TraceCatcher traces;
    RecordingCar car(17);
    car.SetMaxSpeed(1000.0f);
    // Off the start item under the grid, round to the start item again, and
    // over all of it, a waypoint at a step.
    int32_t index = 17;
    float fraction = 0.5f;
    // Each step is one segment long and starts halfway, so it crosses exactly one waypoint and
    // keeps the fraction at 0.5. From 17, 21 steps end at 38 and give the 21 tutorial messages
    // checked below.
    for (int32_t step = 0; step < 21; ++step) {
        const RaceTarget target = path->GetSteeringTarget(kSpacing, index, fraction, 0, car);
        index = target.waypointIndex;
        fraction = target.fraction;
        EXPECT_EQ(car.GetLaps(), index >= 32 ? 1 : 0) << index;
    }
    EXPECT_EQ(index, 38);
    EXPECT_EQ(car.GetLaps(), 1);
    EXPECT_EQ(traces.Count(kLapClip), 1);
    EXPECT_EQ(traces.Starting("TutorialManager::OnRaceWaypoint").size(), 21u);

    // Round the end: the tutorial hears the index before it wraps.
    traces.lines.clear();
    // 10 of the 35 reach waypoint 39, its empty segment uses none and is heard as 40, and 25
    // remain from waypoint 0: 20 to waypoint 1 and 5 more, a fraction of 0.25. No following path
    // is linked, so the wrap is not a switch of path.
    const RaceTarget target = path->GetSteeringTarget(35.0f, 38, 0.5f, 0, car);
    EXPECT_EQ(target.waypointIndex, 1);
    EXPECT_NEAR(target.fraction, 0.25f, 1e-6f);
    EXPECT_FALSE(target.switchedPath);
    EXPECT_EQ(traces.Starting("TutorialManager::OnRaceWaypoint"),
              (std::vector<std::string>{"TutorialManager::OnRaceWaypoint 39", "TutorialManager::OnRaceWaypoint 40",
                                        "TutorialManager::OnRaceWaypoint 1"}));
}

TEST_F(RacePathRunTest, TheNearestWaypointReplacesTheIndexOnlyBeyondFiveWaypoints)
{
    struct Case {
        const char* what;
        int32_t index;
        vector3df position;
        int32_t expected;
        int32_t nearest;
    };
    // The returned index and the filled road can differ: the road always describes the nearest
    // waypoint, while the index gives way only when that is more than five off. At x = 300 the
    // nearest is 15 and the index stays 10; at x = 318 the nearest is 16, six off, and replaces
    // it.
    const Case cases[] = {
        {"on its own waypoint", 10, {200.0f, 0.0f, 30.0f}, 10, 10},
        {"3 ahead", 10, {262.0f, 0.0f, 0.0f}, 10, 13},
        {"5 ahead", 10, {300.0f, 0.0f, -10.0f}, 10, 15},
        {"6 ahead", 10, {318.0f, 0.0f, 0.0f}, 16, 16},
        {"3 behind", 10, {140.0f, 0.0f, 0.0f}, 10, 7},
        {"6 behind", 10, {80.0f, 0.0f, 50.0f}, 4, 4},
        {"far behind", 30, {-50.0f, 0.0f, 0.0f}, 0, 0},
    };
    const std::unique_ptr<RacePath> path = Straight(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NearestWaypoint road;
        EXPECT_EQ(path->FindNearestWaypoint(c.index, c.position, road), c.expected);
        // The edge point before waypoint 0 is that of the last waypoint, which the far-behind case
        // reaches.
        const int32_t before = c.nearest > 0 ? c.nearest - 1 : path->GetCount() - 1;
        ExpectNear(road.waypoint, path->GetWaypoint(c.nearest));
        ExpectNear(road.edgeA, path->GetEdgeA(c.nearest));
        ExpectNear(road.edgeB, path->GetEdgeB(c.nearest));
        ExpectNear(road.direction, path->GetDirection(c.nearest));
        ExpectNear(road.previousEdgeA, path->GetEdgeA(before));
        ExpectNear(road.previousEdgeB, path->GetEdgeB(before));
    }

    // Searches go round the end of a closed path, but the jump is a plain
    // difference of indices: one across the end is never taken.
    const std::unique_ptr<RacePath> circle = Circle(40);
    NearestWaypoint road;
    // Waypoint 3 is six steps on from 37 round the end, but 34 away as a difference of indices.
    // The answer stays 37, while the road is filled from waypoint 3.
    EXPECT_EQ(circle->FindNearestWaypoint(37, circle->GetWaypoint(3), road), 37);
    ExpectNear(road.waypoint, circle->GetWaypoint(3));
    EXPECT_EQ(circle->FindNearestWaypoint(2, circle->GetWaypoint(36), road), 2);
    ExpectNear(road.waypoint, circle->GetWaypoint(36));
}

TEST_F(RacePathRunTest, TheRoadEdgeTestStopsAtTheFirstHitAndAnswersItsRatio)
{
    // Along +x; edge A at z -75, edge B at z +75. The side vector points to
    // edge A (-z) or to edge B (+z).
    const vector3df towardA(0.0f, 0.0f, -1.0f);
    const vector3df towardB(0.0f, 0.0f, 1.0f);
    struct Case {
        const char* what;
        vector3df side;
        float z;
        // 0 none, 1 edge A, 2 edge B.
        int edge;
        float ratio;
        bool wide;
        float placedZ;
    };
    // The tested points lie 37.5 to either side of the car, the one along the side vector first.
    // The ratio is how far the point is past the edge over the road's width of 150, positive for
    // edge A and negative for edge B. At z = -50 toward A: 50 + 37.5 - 75 = 12.5. At z = 149
    // toward A the first point is at 111.5, already 36.5 past edge B, so the farther point at
    // 186.5 is not used.
    const Case cases[] = {
        {"inside", towardA, 0.0f, 0, 0.0f, false, 0.0f},
        {"inside, near edge A", towardB, -30.0f, 0, 0.0f, false, -30.0f},
        {"the point toward A beyond it, the centre inside (test 1)", towardA, -50.0f, 1, 12.5f / 150.0f, false, -50.0f},
        {"the point toward B beyond it (test 2)", towardB, 50.0f, 2, -12.5f / 150.0f, false, 50.0f},
        {"the point away from A beyond it (test 3)", towardB, -50.0f, 1, 12.5f / 150.0f, false, -50.0f},
        {"the point away from B beyond it (test 4)", towardA, 50.0f, 2, -12.5f / 150.0f, false, 50.0f},
        {"beyond edge B, 149 from the line", towardA, 149.0f, 2, -36.5f / 150.0f, false, 75.0f},
        {"beyond edge B, 151 from the line", towardA, 151.0f, 2, -38.5f / 150.0f, true, 75.0f},
        {"beyond edge A, 200 from the line", towardB, -200.0f, 1, 87.5f / 150.0f, true, -75.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<RacePath> path = Straight(40);
        RecordingCar car(10);
        car.SetSimPosition({200.0f, 0.0f, c.z});
        // Both flags start set so that the cases without a hit can show that the path clears them.
        car.SetInCollision(true);
        car.SetCrashed(true);
        car.SetTimeSinceWallContact(0.5f);
        EXPECT_NEAR(path->TestRoadEdges(car, c.side, 0.016f), c.ratio, 1e-5f);
        // The step's time is added with or without a hit: 0.5 + 0.016.
        EXPECT_NEAR(car.GetTimeSinceWallContact(), 0.516f, 1e-6f);
        EXPECT_EQ(car.GetWaypointIndex(), 10);
        EXPECT_EQ(car.IsOnWideRoad(), c.wide);
        // The car is moved only when its centre is past the edge, and then onto the edge line. At
        // z = 50 a side point is over but the centre is not, so the car stays where it is.
        ExpectNear(car.getPosition(), {200.0f, 0.0f, c.placedZ});
        if (c.edge == 0) {
            EXPECT_TRUE(car.wallHits.empty());
            EXPECT_FALSE(car.IsInCollision());
            EXPECT_FALSE(car.IsCrashed());
            continue;
        }
        ASSERT_EQ(car.wallHits.size(), 1u);
        // Edge B is reported as the right side, whichever way the side vector points.
        EXPECT_EQ(car.wallHits[0].rightSide, c.edge == 2);
        ExpectNear(car.wallHits[0].wallDirection, {1.0f, 0.0f, 0.0f});
        // The amount handed to the car is the step time passed in, not the depth of the hit.
        EXPECT_EQ(car.wallHits[0].amount, 0.016f);
    }
}

TEST_F(RacePathRunTest, ACarPlacedBackOntoTheRoadRunsAlongTheWallBehindIt)
{
    // Edge A bends out before waypoint 10: the wall there runs from the
    // edge point before to the one at the waypoint.
    const std::unique_ptr<RacePath> path = Straight(40);
    RacePathTestAccess::SetEdgeA(*path, 9, {180.0f, 0.0f, -95.0f});
    struct Case {
        const char* what;
        float z;
        vector3df wall;
        float placedZ;
    };
    // The wall runs from (180, -95) to (200, -75), a vector of (20, 0, 20) whose squared length is
    // 800, hence the scale. At z = -60 the side point at -97.5 is past the edge, so a hit is still
    // reported, but the centre is inside and the road's own direction is given.
    const Case cases[] = {
        {"beyond the wall: placed on it", -100.0f, vector3df(20.0f, 0.0f, 20.0f) * (1.0f / std::sqrt(800.0f)), -75.0f},
        {"inside the wall: the road's direction", -60.0f, {1.0f, 0.0f, 0.0f}, -60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCar car(10);
        car.SetSimPosition({200.0f, 0.0f, c.z});
        path->TestRoadEdges(car, {0.0f, 0.0f, -1.0f}, 0.02f);
        ASSERT_EQ(car.wallHits.size(), 1u);
        EXPECT_FALSE(car.wallHits[0].rightSide);
        ExpectNear(car.wallHits[0].wallDirection, c.wall);
        ExpectNear(car.getPosition(), {200.0f, 0.0f, c.placedZ});
        // The target point moves along with the position, also when the car was not placed anew.
        ExpectNear(car.GetTargetPoint(), {200.0f, 0.0f, c.placedZ});
    }

    // The car's index follows a jump of the nearest waypoint.
    RecordingCar car(10);
    car.SetSimPosition({400.0f, 0.0f, 0.0f});
    // Waypoint 20 lies at x = 400, ten on from the car's 10 and so more than five off. The index
    // is taken over although no edge is hit.
    EXPECT_EQ(path->TestRoadEdges(car, {0.0f, 0.0f, 1.0f}, 0.02f), 0.0f);
    EXPECT_EQ(car.GetWaypointIndex(), 20);
}

TEST_F(RacePathRunTest, TrackItemsAndMarkersEndAtTheCount)
{
    TrackItem item({}, "TRK_STRAIGHT", nullptr, 0);
    const std::unique_ptr<RacePath> path = Straight(40);
    RacePathTestAccess::SetPieces(*path, 0, 39, &item);
    RacePathTestAccess::SetMarker(*path, 39, 2);
    struct Case {
        int32_t index;
        TrackItem* item;
        int32_t marker;
    };
    // Index 40 equals the count, a value that does turn up: the tutorial hears it at the end of a
    // path before the index wraps. Indices outside 0 to 39 give no item and marker 0.
    const Case cases[] = {{39, &item, 2}, {40, nullptr, 0}, {41, nullptr, 0}, {-1, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(path->GetPiece(c.index), c.item);
        EXPECT_EQ(path->GetMarker(c.index), c.marker);
    }
}

TEST_F(RacePathRunTest, TheNextBoundaryIsSearchedOnceRoundThePath)
{
    const std::unique_ptr<RacePath> path = Straight(40);
    RacePathTestAccess::SetMarker(*path, 12, 1);
    RacePathTestAccess::SetMarker(*path, 17, 2);
    RacePathTestAccess::SetMarker(*path, 25, 3);
    struct Case {
        int32_t index;
        int32_t expected;
    };
    // The search begins one past the car's own waypoint, so 12 finds 17. Marker 3 does not stop
    // it: from 17 it runs past 25, round the end and on to 12.
    const Case cases[] = {{10, 12}, {11, 12}, {12, 17}, {17, 12}, {30, 12}, {39, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(path->GetNextPieceBoundary(RecordingCar(c.index)), c.expected);
    }

    // Without a marker ahead the car keeps its own index.
    const std::unique_ptr<RacePath> bare = Straight(40);
    EXPECT_EQ(bare->GetNextPieceBoundary(RecordingCar(7)), 7);
    // A marker on the car's own waypoint gives the same answer as no marker at all: the car's
    // index.
    RacePathTestAccess::SetMarker(*bare, 7, 1);
    EXPECT_EQ(bare->GetNextPieceBoundary(RecordingCar(7)), 7);
}

TEST_F(RacePathRunTest, TheSteeringTargetInterpolatesTheRoadUnderTheCar)
{
    const std::unique_ptr<RacePath> path = Straight(40, 6);
    RecordingCar car(5);
    car.SetMaxSpeed(100.0f);
    // A distance of 0 leaves index and fraction as they were, so the checks below see only the
    // interpolation: halfway between x = 100 and x = 120 is 110, for the line point and for both
    // edges.
    const RaceTarget target = path->GetSteeringTarget(0.0f, 5, 0.5f, 0, car);
    EXPECT_EQ(target.pathId, 6);
    EXPECT_EQ(target.waypointIndex, 5);
    EXPECT_EQ(target.fraction, 0.5f);
    EXPECT_FALSE(target.switchedPath);
    EXPECT_FALSE(target.qteHandled);
    ExpectNear(target.linePoint, {110.0f, 0.0f, 0.0f});
    ExpectNear(target.lineDirection, {1.0f, 0.0f, 0.0f});
    ExpectNear(target.aimDirection, {1.0f, 0.0f, 0.0f});
    ExpectNear(target.edgeA, {110.0f, 0.0f, -75.0f});
    ExpectNear(target.edgeB, {110.0f, 0.0f, 75.0f});
    ExpectNear(target.across, {0.0f, 0.0f, 1.0f});
    ExpectNear(target.normal, {0.0f, 1.0f, 0.0f});
    ExpectNear(target.side, {0.0f, 0.0f, 1.0f});
    // Standing still, the speed look-ahead ends where the car is.
    EXPECT_EQ(target.lookAheadIndex, 5);
    EXPECT_EQ(target.lookAheadFraction, 0.5f);
    // No track items were laid on this path, so the car has no current piece.
    EXPECT_EQ(car.GetCurrentPiece(), nullptr);
}

TEST_F(RacePathRunTest, TheSpeedLookAheadDrivesTheCarsLookAheadTime)
{
    struct Case {
        const char* what;
        float speed;
        float scale;
        int32_t index;
        float fraction;
    };
    // 100 units a second for 251 ms, from 10 units into segment 5.
    const Case cases[] = {
        {"full scale", 100.0f, 1.0f, 6, 15.1f / 20.0f},
        {"after a track animation", 100.0f, 0.0f, 5, 0.5f},
        {"standing", 0.0f, 1.0f, 5, 0.5f},
    };
    const std::unique_ptr<RacePath> path = Straight(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCar car(5);
        car.SetMaxSpeed(1000.0f);
        car.SetSpeed(c.speed);
        car.SetLookAheadScale(c.scale);
        const RaceTarget target = path->GetSteeringTarget(0.0f, 5, 0.5f, 0, car);
        EXPECT_EQ(target.lookAheadIndex, c.index);
        EXPECT_NEAR(target.lookAheadFraction, c.fraction, 1e-5f);
    }
}

TEST_F(RacePathRunTest, CrossingTheEndOntoAFollowingPathCountsFromItsStart)
{
    const std::unique_ptr<RacePath> first = Straight(10, 3);
    const std::unique_ptr<RacePath> second = MakePath(7);
    // The second path starts on the last point of the first, so x runs on without a gap: from 170,
    // 35 further is 205.
    RacePathTestAccess::SetLine(*second, StraightPoints(10, first->GetWaypoint(9)), kHalfWidth);
    RacePathTestAccess::Link(*first, *second);

    TraceCatcher traces;
    RecordingCar car(8);
    car.SetMaxSpeed(100.0f);
    // 10 to waypoint 9, nothing over its empty segment, 25 on.
    const RaceTarget target = first->GetSteeringTarget(35.0f, 8, 0.5f, 0, car);
    EXPECT_EQ(target.pathId, 7);
    EXPECT_TRUE(target.switchedPath);
    EXPECT_EQ(target.waypointIndex, 1);
    EXPECT_NEAR(target.fraction, 0.25f, 1e-6f);
    ExpectNear(target.linePoint, {205.0f, 0.0f, 0.0f});
    // The count goes on to 10, the first path's count, and starts anew on the second path: its
    // waypoint 0 is not heard, its waypoint 1 is.
    EXPECT_EQ(traces.Starting("TutorialManager::OnRaceWaypoint"),
              (std::vector<std::string>{"TutorialManager::OnRaceWaypoint 9", "TutorialManager::OnRaceWaypoint 10",
                                        "TutorialManager::OnRaceWaypoint 1"}));
    ASSERT_EQ(car.guides.size(), 1u);
    // The speed guide is given the waypoints of the path switched to, not those of the path the
    // call was made on.
    EXPECT_EQ(car.guides[0].waypoints, &second->GetWaypoint(0));
    EXPECT_EQ(car.guides[0].count, 10);

    // A closed lap that follows itself switches onto itself.
    const std::unique_ptr<RacePath> lap = Straight(10, 9);
    // The link makes the difference: without it the same walk wraps with switchedPath false.
    RacePathTestAccess::Link(*lap, *lap);
    const RaceTarget round = lap->GetSteeringTarget(35.0f, 8, 0.5f, 0, car);
    EXPECT_EQ(round.pathId, 9);
    EXPECT_TRUE(round.switchedPath);
    EXPECT_EQ(round.waypointIndex, 1);
}

TEST_F(RacePathRunTest, FastCarsAimFurtherAlongTheLine)
{
    SetDriftLookAhead(10);
    struct Case {
        const char* what;
        float speed;
        int32_t index;
        int32_t aim;
        int32_t drift;
    };
    // With the option at 10, the aim is 1 waypoint on at half speed and 11 at full speed, growing
    // evenly between: at 75 of 100 it is 1 + 10 * 0.5 = 6, so waypoint 11. Speeds above the
    // maximum count as full. From 33, 11 further is 44, which wraps to 4.
    const Case cases[] = {
        {"below half speed", 49.0f, 5, 5, 0},     {"at half speed", 50.0f, 5, 6, 10},
        {"three quarters", 75.0f, 5, 11, 10},     {"full speed", 100.0f, 5, 16, 10},
        {"beyond full speed", 180.0f, 5, 16, 10}, {"round the end", 100.0f, 33, 4, 10},
    };
    // A circle is needed here: on a straight each waypoint has the same direction, and the aim
    // direction could not tell which one was chosen.
    const std::unique_ptr<RacePath> path = Circle(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCar car(c.index);
        car.SetMaxSpeed(100.0f);
        car.SetSpeed(c.speed);
        car.SetLookAheadScale(0.0f);
        const RaceTarget target = path->GetSteeringTarget(0.0f, c.index, 0.0f, 0, car);
        ExpectNear(target.aimDirection, path->GetDirection(c.aim), 1e-6f);
        EXPECT_EQ(car.GetDriftLookAhead(), c.drift);
    }
}

TEST_F(RacePathRunTest, OnAStuntItemTheCarAimsAlongItsOwnLine)
{
    SetDriftLookAhead(10);
    TrackItem stunt({}, "TRK_LOOP", nullptr, 0);
    stunt.SetSuccessClips("loop_success", "loop_success_reversed");
    TrackItem plain({}, "TRK_STRAIGHT", nullptr, 0);
    const std::unique_ptr<RacePath> path = Circle(40);
    RacePathTestAccess::SetPieces(*path, 0, 39, &plain);
    RacePathTestAccess::SetPieces(*path, 3, 18, &stunt);
    struct Case {
        const char* what;
        float speed;
        int32_t index;
        bool ownLine;
        int32_t aim;
    };
    // The item under the waypoint aimed at decides, not the one under the car. At full speed the
    // aim is 11 on: from 5 it is 16, still on the stunt item (3 to 18), so the car keeps its own
    // line; from 10 it is 21, on the plain item, though the car itself is on the stunt item. The
    // aim is unused in rows with ownLine.
    const Case cases[] = {
        {"slow on the stunt item", 10.0f, 5, true, 5},
        {"fast onto the stunt item", 100.0f, 5, true, 16},
        {"fast off the stunt item", 100.0f, 10, false, 21},
        {"slow before the stunt item", 10.0f, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCar car(c.index);
        car.SetMaxSpeed(100.0f);
        car.SetSpeed(c.speed);
        const RaceTarget target = path->GetSteeringTarget(0.0f, c.index, 0.5f, 0, car);
        ExpectNear(target.aimDirection, c.ownLine ? target.lineDirection : path->GetDirection(c.aim), 1e-6f);
        // Halfway through a segment the interpolated direction differs from the waypoint's own;
        // without that, the check above could not tell the two answers apart.
        EXPECT_FALSE(target.lineDirection.equals(path->GetDirection(c.index), 1e-4f));
    }
}

TEST_F(RacePathRunTest, TheCarTakesTheTemplateOfTheTrackItemUnderIt)
{
    // The list has to be loaded before the templates are looked up below. It has no TRK_UNKNOWN,
    // so the second item stands for one without a template.
    LoadMkdataList(m_folder, DataManager::kElementTemplates, "element_templates",
                   "name,type,coin_bonus\nTRK_STRAIGHT,0,5\nTRK_LOOP,0,0\n");
    TrackItem straight({}, "TRK_STRAIGHT", nullptr, 0);
    TrackItem unknown({}, "TRK_UNKNOWN", nullptr, 0);
    const std::unique_ptr<RacePath> path = Straight(40);
    RacePathTestAccess::SetPieces(*path, 0, 9, &straight);
    RacePathTestAccess::SetPieces(*path, 10, 19, &unknown);
    struct Case {
        int32_t index;
        const uint8_t* expected;
    };
    const Case cases[] = {
        {5, DataManager::GetInstance()->GetElementTemplate("TRK_STRAIGHT")}, {15, nullptr}, {25, nullptr}};
    // If the lookup failed, the expected values would all be null and the comparisons would prove
    // little.
    ASSERT_NE(cases[0].expected, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        RecordingCar car(c.index);
        car.SetMaxSpeed(100.0f);
        // Starts from a real template, so the null cases show that the old one is cleared and not
        // merely left unset.
        car.SetCurrentPiece(cases[0].expected);
        path->GetSteeringTarget(0.0f, c.index, 0.5f, 0, car);
        EXPECT_EQ(car.GetCurrentPiece(), c.expected);
    }
}

TEST_F(RacePathRunTest, TheFarVectorReachesTheWaypoint1300UnitsAhead)
{
    const std::unique_ptr<RacePath> path = Straight(100);
    struct Case {
        int32_t index;
        float fraction;
        int32_t far;
        float farFraction;
        int32_t first;
    };
    // 1300 units are 65 segments of 20, counted along the line from the index and fraction and not
    // from the car's position. From 20 the distance ends exactly on waypoint 85, which is given as
    // the end of segment 84, fraction 1. The first index is 10 past the start.
    const Case cases[] = {{0, 0.5f, 65, 0.5f, 10}, {5, 0.25f, 70, 0.25f, 15}, {20, 0.0f, 84, 1.0f, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        RecordingCar car(c.index);
        car.SetMaxSpeed(100.0f);
        car.SetSimPosition({100.0f, 0.0f, 30.0f});
        car.SetHeading({0.0f, 0.0f, 1.0f});
        const RaceTarget target = path->GetSteeringTarget(0.0f, c.index, c.fraction, 0, car);
        // The vector goes to the waypoint at the far index itself; the far fraction is not added
        // to it.
        ExpectNear(target.farVector, path->GetWaypoint(c.far) - vector3df(100.0f, 0.0f, 30.0f));
        ASSERT_EQ(car.guides.size(), 1u);
        const SpeedGuideInputs& guide = car.guides[0];
        EXPECT_EQ(guide.farIndex, c.far);
        EXPECT_NEAR(guide.farFraction, c.farFraction, 1e-5f);
        EXPECT_EQ(guide.first, c.first);
        EXPECT_EQ(guide.count, 100);
        EXPECT_EQ(guide.waypoints, &path->GetWaypoint(0));
        EXPECT_EQ(guide.segmentLengths[3], kSpacing);
        ExpectNear(guide.position, {100.0f, 0.0f, 30.0f});
        ExpectNear(guide.heading, {0.0f, 0.0f, 1.0f});
        ExpectNear(guide.side, target.side);
    }
}

TEST_F(RacePathRunTest, TheCarAimsShortAfterACornerControlPoint)
{
    using CP = PathControlPoint;
    struct Case {
        const char* what;
        std::vector<PathControlPoint> points;
        int32_t index;
        bool before;
        bool after;
    };
    // The second member is the point's waypoint index and the third its kind of corner. The last
    // two lists differ in the end marker: one stands last but has a lower index than the point
    // before it, the other is the only point ahead of the car.
    const std::vector<PathControlPoint> ordered = {
        {{}, 0, CP::kNoCorner}, {{}, 10, CP::kPositiveAfterStraight}, {{}, 20, CP::kNoCorner}, {{}, 30, CP::kEnd}};
    const std::vector<PathControlPoint> endBefore = {
        {{}, 0, CP::kNoCorner}, {{}, 10, CP::kPositiveContinued}, {{}, 30, CP::kNegativeContinued}, {{}, 20, CP::kEnd}};
    const std::vector<PathControlPoint> endAfter = {
        {{}, 0, CP::kNoCorner}, {{}, 10, CP::kNegativeAfterPositive}, {{}, 25, CP::kEnd}};
    // The point at or behind the car decides, provided some point lies ahead: from 15 that is the
    // corner at 10, from 25 the straight at 20. With nothing ahead the flag keeps its value, so
    // those rows run with it set and clear. An end marker ahead is enough: at 22 the corner at 10
    // still counts.
    const Case cases[] = {
        {"behind a straight point", ordered, 5, true, false},
        {"behind a corner", ordered, 15, false, true},
        {"on the corner point", ordered, 10, false, true},
        {"behind the straight before the end", ordered, 25, true, false},
        {"past the last point", ordered, 35, true, true},
        {"past the last point, flag clear", ordered, 35, false, false},
        {"past the end marker put last", endBefore, 25, false, true},
        {"past all, end marker last", endBefore, 32, true, true},
        {"past all, end marker last, flag clear", endBefore, 32, false, false},
        {"only the end marker ahead", endAfter, 22, false, true},
        {"no control points", {}, 5, true, true},
    };
    const std::unique_ptr<RacePath> path = Straight(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RacePathTestAccess::SetControlPoints(*path, c.points);
        RecordingCar car(c.index);
        car.SetMaxSpeed(100.0f);
        // The flag starts opposite to the result wherever it should change, so a call that did
        // nothing would fail those rows.
        car.SetShortAim(c.before);
        path->GetSteeringTarget(0.0f, c.index, 0.5f, 0, car);
        EXPECT_EQ(car.HasShortAim(), c.after);
    }
}

TEST_F(RacePathRunTest, PathsOfFewerThanTwoWaypointsAreRefusedAndReportedOnce)
{
    for (int32_t count : {0, 1}) {
        SCOPED_TRACE(count);
        TraceCatcher traces;
        const std::unique_ptr<RacePath> path = MakePath(4);
        RacePathTestAccess::Resize(*path, count);
        RecordingCar car(0);
        car.SetMaxSpeed(100.0f);
        car.SetSpeed(100.0f);
        car.SetSimPosition({5.0f, 6.0f, 7.0f});
        // Repeated so that the one report is shown to hold for the path and not for the call: six
        // calls over both methods leave a single line.
        for (int repeat = 0; repeat < 3; ++repeat) {
            const RaceTarget target = path->GetSteeringTarget(50.0f, 0, 0.25f, 0, car);
            EXPECT_EQ(target.pathId, 4);
            EXPECT_EQ(target.waypointIndex, 0);
            EXPECT_EQ(target.fraction, 0.25f);
            EXPECT_FALSE(target.switchedPath);
            path->GetPointAtDistance(50.0f, 0, 0.25f, 0);
        }
        // A refused call ends before the speed guide is updated, and the car is not moved.
        EXPECT_TRUE(car.guides.empty());
        ExpectNear(car.getPosition(), {5.0f, 6.0f, 7.0f});
        EXPECT_EQ(traces.Count("RacePath 4: " + std::to_string(count) + " waypoints, too few to drive on"), 1);
        EXPECT_EQ(traces.lines.size(), 1u);
    }

    // A walk that reaches a path too short to drive on stops there.
    TraceCatcher traces;
    const std::unique_ptr<RacePath> trunk = Straight(10, 1);
    const std::unique_ptr<RacePath> empty = MakePath(2);
    RacePathTestAccess::Link(*trunk, *empty);
    RecordingCar car(8);
    car.SetMaxSpeed(100.0f);
    // 20 of the 50 reach the trunk's end, and 30 are left when the empty path is entered. The
    // target names that path, but the walk goes no further. The point walk below, with no waypoint
    // there to stand on, answers the trunk's last one.
    const RaceTarget target = trunk->GetSteeringTarget(50.0f, 8, 0.0f, 0, car);
    EXPECT_EQ(target.pathId, 2);
    EXPECT_TRUE(target.switchedPath);
    EXPECT_EQ(target.waypointIndex, 0);
    ExpectNear(trunk->GetPointAtDistance(50.0f, 8, 0.0f, 0), trunk->GetWaypoint(9));
    EXPECT_EQ(traces.Count("RacePath 2: 0 waypoints, too few to drive on"), 1);
}

TEST_F(RacePathRunTest, WalksOverSegmentsOfNoLengthEnd)
{
    // Every waypoint one point: no distance can be driven, and no loop may
    // go round for ever looking for it.
    std::unique_ptr<RacePath> still = MakePath(1);
    RacePathTestAccess::SetLine(*still, std::vector<vector3df>(5, vector3df(3.0f, 0.0f, 4.0f)), kHalfWidth);
    std::unique_ptr<RacePath> looped = MakePath(2);
    RacePathTestAccess::SetLine(*looped, std::vector<vector3df>(5, vector3df(3.0f, 0.0f, 4.0f)), kHalfWidth);
    RacePathTestAccess::Link(*looped, *looped);
    SetDriftLookAhead(10);
    // The unlinked path wraps round to its own start, the linked one switches onto itself at its
    // end: two ways of going round that both have to stop.
    for (RacePath* path : {still.get(), looped.get()}) {
        SCOPED_TRACE(path->GetId());
        ExpectNear(path->GetPointAtDistance(100.0f, 2, 0.0f, 0), {3.0f, 0.0f, 4.0f});
        RecordingCar car(2);
        car.SetMaxSpeed(100.0f);
        car.SetSpeed(100.0f);
        const RaceTarget target = path->GetSteeringTarget(100.0f, 2, 0.0f, 0, car);
        ExpectNear(target.linePoint, {3.0f, 0.0f, 4.0f});
        // Where the walk stops is left open; what counts is a usable index and fractions that are
        // finite, since dividing by a segment length of 0 would give infinity or NaN.
        EXPECT_GE(target.waypointIndex, 0);
        EXPECT_LT(target.waypointIndex, 5);
        EXPECT_TRUE(std::isfinite(target.fraction));
        EXPECT_TRUE(std::isfinite(target.lookAheadFraction));
        ASSERT_EQ(car.guides.size(), 1u);
        EXPECT_TRUE(std::isfinite(car.guides[0].farFraction));
    }

    // A distance too large for a float to shrink by a segment stops too.
    const std::unique_ptr<RacePath> path = Straight(40);
    // Near 1e12 neighbouring floats are 65536 apart, so taking 20 away leaves the distance
    // unchanged and a loop waiting for it to run out would not end. The point reached is not
    // fixed, only that it is finite.
    const vector3df far = path->GetPointAtDistance(1e12f, 3, 0.0f, 0);
    EXPECT_TRUE(std::isfinite(far.X));
}

}  // namespace RacePathRunTest
