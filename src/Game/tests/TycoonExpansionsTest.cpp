// The builder's expansion areas over a small track map laid out in code, on
// the null driver, with the wall clock moved through the engine timer: the
// records built from the network, which expansions open, the profile's copy
// of the states, the purchase and the rush through the unlock popup, the
// construction that reveals the road piece by piece, the reveal's flash
// and the tutorial's expansion lesson.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "ExpansionMapFixture.h"
#include "Game/Quests/QuestEntry.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_TycoonUnlock.h"
#include "Game/Town/TrackItem.h"
#include "ModelSceneFixture.h"
#include "TownCameraTestOptions.h"
#include "TycoonBuilderFixture.h"

namespace tycoonexpansionstest {

using namespace expansionmapfixture;
using tycoonbuilderfixture::ClearStack;
using tycoonbuilderfixture::PushOverPlainState;
using tycoonbuilderfixture::Stack;

// Lets a test drive and read the records.
class ExpansionTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_ExpansionFlashDir;
    using GS_TycoonMode::m_ExpansionFlashLevel;
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_PurchaseCost;
    using GS_TycoonMode::m_PurchaseExpansion;
    using GS_TycoonMode::m_PurchaseKind;
    using GS_TycoonMode::m_TrackNetwork;
};

// A model of one flat box: what a clean piece is made with when a dirt
// piece is swapped for it.
constexpr const char* kPieceModel =
    R"({"library": "trk", "materials": [{"id": "grey", "effect": "Unlit Non Textured", "colour": [0.5, 0.5, 0.5, 1]}],)"
    R"( "nodes": [{"name": "trk_root", "boxes": [{"size": [1, 0.1, 1], "centre": [0, 0.05, 0], "material": "grey"}]}]})";

constexpr int32_t kTaskExpansions = 5;

class TycoonExpansionsTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        tycoonbuilderfixture::HoldEngineClock();
        towncameratestoptions::SetTownCameraOptions();
        cartestoptions::SetInt("TY_EXP_rush_delay", 60);
        cartestoptions::SetInt("TY_EXP_rush_toolate", 30);
        cartestoptions::SetFloat("TY_EXP_flash_speed_up", 5.0f);
        cartestoptions::SetFloat("TY_EXP_flash_speed_down", 5.0f);
        cartestoptions::SetFloat("TY_EXP_preview_easing_speed", 1.0f);
        // Past the table of curves: the builder keeps to the last one.
        cartestoptions::SetInt("TY_EXP_preview_easing_curve", 999);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        // Level 1: 500 coins and an hour; level 2: free and at once.
        LoadList(DataManager::kExpansions, "expansionList",
                 "name,level_value,value\nus_expansion_1,60,500\nus_expansion_2,0,0\n");
        LoadList(DataManager::kTasks, "tasksList",
                 "name,type,target_amount,target_kind,element_type,target_name\nT_EXP,5,9,1,0,\n");
        LoadList(DataManager::kQuests, "questsList",
                 "name,task_1,task_2,reward_coins,reward_cash,icon_frame,prerequisite_1_kind,prerequisite_1_name,"
                 "prerequisite_2_kind,prerequisite_2_value\nQ_EXP,T_EXP,,0,0,1,0,,0,\n");
        m_folder.Write("trk.json", kPieceModel);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand(std::string("'") + MODELKIT_PROGRAM + "' build '" + (m_folder / "trk.json") + "' '" +
                               (m_folder / "TRK_A.bdae") + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    }
    void TearDown() override
    {
        ClearStack();
        TrackNPCFleet::DestroyInstance();
        ReplayRecorder::DestroyInstance();
        ModelSceneTest::TearDown();
        tycoonbuilderfixture::ReleaseEngineClock();
    }

    // The map, then the builder over a plain screen: its Resume builds the
    // records.
    ExpansionTown* Push()
    {
        TycoonMapManager::GetInstance()->SetCurrentMapFromCache("map_track_1");
        m_map = PlaceMap(m_sceneManager->getRootSceneNode().get());
        m_town = PushOverPlainState<ExpansionTown>();
        return m_town;
    }
    static void Advance(double seconds) { tycoonbuilderfixture::AdvanceEngineClock(seconds); }
    static double WallTime() { return GS_StateBase::GetWallTime(); }
    ExpansionRecord& Record(int32_t index) { return m_town->m_Expansions.at(static_cast<size_t>(index)); }
    // A construction of `seconds` of expansion `index` started now.
    void StartBuilding(int32_t index, double seconds)
    {
        ExpansionRecord& record = Record(index);
        record.State = 3;
        record.StartTime = WallTime();
        record.EndTime = record.StartTime + seconds;
    }
    // The popup's answer, as it leaves it when it closes.
    void Answer(int32_t result)
    {
        ASSERT_NE(dynamic_cast<GS_TycoonUnlock*>(Stack()->GetCurrentState()), nullptr) << "no unlock popup";
        m_town->SetPopupResult(result);
        Stack()->PopState();
        Stack()->Update(16);
    }
    bool PopupOpen() const { return dynamic_cast<GS_TycoonUnlock*>(Stack()->GetCurrentState()) != nullptr; }
    std::vector<std::string> Names(int32_t index) const
    {
        std::vector<std::string> names;
        for (const TrackItem* piece : m_town->m_TrackNetwork.GetExpansionPieces(index)) {
            names.push_back(piece->GetTemplateName());
        }
        return names;
    }
    static float ScaleY(const TrackItem* piece) { return piece->GetSceneNode()->getScale().Y; }
    QuestEntry* AddQuest()
    {
        auto entry = std::make_unique<QuestEntry>();
        entry->name = "Q_EXP";
        entry->progress = {0, 0};
        QuestEntry* quest = entry.get();
        EXPECT_TRUE(QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true));
        return quest;
    }

    PlacedMap m_map;
    ExpansionTown* m_town = nullptr;
};

