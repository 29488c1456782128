#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "RacePathInvariants.h"
#include "TownDataFixture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace racepathtrackstest {

using tessel::core::vector3df;

// How far the driving line lies from the road's centre toward edge A.
float LateralOffset(const RacePath& path, int32_t i)
{
    vector3df across = path.GetEdgeA(i) - path.GetEdgeB(i);
    across.normalize();
    return (path.GetWaypoint(i) - path.GetCentre(i)).dotProduct(across);
}

class RacePathTracksTest : public TownDataTest {
protected:
    static void SetUpTestSuite()
    {
        sFixtures = new zktest::TempFolder("race-path-tracks");
        Mktrack("fixtures '" + sFixtures->Path() + "'");
    }
    static void TearDownTestSuite()
    {
        delete sFixtures;
        sFixtures = nullptr;
    }

    static void Mktrack(const std::string& arguments)
    {
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' " + arguments + " 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << arguments << "\n" << outcome.output;
    }

    // Loads a track of the fixtures folder and builds its race paths.
    void Build(const std::string& name)
    {
        TycoonObjectManager::GetInstance()->ClearObjects();
        std::string error;
        ASSERT_TRUE(TrackFile::LoadFile(*sFixtures / name, *TycoonObjectManager::GetInstance(), error)) << error;
        Data()->BuildRacePaths();
    }

    static zktest::TempFolder* sFixtures;
};

zktest::TempFolder* RacePathTracksTest::sFixtures = nullptr;

// Every track builds paths whose tables agree with each other, and whose
// driving line stays on the road.
TEST_F(RacePathTracksTest, EveryTrackBuildsConsistentPathsOnTheRoad)
{
    std::vector<std::string> tracks = {
        "rectangle.trk",  "hairpin_pos.trk", "hairpin_neg.trk", "four_corners.trk", "straight_into_corners.trk",
        "link_merge.trk", "branch.trk",      "slopes.trk",      "stunt.trk"};
    for (int i = 1; i <= 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "random_%02d.trk", i);
        tracks.push_back(name);
    }
    for (const std::string& track : tracks) {
        SCOPED_TRACE(track);
        Build(track);
        ASSERT_FALSE(Data()->GetRacePaths().empty());
        for (const auto& [id, path] : Data()->GetRacePaths()) {
            SCOPED_TRACE(id);
            ASSERT_GE(path->GetCount(), 2);
            ExpectRacePathInvariants(*path);
            for (int32_t i = 0; i < path->GetCount(); ++i) {
                // The road is 0.4 tile (120 units) to each side.
                ASSERT_LE(std::fabs(LateralOffset(*path, i)), 120.0f) << i;
            }
        }
    }
}

TEST_F(RacePathTracksTest, PathsLinkMergeAndBranchWhereTheirListsMeet)
{
    Build("link_merge.trk");
    ASSERT_EQ(Data()->GetRacePaths().size(), 1u);
    const RacePath* merged = Data()->GetRacePath(0);
    const DataManager::TrackList& taken = Data()->GetTrackLists()[1];
    // The second list's pieces follow the first's (each list ends on its
    // first piece again).
    EXPECT_EQ(merged->GetPiece(merged->GetCount() - 1), taken.front().item);
    bool takenLast = false;
    for (int32_t i = 0; i < merged->GetCount(); ++i) {
        takenLast = takenLast || merged->GetPiece(i) == taken.back().item;
    }
    EXPECT_TRUE(takenLast);
    EXPECT_TRUE(merged->GetNextPaths().empty());

    Build("branch.trk");
    ASSERT_EQ(Data()->GetRacePaths().size(), 3u);
    const RacePath* trunk = Data()->GetRacePath(0);
    ASSERT_EQ(trunk->GetNextPaths().size(), 2u);
    EXPECT_EQ(trunk->GetNextPaths()[0]->GetId(), 1);
    EXPECT_EQ(trunk->GetNextPaths()[1]->GetId(), 2);
    for (uint16_t id : {1, 2}) {
        ASSERT_EQ(Data()->GetRacePath(id)->GetPreviousPaths().size(), 1u);
        EXPECT_EQ(Data()->GetRacePath(id)->GetPreviousPaths()[0], trunk);
    }
    // Past the trunk's end, the branch selector chooses by remainder.
    Car car(0, 0, 0.0f);
    const int32_t last = trunk->GetCount() - 2;
    for (const auto& [branch, id] : {std::pair{5, 2}, std::pair{4, 1}}) {
        const RaceTarget target = Data()->GetRacePath(0)->GetSteeringTarget(
            trunk->GetSegmentLength(last) + trunk->GetSegmentLength(last + 1) + 1.0f, last, 0.0f, branch, car);
        EXPECT_EQ(target.pathId, id) << branch;
        EXPECT_TRUE(target.switchedPath);
        EXPECT_EQ(target.waypointIndex, 0);
    }
}

