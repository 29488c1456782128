#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/AnimatedObject.h"
#include "Game/GameData/DataManager.h"
#include "Game/Town/TownRoadGraph.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapGrid.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "ModelSceneFixture.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace sampletrackmaptest {

using tessel::core::vector3df;

// The first track map of the sample data, loaded through the map manager
// with the sample's own models: the base loop with its two crossings, the
// expansions 1 and 3 between them and expansion 2 on expansion 1's T
// junctions (see the layout's "about" in tools/mkdata/data/maps).
class SampleTrackMapTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadSampleData());
        TycoonMapManager* maps = TycoonMapManager::GetInstance();
        maps->LoadMapStart("map_track_1");
        for (int steps = 0; !maps->LoadMapStep() && steps < 1000; ++steps) {}
        ASSERT_FALSE(maps->IsMapLoadPending());
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // The piece placed at (x, z), or null.
    static TrackItem* At(float x, float z)
    {
        for (const std::unique_ptr<TrackItem>& piece : Data()->tracks) {
            if (piece->GetPosition() == vector3df(x, 0, z)) {
                return piece.get();
            }
        }
        return nullptr;
    }
    // The pieces met driving the first lanes from the start piece until it
    // comes round again; empty when the walk does not close.
    static std::vector<TrackItem*> Circuit()
    {
        std::vector<TrackItem*> walked;
        TycoonObject* flagged = Objects()->getFirstFlaggedObject();
        TrackItem* start = flagged != nullptr ? flagged->AsTrackItem() : nullptr;
        for (TrackItem* piece = start; piece != nullptr && walked.size() <= Data()->tracks.size();) {
            walked.push_back(piece);
            piece = piece->getNextPiece(0);
            if (piece == start) {
                return walked;
            }
        }
        return {};
    }
    static bool Holds(const std::vector<TrackItem*>& pieces, const TrackItem* piece)
    {
        return std::find(pieces.begin(), pieces.end(), piece) != pieces.end();
    }
};

TEST_F(SampleTrackMapTest, TheRoadGraphHasTheJunctionsAndRoadsOfTheLayout)
{
    ASSERT_EQ(Data()->tracks.size(), 87u);
    TownRoadGraph graph;
    ASSERT_TRUE(graph.Build());
    EXPECT_EQ(graph.GetJunctionCount(), 4);
    EXPECT_EQ(graph.GetTrackCount(), 4);
    // The base loop is cut by its two crossings, expansion 1 by its two T
    // junctions.
    EXPECT_EQ(graph.GetRoadCount(), 7);

    const struct {
        const char* what;
        vector3df cell;
        const char* name;
        int32_t id;
        size_t incoming;
        size_t outgoing;
    } junctions[] = {
        {"D, where expansions 1 and 3 leave the base", {0, 0, 0}, "RD_SPLIT_4WAY_TURN", 0, 1, 3},
        {"M, where they come back", {8, 0, 6}, "RD_SPLIT_4WAY_TURN", 0, 3, 1},
        {"J1, where expansion 2 leaves expansion 1", {-4, 0, 4}, "RD_SPLIT_STRAIGHT_DIRT", 1, 1, 2},
        {"J1', where it comes back", {2, 0, 10}, "RD_SPLIT_STRAIGHT_DIRT", 1, 2, 1},
    };
    for (const auto& j : junctions) {
        SCOPED_TRACE(j.what);
        TrackItem* piece = At(j.cell.X, j.cell.Z);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->GetTemplateName(), j.name);
        std::vector<TycoonObject*> neighbours;
        Objects()->findNeighbours(neighbours, piece, 2 + 8);
        EXPECT_EQ(neighbours.size(), j.incoming + j.outgoing) << "a track piece at each arm and nowhere else";
        const TownRoadJunction* junction = graph.FindJunction(piece);
        ASSERT_NE(junction, nullptr);
        EXPECT_EQ(junction->id, j.id);
        EXPECT_EQ(junction->incoming.size(), j.incoming);
        EXPECT_EQ(junction->outgoing.size(), j.outgoing);
    }

    // An expansion can be bought once the areas of the junctions at both its
    // ends are open: 1 and 3 hang on the base, 2 on expansion 1.
    const struct {
        int32_t track;
        size_t pieces;
        int32_t startsOn;
        int32_t endsOn;
    } expansions[] = {{1, 19, 0, 0}, {2, 21, 1, 1}, {3, 23, 0, 0}};
    for (const auto& e : expansions) {
        SCOPED_TRACE(e.track);
        const TownRoadTrack* track = graph.GetTrack(e.track);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->pieces.size(), e.pieces);
        ASSERT_FALSE(track->roads.empty());
        ASSERT_NE(track->roads.front()->from, nullptr);
        ASSERT_NE(track->roads.back()->to, nullptr);
        EXPECT_EQ(track->roads.front()->from->id, e.startsOn);
        EXPECT_EQ(track->roads.back()->to->id, e.endsOn);
        EXPECT_TRUE(track->pieces.front()->HasAnyFlag(8)) << "the chain is driven from its first piece";
        // Written in their dirt form, each with its clean form to become.
        for (const TrackItem* piece : track->pieces) {
            EXPECT_EQ(piece->GetGroupId(), e.track);
            EXPECT_TRUE(Data()->IsDirtTrackPiece(piece->GetTemplateName())) << piece->GetTemplateName();
            EXPECT_NE(Data()->GetNonDirtVariant(piece->GetTemplateName()), nullptr) << piece->GetTemplateName();
        }
    }
    for (const auto& decoration : Data()->track_decorations) {
        EXPECT_GE(decoration->GetGroupId(), 0);
        EXPECT_LT(decoration->GetGroupId(), graph.GetTrackCount()) << decoration->GetTemplateName();
    }
}

