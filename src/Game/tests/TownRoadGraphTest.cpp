#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TownRoadGraph.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObjectManager.h"
#include "TownDataFixture.h"

namespace townroadgraphtest {

using tessel::core::vector3df;

constexpr const char* kTemplates =
    "name,type\n"
    "TRK_A,0\nRD_SPLIT_X,0\nRD_SPLIT_STRAIGHT,0\n";

// The side of a cell a lane crosses, as an offset from the cell's centre.
const vector3df kWest(-0.5f, 0, 0);
const vector3df kEast(0.5f, 0, 0);
const vector3df kSouth(0, 0, -0.5f);
const vector3df kNorth(0, 0, 0.5f);

// The anchor of an expansion's chain, driven from its entry.
constexpr uint32_t kStartForward = 8;

// A track map drawn on a 5 x 4 grid: the base loop (track 0) runs
// clockwise round the border with the split pieces A at (1, 0) and B at
// (3, 3); track 1 leaves A inwards and winds up to B; track 2, added by
// some tests, runs off A outwards into a dead end.
//
//   z=3  o  o  o  B  o
//   z=2  o  1  1  1  o
//   z=1  o  1  .  .  o
//   z=0  o  A  o  o  o
//   z=-1    2
//   z=-2    2
class TownRoadGraphTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
        // Clockwise from the corner at the origin; the start flag sits
        // mid-way along the east side, away from both split pieces.
        const struct {
            vector3df cell;
            vector3df in;
            vector3df out;
            const char* name;
        } loop[] = {
            {{0, 0, 0}, kNorth, kEast, "TRK_A"},     {{1, 0, 0}, kWest, kEast, "RD_SPLIT_X"},
            {{2, 0, 0}, kWest, kEast, "TRK_A"},      {{3, 0, 0}, kWest, kEast, "TRK_A"},
            {{4, 0, 0}, kWest, kNorth, "TRK_A"},     {{4, 0, 1}, kSouth, kNorth, "TRK_A"},
            {{4, 0, 2}, kSouth, kNorth, "TRK_A"},    {{4, 0, 3}, kSouth, kWest, "TRK_A"},
            {{3, 0, 3}, kEast, kWest, "RD_SPLIT_X"}, {{2, 0, 3}, kEast, kWest, "TRK_A"},
            {{1, 0, 3}, kEast, kWest, "TRK_A"},      {{0, 0, 3}, kEast, kSouth, "TRK_A"},
            {{0, 0, 2}, kNorth, kSouth, "TRK_A"},    {{0, 0, 1}, kNorth, kSouth, "TRK_A"},
        };
        for (const auto& piece : loop) {
            const bool start = piece.cell == vector3df(4, 0, 1);
            m_loop.push_back(
                Piece(piece.cell, piece.in, piece.out, start ? TycoonObject::kFlagStart : 0u, 0, piece.name));
        }
        m_splitA = m_loop[1];
        m_splitB = m_loop[8];
        m_inner = {
            Piece({1, 0, 1}, kSouth, kNorth, kStartForward, 1),
            Piece({1, 0, 2}, kSouth, kEast, 0, 1),
            Piece({2, 0, 2}, kWest, kEast, 0, 1),
            Piece({3, 0, 2}, kWest, kNorth, 0, 1),
        };
    }
    void AddOuterTrack()
    {
        m_outer = {
            Piece({1, 0, -1}, kNorth, kSouth, kStartForward, 2),
            Piece({1, 0, -2}, kNorth, kSouth, 0, 2),
        };
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    static TrackItem* Piece(const vector3df& cell, const vector3df& in, const vector3df& out, uint32_t flags,
                            int32_t track, const std::string& name = "TRK_A")
    {
        auto piece = std::make_unique<TrackItem>(cell, name, nullptr, flags);
        piece->AddSegment(out, in);
        piece->SetTrackNumber(track);
        return Objects()->AddObject(std::move(piece))->AsTrackItem();
    }
    // The loop's pieces from index `first` to `last`, wrapping.
    std::vector<TrackItem*> LoopRun(size_t first, size_t last) const
    {
        std::vector<TrackItem*> run;
        for (size_t i = first;; i = (i + 1) % m_loop.size()) {
            run.push_back(m_loop[i]);
            if (i == last) {
                return run;
            }
        }
    }

    TownRoadGraph m_graph;
    std::vector<TrackItem*> m_loop;
    std::vector<TrackItem*> m_inner;
    std::vector<TrackItem*> m_outer;
    TrackItem* m_splitA = nullptr;
    TrackItem* m_splitB = nullptr;
};

