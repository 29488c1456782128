// Race paths built from lists of track pieces: the lane walk, links and
// merges, the spline fit and its sampling, corner classification and the
// shaping of the driving line.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Racing/RacePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "RacePathInvariants.h"
#include "TownDataFixture.h"
#include "tessel/core/quaternion.h"

namespace racepathstest {

using tessel::core::quaternion;
using tessel::core::vector3df;

constexpr float kPi = 3.14159265358979323846f;

// The rotation of a lane point a vehicle crosses heading `travel`: the lane
// faces back against the travel direction, so that edge A lies on the
// vehicle's right (+x when it heads +z) and a turn toward edge A is a
// positive turn. Headings along z get exact rotations, so that path ends
// computed from different pieces agree to the bit.
quaternion Facing(const vector3df& travel)
{
    if (travel.X == 0.0f && travel.Z < 0.0f) {
        return {};
    }
    if (travel.X == 0.0f && travel.Z > 0.0f) {
        return {0.0f, 1.0f, 0.0f, 0.0f};
    }
    quaternion rotation;
    rotation.fromAngleAxis(std::atan2(-travel.X, -travel.Z), vector3df(0.0f, 1.0f, 0.0f));
    return rotation;
}

// Lane points through `tiles` (positions in tiles), half a tile of road to
// each side, each facing the next (the last the one before it).
std::vector<PiecePathPoint> Lanes(const std::vector<vector3df>& tiles)
{
    std::vector<PiecePathPoint> lanes;
    for (size_t i = 0; i < tiles.size(); ++i) {
        vector3df travel(0.0f, 0.0f, -1.0f);
        if (i + 1 < tiles.size()) {
            travel = tiles[i + 1] - tiles[i];
        } else if (i > 0) {
            travel = tiles[i] - tiles[i - 1];
        }
        PiecePathPoint lane;
        lane.position = tiles[i];
        lane.rotation = Facing(travel);
        lane.rightRoadWidth = 0.5f;
        lane.leftRoadWidth = 0.5f;
        lane.kind = i == 0 ? PiecePathPoint::kKindFirst : i + 1 == tiles.size() ? PiecePathPoint::kKindLast : 0;
        lanes.push_back(lane);
    }
    return lanes;
}

// A road laid out from the origin heading -z, in tiles: straights, level
// turns (positive ones toward edge A, the right) and descents, with a lane
// point every `spacing` tiles or `step` degrees.
class Road {
public:
    Road() { Add(); }

    Road& Straight(double tiles, double spacing)
    {
        for (int32_t i = 1; i <= static_cast<int32_t>(std::lround(tiles / spacing)); ++i) {
            Move(spacing, 0.0);
        }
        return *this;
    }
    Road& Descent(double tiles, double spacing, double grade)
    {
        for (int32_t i = 1; i <= static_cast<int32_t>(std::lround(tiles / spacing)); ++i) {
            Move(spacing, -grade * spacing);
        }
        return *this;
    }
    // sign +1 turns toward edge A.
    Road& Turn(int32_t sign, double radius, double degrees, double step)
    {
        const double centreX = m_x - sign * radius * std::cos(m_heading);
        const double centreZ = m_z + sign * radius * std::sin(m_heading);
        for (int32_t i = 1; i <= static_cast<int32_t>(std::lround(degrees / step)); ++i) {
            m_heading += sign * step * kPi / 180.0;
            m_x = centreX + sign * radius * std::cos(m_heading);
            m_z = centreZ - sign * radius * std::sin(m_heading);
            Add();
        }
        return *this;
    }

    std::vector<PiecePathPoint> lanes;

private:
    void Move(double tiles, double rise)
    {
        m_x -= std::sin(m_heading) * tiles;
        m_z -= std::cos(m_heading) * tiles;
        m_y += rise;
        Add();
    }
    void Add()
    {
        PiecePathPoint lane;
        lane.position = vector3df(static_cast<float>(m_x), static_cast<float>(m_y), static_cast<float>(m_z));
        if (m_heading != 0.0) {
            lane.rotation.fromAngleAxis(static_cast<float>(m_heading), vector3df(0.0f, 1.0f, 0.0f));
        }
        lane.rightRoadWidth = 0.5f;
        lane.leftRoadWidth = 0.5f;
        lane.kind = lanes.empty() ? PiecePathPoint::kKindFirst : 0;
        lanes.push_back(lane);
    }

