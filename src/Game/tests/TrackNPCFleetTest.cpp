// The track vehicles: made once and shown after, placed at random
// waypoints of the first path, stepped in sub-steps of at most a sixtieth of
// a second, recovering their look-ahead after a stunt, hidden and scattered
// when a race starts, and kept hidden on a track without a path.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/QuickTimeEvent.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/Town/TycoonObjectManager.h"
#include "SceneFilesFixture.h"
#include "TownDataFixture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace tracknpcfleettest {

using tessel::core::vector3df;

// A track vehicle's event that keeps the time of every update it gets.
class RecordingEvent : public NPC_QTE {
public:
    // The list stays the caller's: the event only appends to it, so it has to outlive the last
    // update the vehicle gets.
    RecordingEvent(Car* vehicle, std::vector<float>* steps) : NPC_QTE(vehicle), m_steps(steps) {}
    void Update(float milliseconds) override
    {
        // Noted before the base class runs, so the list holds one entry per call in call order,
        // and the vehicle's event still does its normal work.
        m_steps->push_back(milliseconds);
        NPC_QTE::Update(milliseconds);
    }

private:
    std::vector<float>* m_steps;
};

// A character model with the nodes a car looks for.
bdae::Scene CharacterModel()
{
    using scenetest::sceneNode;
    // "Root" hangs below "Body_Center", while the shadow and the four tyres are direct children of
    // "car"; the tests look "SHADOW" up by name.
    return scenetest::sceneOf(
        {sceneNode("car", {},
                   {sceneNode("SHADOW"), sceneNode("Body_Center", {}, {sceneNode("Root")}), sceneNode("TIRE_FL"),
                    sceneNode("TIRE_FR"), sceneNode("TIRE_BL"), sceneNode("TIRE_BR")})});
}

// A test calls Build for the track and then Create on the fleet; one that looks at scene nodes
// calls WithModels before both. The track files are written once for the whole suite, while the
// options, the random seed and the fleet start afresh for each test.
class TrackNPCFleetTest : public TownDataTest {
protected:
    static void SetUpTestSuite()
    {
        sFixtures = new zktest::TempFolder("track-fleet");
        // The quotes keep a path with spaces in one piece, and the redirect puts error output into
        // the text the assertion prints.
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
        cartestoptions::SetFloat("Brake Threshold", 0.5f);
        cartestoptions::SetInt("boost refil time", 4000);
        cartestoptions::SetFloat("QTE_Fail_Slowdown", 0.5f);
        cartestoptions::SetFloat("QTE_Boost_Time", 1.0f);
        cartestoptions::SetFloat("Sound_TrackCarVolume", 0.4f);
        // The three characters' values, their maximum speed the options'
        // own: a vehicle without one stays where it is.
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nKORVALE,1500\nBRUNDT,1500\nVITTORAN,1500\n");
        // A fixed seed makes the random waypoints the same on every run, so the distance and speed
        // limits below meet the same starting places.
        GameRandom::Seed(7);
    }
    void TearDown() override
    {
        // The vehicles go first, while the scene manager that holds their nodes still exists; the
        // base fixture comes down last, the reverse of SetUp.
        TrackNPCFleet::DestroyInstance();
        m_scenes.reset();
        TownDataTest::TearDown();
    }

    // Old objects are cleared before loading because a test may build more than once, and the race
    // paths are built last, from the objects just loaded. A failed assertion here leaves only this
    // function, so the calling test still goes on.
    void Build(const std::string& name)
    {
        TycoonObjectManager::GetInstance()->ClearObjects();
        std::string error;
        ASSERT_TRUE(TrackFile::LoadFile(*sFixtures / name, *TycoonObjectManager::GetInstance(), error)) << error;
        Data()->BuildRacePaths();
    }
    // A scene manager and the three character models in its data folder.
    void WithModels()
    {
        m_scenes = std::make_unique<scenetest::SceneFilesFixture>();
        for (const char* model : TrackNPCFleet::kModels) {
            // Each file is written under the very name the fleet lists in kModels; all three share
            // the same node tree.
            m_scenes->writeScene(model, CharacterModel());
        }
    }
    static TrackNPCFleet* Fleet() { return TrackNPCFleet::GetInstance(); }

