// Route switches in the builder on the null driver: the junctions of small
// track maps whose split pieces carry real lanes (models written by the
// model kit from descriptions made here), which branch a tap turns to, the
// pieces swapped on the way, the walk that refuses a route that does not
// come back, the switch icons and their spin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/GameData/DataManager.h"
#include "Game/Racing/RacePath.h"
#include "Game/Racing/TrackNPCCar.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "TycoonBuilderFixture.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "zktest/RunProgram.h"

namespace tycoonroutestest {

using namespace tycoonbuilderfixture;
using tessel::core::quaternion;
using tessel::core::vector3df;

class RouteTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_ReplaceTarget;
    using GS_TycoonMode::m_RoadSelectionPool;
    using GS_TycoonMode::m_SwitchIcons;
    using GS_TycoonMode::m_TrackLoopPath;
    using GS_TycoonMode::m_TrackNetwork;
};

constexpr const char* kTemplates =
    "name,type\n"
    "TRK_A,0\nRD_SPLIT_STRAIGHT,0\nRD_SPLIT_RIGHT,0\nRD_SPLIT_LEFT,0\n"
    "RD_SPLIT_4WAY_STRAIGHT,0\nRD_SPLIT_4WAY_TURN,0\n";

// Lane ends as offsets from a cell's centre. The ends beside a three-way
// split piece lie a little towards +z, as its variants expect them.
const vector3df kWest(-0.5f, 0, 0);
const vector3df kEast(0.5f, 0, 0);
const vector3df kSouth(0, 0, -0.5f);
const vector3df kNorth(0, 0, 0.5f);
const vector3df kWestHigh(-0.5f, 0, 0.3f);
const vector3df kEastHigh(0.5f, 0, 0.3f);

// The anchor of an expansion's chain, driven from its entry.
constexpr uint32_t kStartForward = 8;

// A split model: one lane from "trigger_start" to "trigger_end" (points in
// cells, headings as yaw in degrees about +y) and a flat box a finger can
// pick.
struct SplitModel {
    const char* name;
    vector3df start;
    float startYaw;
    vector3df end;
    float endYaw;
};
// In their unturned form: the three-way variants join west and east,
// east and south, west and south; the four-way ones south and north, west
// and north.
const SplitModel kSplitModels[] = {
    {"RD_SPLIT_STRAIGHT", {-0.4f, 0, 0.3f}, 90, {0.4f, 0, 0.3f}, 90},
    {"RD_SPLIT_RIGHT", {0.4f, 0, 0.3f}, -90, {0, 0, -0.4f}, 180},
    {"RD_SPLIT_LEFT", {-0.4f, 0, 0.3f}, 90, {0, 0, -0.4f}, 180},
    {"RD_SPLIT_4WAY_STRAIGHT", {0, 0, -0.4f}, 0, {0, 0, 0.4f}, 0},
    {"RD_SPLIT_4WAY_TURN", {-0.4f, 0, 0}, 90, {0, 0, 0.4f}, 0},
};

std::string Vec(const vector3df& v)
{
    return "[" + std::to_string(v.X) + ", " + std::to_string(v.Y) + ", " + std::to_string(v.Z) + "]";
}

std::string Describe(const SplitModel& model)
{
    const auto trigger = [](const char* name, const vector3df& at, float yaw) {
        return std::string("{\"name\": \"") + name + "\", \"position\": " + Vec(at) + ", \"rotation\": [0, " +
               std::to_string(yaw) + ", 0]}";
    };
    return std::string("{\"library\": \"") + model.name +
           "\", \"materials\": [{\"id\": \"road\", \"effect\": \"Unlit Non Textured\"}], \"nodes\": [{\"name\": \"" +
           model.name +
           "_root\", \"boxes\": [{\"size\": [1, 0.1, 1], \"centre\": [0, 0.05, 0], \"material\": \"road\"}], "
           "\"children\": [" +
           trigger("trigger_start", model.start, model.startYaw) + ", " +
           trigger("trigger_end", model.end, model.endYaw) + "]}]}";
}

