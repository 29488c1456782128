// The builder's developer facilities on the null driver: the taps on the
// developer overlay and what each of its buttons does, the clock moved an
// hour on, the restart from a new player and its loading run to the
// tutorial's first race, and the developer keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Core/GameClock.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DebugMenu.h"
#include "Game/Quests/QuestEntry.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_Quest.h"
#include "Game/States/GS_RivalRace.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/GS_UnlockCar.h"
#include "Game/States/TouchTracker.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "NoJoysticks.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TownRecords.h"
#include "TycoonBuilderFixture.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/STextureDesc.h"
#include "zkf/core/Assert.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"

namespace tycoondevelopertest {

using namespace tycoonbuilderfixture;
using tessel::core::vector2di;
using tessel::core::vector3df;

// Key state words of the framework's keyboard.
constexpr uint16_t kDown = 0x8000;
constexpr uint16_t kDownAtStart = 0x4000;
constexpr uint16_t kHeld = kDown | kDownAtStart;
constexpr uint16_t kReleased = kDownAtStart | 1;
constexpr uint16_t kPressed = kDown | 1;

constexpr int kKeyB = 11;
constexpr int kKeyC = 12;
constexpr int kKeyM = 22;
constexpr int kKeyV = 31;
constexpr int kKeyX = 33;
constexpr int kKeyZ = 35;

// The target the overlay is laid out for in these tests.
constexpr int32_t kScreenWidth = 1136;
constexpr int32_t kScreenHeight = 640;

using gametest::NoJoysticks;

// Reports let through, counted.
struct ReportCounter {
    ReportCounter() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCounter() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCounter(const ReportCounter&) = delete;
    ReportCounter& operator=(const ReportCounter&) = delete;
    static int Catch(const zkf::AssertReport&, void* user)
    {
        ++static_cast<ReportCounter*>(user)->count;
        return zkf::ASSERT_CONTINUE;
    }
    int count = 0;
};

constexpr int32_t B = TouchTracker::kBegan;
constexpr int32_t M = TouchTracker::kMoved;
constexpr int32_t E = TouchTracker::kEnded;

struct Touch {
    int32_t phase;
    int16_t x;
    int16_t y;
};

// A design-space point of the overlay (1024 x 768) on the test's target.
vector2di OnScreen(int32_t x, int32_t y)
{
    return vector2di(x * kScreenWidth / 1024, y * kScreenHeight / 768);
}

// The centre of overlay button `button` in design units: the buttons are
// 120 x 100, in three columns of three from (150, 200) and two boxes to
// their right.
vector2di ButtonCentre(int32_t button)
{
    const vector2di origins[DebugMenu::kButtonCount] = {{150, 200}, {150, 350}, {150, 500}, {360, 200}, {360, 350},
                                                        {570, 200}, {570, 350}, {570, 500}, {780, 200}, {780, 350}};
    return OnScreen(origins[button].X + 60, origins[button].Y + 50);
}

// Element upgrades of a building that produces every ten minutes, a
// vehicle catalogue, fuel parameters, and the builder pushed over a plain
// screen with the wall clock held.
class TycoonDeveloperTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_tutorialSkipped = TutorialManager::IsSkipped();
        DataManager::SetWallClock(&FixedClock);
        UserData::SetWallClock(&FixedClock);
        towncameratestoptions::SetTownCameraOptions();
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,period_minutes,period_amount\n"
                 "BDG_TEN_00,1,10,0,0,10,5\n");
        LoadList(DataManager::kSystemParameters, "sysParams",
                 "name,value\nFuel_Base,3\nFuel_PerCar,1\nFuel_RefillRate,10\n");
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nHASK,950\nKORVALE,1000\n");
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
        // Laid out for the test's target: the builder's taps find the
        // buttons there whether or not a driver is at hand to lay it out
        // again.
        Data()->m_DebugMenu.UpdateLayout(kScreenWidth, kScreenHeight);
    }
    void TearDown() override
    {
        ClearStack();
        m_game.SetSceneManager(nullptr);
        UserData::SetWallClock(nullptr);
        // A restart leaves both behind: the tutorial's switch is the
        // program's, the recorder made on first use.
        TutorialManager::SetSkipped(m_tutorialSkipped);
        ReplayRecorder::DestroyInstance();
        // The quest book's.
        DialogVehicleManager::DestroyInstance();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    GS_TownTycoon* Push()
    {
        auto* builder = PushOverPlainState<GS_TownTycoon>();
        builder->GetCamera().clearBounds();
        return builder;
    }
    static TycoonObject* PutBuilding(int64_t productionStart)
    {
        auto object = std::make_unique<TycoonObject>("BDG_TEN", vector3df(), 0);
        object->SetLevel(0);
        object->SetProductionStart(productionStart);
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }
    // The touches of one frame, then the overlay's handling of them.
    static void Feed(GS_TycoonMode& builder, const std::vector<Touch>& touches, float time)
    {
        for (const Touch& t : touches) {
            builder.GetTouchTracker().OnTouch(time, t.phase, 1, t.x, t.y);
        }
        builder.GetTouchTracker().Update(time);
        builder.HandleDebugMenuTouch();
    }
    void SetKey(int key, uint16_t state) { m_input.GetKeyboard(0)->GetButton(key).mState = state; }
    void ReleaseKeys()
    {
        for (int key : {kKeyB, kKeyC, kKeyM, kKeyV, kKeyX, kKeyZ}) {
            SetKey(key, 0);
        }
    }

    zkf::InputManager m_input{std::make_unique<NoJoysticks>()};
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
    bool m_tutorialSkipped = false;
};