    std::unique_ptr<scenetest::SceneFilesFixture> m_scenes;
    static zktest::TempFolder* sFixtures;
};

zktest::TempFolder* TrackNPCFleetTest::sFixtures = nullptr;

TEST_F(TrackNPCFleetTest, CreateMakesThreeCharactersAtRandomWaypointsOfTheFirstPath)
{
    Build("rectangle.trk");
    const RacePath* path = Data()->GetRacePath(0);
    ASSERT_NE(path, nullptr);
    Fleet()->Create();
    const std::vector<TrackNPCCar*>& vehicles = Fleet()->GetVehicles();
    ASSERT_EQ(vehicles.size(), 3u);
    const char* names[] = {"KORVALE", "BRUNDT", "VITTORAN"};
    for (size_t i = 0; i < vehicles.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(vehicles[i]->GetCharacterName(), names[i]);
        EXPECT_EQ(vehicles[i]->GetPathId(), path->GetId());
        EXPECT_GE(vehicles[i]->GetWaypointIndex(), 0);
        EXPECT_LT(vehicles[i]->GetWaypointIndex(), path->GetCount());
        // A vehicle stands near its waypoint rather than exactly on it, hence a distance limit
        // instead of equality.
        EXPECT_LT(vehicles[i]->getPosition().getDistanceFrom(path->GetWaypoint(vehicles[i]->GetWaypointIndex())),
                  150.0f);
        EXPECT_FLOAT_EQ(vehicles[i]->GetLookAheadScale(), 1.0f);
        // Placing keeps the speed the vehicle had.
        EXPECT_EQ(vehicles[i]->GetSpeed(), 0.0f);
    }
}

TEST_F(TrackNPCFleetTest, CreateTwiceKeepsThreeAndOnlyShowsThem)
{
    WithModels();
    Build("rectangle.trk");
    Fleet()->Create();
    // A copy, not a reference: the later comparison has to hold the old pointers against the
    // fleet's current list, and a reference would compare the list with itself.
    const std::vector<TrackNPCCar*> first = Fleet()->GetVehicles();
    ASSERT_EQ(first.size(), 3u);
    std::vector<int32_t> waypoints;
    for (TrackNPCCar* vehicle : first) {
        ASSERT_NE(vehicle->GetSceneNode(), nullptr);
        EXPECT_EQ(vehicle->GetSceneNode()->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
        EXPECT_EQ(vehicle->GetSceneNode()->getScale(), vector3df(240.0f));
        waypoints.push_back(vehicle->GetWaypointIndex());
    }
    // None of the vehicles is in a stunt here, so this only hides them and their waypoints stay,
    // which the last loop relies on.
    Fleet()->PlaceOnPath();
    for (TrackNPCCar* vehicle : first) {
        EXPECT_FALSE(vehicle->GetSceneNode()->isVisible());
    }
    Fleet()->Create();
    EXPECT_EQ(Fleet()->GetVehicles(), first);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i]->GetSceneNode()->isVisible());
        EXPECT_TRUE(first[i]->GetSceneNode()->getSceneNodeFromName("SHADOW")->isVisible());
        EXPECT_EQ(first[i]->GetWaypointIndex(), waypoints[i]);
    }
}

TEST_F(TrackNPCFleetTest, AFrameRunsSubStepsOfAtMostASixtiethOfASecond)
{
    Build("rectangle.trk");
    Fleet()->Create();
    std::vector<float> steps;
    TrackNPCCar* vehicle = Fleet()->GetVehicles()[0];
    // The vehicle takes ownership of the recording event, which from then on sees each sub-step as
    // one update.
    CarTestAccess::SetQuickTimeEvent(*vehicle, std::make_unique<RecordingEvent>(vehicle, &steps));
    // Full steps come first and the rest last: 40 ms gives two of 16.666668 and 40 - 33.333336 =
    // 6.666664. A frame of exactly one or three full steps leaves no tiny extra step, and a frame
    // of zero gives none.
    const struct {
        float frame;
        std::vector<float> steps;
    } rows[] = {{40.0f, {16.666668f, 16.666668f, 6.666664f}},
                {16.666668f, {16.666668f}},
                {10.0f, {10.0f}},
                {0.0f, {}},
                {50.000004f, {16.666668f, 16.666668f, 16.666668f}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.frame);
        steps.clear();
        Fleet()->Update(row.frame);
        // Fatal on a mismatch, because the loop below indexes the expected steps by the recorded
        // count.
        ASSERT_EQ(steps.size(), row.steps.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_FLOAT_EQ(steps[i], row.steps[i]);
        }
        EXPECT_TRUE(vehicle->IsOnTrack());
    }
}

