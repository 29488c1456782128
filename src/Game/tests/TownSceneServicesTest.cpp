// The object manager's scene services over the town's box models: picking,
// pick-up spots, challengers, entrances, traffic and the release of it all.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameRandom.h"
#include "Game/Actors/AnimatedObject.h"
#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/Building.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/Decoration.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "ModelSceneFixture.h"
#include "tessel/core/line3d.h"
#include "tessel/scene/ISceneNode.h"
#include "zktest/RunProgram.h"

namespace townsceneservicestest {

using tessel::core::line3df;
using tessel::core::vector3df;
using tessel::scene::ISceneNode;

// The templates the cases place, with the town models' names.
constexpr const char* kTemplates =
    "name,type,coin_bonus\n"
    "BDG_US_COURT,2,10\nBDG_US_MOTEL,2,5\nBDG_US_GARAGE,2,0\n"
    "DECO_US_TREE,4,3\nDECO_US_FOUNTAIN,5,7\nSLOT_US_DECO_1X1,4,100\n"
    "PROP_US_BENCH,3,0\nRD_TOWN_STRAIGHT,0,0\n"
    "TRK_STRAIGHT,0,0\nTRK_CORNER_POS,8,0\n";

// The model kit's town models in the data folder, the town's lists current.
class TownSceneServicesTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' town '" + MODELKIT_MODELS + "/town.json' '" +
                               m_folder.Path() + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        // The traffic's model.
        std::filesystem::copy_file(m_folder / "PROP_US_LAMP.bdae", m_folder / "npc_van.bdae");
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    }

    void TearDown() override
    {
        // The objects' models go to the scene cache before the fixture
        // deletes it.
        Objects()->releaseAll();
        ModelSceneTest::TearDown();
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    static TycoonObject* Create(const std::string& name, const vector3df& grid, int32_t rotation = 0)
    {
        TycoonObject* object = Objects()->createObject(grid, name, Game::GetInstance()->GetSceneManager(), 0);
        if (object != nullptr) {
            object->SetRotationIndex(rotation);
        }
        return object;
    }
    void UpdateScene() const { m_sceneManager->getRootSceneNode()->updateAbsolutePositionRecursive(true, true); }
    // Straight down through the grid point, unsnapped: the probes aim
    // between half tiles.
    static line3df Down(const vector3df& grid)
    {
        const vector3df world = grid * TycoonObject::kCellUnits;
        return line3df(world + vector3df(0, 5000, 0), world - vector3df(0, 5000, 0));
    }
    // The buildings whose entrance records `road` holds.
    static std::vector<Building*> EntranceBuildings(const TownTrackItem* road)
    {
        std::vector<Building*> found;
        for (const TownTrackItem::Entrance& entrance : road->GetEntrances()) {
            found.push_back(entrance.building);
        }
        return found;
    }
};

// A coin lying in front of a building goes first while a traffic vehicle is
// shown; otherwise the building under it is found. Road pieces count as hit
// where the segment ends on them.
TEST_F(TownSceneServicesTest, APickUpInFrontOfABuildingGoesFirstWhileTrafficIsShown)
{
    const struct {
        const char* what;
        bool vehicle;
        bool vehicleShown;
        bool pickUpExpected;
    } cases[] = {
        {"shown vehicle", true, true, true},
        {"hidden vehicle", true, false, false},
        {"no vehicle", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->releaseAll();
        TycoonObject* road = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, -4));
        TycoonObject* building = Create("BDG_US_COURT", vector3df(2, 0, -4), 3);
        ASSERT_NE(road, nullptr);
        ASSERT_NE(building, nullptr);
        TownPickUp* pickUp = Objects()->newTownPickUp(vector3df(2, 0, -4), "PROP_US_BENCH", 0.0f, 5,
                                                      Game::GetInstance()->GetSceneManager());
        ASSERT_NE(pickUp, nullptr);
        ASSERT_NE(pickUp->GetSceneNode(), nullptr);
        if (c.vehicle) {
            TownNPCCar* vehicle = Objects()->getTrafficVehicle("npc_van");
            ASSERT_NE(vehicle, nullptr);
            ASSERT_NE(vehicle->GetSceneNode(), nullptr);
            vehicle->setConstructionVisible(c.vehicleShown);
        }
        UpdateScene();
        EXPECT_EQ(Objects()->pickObjectBySegment(Down(vector3df(2, 0, -4))),
                  c.pickUpExpected ? static_cast<TycoonObject*>(pickUp) : building);
        // Beside the vehicle standing on the road's middle.
        EXPECT_EQ(Objects()->pickObjectBySegment(Down(vector3df(0.8f, 0, -4.5f))), road);
        if (!c.vehicleShown) {
            EXPECT_EQ(Objects()->pickObjectBySegment(line3df(vector3df(9000, 9000, 9000), road->GetWorldPosition())),
                      road)
                << "ending on the road's position";
        }
        EXPECT_EQ(Objects()->pickObjectBySegment(Down(vector3df(9, 0, 9))), nullptr);
        building->setConstructionVisible(false);
        EXPECT_NE(Objects()->pickObjectBySegment(Down(vector3df(2.8f, 0, -4))), building) << "a hidden model";
    }
}