// One record per expansion index; each decoration joins the record of its
// group beside the piece nearest it, and decorations of indices the network
// lacks join none and are reported in one line.
TEST_F(TycoonExpansionsTest, RecordsFollowTheNetworkAndItsDecorations)
{
    TownTraceCatcher trace;
    ExpansionTown* town = Push();
    ASSERT_EQ(town->m_Expansions.size(), 3u);
    EXPECT_EQ(town->GetExpansionCount(), 2);
    EXPECT_EQ(Record(0).State, 9);
    EXPECT_EQ(Record(1).State, 0);
    EXPECT_EQ(Record(1).Decorations, std::vector<TycoonObject*>{m_map.decorations[0]});
    EXPECT_EQ(Record(1).DecorationPieces, std::vector<int32_t>{1});
    EXPECT_EQ(Record(2).Decorations, std::vector<TycoonObject*>{m_map.decorations[1]});
    EXPECT_EQ(Record(2).DecorationPieces, std::vector<int32_t>{2});
    const auto reports = trace.Starting("GS_TycoonMode::BuildExpansions: 2 decoration(s)");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(Record(2).IconPosition, TycoonObject::GridToWorld({2, 0, 1}));
    // Locked areas are out of sight.
    EXPECT_FALSE(m_map.expansion1[0]->IsConstructionVisible());
    EXPECT_FALSE(m_map.decorations[0]->IsConstructionVisible());
    EXPECT_EQ(Record(1).Path.GetPieceIndexAt(1.0f), 4);
    EXPECT_NEAR(Record(1).Path.GetLength(), 1350.0f, 1e-2f);
}

// An expansion opens on the frame after both areas it joins are revealed
// (state 7 or more); the base area counts as revealed.
TEST_F(TycoonExpansionsTest, AnExpansionOpensOnceBothNeighboursAreRevealed)
{
    ExpansionTown* town = Push();
    town->UpdateExpansions(16.0f);
    EXPECT_EQ(Record(1).State, 1) << "both ends on the base loop";
    EXPECT_FALSE(m_map.expansion1[0]->IsConstructionVisible());
    town->UpdateExpansions(16.0f);
    EXPECT_TRUE(m_map.expansion1[0]->IsConstructionVisible()) << "shown once available";
    struct Row {
        int32_t neighbour;
        int32_t expected;
    };
    for (const Row& row : {Row{0, 0}, Row{1, 0}, Row{5, 0}, Row{6, 0}, Row{7, 1}, Row{8, 1}}) {
        SCOPED_TRACE(row.neighbour);
        Record(1).State = row.neighbour;
        Record(2).State = 0;
        EXPECT_EQ(town->CanUnlockExpansion(2), row.expected == 1);
        town->UpdateExpansion(2, 16.0f);
        EXPECT_EQ(Record(2).State, row.expected);
    }
    EXPECT_TRUE(town->CanUnlockExpansion(0));
    EXPECT_FALSE(town->CanUnlockExpansion(3));
}