    double m_x = 0.0;
    double m_y = 0.0;
    double m_z = 0.0;
    double m_heading = 0.0;
};

DataManager::TrackElement Element(std::vector<PiecePathPoint> lanes, TrackItem* item = nullptr, bool along = true)
{
    DataManager::TrackElement element;
    element.item = item;
    element.alongPath = along;
    element.lanePoints = std::move(lanes);
    return element;
}

// A path of one piece walked once, built.
std::unique_ptr<RacePath> BuiltPath(std::vector<PiecePathPoint> lanes)
{
    auto path = std::make_unique<RacePath>(tessel::video::SColor(255, 0, 255, 0), 0);
    path->AddFirstPiece(Element(std::move(lanes)));
    path->Build();
    return path;
}

// How far the driving line lies from the centre line toward edge A.
float Offset(const RacePath& path, int32_t i)
{
    vector3df across = path.GetCentre(i) - path.GetEdgeB(i);
    across.normalize();
    return (path.GetWaypoint(i) - path.GetCentre(i)).dotProduct(across);
}

// One piece of a list: its lane points in tiles (in its own order), and
// whether it is driven that way.
struct PieceLanes {
    std::vector<vector3df> tiles;
    bool along = true;
};
using ListLanes = std::vector<PieceLanes>;

class RacePathsTest : public TownDataTest {
protected:
    // Places a piece for every entry of each list and hands the lists to
    // the town; answers the pieces in list order.
    std::vector<std::vector<TrackItem*>> Lists(const std::vector<ListLanes>& lists)
    {
        std::vector<std::vector<TrackItem*>> items;
        std::vector<DataManager::TrackList> placed;
        for (const ListLanes& list : lists) {
            items.emplace_back();
            placed.emplace_back();
            for (const PieceLanes& piece : list) {
                auto* item = static_cast<TrackItem*>(TycoonObjectManager::GetInstance()->AddObject(
                    std::make_unique<TrackItem>(vector3df(), "TRK_STRAIGHT", nullptr, 0)));
                items.back().push_back(item);
                placed.back().push_back(Element(Lanes(piece.tiles), item, piece.along));
            }
        }
        TycoonObjectManager::GetInstance()->SetTrackChains(std::move(placed));
        return items;
    }
};

// Loops of whole tiles, listed by their pieces' lane points. A list walks
// its first piece again at its end, so a list starts where its first piece
// starts and ends where that piece ends; the rest of the list is a loop
// that comes back to it. Every chord is a tile (16 waypoints).
ListLanes Loop(std::vector<std::vector<vector3df>> pieces)
{
    ListLanes list;
    for (std::vector<vector3df>& tiles : pieces) {
        list.push_back({std::move(tiles), true});
    }
    return list;
}
// Down x = 0 from z = 1 to the origin, round x = 1 and back: ends at the
// origin.
ListLanes RightLoop()
{
    return Loop({{{0, 0, 1}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 1}}, {{1, 0, 2}, {0, 0, 2}}});
}
// From `start` (by the origin) down to z = -1, round x = -1 and back.
ListLanes LeftLoop(const vector3df& start)
{
    return Loop({{start, {0, 0, -1}}, {{-1, 0, -1}, {-1, 0, 0}}});
}
// From (0, -1) down to z = -2, round x = 1 and back.
ListLanes LowerLoop()
{
    return Loop({{{0, 0, -1}, {0, 0, -2}}, {{1, 0, -2}, {1, 0, -1}}});
}
// From the origin up to z = 1, where RightLoop starts, round x = -1 and back.
ListLanes ReturnLoop()
{
    return Loop({{{0, 0, 0}, {0, 0, 1}}, {{-1, 0, 1}, {-1, 0, 0}}});
}
// From the origin east to x = 1, round z = -1 and back.
ListLanes EastLoop()
{
    return Loop({{{0, 0, 0}, {1, 0, 0}}, {{1, 0, -1}, {0, 0, -1}}});
}
// From (-1, 0) east to the origin, round z = -1 and back.
ListLanes WestLoop()
{
    return Loop({{{-1, 0, 0}, {0, 0, 0}}, {{0, 0, -1}, {-1, 0, -1}}});
}
// A closed lap of four pieces of one lane point each round a square of a
// tile: it ends where it starts.
ListLanes Square()
{
    return Loop({{{0, 0, 0}}, {{0, 0, -1}}, {{1, 0, -1}}, {{1, 0, 0}}});
}

