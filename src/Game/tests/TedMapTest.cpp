#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/ChallengeCar.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/TrackEditor/TedMapEditor.h"
#include "TownDataFixture.h"
#include "zkf/core/Assert.h"

namespace tedvalidationtest {

using tessel::core::vector3df;

// The kit's track pieces and the split, dirt and empty-slot templates the
// editor's fix-ups look for. "TRK_LOOP_DIRT" has no paved variant and
// "SLOT_US_SRD_CURVE" is missing on purpose.
constexpr const char* kTemplates =
    "name,type\n"
    "TRK_STRAIGHT,0\nTRK_STRAIGHT_DIRT,1\nTRK_LOOP_DIRT,1\nTRK_START,0\n"
    "RD_SPLIT_X,0\nRD_SPLIT_STRAIGHT,0\nRD_SPLIT_RIGHT,0\nRD_SPLIT_LEFT,0\n"
    "RD_SPLIT_4WAY_STRAIGHT,0\nRD_SPLIT_4WAY_TURN,0\nRD_TOWN_STRAIGHT,0\n"
    "DECO_TREE,4\nDECO_POND,5\nBDG_HOUSE,6\nBDG_MALL,7\nBDG_TOWER,2\nPROP_BENCH,3\n"
    "SRD_STRAIGHT,8\nSRD_CURVE,9\n"
    "SLOT_US_DECO_1X1,4\nSLOT_US_DECO_2X2,5\nSLOT_US_BDG_3X3,6\nSLOT_US_BDG_4X4,7\nSLOT_US_SRD_STRAIGHT,8\n";

int64_t FixedClock()
{
    return 1'700'000'000;
}

struct AssertCounter {
    AssertCounter() { zkf::SetAssertHook(&Count, this); }
    ~AssertCounter() { zkf::SetAssertHook(nullptr, nullptr); }
    AssertCounter(const AssertCounter&) = delete;
    AssertCounter& operator=(const AssertCounter&) = delete;
    static int Count(const zkf::AssertReport& /*report*/, void* user)
    {
        ++static_cast<AssertCounter*>(user)->count;
        return zkf::ASSERT_CONTINUE;
    }
    int count = 0;
};

class TedMapTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // A piece at `position` with one lane from its end b to its end a
    // (offsets in cells), filed and linked like a placed piece.
    static TrackItem* Piece(const vector3df& position, const vector3df& a, const vector3df& b, int32_t track,
                            uint32_t flags = 0, const std::string& name = "TRK_STRAIGHT")
    {
        auto piece = std::make_unique<TrackItem>(position, name, nullptr, flags);
        piece->AddSegment(a, b);
        piece->SetTrackNumber(track);
        return Objects()->AddObject(std::move(piece))->AsTrackItem();
    }
    // A straight piece along z, driven toward +z from its anchor.
    static TrackItem* AlongZ(const vector3df& position, int32_t track, uint32_t flags = 0,
                             const std::string& name = "TRK_STRAIGHT")
    {
        return Piece(position, {0, 0, 0.5f}, {0, 0, -0.5f}, track, flags, name);
    }
    static TrackItem* AlongX(const vector3df& position, int32_t track, uint32_t flags = 0)
    {
        return Piece(position, {0.5f, 0, 0}, {-0.5f, 0, 0}, track, flags);
    }
    static TycoonObject* Placed(const std::string& name, const vector3df& position, int32_t track = 0,
                                uint32_t flags = 0)
    {
        TycoonObject* made = Objects()->createObject(position, name, nullptr, 0);
        made->SetTrackNumber(track);
        made->SetFlags(flags);
        return made;
    }
    // The template of the object standing at `position`; empty for none.
    static std::string TemplateAt(const vector3df& position)
    {
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            const TycoonObject* object = Objects()->getObjectFromIndex(i);
            if (object->GetPosition() == position) {
                return object->GetTemplateName();
            }
        }
        return {};
    }
    // Whether the error list names the object (for that message, when one
    // is given).
    bool ErrorsName(const TycoonObject* object, const std::string& message = {}) const
    {
        for (const ted::ErrorEntry& error : m_editor.GetErrors()) {
            if (error.object == object && (message.empty() || error.message == message)) {
                return true;
            }
        }
        return false;
    }

    ted::MapEditor m_editor;
};