// The nearest available expansion is the one whose path starts nearest the
// camera's look point; expansions that are not available do not count.
TEST_F(TycoonExpansionsTest, TheNearestAvailableExpansionIsFoundFromTheLookPoint)
{
    ExpansionTown* town = Push();
    town->GetCamera().clearBounds();
    struct Row {
        vector3df look;
        int32_t state1;
        int32_t state2;
        int32_t nearest;
    };
    const Row rows[] = {
        {{1, 0, 1}, 1, 1, 1},
        {{4, 0, 1}, 1, 1, 2},
        {{4, 0, 1}, 1, 3, 1},
        {{1, 0, 1}, 8, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nearest);
        Record(1).State = row.state1;
        Record(2).State = row.state2;
        town->GetCamera().moveTo(TycoonObject::GridToWorld(row.look));
        town->GetCamera().apply();
        EXPECT_EQ(town->FindNearestAvailableExpansion(), row.nearest);
    }
}

// States and times go to the profile and come back; an open unlock popup
// is not kept, and an index past the profile's 64 slots starts locked. An
// expansion that meets no junction stays locked.
TEST_F(TycoonExpansionsTest, StatesAndTimesSurviveAReload)
{
    // A lone piece of expansion 64, away from the map.
    auto far = std::make_unique<TrackItem>(vector3df(20, 0, 20), "TRK_A", nullptr, kChainStart);
    far->AddSegment(kNorth, kSouth);
    far->SetTrackNumber(64);
    TycoonObjectManager::GetInstance()->AddObject(std::move(far));
    TownTraceCatcher trace;
    ExpansionTown* town = Push();
    ASSERT_EQ(town->m_Expansions.size(), 65u);
    // Joined to nothing, it can never open; said once, not every frame.
    EXPECT_FALSE(town->CanUnlockExpansion(64));
    town->UpdateExpansions(16.0f);
    EXPECT_EQ(Record(64).State, 0);
    EXPECT_EQ(trace.Starting("GS_TycoonMode::BuildExpansions: expansion").size(), 1u);
    EXPECT_TRUE(trace.Saw("GS_TycoonMode::BuildExpansions: expansion 64 meets no junction; it stays locked"));
    Record(1).State = 2;
    Record(1).StartTime = 1000.5;
    Record(1).EndTime = 1000.5;
    Record(2).State = 3;
    Record(2).StartTime = 2000.25;
    Record(2).EndTime = 5600.25;
    Record(64).State = 8;
    town->ClearExpansions();
    EXPECT_TRUE(town->m_Expansions.empty());
    EXPECT_TRUE(Profile()->IsChanged());
    town->RefreshExpansions();
    ASSERT_EQ(town->m_Expansions.size(), 65u);
    EXPECT_EQ(Record(1).State, 1);
    EXPECT_EQ(Record(1).StartTime, 1000.5);
    EXPECT_EQ(Record(2).State, 3);
    EXPECT_EQ(Record(2).StartTime, 2000.25);
    EXPECT_EQ(Record(2).EndTime, 5600.25);
    EXPECT_EQ(Record(64).State, 0);
    EXPECT_EQ(Record(0).State, 9);
}

// Rushing at a quarter of an hour's construction with a rush of 60 s
// leaves 45 s and costs max(1, trunc((6 + 0.99) x 0.25)) = 1 in cash; a
// rushed construction offers no second rush.
TEST_F(TycoonExpansionsTest, ARushKeepsTheFractionAndComesOnce)
{
    ExpansionTown* town = Push();
    const int32_t cash = Profile()->GetCash();
    StartBuilding(1, 3600.0);
    Advance(900.0);
    TownTraceCatcher trace;
    town->OpenPurchasePopup(2, 1);
    Stack()->Update(16);
    EXPECT_EQ(town->m_PurchaseCost, 1);
    EXPECT_EQ(town->m_PurchaseKind, 2);
    Answer(2);
    EXPECT_EQ(Record(1).State, 4);
    EXPECT_NEAR(Record(1).EndTime - WallTime(), 45.0, 1e-2);
    EXPECT_NEAR(Record(1).EndTime - Record(1).StartTime, 60.0, 1e-6);
    EXPECT_EQ(Profile()->GetCash(), cash - 1);
    EXPECT_TRUE(trace.Saw("AuloSoundManager::Play ev_sfx_buy_cash"));
    EXPECT_TRUE(trace.Saw("AuloSoundManager::Play ev_sfx_expansion"));

    town->m_PurchaseKind = 0;
    town->OpenPurchasePopup(2, 1);
    Stack()->Update(16);
    EXPECT_FALSE(PopupOpen());
    EXPECT_EQ(town->m_PurchaseKind, 0);
}