// A decoration's coins appear beside it on a straight track piece (type 0):
// +x first, then -x, -z and +z; without one the spot stays.
TEST_F(TownSceneServicesTest, ADecorationsSpotIsOnTheFirstStraightPieceBesideIt)
{
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    const vector3df unset(-1, -1, -1);
    const struct {
        const char* what;
        const char* decoration;
        std::vector<std::pair<const char*, vector3df>> pieces;
        vector3df spot;  // world
    } cases[] = {
        {"+x before -x", "DECO_US_TREE", {{"TRK_STRAIGHT", {4, 0, 5}}, {"TRK_STRAIGHT", {6, 0, 5}}}, {1800, 0, 1500}},
        {"-x alone", "DECO_US_TREE", {{"TRK_STRAIGHT", {4, 0, 5}}}, {1200, 0, 1500}},
        {"type 8 skipped",
         "DECO_US_TREE",
         {{"TRK_CORNER_POS", {6, 0, 5}}, {"TRK_STRAIGHT", {5, 0, 6}}},
         {1500, 0, 1800}},
        {"-z before +z", "DECO_US_TREE", {{"TRK_STRAIGHT", {5, 0, 6}}, {"TRK_STRAIGHT", {5, 0, 4}}}, {1500, 0, 1200}},
        {"two cells wide", "DECO_US_FOUNTAIN", {{"TRK_STRAIGHT", {6.5f, 0, 5}}}, {1950, 0, 1500}},
        {"nothing beside", "DECO_US_TREE", {{"TRK_STRAIGHT", {8, 0, 5}}}, unset},
        {"an empty slot", "SLOT_US_DECO_1X1", {{"TRK_STRAIGHT", {6, 0, 5}}}, unset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->ClearObjects();
        for (const auto& [name, grid] : c.pieces) {
            ASSERT_NE(Create(name, grid), nullptr);
        }
        TycoonObject* object = Create(c.decoration, vector3df(5, 0, 5));
        ASSERT_NE(object, nullptr);
        Decoration* decoration = object->AsDecoration();
        ASSERT_NE(decoration, nullptr);
        decoration->SetPickUpSpot(unset);
        Objects()->placeAllPickUpSpots();
        EXPECT_EQ(decoration->GetPickUpSpot(), c.spot);
    }
    // The last case's piece at (6, 0, 5): its box reaches a cell up.
    EXPECT_NE(Objects()->findTrackAt(vector3df(1800, 299, 1500)), nullptr);
    EXPECT_EQ(Objects()->findTrackAt(vector3df(1800, 301, 1500)), nullptr);
    EXPECT_EQ(Objects()->findTrackAt(vector3df(1951, 0, 1500)), nullptr);
}

// A building rebuilt in place keeps its entrances on the road pieces under
// them; the old building's records go.
TEST_F(TownSceneServicesTest, ReplacingABuildingKeepsItsEntrancesOnTheSameRoads)
{
    TycoonObject* north = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, -4));
    TycoonObject* south = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, -2));
    ASSERT_NE(north, nullptr);
    ASSERT_NE(south, nullptr);
    // Entrances at z = -3.5 and -2.5: one over each road piece.
    TycoonObject* old = Create("BDG_US_COURT", vector3df(2, 0, -3), 3);
    TycoonObject* alone = Create("BDG_US_GARAGE", vector3df(9, 0, 9), 3);
    ASSERT_NE(old, nullptr);
    ASSERT_NE(alone, nullptr);
    Objects()->connectAllEntrances();
    TownTrackItem* northRoad = north->AsTownTrackItem();
    TownTrackItem* southRoad = south->AsTownTrackItem();
    ASSERT_EQ(northRoad->GetEntrances().size(), 1u);
    ASSERT_EQ(southRoad->GetEntrances().size(), 1u);
    // Each record names the other entrance and the road piece under it; one
    // of the two is the left entrance.
    const TownTrackItem::Entrance onNorth = northRoad->GetEntrances()[0];
    const TownTrackItem::Entrance onSouth = southRoad->GetEntrances()[0];
    EXPECT_EQ(onNorth.building, old->AsBuilding());
    EXPECT_EQ(onSouth.building, old->AsBuilding());
    EXPECT_NE(onNorth.direction, onSouth.direction);
    EXPECT_EQ(onNorth.farPiece, southRoad);
    EXPECT_EQ(onSouth.farPiece, northRoad);
    // The entrances stand as high as the building, 2 units over the ground,
    // on the middle line of the roads (x = 0), where the traffic drives.
    EXPECT_TRUE(onNorth.ownPoint.equals(vector3df(0, 2, -1050), 0.01f))
        << onNorth.ownPoint.X << " " << onNorth.ownPoint.Y << " " << onNorth.ownPoint.Z;
    EXPECT_TRUE(onNorth.farPoint.equals(vector3df(0, 2, -750), 0.01f));
    EXPECT_EQ(onSouth.ownPoint, onNorth.farPoint);
    EXPECT_TRUE(alone->AsBuilding() != nullptr);

    TycoonObject* replacement = Objects()->replaceObject(old, "BDG_US_MOTEL");
    ASSERT_NE(replacement, nullptr);
    const std::vector<Building*> expected = {replacement->AsBuilding()};
    EXPECT_EQ(EntranceBuildings(northRoad), expected);
    EXPECT_EQ(EntranceBuildings(southRoad), expected);
    EXPECT_EQ(northRoad->GetEntrances()[0].direction, onNorth.direction);

    Objects()->disconnectEntrances(replacement->AsBuilding());
    EXPECT_TRUE(northRoad->GetEntrances().empty());
    EXPECT_TRUE(southRoad->GetEntrances().empty());
}