// The small track map: an anchored loop, an expansion chain with track
// number 1, track number 2 in two separate runs, an overlapping pair, a
// three-way split with four neighbours, and one piece for each remaining
// rule.
TEST_F(TedMapTest, TheSmallMapGivesOneMessagePerObjectInRuleOrder)
{
    const uint32_t start = TycoonObject::kFlagStart;
    const uint32_t forward = TycoonObject::kFlagForward;
    // The loop of four corners; one of them carries another track number.
    Piece({0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, 0, start);
    Piece({1, 0, 0}, {-0.5f, 0, 0}, {0, 0, 0.5f}, 0);
    TrackItem* strayCorner = Piece({1, 0, 1}, {-0.5f, 0, 0}, {0, 0, -0.5f}, 6);
    Piece({0, 0, 1}, {0.5f, 0, 0}, {0, 0, -0.5f}, 0);
    // The expansion chain; track 2's second run goes on from its end.
    AlongZ({10, 0, 0}, 1, forward);
    AlongZ({10, 0, 1}, 1);
    AlongZ({10, 0, 2}, 1);
    TrackItem* secondRunStart = AlongZ({20, 0, 0}, 2, forward);
    AlongZ({20, 0, 1}, 2);
    AlongZ({10, 0, 3}, 2);
    AlongZ({10, 0, 4}, 2);
    // Two pieces in one cell, neither oriented.
    TrackItem* over = AlongZ({30, 0, 0}, 3);
    TrackItem* under = AlongX({30, 0, 0}, 3);
    // The split: a marked piece too, but its count is reported first.
    TrackItem* split = AlongZ({40, 0, 0}, 4, forward, "RD_SPLIT_STRAIGHT");
    AlongZ({40, 0, -1}, 4);
    AlongZ({40, 0, 1}, 4);
    AlongX({39, 0, 0}, 4, forward);
    AlongX({41, 0, 0}, 4, forward);
    // A marked piece of two routes, oriented from its neighbour.
    TrackItem* leader = AlongZ({50, 0, -1}, 7, forward);
    auto twoRoutes =
        std::make_unique<TrackItem>(vector3df(50, 0, 0), "TRK_STRAIGHT", nullptr, TycoonObject::kFlagReversed);
    twoRoutes->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f});
    twoRoutes->AddSegment({0.5f, 0, 0}, {-0.5f, 0, 0});
    twoRoutes->SetTrackNumber(7);
    TycoonObject* doubled = Objects()->AddObject(std::move(twoRoutes));
    // A marked piece in the middle of its expansion.
    TrackItem* middle = AlongZ({60, 0, 0}, 9, forward);
    AlongZ({60, 0, -1}, 9);
    AlongZ({60, 0, 1}, 9);
    // A piece nothing orients.
    TrackItem* lone = AlongZ({70, 0, 0}, 10);

    m_editor.Validate();
    const struct {
        const TycoonObject* object;
        const char* message;
    } expected[] = {
        {strayCorner, "Wrong group-id for this piece!"},
        {strayCorner, "Can collect expansion 6!"},
        {secondRunStart, "Can collect expansion 2!"},
        {over, "Overlaps Another Piece!"},
        {over, "Can collect expansion 3!"},
        {under, "Overlaps Another Piece!"},
        {split, "No enough connections !"},
        {split, "Can collect expansion 4!"},
        {leader, "Can collect expansion 7!"},
        {doubled, "Directing Object Must Be Single Routed!"},
        {middle, "Starter object must end an expansion !"},
        {middle, "Can collect expansion 9!"},
        {lone, "Must Be Oriented!"},
        {lone, "Can collect expansion 10!"},
    };
    const std::vector<ted::ErrorEntry>& errors = m_editor.GetErrors();
    ASSERT_EQ(errors.size(), std::size(expected));
    for (size_t i = 0; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].message, expected[i].message) << i;
        EXPECT_EQ(errors[i].object, expected[i].object) << i << " " << errors[i].message;
    }
    // Validation starts from scratch.
    m_editor.Validate();
    EXPECT_EQ(m_editor.GetErrors().size(), std::size(expected));
}