// The base loop is ordered from the piece just past a split piece, so that
// its walk ends on that split piece and the loop closes there.
TEST_F(TownRoadGraphTest, TheBaseLoopRunsFromJustPastASplitPieceToIt)
{
    std::vector<TrackItem*> route;
    ASSERT_TRUE(Objects()->getTrackPieces(route, 0));
    EXPECT_EQ(route, LoopRun(2, 1));
}

TEST_F(TownRoadGraphTest, ALoopWithTwoSplitPiecesClosesAtItsLastJunction)
{
    ASSERT_TRUE(m_graph.Build());
    ASSERT_EQ(m_graph.GetJunctionCount(), 2);
    ASSERT_EQ(m_graph.GetTrackCount(), 2);
    ASSERT_EQ(m_graph.GetRoadCount(), 3);
    TownRoadJunction* a = m_graph.FindJunction(m_splitA);
    TownRoadJunction* b = m_graph.FindJunction(m_splitB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, m_graph.GetJunction(0)) << "met first on the walk";
    EXPECT_EQ(a->id, 0);

    const TownRoadTrack* base = m_graph.GetTrack(0);
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->roads.size(), 2u);
    TownRoad* east = base->roads[0];
    TownRoad* west = base->roads[1];
    EXPECT_EQ(east->pieces, LoopRun(2, 7));
    EXPECT_EQ(west->pieces, LoopRun(9, 0));
    EXPECT_EQ(east->from, a) << "the first road starts at the loop's last junction";
    EXPECT_EQ(east->to, b);
    EXPECT_EQ(west->from, b);
    EXPECT_EQ(west->to, a);
    EXPECT_EQ(east->next, west);
    EXPECT_EQ(west->previous, east);
    EXPECT_EQ(east->previous, nullptr);
    EXPECT_EQ(west->index, 1);
    EXPECT_EQ(east->track, base);

    TownRoad* inner = m_graph.FindRoad(m_inner[2]);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->trackNumber, 1);
    EXPECT_EQ(inner->pieces, m_inner);
    EXPECT_EQ(inner->from, a) << "joined through the pieces beside the split pieces";
    EXPECT_EQ(inner->to, b);

    EXPECT_EQ(a->outgoing, (std::vector<TownRoad*>{east, inner}));
    EXPECT_EQ(a->incoming, (std::vector<TownRoad*>{west}));
    EXPECT_EQ(b->incoming, (std::vector<TownRoad*>{east, inner}));
    EXPECT_EQ(b->outgoing, (std::vector<TownRoad*>{west}));
    EXPECT_EQ(a->IndexOfOutgoing(inner), 1);
    EXPECT_EQ(a->IndexOfOutgoing(west), -1);
    EXPECT_EQ(b->IndexOfIncoming(inner), 1);
}

TEST_F(TownRoadGraphTest, AJunctionTakesEveryRoadThatLeavesItsPiece)
{
    AddOuterTrack();
    ASSERT_TRUE(m_graph.Build());
    TownRoadJunction* a = m_graph.FindJunction(m_splitA);
    ASSERT_NE(a, nullptr);
    TownRoad* east = m_graph.FindRoad(m_loop[3]);
    TownRoad* inner = m_graph.FindRoad(m_inner[0]);
    TownRoad* outer = m_graph.FindRoad(m_outer[1]);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(a->outgoing, (std::vector<TownRoad*>{east, inner, outer}));
    EXPECT_EQ(a->IndexOfOutgoing(outer), 2);
    EXPECT_EQ(outer->from, a);
    EXPECT_EQ(outer->to, nullptr) << "a dead end";
    EXPECT_EQ(m_graph.GetRoadCount(), 4);
}

TEST_F(TownRoadGraphTest, LookupsAnswerNothingForPiecesOutsideTheirRecords)
{
    ASSERT_TRUE(m_graph.Build());
    const struct {
        const char* what;
        const TrackItem* piece;
        bool junction;
        bool road;
    } cases[] = {
        {"a split piece", m_loop[1], true, false},
        {"a plain piece", m_loop[5], false, true},
        {"no piece", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_graph.FindJunction(c.piece) != nullptr, c.junction);
        EXPECT_EQ(m_graph.FindRoad(c.piece) != nullptr, c.road);
    }
    EXPECT_EQ(m_graph.GetJunction(2), nullptr);
    EXPECT_EQ(m_graph.GetRoad(-1), nullptr);
    EXPECT_EQ(m_graph.GetTrack(2), nullptr);
}

