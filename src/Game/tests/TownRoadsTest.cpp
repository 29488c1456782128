#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Game/Town/Building.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ModelSceneFixture.h"
#include "SceneFilesFixture.h"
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

// The search as plainly as it can be put: the pieces found by a scan of the
// node list, the open list kept sorted by insertion (before the first entry
// of a larger key, so equal keys keep their arrival order). The search
// proper must give the same path whenever several are equally short.
std::vector<TownTrackItem*> ListSearchPath(TownTrackItem* start, TownTrackItem* destination)
{
    struct Node {
        float g;
        float h;
        int32_t parent;
        TownTrackItem* piece;
        bool open;
    };
    std::vector<Node> nodes{{0, 0, 0, start, true}};
    std::vector<int32_t> open{0};
    const auto insert = [&](int32_t index) {
        const float key = nodes[static_cast<size_t>(index)].g + nodes[static_cast<size_t>(index)].h;
        auto at = open.begin();
        while (at != open.end() && !(key < nodes[static_cast<size_t>(*at)].g + nodes[static_cast<size_t>(*at)].h)) {
            ++at;
        }
        open.insert(at, index);
        nodes[static_cast<size_t>(index)].open = true;
    };
    const vector3df goal = destination->GetWorldPosition();
    std::vector<bool> closed{false};
    while (!open.empty()) {
        const int32_t current = open.front();
        open.erase(open.begin());
        nodes[static_cast<size_t>(current)].open = false;
        closed[static_cast<size_t>(current)] = true;
        if (nodes[static_cast<size_t>(current)].piece == destination) {
            std::vector<TownTrackItem*> path;
            for (int32_t at = current; at > 0; at = nodes[static_cast<size_t>(at)].parent) {
                path.insert(path.begin(), nodes[static_cast<size_t>(at)].piece);
            }
            path.insert(path.begin(), start);
            return path;
        }
        TownTrackItem* piece = nodes[static_cast<size_t>(current)].piece;
        const float reached = nodes[static_cast<size_t>(current)].g;
        for (const TownTrackItem::RoadLanePoint& point : piece->GetLanePoints()) {
            if (point.link == nullptr) {
                continue;
            }
            size_t c = 0;
            while (c < nodes.size() && nodes[c].piece != point.link) {
                ++c;
            }
            if (c == nodes.size()) {
                nodes.push_back({0, 0, 0, point.link, false});
                closed.push_back(false);
            }
            if (closed[c]) {
                continue;
            }
            const vector3df at = point.link->GetWorldPosition();
            const float g = reached + at.getDistanceFrom(piece->GetWorldPosition());
            const float h = std::fabs(at.X - goal.X) + std::fabs(at.Z - goal.Z);
            if (!nodes[c].open) {
                nodes[c] = {g, h, current, point.link, false};
                insert(static_cast<int32_t>(c));
            } else if (g < nodes[c].g) {
                nodes[c].g = g;
                nodes[c].parent = current;
                open.erase(std::find(open.begin(), open.end(), static_cast<int32_t>(c)));
                insert(static_cast<int32_t>(c));
            }
        }
    }
    return {};
}

// Pieces 2 cells apart in rows (z) and columns (x), each with a lane point
// on every edge in the order given, linked to the neighbour beyond it.
class RoadGrid {
public:
    RoadGrid(std::vector<std::unique_ptr<TownTrackItem>>& owner, int32_t rows, int32_t columns,
             const std::vector<vector3df>& laneOrder)
        : m_rows(rows), m_columns(columns)
    {
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                owner.push_back(std::make_unique<TownTrackItem>(
                    vector3df(static_cast<float>(2 * column), 0, static_cast<float>(2 * row)), "RD_TOWN_STRAIGHT",
                    nullptr, 0));
                m_pieces.push_back(owner.back().get());
            }
        }
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                TownTrackItem* piece = At(row, column);
                for (const vector3df& lane : laneOrder) {
                    piece->AddLanePoint(lane);
                    piece->GetLanePoints().back().link =
                        At(row + static_cast<int32_t>(lane.Z), column + static_cast<int32_t>(lane.X));
                }
            }
        }
    }
    // Null off the grid.
    TownTrackItem* At(int32_t row, int32_t column) const
    {
        if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) {
            return nullptr;
        }
        return m_pieces[static_cast<size_t>(row * m_columns + column)];
    }
    const std::vector<TownTrackItem*>& Pieces() const { return m_pieces; }