class TycoonRoutesTest : public BuilderSceneTest {
protected:
    void SetUp() override
    {
        BuilderSceneTest::SetUp();
        cartestoptions::SetFloat("TY_EXP_switch_icon_y", 0.5f);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
        for (const SplitModel& model : kSplitModels) {
            const std::string description = std::string(model.name) + ".json";
            m_folder.Write(description, Describe(model));
            const zktest::CommandOutcome outcome =
                zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / description) +
                                   "' '" + (m_folder / (std::string(model.name) + ".bdae")) + "' 2>&1");
            ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        }
        Build("FX_RoadSelection.json", "FX_RoadSelection.bdae");
        Build("tycoon_replace_ani.json", "tycoon_replace_ani.bdae");
    }
    void TearDown() override
    {
        // The builder goes before the fleet it drives.
        ClearStack();
        TrackNPCFleet::DestroyInstance();
        BuilderSceneTest::TearDown();
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // A plain piece without a model, its lane laid by hand with one point
    // in the cell's middle: the circuit's path has a node per piece.
    static TrackItem* Piece(const vector3df& cell, const vector3df& in, const vector3df& out, int32_t track,
                            uint32_t flags = 0)
    {
        auto piece = std::make_unique<TrackItem>(cell, "TRK_A", nullptr, flags);
        piece->AddSegment(out, in, {PiecePathPoint()});
        piece->SetTrackNumber(track);
        return Objects()->AddObject(std::move(piece))->AsTrackItem();
    }
    // A split piece whose lane comes from its model, turned `rotation`
    // quarters.
    TrackItem* Split(const vector3df& cell, const char* name, int32_t rotation)
    {
        auto piece = std::make_unique<TrackItem>(cell, name, m_sceneManager.get(), 0u);
        EXPECT_EQ(piece->GetSegments().size(), 1u) << name;
        piece->RotateTo(rotation);
        return Objects()->AddObject(std::move(piece))->AsTrackItem();
    }
    // How track 1 leaves A: round to B, into a dead end after two pieces,
    // or round to B from an end beside A that no split variant joins.
    enum class Branch { kRound, kDeadEnd, kSkewed };
    // Two branches: the split piece A at (0, 0) takes the base loop (track
    // 0) on east to the merging split B at (4, 0), or track 1 south round
    // to B. The
    // start flag sits on the west side; the route runs through the base
    // branch.
    //
    //   z=2   o  o  o  o  o  o  o  o
    //   z=1   S                    o
    //   z=0   o  o  A  o  o  o  B  o
    //   z=-1        1           1
    //   z=-2        1  1  1  1  1
    //        -2 -1  0  1  2  3  4  5
    void LayTwoBranches(Branch branch = Branch::kRound)
    {
        m_a = Split({0, 0, 0}, "RD_SPLIT_STRAIGHT", 0);
        Piece({1, 0, 0}, kWestHigh, kEast, 0);
        Piece({2, 0, 0}, kWest, kEast, 0);
        Piece({3, 0, 0}, kWest, kEastHigh, 0);
        m_b = Split({4, 0, 0}, "RD_SPLIT_STRAIGHT", 0);
        Piece({5, 0, 0}, kWestHigh, kNorth, 0);
        Piece({5, 0, 1}, kSouth, kNorth, 0);
        Piece({5, 0, 2}, kSouth, kWest, 0);
        for (float x = 4; x >= -1; --x) {
            Piece({x, 0, 2}, kEast, kWest, 0);
        }
        Piece({-2, 0, 2}, kEast, kSouth, 0);
        Piece({-2, 0, 1}, kNorth, kSouth, 0, TycoonObject::kFlagStart);
        Piece({-2, 0, 0}, kNorth, kEast, 0);
        Piece({-1, 0, 0}, kWest, kEastHigh, 0);
        Piece({0, 0, -1}, branch == Branch::kSkewed ? vector3df(0.3f, 0, 0.5f) : kNorth, kSouth, 1, kStartForward);
        if (branch == Branch::kDeadEnd) {
            Piece({0, 0, -2}, kNorth, kSouth, 1);
            return;
        }
        Piece({0, 0, -2}, kNorth, kEast, 1);
        for (float x = 1; x <= 3; ++x) {
            Piece({x, 0, -2}, kWest, kEast, 1);
        }
        Piece({4, 0, -2}, kWest, kNorth, 1);
        Piece({4, 0, -1}, kSouth, kNorth, 1);
    }

    // Three branches between the four-way splits J at (0, 0) and M at
    // (0, 2): west (track 2), north (the base loop's one piece) and east
    // (track 3); J's outgoing list is north, west, east. The route runs
    // through the west branch, the second.
    //
    //   z=3      o  o  o
    //   z=2   2  M  3  o
    //   z=1   2  o  3  o
    //   z=0   2  J  3  S
    //   z=-1     o     o
    //   z=-2     o  o  o
    //        -1  0  1  2
    void LayThreeBranches()
    {
        m_a = Split({0, 0, 0}, "RD_SPLIT_4WAY_TURN", 1);
        m_b = Split({0, 0, 2}, "RD_SPLIT_4WAY_TURN", 0);
        Piece({0, 0, 1}, kSouth, kNorth, 0);
        Piece({0, 0, 3}, kSouth, kEast, 0);
        Piece({1, 0, 3}, kWest, kEast, 0);
        Piece({2, 0, 3}, kWest, kSouth, 0);
        Piece({2, 0, 2}, kNorth, kSouth, 0);
        Piece({2, 0, 1}, kNorth, kSouth, 0);
        Piece({2, 0, 0}, kNorth, kSouth, 0, TycoonObject::kFlagStart);
        Piece({2, 0, -1}, kNorth, kSouth, 0);
        Piece({2, 0, -2}, kNorth, kWest, 0);
        Piece({1, 0, -2}, kEast, kWest, 0);
        Piece({0, 0, -2}, kEast, kNorth, 0);
        Piece({0, 0, -1}, kSouth, kNorth, 0);
        Piece({-1, 0, 0}, kEast, kNorth, 2, kStartForward);
        Piece({-1, 0, 1}, kSouth, kNorth, 2);
        Piece({-1, 0, 2}, kSouth, kEast, 2);
        Piece({1, 0, 0}, kWest, kNorth, 3, kStartForward);
        Piece({1, 0, 1}, kSouth, kNorth, 3);
        Piece({1, 0, 2}, kSouth, kWest, 3);
    }
    // The map cleared and laid again with three branches or two.
    void RelayBranches(bool three)
    {
        Objects()->ClearObjects();
        if (three) {
            LayThreeBranches();
        } else {
            LayTwoBranches();
        }
    }

    // The builder over the laid map: its network built, every expansion
    // complete unless `states` says otherwise (index 0 the base area).
    RouteTown* Push(std::vector<int32_t> states = {9, 8, 8, 8})
    {
        RouteTown* town = PushOverPlainState<RouteTown>();
        town->GetCamera().clearBounds();
        town->m_TrackNetwork.Build();
        SetStates(*town, states);
        return town;
    }
    static void SetStates(RouteTown& town, const std::vector<int32_t>& states)
    {
        town.m_Expansions.assign(states.size(), ExpansionRecord{});
        for (size_t i = 0; i < states.size(); ++i) {
            town.m_Expansions[i].State = states[i];
        }
    }
    // The piece standing at `cell` now (switches are swapped for others).
    static TrackItem* At(const vector3df& cell)
    {
        for (const std::unique_ptr<TrackItem>& piece : DataManager::GetInstance()->tracks) {
            if (piece->GetPosition() == cell) {
                return piece.get();
            }
        }
        return nullptr;
    }
    struct Form {
        std::string name;
        int32_t rotation;
        bool operator==(const Form& other) const { return name == other.name && rotation == other.rotation; }
    };
    static Form FormAt(const vector3df& cell)
    {
        const TrackItem* piece = At(cell);
        return piece != nullptr ? Form{piece->GetTemplateName(), piece->GetRotation()} : Form{"none", -1};
    }
    static std::vector<TycoonObject*> Circuit(RouteTown& town)
    {
        std::vector<TycoonObject*> pieces;
        town.CollectCircuit(pieces);
        return pieces;
    }

    TrackItem* m_a = nullptr;
    TrackItem* m_b = nullptr;
};

