// The town's traffic on road pieces laid by hand: the steps of an update,
// the speeds, the way on at a junction, the errand from the badge timer to
// the coins and out again, and the path the vehicle keeps on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Core/GameRandom.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/Building.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameTestDevice.h"
#include "ModelSceneFixture.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SAnimateTraversal.h"
#include "zktest/RunProgram.h"

namespace trafficvehicletest {

using tessel::core::vector3df;

// The wall clock the badge timer reads, moved by the test.
int64_t sNow = 700000000;
int64_t Clock()
{
    return sNow;
}

constexpr float kTile = TycoonObject::kCellUnits;

class TrafficVehicleTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sNow = 700000000;
        DataManager::SetWallClock(&Clock);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
        GameRandom::Seed(1);
    }
    void TearDown() override
    {
        Objects()->releaseAll();
        TownDataTest::TearDown();
    }
    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }

    // A straight piece along z without model, filed with the object
    // manager; its ends meet the pieces two cells away.
    static TownTrackItem* Straight(const vector3df& grid)
    {
        auto road = std::make_unique<TownTrackItem>(grid, "RD_TOWN_STRAIGHT", nullptr, 0);
        road->AddLanePoint({0, 0, -1});
        road->AddLanePoint({0, 0, 1});
        return Objects()->AddObject(std::move(road))->AsTownTrackItem();
    }
    // A piece whose only lane points lead to `ways`, one way each.
    static TownTrackItem* Junction(const vector3df& grid, const std::vector<TownTrackItem*>& ways)
    {
        auto road = std::make_unique<TownTrackItem>(grid, "RD_TOWN_STRAIGHT", nullptr, 0);
        for (TownTrackItem* way : ways) {
            road->AddLanePoint((way->GetPosition() - grid) * 0.5f);
            road->GetLanePoints().back().link = way;
        }
        return Objects()->AddObject(std::move(road))->AsTownTrackItem();
    }
    // A line of straight pieces from the origin along +z, linked both ways.
    static std::vector<TownTrackItem*> Line(int count)
    {
        std::vector<TownTrackItem*> line;
        for (int i = 0; i < count; ++i) {
            line.push_back(Straight({0, 0, 2.0f * static_cast<float>(i)}));
            if (i > 0) {
                line[static_cast<size_t>(i) - 1]->LinkWith(line.back());
            }
        }
        return line;
    }
    // A building without model east of `road`, entered from it and left
    // onto `exit`.
    static Building* BuildingBeside(TownTrackItem* road, TownTrackItem* exit, uint8_t side)
    {
        auto made = std::make_unique<Building>(road->GetPosition() + vector3df(3, 0, 1), "BDG_US_COURT", nullptr);
        Building* building = made.get();
        Objects()->AddObject(std::move(made));
        const vector3df east(450, 0, 0);
        road->AddExtraLink(building, road->GetWorldPosition() + east, exit->GetWorldPosition() + east, exit, side);
        exit->AddExtraLink(building, exit->GetWorldPosition() + east, road->GetWorldPosition() + east, road,
                           side != 0 ? 0 : 1);
        return building;
    }
    // The badge timer restarted now: no errand until its delay has passed.
    static void HoldErrands() { DataManager::GetInstance()->ResetBadgeTimer(); }
    static void DueErrands() { sNow += DataManager::GetInstance()->GetBadgeDelay() + 1; }

    static float AngleBetween(const vector3df& a, const vector3df& b)
    {
        return std::acos(std::clamp(a.dotProduct(b), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
    }
};

// The path invariants: destination and path go together, the path leads
// from the piece the vehicle is on to the destination over linked pieces.
::testing::AssertionResult PathHolds(const TownNPCCar& car)
{
    const std::vector<TownTrackItem*>& path = car.GetPath();
    if ((car.GetTrackDestination() == nullptr) != path.empty()) {
        return ::testing::AssertionFailure() << "destination and path apart";
    }
    if (path.empty()) {
        return ::testing::AssertionSuccess();
    }
    if (path.back() != car.GetTrackDestination()) {
        return ::testing::AssertionFailure() << "the path ends elsewhere";
    }
    if (std::find(path.begin(), path.end(), car.GetCurrentTrackItem()) == path.end()) {
        return ::testing::AssertionFailure() << "the vehicle is off its path";
    }
    for (size_t i = 1; i < path.size(); ++i) {
        bool linked = false;
        for (const TownTrackItem::RoadLanePoint& point : path[i - 1]->GetLanePoints()) {
            linked = linked || point.link == path[i];
        }
        if (!linked) {
            return ::testing::AssertionFailure() << "path pieces " << i - 1 << " and " << i << " are not linked";
        }
    }
    return ::testing::AssertionSuccess();
}

// An update is cut into steps of 10 ms and a last one of the rest: 25 ms
// drive exactly as 10, 10 and 5 do, and not as 5, 10 and 10 (the vehicle
// moves on its old heading before it turns, so the order shows).
TEST_F(TrafficVehicleTest, AnUpdateRunsStepsOfTenAndTheRest)
{
    const struct {
        const char* name;
        std::vector<int64_t> frames;
        bool same;
    } cases[] = {
        {"10, 10, 5", {10, 10, 5}, true},
        {"10, 15", {10, 15}, true},
        {"5, 10, 10", {5, 10, 10}, false},
        {"10, 10, 5, 0", {10, 10, 5, 0}, true},
    };
    std::vector<TownTrackItem*> line = Line(3);
    HoldErrands();
    const auto drive = [&](const std::vector<int64_t>& frames) {
        auto car = std::make_unique<TownNPCCar>("van");
        car->PlaceOnPiece(line[0]);
        // Turned away from the next piece, so that it steers.
        car->SetHeading(vector3df(1, 0, 0));
        for (int64_t frame : frames) {
            car->Update(frame);
        }
        return car;
    };
    const std::unique_ptr<TownNPCCar> reference = drive({25});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TownNPCCar> car = drive(c.frames);
        const bool same = car->GetHeading() == reference->GetHeading() &&
                          car->GetDrivingPosition() == reference->GetDrivingPosition();
        EXPECT_EQ(same, c.same) << car->GetHeading().X << " " << car->GetHeading().Z << " vs "
                                << reference->GetHeading().X << " " << reference->GetHeading().Z;
    }
}