// Only a tap acts on the open overlay: a drag (even across a button) leaves
// it open and untouched; a tap off the labelled buttons closes it without a
// sound, a tap on one acts and leaves it open.
TEST_F(TycoonDeveloperTest, OnlyATapOnTheOverlayActs)
{
    const vector2di coins = ButtonCentre(DebugMenu::kAddCoins);
    const vector2di between = OnScreen(315, 250);
    const vector2di blank = ButtonCentre(DebugMenu::kBlank1);
    const vector2di outside = OnScreen(50, 50);
    const auto x = [](const vector2di& p) { return static_cast<int16_t>(p.X); };
    const auto y = [](const vector2di& p) { return static_cast<int16_t>(p.Y); };
    struct Row {
        const char* name;
        std::vector<std::vector<Touch>> frames;
        bool open;
        int64_t coinsAdded;
        int sounds;
    };
    const Row rows[] = {
        {"a drag across the coins button",
         {{{B, x(coins), y(coins)}}, {{M, static_cast<int16_t>(x(coins) + 30), y(coins)}}, {{E, x(coins), y(coins)}}},
         true,
         0,
         0},
        {"a tap between the buttons", {{{B, x(between), y(between)}, {E, x(between), y(between)}}}, false, 0, 0},
        {"a tap on an unlabelled box", {{{B, x(blank), y(blank)}, {E, x(blank), y(blank)}}}, false, 0, 0},
        {"a tap outside the panel", {{{B, x(outside), y(outside)}, {E, x(outside), y(outside)}}}, false, 0, 0},
        {"a tap on the coins button", {{{B, x(coins), y(coins)}, {E, x(coins), y(coins)}}}, true, 1000000, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GS_TownTycoon* town = Push();
        Data()->m_DebugMenuOpen = true;
        const int32_t coinsBefore = Profile()->GetCoins();
        TownTraceCatcher trace;
        float time = 0.0f;
        for (const std::vector<Touch>& frame : row.frames) {
            Feed(*town, frame, time);
            time += 0.05f;
        }
        EXPECT_EQ(Data()->m_DebugMenuOpen, row.open);
        EXPECT_EQ(Profile()->GetCoins() - coinsBefore, row.coinsAdded);
        EXPECT_EQ(trace.Starting("AuloSoundManager::Play").size(), static_cast<size_t>(row.sounds));
        if (row.open) {
            EXPECT_FALSE(town->GetTouchTracker().HasGesture()) << "the overlay takes every gesture while open";
        }
        Data()->m_DebugMenuOpen = false;
        ClearStack();
    }
}

// Each button's action and sound; the boxes without a label and anything
// that is no button close the overlay in silence.
TEST_F(TycoonDeveloperTest, EachButtonActsAndSounds)
{
    struct Row {
        int32_t button;
        const char* sound;  // null: none
        bool open;
        int64_t coins;
        int64_t cash;
        bool skipTasks;
        int32_t timeFactor;
    };
    const Row rows[] = {
        {DebugMenu::kLevelUp, "ev_sfx_ui_select", true, 0, 0, false, 1},
        {DebugMenu::kMoveHourForward, "ev_sfx_ui_select", true, 0, 0, false, 1},
        {DebugMenu::kAddCoins, "ev_sfx_collect_nut", true, 1000000, 0, false, 1},
        {DebugMenu::kAddCash, "ev_sfx_collect_cash", true, 0, 1000000, false, 1},
        {DebugMenu::kSkipTasks, "ev_sfx_ui_select", true, 0, 0, true, 1},
        {DebugMenu::kGameSpeed10, "ev_sfx_ui_select", true, 0, 0, false, 10},
        {DebugMenu::kGameSpeed100, "ev_sfx_ui_select", true, 0, 0, false, 100},
        {DebugMenu::kBlank1, nullptr, false, 0, 0, false, 1},
        {DebugMenu::kBlank2, nullptr, false, 0, 0, false, 1},
        {-1, nullptr, false, 0, 0, false, 1},
        {DebugMenu::kButtonCount, nullptr, false, 0, 0, false, 1},
    };
    GS_TownTycoon* town = Push();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        Data()->m_DebugMenuOpen = true;
        Data()->m_DebugSkipTasks = false;
        Data()->SetDeveloperTimeFactor(1);
        const int32_t coins = Profile()->GetCoins();
        const int32_t cash = Profile()->GetCash();
        TownTraceCatcher trace;
        town->PressDebugMenuButton(row.button);
        const std::vector<std::string> sounds = trace.Starting("AuloSoundManager::Play");
        if (row.sound != nullptr) {
            EXPECT_EQ(sounds, std::vector<std::string>{std::string("AuloSoundManager::Play ") + row.sound});
        } else {
            EXPECT_TRUE(sounds.empty());
        }
        EXPECT_EQ(Data()->m_DebugMenuOpen, row.open);
        EXPECT_EQ(Profile()->GetCoins() - coins, row.coins);
        EXPECT_EQ(Profile()->GetCash() - cash, row.cash);
        EXPECT_EQ(Data()->m_DebugSkipTasks, row.skipTasks);
        EXPECT_EQ(Data()->GetDeveloperTimeFactor(), row.timeFactor);
    }
    // A second press turns the skips off again.
    Data()->m_DebugSkipTasks = false;
    town->PressDebugMenuButton(DebugMenu::kSkipTasks);
    town->PressDebugMenuButton(DebugMenu::kSkipTasks);
    EXPECT_FALSE(Data()->m_DebugSkipTasks);
    Data()->SetDeveloperTimeFactor(1);
}