// What a removed instance was reported for goes with it: every history step
// that makes or removes an instance validates again.
TEST_F(TedMapTest, HistoryStepsNeverLeaveARemovedObjectInTheErrors)
{
    TrackItem* first = AlongZ({0, 0, 0}, 0, TycoonObject::kFlagStart);
    m_editor.GetHistory().PushCreate("TRK_STRAIGHT", {0, 0, 0}, 0, 0);
    TycoonObject* made = m_editor.GetSelectedObject();
    ASSERT_NE(made, nullptr);
    const std::string overlap = "Overlaps Another Piece!";
    EXPECT_TRUE(ErrorsName(made, overlap));
    EXPECT_TRUE(ErrorsName(first, overlap));
    m_editor.GetHistory().Undo();
    EXPECT_FALSE(ErrorsName(made));
    EXPECT_FALSE(ErrorsName(first, overlap));
    m_editor.GetHistory().Redo();
    TycoonObject* again = m_editor.GetSelectedObject();
    EXPECT_TRUE(ErrorsName(again));
    m_editor.GetHistory().PushReplace(again, "TRK_STRAIGHT_DIRT");
    EXPECT_FALSE(ErrorsName(again));
    TycoonObject* replaced = m_editor.GetSelectedObject();
    EXPECT_TRUE(ErrorsName(replaced));
    m_editor.GetHistory().PushDelete(replaced);
    EXPECT_FALSE(ErrorsName(replaced));
    EXPECT_FALSE(ErrorsName(first, overlap));
}

TEST_F(TedMapTest, UnlockingEveryExpansionPavesWhatHasAPavedTemplate)
{
    const struct {
        const char* name;
        int32_t track;
        const char* after;
    } cases[] = {
        {"TRK_STRAIGHT_DIRT", 1, "TRK_STRAIGHT"}, {"TRK_STRAIGHT_DIRT", 63, "TRK_STRAIGHT"},
        {"TRK_STRAIGHT", 2, "TRK_STRAIGHT"},      {"TRK_LOOP_DIRT", 3, "TRK_LOOP_DIRT"},
        {"TRK_STRAIGHT_DIRT", 0, "TRK_STRAIGHT"}, {"DECO_TREE", 4, "DECO_TREE"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Placed(cases[i].name, {static_cast<float>(3 * i), 0, 0}, cases[i].track);
    }
    m_editor.GetHistory().PushCreate("TRK_STRAIGHT", {0, 0, 9}, 0, 0);
    AssertCounter asserts;
    m_editor.UnlockAllExpansions();
    EXPECT_EQ(asserts.count, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TemplateAt({static_cast<float>(3 * i), 0, 0}), cases[i].after)
            << cases[i].name << " " << cases[i].track;
    }
    int32_t state = 0;
    double first = 0;
    double second = 0;
    DataManager::GetUserData()->GetExpansionSlot(63, &state, &first, &second);
    EXPECT_EQ(state, 8);
    EXPECT_EQ(m_editor.GetHistory().GetUndoCount(), 0u) << "the fix-ups replaced objects behind the history";
    EXPECT_EQ(m_editor.GetSelectedObject(), nullptr);
}

TEST_F(TedMapTest, ResettingProgressEmptiesEverySlotWithoutTheKeepFlag)
{
    const struct {
        const char* name;
        uint32_t flags;
        const char* after;
    } cases[] = {
        {"DECO_TREE", 0, "SLOT_US_DECO_1X1"},
        {"DECO_POND", 0, "SLOT_US_DECO_2X2"},
        {"BDG_HOUSE", 0, "SLOT_US_BDG_3X3"},
        {"BDG_MALL", 0, "SLOT_US_BDG_4X4"},
        {"BDG_HOUSE", TycoonObject::kFlagKeep, "BDG_HOUSE"},
        {"BDG_TOWER", 0, "BDG_TOWER"},    // a building type without a slot
        {"PROP_BENCH", 0, "PROP_BENCH"},  // cannot stand on a slot
        {"SLOT_US_DECO_1X1", 0, "SLOT_US_DECO_1X1"},
        {"SRD_CURVE", 0, "SRD_CURVE"},  // its slot template is missing
        {"SRD_STRAIGHT", 0, "SLOT_US_SRD_STRAIGHT"},
        {"TRK_STRAIGHT", 0, "TRK_STRAIGHT"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Placed(cases[i].name, {static_cast<float>(5 * i), 0, 0}, 0, cases[i].flags);
    }
    DataManager::GetUserData()->SetExpansionSlot(1, 8, 0.0, 0.0);
    Placed("TRK_STRAIGHT", {0, 0, 20}, 1);
    AssertCounter asserts;
    m_editor.ResetProgress();
    EXPECT_EQ(asserts.count, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TemplateAt({static_cast<float>(5 * i), 0, 0}), cases[i].after) << i << " " << cases[i].name;
    }
    EXPECT_EQ(TemplateAt({0, 0, 20}), "TRK_STRAIGHT_DIRT") << "its expansion is locked again";
    EXPECT_EQ(Objects()->getNumObjects(), static_cast<int32_t>(std::size(cases)) + 1);
}