// Deleting a building or a road piece leaves no road holding a pointer to
// it: the building's entrance records go, and so do the links to a road and
// the records whose other entrance stood over it (ASan reads them).
TEST_F(TownSceneServicesTest, DeletedBuildingsAndRoadsLeaveNoRecordBehind)
{
    for (const bool deleteRoad : {false, true}) {
        SCOPED_TRACE(deleteRoad ? "road" : "building");
        Objects()->ClearObjects();
        TycoonObject* north = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, -4));
        TycoonObject* south = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, -2));
        TycoonObject* building = Create("BDG_US_COURT", vector3df(2, 0, -3), 3);
        ASSERT_NE(building, nullptr);
        Objects()->connectAllEntrances();
        TownTrackItem* northRoad = north->AsTownTrackItem();
        const TownTrackItem* southAddress = south->AsTownTrackItem();
        Objects()->linkTownRoad(northRoad);
        ASSERT_EQ(northRoad->GetEntrances().size(), 1u);
        const auto& points = northRoad->GetLanePoints();
        ASSERT_TRUE(std::any_of(points.begin(), points.end(), [&](const auto& p) { return p.link == southAddress; }));
        ASSERT_TRUE(Objects()->deleteObjectById(deleteRoad ? south->GetId() : building->GetId()));
        EXPECT_TRUE(northRoad->GetEntrances().empty());
        // Compared as an address only: the road piece is gone.
        for (const TownTrackItem::RoadLanePoint& point : northRoad->GetLanePoints()) {
            EXPECT_TRUE(!deleteRoad || point.link != southAddress);
        }
    }
}