// "Skip Tasks" makes the quest book offer a skip for every task still open,
// even one without a skip price; a finished task gets none.
TEST_F(TycoonDeveloperTest, SkipTasksOffersASkipForEveryOpenTask)
{
    LoadList(DataManager::kTasks, "tasksList",
             "name,type,target_amount,skip_price,goto_kind,target_kind,target_name\n"
             "T0_1,3,10,0,0,1,\nT0_2,3,10,0,0,1,\n");
    LoadList(DataManager::kQuests, "questsList",
             "name,task_1,task_2,reward_xp,reward_coins,reward_cash,giver,icon_frame\nQ0,T0_1,T0_2,0,0,0,0,1\n");
    kitmovie::HostedMovies movies(m_folder.Path(), {GS_Quest::kMovie});
    ASSERT_TRUE(movies.written);
    auto entry = std::make_unique<QuestEntry>();
    entry->name = "Q0";
    entry->progress = {4, 10};
    QuestEntry* quest = entry.get();
    ASSERT_TRUE(QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true));
    GS_TownTycoon town;
    Stack()->PushState(new PlainState());
    Stack()->Update(0);
    const std::string task = "mc_quest.mc_tasks.mc_tasks_anim.mc_task_";
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed ? "after the button" : "before the button");
        if (pressed) {
            town.PressDebugMenuButton(DebugMenu::kSkipTasks);
        }
        auto* book = new GS_Quest(quest, GS_Quest::kModeTasks);
        StateUtils::PushOverCurrent(book);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), book);
        EXPECT_EQ(kitmovie::HostedMovies::Flash()->IsVisible(GS_Quest::kMovie, (task + "1.btn_skip_task").c_str()),
                  pressed)
            << "the open task";
        EXPECT_FALSE(kitmovie::HostedMovies::Flash()->IsVisible(GS_Quest::kMovie, (task + "2.btn_skip_task").c_str()))
            << "the finished task";
        book->Close();
        Stack()->Update(16);
    }
    Data()->m_DebugSkipTasks = false;
    ClearStack();
}