TEST_F(TrackNPCFleetTest, TheLookAheadScaleClimbsBackToOneInTenSeconds)
{
    Build("rectangle.trk");
    Fleet()->Create();
    TrackNPCCar* vehicle = Fleet()->GetVehicles()[1];
    // Ending a stunt, even one never begun, drops the scale to 0, the starting point of the climb.
    vehicle->EndTrackAnimation(vehicle->GetWaypointIndex());
    ASSERT_EQ(vehicle->GetLookAheadScale(), 0.0f);
    // A hundred frames of 100 ms make the ten seconds, so each frame adds about 0.01: 0.5 after
    // frame 50 and 0.99 after frame 99, still short of one. The checks allow a small error because
    // the sum builds up over many sub-steps.
    for (int frame = 1; frame <= 100; ++frame) {
        Fleet()->Update(100.0f);
        if (frame == 50) {
            EXPECT_NEAR(vehicle->GetLookAheadScale(), 0.5f, 1e-4f);
        }
        if (frame == 99) {
            EXPECT_LT(vehicle->GetLookAheadScale(), 1.0f);
        }
    }
    EXPECT_NEAR(vehicle->GetLookAheadScale(), 1.0f, 1e-4f);
    // A vehicle that ended no stunt keeps its full scale, so the recovery is each vehicle's own.
    EXPECT_FLOAT_EQ(Fleet()->GetVehicles()[0]->GetLookAheadScale(), 1.0f);
}

TEST_F(TrackNPCFleetTest, VehiclesDriveRoundTheTrack)
{
    Build("rectangle.trk");
    Fleet()->Create();
    const RacePath* path = Data()->GetRacePath(0);
    std::vector<int32_t> start;
    for (TrackNPCCar* vehicle : Fleet()->GetVehicles()) {
        start.push_back(vehicle->GetWaypointIndex());
    }
    // 600 frames of 33 ms are 19.8 seconds of driving.
    for (int frame = 0; frame < 600; ++frame) {
        Fleet()->Update(33.0f);
    }
    for (size_t i = 0; i < start.size(); ++i) {
        const TrackNPCCar* vehicle = Fleet()->GetVehicles()[i];
        EXPECT_NE(vehicle->GetWaypointIndex(), start[i]);
        EXPECT_GT(vehicle->GetSpeed(), 300.0f);
        EXPECT_LT(vehicle->getPosition().getDistanceFrom(path->GetWaypoint(vehicle->GetWaypointIndex())), 300.0f);
    }
}

// With a threshold no road ahead passes, the vehicles only roll on; the
// profile's switch that hides the speed guide keeps them on the throttle.
TEST_F(TrackNPCFleetTest, TheProfilesGuideSwitchKeepsThemAccelerating)
{
    // Replaces the 0.5 from SetUp for both passes of the loop.
    cartestoptions::SetFloat("Brake Threshold", -1.0f);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "guide hidden" : "guide shown");
        UserData::GetInstance()->SetSpeedGuideHidden(hidden);
        Build("rectangle.trk");
        Fleet()->Create();
        // Within the first crash roll (5 s), so no crash decision helps.
        for (int frame = 0; frame < 60; ++frame) {
            Fleet()->Update(33.0f);
        }
        for (const TrackNPCCar* vehicle : Fleet()->GetVehicles()) {
            if (hidden) {
                EXPECT_GT(vehicle->GetSpeed(), 300.0f);
            } else {
                EXPECT_LT(vehicle->GetSpeed(), 50.0f);
            }
        }
        // Without this the second pass would find the old vehicles, and Create would only show
        // them, with the speeds of the first pass.
        TrackNPCFleet::DestroyInstance();
    }
    // The profile is reached through a shared instance, so the switch is put back instead of
    // leaking out of this test.
    UserData::GetInstance()->SetSpeedGuideHidden(false);
}