// The crossings and T junctions are turned to the variant whose lane joins
// the two roads asked for, and the circuit then runs through the branch.
TEST_F(SampleTrackMapTest, SplitPiecesSwitchTheCircuitIntoTheExpansions)
{
    const std::vector<TrackItem*> base = Circuit();
    ASSERT_EQ(base.size(), 24u) << "the base loop closes by itself";
    for (const TrackItem* piece : base) {
        EXPECT_EQ(piece->GetGroupId(), 0);
    }

    const struct {
        const char* what;
        vector3df cell;
        vector3df before;
        vector3df after;
        const char* name;
        int32_t rotation;
        size_t circuit;  // 0: open until the next switch
        vector3df onCircuit;
    } switches[] = {
        {"D into expansion 1", {0, 0, 0}, {0, 0, 2}, {-2, 0, 0}, "RD_SPLIT_4WAY_TURN", 0, 0, {}},
        {"M from expansion 1", {8, 0, 6}, {8, 0, 8}, {6, 0, 6}, "RD_SPLIT_4WAY_TURN", 0, 32, {-4, 0, 4}},
        {"J1 into expansion 2", {-4, 0, 4}, {-3, 0, 2}, {-6, 0, 4}, "RD_SPLIT_RIGHT_DIRT", 3, 0, {}},
        {"J1' from expansion 2", {2, 0, 10}, {2, 0, 12}, {4, 0, 9}, "RD_SPLIT_LEFT_DIRT", 2, 46, {-7, 0, 8}},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.what);
        TrackItem* made = Objects()->substituteSplitPiece(At(s.cell.X, s.cell.Z), At(s.before.X, s.before.Z),
                                                          At(s.after.X, s.after.Z));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTemplateName(), s.name);
        EXPECT_EQ(made->GetRotation(), s.rotation);
        ASSERT_EQ(made->GetSegments().size(), 1u);
        EXPECT_EQ(made->getPreviousPiece(0), At(s.before.X, s.before.Z));
        EXPECT_EQ(made->getNextPiece(0), At(s.after.X, s.after.Z));
        const std::vector<TrackItem*> circuit = Circuit();
        EXPECT_EQ(circuit.size(), s.circuit);
        if (s.circuit > 0) {
            EXPECT_TRUE(Holds(circuit, At(s.onCircuit.X, s.onCircuit.Z)));
        }
    }
}