// "Game Speed*10" makes the town ten times faster: a ten-minute production
// takes a minute, so a building that started a minute ago is full.
TEST_F(TycoonDeveloperTest, TenfoldGameSpeedMakesATenMinuteProductionOneMinute)
{
    LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nBDG_TEN,2\n");
    GS_TownTycoon* town = Push();
    TycoonObject* building = PutBuilding(kNow - 60);
    EXPECT_EQ(Data()->GetProductionPeriod("BDG_TEN", 0), 600);
    // Forced looks: the cycle's share, whatever collectable share an earlier
    // test in the process left in the options.
    EXPECT_NEAR(building->GetProductionRatio(true), 0.1f, 1e-4f);
    town->PressDebugMenuButton(DebugMenu::kGameSpeed10);
    EXPECT_EQ(Data()->GetProductionPeriod("BDG_TEN", 0), 60);
    EXPECT_EQ(building->GetProductionRatio(true), 1.0f);
    town->PressDebugMenuButton(DebugMenu::kGameSpeed100);
    EXPECT_EQ(Data()->GetProductionPeriod("BDG_TEN", 0), 6);
    Data()->SetDeveloperTimeFactor(1);
}

// An hour on: production starts an hour earlier but never before 0; the
// running timers of every owned vehicle an hour earlier but at least 1,
// idle and finished ones as they were.
TEST_F(TycoonDeveloperTest, MovingTheClockAnHourOn)
{
    struct ObjectRow {
        int64_t start;
        int64_t moved;
    };
    const ObjectRow objects[] = {{1000, 0}, {5000, 1400}, {3600, 0}, {3601, 1}, {0, 0}, {kNow, kNow - 3600}};
    struct VehicleRow {
        const char* id;
        double timers[UserData::kUpgradeTypeCount];
        double moved[UserData::kUpgradeTypeCount];
    };
    const VehicleRow vehicles[] = {
        {"HASK", {-1.0, 0.0, 3000.5, 10000.0}, {-1.0, 0.0, 1.0, 6400.0}},
        {"KORVALE", {3601.0, 3600.0, 0.5, 3600.25}, {1.0, 1.0, 1.0, 1.0}},
    };
    GS_TownTycoon* town = Push();
    std::vector<TycoonObject*> placed;
    for (const ObjectRow& row : objects) {
        placed.push_back(PutBuilding(row.start));
    }
    for (const VehicleRow& row : vehicles) {
        UserData::CarRecord record = UserData::GetCarRecordFromList(row.id);
        std::copy(std::begin(row.timers), std::end(row.timers), std::begin(record.upgradeTimers));
        Profile()->UpdateOwnedCar(record);
    }
    TownTraceCatcher trace;
    town->PressDebugMenuButton(DebugMenu::kMoveHourForward);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_select"), 1);
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i]->GetProductionStart(), objects[i].moved) << objects[i].start;
    }
    for (const VehicleRow& row : vehicles) {
        SCOPED_TRACE(row.id);
        const UserData::CarRecord* record = Profile()->GetOwnedCar(row.id);
        ASSERT_NE(record, nullptr);
        for (int t = 0; t < UserData::kUpgradeTypeCount; ++t) {
            EXPECT_DOUBLE_EQ(record->upgradeTimers[t], row.moved[t]) << t;
        }
    }
    EXPECT_TRUE(Profile()->IsChanged());
}