// Each expansion's pieces in travel order; a track the object manager
// cannot order keeps a record without pieces or roads.
TEST_F(TownRoadGraphTest, ExpansionsListTheirPiecesInTravelOrder)
{
    AddOuterTrack();
    Piece({8, 0, 8}, kSouth, kNorth, 0, 4);  // no anchor: cannot be ordered
    ASSERT_TRUE(m_graph.Build());
    ASSERT_EQ(m_graph.GetTrackCount(), 5);
    const struct {
        int32_t track;
        std::vector<TrackItem*> pieces;
        int32_t roads;
    } cases[] = {
        {0, LoopRun(2, 1), 2}, {1, m_inner, 1}, {2, m_outer, 1}, {3, {}, 0}, {4, {}, 0}, {5, {}, 0}, {-1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(m_graph.GetExpansionPieces(c.track), c.pieces);
        EXPECT_EQ(TownRoadGraph::CountRoads(c.track), c.roads);
        if (const TownRoadTrack* track = m_graph.GetTrack(c.track)) {
            EXPECT_EQ(static_cast<int32_t>(track->roads.size()), c.roads);
        }
    }
}

TEST_F(TownRoadGraphTest, ReplacedPiecesTakeTheirPredecessorsPlaces)
{
    ASSERT_TRUE(m_graph.Build());
    TownRoadJunction* a = m_graph.FindJunction(m_splitA);
    TownRoad* east = m_graph.FindRoad(m_loop[4]);
    const struct {
        const char* what;
        TrackItem* old;
        const char* name;
    } cases[] = {{"a plain piece", m_loop[4], "TRK_A"}, {"a split piece", m_splitA, "RD_SPLIT_STRAIGHT"}};
    std::vector<TrackItem*> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TycoonObject* replacement = Objects()->ReplaceObject(c.old, c.name);
        ASSERT_NE(replacement, nullptr);
        m_graph.ReplacePiece(replacement, c.old);
        made.push_back(replacement->AsTrackItem());
    }
    EXPECT_EQ(a->piece, made[1]);
    EXPECT_EQ(m_graph.FindJunction(made[1]), a);
    EXPECT_EQ(m_graph.FindRoad(made[0]), east);
    EXPECT_EQ(east->pieces[2], made[0]);
    const std::vector<TrackItem*>& base = m_graph.GetExpansionPieces(0);
    EXPECT_EQ(base[2], made[0]);
    EXPECT_EQ(base.back(), made[1]);
    EXPECT_EQ(m_graph.GetRoadCount(), 3);
}