TEST_F(TrackNPCFleetTest, PlaceOnPathHidesAndScattersTheStuntingOnes)
{
    WithModels();
    Build("rectangle.trk");
    Fleet()->Create();
    const RacePath* path = Data()->GetRacePath(0);
    const std::vector<TrackNPCCar*>& vehicles = Fleet()->GetVehicles();
    CarTestAccess::SetInTrackAnimation(*vehicles[0], true);
    CarTestAccess::SetInTrackAnimation(*vehicles[2], true);
    const int32_t middle = vehicles[1]->GetWaypointIndex();

    // The same seed is used twice: first to draw the expected waypoints, then to let PlaceOnPath
    // draw them again. This holds only if it draws once per stunting vehicle, in list order, and
    // nothing for the middle one; an extra draw would shift the third vehicle's waypoint.
    GameRandom::Seed(99);
    const int32_t first = GameRandom::Next() % path->GetCount();
    const int32_t third = GameRandom::Next() % path->GetCount();
    GameRandom::Seed(99);
    Fleet()->PlaceOnPath();
    EXPECT_EQ(vehicles[0]->GetWaypointIndex(), first);
    EXPECT_EQ(vehicles[1]->GetWaypointIndex(), middle);
    EXPECT_EQ(vehicles[2]->GetWaypointIndex(), third);
    for (TrackNPCCar* vehicle : vehicles) {
        EXPECT_FALSE(vehicle->IsInTrackAnimation());
        EXPECT_FALSE(vehicle->GetSceneNode()->isVisible());
    }
}

// A track without a usable first path: the vehicles are made but neither
// placed nor stepped, stay hidden, and the fault is reported once.
TEST_F(TrackNPCFleetTest, WithoutAPathTheVehiclesStayHiddenAndItIsReportedOnce)
{
    WithModels();
    // Set up before the first Create, so that the earliest report is caught too.
    TownTraceCatcher trace;
    Fleet()->Create();
    ASSERT_EQ(Fleet()->GetVehicles().size(), 3u);
    for (int frame = 0; frame < 5; ++frame) {
        Fleet()->Update(33.0f);
    }
    Fleet()->PlaceOnPath();
    Fleet()->Create();
    for (TrackNPCCar* vehicle : Fleet()->GetVehicles()) {
        EXPECT_FALSE(vehicle->GetSceneNode()->isVisible());
        EXPECT_EQ(vehicle->GetWaypointIndex(), 0);
        // A race time still at zero after five updates shows that no sub-step reached the vehicle.
        EXPECT_EQ(vehicle->GetRaceTime(), 0.0f);
    }
    // Two calls of Create, five updates and one PlaceOnPath all meet the missing path, yet leave a
    // single report.
    EXPECT_EQ(trace.Starting("TrackNPCFleet: the track has no race path").size(), 1u);

    // Once the track has its path the vehicles take their places and drive.
    Build("rectangle.trk");
    // No further Create is needed: the update itself finds the new path, places and shows the
    // vehicles, and steps them in the same frame.
    Fleet()->Update(33.0f);
    for (TrackNPCCar* vehicle : Fleet()->GetVehicles()) {
        EXPECT_TRUE(vehicle->GetSceneNode()->isVisible());
        EXPECT_GT(vehicle->GetRaceTime(), 0.0f);
    }
}

TEST_F(TrackNPCFleetTest, DeleteAllEmptiesTheFleetAndSoundsAreWalked)
{
    Build("rectangle.trk");
    Fleet()->Create();
    // Nothing is checked about the sounds themselves; the two calls only have to get through every
    // vehicle.
    Fleet()->PauseSounds();
    Fleet()->ResumeSounds();
    Fleet()->DeleteAll();
    EXPECT_TRUE(Fleet()->GetVehicles().empty());
    // An update of an empty fleet has to pass without a vehicle to step.
    Fleet()->Update(33.0f);
    // With the list emptied, Create makes three new vehicles instead of showing old ones.
    Fleet()->Create();
    EXPECT_EQ(Fleet()->GetVehicles().size(), 3u);
}

}  // namespace tracknpcfleettest