// Pieces without models never get the links a correct split needs: the
// split fix-up would replace the piece for ever, and its bound stops it.
TEST_F(TedMapTest, AFixUpThatNeverSettlesStopsAtItsBoundAndAsserts)
{
    Piece({0, 0, 0}, {0, 0, 0.5f}, {0, 0, -0.5f}, 0, 0, "RD_SPLIT_X");
    Piece({1, 0, 0}, {-0.5f, 0, 0.3f}, {0.5f, 0, 0}, 0);
    Piece({-1, 0, 0}, {0.5f, 0, 0.3f}, {-0.5f, 0, 0}, 0);
    // Another track's piece: the split joins only the two of its own.
    Piece({0, 0, -1}, {0, 0, 0.5f}, {0, 0, -0.5f}, 1);
    AssertCounter asserts;
    m_editor.FixSplitPieces();
    EXPECT_EQ(asserts.count, 1);
    EXPECT_EQ(Objects()->getNumObjects(), 4);
    EXPECT_EQ(TemplateAt({0, 0, 0}), "RD_SPLIT_STRAIGHT");
}

TEST_F(TedMapTest, ClearingTheMapEmptiesEveryList)
{
    AlongZ({0, 0, 0}, 0, TycoonObject::kFlagStart);
    Placed("DECO_TREE", {4, 0, 0});
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
    Placed("BDG_HOUSE", {8, 0, 0});
    Placed("RD_TOWN_STRAIGHT", {12, 0, 0});
    Objects()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    Data()->challengers.push_back(std::make_unique<ChallengeCar>(vector3df(20, 0, 0), "car_a", nullptr));
    m_editor.GetHistory().PushCreate("TRK_STRAIGHT", {0, 0, 4}, 0, 0);
    m_editor.ClearMap();
    EXPECT_TRUE(Data()->tracks.empty());
    EXPECT_TRUE(Data()->town_decorations.empty());
    EXPECT_TRUE(Data()->track_decorations.empty());
    EXPECT_TRUE(Data()->townTracks.empty());
    EXPECT_TRUE(Data()->challengers.empty());
    EXPECT_EQ(m_editor.GetSelectedObject(), nullptr);
    EXPECT_EQ(m_editor.GetHistory().GetUndoCount(), 0u);
    EXPECT_TRUE(m_editor.GetErrors().empty());
}

TEST_F(TedMapTest, SavingWritesTheMapAndTheLayoutAndTheMapReloadsTheSame)
{
    DataManager::SetWallClock(&FixedClock);
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    maps->LoadMapStart("map_track_5");
    ASSERT_TRUE(maps->IsTrackMapLoaded());
    AlongZ({0, 0, 0}, 0, TycoonObject::kFlagStart);
    Placed("TRK_STRAIGHT_DIRT", {0, 0, 1}, 3, TycoonObject::kFlagForward);
    Placed("DECO_TREE", {4, 0, 2});
    m_editor.GetHistory().PushCreate("BDG_HOUSE", {8, 0, 8}, 0, 0);
    m_editor.GetHistory().PushRotate(m_editor.GetSelectedObject());
    const auto describe = [] {
        std::vector<std::string> out;
        for (int32_t i = 0; i < Objects()->getNumObjects(); ++i) {
            const TycoonObject* o = Objects()->getObjectFromIndex(i);
            out.push_back(o->GetTemplateName() + " " + std::to_string(o->GetPosition().X) + " " +
                          std::to_string(o->GetPosition().Z) + " r" + std::to_string(o->GetRotationIndex()) + " t" +
                          std::to_string(o->GetTrackNumber()) + " f" +
                          std::to_string(o->GetFlags() & ~TycoonObject::kFlagLoaded));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<std::string> before = describe();
    RemoveSave("map_track_5.dat");
    RemoveSave(DataManager::kMapLayoutFileName);
    EXPECT_TRUE(m_editor.Save());
    EXPECT_TRUE(HasSave("map_track_5.dat"));
    EXPECT_TRUE(HasSave("mlsf.csv"));
    EXPECT_EQ(m_editor.GetLastSaveTime(), FixedClock());
    maps->UnloadCurrentMap();
    ASSERT_EQ(Objects()->getNumObjects(), 0);
    maps->LoadMapStart("map_track_5");
    for (int steps = 0; !maps->LoadMapStep() && steps < 100; ++steps) {}
    // The load marks every object it restores.
    EXPECT_EQ(describe(), before);
}

}  // namespace tedvalidationtest