// A point `units` world units from the origin along +z, in tiles.
vector3df Beside(float units)
{
    return {0.0f, 0.0f, units / 300.0f};
}

TEST_F(RacePathsTest, ListsAreLinkedWhereTheyMeetAndMergedWhereTheyDoNotBranch)
{
    struct Linked {
        uint16_t id;
        std::vector<uint16_t> next;
        std::vector<uint16_t> previous;
        double length;
        int32_t waypoints;
    };
    struct Case {
        const char* what;
        std::vector<ListLanes> lists;
        std::vector<Linked> paths;
    };
    // Lengths: the chords of the walked lane points and the last one again;
    // waypoints: 16 a chord and one more.
    const Case cases[] = {
        {"a closed lap links to itself", {Square()}, {{0, {0}, {0}, 1500.0, 65}}},
        {"a lap overlapping its first piece links nowhere", {RightLoop()}, {{0, {}, {}, 2400.0, 113}}},
        {"two lists meeting within 1e-6 merge, their joint kept once",
         {RightLoop(), LeftLoop(Beside(5e-7f))},
         {{0, {}, {}, 3900.0, 193}}},
        {"two lists 2e-6 apart stay apart",
         {RightLoop(), LeftLoop(Beside(2e-6f))},
         {{0, {}, {}, 2400.0, 113}, {1, {}, {}, 1800.0, 81}}},
        {"three lists in a row merge into the first",
         {RightLoop(), LeftLoop({}), LowerLoop()},
         {{0, {}, {}, 5400.0, 273}}},
        {"two halves of a lap merge into a closed lap", {RightLoop(), ReturnLoop()}, {{0, {0}, {0}, 3900.0, 193}}},
        {"a branch keeps its paths apart",
         {RightLoop(), LeftLoop({}), EastLoop()},
         {{0, {1, 2}, {}, 2400.0, 113}, {1, {}, {0}, 1800.0, 81}, {2, {}, {0}, 1800.0, 81}}},
        {"a join keeps its paths apart",
         {RightLoop(), WestLoop(), LeftLoop({})},
         {{0, {2}, {}, 2400.0, 113}, {1, {2}, {}, 1800.0, 81}, {2, {}, {0, 1}, 1800.0, 81}}},
        {"no lists", {}, {}},
    };
    const auto ids = [](const std::vector<RacePath*>& paths) {
        std::vector<uint16_t> found;
        for (const RacePath* path : paths) {
            found.push_back(path->GetId());
        }
        return found;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TycoonObjectManager::GetInstance()->ClearObjects();
        Lists(c.lists);
        Data()->BuildRacePaths();
        ASSERT_EQ(Data()->GetRacePathCount(), static_cast<int32_t>(c.paths.size()));
        for (const Linked& expected : c.paths) {
            SCOPED_TRACE(expected.id);
            const RacePath* path = Data()->GetRacePath(expected.id);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(ids(path->GetNextPaths()), expected.next);
            EXPECT_EQ(ids(path->GetPreviousPaths()), expected.previous);
            EXPECT_NEAR(path->GetTotalLength(), expected.length, 1e-3);
            EXPECT_EQ(Data()->GetRacePathWaypointCount(expected.id), expected.waypoints);
            ExpectRacePathInvariants(*path);
        }
    }
    EXPECT_EQ(Data()->GetRacePathWaypointCount(7), 0);
    Data()->DeleteRacePaths();
    EXPECT_EQ(Data()->GetRacePathCount(), 0);
    EXPECT_EQ(Data()->GetRacePath(0), nullptr);
}