// The pieces' templates and cells, for failure messages.
std::string Names(const std::vector<TycoonObject*>& pieces)
{
    std::string text;
    for (const TycoonObject* piece : pieces) {
        text += piece->GetTemplateName() + "(" + std::to_string(static_cast<int>(piece->GetPosition().X)) + "," +
                std::to_string(static_cast<int>(piece->GetPosition().Z)) + ") ";
    }
    return text;
}

// The fixture's split pieces join their neighbours as the variants expect:
// the circuit closes through them.
TEST_F(TycoonRoutesTest, TheLaidMapsCloseTheirCircuitThroughTheSplitPieces)
{
    const struct {
        const char* what;
        bool three;
        size_t pieces;
    } cases[] = {{"two branches", false, 18}, {"three branches", true, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayBranches(c.three);
        RouteTown* town = Push();
        const std::vector<TycoonObject*> circuit = Circuit(*town);
        EXPECT_EQ(circuit.size(), c.pieces) << Names(circuit);
        EXPECT_TRUE(town->IsOnCircuit(m_a));
        EXPECT_TRUE(town->IsOnCircuit(m_b));
        ASSERT_EQ(town->m_TrackNetwork.GetJunctionCount(), 2);
        const TrackJunction* junction = town->m_TrackNetwork.FindJunction(m_a);
        ASSERT_NE(junction, nullptr);
        EXPECT_EQ(junction->outgoing.size(), c.three ? 3u : 2u);
        EXPECT_EQ(town->GetOutgoingSegment(m_a), junction->outgoing[c.three ? 1 : 0]);
        EXPECT_EQ(town->GetIncomingSegment(m_a), junction->incoming[0]);
        ClearStack();
    }
}

// Which branch a switch turns to skips branches into incomplete
// expansions, and only a split piece on the circuit with such a branch can
// turn; an icon stands over exactly those.
TEST_F(TycoonRoutesTest, ASwitchTurnsOnlyToACompleteBranch)
{
    const struct {
        const char* what;
        bool three;
        std::vector<int32_t> states;
        // The branch FindNextBranch answers, as a place in the outgoing
        // list; -1 for none.
        int32_t next;
    } cases[] = {
        {"two branches, the other complete", false, {9, 8}, 1},
        {"two branches, the other under construction", false, {9, 3}, -1},
        {"two branches, the other locked", false, {9, 0}, -1},
        {"two branches, no record for the other", false, {9}, 1},
        {"three branches, the next complete", true, {9, 8, 8, 8}, 2},
        {"three branches, the next available", true, {9, 8, 8, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RelayBranches(c.three);
        RouteTown* town = Push(c.states);
        const TrackJunction* junction = town->m_TrackNetwork.FindJunction(m_a);
        ASSERT_NE(junction, nullptr);
        TrackSegment* expected = c.next >= 0 ? junction->outgoing[static_cast<size_t>(c.next)] : nullptr;
        EXPECT_EQ(town->FindNextBranch(m_a), expected);
        EXPECT_EQ(town->CanSwitchRoute(m_a), c.next >= 0);
        EXPECT_EQ(town->FindNextBranch(m_b), nullptr) << "one way out";
        EXPECT_FALSE(town->CanSwitchRoute(m_b));

        town->UpdateSwitchIcons();
        ASSERT_EQ(town->m_SwitchIcons.size(), 2u);
        for (int32_t i = 0; i < 2; ++i) {
            const TrackItem* piece = town->m_TrackNetwork.GetJunction(i)->piece;
            EXPECT_EQ(town->m_SwitchIcons[static_cast<size_t>(i)].first != nullptr, piece == m_a && c.next >= 0);
        }
        EXPECT_EQ(town->m_RoadSelectionPool.GetUsedCount(), c.next >= 0 ? 1u : 0u);
        ClearStack();
    }
}

TEST_F(TycoonRoutesTest, OnlySplitPiecesOnTheCircuitCanTurn)
{
    LayTwoBranches();
    RouteTown* town = Push();
    TrackItem* plain = At({2, 0, 0});
    TrackItem* branch = At({2, 0, -2});
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(town->CanSwitchRoute(nullptr));
    EXPECT_FALSE(town->CanSwitchRoute(plain));
    EXPECT_EQ(town->FindNextBranch(plain), nullptr);
    EXPECT_EQ(town->GetIncomingSegment(plain), nullptr);
    EXPECT_EQ(town->GetOutgoingSegment(nullptr), nullptr);
    EXPECT_EQ(town->SwitchRoute(plain), plain);
    EXPECT_EQ(town->SwitchRoute(nullptr), nullptr);
    EXPECT_FALSE(town->IsOnCircuit(branch));
    // An open circuit turns nothing.
    At({-2, 0, 1})->ClearFlags(TycoonObject::kFlagStart);
    EXPECT_FALSE(town->CanSwitchRoute(m_a));
}

// Three branches, the route through the second: a tap turns it to the
// third, the next to the first; the merging junction follows each time.
TEST_F(TycoonRoutesTest, ThreeBranchesTurnToTheThirdThenTheFirst)
{
    LayThreeBranches();
    RouteTown* town = Push();
    const TrackJunction* junction = town->m_TrackNetwork.FindJunction(m_a);
    ASSERT_NE(junction, nullptr);
    const std::vector<TrackSegment*> outgoing = junction->outgoing;
    const struct {
        size_t branch;
        Form split;
        Form merge;
        vector3df onRoute;
        vector3df offRoute;
    } steps[] = {
        {2, {"RD_SPLIT_4WAY_TURN", 2}, {"RD_SPLIT_4WAY_TURN", 3}, {1, 0, 1}, {-1, 0, 1}},
        {0, {"RD_SPLIT_4WAY_STRAIGHT", 0}, {"RD_SPLIT_4WAY_STRAIGHT", 0}, {0, 0, 1}, {1, 0, 1}},
    };
    TycoonObject* tapped = m_a;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.branch);
        TycoonObject* made = town->SwitchRoute(tapped);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, tapped);
        EXPECT_EQ(made, At({0, 0, 0}));
        EXPECT_EQ(FormAt({0, 0, 0}), step.split);
        EXPECT_EQ(FormAt({0, 0, 2}), step.merge);
        EXPECT_EQ(junction->piece, made) << "the network follows the swap";
        EXPECT_EQ(town->GetOutgoingSegment(made), outgoing[step.branch]);
        EXPECT_TRUE(town->IsOnCircuit(At(step.onRoute)));
        EXPECT_FALSE(town->IsOnCircuit(At(step.offRoute)));
        EXPECT_GT(town->m_TrackLoopPath.GetNodeCount(), 0);
        tapped = made;
    }
}