// The node's turn toward a heading is the general rotation from +z to it:
// any way round the ground plane, straight ahead and straight back, a
// heading not of unit length and one a little off the ground.
TEST(TrafficVehicleTurn, TheTurnToAHeadingIsTheRotationFromForward)
{
    const vector3df headings[] = {{0, 0, 1},         {0, 0, -1},       {1, 0, 0}, {-1, 0, 0}, {0.6f, 0, 0.8f},
                                  {-0.6f, 0, -0.8f}, {0.8f, 0, -0.6f}, {3, 0, 4}, {0, 0, -2}, {0.6f, 0.05f, 0.79f}};
    const vector3df probes[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.3f, -0.5f, 0.8f}};
    for (const vector3df& heading : headings) {
        SCOPED_TRACE(std::to_string(heading.X) + " " + std::to_string(heading.Y) + " " + std::to_string(heading.Z));
        tessel::core::quaternion general;
        general.rotationFromTo(vector3df(0, 0, 1), heading);
        const tessel::core::quaternion turn = TownNPCCar::TurnFromForward(heading);
        EXPECT_NEAR(turn.dotProduct(turn), 1.0f, 1e-5f);
        for (const vector3df& probe : probes) {
            EXPECT_TRUE(turn.rotateVect(probe).equals(general.rotateVect(probe), 1e-5f));
        }
    }
}

// The developer's errand wait: a vehicle with an errand word stands where
// it is; without an errand, with coins to hand out or driving to its
// building it drives as always. Off, the errand's vehicle drives too.
TEST_F(TrafficVehicleTest, TheErrandWaitStopsOnlyAnErrandsVehicle)
{
    const struct {
        const char* activity;
        bool wait;
        bool moves;
    } cases[] = {
        {"", true, true}, {"coin", true, true}, {"busy", true, true}, {"court", true, false}, {"court", false, true},
    };
    std::vector<TownTrackItem*> line = Line(3);
    HoldErrands();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.activity) + (c.wait ? " waiting" : ""));
        TownNPCCar::SetErrandWait(c.wait);
        TownNPCCar car("van");
        car.PlaceOnPiece(line[0]);
        car.SetActivity(c.activity);
        const vector3df start = car.GetDrivingPosition();
        car.Update(100);
        EXPECT_EQ(car.GetDrivingPosition() != start, c.moves);
    }
    TownNPCCar::SetErrandWait(false);
}