// "Reset the Game": the overlay closes, the tutorial starts again, the
// player is new, the saves and the quests are empty, and one full loading
// is all the stack holds.
TEST_F(TycoonDeveloperTest, ResettingTheGameHandsANewPlayerToAFullLoading)
{
    GS_TownTycoon* town = Push();
    Profile()->AddCoins(5000);
    LoadList(DataManager::kTasks, "tasksList",
             "name,type,target_amount,skip_price,goto_kind,target_kind,target_name\nT0_1,3,10,5,0,1,\n");
    LoadList(DataManager::kQuests, "questsList",
             "name,task_1,task_2,reward_xp,reward_coins,reward_cash,giver,icon_frame\nQ0,T0_1,,0,0,0,0,1\n");
    auto entry = std::make_unique<QuestEntry>();
    entry->name = "Q0";
    entry->progress = {2, 0};
    ASSERT_TRUE(QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true));
    m_folder.Write(DataManager::kQuestSaveFileName, "quests");
    m_folder.Write("map_town.dat", "town");
    m_folder.Write(ReplayRecorder::kFileName, "replay");
    TutorialManager::SetSkipped(true);
    Data()->m_DebugMenuOpen = true;
    TownTraceCatcher trace;
    ReportCounter reports;
    town->PressDebugMenuButton(DebugMenu::kResetGame);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_select"), 1);
    EXPECT_FALSE(Data()->m_DebugMenuOpen);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 1);
    EXPECT_FALSE(TutorialManager::IsSkipped()) << "the loading takes a new player to the tutorial's first race";
    EXPECT_FALSE(HasSave(ReplayRecorder::kFileName)) << "a new recording";
    EXPECT_EQ(Profile()->GetCoins(), 4000) << "a new player's coins";
    EXPECT_TRUE(QuestManager::GetInstance()->GetActiveEntries().empty());
    EXPECT_EQ(m_folder.Read(DataManager::kQuestSaveFileName), "");
    EXPECT_EQ(m_folder.Read("map_town.dat"), "");
    ZKLegacy::System::gxStateStack* stack = Stack();
    auto* loading = dynamic_cast<GS_LoadingSystem*>(stack->GetCurrentState());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeReturnToTown);
    EXPECT_EQ(stack->GetState(0), loading) << "the whole stack is replaced";
    EXPECT_EQ(stack->GetState(1), nullptr);
}

// The same from a tap inside the builder's frame: the rest of the frame
// runs on the builder the loading has taken off the stack.
TEST_F(TycoonDeveloperTest, ATapOnResetInTheBuildersFrameReplacesTheStack)
{
    GS_TownTycoon* town = Push();
    Data()->m_DebugMenuOpen = true;
    const vector2di reset = ButtonCentre(DebugMenu::kResetGame);
    for (int32_t phase : {B, E}) {
        town->GetTouchTracker().OnTouch(0.0f, phase, 1, static_cast<int16_t>(reset.X), static_cast<int16_t>(reset.Y));
    }
    TownTraceCatcher trace;
    ReportCounter reports;
    Stack()->Update(16);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_select"), 1);
    EXPECT_FALSE(Data()->m_DebugMenuOpen);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 1);
    auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeReturnToTown);
    EXPECT_EQ(Stack()->GetState(1), nullptr);
}