// Two taps on a two-branch junction bring back the same circuit: the same
// pieces in the same order, the split pieces in the same forms.
TEST_F(TycoonRoutesTest, TwoTapsOnTwoBranchesRestoreTheRoute)
{
    LayTwoBranches();
    RouteTown* town = Push();
    struct Stop {
        vector3df cell;
        Form form;
        bool operator==(const Stop& other) const { return cell == other.cell && form == other.form; }
    };
    const auto route = [&] {
        std::vector<Stop> stops;
        for (TycoonObject* piece : Circuit(*town)) {
            stops.push_back({piece->GetPosition(), FormAt(piece->GetPosition())});
        }
        return stops;
    };
    const std::vector<Stop> before = route();
    ASSERT_EQ(before.size(), 18u);

    TycoonObject* first = town->SwitchRoute(m_a);
    EXPECT_EQ(FormAt({0, 0, 0}), (Form{"RD_SPLIT_LEFT", 0}));
    EXPECT_EQ(FormAt({4, 0, 0}), (Form{"RD_SPLIT_RIGHT", 0}));
    EXPECT_EQ(route().size(), 22u);
    EXPECT_TRUE(town->IsOnCircuit(At({2, 0, -2})));
    EXPECT_FALSE(town->IsOnCircuit(At({2, 0, 0})));

    TycoonObject* second = town->SwitchRoute(first);
    EXPECT_EQ(second, At({0, 0, 0}));
    EXPECT_TRUE(route() == before);
    EXPECT_EQ(FormAt({0, 0, 0}), (Form{"RD_SPLIT_STRAIGHT", 0}));
    EXPECT_EQ(FormAt({4, 0, 0}), (Form{"RD_SPLIT_STRAIGHT", 0}));
}

