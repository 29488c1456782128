/*
 * Runs QuestManager through a quest's whole life: events advance the tasks, a reached target pays
 * and saves, and the records go to a file and back. The fixture writes a small task and quest list
 * with the content tool, and the tests refer to its rows by name, so a changed row changes what
 * they expect. Entries are handed to the manager, which owns them, while a test keeps a plain
 * pointer to look at. The managers are single instances, so a test or case that needs a clean
 * start destroys them first. Saves use relative names and land in the fixture's temporary folder,
 * where the tests read them back or compare them byte for byte with the content tool's output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "GameTestDevice.h"
#include "MkdataLists.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "swfcore/display/CharacterHandle.h"
#include "tessel/IDevice.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// Keeps the trace lines sent while it lives. The sink is given this object's address, so the
// destructor must take it out before the lines go. It sets no sink rather than the one before it,
// so two catchers must not overlap.
struct QuestTraceCatcher {
    QuestTraceCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~QuestTraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    static void Catch(const char* line, void* user)
    {
        std::string text = line;
        // Saw compares whole lines, so one line break at the end is cut off here; otherwise a text
        // given without it would not match.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        static_cast<QuestTraceCatcher*>(user)->lines.push_back(text);
    }
    bool Saw(const std::string& line) const
    {
        for (const std::string& seen : lines) {
            if (seen == line) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

// Quests and tasks written by the content tool, a game to push the quest
// popup onto and a working folder for the saves.
class QuestManagerTest : public ::testing::Test {
protected:
    // The working folder moves before anything is loaded or saved, because the save names are
    // relative. The lists are written for each test anew.
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        // The type column is what an event's type is matched with: an event of type 3 reaches
        // T_EARN, one of type 8 T_RACE. The two placing tasks share type 1 but differ in
        // target_kind: with 0 the element type decides, with 1 the name.
        LoadList(DataManager::kTasks, "tasksList",
                 "name,type,target_amount,target_kind,element_type,target_name\n"
                 "T_EARN,3,100,0,0,\n"
                 "T_TOTAL,4,100,0,0,\n"
                 "T_EXPAND,5,3,0,0,\n"
                 "T_RACE,8,2,0,0,\n"
                 "T_BEST,9,50,0,0,\n"
                 "T_PLACE_TYPE,1,2,0,2,\n"
                 "T_PLACE_NAME,1,2,1,0,BDG_SHOP\n"
                 "T_COUNT_TYPE,2,4,0,2,\n"
                 "T_UPGRADE,7,1,0,0,KORVALE_ENGINE_3\n");
        // Some rows exist for one rule each. Q_RACES holds the same task twice, so one event
        // counts for both places. Q_AFTER needs Q_EARN, Q_LEVEL needs level 3, and Q_ODD has a
        // prerequisite kind that is not known. Q_ICON shares icon frame 1 with Q_EARN.
        LoadList(DataManager::kQuests, "questsList",
                 "name,task_1,task_2,reward_coins,reward_cash,icon_frame,prerequisite_1_kind,prerequisite_1_name,"
                 "prerequisite_2_kind,prerequisite_2_value\n"
                 "Q_EARN,T_EARN,,10,0,1,0,,0,\n"
                 "Q_TOTAL,T_TOTAL,,25,7,2,0,,0,\n"
                 "Q_RACES,T_RACE,T_RACE,0,0,3,0,,0,\n"
                 "Q_BEST,T_BEST,T_UPGRADE,0,0,4,0,,0,\n"
                 "Q_PLACE,T_PLACE_TYPE,T_PLACE_NAME,0,0,5,0,,0,\n"
                 "Q_START,T_COUNT_TYPE,T_EXPAND,0,0,6,0,,0,\n"
                 "Q_AFTER,T_RACE,,0,0,7,1,Q_EARN,0,\n"
                 "Q_LEVEL,T_RACE,,0,0,8,0,,2,3\n"
                 "Q_ODD,T_RACE,,0,0,9,5,,0,\n"
                 "Q_ICON,T_RACE,,0,0,1,0,,0,\n");
    }
    // The working folder goes back last: until then a relative save name still leads into the
    // temporary folder, and m_folder, a member, is removed only after this returns.
    void TearDown() override
    {
        QuestManager::DestroyInstance();
        ZKLegacy::System::gxStateStack::DestroyInstance();
        DataManager::DestroyInstance();
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
        std::filesystem::current_path(m_previous);
    }

    static std::string Mkdata(const std::string& arguments) { return RunMkdata(arguments); }

    void LoadList(int32_t index, const std::string& list, const std::string& csv)
    {
        LoadMkdataList(m_folder, index, list, csv);
    }

    // The bytes the content tool makes of a quest save written as JSON. They serve both as input
    // for Load and as the measure for what Save writes. The paths are quoted for the shell, and
    // every call overwrites the same two files.
    std::string QuestImage(const std::string& json, const std::string& options = "")
    {
        m_folder.Write("quests.json", json);
        Mkdata("save quests '" + (m_folder / "quests.json") + "' '" + (m_folder / "quests.bin") + "' " + options);
        return m_folder.Read("quests.bin");
    }

    // Gives the manager a new entry and returns it, or null if the manager refuses it. The pointer
    // is taken before the move, since the unique_ptr is empty afterwards; it is good only until
    // the manager drops the entry or is destroyed. The progress has one value for each of the two
    // task places.
    static QuestEntry* Add(const std::string& name, std::vector<int32_t> progress = {0, 0})
    {
        auto entry = std::make_unique<QuestEntry>();
        entry->name = name;
        entry->progress = progress;
        QuestEntry* added = entry.get();
        return QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true) ? added : nullptr;
    }

    zktest::TempFolder m_folder{"quests"};
    std::filesystem::path m_previous;
    Game m_game;
};

TEST_F(QuestManagerTest, EventsAdvanceTheDisplayedQuestsTheirTasksCount)
{
    struct Case {
        const char* quest;
        QuestManager::ProgressEvent event;
        std::vector<int32_t> before;
        std::vector<int32_t> after;
        int queued;  // also the number of saves
    };
    // How progress grows depends on the task. Type 3 adds up to the target: 4 + 150 stops at 100.
    // Type 4 goes past it, to 500 of 100. Type 9 keeps the best value, so 30 leaves 40 alone and
    // 45 replaces it, and neither is queued or saved. In the last placing case only the name
    // matches, not the element type 3, so the first task stays at 0 and the second goes from 1 to
    // 2.
    const Case cases[] = {
        {"Q_EARN", {3, -5, "", -1}, {4, 0}, {4, 0}, 1},  // a negative amount still saves and queues
        {"Q_EARN", {3, 150, "", -1}, {4, 0}, {100, 0}, 1},
        {"Q_TOTAL", {4, 500, "", -1}, {0, 0}, {500, 0}, 1},  // above the target
        {"Q_RACES", {8, 1, "", -1}, {0, 1}, {1, 2}, 2},      // two matching tasks
        {"Q_BEST", {9, 30, "", -1}, {40, 0}, {40, 0}, 0},
        {"Q_BEST", {9, 45, "", -1}, {40, 0}, {45, 0}, 0},
        {"Q_PLACE", {1, 1, "BDG_SHOP", 2}, {0, 0}, {1, 1}, 2},
        {"Q_PLACE", {1, 1, "BDG_OTHER", 3}, {0, 0}, {0, 0}, 0},
        {"Q_PLACE", {1, 5, "BDG_SHOP", 3}, {0, 1}, {0, 2}, 1},  // at most the target
        {"Q_EARN", {8, 1, "", -1}, {0, 0}, {0, 0}, 0},          // no task of the type
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quest << " event " << c.event.type << " " << c.event.amount);
        // Q_EARN and others come up more than once, and an active quest is refused a second time,
        // so the manager starts afresh. A save left by the case before would also spoil the check
        // for the file below.
        QuestManager::DestroyInstance();
        std::filesystem::remove(QuestManager::kSaveFileName);
        QuestEntry* entry = Add(c.quest, c.before);
        ASSERT_NE(entry, nullptr);
        QuestManager::GetInstance()->ReportProgress(c.event);
        EXPECT_EQ(entry->progress, c.after);
        // The queue counts tasks, not quests: Q_RACES is in it twice after one event.
        EXPECT_EQ(QuestManager::GetInstance()->GetCheckQueueLength(), c.queued);
        EXPECT_EQ(m_folder.Has(QuestManager::kSaveFileName), c.queued != 0);
    }
}

// The task's target name, KORVALE_ENGINE_3, gives the vehicle, the part and the level. The first
// finished upgrade stands for level 2 and counts nothing, the second for level 3 and sets the
// progress to 1. That is the task's whole target, yet no completion check is queued.
TEST_F(QuestManagerTest, AVehicleUpgradeTaskCountsOnceTheSelectedVehicleHasTheLevel)
{
    UserData* profile = UserData::GetInstance();
    UserData::CarRecord car;
    car.id = "KORVALE";
    profile->UpdateOwnedCar(car);
    profile->SelectCar("KORVALE");
    QuestEntry* entry = Add("Q_BEST");
    for (const int32_t level : {2, 3}) {
        profile->FinishUpgrade("KORVALE", 0);
        EXPECT_EQ(entry->progress[1], level >= 3 ? 1 : 0) << level;
    }
    EXPECT_EQ(QuestManager::GetInstance()->GetCheckQueueLength(), 0);
}

TEST_F(QuestManagerTest, ASixthQuestWaitsUntilADisplayedOneCompletes)
{
    // The order matters: the first five take the displayed places, and Q_RACES, added last, has to
    // wait.
    for (const char* name : {"Q_EARN", "Q_TOTAL", "Q_BEST", "Q_PLACE", "Q_START", "Q_RACES"}) {
        ASSERT_NE(Add(name), nullptr) << name;
    }
    QuestManager* quests = QuestManager::GetInstance();
    EXPECT_EQ(Add("Q_EARN"), nullptr) << "already active";
    EXPECT_EQ(Add("Q_MISSING"), nullptr) << "not listed";
    QuestEntry* sixth = quests->GetEntry("Q_RACES");
    // The event fits both tasks of Q_RACES, so only its waiting keeps the progress at 0.
    quests->ReportProgress({8, 1, "", -1});
    EXPECT_EQ(sixth->progress, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(quests->GetDisplayedEntries().size(), 5u);

    QuestTraceCatcher trace;
    // This brings Q_TOTAL to its target of 100 and queues it. Taking it from the queue completes
    // it and frees its place for Q_RACES.
    quests->ReportProgress({4, 100, "", -1});
    ASSERT_EQ(quests->PopCompletedQuest(), quests->GetEntry("Q_TOTAL"));
    EXPECT_TRUE(quests->GetEntry("Q_TOTAL")->completed);
    EXPECT_TRUE(trace.Saw("GS_Quest Q_TOTAL 2"));
    // The quest popup is only pending, as the stack is not updated in this test.
    EXPECT_EQ(ZKLegacy::System::gxStateStack::GetInstance()->GetPendingPushCount(), 1);
    // The same event as before now counts, once for each of the two tasks.
    quests->ReportProgress({8, 1, "", -1});
    EXPECT_EQ(sixth->progress, (std::vector<int32_t>{1, 1}));
}

TEST_F(QuestManagerTest, ACompletedQuestPaysAndSavesTheProfileBeforeTheQuests)
{
    UserData* profile = UserData::GetInstance();
    profile->SetCoins(0);
    profile->SetCash(0);
    QuestManager* quests = QuestManager::GetInstance();
    // One short of the target of 100, so the first check queued below must not complete the quest.
    QuestEntry* entry = Add("Q_TOTAL", {99, 0});
    EXPECT_EQ(quests->PopCompletedQuest(), nullptr) << "an empty queue";
    quests->QueueCompletionCheck(entry);
    EXPECT_EQ(quests->PopCompletedQuest(), nullptr);
    EXPECT_FALSE(entry->completed);
    entry->progress[0] = 100;
    EXPECT_TRUE(quests->CheckQuestComplete(entry));
    EXPECT_TRUE(entry->done && entry->taskReached && entry->completed);
    EXPECT_EQ(quests->GetUIState(), 3);
    // The reward in the Q_TOTAL row, 25 coins and 7 cash, on a profile that started from nothing.
    EXPECT_EQ(profile->GetCoins(), 25);
    EXPECT_EQ(profile->GetCash(), 7);
    // The changed mark is already gone, so the payment has been saved and not just added.
    EXPECT_FALSE(profile->IsChanged());
    ASSERT_TRUE(m_folder.Has(UserData::kSaveFileName));
    const std::string saved = m_folder.Read(UserData::kSaveFileName);
    // 25 fits in one byte, so a single character of the image is enough to show that the file was
    // written after the payment.
    EXPECT_EQ(saved[8], 25) << "the coins";
    EXPECT_EQ(m_folder.Read(QuestManager::kSaveFileName),
              QuestImage(R"({"quests": [{"name": "Q_TOTAL", "completed": 1, "progress": [100, 0]}]})"));
    // Paid once.
    EXPECT_TRUE(quests->CheckQuestComplete(entry));
    EXPECT_EQ(profile->GetCoins(), 25);
}

// A quest may start when part of its work is already done. StartQuest reports the present state
// for its tasks: two completed expansions give T_EXPAND 2 of 3, and 60 coins give T_TOTAL 60 of
// 100. The object count is 0 and leaves its progress at 0, but it still adds to the queue.
TEST_F(QuestManagerTest, StartingAQuestReportsWhatItsTasksCount)
{
    UserData::GetInstance()->SetCoins(60);
    DataManager::GetInstance()->SetCompletedExpansionCount(2);
    QuestManager* quests = QuestManager::GetInstance();
    QuestEntry* start = Add("Q_START");
    QuestEntry* total = Add("Q_TOTAL");
    QuestTraceCatcher trace;
    quests->StartQuest(start);
    EXPECT_TRUE(trace.Saw("TycoonObjectManager::getNumObjects 2"));
    EXPECT_EQ(start->progress, (std::vector<int32_t>{0, 2}));
    quests->StartQuest(total);
    EXPECT_EQ(total->progress[0], 60);
    // Each start queues its entry, and each task its report changed.
    EXPECT_EQ(quests->GetCheckQueueLength(), (1 + 2) + (1 + 1));
    // The progress is put back to 0 so that a report would show: the 60 coins are still there.
    total->completed = true;
    total->progress[0] = 0;
    quests->StartQuest(total);
    EXPECT_EQ(total->progress[0], 0) << "a completed quest reports nothing";
}

// Leaves the Flash host as the test found it before the framework it
// registered with goes.
struct FlashHostScope {
    ~FlashHostScope() { FlashManager::DestroyInstance(); }
};

TEST_F(QuestManagerTest, TheIconBarShowsTheDisplayedQuests)
{
    // The kit's dialog movie, which holds the icon bar.
    const zktest::CommandOutcome outcome = zktest::RunCommand(
        std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" + m_folder.Path() + "' 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    char name[16] = "zkgame";
    char* argv[2] = {name, nullptr};
    zkf::AppGlobals globals;
    globals.SetArguments(1, argv);
    boost::intrusive_ptr<tessel::IDevice> device = GameTestDevice::Make(nullptr);
    // Declared after the globals and the device, so it is destroyed before them, also when an
    // ASSERT leaves the test early.
    const FlashHostScope host;
    FlashManager* flash = FlashManager::GetInstance();
    flash->Init(device, nullptr);
    constexpr const char* kMovie = "dialog_bubble.swf";
    ASSERT_NE(flash->LoadMovie(kMovie, 1, 0), nullptr);
    const char* const icons[] = {"mc_quest_icons.btn_quest1", "mc_quest_icons.btn_quest2", "mc_quest_icons.btn_quest3",
                                 "mc_quest_icons.btn_quest4", "mc_quest_icons.btn_quest5"};
    // Every icon up, none marked new: what the bar shows must come from the
    // quests.
    for (const char* icon : icons) {
        ASSERT_TRUE(flash->GetCharacterHandle(kMovie, icon).isValid()) << icon;
        flash->SetVisible(kMovie, icon, true);
    }
    // Hidden by hand, so that the mark seen below can only come from the entry's isNew.
    flash->SetVisible(kMovie, "mc_quest_icons.btn_quest1.mc_icon.mc_new", false);

    QuestEntry* earn = Add("Q_EARN");
    earn->isNew = true;
    QuestManager::GetInstance()->UpdateQuestIcons();
    EXPECT_TRUE(flash->IsVisible(kMovie, "mc_quest_icons.btn_quest1"));
    EXPECT_TRUE(flash->IsVisible(kMovie, "mc_quest_icons.btn_quest1.mc_icon.mc_new"));
    swfcore::CharacterHandle icon = flash->GetCharacterHandle(kMovie, "mc_quest_icons.btn_quest1.mc_icon");
    // Q_EARN has icon frame 1 in the list; the clip must also stand still, or it would run on to
    // another quest's icon.
    EXPECT_EQ(icon.getCurrentFrame(), 1);
    EXPECT_FALSE(icon.isPlaying());
    // One active quest fills only the first button, so the other four, shown above, must have been
    // hidden.
    for (size_t i = 1; i < std::size(icons); ++i) {
        EXPECT_FALSE(flash->IsVisible(kMovie, icons[i])) << icons[i];
    }
    // A quest with the new mark takes no progress.
    QuestManager::GetInstance()->ReportProgress({3, 10, "", -1});
    EXPECT_EQ(earn->progress[0], 0);
}

// The price is charged for the part still missing, raised to the next ten and never above the
// price. 5 of 10 at 50 leaves 25 and costs 30; 2 of 10 leaves exactly 40 and still costs 50; 0 of
// 10 costs the full 50. With nothing left to do, a target of 0 or less, or a price of 0, the cost
// is 1, never nothing.
TEST_F(QuestManagerTest, SkipCosts)
{
    struct Case {
        int32_t progress;
        int32_t target;
        int32_t price;
        int32_t cost;
    };
    const Case cases[] = {
        {0, 10, 50, 50}, {5, 10, 50, 30}, {9, 10, 50, 10}, {10, 10, 1, 1}, {2, 10, 50, 50}, {3, 10, 50, 40},
        {7, 10, 50, 20}, {12, 10, 50, 1}, {0, 0, 50, 1},   {5, -3, 50, 1}, {0, 10, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuestManager::GetSkipCost(c.progress, c.target, c.price), c.cost)
            << c.progress << " of " << c.target << " at " << c.price;
    }
}

TEST_F(QuestManagerTest, PrerequisitesAndIconsDecideWhatIsAvailable)
{
    UserData* profile = UserData::GetInstance();
    UserData::CarRecord car;
    car.id = "HASK";
    car.level = 2;
    profile->UpdateOwnedCar(car);
    profile->SelectCar("HASK");
    QuestManager* quests = QuestManager::GetInstance();
    // GetQuest looks up the row of the quest list, so a quest can be asked about without an active
    // entry.
    const auto available = [quests](const char* name) {
        return quests->IsQuestAvailable(QuestManager::GetQuest(name));
    };
    EXPECT_TRUE(available("Q_RACES"));
    EXPECT_FALSE(available("Q_AFTER")) << "Q_EARN is not active";
    EXPECT_FALSE(available("Q_LEVEL")) << "level 2 of 3";
    EXPECT_FALSE(available("Q_ODD")) << "an unknown kind";
    EXPECT_FALSE(quests->IsQuestAvailable(nullptr));
    QuestEntry* earn = Add("Q_EARN");
    EXPECT_FALSE(available("Q_AFTER")) << "Q_EARN is not completed";
    EXPECT_FALSE(available("Q_ICON")) << "Q_EARN shows icon 1";
    earn->completed = true;
    // The completed mark is set by hand here, so the displayed quests have to be worked out again
    // before Q_EARN gives up icon 1 to Q_ICON.
    quests->RefreshDisplayedQuests();
    EXPECT_TRUE(available("Q_AFTER"));
    EXPECT_TRUE(available("Q_ICON"));
    // Level 3 is exactly what Q_LEVEL asks for, so the bound is included.
    profile->SetLevel(3);
    EXPECT_TRUE(available("Q_LEVEL"));
}

TEST_F(QuestManagerTest, TheQuestSaveRoundTripsAgainstTheContentTool)
{
    // Q_MISSING is not in the quest list. It stands in the middle on purpose: its record must be
    // read past in full, or Q_TOTAL after it would be read from the wrong place.
    const std::string json = R"({"quests": [
        {"name": "Q_EARN", "completed": 0, "new": 1, "progress": [5, 0]},
        {"name": "Q_MISSING", "progress": [1, 1]},
        {"name": "Q_TOTAL", "completed": 1, "progress": [100, 0]}]})";
    struct Case {
        const char* what;
        std::string image;
        std::vector<std::string> loaded;
    };
    // Damaged saves keep what was read whole. Three bytes off the end fall inside Q_TOTAL, which
    // is dropped while Q_EARN stays. A file with no bytes or a single one gives no entries.
    const Case cases[] = {
        {"whole", QuestImage(json), {"Q_EARN", "Q_TOTAL"}},
        {"cut inside the last entry", QuestImage(json).substr(0, QuestImage(json).size() - 3), {"Q_EARN"}},
        {"empty", "", {}},
        {"too short for the count", "\x01", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuestManager::DestroyInstance();
        m_folder.Write(QuestManager::kSaveFileName, c.image);
        QuestManager* quests = QuestManager::GetInstance();
        quests->Load(true);
        std::vector<std::string> names;
        for (const auto& entry : quests->GetActiveEntries()) {
            names.push_back(entry->name);
        }
        EXPECT_EQ(names, c.loaded);
        EXPECT_EQ(quests->GetCheckQueueLength(), 0) << "loading checks nothing";
    }
    QuestManager::DestroyInstance();
    m_folder.Write(QuestManager::kSaveFileName, QuestImage(json));
    QuestManager::GetInstance()->Load(false);
    EXPECT_TRUE(QuestManager::GetInstance()->GetEntry("Q_EARN")->isNew);
    ASSERT_TRUE(QuestManager::GetInstance()->Save());
    // Q_MISSING is gone from the file once it is saved again; the other two records come out as
    // the content tool writes them.
    EXPECT_EQ(m_folder.Read(QuestManager::kSaveFileName),
              QuestImage(R"({"quests": [{"name": "Q_EARN", "new": 1, "progress": [5, 0]},
                                        {"name": "Q_TOTAL", "completed": 1, "progress": [100, 0]}]})"));

    // Fewer than two progress values count the missing ones as 0; more are
    // read past.
    QuestManager::DestroyInstance();
    m_folder.Write(QuestManager::kSaveFileName, QuestImage(R"({"quests": [{"name": "Q_EARN", "progress": [7]},
                                             {"name": "Q_RACES", "progress": [1, 2, 3]}]})"));
    QuestManager::GetInstance()->Load(true);
    EXPECT_EQ(QuestManager::GetInstance()->GetEntry("Q_EARN")->progress, (std::vector<int32_t>{7, 0}));
    EXPECT_EQ(QuestManager::GetInstance()->GetEntry("Q_RACES")->progress, (std::vector<int32_t>{1, 2}));
}

// A quest given in this run shows its introduction once; a record read back
// keeps its new mark but never the introduction, and no changed mark.
TEST_F(QuestManagerTest, TheNewMarkIsSavedAndTheIntroPendingOneIsNot)
{
    const QuestEntry begun = QuestEntry::Begin("Q_EARN");
    EXPECT_EQ(begun.name, "Q_EARN");
    EXPECT_TRUE(begun.isNew);
    EXPECT_TRUE(begun.introPending);
    EXPECT_FALSE(begun.changed);
    EXPECT_FALSE(begun.completed);
    EXPECT_EQ(begun.progress, (std::vector<int32_t>{0, 0}));
    EXPECT_TRUE(QuestEntry().introPending) << "any record made in this run";

    struct Case {
        bool isNew;
        bool introPending;
        bool changed;
        std::vector<int32_t> progress;
    };
    // The marks are varied apart from each other, so one written in another's place would show.
    // The progress values include negative ones and both ends of the 32-bit range, which must come
    // back unclipped.
    const Case cases[] = {
        {true, true, false, {0, 0}},
        {false, true, true, {3, -2}},
        {true, false, true, {INT32_MAX, INT32_MIN}},
        {false, false, false, {7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isNew << c.introPending << c.changed);
        QuestEntry written = QuestEntry::Begin("Q_TOTAL");
        written.isNew = c.isNew;
        written.introPending = c.introPending;
        written.changed = c.changed;
        written.progress = c.progress;
        sociallib::CDynamicMemoryStream stream;
        written.Write(stream);
        sociallib::CMemoryStream image(stream.GetBuffer(), stream.GetLength());
        // A fresh record has introPending set, so finding it false below shows that Read clears
        // it, whatever was written.
        QuestEntry read;
        ASSERT_TRUE(read.Read(image));
        EXPECT_EQ(read.name, "Q_TOTAL");
        EXPECT_EQ(read.isNew, c.isNew);
        EXPECT_FALSE(read.introPending);
        EXPECT_FALSE(read.changed);
        EXPECT_EQ(read.progress, c.progress);
    }
}

TEST_F(QuestManagerTest, SplitStringCutsInPlace)
{
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    // There is one piece more than there are separators, and empty ones are kept: the three in
    // "_a__" give four pieces, and an empty text gives one empty piece.
    const Case cases[] = {
        {"KORVALE", {"KORVALE"}},
        {"KORVALE_ENGINE_3", {"KORVALE", "ENGINE", "3"}},
        {"_a__", {"", "a", "", ""}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        // SplitString writes into the text it is given, so the constant is copied first. The
        // pieces point into this copy and are good only as long as it is.
        char text[64];
        std::strcpy(text, c.text);
        char* pieces[257];
        QuestManager::SplitString(text, '_', pieces);
        std::vector<std::string> got;
        size_t i = 0;
        // A null pointer after the last piece is the only sign of where the pieces end.
        for (; pieces[i] != nullptr; ++i) {
            got.emplace_back(pieces[i]);
        }
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

}  // namespace