// Driving and turning rates: 450 units and 140 degrees a second, four times
// both while driving to an errand's building.
TEST_F(TrafficVehicleTest, BusyVehiclesDriveAndTurnFourTimesFaster)
{
    const struct {
        const char* activity;
        float speed;
        float turnRate;
    } cases[] = {
        {"", 450.0f, 140.0f},
        {"coin", 450.0f, 140.0f},
        {"court", 450.0f, 140.0f},
        {"busy", 1800.0f, 560.0f},
    };
    std::vector<TownTrackItem*> line = Line(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.activity);
        HoldErrands();
        // Straight at the next piece: it only drives.
        TownNPCCar straight("van");
        straight.PlaceOnPiece(line[0]);
        straight.SetActivity(c.activity);
        straight.Update(100);
        EXPECT_NEAR(straight.GetDrivingPosition().Z, c.speed * 0.1f, 1e-3f);
        EXPECT_NEAR(straight.GetDrivingPosition().X, 0.0f, 1e-3f);

        // Across the way to it: it turns toward it at its rate.
        TownNPCCar across("van");
        across.PlaceOnPiece(line[0]);
        across.SetActivity(c.activity);
        across.SetHeading(vector3df(1, 0, 0));
        across.Update(100);
        EXPECT_NEAR(AngleBetween(across.GetHeading(), vector3df(1, 0, 0)), c.turnRate * 0.1f, 0.05f);
        EXPECT_LT(across.GetHeading().X, 1.0f);
        EXPECT_GT(across.GetHeading().Z, 0.0f) << "toward the next piece";
    }
}

// At a piece the vehicle drives on to a random neighbour, never back to the
// piece it came from unless that is the only way on; a piece with no way on
// keeps it where it is.
TEST_F(TrafficVehicleTest, AVehicleTurnsBackOnlyWhenItMust)
{
    TownTrackItem* from = Straight({0, 0, 0});
    TownTrackItem* left = Straight({-2, 0, 2});
    TownTrackItem* ahead = Straight({0, 0, 4});
    TownTrackItem* right = Straight({2, 0, 2});
    TownTrackItem* crossing = Junction({0, 0, 2}, {from, left, ahead, right});
    TownTrackItem* deadEnd = Junction({10, 0, 2}, {});
    TownTrackItem* fromDeadEnd = Straight({10, 0, 0});
    TownTrackItem* end = Junction({10, 0, 10}, {});
    TownTrackItem* cul = Junction({10, 0, 12}, {end});
    deadEnd->AddLanePoint({0, 0, -1});
    deadEnd->GetLanePoints().back().link = fromDeadEnd;
    from->GetLanePoints()[1].link = crossing;
    fromDeadEnd->GetLanePoints()[1].link = deadEnd;
    const struct {
        const char* name;
        TownTrackItem* start;
        TownTrackItem* at;
        std::set<TownTrackItem*> ways;
    } cases[] = {
        {"a crossing", from, crossing, {left, ahead, right}},
        {"a dead end", fromDeadEnd, deadEnd, {fromDeadEnd}},
        {"no way on", cul, end, {end}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<TownTrackItem*> seen;
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            GameRandom::Seed(seed);
            HoldErrands();
            TownNPCCar car("van");
            car.PlaceOnPiece(c.start);
            ASSERT_EQ(car.GetNextRoad(), c.at);
            for (int frame = 0; frame < 400 && car.GetRoad() != c.at; ++frame) {
                car.Update(25);
            }
            ASSERT_EQ(car.GetRoad(), c.at);
            // A piece with no way on keeps the vehicle: it comes from there
            // at once.
            EXPECT_TRUE(car.GetPreviousRoad() == c.start || c.ways == std::set<TownTrackItem*>{c.at});
            seen.insert(car.GetNextRoad());
        }
        EXPECT_EQ(seen, c.ways);
    }
}