// A closed list ends on its first piece's exit (the list walks its first
// piece again) and a car driving on wraps to waypoint 0; it gains a lap each
// time it comes onto the start piece again.
TEST_F(RacePathTracksTest, ACarDrivenRoundAClosedTrackGainsALapPerStartEntry)
{
    Build("rectangle.trk");
    RacePath* path = Data()->GetRacePath(0);
    const DataManager::TrackList& list = Data()->GetTrackLists()[0];
    ASSERT_TRUE(list.front().item->IsStartFinishPiece());
    EXPECT_EQ(path->GetPiece(0), list.front().item);
    EXPECT_EQ(path->GetPiece(path->GetCount() - 1), list.front().item);
    EXPECT_TRUE(path->GetNextPaths().empty());
    const int32_t last = path->GetCount() - 2;
    Car car(0, 0, 0.0f);
    const RaceTarget wrapped = path->GetSteeringTarget(path->GetSegmentLength(last) + 5.0f, last, 0.0f, 0, car);
    EXPECT_EQ(wrapped.waypointIndex, 0);
    EXPECT_NEAR(wrapped.fraction, 5.0f / path->GetSegmentLength(0), 1e-4f);
    EXPECT_FALSE(wrapped.switchedPath);

    double length = 0.0;
    for (int32_t i = 0; i + 1 < path->GetCount(); ++i) {
        length += path->GetSegmentLength(i);
    }
    TownTraceCatcher traces;
    Car driver(0, 0, 0.0f);
    driver.SetMaxSpeed(1000.0f);
    driver.SetSpeed(500.0f);
    int32_t index = 0;
    float fraction = 0.0f;
    const float step = 12.5f;
    for (int lap = 1; lap <= 3; ++lap) {
        // Three quarters of a lap on: no lap yet; a lap once past the end.
        for (double driven = 0.0; driven + step < length; driven += step) {
            const RaceTarget target = path->GetSteeringTarget(step, index, fraction, 0, driver);
            index = target.waypointIndex;
            fraction = target.fraction;
            driver.SetSimPosition(target.linePoint);
            if (driven < 0.75 * length) {
                ASSERT_EQ(driver.GetLaps(), lap - 1) << driven;
            }
        }
        for (int i = 0; i < 4; ++i) {
            const RaceTarget target = path->GetSteeringTarget(step, index, fraction, 0, driver);
            index = target.waypointIndex;
            fraction = target.fraction;
        }
        EXPECT_EQ(driver.GetLaps(), lap);
    }
    EXPECT_EQ(traces.Count("FlashManager::GotoFrame free_ride.swf lap_counter.flash 0 1"), 3);
}