TEST_F(RacePathsTest, TargetTimesComeFromTheMainPathAndTheTopSpeed)
{
    LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nFAST,1000\nSTILL,0\n");
    Lists({Square()});
    Data()->BuildRacePaths();
    ASSERT_NEAR(Data()->GetRacePath(0)->GetTotalLength(), 1500.0, 1e-3);
    const auto own = [](const char* id) {
        Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(id));
        Profile()->SelectCar(id);
    };
    struct Case {
        const char* what;
        const char* vehicle;  // owned and selected; null for none
        int32_t laps;
        int32_t times[3];
    };
    // laps x 1500 / (top speed x 0.8) seconds, then 95 % and 89 % of it.
    const Case cases[] = {
        {"no selected vehicle", nullptr, 3, {3515, 3339, 3128}},
        {"the listed top speed", "FAST", 3, {5625, 5343, 5006}},
        {"one lap", "FAST", 1, {1875, 1781, 1668}},
        {"a vehicle the list lacks", "GONE", 3, {3515, 3339, 3128}},
        {"a hostile top speed of 0", "STILL", 3, {3515, 3339, 3128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.vehicle != nullptr) {
            own(c.vehicle);
        }
        Data()->SetRaceTargetTime(c.laps);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Profile()->GetRaceTargetTime(i), c.times[i]) << i;
        }
    }
}

TEST_F(RacePathsTest, WaypointsLieOnThePieceTheyWereSampledFrom)
{
    // A rectangle: a piece of three lane points, a piece of two, and a
    // piece of two driven from its exit; the list then walks its first
    // piece again.
    const std::vector<std::vector<TrackItem*>> items = Lists({{
        {{{0, 0, 0}, {0, 0, -0.5f}, {0, 0, -1}}, true},
        {{{1, 0, -1}, {1, 0, 0}}, true},
        {{{0, 0, 1}, {1, 0, 1}}, false},
    }});
    Data()->BuildRacePaths();
    const RacePath* path = Data()->GetRacePath(0);
    ASSERT_NE(path, nullptr);
    ExpectRacePathInvariants(*path);
    // Chords of 150, 150, 300 x 5, 150, 150.
    ASSERT_EQ(path->GetCount(), 113);
    EXPECT_NEAR(path->GetTotalLength(), 2250.0, 1e-3);
    std::vector<int32_t> pointIndices;
    for (const PathControlPoint& point : path->GetControlPoints()) {
        pointIndices.push_back(point.waypointIndex);
    }
    // The shaping keeps those before the last 50 waypoints and the end.
    EXPECT_EQ(pointIndices, (std::vector<int32_t>{0, 8, 16, 32, 48, 113 - 50}));

    // The pieces advance where each begins; the lap closes on the first
    // piece again, not past the end of the list.
    const std::vector<TrackItem*>& pieces = items[0];
    const struct {
        int32_t from;
        int32_t to;
        TrackItem* piece;
    } runs[] = {{0, 32, pieces[0]}, {32, 64, pieces[1]}, {64, 96, pieces[2]}, {96, 113, pieces[0]}};
    for (const auto& run : runs) {
        for (int32_t i = run.from; i < run.to; ++i) {
            EXPECT_EQ(path->GetPiece(i), run.piece) << i;
        }
    }
    // The piece driven from its exit starts at its last lane point; the
    // last segment starts with the first piece's marker.
    const std::vector<std::pair<int32_t, int32_t>> markers = {{0, 1},  {8, 0},  {16, 2}, {32, 1},  {48, 2},
                                                              {64, 1}, {80, 2}, {96, 1}, {104, 1}, {112, 0}};
    for (int32_t i = 0; i < path->GetCount(); ++i) {
        int32_t expected = 0;
        for (const auto& [index, marker] : markers) {
            expected = index == i ? marker : expected;
        }
        EXPECT_EQ(path->GetMarker(i), expected) << i;
    }
    // Driven from its exit, the piece's edges change sides: edge A stays on
    // the right of the travel direction (-x here).
    EXPECT_TRUE(path->GetCentre(64).equals(vector3df(300, 0, 300)));
    EXPECT_LT(path->GetEdgeA(64).getDistanceFrom(vector3df(300, 0, 450)), 1e-3f);
    EXPECT_LT(path->GetEdgeB(64).getDistanceFrom(vector3df(300, 0, 150)), 1e-3f);
    EXPECT_TRUE(path->GetStartPoint().equals(vector3df(0, 0, 0)));
    EXPECT_TRUE(path->GetEndPoint().equals(vector3df(0, 0, -300)));
}