// Inside a building the vehicle waits until a step takes it past 5000 ms:
// exactly 5000 is not enough.
TEST_F(TrafficVehicleTest, WaitingInsideEndsOnTheFirstStepPastFiveSeconds)
{
    const struct {
        const char* name;
        std::vector<int64_t> frames;
        int32_t state;
        int64_t wait;
    } cases[] = {
        {"4990", {4990}, TownNPCCar::kStateInside, 4990},
        {"5000", {4990, 10}, TownNPCCar::kStateInside, 5000},
        {"5001", {4990, 10, 1}, TownNPCCar::kStateLeaving, 0},
        {"5005 in one update", {4990, 15}, TownNPCCar::kStateLeaving, 0},
    };
    std::vector<TownTrackItem*> line = Line(4);
    BuildingBeside(line[2], line[3], 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HoldErrands();
        TownNPCCar car("van");
        car.PlaceOnPiece(line[0]);
        car.SetActivity("court");
        car.SetDestinationName("BDG_US_COURT");
        car.OnGotoConfirmed();
        for (int frame = 0; frame < 2000 && car.GetState() != TownNPCCar::kStateInside; ++frame) {
            car.Update(10);
        }
        ASSERT_EQ(car.GetState(), TownNPCCar::kStateInside);
        ASSERT_EQ(car.GetWaitTime(), 0);
        for (int64_t frame : c.frames) {
            car.Update(frame);
        }
        EXPECT_EQ(car.GetState(), c.state);
        EXPECT_EQ(car.GetWaitTime(), c.wait);
    }
}

// A tap on a vehicle with coins to hand out drops them where it stands and
// opens no dialog; an errand's tap opens the dialog and drops nothing.
TEST_F(TrafficVehicleTest, ACoinTapDropsCoinsWithoutTheDialog)
{
    const struct {
        const char* activity;
        bool drops;
    } cases[] = {
        {"coin", true},
        {"court", false},
    };
    std::vector<TownTrackItem*> line = Line(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.activity);
        DataManager* data = DataManager::GetInstance();
        data->town_pickups.clear();
        data->m_HintVehicle = nullptr;
        TownNPCCar car("char_KORVALE_low.bdae");
        car.PlaceOnPiece(line[1]);
        car.SetActivity(c.activity);
        car.OnTapped(0);
        EXPECT_EQ(data->m_HintVehicle == &car, !c.drops);
        EXPECT_EQ(data->town_pickups.empty(), !c.drops);
        EXPECT_EQ(car.GetActivity(), c.drops ? "" : c.activity);
        EXPECT_EQ(car.GetCurrentAnimation(), c.drops ? "special_action" : "");
        int32_t paid = 0;
        for (const std::unique_ptr<TownPickUp>& pile : data->town_pickups) {
            paid += pile->GetAmount();
            EXPECT_EQ(pile->GetPosition(), line[1]->GetPosition());
        }
        EXPECT_EQ(paid, c.drops ? car.GetCoinCount() : 0);
        data->m_HintVehicle = nullptr;
    }
}

// The errand interval comes from the seeded source: 30 to 150 s in steps of
// 30, the same for the same seed, and no errand before it has passed.
TEST_F(TrafficVehicleTest, TheErrandIntervalComesFromTheSeededSource)
{
    DataManager* data = DataManager::GetInstance();
    std::set<int32_t> delays;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        GameRandom::Seed(seed);
        data->ResetBadgeTimer();
        const int32_t delay = data->GetBadgeDelay();
        GameRandom::Seed(seed);
        data->ResetBadgeTimer();
        EXPECT_EQ(data->GetBadgeDelay(), delay) << seed;
        delays.insert(delay);
    }
    EXPECT_EQ(delays, (std::set<int32_t>{30, 60, 90, 120, 150}));

    std::vector<TownTrackItem*> line = Line(3);
    const struct {
        const char* name;
        int64_t after;
        std::string activity;
    } cases[] = {
        {"at the delay", 0, ""},
        {"a second past it", 1, "coin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data->ResetBadgeTimer();
        sNow += data->GetBadgeDelay() + c.after;
        TownNPCCar car("van");
        car.PlaceOnPiece(line[0]);
        car.Update(10);
        EXPECT_EQ(car.GetActivity(), c.activity) << "no building of the badges stands: coins";
    }
}