// The developer keys, one frame each: C draws a label every frame it is
// down, X when let go; Z labels and sets the best time; V fills the fuel,
// B takes a unit (none below 0); M pushes the unlock popup.
TEST_F(TycoonDeveloperTest, DeveloperKeys)
{
    struct Row {
        const char* name;
        int key;
        uint16_t state;
        int frames;
        int32_t fuelBefore;
        // Labels added, and the text and kind of the last one.
        int labels;
        const wchar_t* text;
        int32_t kind;
        int32_t value;
        int32_t fuelAfter;  // -1: unchanged
        int32_t bestTime;   // -1: unchanged
        bool unlockPushed;
    };
    const Row rows[] = {
        {"C held", kKeyC, kHeld, 3, 2, 3, L" 1", 1, 1, -1, -1, false},
        {"C pressed", kKeyC, kPressed, 1, 2, 1, L" 1", 1, 1, -1, -1, false},
        {"C released", kKeyC, kReleased, 1, 2, 0, nullptr, 0, 0, -1, -1, false},
        {"X held", kKeyX, kHeld, 2, 2, 0, nullptr, 0, 0, -1, -1, false},
        {"X released", kKeyX, kReleased, 1, 2, 1, L" 1", 1, 1, -1, -1, false},
        {"Z held", kKeyZ, kHeld, 1, 2, 0, nullptr, 0, 0, -1, -1, false},
        {"Z released", kKeyZ, kReleased, 1, 2, 1, L"Cheat for Best Time!", -1, 0, -1, 800000, false},
        {"V released", kKeyV, kReleased, 1, 2, 0, nullptr, 0, 0, 4, -1, false},
        {"V held", kKeyV, kHeld, 1, 2, 0, nullptr, 0, 0, -1, -1, false},
        {"B released", kKeyB, kReleased, 1, 2, 0, nullptr, 0, 0, 1, -1, false},
        {"B released on an empty tank", kKeyB, kReleased, 1, 0, 0, nullptr, 0, 0, 0, -1, false},
        {"M released", kKeyM, kReleased, 1, 2, 0, nullptr, 0, 0, -1, -1, true},
        {"M pressed", kKeyM, kPressed, 1, 2, 0, nullptr, 0, 0, -1, -1, false},
    };
    Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("HASK"));
    Profile()->SelectCar("HASK");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GS_TownTycoon* town = Push();
        town->GetCamera().apply();
        const vector3df camera = town->GetCamera().getNode()->getPosition();
        Profile()->SetFuel(row.fuelBefore);
        Profile()->SetBestRaceTime(1234);
        FlyingText& texts = town->GetFlyingTexts();
        texts.Clear();
        ReportCounter reports;
        SetKey(row.key, row.state);
        for (int frame = 0; frame < row.frames; ++frame) {
            town->HandleDeveloperKeys();
        }
        ReleaseKeys();
        ASSERT_EQ(texts.GetLabelCount(), row.labels);
        if (row.labels > 0) {
            FlyingText::Label& label = texts.GetLabel(row.labels - 1);
            EXPECT_EQ(label.text, row.text);
            EXPECT_EQ(label.kind, row.kind);
            EXPECT_EQ(label.value, row.value);
            EXPECT_EQ(label.position, camera);
        }
        EXPECT_EQ(Profile()->GetFuel(), row.fuelAfter >= 0 ? row.fuelAfter : row.fuelBefore);
        EXPECT_EQ(Profile()->GetBestRaceTime(), row.bestTime >= 0 ? row.bestTime : 1234);
        EXPECT_EQ(Stack()->GetPendingPushCount(), row.unlockPushed ? 1 : 0);
        if (row.unlockPushed) {
            Stack()->Update(0);
            EXPECT_NE(dynamic_cast<GS_UnlockCar*>(Stack()->GetCurrentState()), nullptr);
        }
        EXPECT_EQ(reports.count, row.fuelBefore == 0 && row.key == kKeyB ? 1 : 0) << "only fuel below 0 is reported";
        texts.Clear();
        ClearStack();
    }
}

// M opens the unlock popup for the vehicle being driven, the second of two
// owned here; without a current vehicle it has nothing to unlock.
TEST_F(TycoonDeveloperTest, KeyMUnlocksTheCurrentVehicle)
{
    GameStringTable strings(m_folder, m_game, "ELEMENTS.HASK.text\tHask\nELEMENTS.KORVALE.text\tKorvale\n");
    kitmovie::HostedMovies movies(m_folder.Path(), {GS_UnlockCar::kMovie});
    ASSERT_TRUE(movies.written);
    GS_TownTycoon* town = Push();
    Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("HASK"));
    Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("KORVALE"));
    Profile()->SelectCar("KORVALE");
    SetKey(kKeyM, kReleased);
    town->HandleDeveloperKeys();
    ReleaseKeys();
    Stack()->Update(0);
    ASSERT_NE(dynamic_cast<GS_UnlockCar*>(Stack()->GetCurrentState()), nullptr);
    EXPECT_EQ(kitmovie::HostedMovies::Member(GS_UnlockCar::kMovie, "panel.anim.tf_msg", "text"),
              "Congratulations! Korvale is now unlocked!");
    ClearStack();

    town = Push();
    Profile()->ClearOwnedVehicles();
    SetKey(kKeyM, kReleased);
    town->HandleDeveloperKeys();
    ReleaseKeys();
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    ClearStack();
}