// The map lies on its ground with its scenery, and the scenery's crowds
// stand beside the circuit, each within the race's cheering distance of a
// piece the car drives over; the animated ones can play the race's
// "active" clip, the still one has none.
TEST_F(SampleTrackMapTest, TheCrowdsStandWithinCheeringDistanceOfTheCircuit)
{
    constexpr float kCheeringDistance = 750.0f;
    const MapGround* ground = Objects()->GetGrid();
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(ground->GetGridModelNode(), nullptr);
    ASSERT_NE(ground->GetTrackSceneNode(), nullptr);
    const std::vector<TrackItem*> circuit = Circuit();
    ASSERT_FALSE(circuit.empty());
    int crowds = 0;
    int still = 0;
    for (const DataManager::CrowdRecord& record : Data()->GetCrowdList()) {
        tessel::scene::ISceneNode* root = record.object != nullptr ? record.object->GetRoot() : nullptr;
        if (root == nullptr || root->getParent() != ground->GetGroundNode()) {
            continue;  // the start piece's own flag
        }
        ++crowds;
        float nearest = 1e9f;
        for (const TrackItem* piece : circuit) {
            nearest = std::min(nearest, piece->GetWorldPosition().getDistanceFrom(record.position));
        }
        EXPECT_LT(nearest, kCheeringDistance - TycoonObject::kCellUnits / 2) << crowds;
        int active = -1;
        for (int i = 0; i < record.object->GetAnimationCount(); ++i) {
            active = record.object->GetAnimationName(i) == "active" ? i : active;
        }
        if (record.object->GetAnimationCount() == 0) {
            ++still;
            continue;
        }
        ASSERT_GE(active, 0) << crowds;
        record.object->SelectAnimation(active, true);
        tessel::collada::ITimeline* timeline = record.object->GetAnimator()->getTimeline().get();
        ASSERT_NE(timeline, nullptr);
        EXPECT_STREQ(timeline->getClipName(timeline->getCurrentClipIndex()), "active");
    }
    EXPECT_EQ(crowds, 5);
    EXPECT_EQ(still, 1);
}

// The sample town, loaded the same way: its race circuit runs through the
// road lesson's plot and two T junctions, where expansion 1 leaves and comes
// back (see the town layout's "about").
class SampleTownCircuitTest : public SampleTrackMapTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadSampleData());
        TycoonMapManager* maps = TycoonMapManager::GetInstance();
        maps->LoadMapStart("map_town");
        for (int steps = 0; !maps->LoadMapStep() && steps < 1000; ++steps) {}
        ASSERT_FALSE(maps->IsMapLoadPending());
    }
    static TrackItem* TownAt(float x, float z)
    {
        for (const std::unique_ptr<TrackItem>& piece : Data()->town_specials) {
            if (piece->GetPosition() == vector3df(x, 0, z)) {
                return piece.get();
            }
        }
        return nullptr;
    }
};

// The race's lanes close from the start piece round the base loop, and the
// road graph orders it: a base track cut by the two junctions, expansion 1
// from the eastern one to the western one, driven from its flagged piece.
TEST_F(SampleTownCircuitTest, TheBaseLoopClosesAndExpansionOneMeetsItsJunctions)
{
    TycoonObject* start = Objects()->getFirstFlaggedObject();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetTemplateName(), "TRK_START");
    EXPECT_EQ(start->GetPosition(), vector3df(23.5f, 0, 16.5f));
    std::vector<DataManager::TrackList> lists;
    Objects()->CollectTrackChains(start, lists);
    ASSERT_FALSE(lists.empty()) << "the race's lanes make no circuit";
    size_t driven = 0;
    for (const DataManager::TrackList& list : lists) {
        driven += list.size();
        for (const DataManager::TrackElement& element : list) {
            EXPECT_EQ(element.item->GetGroupId(), 0) << "the race leaves the base loop";
        }
    }
    EXPECT_GE(driven, 38u);

    TownRoadGraph graph;
    ASSERT_TRUE(graph.Build());
    EXPECT_EQ(graph.GetJunctionCount(), 2);
    EXPECT_EQ(graph.GetTrackCount(), 2);
    const TownRoadTrack* base = graph.GetTrack(0);
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->pieces.empty()) << "the base track orders";
    const TownRoadTrack* expansion = graph.GetTrack(1);
    ASSERT_NE(expansion, nullptr);
    ASSERT_EQ(expansion->pieces.size(), 13u);
    EXPECT_EQ(expansion->pieces.front()->GetPosition(), vector3df(38.5f, 0, 13.5f));
    EXPECT_TRUE(expansion->pieces.front()->HasAnyFlag(8));
    ASSERT_FALSE(expansion->roads.empty());
    ASSERT_NE(expansion->roads.front()->from, nullptr);
    ASSERT_NE(expansion->roads.back()->to, nullptr);
    EXPECT_EQ(expansion->roads.front()->from->piece, TownAt(38.5f, 15.5f));
    EXPECT_EQ(expansion->roads.back()->to->piece, TownAt(30.5f, 15.5f));
    EXPECT_EQ(expansion->roads.front()->from->id, 0);
    EXPECT_EQ(expansion->roads.back()->to->id, 0);
}

}  // namespace sampletrackmaptest