// The whole errand: the badge gives the vehicle a building to visit; its
// bubble is reported, the tap makes it the interacting vehicle, the
// building's tap sends it busy along the path to the piece at the
// entrance; it goes in on the link's side, drops 30 to 70 coins in one to
// three piles, comes out on the far piece and drives on from there.
TEST_F(TrafficVehicleTest, TheWholeErrand)
{
    const struct {
        const char* name;
        uint8_t side;
        const char* entrance;
    } cases[] = {
        {"side set", 1, "entrance_left"},
        {"side clear", 0, "entrance_right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Objects()->releaseAll();
        DataManager* data = DataManager::GetInstance();
        data->ClearBuildingBadge("court");
        data->town_pickups.clear();
        std::vector<TownTrackItem*> line = Line(6);
        Building* building = BuildingBeside(line[3], line[4], c.side);
        TownTraceCatcher trace;

        HoldErrands();
        TownNPCCar car("char_KORVALE_low.bdae");
        car.PlaceOnPiece(line[0]);
        car.Update(25);
        EXPECT_EQ(car.GetActivity(), "");
        data->m_BubbleList.clear();
        car.ReportBubble(0);
        EXPECT_TRUE(data->m_BubbleList.empty()) << "no bubble without an errand";

        DueErrands();
        car.Update(10);
        ASSERT_EQ(car.GetActivity(), "court");
        EXPECT_EQ(car.GetDestinationName(), "BDG_US_COURT");
        EXPECT_TRUE(data->IsBuildingBadgeTaken("court"));
        car.ReportBubble(4);
        ASSERT_EQ(data->m_BubbleList.size(), 1u);
        EXPECT_EQ(data->m_BubbleList[0].MarkerIndex, 4);
        EXPECT_EQ(data->m_BubbleList[0].Icon, "court");
        EXPECT_EQ(data->m_BubbleList[0].Kind, 1);

        car.OnTapped(4);
        EXPECT_EQ(data->m_HintVehicle, &car);
        car.OnGotoConfirmed();
        EXPECT_EQ(data->m_HintVehicle, nullptr);
        EXPECT_EQ(car.GetActivity(), "busy");
        EXPECT_EQ(car.GetSavedActivity(), "court");
        EXPECT_EQ(car.GetCurrentAnimation(), "special_action");
        ASSERT_EQ(car.GetTrackDestination(), line[3]);
        EXPECT_EQ(car.GetPath().front(), car.GetRoad());
        EXPECT_TRUE(PathHolds(car));
        data->m_BubbleList.clear();
        car.ReportBubble(4);
        EXPECT_TRUE(data->m_BubbleList.empty()) << "no bubble while busy";

        std::vector<TownTrackItem*> driven{car.GetRoad()};
        int frames = 0;
        for (; frames < 4000 && car.GetState() == TownNPCCar::kStateDriving; ++frames) {
            car.Update(25);
            ASSERT_TRUE(PathHolds(car)) << frames;
            if (car.GetRoad() != driven.back()) {
                driven.push_back(car.GetRoad());
            }
        }
        ASSERT_EQ(car.GetState(), TownNPCCar::kStateEntering);
        // It may pass onto the far piece before it reaches the entrance.
        ASSERT_GE(driven.size(), 4u);
        EXPECT_EQ(std::vector<TownTrackItem*>(driven.begin(), driven.begin() + 4),
                  std::vector<TownTrackItem*>(line.begin(), line.begin() + 4));
        EXPECT_EQ(trace.Count(c.entrance), 1);
        EXPECT_EQ(trace.Count(c.side != 0 ? "entrance_right" : "entrance_left"), 0);

        car.Update(10);
        EXPECT_EQ(car.GetState(), TownNPCCar::kStateInside);
        EXPECT_EQ(car.GetActivity(), "");
        EXPECT_EQ(car.GetSavedActivity(), "");
        EXPECT_EQ(car.GetTrackDestination(), nullptr);
        EXPECT_TRUE(PathHolds(car));
        ASSERT_GE(data->town_pickups.size(), 1u);
        ASSERT_LE(data->town_pickups.size(), 3u);
        int32_t paid = 0;
        for (const std::unique_ptr<TownPickUp>& pile : data->town_pickups) {
            paid += pile->GetAmount();
        }
        EXPECT_EQ(paid, car.GetCoinCount());
        EXPECT_GE(car.GetCoinCount(), 30);
        EXPECT_LE(car.GetCoinCount(), 70);
        EXPECT_EQ(car.GetCoinCount() % 10, 0);

        for (int i = 0; i < 501 && car.GetState() == TownNPCCar::kStateInside; ++i) {
            car.Update(10);
        }
        EXPECT_EQ(car.GetState(), TownNPCCar::kStateLeaving);
        car.Update(10);
        EXPECT_EQ(car.GetState(), TownNPCCar::kStateDriving);
        EXPECT_EQ(car.GetRoad(), line[4]) << "out on the far piece";
        EXPECT_FALSE(car.HasSpecialTarget());
        EXPECT_TRUE(PathHolds(car));
        const float z = car.GetDrivingPosition().Z;
        for (int i = 0; i < 40; ++i) {
            car.Update(25);
        }
        EXPECT_NE(car.GetDrivingPosition().Z, z) << "driving on";
        EXPECT_EQ(building->GetTemplateName(), "BDG_US_COURT");
    }
}

// Dropping the errand frees its building for the next badge.
TEST_F(TrafficVehicleTest, ResetActivityFreesTheBuilding)
{
    std::vector<TownTrackItem*> line = Line(5);
    BuildingBeside(line[3], line[4], 1);
    DataManager* data = DataManager::GetInstance();
    HoldErrands();
    DueErrands();
    TownNPCCar car("van");
    car.PlaceOnPiece(line[0]);
    car.Update(10);
    ASSERT_EQ(car.GetActivity(), "court");
    car.OnGotoConfirmed();
    ASSERT_NE(car.GetTrackDestination(), nullptr);
    car.ReleaseBuilding();
    EXPECT_EQ(car.GetActivity(), "");
    EXPECT_EQ(car.GetTrackDestination(), nullptr);
    EXPECT_TRUE(car.GetPath().empty());
    EXPECT_FALSE(data->IsBuildingBadgeTaken("court"));
}

// A building sold while its visitor is inside lets the vehicle go: it
// leaves on its next steps without reading the building again.
TEST_F(TrafficVehicleTest, AVehicleInsideABuildingThatGoesComesOut)
{
    std::vector<TownTrackItem*> line = Line(5);
    Building* building = BuildingBeside(line[3], line[4], 1);
    HoldErrands();
    TownNPCCar car("van");
    car.PlaceOnPiece(line[0]);
    car.SetActivity("court");
    car.SetDestinationName("BDG_US_COURT");
    car.OnGotoConfirmed();
    for (int frame = 0; frame < 2000 && car.GetState() != TownNPCCar::kStateInside; ++frame) {
        car.Update(10);
    }
    ASSERT_EQ(car.GetState(), TownNPCCar::kStateInside);
    car.ReleaseBuilding();
    line[3]->RemoveEntrance(building);
    line[4]->RemoveEntrance(building);
    Objects()->deleteObject(building);
    car.Update(5001);
    car.Update(10);
    EXPECT_EQ(car.GetState(), TownNPCCar::kStateDriving);
    EXPECT_EQ(car.GetRoad(), line[4]);
    EXPECT_TRUE(PathHolds(car));
}

// The town state, whose going the test can mark.
class TapTown : public GS_TownTycoon {
public:
    using GS_StateBase::MarkStateBeingReleased;
};

// The town state on the stack, over a scene of the null driver: what a tap
// does to its camera.
class TrafficVehicleTapTest : public TrafficVehicleTest {
protected:
    void SetUp() override
    {
        TrafficVehicleTest::SetUp();
        towncameratestoptions::SetTownCameraOptions();
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        tycoonbuilderfixture::ClearStack();
        m_game.SetSceneManager(nullptr);
        TrafficVehicleTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// An errand's tap pans the town's camera to the errand's building and makes
// the vehicle the interacting one; while the state is going, the tap shows
// the dialog only.
TEST_F(TrafficVehicleTapTest, AnErrandsTapPansToItsBuilding)
{
    std::vector<TownTrackItem*> line = Line(5);
    Building* building = BuildingBeside(line[3], line[4], 1);
    const struct {
        const char* name;
        bool releasing;
    } cases[] = {
        {"the town current", false},
        {"the town going", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager::GetInstance()->m_HintVehicle = nullptr;
        auto* town = tycoonbuilderfixture::PushOverPlainState<TapTown>();
        town->GetCamera().clearBounds();
        town->GetCamera().stopPan();
        if (c.releasing) {
            town->MarkStateBeingReleased();
        }
        TownNPCCar car("char_KORVALE_low.bdae");
        car.PlaceOnPiece(line[0]);
        car.SetActivity("court");
        car.SetDestinationName("BDG_US_COURT");
        car.OnTapped(2);
        EXPECT_EQ(town->GetCamera().isPanning(), !c.releasing);
        EXPECT_EQ(DataManager::GetInstance()->m_HintVehicle == &car, !c.releasing);
        for (int i = 0; i < 400 && town->GetCamera().isPanning(); ++i) {
            town->GetCamera().update(16.0f);
        }
        if (!c.releasing) {
            const vector3df target = town->GetCamera().getTarget();
            EXPECT_NEAR(target.X, building->GetWorldPosition().X, 1.0f);
            EXPECT_NEAR(target.Z, building->GetWorldPosition().Z, 1.0f);
        }
        DataManager::GetInstance()->m_HintVehicle = nullptr;
        tycoonbuilderfixture::ClearStack();
    }
}

// A building whose animation carries the vehicle: it rolls in from the
// west side and out to the east, over 400 ms each, turning to face +x.
constexpr const char* kBuildingDescription = R"({
  "library": "court",
  "materials": [{"id": "wall", "effect": "Unlit Non Textured", "colour": [0.6, 0.5, 0.4, 1]}],
  "nodes": [
    {"name": "court_body", "boxes": [{"size": [1.5, 1, 1.5], "centre": [0, 0.5, 0], "material": "wall"}]},
    {"name": "TRACK_ANIM_ROOT", "children": [
      {"name": "CAR_ROOT", "children": [{"name": "CAR_BODY"}]},
      {"name": "CAR_SHADOW"}
    ]}
  ],
  "clips": [
    {"name": "entrance_left", "length": 400, "tracks": [
      {"node": "CAR_ROOT", "keys": [{"time": 0, "position": [-1, 0, 0]}, {"time": 400, "position": [0, 0, 0]}]},
      {"node": "CAR_BODY", "keys": [{"time": 0, "rotation": [0, 180, 0]}, {"time": 400, "rotation": [0, 180, 0]}]}]},
    {"name": "entrance_right", "length": 400, "tracks": [
      {"node": "CAR_ROOT", "keys": [{"time": 0, "position": [-1, 0, 0]}, {"time": 400, "position": [0, 0, 0]}]},
      {"node": "CAR_BODY", "keys": [{"time": 0, "rotation": [0, 180, 0]}, {"time": 400, "rotation": [0, 180, 0]}]}]},
    {"name": "exit_left", "length": 400, "tracks": [
      {"node": "CAR_ROOT", "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 400, "position": [1, 0, 0]}]},
      {"node": "CAR_BODY", "keys": [{"time": 0, "rotation": [0, 180, 0]}, {"time": 400, "rotation": [0, 180, 0]}]}]},
    {"name": "exit_right", "length": 400, "tracks": [
      {"node": "CAR_ROOT", "keys": [{"time": 0, "position": [0, 0, 0]}, {"time": 400, "position": [1, 0, 0]}]},
      {"node": "CAR_BODY", "keys": [{"time": 0, "rotation": [0, 180, 0]}, {"time": 400, "rotation": [0, 180, 0]}]}]}
  ]
})";

// The model kit's traffic vehicle, the animator's nodes and the building
// above in the data folder, on the null driver.
class TrafficVehicleSceneTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sNow = 700000000;
        DataManager::SetWallClock(&Clock);
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTown);
        GameRandom::Seed(3);
        cartestoptions::SetFloat(TownNPCCar::kScaleOption, 1.5f);
        Build("char_traffic.json", "char_KORVALE_low.bdae");
        Build("track_anim_nodes.json", "track_anim_nodes.bdae");
        m_folder.Write("court.json", kBuildingDescription);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / "court.json") + "' '" +
                               (m_folder / "BDG_US_COURT.bdae") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
    void TearDown() override
    {
        TycoonObjectManager::GetInstance()->releaseAll();
        ModelSceneTest::TearDown();
    }
    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    static tessel::scene::ISceneNode* MapRoot() { return TycoonMapManager::GetInstance()->GetMapRootNode(); }
    // Drives the vehicle and its building's animation 25 ms a frame while
    // `going` holds; the frames it took.
    template <typename Going>
    static int Run(TownNPCCar& car, Going going)
    {
        int frames = 0;
        for (; frames < 4000 && going(); ++frames) {
            if (tessel::scene::ISceneNode* tree = car.GetTrackAnimator().GetSceneNode()) {
                tessel::scene::SAnimateTraversal(25, true)(tree);
            }
            car.Update(25);
        }
        return frames;
    }
};