// The traffic: made once per name on a road piece, tapped by place in name
// order, nothing beyond the last; none in a town without roads.
TEST_F(TownSceneServicesTest, TrafficVehiclesAreMadeOnRoadsAndTappedByPlace)
{
    EXPECT_EQ(Objects()->getTrafficVehicle("npc_van"), nullptr) << "no road piece";
    EXPECT_FALSE(Objects()->hasTrafficVehicle("npc_van"));
    EXPECT_TRUE(Objects()->m_TrafficVehicles.empty());

    TycoonObject* first = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, 0));
    TycoonObject* second = Create("RD_TOWN_STRAIGHT", vector3df(0, 0, 2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    GameRandom::Seed(7);
    TownNPCCar* van = Objects()->CreateTownCar("npc_van");
    TownNPCCar* bus = Objects()->getTrafficVehicle("bus");
    ASSERT_NE(van, nullptr);
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(Objects()->getTrafficVehicle("npc_van"), van) << "one per name";
    EXPECT_TRUE(Objects()->HasTownCar("bus"));
    for (TownNPCCar* vehicle : {van, bus}) {
        ASSERT_TRUE(vehicle->GetRoad() == first->AsTownTrackItem() || vehicle->GetRoad() == second->AsTownTrackItem());
        EXPECT_EQ(vehicle->GetPosition(), vehicle->GetRoad()->GetPosition());
    }
    EXPECT_NE(van->GetSceneNode(), nullptr);
    EXPECT_EQ(bus->GetSceneNode(), nullptr) << "no model of that name";

    const struct {
        int32_t index;
        int bus;  // taps so far, "bus" first in name order
        int van;
    } taps[] = {{1, 0, 1}, {0, 1, 1}, {2, 1, 1}, {99, 1, 1}, {-1, 1, 1}};
    for (const auto& t : taps) {
        SCOPED_TRACE(t.index);
        Objects()->InteractWithTownCar(t.index);
        EXPECT_EQ(bus->GetInteractionCount(), t.bus);
        EXPECT_EQ(van->GetInteractionCount(), t.van);
    }
    Objects()->deleteTrafficVehicles();
    EXPECT_FALSE(Objects()->hasTrafficVehicle("npc_van"));
}

// The decorations' coin bonus: the town's decorations and buildings, empty
// slots left out.
TEST_F(TownSceneServicesTest, TheCoinBonusSumsTheTownsDecorationsButTheSlots)
{
    EXPECT_EQ(Objects()->GetCoinBonusPercent(), 0.0);
    for (const char* name : {"BDG_US_COURT", "DECO_US_TREE", "DECO_US_TREE", "SLOT_US_DECO_1X1"}) {
        ASSERT_NE(Create(name, vector3df()), nullptr);
    }
    EXPECT_EQ(Objects()->getDecorationBonusPercent(), 16.0);
}

// After the release nothing is left: no object in any list, no traffic, no
// grid; the grid's models wait in the scene cache.
TEST_F(TownSceneServicesTest, ReleaseAllLeavesNoObjectVehicleOrGrid)
{
    TycoonObject* anchor = Create("RD_TOWN_STRAIGHT", vector3df(1, 0, 0));
    ASSERT_NE(anchor, nullptr);
    anchor->AddFlags(TycoonObject::kFlagStart);
    ASSERT_NE(Create("BDG_US_COURT", vector3df(3, 0, 0), 3), nullptr);
    Objects()->newTownPickUp(vector3df(1, 0, 1), "PROP_US_BENCH", 0.0f, 1, Game::GetInstance()->GetSceneManager());
    ASSERT_NE(Objects()->getTrafficVehicle("npc_van"), nullptr);
    Build("deco_bg_town.json", "deco_bg_town.bdae");
    Objects()->createGrid("deco_bg_town.bdae");
    ASSERT_NE(Objects()->m_GridNode, nullptr);
    ASSERT_NE(Objects()->GetGrid(), nullptr);
    EXPECT_NE(Objects()->GetGrid()->GetGridModelNode(), nullptr);
    ASSERT_NE(Objects()->GetGrid()->GetTrackSceneNode(), nullptr);
    EXPECT_EQ(Objects()->GetGrid()->GetTrackSceneNode()->getPosition().X, 300.0f) << "at the start piece";
    EXPECT_EQ(Objects()->m_GridNode->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    const boost::intrusive_ptr<ISceneNode> grid = Objects()->m_GridNode;
    Objects()->setGridDarkness(0.5f);
    Objects()->resetAllDarkness();

    Objects()->releaseAll();
    const DataManager* data = Data();
    EXPECT_EQ(data->townTracks.size() + data->town_decorations.size() + data->town_pickups.size() +
                  data->tracks.size() + data->track_decorations.size() + data->challengers.size(),
              0u);
    EXPECT_TRUE(Objects()->m_TrafficVehicles.empty());
    EXPECT_EQ(Objects()->m_GridNode, nullptr);
    EXPECT_EQ(Objects()->GetGrid(), nullptr);
    EXPECT_FALSE(grid->hasChildren());
    EXPECT_EQ(grid->getParent(), nullptr);
    Objects()->releaseAll();
    EXPECT_EQ(Objects()->m_GridNode, nullptr) << "twice is harmless";
}

// The maps the content tool writes, loaded through the map manager: the
// track maps and the tutorial town get the four challengers, only the first
// unlocked, the town none; every map has its grid, the town and the track
// maps their scenery at the start piece, the track maps with the five
// crowds their scenery places (animated map objects the race drives), and
// every building of the town has both entrances on road pieces.
TEST_F(TownSceneServicesTest, MapsGetTheirChallengersGridAndEntrances)
{
    const zktest::CommandOutcome sample =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + (m_folder / "sample") + "' 2>&1");
    ASSERT_EQ(sample.exitCode, 0) << sample.output;
    m_fs->SetDataDir((m_folder / "sample").c_str());
    m_folder.MakeDir("home");
    m_fs->SetHomeDir((m_folder / "home").c_str());
    const std::string templates = m_folder.Read("sample/element_templates.data");
    ASSERT_TRUE(Data()->LoadList(DataManager::kElementTemplates, reinterpret_cast<const uint8_t*>(templates.data()),
                                 static_cast<int64_t>(templates.size())));
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kFromMapManager);
    const struct {
        const char* map;
        size_t challengers;
        bool scenery;
        int crowds;
    } cases[] = {{"map_track_1", 4, true, 5},
                 {"map_track_3", 4, true, 5},
                 {"map_tutorial", 4, false, 0},
                 {"map_town", 0, true, 0}};
    const char* const models[] = {"char_BRUNDT_low", "char_PELLO_low", "char_VITTORAN_low", "char_KORVALE_low"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        TycoonMapManager* maps = TycoonMapManager::GetInstance();
        maps->LoadMapStart(c.map);
        for (int step = 0; step < 1000 && !maps->LoadMapStep(); ++step) {}
        ASSERT_FALSE(maps->IsMapLoadPending());
        const DataManager* data = Data();
        ASSERT_EQ(data->challengers.size(), c.challengers);
        for (size_t i = 0; i < data->challengers.size(); ++i) {
            const ChallengeCar& challenger = *data->challengers[i];
            EXPECT_EQ(challenger.GetTemplateName(), models[i]);
            EXPECT_EQ(challenger.IsLocked(), i != 0) << i;
            EXPECT_NE(challenger.GetSceneNode(), nullptr) << models[i];
        }
        ASSERT_NE(Objects()->m_GridNode, nullptr);
        EXPECT_EQ(Objects()->m_GridNode->getParent(), maps->GetMapRootNode());
        EXPECT_NE(Objects()->GetGrid()->GetGridModelNode(), nullptr);
        const ISceneNode* scenery = Objects()->GetGrid()->GetTrackSceneNode();
        EXPECT_EQ(scenery != nullptr, c.scenery) << "the tutorial names no scenery";
        if (scenery != nullptr) {
            // The scenery sits at the map's anchor: in the town that is its first
            // start-flagged street, never the start of the circuit on its special roads.
            ASSERT_NE(Objects()->getAnchorObject(), nullptr);
            const vector3df start = Objects()->getAnchorObject()->GetWorldPosition();
            EXPECT_EQ(scenery->getPosition(), start + vector3df(0.0f, MapGround::kSceneryLift, 0.0f));
        }
        int crowds = 0;
        for (const DataManager::CrowdRecord& record : Data()->GetCrowdList()) {
            const ISceneNode* root = record.object != nullptr ? record.object->GetRoot() : nullptr;
            crowds += root != nullptr && root->getParent() == Objects()->m_GridNode.get() ? 1 : 0;
        }
        EXPECT_EQ(crowds, c.crowds);
        if (std::string(c.map) == "map_town") {
            // Again: a building's records are never doubled.
            Objects()->connectAllEntrances();
            int buildings = 0;
            int connected = 0;
            for (const std::unique_ptr<TycoonObject>& object : data->town_decorations) {
                Building* building = object->AsBuilding();
                if (building == nullptr || building->IsSlot()) {
                    continue;  // an empty slot has no entrances
                }
                ++buildings;
                int records = 0;
                for (const std::unique_ptr<TownTrackItem>& road : data->townTracks) {
                    for (Building* owner : EntranceBuildings(road.get())) {
                        records += owner == building ? 1 : 0;
                    }
                }
                // Two entrances by a road; none for a building no road
                // passes (the sample diner stands beside the large lot).
                EXPECT_TRUE(records == 2 || records == 0) << building->GetTemplateName() << ": " << records;
                connected += records == 2 ? 1 : 0;
            }
            EXPECT_GT(buildings, 4);
            EXPECT_GT(connected, 4);
        }
    }
}

}  // namespace townsceneservicestest
