#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/Town/Building.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ModelSceneFixture.h"
#include "TownDataFixture.h"
#include "ZKLegacy/Commons.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "sociallib/CMemoryStream.h"

namespace townroadstest {

using tessel::core::vector3df;

// Road pieces without models, their lane points laid by hand (tiles, in the
// unturned piece), linked by hand where a case wants it.
class TownRoadsTest : public TownDataTest {
protected:
    // The pieces go before the game's singletons do.
    void TearDown() override
    {
        m_roads.clear();
        TownDataTest::TearDown();
    }
    TownTrackItem* Road(const vector3df& grid, const std::vector<vector3df>& lanes = {})
    {
        auto road = std::make_unique<TownTrackItem>(grid, "RD_TOWN_STRAIGHT", nullptr, 0);
        for (const vector3df& lane : lanes) {
            road->AddLanePoint(lane);
        }
        m_roads.push_back(std::move(road));
        return m_roads.back().get();
    }
    // A straight piece along z whose ends meet the pieces 2 cells away.
    TownTrackItem* Straight(const vector3df& grid) { return Road(grid, {{0, 0, -1}, {0, 0, 1}}); }
    // Lane point `lane` of `from` leads to `to` (one way, as a probe sets it).
    static void Link(TownTrackItem* from, size_t lane, TownTrackItem* to) { from->GetLanePoints()[lane].link = to; }
    static std::vector<TownTrackItem*> PathFrom(TownTrackItem* start, TownTrackItem* destination)
    {
        std::vector<TownTrackItem*> path{start, start, start};
        start->GeneratePath(destination, path);
        return path;
    }