// The vehicle's model comes with its clips and its shadow; on an errand the
// building's animation carries it in under "CAR_BODY" with its shadow
// under "CAR_SHADOW", and back under the map root, the shadow under its
// "ROOT", when each animation ends; it comes out at the far point, on the
// far piece, facing away from the building.
TEST_F(TrafficVehicleSceneTest, TheBuildingsAnimationCarriesTheVehicleInAndOut)
{
    std::vector<TownTrackItem*> line;
    for (int i = 0; i < 6; ++i) {
        auto road = std::make_unique<TownTrackItem>(vector3df(0, 0, 2.0f * static_cast<float>(i)), "RD_TOWN_STRAIGHT",
                                                    nullptr, 0);
        road->AddLanePoint({0, 0, -1});
        road->AddLanePoint({0, 0, 1});
        line.push_back(Objects()->AddObject(std::move(road))->AsTownTrackItem());
        if (i > 0) {
            line[static_cast<size_t>(i) - 1]->LinkWith(line.back());
        }
    }
    auto made = std::make_unique<Building>(vector3df(3, 0, 7), "BDG_US_COURT", m_sceneManager.get());
    Building* building = made.get();
    Objects()->AddObject(std::move(made));
    ASSERT_NE(building->GetSceneNode(), nullptr);
    const vector3df east(450, 0, 0);
    line[3]->AddExtraLink(building, line[3]->GetWorldPosition() + east, line[4]->GetWorldPosition() + east, line[4], 1);

    TownNPCCar car("char_KORVALE_low.bdae", m_sceneManager.get());
    ASSERT_NE(car.GetSceneNode(), nullptr);
    ASSERT_TRUE(car.GetAnimationSet());
    ASSERT_NE(car.GetShadowNode(), nullptr);
    ASSERT_NE(car.GetBodyCentreNode(), nullptr);
    ASSERT_NE(car.GetTrackAnimator().GetSceneNode(), nullptr);
    EXPECT_EQ(car.GetTemplateName(), "char_KORVALE_low.bdae");
    EXPECT_EQ(car.GetCurrentAnimation(), "vroosha_right");
    EXPECT_EQ(car.GetSceneNode()->getParent(), MapRoot());
    // The shadow comes back under the model's "ROOT", with the body.
    tessel::scene::ISceneNode* shadowHome = car.GetSceneNode()->getSceneNodeFromName("ROOT").get();
    ASSERT_NE(shadowHome, nullptr);

    DataManager::GetInstance()->ResetBadgeTimer();
    car.PlaceOnPiece(line[0]);
    car.SetActivity("court");
    car.SetDestinationName("BDG_US_COURT");
    car.OnGotoConfirmed();
    ASSERT_EQ(car.GetTrackDestination(), line[3]);

    Run(car, [&] { return car.GetState() == TownNPCCar::kStateDriving; });
    ASSERT_EQ(car.GetState(), TownNPCCar::kStateEntering);
    tessel::scene::ISceneNode* tree = car.GetTrackAnimator().GetSceneNode();
    EXPECT_EQ(car.GetSceneNode()->getParent(), tree->getSceneNodeFromName("CAR_BODY").get());
    EXPECT_EQ(car.GetShadowNode()->getParent(), tree->getSceneNodeFromName("CAR_SHADOW").get());

    const int entering = Run(car, [&] { return car.GetState() == TownNPCCar::kStateEntering; });
    EXPECT_GE(entering, 15) << "the 400 ms clip plays out";
    ASSERT_EQ(car.GetState(), TownNPCCar::kStateInside);
    EXPECT_EQ(car.GetSceneNode()->getParent(), MapRoot());
    EXPECT_EQ(car.GetShadowNode()->getParent(), shadowHome);
    EXPECT_FALSE(DataManager::GetInstance()->town_pickups.empty());

    car.Update(5001);
    ASSERT_EQ(car.GetState(), TownNPCCar::kStateLeaving);
    EXPECT_EQ(car.GetSceneNode()->getParent(), tree->getSceneNodeFromName("CAR_BODY").get());
    Run(car, [&] { return car.GetState() == TownNPCCar::kStateLeaving; });
    ASSERT_EQ(car.GetState(), TownNPCCar::kStateDriving);
    EXPECT_EQ(car.GetSceneNode()->getParent(), MapRoot());
    EXPECT_EQ(car.GetShadowNode()->getParent(), shadowHome);
    EXPECT_EQ(car.GetRoad(), line[4]);
    // The frame's steps after the one that let it out drive it on a little.
    EXPECT_TRUE(car.GetDrivingPosition().equals(line[4]->GetWorldPosition() + east, 20.0f))
        << car.GetDrivingPosition().X << " " << car.GetDrivingPosition().Z;
    EXPECT_FLOAT_EQ(car.getScale().X, 300.0f * 1.5f) << "the town's scale again";
    EXPECT_TRUE(PathHolds(car));
}

}  // namespace trafficvehicletest