private:
    int32_t m_rows;
    int32_t m_columns;
    std::vector<TownTrackItem*> m_pieces;
};

const std::vector<vector3df> kXFirst = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
const std::vector<vector3df> kZFirst = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};

// Across a 3 x 3 grid every way toward the far corner is as short as any
// other; the lane order decides which comes out.
TEST_F(TownRoadsTest, GeneratePathTakesTheFirstOfEquallyShortWays)
{
    using Cell = std::pair<int32_t, int32_t>;  // row, column
    const struct {
        const char* name;
        const std::vector<vector3df>* lanes;
        Cell from;
        Cell to;
        std::vector<Cell> expected;
    } cases[] = {
        {"x lanes first", &kXFirst, {0, 0}, {2, 2}, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {"z lanes first", &kZFirst, {0, 0}, {2, 2}, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"x lanes first, back", &kXFirst, {2, 2}, {0, 0}, {{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {"x lanes first, across a row", &kXFirst, {1, 0}, {1, 2}, {{1, 0}, {1, 1}, {1, 2}}},
        {"z lanes first, a diagonal step", &kZFirst, {1, 1}, {0, 2}, {{1, 1}, {0, 1}, {0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadGrid grid(m_roads, 3, 3, *c.lanes);
        std::vector<TownTrackItem*> expected;
        for (const Cell& cell : c.expected) {
            expected.push_back(grid.At(cell.first, cell.second));
        }
        EXPECT_EQ(PathFrom(grid.At(c.from.first, c.from.second), grid.At(c.to.first, c.to.second)), expected);
    }
}

// Grids full of equally short ways, some links cut one way, one-way
// diagonal shortcuts that make some ways shorter: every start and every
// destination give the path the plain list search gives.
TEST_F(TownRoadsTest, GeneratePathGivesTheListSearchsPathBetweenEveryTwoPieces)
{
    const struct {
        const char* name;
        int32_t rows;
        int32_t columns;
        const std::vector<vector3df>* lanes;
        uint32_t seed;
        int32_t cutPercent;
        int32_t diagonalPercent;
    } cases[] = {
        {"full, x lanes first", 5, 5, &kXFirst, 1, 0, 0},
        {"full, z lanes first", 4, 6, &kZFirst, 2, 0, 0},
        {"one link in four cut", 6, 5, &kXFirst, 3, 25, 0},
        {"diagonal shortcuts", 5, 5, &kZFirst, 4, 0, 30},
        {"both", 6, 6, &kXFirst, 5, 20, 20},
        {"one row", 1, 8, &kXFirst, 6, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadGrid grid(m_roads, c.rows, c.columns, *c.lanes);
        std::mt19937 random(c.seed);
        const auto chance = [&random](int32_t percent) {
            return std::uniform_int_distribution<int32_t>(0, 99)(random) < percent;
        };
        for (int32_t row = 0; row < c.rows; ++row) {
            for (int32_t column = 0; column < c.columns; ++column) {
                TownTrackItem* piece = grid.At(row, column);
                for (TownTrackItem::RoadLanePoint& point : piece->GetLanePoints()) {
                    if (chance(c.cutPercent)) {
                        point.link = nullptr;
                    }
                }
                if (chance(c.diagonalPercent)) {
                    if (TownTrackItem* across = grid.At(row + 1, column + 1)) {
                        piece->AddLanePoint({1, 0, 1});
                        piece->GetLanePoints().back().link = across;
                    }
                }
            }
        }
        int32_t reached = 0;
        for (TownTrackItem* start : grid.Pieces()) {
            for (TownTrackItem* destination : grid.Pieces()) {
                const std::vector<TownTrackItem*> expected = ListSearchPath(start, destination);
                ASSERT_EQ(PathFrom(start, destination), expected)
                    << "from " << start->GetPosition().X << "," << start->GetPosition().Z << " to "
                    << destination->GetPosition().X << "," << destination->GetPosition().Z;
                reached += expected.empty() ? 0 : 1;
            }
        }
        // More than each piece reaching itself.
        EXPECT_GT(reached, c.rows * c.columns);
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

// A road model of its own: corners 1 cell apart, the five roadside
// decorations, "P1" under the root and "P2" under a group moved along x.
TEST_F(TownRoadModelsTest, ARoadIsATrackPieceOfOneSegmentWithoutPath)
{
    const auto marker = [](const std::string& name, const vector3df& at, std::vector<bdae::Node> children = {}) {
        bdae::Node node = scenetest::sceneNode(name, {}, std::move(children));
        node.position = {at.X, at.Y, at.Z};
        return node;
    };
    std::vector<bdae::Node> nodes = {marker("dim_min", {-0.5f, 0, -0.5f}), marker("dim_max", {0.5f, 1, 0.5f}),
                                     marker("P1", {0, 0, -1}), marker("side", {1, 0, 0}, {marker("P2", {0, 0, 1})})};
    for (int i = 1; i <= 5; ++i) {
        nodes.push_back(marker("deco_00" + std::to_string(i), {0, 0, 0}));
    }
    const std::vector<uint8_t> bytes = bdae::writePackage(
        bdae::buildResource(scenetest::sceneOf({scenetest::sceneNode("RD_TOWN_OWN_root", {}, std::move(nodes))})));
    m_folder.Write("RD_TOWN_OWN.bdae", std::string(bytes.begin(), bytes.end()));

    const vector3df grid(4, 0, 2);
    TownTrackItem road(grid, "RD_TOWN_OWN", m_sceneManager.get(), 8);
    ASSERT_NE(road.GetSceneNode(), nullptr);
    EXPECT_NE(dynamic_cast<TrackItem*>(&road), nullptr);
    EXPECT_EQ(road.AsTrackItem(), nullptr) << "the track lists pass it over";
    EXPECT_EQ(road.AsTownTrackItem(), &road);
    EXPECT_EQ(road.GetFootprint().x, 2);
    EXPECT_EQ(road.GetFootprint().z, 2);
    EXPECT_EQ(road.GetFlags(), 9u);
    EXPECT_EQ(road.getPosition(), TycoonObject::GridToWorld(grid) + vector3df(0, 0.5f, 0));
    EXPECT_EQ(road.GetNormalLift(), vector3df(0, 0.5f, 0));
    EXPECT_EQ(road.GetLowLift(), vector3df(0, 0.45f, 0));
    // The fifth decoration is shown but not chosen.
    EXPECT_EQ(road.GetDecorationVariant(), -1);
    for (int i = 1; i <= 5; ++i) {
        const boost::intrusive_ptr<tessel::scene::ISceneNode> deco =
            road.GetSceneNode()->getSceneNodeFromName(("deco_00" + std::to_string(i)).c_str());
        ASSERT_TRUE(deco);
        EXPECT_EQ(deco->isVisible(), i == 5) << i;
    }
    EXPECT_TRUE(road.GetPathPoints().empty());
    ASSERT_EQ(road.GetSegments().size(), 1u);
    const PieceSegment& segment = *road.GetSegments().front();
    EXPECT_TRUE(segment.points.empty());
    EXPECT_EQ(segment.position, grid);
    // Read in the model's own frame, exactly, from the scaled and placed
    // node.
    const std::vector<vector3df> locals = {{0, 0, -1}, {1, 0, 1}};
    ASSERT_EQ(road.GetLanePoints().size(), locals.size());
    for (size_t i = 0; i < locals.size(); ++i) {
        EXPECT_EQ(road.GetLanePoints()[i].localPosition, locals[i]) << i;
        EXPECT_EQ(road.GetLanePoints()[i].worldPosition,
                  TycoonObject::GridToWorld(grid) + locals[i] * TycoonObject::kCellUnits)
            << i;
    }

    // The segment follows a turn and a move; the lane points turn about the
    // piece's place.
    road.Rotate();
    road.SetGridPosition({6, 0, 2});
    EXPECT_EQ(segment.position, vector3df(6, 0, 2));
    EXPECT_TRUE(segment.rotation.equals(road.getRotation()));
    EXPECT_EQ(road.GetLanePoints()[1].worldPosition, vector3df(1800 - 300, 0, 600 + 300));
    EXPECT_EQ(road.getPosition(), TycoonObject::GridToWorld({6, 0, 2}) + vector3df(0, 0.5f, 0));
}

}  // namespace townroadstest