// A rush whose remaining time falls below "TY_EXP_rush_toolate" while its
// popup is open is dropped: a later yes only refreshes the markers.
TEST_F(TycoonExpansionsTest, ARushThatComesTooLateIsDropped)
{
    ExpansionTown* town = Push();
    const int32_t cash = Profile()->GetCash();
    StartBuilding(1, 3600.0);
    Advance(3500.0);
    town->OpenPurchasePopup(2, 1);
    Stack()->Update(16);
    ASSERT_TRUE(PopupOpen());
    EXPECT_EQ(town->m_PurchaseKind, 2);
    Advance(75.0);
    town->UpdateExpansions(16.0f);
    EXPECT_EQ(town->m_PurchaseKind, 0);
    Answer(2);
    EXPECT_EQ(Record(1).State, 3);
    EXPECT_EQ(Profile()->GetCash(), cash);
}

// Half way through, the pieces before the path's half have their clean
// form and grow from flat; the rest keep their dirt form. The decoration
// beside a revealed piece shows; at the end every piece is clean and full.
TEST_F(TycoonExpansionsTest, TheRoadIsRevealedAlongThePath)
{
    ExpansionTown* town = Push();
    StartBuilding(1, 3600.0);
    Advance(1800.0);
    town->UpdateExpansions(100.0f);
    const std::vector<std::string> half = {"TRK_A", "TRK_A", "RD_SPLIT_X", "TRK_A_DIRT", "TRK_A_DIRT"};
    EXPECT_EQ(Names(1), half);
    std::vector<TrackItem*> pieces = town->m_TrackNetwork.GetExpansionPieces(1);
    ASSERT_NE(pieces[0]->GetSceneNode(), nullptr);
    EXPECT_EQ(ScaleY(pieces[0]), 0.0f);
    EXPECT_EQ(ScaleY(pieces[3]), 300.0f);
    EXPECT_TRUE(m_map.decorations[0]->IsConstructionVisible());
    town->UpdateExpansions(100.0f);
    EXPECT_EQ(Names(1), half);
    EXPECT_NEAR(ScaleY(pieces[0]), 30.0f, 1e-3f);
    EXPECT_NEAR(ScaleY(pieces[1]), 30.0f, 1e-3f);

    Advance(1801.0);
    town->UpdateExpansions(100.0f);
    EXPECT_EQ(Record(1).State, 5);
    EXPECT_EQ(Names(1), (std::vector<std::string>{"TRK_A", "TRK_A", "RD_SPLIT_X", "TRK_A", "TRK_A"}));
    for (const TrackItem* piece : town->m_TrackNetwork.GetExpansionPieces(1)) {
        EXPECT_EQ(piece->GetSceneNode()->getScale(), vector3df(300.0f));
    }
}

// Confirming an unlock takes the coins and starts the construction; with
// fewer coins than the cost the expansion is offered again and the
// not-enough popup opens, nothing taken.
TEST_F(TycoonExpansionsTest, AnUnlockPaysInCoinsOrSaysThereAreNotEnough)
{
    struct Row {
        int32_t coins;
        int32_t state;
        int32_t coinsAfter;
        bool notEnough;
    };
    for (const Row& row : {Row{499, 1, 499, true}, Row{500, 3, 0, false}}) {
        SCOPED_TRACE(row.coins);
        Profile()->ClearExpansions();
        ExpansionTown* town = Push();
        Profile()->SetCoins(row.coins);
        town->UpdateExpansions(16.0f);
        ASSERT_EQ(Record(1).State, 1);
        town->OpenPurchasePopup(1, 1);
        Stack()->Update(16);
        EXPECT_EQ(Record(1).State, 2);
        EXPECT_EQ(town->m_PurchaseCost, 500);
        EXPECT_TRUE(m_map.decorations[0]->IsConstructionVisible()) << "shown in the preview";
        Answer(2);
        Stack()->Update(16);
        EXPECT_EQ(Record(1).State, row.state);
        EXPECT_EQ(Profile()->GetCoins(), row.coinsAfter);
        EXPECT_EQ(dynamic_cast<GS_NotEnough*>(Stack()->GetCurrentState()) != nullptr, row.notEnough);
        EXPECT_FALSE(m_map.decorations[0]->IsConstructionVisible());
        if (row.state == 3) {
            EXPECT_NEAR(Record(1).EndTime - Record(1).StartTime, 3600.0, 1e-6);
        }
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
    }
}

// "No" on an unlock gives the expansion back as available.
TEST_F(TycoonExpansionsTest, CancellingAnUnlockOffersItAgain)
{
    ExpansionTown* town = Push();
    town->UpdateExpansions(16.0f);
    town->OpenPurchasePopup(1, 1);
    Stack()->Update(16);
    town->UpdateExpansions(16.0f);
    EXPECT_EQ(Record(1).State, 2);
    Answer(1);
    EXPECT_EQ(Record(1).State, 1);
    EXPECT_FALSE(m_map.decorations[0]->IsConstructionVisible());
}