TEST(RacePathBuildTest, LanePointsAreWalkedIntoTheWorld)
{
    quaternion quarterTurn;
    quarterTurn.fromAngleAxis(kPi / 2.0f, vector3df(0.0f, 1.0f, 0.0f));
    TrackItem plain({}, "TRK_STRAIGHT", nullptr, 0);
    TrackItem wide({}, "SRD_US_U_PRETZEL", nullptr, 0);
    struct Case {
        const char* what;
        TrackItem* item;
        vector3df grid;
        quaternion orientation;
        float rightRoadWidth;
        float leftRoadWidth;
        vector3df centre0;
        vector3df edgeA0;
        vector3df edgeB0;
        vector3df centre1;
    };
    const Case cases[] = {
        {"a piece at the origin", &plain, {}, {}, 0.5f, 0.5f, {0, 0, 0}, {-150, 0, 0}, {150, 0, 0}, {0, 0, -306}},
        {"the grid position taken down to half tiles",
         &plain,
         {0.7f, 0.2f, -1.2f},
         {},
         0.5f,
         0.5f,
         {150, 0, -300},
         {0, 0, -300},
         {300, 0, -300},
         {150, 0, -606}},
        {"the piece turned a quarter",
         &plain,
         {},
         quarterTurn,
         0.5f,
         0.5f,
         {0, 0, 0},
         {0, 0, 150},
         {0, 0, -150},
         {-306, 0, 0}},
        {"edges at their own widths", &plain, {}, {}, 0.25f, 1.0f, {0, 0, 0}, {-75, 0, 0}, {300, 0, 0}, {0, 0, -306}},
        {"the wide piece's edges half as far again",
         &wide,
         {},
         {},
         0.5f,
         0.5f,
         {0, 0, 0},
         {-225, 0, 0},
         {225, 0, 0},
         {0, 0, -306}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A chord of 306: clear of the 300 where rounding could make 16
        // samples 15.
        std::vector<PiecePathPoint> lanes = Lanes({{0, 0, 0}, {0, 0, -1.02f}});
        for (PiecePathPoint& lane : lanes) {
            lane.rightRoadWidth = c.rightRoadWidth;
            lane.leftRoadWidth = c.leftRoadWidth;
        }
        DataManager::TrackElement element = Element(lanes, c.item);
        element.gridPosition = c.grid;
        element.orientation = c.orientation;
        RacePath path(tessel::video::SColor(255, 0, 255, 0), 0);
        path.AddFirstPiece(element);
        EXPECT_LT(path.GetStartPoint().getDistanceFrom((c.edgeA0 + c.edgeB0) * 0.5f), 1e-3f);
        ASSERT_TRUE(path.Build());
        ExpectRacePathInvariants(path);
        ASSERT_EQ(path.GetCount(), 17);
        EXPECT_LT(path.GetCentre(0).getDistanceFrom(c.centre0), 1e-3f);
        EXPECT_LT(path.GetEdgeA(0).getDistanceFrom(c.edgeA0), 1e-3f);
        EXPECT_LT(path.GetEdgeB(0).getDistanceFrom(c.edgeB0), 1e-3f);
        EXPECT_LT(path.GetCentre(16).getDistanceFrom(c.centre1), 1e-3f);
        EXPECT_LT(path.GetEndPoint().getDistanceFrom(c.centre1 + (c.edgeA0 + c.edgeB0) * 0.5f - c.centre0), 1e-3f);
    }
}

TEST(RacePathBuildTest, APieceDrivenFromItsExitIsWalkedBackwards)
{
    RacePath path(tessel::video::SColor(255, 0, 255, 0), 0);
    path.AddFirstPiece(Element({}));
    path.AddPiece(Element(Lanes({{0, 0, 0}, {0, 0, -1}}), nullptr, false));
    EXPECT_TRUE(path.GetStartPoint().equals(vector3df(0, 0, -300)));
    EXPECT_TRUE(path.GetEndPoint().equals(vector3df(0, 0, 0)));
    ASSERT_TRUE(path.Build());
    ExpectRacePathInvariants(path);
    EXPECT_TRUE(path.GetEdgeA(0).equals(vector3df(150, 0, -300)));
    EXPECT_TRUE(path.GetEdgeB(0).equals(vector3df(-150, 0, -300)));
    EXPECT_EQ(path.GetMarker(0), PiecePathPoint::kKindFirst);
}

TEST(RacePathBuildTest, TheFirstPieceGivesTheEndDirection)
{
    const std::pair<int32_t, vector3df> cases[] = {
        {0, {-1, 0, 0}}, {1, {0, 0, -1}}, {2, {1, 0, 0}}, {3, {0, 0, 1}}, {4, {0, 0, 0}}, {-1, {0, 0, 0}},
    };
    for (const auto& [code, direction] : cases) {
        SCOPED_TRACE(code);
        DataManager::TrackElement element = Element(Lanes({{0, 0, 0}}));
        element.exitDirection = code;
        RacePath path(tessel::video::SColor(255, 0, 255, 0), 0);
        path.AddFirstPiece(element);
        EXPECT_EQ(path.GetEndDirection(), direction);
        element.exitDirection = 0;
        path.AddPiece(element);
        EXPECT_EQ(path.GetEndDirection(), direction);
    }
}

TEST(RacePathBuildTest, ARivalStraightHasEdgesOnly)
{
    RacePath path(tessel::video::SColor(255, 0, 255, 0), 5);
    path.ExtendStraight();
    EXPECT_EQ(path.GetEndPoint(), vector3df());
    path.AddStartSegment({10, 0, 20}, {0, 0, 2});
    EXPECT_EQ(path.GetEndDirection(), vector3df(0, 0, 1));
    EXPECT_EQ(path.GetStartPoint(), vector3df(10, 0, 20));
    path.ExtendStraight();
    path.ExtendStraight();
    EXPECT_EQ(path.GetStartPoint(), vector3df(10, 0, 20));
    EXPECT_EQ(path.GetEndPoint(), vector3df(10, 0, 620));
    EXPECT_FALSE(path.Build());
    EXPECT_EQ(path.GetCount(), 0);
}

TEST(RacePathBuildTest, EachChordIsSampledIntoWaypointsByItsLength)
{
    // Chords of 300 and 10: N = 16 and N = 1.
    auto path = BuiltPath(Lanes({{0, 0, 0}, {0, 0, -1}, {0, 0, -1.0f - 1.0f / 30.0f}}));
    ExpectRacePathInvariants(*path);
    ASSERT_EQ(path->GetCount(), 1 + 16 + 1);
    ASSERT_EQ(path->GetControlPoints().size(), 2u);
    EXPECT_EQ(path->GetControlPoints()[0].waypointIndex, 0);
    EXPECT_EQ(path->GetControlPoints()[1].waypointIndex, 16);
    // The last chord counts twice.
    EXPECT_NEAR(path->GetTotalLength(), 300.0 + 10.0 + 10.0, 1e-3);
    EXPECT_EQ(path->GetCentre(0), vector3df(0, 0, 0));
    EXPECT_EQ(path->GetCentre(16), vector3df(0, 0, -300));
    EXPECT_LT(path->GetCentre(17).getDistanceFrom(vector3df(0, 0, -310)), 1e-3f);
    for (int32_t i = 0; i + 1 < path->GetCount(); ++i) {
        EXPECT_EQ(path->GetCentre(i).X, 0.0f) << i;
        EXPECT_LT(path->GetCentre(i + 1).Z, path->GetCentre(i).Z) << i;
    }
}

TEST(RacePathBuildTest, LanesThatCannotBeFittedLeaveThePathEmpty)
{
    struct Case {
        const char* what;
        std::vector<vector3df> tiles;
    };
    const float notANumber = std::nanf("");
    const Case cases[] = {
        {"no lane points", {}},
        {"one lane point", {{0, 0, 0}}},
        {"a lane point repeated", {{0, 0, 0}, {0, 0, -1}, {0, 0, -1}, {0, 0, -2}}},
        {"a lane point that is not a number", {{0, 0, 0}, {0, notANumber, -1}, {0, 0, -2}}},
        {"one waypoint more than a path holds", {{0, 0, 0}, {0, 0, -1500.0625f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RacePath path(tessel::video::SColor(255, 0, 255, 0), 0);
        path.AddFirstPiece(Element(Lanes(c.tiles)));
        EXPECT_FALSE(path.Build());
        EXPECT_EQ(path.GetCount(), 0);
        EXPECT_EQ(path.GetTotalLength(), 0.0);
        EXPECT_EQ(path.GetPiece(0), nullptr);
        ExpectRacePathInvariants(path);
    }
}

TEST(RacePathBuildTest, TheLongestPathHoldsEveryWaypointAndStaysOnItsCentre)
{
    // One chord of 450000: 24000 samples after the first.
    auto path = BuiltPath(Lanes({{0, 0, 0}, {0, 0, -1500}}));
    ASSERT_EQ(path->GetCount(), RacePath::kMaxWaypoints);
    EXPECT_NEAR(path->GetTotalLength(), 450000.0, 1e-3);
    ExpectRacePathInvariants(*path);
    // Its only control point lay in the last 50 waypoints: no run left the
    // centre line, so the end has nothing to return from.
    for (int32_t i = 0; i < path->GetCount(); ++i) {
        ASSERT_EQ(path->GetWaypoint(i), path->GetCentre(i)) << i;
    }
}

TEST(RacePathBuildTest, CornersAreTypedByTheirTurnAndTheRunBefore)
{
    Road road;
    road.Straight(4, 0.5).Turn(1, 2, 90, 30).Turn(-1, 2, 90, 30).Straight(4, 0.5);
    auto path = BuiltPath(road.lanes);
    ExpectRacePathInvariants(*path);
    std::vector<int32_t> runs;
    for (const PathControlPoint& point : path->GetControlPoints()) {
        if (runs.empty() || runs.back() != point.cornerType) {
            runs.push_back(point.cornerType);
        }
    }
    using P = PathControlPoint;
    EXPECT_EQ(runs, (std::vector<int32_t>{P::kNoCorner, P::kPositiveAfterStraight, P::kPositiveContinued,
                                          P::kNegativeAfterPositive, P::kNegativeContinued, P::kNoCorner, P::kEnd}));
}

TEST(RacePathBuildTest, ASlopedRoadIsComparedInItsOwnPlane)
{
    // Level, then down at 45 degrees: the tangents differ by more than the
    // corner limit, but within the road's plane they agree.
    Road road;
    road.Straight(2, 0.5).Descent(3, 0.5, 1.0);
    auto path = BuiltPath(road.lanes);
    ExpectRacePathInvariants(*path);
    for (const PathControlPoint& point : path->GetControlPoints()) {
        EXPECT_TRUE(point.cornerType == PathControlPoint::kNoCorner || point.cornerType == PathControlPoint::kEnd)
            << point.waypointIndex << " " << point.cornerType;
    }
}

TEST(RacePathBuildTest, ALongStraightLeadsIntoACornerFromTheFarSide)
{
    // 64 waypoints of straight, then a right-hand quarter turn of three
    // segments, a left-hand one, and a straight.
    Road road;
    road.Straight(4, 0.5).Turn(1, 2, 90, 30).Turn(-1, 2, 90, 30).Straight(4, 0.5);
    auto path = BuiltPath(road.lanes);
    ExpectRacePathInvariants(*path);
    ASSERT_EQ(path->GetCount(), 225);
    const std::vector<PathControlPoint>& points = path->GetControlPoints();
    ASSERT_GE(points.size(), 9u);
    // The corner sampled at waypoint 64 starts 16 earlier.
    EXPECT_EQ(points[7].waypointIndex, 56);
    EXPECT_EQ(points[8].cornerType, PathControlPoint::kPositiveAfterStraight);
    EXPECT_EQ(points[8].waypointIndex, 48);
    // Over the straight the line drifts evenly to 90 units toward edge B.
    for (int32_t j = 0; j < 48; ++j) {
        EXPECT_NEAR(Offset(*path, j), -90.0f * static_cast<float>(j + 1) / 48.0f, 1e-3f) << j;
    }
    EXPECT_NEAR(Offset(*path, 48), -90.0f, 1e-3f);
    EXPECT_NEAR(path->GetWaypoint(48).getDistanceFrom(path->GetEdgeB(48)), 150.0f - 90.0f, 1e-3f);
    // Turned with the corner, the line crosses to its inside.
    float inside = 0.0f;
    for (int32_t j = 48; j < 112; ++j) {
        inside = std::max(inside, Offset(*path, j));
    }
    EXPECT_GT(inside, 45.0f);
}

TEST(RacePathBuildTest, TheLineStaysWithinNinetyUnitsThroughAHairpin)
{
    // A half turn of radius one tile: its turn is scaled up by a fifth and
    // the line is held 90 units from the centre.
    Road road;
    road.Straight(4, 0.5).Turn(1, 1, 180, 30).Straight(4, 0.5);
    auto path = BuiltPath(road.lanes);
    ExpectRacePathInvariants(*path);
    float farthest = 0.0f;
    for (int32_t i = 0; i < path->GetCount(); ++i) {
        const float away = path->GetWaypoint(i).getDistanceFrom(path->GetCentre(i));
        EXPECT_LE(away, 90.0f + 1e-3f) << i;
        farthest = std::max(farthest, away);
    }
    EXPECT_NEAR(farthest, 90.0f, 1e-3f);
}

TEST(RacePathBuildTest, TheLineReturnsToTheCentreOverTheLastFiftyWaypoints)
{
    // The corner runs into the last 50 waypoints: it ends off the centre.
    Road road;
    road.Straight(4, 0.5).Turn(1, 2, 90, 30).Straight(1, 0.5);
    auto path = BuiltPath(road.lanes);
    ExpectRacePathInvariants(*path);
    const int32_t count = path->GetCount();
    ASSERT_EQ(count, 129);
    const int32_t start = count - RacePath::kEndWaypoints;
    ASSERT_EQ(path->GetControlPoints().back().cornerType, PathControlPoint::kEnd);
    EXPECT_EQ(path->GetControlPoints().back().waypointIndex, start);
    const vector3df offset = path->GetWaypoint(start) - path->GetCentre(start);
    EXPECT_GT(offset.getLength(), 1.0f);
    for (int32_t j = start; j < count; ++j) {
        const vector3df expected = offset * (static_cast<float>(count - j) / RacePath::kEndWaypoints);
        EXPECT_LT((path->GetWaypoint(j) - path->GetCentre(j)).getDistanceFrom(expected), 1e-3f) << j;
    }
    EXPECT_LT((path->GetWaypoint(count - 1) - path->GetCentre(count - 1)).getDistanceFrom(offset / 50.0f), 1e-4f);
}

TEST(RacePathBuildTest, LinesWithNothingToShapeStayOnTheCentre)
{
    struct Case {
        const char* what;
        Road road;
        int32_t count;
        bool endMarker;
    };
    Case cases[] = {
        // 50 waypoints or fewer: no room to return to the centre.
        {"a short path with a corner", std::move(Road().Straight(1, 0.5).Turn(1, 1, 90, 30)), 41, false},
        // The straight ends on the centre line where the end begins.
        {"a straight", std::move(Road().Straight(5, 0.5)), 81, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = BuiltPath(c.road.lanes);
        ExpectRacePathInvariants(*path);
        ASSERT_EQ(path->GetCount(), c.count);
        for (int32_t i = 0; i < path->GetCount(); ++i) {
            EXPECT_EQ(path->GetWaypoint(i), path->GetCentre(i)) << i;
        }
        EXPECT_EQ(path->GetControlPoints().back().cornerType == PathControlPoint::kEnd, c.endMarker);
    }
}

}  // namespace racepathstest