// On a long straight into a corner run, the corner starts 16 waypoints
// early and the line ramps to 90 units toward the side the corner is taken
// from (edge B for a positive corner). The mirrored track shows the two
// asymmetries of the shaping: a positive step is bounded (1.4 per waypoint)
// and a negative one is not; only a positive turn above 160 degrees is
// turned a fifth more.
TEST_F(RacePathTracksTest, TheDrivingLineLeadsIntoCornersFromTheFarSide)
{
    Mktrack("turtle --closed FSSSLLSSSSLL -o '" + (*sFixtures / "straight_into_negative_corners.trk") + "'");
    struct Case {
        const char* track;
        int32_t cornerType;
        float offsetAtCorner;
    };
    const Case cases[] = {
        {"straight_into_corners.trk", PathControlPoint::kPositiveAfterStraight, -90.0f},
        {"straight_into_negative_corners.trk", PathControlPoint::kNegativeAfterStraight, 1.4f * 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        Build(c.track);
        const RacePath* path = Data()->GetRacePath(0);
        // The corner run starts at the straight's last lane point, waypoint
        // 56 as sampled, already turned toward the corner.
        const std::vector<PathControlPoint>& points = path->GetControlPoints();
        const auto corner = std::find_if(points.begin(), points.end(),
                                         [](const PathControlPoint& point) { return point.cornerType != 0; });
        ASSERT_NE(corner, points.end());
        EXPECT_EQ(corner->cornerType, c.cornerType);
        EXPECT_EQ(path->GetMarker(56), PiecePathPoint::kKindLast);
        EXPECT_EQ(corner->waypointIndex, 56 - 16);
        // A ramp in equal steps from the start to the corner.
        EXPECT_NEAR(LateralOffset(*path, 40), c.offsetAtCorner, 1.0f);
        EXPECT_NEAR(LateralOffset(*path, 20), c.offsetAtCorner * 21.0f / 41.0f, 3.0f);
    }

    // The corner's control point now stands before the straight's last one
    // in the list: the short aim follows the control point before the first
    // one ahead in list order.
    Build("straight_into_corners.trk");
    RacePath* path = Data()->GetRacePath(0);
    const std::vector<PathControlPoint>& points = path->GetControlPoints();
    ASSERT_GE(points.size(), 9u);
    ASSERT_EQ(points[6].waypointIndex, 48);
    ASSERT_EQ(points[7].waypointIndex, 40);
    ASSERT_EQ(points[8].waypointIndex, 63);
    Car car(0, 0, 0.0f);
    for (const auto& [index, shortAim] : {std::pair{44, false}, std::pair{50, true}, std::pair{30, false}}) {
        car.SetShortAim(!shortAim);
        path->GetSteeringTarget(0.0f, index, 0.0f, 0, car);
        EXPECT_EQ(car.HasShortAim(), shortAim) << index;
    }

    // Mirrored hairpins: the positive one is turned further.
    float reach[2] = {};
    const char* hairpins[2] = {"hairpin_pos.trk", "hairpin_neg.trk"};
    for (int h = 0; h < 2; ++h) {
        Build(hairpins[h]);
        const RacePath* path = Data()->GetRacePath(0);
        for (int32_t i = 0; i < path->GetCount(); ++i) {
            reach[h] = std::max(reach[h], std::fabs(LateralOffset(*path, i)));
        }
    }
    EXPECT_NEAR(reach[0], 90.0f, 0.5f);
    EXPECT_LT(reach[1], reach[0] - 10.0f);
}

// Over its last 50 waypoints the line returns to the centre in equal steps;
// a path of 50 waypoints or fewer keeps to the centre line.
TEST_F(RacePathTracksTest, TheLineReturnsToTheCentreOverTheLastFiftyWaypoints)
{
    Build("four_corners.trk");
    const RacePath* small = Data()->GetRacePath(0);
    ASSERT_EQ(small->GetCount(), 50);
    for (int32_t i = 0; i < small->GetCount(); ++i) {
        EXPECT_EQ(small->GetWaypoint(i), small->GetCentre(i)) << i;
    }

    Build("link_merge.trk");
    const RacePath* path = Data()->GetRacePath(0);
    const int32_t n = path->GetCount();
    const int32_t b = n - 50;
    const vector3df start = path->GetWaypoint(b) - path->GetCentre(b);
    ASSERT_GT(start.getLength(), 1.0f);
    for (int32_t j = b; j < n; ++j) {
        const vector3df offset = path->GetWaypoint(j) - path->GetCentre(j);
        EXPECT_NEAR(offset.getLength(), start.getLength() * static_cast<float>(n - j) / 50.0f, 0.5f) << j;
    }
}

}  // namespace racepathtrackstest