// The flash rises to 1, the area is revealed behind it (the profile's
// expansion level grows), it falls back to 0 and the expansion completes
// with one quest report of task type 5 for the completed count + 1.
TEST_F(TycoonExpansionsTest, TheRevealFlashRisesFallsAndReportsOnce)
{
    QuestEntry* quest = AddQuest();
    ExpansionTown* town = Push();
    Record(1).State = 5;
    const int32_t level = Profile()->GetExpansionLevel();
    town->RevealExpansion(1);
    EXPECT_EQ(Record(1).State, 6);
    std::vector<float> levels;
    std::vector<int32_t> states;
    for (int frame = 0; frame < 20 && Record(1).State != 8; ++frame) {
        town->UpdateExpansionFlash(100.0f);
        town->UpdateExpansions(100.0f);
        levels.push_back(town->m_ExpansionFlashLevel);
        states.push_back(Record(1).State);
    }
    ASSERT_EQ(Record(1).State, 8);
    const std::vector<float> expected = {0.5f, 0.75f, 0.875f, 0.9375f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.0f};
    ASSERT_EQ(levels.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(levels[i], expected[i], 1e-5f) << i;
    }
    EXPECT_EQ(states[3], 6);
    EXPECT_EQ(states[4], 7);
    EXPECT_EQ(Profile()->GetExpansionLevel(), level + 1);
    EXPECT_TRUE(m_map.decorations[0]->IsConstructionVisible());
    EXPECT_EQ(town->CountCompletedExpansions(), 1);
    EXPECT_EQ(quest->progress[0], 2);
    quest->progress[0] = 0;
    for (int frame = 0; frame < 5; ++frame) {
        town->UpdateExpansionFlash(100.0f);
        town->UpdateExpansions(100.0f);
    }
    EXPECT_EQ(quest->progress[0], 0) << "reported once";
    EXPECT_EQ(DataManager::GetInstance()->GetCompletedExpansionCount(), 1);
}

// The tutorial's lesson: the purchase confirmed at step 51 moves it to 52,
// the construction's end to 53.
TEST_F(TycoonExpansionsTest, TheTutorialMovesOnWithThePurchaseAndTheConstruction)
{
    ExpansionTown* town = Push();
    TutorialManager* tutorial = TutorialManager::GetInstance();
    tutorial->SetStep(51);
    town->UpdateExpansions(16.0f);
    town->OpenPurchasePopup(1, 1);
    Stack()->Update(16);
    Answer(2);
    EXPECT_EQ(Record(1).State, 3);
    EXPECT_EQ(tutorial->GetStep(), 52);
    Advance(1800.0);
    const int32_t subStep = tutorial->GetSubStep();
    town->OpenPurchasePopup(2, 1);
    Stack()->Update(16);
    EXPECT_EQ(tutorial->GetSubStep(), subStep + 1);
    Answer(1);
    Advance(1801.0);
    town->UpdateExpansions(16.0f);
    EXPECT_EQ(Record(1).State, 5);
    EXPECT_EQ(tutorial->GetStep(), 53);
}

// A construction of no time (its record's minutes 0, or no record) is done
// on the next update and offers no rush.
TEST_F(TycoonExpansionsTest, AConstructionOfNoTimeEndsAtOnceWithoutARush)
{
    for (const int32_t level : {2, 9}) {
        SCOPED_TRACE(level);
        Profile()->ClearExpansions();
        ExpansionTown* town = Push();
        Profile()->SetExpansionLevel(level);
        town->UpdateExpansions(16.0f);
        town->OpenPurchasePopup(1, 1);
        Stack()->Update(16);
        EXPECT_EQ(town->m_PurchaseCost, 0);
        Answer(2);
        EXPECT_EQ(Record(1).EndTime, Record(1).StartTime);
        // The frame that took the answer may have ended it already.
        Record(1).State = 3;
        town->m_PurchaseKind = 0;
        town->OpenPurchasePopup(2, 1);
        Stack()->Update(16);
        EXPECT_FALSE(PopupOpen());
        EXPECT_EQ(town->m_PurchaseKind, 0);
        town->UpdateExpansions(16.0f);
        EXPECT_EQ(Record(1).State, 5);
        EXPECT_EQ(Names(1), (std::vector<std::string>{"TRK_A", "TRK_A", "RD_SPLIT_X", "TRK_A", "TRK_A"}));
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
    }
}

}  // namespace tycoonexpansionstest