    std::vector<std::unique_ptr<TownTrackItem>> m_roads;
};

TEST_F(TownRoadsTest, LinkWithLinksBothWaysOnlyOnExactEquality)
{
    const struct {
        const char* name;
        vector3df shift;  // tiles, added to the second piece's meeting point
        bool linked;
    } cases[] = {
        {"end to end", {0, 0, 0}, true},
        {"a hair along z", {0, 0, 0.0001f}, false},
        {"a hair along x", {0.0001f, 0, 0}, false},
        {"a hair up", {0, 0.0001f, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TownTrackItem* south = Straight({0, 0, 0});
        TownTrackItem* north = Road({0, 0, 2}, {vector3df(0, 0, -1) + c.shift, {0, 0, 1}});
        south->LinkWith(north);
        EXPECT_EQ(south->GetLanePoints()[1].link == north, c.linked);
        EXPECT_EQ(north->GetLanePoints()[0].link == south, c.linked);
        EXPECT_EQ(south->GetLanePoints()[0].link, nullptr);
        EXPECT_EQ(north->GetLanePoints()[1].link, nullptr);
    }
}

// The lane points follow the piece: a quarter turn about its place per turn,
// and a move without a turn too (a drag or its undo must not leave them
// where the piece was).
TEST_F(TownRoadsTest, LanePointsFollowTurnsAndMoves)
{
    const struct {
        const char* name;
        int32_t turns;
        vector3df movedTo;   // grid
        vector3df expected;  // world, of the lane point at (1, 0, 0)
    } cases[] = {
        {"unturned", 0, {2, 0, 4}, {900, 0, 1200}},  {"one turn", 1, {2, 0, 4}, {600, 0, 1500}},
        {"two turns", 2, {2, 0, 4}, {300, 0, 1200}}, {"four turns", 4, {2, 0, 4}, {900, 0, 1200}},
        {"moved", 0, {-3, 0, 1}, {-600, 0, 300}},    {"turned, then moved", 1, {-3, 0, 1}, {-900, 0, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TownTrackItem* road = Road({2, 0, 4}, {{1, 0, 0}});
        for (int32_t i = 0; i < c.turns; ++i) {
            road->Rotate();
        }
        road->SetGridPosition(c.movedTo);
        EXPECT_EQ(road->GetLanePoints()[0].worldPosition, c.expected);
        EXPECT_EQ(road->GetLanePoints()[0].localPosition, vector3df(1, 0, 0));
    }
}

// A row A-B-C linked by LinkWith, a piece D apart, and E without lane points
// that B's probe linked to.
TEST_F(TownRoadsTest, GeneratePathFollowsTheLinks)
{
    TownTrackItem* a = Straight({0, 0, 0});
    TownTrackItem* b = Straight({0, 0, 2});
    TownTrackItem* c = Straight({0, 0, 4});
    TownTrackItem* d = Straight({10, 0, 0});
    TownTrackItem* e = Road({2, 0, 2});
    b->LinkWith(a);
    b->LinkWith(c);
    b->AddLanePoint({1, 0, 0});
    Link(b, 2, e);
    const struct {
        const char* name;
        TownTrackItem* start;
        TownTrackItem* destination;
        std::vector<TownTrackItem*> expected;
    } cases[] = {
        {"along the row", a, c, {a, b, c}},
        {"back along it", c, a, {c, b, a}},
        {"start is the destination", a, a, {a}},
        {"unconnected destination", a, d, {}},
        {"no destination", a, nullptr, {}},
        {"to a piece without lane points", a, e, {a, b, e}},
        {"from a piece without lane points", e, a, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathFrom(c.start, c.destination), c.expected);
    }
}

// A diamond A to D over B and C, both as far and as near D: the open entry
// that came first is expanded first, so D's parent is the neighbour A names
// first. A longer detour over F loses against the straight way.
TEST_F(TownRoadsTest, GeneratePathExpandsEqualKeysInArrivalOrder)
{
    const struct {
        const char* name;
        bool westFirst;
    } cases[] = {{"west named first", true}, {"east named first", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TownTrackItem* a = Road({0, 0, 0}, {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}});
        TownTrackItem* west = Road({-2, 0, 2}, {{0, 0, 1}});
        TownTrackItem* east = Road({2, 0, 2}, {{0, 0, 1}});
        TownTrackItem* d = Road({0, 0, 4});
        TownTrackItem* far = Road({0, 0, -6}, {{0, 0, 1}});
        Link(a, 0, c.westFirst ? west : east);
        Link(a, 1, c.westFirst ? east : west);
        Link(a, 2, far);
        Link(west, 0, d);
        Link(east, 0, d);
        Link(far, 0, d);
        const std::vector<TownTrackItem*> expected = {a, c.westFirst ? west : east, d};
        EXPECT_EQ(PathFrom(a, d), expected);
    }
}

// A vehicle comes out of a building onto a piece: it drives on toward the
// link of the first lane point ahead; with none ahead it keeps the piece.
TEST_F(TownRoadsTest, PlaceAtPieceFacingTakesTheLinkAhead)
{
    const struct {
        const char* name;
        vector3df heading;
        bool linked;
        bool movesOn;
        vector3df headingAfter;
    } cases[] = {
        {"facing the north point", {0, 0, 1}, true, true, {0, 0, 1}},
        {"facing it at a slant", vector3df(0.5f, 0, 1).normalize(), true, true, {0, 0, 1}},
        {"facing the unlinked south point", {0, 0, -1}, true, false, {0, 0, -1}},
        {"facing sideways", {1, 0, 0}, true, false, {1, 0, 0}},
        {"north point unlinked", {0, 0, 1}, false, false, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TownTrackItem* piece = Straight({0, 0, 0});
        TownTrackItem* north = Straight({0, 0, 2});
        if (c.linked) {
            Link(piece, 1, north);
        }
        TownNPCCar car("car");
        car.SetHeading(c.heading);
        car.PlaceAtPieceFacing(piece);
        EXPECT_EQ(car.GetRoad(), piece);
        EXPECT_EQ(car.GetPreviousRoad(), piece);
        EXPECT_EQ(car.GetNextRoad(), c.movesOn ? north : piece);
        EXPECT_TRUE(car.GetHeading().equals(c.headingAfter, 1e-6f)) << car.GetHeading().X << " " << car.GetHeading().Z;
    }
}

TEST_F(TownRoadsTest, ExtraLinksAreAddedEnabledAndRemovedByBuilding)
{
    TownTrackItem* road = Straight({0, 0, 0});
    TownTrackItem* other = Straight({4, 0, 0});
    EXPECT_FALSE(road->HasExtraLinks());
    Building firstBuilding({2, 0, 2}, "BDG_US_COURT", nullptr);
    Building secondBuilding({2, 0, -2}, "BDG_US_COURT", nullptr);
    Building* first = &firstBuilding;
    Building* second = &secondBuilding;
    road->AddExtraLink(first, {1, 2, 3}, {4, 5, 6}, other, 1);
    road->AddExtraLink(second, {7, 8, 9}, {1, 1, 1}, other, 0);
    ASSERT_TRUE(road->HasExtraLinks());
    const TownTrackItem::ExtraRoadLink& link = road->GetExtraLinks()[0];
    EXPECT_EQ(link.building, first);
    EXPECT_EQ(link.ownPoint, vector3df(1, 2, 3));
    EXPECT_EQ(link.farPoint, vector3df(4, 5, 6));
    EXPECT_EQ(link.farPiece, other);
    EXPECT_EQ(link.enabled, 1);
    EXPECT_EQ(link.direction, 1);
    EXPECT_EQ(road->GetExtraLinks()[1].enabled, 1);
    EXPECT_TRUE(road->RemoveEntrance(first));
    EXPECT_FALSE(road->RemoveEntrance(first));
    ASSERT_EQ(road->GetExtraLinks().size(), 1u);
    EXPECT_EQ(road->GetExtraLinks()[0].building, second);
    road->ForgetRoad(other);
    EXPECT_FALSE(road->HasExtraLinks());
}

// The sample's town roads, read from the model kit's models.
class TownRoadModelsTest : public modelscenefixture::ModelSceneTest {};

TEST_F(TownRoadModelsTest, LanePointsComeFromTheNumberedNodesWithoutAGap)
{
    LoadSampleData();
    const struct {
        const char* name;
        std::vector<vector3df> locals;
    } cases[] = {
        {"RD_TOWN_STRAIGHT", {{0, 0, -1}, {0, 0, 1}}},
        {"RD_TOWN_UTURN", {{0, 0, 1}}},
        // Its "P4" stands after a gap and is not read.
        {"RD_TOWN_T", {{0, 0, -1}, {0, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TownTrackItem road({4, 0, 2}, c.name, m_sceneManager.get(), 0);
        ASSERT_NE(road.GetSceneNode(), nullptr);
        ASSERT_EQ(road.GetLanePoints().size(), c.locals.size());
        for (size_t i = 0; i < c.locals.size(); ++i) {
            EXPECT_TRUE(road.GetLanePoints()[i].localPosition.equals(c.locals[i], 1e-5f));
            EXPECT_TRUE(road.GetLanePoints()[i].worldPosition.equals(
                TycoonObject::GridToWorld({4, 0, 2}) + c.locals[i] * TycoonObject::kCellUnits, 1e-3f));
        }
    }
}

// A road piece turned and dragged, saved and read back: the loaded piece's
// lane points stand where the moved piece's stood.
TEST_F(TownRoadModelsTest, AMovedPieceKeepsItsLanePointsThroughSavingAndLoading)
{
    LoadSampleData();
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->SetMapKind(TycoonObjectManager::MapKind::kTown);
    TycoonObject* curve = objects->createObject({0, 0, 0}, "RD_TOWN_CURVE", m_sceneManager.get(), 0);
    ASSERT_NE(curve, nullptr);
    objects->RotateObject(curve);
    objects->MoveObject(curve, {6, 0, 4});
    TownTrackItem* road = curve->AsTownTrackItem();
    ASSERT_NE(road, nullptr);
    std::vector<vector3df> moved;
    for (const TownTrackItem::RoadLanePoint& point : road->GetLanePoints()) {
        moved.push_back(point.worldPosition);
    }
    // One turn takes P1 (0, 0, -1) to (1, 0, 0) and P2 (1, 0, 0) to (0, 0, 1).
    const std::vector<vector3df> expected = {{2100, 0, 1200}, {1800, 0, 1500}};
    ASSERT_EQ(moved.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(moved[i].equals(expected[i], 1e-3f)) << i << ": " << moved[i].X << " " << moved[i].Z;
    }

    sociallib::CDynamicMemoryStream saved;
    objects->serializeTracks(saved);
    objects->ClearObjects();
    sociallib::CMemoryStream stream(saved.GetBuffer(), static_cast<uint32_t>(saved.GetLength()));
    ASSERT_EQ(objects->readTracksHeader(stream), 1);
    objects->deserializeObject(stream);
    ASSERT_EQ(objects->getNumObjects(), 1);
    TownTrackItem* loaded = objects->getObjectFromIndex(0)->AsTownTrackItem();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetLanePoints().size(), moved.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_TRUE(loaded->GetLanePoints()[i].worldPosition.equals(moved[i], 1e-3f)) << i;
    }
}

}  // namespace townroadstest