// After the pieces turn: the circuit path and the race paths are rebuilt
// once, the fleet is placed again on the new path (it finds one: it reports
// nothing), and the new switch piece plays the sell effect.
TEST_F(TycoonRoutesTest, ASwitchRebuildsTheRacePathsAndResetsTheFleet)
{
    LayTwoBranches();
    RouteTown* town = Push();
    town->BuildCircuitPath();
    const int32_t nodes = town->m_TrackLoopPath.GetNodeCount();
    DataManager* data = DataManager::GetInstance();
    data->BuildRacePaths();
    ASSERT_FALSE(data->GetRacePaths().empty());
    const int32_t waypoints = data->GetRacePaths().begin()->second->GetCount();
    TrackNPCFleet* fleet = TrackNPCFleet::GetInstance();
    fleet->Create();
    ASSERT_EQ(fleet->GetVehicles().size(), static_cast<size_t>(TrackNPCFleet::kVehicleCount));
    for (TrackNPCCar* vehicle : fleet->GetVehicles()) {
        vehicle->SetPathId(999);
    }
    TownTraceCatcher trace;

    TycoonObject* made = town->SwitchRoute(m_a);

    EXPECT_NE(made, m_a);
    EXPECT_EQ(town->m_TrackLoopPath.GetNodeCount(), nodes + 4) << "four pieces more on the new route";
    EXPECT_EQ(trace.Count("TycoonObjectManager::CollectTrackChains"), 1);
    ASSERT_FALSE(data->GetRacePaths().empty());
    EXPECT_GT(data->GetRacePaths().begin()->second->GetCount(), waypoints);
    const uint16_t path = data->GetRacePaths().begin()->second->GetId();
    for (TrackNPCCar* vehicle : fleet->GetVehicles()) {
        EXPECT_EQ(vehicle->GetPathId(), path);
    }
    EXPECT_TRUE(trace.Starting("TrackNPCFleet:").empty()) << ::testing::PrintToString(trace.lines);
    EXPECT_TRUE(town->IsReplaceTarget(made));
    EXPECT_TRUE(trace.Starting("GS_TycoonMode::SwitchRoute").empty());
}

