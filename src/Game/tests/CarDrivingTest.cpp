// A car driven at full throttle round the track writer's fixture tracks by
// the race's sub-step loop laps them, staying on the road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/TycoonObjectManager.h"
#include "TownDataFixture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace cardrivingtest {

using tessel::core::vector3df;

constexpr float kSubStep = 16.666668f;
constexpr int32_t kLaps = 3;

// What one drive measured.
struct Drive {
    int32_t laps = 0;
    int64_t steps = 0;
    int64_t wallSteps = 0;
    float farthestFromLine = 0.0f;
    float slowestAfterStart = 1e9f;
    bool finite = true;
};

class CarDrivingTest : public TownDataTest {
protected:
    static void SetUpTestSuite()
    {
        sFixtures = new zktest::TempFolder("car-driving");
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' fixtures '" + sFixtures->Path() + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
    static void TearDownTestSuite()
    {
        delete sFixtures;
        sFixtures = nullptr;
    }
    void SetUp() override
    {
        TownDataTest::SetUp();
        cartestoptions::SetDrivable();
        GameRandom::Seed(131);
    }

    void Build(const std::string& name)
    {
        TycoonObjectManager::GetInstance()->ClearObjects();
        std::string error;
        ASSERT_TRUE(TrackFile::LoadFile(*sFixtures / name, *TycoonObjectManager::GetInstance(), error)) << error;
        Data()->BuildRacePaths();
    }

    // The race's loop for one car: the steering target a sub-step's travel
    // on, the handling step toward it, the road-edge test, full throttle.
    static Drive DriveLaps(int64_t maxSteps)
    {
        Drive drive;
        uint16_t pathId = 0;
        RacePath* path = Data()->GetRacePath(pathId);
        Car car(pathId, 0, 0.0f);
        car.SetSimPosition(path->GetWaypoint(0));
        car.SetFrame(path->GetDirection(0));
        int32_t index = 0;
        float fraction = 0.0f;
        while (car.GetLaps() < kLaps && drive.steps < maxSteps) {
            ++drive.steps;
            const float distance = car.GetEffectiveSpeed() * kSubStep * 0.001f;
            const RaceTarget target = path->GetSteeringTarget(distance, index, fraction, car.GetLaneSeed(), car);
            if (target.pathId != pathId) {
                pathId = target.pathId;
                path = Data()->GetRacePath(pathId);
                car.SetPathId(pathId);
                car.RedrawLaneSeed();
            }
            index = target.waypointIndex;
            fraction = target.fraction;
            car.SetWaypointIndex(index);

            CarStepInputs step;
            step.pathPoint = target.linePoint;
            step.pathTangent = target.lineDirection;
            step.frameForward = target.lineDirection;
            step.side = target.side;
            step.up = target.normal;
            step.stepTime = kSubStep;
            step.eventTime = kSubStep;
            car.Update(step);
            if (path->TestRoadEdges(car, target.side, kSubStep * 0.001f) != 0.0f) {
                ++drive.wallSteps;
            }
            car.Accelerate(kSubStep);

            const vector3df position = car.getPosition();
            float nearest = 1e30f;
            for (int32_t i = 0; i < path->GetCount(); ++i) {
                nearest = std::min(nearest, position.getDistanceFromSQ(path->GetWaypoint(i)));
            }
            drive.farthestFromLine = std::max(drive.farthestFromLine, std::sqrt(nearest));
            if (drive.steps > 200) {
                drive.slowestAfterStart = std::min(drive.slowestAfterStart, car.GetSpeed());
            }
            if (!drive.finite) {
                break;
            }
        }
        drive.laps = car.GetLaps();
        return drive;
    }

    static zktest::TempFolder* sFixtures;
};

zktest::TempFolder* CarDrivingTest::sFixtures = nullptr;

// Where a sub-step leaves the car: at most its half width beyond the far
// edge of the road, which lies 120 units from the centre line, and the
// driving line up to 90 units from it on the other side.
constexpr float kRoadReach = 120.0f + 90.0f + 52.5f;

TEST_F(CarDrivingTest, ACarLapsEveryFixtureTrackWithAStartOnTheRoad)
{
    struct Track {
        std::string name;
        // The laps counted: none on a track without a start piece; one where
        // the closed list runs on into an open one, whose end wraps to its
        // own start and never reaches the start piece again.
        int32_t laps;
    };
    std::vector<Track> tracks = {{"rectangle.trk", kLaps},
                                 {"hairpin_pos.trk", kLaps},
                                 {"hairpin_neg.trk", kLaps},
                                 {"four_corners.trk", kLaps},
                                 {"straight_into_corners.trk", kLaps},
                                 {"link_merge.trk", kLaps},
                                 {"branch.trk", 1},
                                 {"slopes.trk", kLaps},
                                 {"stunt.trk", kLaps}};
    for (int i = 1; i <= 50; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "random_%02d.trk", i);
        tracks.push_back({name, kLaps});
    }
    for (const Track& track : tracks) {
        SCOPED_TRACE(track.name);
        Build(track.name);
        const RacePath* path = Data()->GetRacePath(0);
        ASSERT_NE(path, nullptr);
        double length = 0.0;
        for (int32_t i = 0; i + 1 < path->GetCount(); ++i) {
            length += path->GetSegmentLength(i);
        }
        // Three laps at a third of the top speed, and the run-up.
        const auto bound = static_cast<int64_t>(kLaps * length / (500.0 * kSubStep * 0.001)) + 600;
        const Drive drive = DriveLaps(bound);
        EXPECT_TRUE(drive.finite);
        EXPECT_EQ(drive.laps, track.laps) << drive.steps << " of " << bound << " steps";
        EXPECT_LT(drive.farthestFromLine, kRoadReach);
        std::printf(
            "%-28s %6.0f units a lap, %5lld steps, %5lld at a wall, %5.1f from the line at most, "
            "%6.1f the slowest\n",
            track.name.c_str(), length, static_cast<long long>(drive.steps), static_cast<long long>(drive.wallSteps),
            drive.farthestFromLine, drive.slowestAfterStart);
    }
}

}  // namespace cardrivingtest
