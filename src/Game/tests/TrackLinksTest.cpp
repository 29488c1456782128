/*
 * Checks how placed track pieces join up: small layouts are built by hand, then the ends, paths
 * and routes that result are read back. Filing a piece with the object manager links its lanes at
 * once, so a lane must be complete before the piece is handed over. The circuit tests go on to
 * build lane paths from the start piece and then finish them, in that order. Objects live in
 * shared managers, so tests that loop over layouts empty or rebuild them between cases. The last
 * test compares race waypoints from a loaded map with those from a generated track file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/TrackFile.h"
#include "Game/Racing/RacePath.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ModelSceneFixture.h"
#include "TownDataFixture.h"
#include "zktest/RunProgram.h"

namespace tracklinkstest {

using tessel::core::vector3df;

constexpr const char* kTemplates =
    "name,type\n"
    "TRK_A,0\nTRK_DIRT_A,1\nRD_SPLIT_X,0\nRD_SPLIT_STRAIGHT,0\nRD_SPLIT_RIGHT,0\nRD_SPLIT_LEFT,0\n"
    "RD_SPLIT_4WAY_STRAIGHT,0\nRD_SPLIT_4WAY_TURN,0\nRD_TOWN_STRAIGHT,0\n";

// Track pieces without models, their lanes laid by hand, on a track map.
class TrackLinksTest : public TownDataTest {
protected:
    // The base fixture has to run first; the list and the map kind are then set on top of it. The
    // town road test switches the kind again for itself.
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // A piece at `position` with one lane from end b to end a (offsets in
    // cells), filed (and so linked) like a placed piece.
    static TrackItem* Piece(const vector3df& position, const vector3df& a, const vector3df& b, uint32_t flags = 0,
                            int32_t group = 0, const std::string& name = "TRK_A")
    {
        auto piece = std::make_unique<TrackItem>(position, name, nullptr, flags);
        // The first argument becomes endConnector and the second startConnector. Lane and group
        // are both set before AddObject, since filing is what links the piece.
        piece->AddSegment(a, b);
        piece->SetGroupId(group);
        // Ownership passes to the object manager. The returned pointer is only borrowed and must
        // not be used after deleteObject on the piece or ClearObjects.
        return Objects()->AddObject(std::move(piece))->AsTrackItem();
    }
    // Needs a piece with at least one lane, which Piece guarantees; front() on an empty list is
    // undefined.
    static PieceSegment& Lane(TrackItem* piece) { return *piece->GetSegments().front(); }
    // Every link is answered by its partner.
    static void ExpectSymmetricLinks()
    {
        // Unlinked ends are skipped, so this says nothing about whether a link should exist; tests
        // check that separately. Reading link->link also touches the partner, so a link to a
        // deleted piece would be read here.
        for (const std::unique_ptr<TrackItem>& piece : Data()->tracks) {
            for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
                for (const PieceConnector* end : {&lane->endConnector, &lane->startConnector}) {
                    if (end->link != nullptr) {
                        EXPECT_EQ(end->link->link, end)
                            << piece->GetTemplateName() << " at z " << piece->GetPosition().Z;
                    }
                }
            }
        }
    }
};

// The first lane ends at z 0.5 and the second starts at 1 + gap - 0.5, so the two ends lie exactly
// `gap` apart. The cases sit at 0.39 and 0.41 rather than on 0.4 itself, where float rounding
// could decide the result.
TEST_F(TrackLinksTest, EndsLinkOnlyBelowFourTenthsOfACell)
{
    const struct {
        float gap;
        bool linked;
    } cases[] = {{0.0f, true}, {0.39f, true}, {0.41f, false}, {1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        // Every case places its first piece at the origin, so pieces left from the case before
        // would offer extra ends to link to.
        Objects()->ClearObjects();
        TrackItem* first = Piece({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f});
        TrackItem* second = Piece({0, 0, 1.0f + c.gap}, {0, 0, 0.5f}, {0, 0, -0.5f});
        EXPECT_EQ(Lane(first).endConnector.link == &Lane(second).startConnector, c.linked);
        EXPECT_EQ(Lane(second).startConnector.link == &Lane(first).endConnector, c.linked);
        // This end lies at z -0.5, at least a whole cell from both ends of the second piece.
        EXPECT_EQ(Lane(first).startConnector.link, nullptr);
    }
}

// Four corners around the point (0.5, 0.5): the start at the origin leaves
// toward +x; the others' lanes are laid either way round.
class CornerCircuitTest : public TrackLinksTest {
protected:
    void SetUp() override
    {
        TrackLinksTest::SetUp();
        // Each join brings two ends of the same kind together: pieces 0 and 1 meet with their end
        // connectors at (0.5, 0), 1 and 2 with their starts at (1, 0.5), 2 and 3 with their ends
        // at (0.5, 1), 3 and 0 with their starts at (0, 0.5). Following end to start as laid would
        // therefore not get round, and the lanes have to be oriented.
        m_pieces = {
            Piece({0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, TycoonObject::kFlagStart),
            Piece({1, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}),
            Piece({1, 0, 1}, {-0.5f, 0, 0}, {0, 0, -0.5f}),
            Piece({0, 0, 1}, {0.5f, 0, 0}, {0, 0, -0.5f}),
        };
    }
    // Borrowed pointers in driving order, with the start piece at index 0. The tests compare walks
    // against this order.
    std::vector<TrackItem*> m_pieces;
};

TEST_F(CornerCircuitTest, TheStartOrientsEveryLaneIntoOneClosedPath)
{
    // Checked before buildLanePaths is called, so placing the pieces must already have oriented
    // them.
    for (TrackItem* piece : m_pieces) {
        EXPECT_TRUE(Lane(piece).IsOriented()) << piece->GetPosition().X << " " << piece->GetPosition().Z;
    }
    EXPECT_EQ(m_pieces[0]->getNextPiece(0), m_pieces[1]);
    EXPECT_EQ(m_pieces[0]->getPreviousPiece(0), m_pieces[3]);
    Objects()->buildLanePaths(m_pieces[0]);
    // A fatal check, because front() below needs a path to exist.
    ASSERT_EQ(Data()->lane_paths.size(), 1u);
    std::vector<TrackItem*> walked;
    for (PieceSegment* lane : Data()->lane_paths.front()->lanes) {
        walked.push_back(lane->owner);
    }
    // Equality with the four pieces also shows that the closed path does not list the start a
    // second time at its end.
    EXPECT_EQ(walked, m_pieces);
    EXPECT_TRUE(Objects()->finishLanePaths(false));
    EXPECT_TRUE(Objects()->m_LanePathsValid);
    EXPECT_EQ(Data()->lane_paths.size(), 1u);
    EXPECT_TRUE(Data()->side_paths.empty());
    ExpectSymmetricLinks();
}

TEST_F(CornerCircuitTest, RemovingAPieceOpensTheCircuit)
{
    // Index 0 is left out because buildLanePaths needs the start piece to walk from.
    for (size_t removed = 1; removed < m_pieces.size(); ++removed) {
        SCOPED_TRACE(removed);
        // The circuit is rebuilt by hand each round, since the deletion leaves a dangling pointer
        // in m_pieces and SetUp refills it. The framework's own SetUp came before the body and its
        // TearDown follows the last round, so the calls stay paired.
        TearDown();
        SetUp();
        Objects()->deleteObject(m_pieces[removed]);
        Objects()->buildLanePaths(m_pieces[0]);
        EXPECT_FALSE(Objects()->finishLanePaths(false));
        EXPECT_FALSE(Objects()->m_LanePathsValid);
        // The mark lands on the start piece's start connector whichever piece is gone. With piece
        // 2 removed, both neighbours of the start piece are still there, yet the open status is
        // reported here and not at the gap.
        EXPECT_EQ(Lane(m_pieces[0]).startConnector.status, PieceConnector::kStatusOpenStart);
        EXPECT_EQ(Lane(m_pieces[0]).endConnector.status, PieceConnector::kStatusNone);
        ExpectSymmetricLinks();
    }
}

// With silent set, finishing reports but leaves no valid mark behind.
TEST_F(CornerCircuitTest, ASilentFinishLeavesThePathsInvalid)
{
    Objects()->buildLanePaths(m_pieces[0]);
    EXPECT_TRUE(Objects()->finishLanePaths(true));
    // The same closed circuit gets its valid mark when finished with false, so the argument alone
    // makes the difference.
    EXPECT_FALSE(Objects()->m_LanePathsValid);
}

// The octants of neighbours' nearest ends around a split piece with three
// edge-neighbour pieces pick the variant and its quarter turns.
TEST_F(TrackLinksTest, SplitPiecesTakeTheVariantTheirNeighboursNeed)
{
    struct Neighbour {
        vector3df position;
        vector3df end;  // its lane end nearest the split piece, from it
    };
    // The second case is the first turned by a quarter: octants 3 and 5 become 5 and 7, two steps
    // on, and the expected rotation goes from 0 to 1 with the same variant.
    const struct {
        const char* what;
        Neighbour a;
        Neighbour b;
        Neighbour third;
        const char* name;
        int32_t rotation;
    } cases[] = {
        {"octants 3 and 5",
         {{1, 0, 0}, {-0.5f, 0, 0.3f}},
         {{-1, 0, 0}, {0.5f, 0, 0.3f}},
         {{0, 0, -1}, {0, 0, 0.5f}},
         "RD_SPLIT_STRAIGHT",
         0},
        {"octants 5 and 7",
         {{-1, 0, 0}, {0.5f, 0, 0.3f}},
         {{0, 0, -1}, {-0.3f, 0, 0.5f}},
         {{1, 0, 0}, {-0.5f, 0, 0}},
         "RD_SPLIT_STRAIGHT",
         1},
        {"octants 3 and 0",
         {{1, 0, 0}, {-0.5f, 0, 0.3f}},
         {{0, 0, -1}, {0, 0, 0.5f}},
         {{-1, 0, 0}, {0.5f, 0, 0}},
         "RD_SPLIT_RIGHT",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->ClearObjects();
        TrackItem* split = Piece({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}, 0, 0, "RD_SPLIT_X");
        // The far end is the near end moved one more cell away from the split piece at the origin.
        // For position (1, 0, 0) and end (-0.5, 0, 0.3), the lane runs between (0.5, 0, 0.3) and
        // (1.5, 0, 0.3), so `end` is the nearer one. Its octant is 3, as x and z both exceed the
        // dead zone.
        const auto neighbour = [](const Neighbour& n) { return Piece(n.position, n.end, n.end + n.position); };
        TrackItem* a = neighbour(c.a);
        TrackItem* b = neighbour(c.b);
        // The third piece is placed on the map but not passed to substituteSplitPiece.
        neighbour(c.third);
        // The result is read through the returned pointer, since the piece may have been replaced.
        // When nothing is substituted, the same pointer comes back, as the next test shows.
        TrackItem* made = Objects()->substituteSplitPiece(split, a, b);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTemplateName(), c.name);
        EXPECT_EQ(made->GetRotation(), c.rotation);
    }
}

TEST_F(TrackLinksTest, OnlySplitPiecesBetweenEdgeNeighboursAreSubstituted)
{
    TrackItem* plain = Piece({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f});
    TrackItem* a = Piece({1, 0, 0}, {-0.5f, 0, 0.3f}, {0.5f, 0, 0});
    TrackItem* b = Piece({-1, 0, 0}, {0.5f, 0, 0.3f}, {-0.5f, 0, 0});
    EXPECT_EQ(Objects()->substituteSplitPiece(plain, a, b), plain);
    // Has the right template, but lies cells away from a and b, so it must come back unchanged.
    TrackItem* split = Piece({5, 0, 5}, {0, 0, 0.5f}, {0, 0, -0.5f}, 0, 0, "RD_SPLIT_X");
    EXPECT_EQ(Objects()->substituteSplitPiece(split, a, b), split) << "not beside it";
    EXPECT_EQ(split->GetTemplateName(), "RD_SPLIT_X");
}

TEST_F(TrackLinksTest, OctantsHaveADeadZoneOfAQuarter)
{
    // Octants count from -z through +x (2) and +z (4) to -x (6). A component inside the dead zone
    // counts as zero: (0.3, 0.2) is plain +x and gives 2. With both inside, as for (0.2, 0.2), the
    // result is 6, the same as for -x, so callers cannot tell the two apart.
    const struct {
        float x;
        float z;
        int32_t octant;
    } cases[] = {{0, -1, 0}, {1, -1, 1},  {1, 0, 2}, {1, 1, 3},       {0, 1, 4},      {-1, 1, 5},
                 {-1, 0, 6}, {-1, -1, 7}, {0, 0, 6}, {0.2f, 0.2f, 6}, {0.3f, 0.2f, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(TycoonObjectManager::directionOctant(c.x, c.z), c.octant) << c.x << " " << c.z;
    }
    // A quarter turn adds two octants and wraps at eight: 7 + 2 = 9, which becomes 1.
    EXPECT_EQ(TycoonObjectManager::turnOctant(7), 1);
}

TEST_F(TrackLinksTest, RoutesFollowEdgeNeighboursFromTheirStart)
{
    // Each piece gets the same lane along z, even the one at (1, 0, 2), whose ends are a whole
    // cell from those of its neighbour. The chain is still ordered, so routes go by adjoining
    // cells and not by lane links.
    const vector3df a(0, 0, 0.5f);
    const vector3df b(0, 0, -0.5f);
    const struct {
        const char* what;
        std::vector<vector3df> cells;  // the first is the start unless noted
        bool secondStart;
        bool noStart;
        bool ordered;
    } cases[] = {
        {"a chain", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 2}}, false, false, true},
        {"a chain with a branch", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 1}}, false, false, false},
        {"a gap", {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}}, false, false, false},
        {"two starts", {{0, 0, 0}, {0, 0, 1}}, true, false, false},
        {"no start", {{0, 0, 0}, {0, 0, 1}}, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->ClearObjects();
        std::vector<TrackItem*> made;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            const bool start = (i == 0 && !c.noStart) || (i == 1 && c.secondStart);
            made.push_back(Piece(c.cells[i], a, b, start ? 8u : 0u, 1));
        }
        // If groups were ignored, the start would have neighbours on both sides and the chain
        // would no longer run one way from it.
        Piece({0, 0, -1}, a, b, 0, 2);  // another group's piece beside the start
        std::vector<TrackItem*> route;
        EXPECT_EQ(Objects()->orderRoute(route, 1), c.ordered);
        // The vector still holds what orderRoute put there. As it must equal `made` afterwards,
        // getTrackPieces replaces the contents instead of appending.
        EXPECT_EQ(Objects()->getTrackPieces(route, 1), c.ordered);
        if (c.ordered) {
            EXPECT_EQ(route, made);
        }
    }
}

// A later match takes an end over from its earlier partner, whose back link
// goes: deleting the new partner then leaves nothing dangling (the
// sanitizer run reads any stale link the next relink would write through).
TEST_F(TrackLinksTest, LinksStaySymmetricWhenALaterMatchTakesAnEndOver)
{
    TrackItem* first = Piece({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f});
    TrackItem* second = Piece({0, 0, 1}, {0, 0, 0.5f}, {0, 0, -0.5f});
    // The takeover below proves nothing unless this link exists first.
    ASSERT_EQ(Lane(first).endConnector.link, &Lane(second).startConnector);
    // Its start lies at (0.1, 0, 0.5), equally 0.1 from the first piece's end and the second's
    // start, which are already linked to each other. It takes the second's start, and the first's
    // end must then be cleared.
    TrackItem* third = Piece({0.1f, 0, 1}, {0, 0, 0.5f}, {0, 0, -0.5f});
    ExpectSymmetricLinks();
    EXPECT_EQ(Lane(third).startConnector.link, &Lane(second).startConnector) << "the later of two matches wins";
    EXPECT_EQ(Lane(first).endConnector.link, nullptr);
    Objects()->deleteObject(third);
    ExpectSymmetricLinks();
    // The deletion left the first and second pieces in place, and relinking them joins their ends
    // again.
    Objects()->relinkTrack(first);
    Objects()->relinkTrack(second);
    ExpectSymmetricLinks();
    EXPECT_EQ(Lane(first).endConnector.link, &Lane(second).startConnector);
    Objects()->deleteObject(first);
    // `first` is deleted and must not be touched any more; the relink is given the remaining
    // piece.
    Objects()->RelinkTrackPieces(second);
    EXPECT_EQ(Lane(second).startConnector.link, nullptr);
}

TEST_F(TrackLinksTest, NeighboursGoByOverlapEdgeAndCorner)
{
    TrackItem* centre = Piece({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f});
    TrackItem* edge = Piece({1, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f});
    TrackItem* corner = Piece({1, 0, 1}, {0, 0, 0.5f}, {0, 0, -0.5f});
    // The lane ends at x 8 and 9 are far from all other pieces, so this one is found as an overlap
    // by its position, not its lane.
    TrackItem* over = Piece({0, 0, 0}, {9, 0, 0}, {8, 0, 0});
    Piece({3, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f});
    // Mask bit 1 selects overlaps, 2 edges and 4 corners, and bits combine. Adding 16 to the edge
    // bit leaves nothing here, although an edge neighbour exists. The piece at (3, 0, 0) is in no
    // result.
    const struct {
        int32_t mask;
        std::vector<TycoonObject*> found;
    } cases[] = {{1, {over}}, {2, {edge}}, {4, {corner}}, {7, {edge, corner, over}}, {2 + 16, {}}};
    for (const auto& c : cases) {
        // Starts with an entry that must be gone afterwards: findNeighbours replaces the contents
        // and leaves out the piece asked about.
        std::vector<TycoonObject*> out{centre};
        EXPECT_EQ(Objects()->findNeighbours(out, centre, c.mask), !c.found.empty()) << c.mask;
        EXPECT_EQ(out, c.found) << c.mask;
    }
}

TEST_F(TrackLinksTest, LaneEndsTurnWithTheirPiece)
{
    auto piece = std::make_unique<TrackItem>(vector3df(), "TRK_A", nullptr, 0);
    // The lane belongs to the piece, and Rotate changes it in place, so this pointer stays good
    // across the turns.
    PieceSegment* lane = piece->AddSegment({1, 0, 0}, {0, 0, -0.5f});
    ASSERT_EQ(lane->endConnector.direction, 2);
    piece->Rotate();
    EXPECT_EQ(lane->endConnector.position, vector3df(0, 0, 1));
    // Directions count quarters, unlike octants: +x is 2 in both, but +z is 3 here and 4 there.
    EXPECT_EQ(lane->endConnector.direction, 3);
    for (int i = 0; i < 3; ++i) {
        piece->Rotate();
    }
    // Four quarters bring position and direction back, so the direction wraps round instead of
    // counting on past 3.
    EXPECT_EQ(lane->endConnector.position, vector3df(1, 0, 0));
    EXPECT_EQ(lane->endConnector.direction, 2);
}

TEST_F(TrackLinksTest, TownRoadsLinkThroughCoincidingPoints)
{
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    const auto road = [](const vector3df& position) {
        auto made = std::make_unique<TownTrackItem>(position, "RD_TOWN_STRAIGHT", nullptr, 0);
        made->AddLanePoint({0, 0, -1});
        made->AddLanePoint({0, 0, 1});
        return Objects()->AddObject(std::move(made))->AsTownTrackItem();
    };
    // The roads' points lie at z -1 and 1, at 1 and 3, and at 3.5 and 5.5. South and north share z
    // 1, while north and apart miss each other by 0.5.
    TownTrackItem* south = road({0, 0, 0});
    TownTrackItem* north = road({0, 0, 2});
    TownTrackItem* apart = road({0, 0, 4.5f});
    Objects()->linkTownRoad(north);
    EXPECT_EQ(north->GetLanePoints()[0].link, south);
    EXPECT_EQ(south->GetLanePoints()[1].link, north);
    // Town links name the neighbouring road, not a point on it, and may run one way only: north
    // points to apart, which does not point back. The symmetry check for track lanes would not
    // hold for them.
    EXPECT_EQ(north->GetLanePoints()[1].link, apart) << "the probe reaches it";
    EXPECT_EQ(apart->GetLanePoints()[0].link, nullptr) << "its points do not coincide";
}

// The race paths of a track map's starting layout, loaded through the map
// manager, are those of the same circuit written as a track file.
class MapRacePathsTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        // A fatal failure inside the helper only returns from the helper; this macro makes it end
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(LoadSampleData());
    }

    struct Waypoints {
        int32_t count = 0;
        std::vector<vector3df> points;
    };
    // Rebuilds the race paths from the pieces now loaded and copies the waypoints out, so the
    // result outlives the map. A missing path gives a count of 0.
    static Waypoints MainPath()
    {
        Waypoints out;
        Data()->BuildRacePaths();
        const RacePath* path = Data()->GetRacePath(0);
        if (path == nullptr) {
            return out;
        }
        out.count = Data()->GetRacePathWaypointCount(0);
        for (int32_t i = 0; i < out.count; ++i) {
            out.points.push_back(path->GetWaypoint(i));
        }
        return out;
    }
};

TEST_F(MapRacePathsTest, TrackMapTwoRacesTheCircuitOfItsTrackFile)
{
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    maps->LoadMapStart("map_track_2");
    // LoadMapStep returns true once loading is done. The cap of 1000 steps keeps a load that does
    // not finish from hanging the run; the piece count below then catches it.
    for (int steps = 0; !maps->LoadMapStep() && steps < 1000; ++steps) {}
    ASSERT_EQ(Data()->tracks.size(), 8u);
    const Waypoints fromMap = MainPath();
    ASSERT_EQ(Data()->GetTrackLists().size(), 1u);
    EXPECT_EQ(Data()->GetTrackLists().front().size(), 8u);
    // Without this, two empty paths would count as equal.
    ASSERT_GT(fromMap.count, 0);

    // The starting layout's pieces, in driving order from the start; the
    // track writer turns a quarter toward +x where the game turns toward -x.
    m_folder.Write("circuit.layout",
                   "TRK_START 0 0 0 0\n"
                   "TRK_STRAIGHT 0 0 1 0\n"
                   "TRK_CORNER_POS 0 0 2 0\n"
                   "TRK_CORNER_POS 1 0 2 1\n"
                   "TRK_STRAIGHT 1 0 1 2\n"
                   "TRK_STRAIGHT 1 0 0 2\n"
                   "TRK_CORNER_POS 1 0 -1 2\n"
                   "TRK_CORNER_POS 0 0 -1 3\n");
    // The paths are quoted for the shell, and 2>&1 puts the tool's error messages into the output
    // that the check below prints.
    const zktest::CommandOutcome written = zktest::RunCommand(
        std::string("'") + MKTRACK_PROGRAM + "' build --catalogue '" + (m_folder / "sample/tracks/catalogue.json") +
        "' --layout '" + (m_folder / "circuit.layout") + "' -o '" + (m_folder / "circuit.trk") + "' 2>&1");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    // The map's pieces must be gone and the kind set before the file is loaded, because both
    // layouts go into the same object manager.
    maps->UnloadCurrentMap();
    TycoonObjectManager::GetInstance()->ClearObjects();
    TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    std::string error;
    ASSERT_TRUE(TrackFile::LoadFile(m_folder / "circuit.trk", *TycoonObjectManager::GetInstance(), error)) << error;
    const Waypoints fromFile = MainPath();

    // Stops here on unequal counts, since the loop indexes both lists with one range.
    ASSERT_EQ(fromMap.count, fromFile.count);
    for (int32_t i = 0; i < fromMap.count; ++i) {
        // Points are compared index by index, so both paths must also begin at the same place and
        // run the same way round.
        EXPECT_LT(fromMap.points[static_cast<size_t>(i)].getDistanceFrom(fromFile.points[static_cast<size_t>(i)]),
                  0.01f)
            << "waypoint " << i;
    }
}

}  // namespace tracklinkstest