// A piece the graph does not hold, as the old piece, leaves every record as
// it was and reports nothing, whatever replaces it.
TEST_F(TownRoadGraphTest, ReplacingAPieceTheGraphDoesNotHoldChangesNothing)
{
    AddOuterTrack();
    ASSERT_TRUE(m_graph.Build());
    TrackItem* apart = Piece({9, 0, 9}, kSouth, kNorth, 0, 7);
    const struct {
        const char* what;
        TycoonObject* old;
        TycoonObject* replacement;
    } cases[] = {
        {"a piece filed after the build", apart, m_loop[4]},
        {"no replacement", apart, nullptr},
        {"no old piece", nullptr, m_loop[4]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TownTraceCatcher trace;
        m_graph.ReplacePiece(c.replacement, c.old);
        EXPECT_TRUE(trace.lines.empty());
        EXPECT_EQ(m_graph.GetJunctionCount(), 2);
        EXPECT_EQ(m_graph.GetRoadCount(), 4);
        EXPECT_EQ(m_graph.GetTrackCount(), 3);
        EXPECT_EQ(m_graph.GetExpansionPieces(0), LoopRun(2, 1));
        EXPECT_EQ(m_graph.FindJunction(m_splitA)->piece, m_splitA);
        EXPECT_EQ(m_graph.FindRoad(m_loop[4])->pieces, LoopRun(2, 7));
        EXPECT_FALSE(m_graph.Holds(apart));
    }
}

TEST_F(TownRoadGraphTest, AReplacementThatIsNoTrackPieceEmptiesTheGraph)
{
    ASSERT_TRUE(m_graph.Build());
    TownTraceCatcher trace;
    m_graph.ReplacePiece(nullptr, m_loop[4]);
    EXPECT_EQ(m_graph.GetJunctionCount(), 0);
    EXPECT_EQ(m_graph.GetRoadCount(), 0);
    EXPECT_EQ(m_graph.GetTrackCount(), 0);
    EXPECT_EQ(trace.Starting("TownRoadGraph::ReplacePiece:").size(), 1u);
}

TEST_F(TownRoadGraphTest, OutOfRangeTrackNumbersAreReportedAndLeftOut)
{
    Piece({9, 0, 9}, kSouth, kNorth, kStartForward, TownRoadGraph::kMaxTrackNumber + 1);
    Piece({9, 0, 11}, kSouth, kNorth, kStartForward, -3);
    TownTraceCatcher trace;
    ASSERT_TRUE(m_graph.Build());
    EXPECT_EQ(m_graph.GetTrackCount(), 2);
    EXPECT_EQ(m_graph.GetRoadCount(), 3);
    EXPECT_EQ(trace.Starting("TownRoadGraph::Build:").size(), 1u) << "reported once";
}

// A base piece beside the loop but not on it (inside, next to the piece
// after split A) reads as a branch: the base track cannot be ordered, so it
// is left empty and said once, and its split pieces make no junction for
// the expansions to meet.
TEST_F(TownRoadGraphTest, ABasePieceBesideTheLoopLeavesTheBaseTrackEmptyAndIsReported)
{
    Piece({2, 0, 1}, kSouth, kNorth, 0, 0);
    TownTraceCatcher trace;
    ASSERT_TRUE(m_graph.Build());
    EXPECT_EQ(m_graph.GetTrackCount(), 2);
    EXPECT_TRUE(m_graph.GetExpansionPieces(0).empty());
    EXPECT_EQ(m_graph.GetJunctionCount(), 0);
    EXPECT_EQ(m_graph.GetExpansionPieces(1), m_inner);
    const auto said = trace.Starting("TownRoadGraph::Build: the pieces of track 0 form no single route");
    EXPECT_EQ(said.size(), 1u);
}

// Every link between records is answered from the other side: a road a
// junction lists leads to or from it, a road's track lists it at its index
// and its neighbours in the track point back. A second build starts from
// nothing rather than adding to the first one's lists.
TEST_F(TownRoadGraphTest, RecordsPointAtOneAnother)
{
    const struct {
        const char* what;
        bool deadEnd;
        int32_t builds;
        int32_t roads;
    } cases[] = {
        {"loop and inner track", false, 1, 3},
        {"with a dead end", true, 1, 4},
        {"built twice", true, 2, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deadEnd && m_outer.empty()) {
            AddOuterTrack();
        }
        for (int32_t i = 0; i < c.builds; ++i) {
            ASSERT_TRUE(m_graph.Build());
        }
        ASSERT_EQ(m_graph.GetRoadCount(), c.roads);
        int32_t links = 0;
        for (int32_t j = 0; j < m_graph.GetJunctionCount(); ++j) {
            const TownRoadJunction* junction = m_graph.GetJunction(j);
            EXPECT_EQ(m_graph.FindJunction(junction->piece), junction);
            for (const TownRoad* road : junction->outgoing) {
                EXPECT_EQ(road->from, junction);
            }
            for (const TownRoad* road : junction->incoming) {
                EXPECT_EQ(road->to, junction);
            }
            links += static_cast<int32_t>(junction->outgoing.size() + junction->incoming.size());
        }
        int32_t ends = 0;
        for (int32_t r = 0; r < m_graph.GetRoadCount(); ++r) {
            const TownRoad* road = m_graph.GetRoad(r);
            ASSERT_EQ(road->track, m_graph.GetTrack(road->trackNumber));
            ASSERT_LT(static_cast<size_t>(road->index), road->track->roads.size());
            EXPECT_EQ(road->track->roads[static_cast<size_t>(road->index)], road);
            EXPECT_TRUE(road->next == nullptr || road->next->previous == road);
            EXPECT_TRUE(road->previous == nullptr || road->previous->next == road);
            if (road->from != nullptr) {
                EXPECT_GE(road->from->IndexOfOutgoing(road), 0);
                ++ends;
            }
            if (road->to != nullptr) {
                EXPECT_GE(road->to->IndexOfIncoming(road), 0);
                ++ends;
            }
            for (const TrackItem* piece : road->pieces) {
                EXPECT_EQ(m_graph.FindRoad(piece), road);
            }
        }
        EXPECT_EQ(links, ends) << "each end set once, each listed once";
    }
}

TEST_F(TownRoadGraphTest, AMapWithoutPiecesGivesAnEmptyGraph)
{
    Objects()->ClearObjects();
    ASSERT_TRUE(m_graph.Build());
    EXPECT_EQ(m_graph.GetTrackCount(), 0);
    EXPECT_EQ(m_graph.GetJunctionCount(), 0);
    EXPECT_TRUE(m_graph.GetExpansionPieces(0).empty());
}

}  // namespace townroadgraphtest