// A tap on a switch that can turn plays the switch sound and turns it.
TEST_F(TycoonRoutesTest, ATapOnASwitchTurnsItWithItsSound)
{
    LayTwoBranches();
    RouteTown* town = Push();
    const tessel::core::vector2di centre = Aim(*town, {0, 0, 0});
    TownTraceCatcher trace;
    town->HandleTap(centre, 16.0f);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_track_switch"), 1);
    EXPECT_EQ(FormAt({0, 0, 0}), (Form{"RD_SPLIT_LEFT", 0}));
    EXPECT_EQ(FormAt({4, 0, 0}), (Form{"RD_SPLIT_RIGHT", 0}));

    // With the other branch under construction the tap turns nothing.
    SetStates(*town, {9, 3});
    TownTraceCatcher again;
    town->HandleTap(centre, 16.0f);
    EXPECT_EQ(again.Count("AuloSoundManager::Play ev_sfx_track_switch"), 0);
    EXPECT_EQ(FormAt({0, 0, 0}), (Form{"RD_SPLIT_LEFT", 0}));
}

// A new route that does not come back to the tapped switch (into a dead
// end, or round a loop that misses it) turns no piece and is reported
// once; so is a switch that no split variant can turn.
TEST_F(TycoonRoutesTest, ARouteThatCannotBeTurnedChangesNothing)
{
    const struct {
        const char* what;
        Branch branch;
        bool loop;
        const char* report;
    } cases[] = {
        {"a dead end", Branch::kDeadEnd, false, "GS_TycoonMode::SwitchRoute:"},
        {"a loop that misses the switch", Branch::kRound, true, "GS_TycoonMode::SwitchRoute:"},
        {"no variant for the branch's end", Branch::kSkewed, false, "GS_TycoonMode: no split piece joins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Objects()->ClearObjects();
        LayTwoBranches(c.branch);
        RouteTown* town = Push();
        if (c.loop) {
            // The road out of the merging junction leads back into it.
            TrackJunction* merge = town->m_TrackNetwork.FindJunction(m_b);
            ASSERT_NE(merge, nullptr);
            merge->outgoing.front()->to = merge;
        }
        ASSERT_TRUE(town->CanSwitchRoute(m_a));
        const std::vector<TycoonObject*> before = Circuit(*town);
        TownTraceCatcher trace;
        EXPECT_EQ(town->SwitchRoute(m_a), m_a);
        EXPECT_EQ(At({0, 0, 0}), m_a);
        EXPECT_EQ(At({4, 0, 0}), m_b);
        EXPECT_EQ(Circuit(*town), before) << Names(Circuit(*town));
        EXPECT_EQ(trace.Starting("GS_TycoonMode").size(), 1u) << ::testing::PrintToString(trace.lines);
        EXPECT_EQ(trace.Starting(c.report).size(), 1u);
        EXPECT_EQ(trace.Count("TycoonObjectManager::CollectTrackChains"), 0);
        ClearStack();
    }
}

// Icons come from the road selection pool, stand over their piece at the
// map root and go back when the switch can no longer turn or its junction
// is gone.
TEST_F(TycoonRoutesTest, IconsAreTakenPlacedAndGivenBack)
{
    LayTwoBranches();
    RouteTown* town = Push();
    town->UpdateSwitchIcons();
    const size_t at = static_cast<size_t>(town->m_TrackNetwork.GetJunction(0)->piece == m_a ? 0 : 1);
    ASSERT_EQ(town->m_SwitchIcons.size(), 2u);
    boost::intrusive_ptr<tessel::scene::ISceneNode> icon = town->m_SwitchIcons[at].first;
    ASSERT_TRUE(icon);
    EXPECT_EQ(town->m_RoadSelectionPool.GetUsedCount(), 1u);
    EXPECT_EQ(icon->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
    EXPECT_EQ(icon->getPosition(), m_a->GetSceneNode()->getPosition() + vector3df(0, 150, 0));
    EXPECT_EQ(icon->getScale(), vector3df(300, 300, 300));

    town->UpdateSwitchIcons();
    EXPECT_EQ(town->m_SwitchIcons[at].first, icon) << "kept while the switch can turn";
    EXPECT_EQ(town->m_RoadSelectionPool.GetUsedCount(), 1u);

    SetStates(*town, {9, 4});
    town->UpdateSwitchIcons();
    EXPECT_FALSE(town->m_SwitchIcons[at].first);
    EXPECT_EQ(town->m_RoadSelectionPool.GetUsedCount(), 0u);
    EXPECT_EQ(icon->getParent(), nullptr);

    SetStates(*town, {9, 8});
    town->UpdateSwitchIcons();
    EXPECT_EQ(town->m_RoadSelectionPool.GetUsedCount(), 1u);
    town->m_TrackNetwork.Clear();
    town->UpdateSwitchIcons();
    EXPECT_TRUE(town->m_SwitchIcons.empty());
    EXPECT_EQ(town->m_RoadSelectionPool.GetUsedCount(), 0u);
}

// The icons turn with their spin at the wall-clock time.
TEST_F(TycoonRoutesTest, IconsSpinWithTheWallClock)
{
    LayTwoBranches();
    RouteTown* town = Push();
    town->UpdateSwitchIcons();
    const size_t at = static_cast<size_t>(town->m_TrackNetwork.GetJunction(0)->piece == m_a ? 0 : 1);
    auto& [icon, spin] = town->m_SwitchIcons[at];
    ASSERT_TRUE(icon);
    spin = RandomSpin(0.25f, 1.5f);
    const auto heading = [&icon] {
        const vector3df forward = icon->getRotation().rotateVect(vector3df(0, 0, 1));
        return std::atan2(forward.X, forward.Z);
    };
    town->SpinSwitchIcons();
    const quaternion expected = spin.GetRotation(GS_StateBase::GetWallTime());
    EXPECT_NEAR(std::fabs(icon->getRotation().dotProduct(expected)), 1.0f, 1e-4f);
    const float start = heading();
    AdvanceEngineClock(0.2);
    town->SpinSwitchIcons();
    float turned = heading() - start;
    turned = std::remainder(turned, 2.0f * tessel::core::PI);
    EXPECT_NEAR(std::fabs(turned), 0.3f, 1e-3f) << "1.5 radians a second for 0.2 s";
}

// The combined spin: a child of a node turned by q, turned by the
// combined form, ends up turned in world space by the spin alone.
TEST(RandomSpinTest, AChildOfATurnedNodeTurnsInTheWorldAsTheSpin)
{
    const RandomSpin spin(1.0f, 2.0f);
    const struct {
        const char* what;
        vector3df axis;
        float angle;
    } parents[] = {{"a yaw", {0, 1, 0}, 0.7f}, {"a roll", {0, 0, 1}, 1.2f}, {"a tilt", {1, 0, 1}, -0.9f}};
    for (const auto& p : parents) {
        SCOPED_TRACE(p.what);
        quaternion turn;
        turn.fromAngleAxis(p.angle, vector3df(p.axis).normalize());
        boost::intrusive_ptr<tessel::scene::ISceneNode> parent = new tessel::scene::CEmptySceneNode();
        boost::intrusive_ptr<tessel::scene::ISceneNode> child = new tessel::scene::CEmptySceneNode();
        parent->addChild(child.get());
        parent->setRotation(turn);
        child->setRotation(spin.GetRotation(3.0, turn));
        parent->updateAbsolutePositionRecursive(true, true);
        const quaternion world = spin.GetRotation(3.0);
        for (const vector3df& v : {vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1)}) {
            vector3df seen;
            child->getAbsoluteTransformation().rotateVect(seen, v);
            const vector3df want = world.rotateVect(v);
            EXPECT_NEAR(seen.X, want.X, 1e-4f);
            EXPECT_NEAR(seen.Y, want.Y, 1e-4f);
            EXPECT_NEAR(seen.Z, want.Z, 1e-4f);
        }
    }
}

}  // namespace tycoonroutestest