// The restart's loading run to its end on the kit's movies and a tutorial
// map: a new player starts with the tutorial's first race.
class TycoonRestartLoadingTest : public BuilderSceneTest {
protected:
    void SetUp() override
    {
        BuilderSceneTest::SetUp();
        m_tutorialSkipped = TutorialManager::IsSkipped();
        cartestoptions::SetFloat("LicensorLogoDisplayTime", 1.0f);
        cartestoptions::SetFloat("SplashDisplayTime", 1.0f);
        cartestoptions::SetFloat("LoadDisplayTime", 0.5f);
        // Past the start-up's logos.
        GS_LoadingSystem::SetLogoCounter(2);
        UserData::SetPeriodicSaveEnabled(true);
        m_folder.MakeDir("home");
        m_fs->SetHomeDir((m_folder / "home").c_str());
        m_game.SetVideoDriver(m_driver.get());
        m_game.SetLoadingComplete(true);
        for (const char* picture : {"morvit.png", "splash.png", "loading.png"}) {
            tessel::video::STextureDesc desc;
            desc.width = 64;
            desc.height = 32;
            m_textures.push_back(m_driver->getTextureManager()->addTexture(picture, desc));
            ASSERT_TRUE(m_textures.back()) << picture;
        }
        LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nRD_TOWN_STRAIGHT,0\n");
        m_folder.Write("first_map_town.dat", MapImage(3));
        m_folder.Write("first_map_tutorial.dat", MapImage(2));
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"load.swf", "dialog_bubble.swf", "social.swf"});
        ASSERT_TRUE(m_movies->written);
    }
    void TearDown() override
    {
        ClearStack();
        m_movies.reset();
        DialogVehicleManager::DestroyInstance();
        SelectionVehicleManager::DestroyInstance();
        SystemSanityCheck::DestroyInstance();
        ReplayRecorder::DestroyInstance();
        GS_LoadingSystem::ResetLogoCounter();
        TutorialManager::SetSkipped(m_tutorialSkipped);
        m_game.SetVideoDriver(nullptr);
        m_textures.clear();
        BuilderSceneTest::TearDown();
        UserData::SetPeriodicSaveEnabled(true);
    }

    // A map file of `records` straight town roads a cell apart, the first
    // the start.
    static std::string MapImage(int records)
    {
        sociallib::CDynamicMemoryStream stream;
        UserData::GetInstance()->WriteMapProfilePart(stream);
        std::string image(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
        image += townrecords::Header(1, records);
        for (int i = 0; i < records; ++i) {
            townrecords::Record record("RD_TOWN_STRAIGHT");
            record.X(3.0f + static_cast<float>(i)).Z(5.0f);
            record.flags = i == 0 ? TycoonObject::kFlagStart : 0;
            image += townrecords::Bytes(record);
        }
        townrecords::PutBytes(image, 0xFFFFFFFFu, 4);
        return image;
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    std::vector<boost::intrusive_ptr<tessel::video::ITexture>> m_textures;
    bool m_tutorialSkipped = false;
};

TEST_F(TycoonRestartLoadingTest, TheRestartsLoadingEndsInTheTutorialsFirstRace)
{
    TutorialManager::SetSkipped(true);
    TutorialManager::GetInstance()->SetStep(61);
    GS_TownTycoon* town = PushOverPlainState<GS_TownTycoon>();
    town->PressDebugMenuButton(DebugMenu::kResetGame);
    const ZKLegacy::System::gxGameState* loading = Stack()->GetCurrentState();
    ASSERT_NE(dynamic_cast<const GS_LoadingSystem*>(loading), nullptr);
    for (int frame = 0; frame < 400 && Stack()->GetCurrentState() == loading; ++frame) {
        AdvanceEngineClock(0.016);
        Stack()->Update(16);
        if (ZKLegacy::System::gxGameState* state = Stack()->GetCurrentState()) {
            state->Render();
        }
    }
    ZKLegacy::System::gxGameState* current = Stack()->GetCurrentState();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->IsType(GS_RivalRace::kTypeId));
    EXPECT_EQ(Stack()->GetState(1), nullptr);
    EXPECT_EQ(TycoonMapManager::GetInstance()->GetCurrentMapName(), "map_tutorial");
}

}  // namespace tycoondevelopertest
