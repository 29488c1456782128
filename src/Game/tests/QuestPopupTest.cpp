// The quest book over the kit's "dialog_bubble.swf": the task panel's skip
// and go-to buttons, a skip's price and what it completes, the rewards of
// the done panel, and the go-to requests the town builder acts on.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "BitmapRecorder.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestEntry.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/TrackNPCFleet.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_Quest.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "tessel/IDevice.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventManager.h"

namespace questpopuptest {

using bitmaprecorder::BitmapRecorder;
using bitmaprecorder::ShownBitmap;
using ZKLegacy::System::gxStateStack;

gxStateStack* Stack()
{
    // The tests and the fixture share this one stack, so a state left on it would carry over.
    // TearDown empties it for that reason.
    return gxStateStack::GetInstance();
}

// The screen the book comes up over.
class TownScreen : public GS_StateBase {
public:
    // An empty render lets the screen stand at the bottom of the stack and draw nothing. The tests
    // look for it at index 0 and expect nothing at index 1 once the book is gone.
    void Render() override {}
};

// One task of a test quest: its fields in the task list.
struct TaskRow {
    int32_t type;
    // Written to target_amount: the progress at which the task counts as done.
    int32_t target;
    // The full price, for a task with no progress. The panel shows a reduced one as the progress
    // grows, and 0 means that no skip is offered unless the developer's switch is on.
    int32_t skipPrice;
    int32_t goToKind;
    // Goes into target_name as it stands, so it must hold no comma. An empty string leaves the
    // last column of the row blank.
    const char* object;
};

constexpr const char* kMovie = GS_Quest::kMovie;
// Clip paths are relative to the movie's root. The tests append a child such as ".btn_goto" to
// them, so a renamed clip in the movie breaks the lookups here first.
constexpr const char* kTask1 = "mc_quest.mc_tasks.mc_tasks_anim.mc_task_1";
constexpr const char* kTask2 = "mc_quest.mc_tasks.mc_tasks_anim.mc_task_2";
constexpr const char* kDoneAnim = "mc_quest.mc_done.mc_done_anim";

// The kit's "dialog_bubble.swf" on the UI host, element templates with a
// building and its empty slot, a string table with a quest's texts, and a
// scene for the town builder.
class QuestPopupTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        // A manager is made only when none exists. Otherwise m_events stays null and the reset in
        // TearDown leaves the other owner's manager alone.
        if (zkf::EventManager::GetInstance() == nullptr) {
            m_events = std::make_unique<zkf::EventManager>();
        }
        // The type column is what links a building to its slot: BDG_MOTEL and SLOT_BDG share 2
        // while SLOT_DECO has 4. The go-to test relies on it when it expects a request for slot
        // type 2.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_MOTEL,2\nSLOT_BDG,2\nSLOT_DECO,4\n");
        // The movies are written to the test folder before anything loads, since LoadMovie below
        // needs the file to be there.
        ASSERT_TRUE(kitmovie::WriteMovies(m_folder.Path()));
        m_device = GameTestDevice::Make(nullptr);
        Flash()->Init(m_device, nullptr);
        // The recorder goes in before the movie loads, because TaskBitmap later expects the
        // movie's bitmaps to be the recorder's ShownBitmap. The handler it replaces is kept for
        // TearDown to put back.
        m_previousRenderer = swfcore::set_render_handler(m_recorder.get());
        ASSERT_NE(Flash()->LoadMovie(kMovie, 1, 0), nullptr);
        Flash()->Update(0);
        m_game.SetVideoDriver(m_device->getVideoDriver());
        m_scene = new tessel::scene::CSceneManager(m_device->getVideoDriver(), nullptr);
        m_game.SetSceneManager(m_scene.get());
        m_strings = std::make_unique<GameStringTable>(m_folder, m_game,
                                                      "QUEST.Title_Q0.text\tHouse Warming\n"
                                                      "QUEST.Hint_Q0.text\tBuild and earn\n"
                                                      "QUEST.Task_Q0_Task1.text\tPlace a house\n"
                                                      "QUEST.End_Q0.text\tWell done\n");
        // Starts without cash, so a test that pays for a skip has to set its own amount first.
        Profile()->SetCash(0);
    }
    void TearDown() override
    {
        // The states go first, while the movie, the strings and the scene they may use still
        // exist. Clear is followed by DeleteDeferred so that states waiting for deletion are gone
        // too before the rest is taken down.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_strings.reset();
        // The former handler goes back before the recorder is destroyed. The other way round, the
        // flash library would hold a pointer to a dead object.
        swfcore::set_render_handler(m_previousRenderer);
        m_recorder.reset();
        FlashManager::DestroyInstance();
        m_game.SetSceneManager(nullptr);
        m_game.SetVideoDriver(nullptr);
        TownDataTest::TearDown();
        // The scene is emptied after the base fixture's teardown and released before the device,
        // whose video driver it was built with.
        m_scene->getRootSceneNode()->removeAll();
        m_scene = nullptr;
        m_device = nullptr;
        m_events.reset();
    }

    // Quests "Q0", "Q1"... of one or two tasks each ("T<quest>_1", "_2"),
    // with the rewards of `rewards` (XP, coins, cash) and `giver`.
    void LoadQuests(const std::vector<std::vector<TaskRow>>& quests, const int32_t rewards[3] = nullptr,
                    int32_t giver = 0)
    {
        // Builds both lists as CSV text. One quest with the single task {3, 10, 100, 7, ""} gives
        // the task row "T0_1,3,10,100,7,1," and the quest row "Q0,T0_1,,0,0,0,0,1". The header and
        // the order of the appended values must stay in step.
        std::string tasks = "name,type,target_amount,skip_price,goto_kind,target_kind,target_name\n";
        std::string list = "name,task_1,task_2,reward_xp,reward_coins,reward_cash,giver,icon_frame\n";
        for (size_t q = 0; q < quests.size(); ++q) {
            const std::string quest = "Q" + std::to_string(q);
            std::string names[2];
            // A quest row has two task columns, so a third task would be dropped. With one task
            // names[1] stays empty, which leaves task_2 blank.
            for (size_t t = 0; t < quests[q].size() && t < 2; ++t) {
                const TaskRow& row = quests[q][t];
                names[t] = "T" + std::to_string(q) + "_" + std::to_string(t + 1);
                tasks += names[t] + "," + std::to_string(row.type) + "," + std::to_string(row.target) + "," +
                         std::to_string(row.skipPrice) + "," + std::to_string(row.goToKind) + ",1," + row.object + "\n";
            }
            list += quest + "," + names[0] + "," + names[1] + ",";
            for (int i = 0; i < 3; ++i) {
                // Without `rewards` the three columns are written as 0, so a test that doesn't
                // care about rewards can leave them out.
                list += std::to_string(rewards != nullptr ? rewards[i] : 0) + ",";
            }
            list += std::to_string(giver) + "," + std::to_string(q + 1) + "\n";
        }
        LoadList(DataManager::kTasks, "tasksList", tasks);
        LoadList(DataManager::kQuests, "questsList", list);
    }
    // An active quest (not new), with its tasks' progress.
    static QuestEntry* Activate(const std::string& name, std::vector<int32_t> progress)
    {
        auto entry = std::make_unique<QuestEntry>();
        entry->name = name;
        entry->progress = std::move(progress);
        // The plain pointer is taken before the move hands the entry to the manager. It is valid
        // as long as the manager keeps the entry, so callers must not use it after
        // QuestManager::DestroyInstance or Clear.
        QuestEntry* added = entry.get();
        EXPECT_TRUE(QuestManager::GetInstance()->AddQuestEntry(std::move(entry), true)) << name;
        return added;
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool Visible(const std::string& clip) { return Flash()->IsVisible(kMovie, clip.c_str()); }
    static std::string Text(const std::string& clip)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip.c_str(), "text");
    }

    // The book pushed over the current screen as the town does, and made.
    GS_Quest* Open(QuestEntry* entry, int32_t mode)
    {
        // The stack takes over the new popup, so callers must not delete it. The push is followed
        // by an update before the current state is checked, with a time step of 0 so that no time
        // passes for the book.
        auto* popup = new GS_Quest(entry, mode);
        StateUtils::PushOverCurrent(popup);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    TownScreen* PushTownScreen()
    {
        auto* town = new TownScreen();
        Stack()->PushState(town);
        Stack()->Update(0);
        return town;
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor, then (with `frame`) a frame of the stack.
    static void Tap(const std::string& clip, bool frame = true)
    {
        // The bounds are read once, before the cursor moves, and their middle is the point to tap:
        // a clip from x 100 to 180 is tapped at 140. A missing clip fails the assertion, which
        // leaves Tap but not the calling test.
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip.c_str());
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        // From a corner of the stage first: the cursor may still rest on
        // the button a tap before left.
        for (int step = 0; step < 4; ++step) {
            const bool away = step == 0;
            const bool pressed = step == 2;
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = away ? 1.0f : (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = away ? 1.0f : (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            // The bounds are in stage coordinates but updateCursor is given screen coordinates, so
            // the point is converted after it is chosen.
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
        // This frame lets the states act on what the button did. A test that must see the state
        // between the tap and that frame passes false.
        if (frame) {
            Stack()->Update(16);
        }
    }
    // The panels' intro labels played out, so that their buttons take taps.
    static void Settle()
    {
        // 30 updates of 33 ms make 990 ms of movie time. The state stack isn't updated, so the
        // states get no frame of their own meanwhile.
        for (int i = 0; i < 30; ++i) {
            Flash()->Update(33);
        }
    }

    tessel::video::CTextureManager* Textures() const { return m_device->getVideoDriver()->getTextureManager(); }
    boost::intrusive_ptr<tessel::video::ITexture> AddTexture(const char* name) const
    {
        // The size is arbitrary, as the tests compare which texture is shown and never its pixels.
        tessel::video::STextureDesc desc;
        desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
        desc.width = 4;
        desc.height = 4;
        desc.listed = 1;
        return Textures()->addTexture(name, desc);
    }
    // What the movie's bitmap "task_0<slot>.png" shows.
    static ShownBitmap* TaskBitmap(int slot)
    {
        // Slot 1 looks for "task_01.png" among the movie's exports. The result is null when there
        // is no such export, when it isn't a bitmap, or when its bitmap info isn't the recorder's.
        const std::string name = "task_0" + std::to_string(slot) + ".png";
        swfcore::CharacterDef* exported =
            Flash()->GetMovie(kMovie)->getRoot()->getDefinition()->getExportedResource(name.c_str());
        // The id is compared before the static_cast below, which checks nothing by itself.
        if (exported == nullptr || !exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) {
            return nullptr;
        }
        return dynamic_cast<ShownBitmap*>(static_cast<swfcore::BitmapCharacterDef*>(exported)->getBitmapInfo());
    }

    // Stays null when an event manager existed before the test.
    std::unique_ptr<zkf::EventManager> m_events;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
    // Made with the fixture, so that it exists when SetUp installs it as the render handler.
    std::unique_ptr<BitmapRecorder> m_recorder = std::make_unique<BitmapRecorder>();
    // What SetUp found installed. It is not owned here.
    swfcore::RenderHandler* m_previousRenderer = nullptr;
    std::unique_ptr<GameStringTable> m_strings;
};

TEST_F(QuestPopupTest, TheTaskPanelShowsSkipAndGoToWhileTheTaskIsOpen)
{
    // The first fields are what the panel is given, the last three what it must show: the skip
    // button, the price text and the go-to button.
    struct Case {
        const char* what;
        TaskRow task;
        int32_t progress;
        // The tutorial step in force while the book is open. Most rows use 61; 34 is the quest
        // lesson, where the go-to is hidden although the task has one and the skip stays.
        int32_t step;
        bool developerSkip;
        bool skip;
        // Compared even when the button is hidden. The rows without a skip expect "1" there.
        const char* price;
        bool goTo;
    };
    // The remaining share r sets the price in fifths, rounded up: 3 of 10 done leaves 0.7 and
    // costs 80 of 100, and 9 of 10 leaves 0.1 and costs 20. A price of 3 at 0.1 would be 0.6 and
    // shows as 1. Go-to kind 1 needs a task of type 8 here, while 5 and 7 show the button for type
    // 3 as well.
    const Case cases[] = {
        {"done: neither button", {3, 10, 100, 7, ""}, 10, 61, false, false, "1", false},
        {"past the target", {3, 10, 100, 5, ""}, 12, 61, false, false, "1", false},
        {"no progress: the full price", {3, 10, 100, 7, ""}, 0, 61, false, true, "100", true},
        {"r = 0.7", {3, 10, 100, 7, ""}, 3, 61, false, true, "80", true},
        {"r = 0.1", {3, 10, 100, 5, ""}, 9, 61, false, true, "20", true},
        {"a small price at r = 0.1", {3, 10, 3, 0, ""}, 9, 61, false, true, "1", false},
        {"no skip price", {3, 10, 0, 5, ""}, 4, 61, false, false, "1", true},
        {"no skip price, the developer's switch on", {3, 10, 0, 0, ""}, 4, 61, true, true, "1", false},
        {"an object task's go-to", {8, 1, 15, 1, "BDG_MOTEL"}, 0, 61, false, true, "15", true},
        {"go-to 1 of a task that is no object task", {3, 1, 15, 1, "BDG_MOTEL"}, 0, 61, false, true, "15", false},
        {"an unknown go-to kind", {3, 1, 15, 2, ""}, 0, 61, false, true, "15", false},
        {"the tutorial's quest lesson", {3, 10, 100, 7, ""}, 0, 34, false, true, "100", false},
    };
    std::vector<std::vector<TaskRow>> quests;
    for (const Case& c : cases) {
        quests.push_back({c.task});
    }
    // All quests are loaded once and row i opens "Q" plus i, so the order of `quests` must match
    // that of `cases`.
    LoadQuests(quests);
    PushTownScreen();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        // The step and the switch are set before the book opens, since the buttons are checked
        // straight after it comes up.
        TutorialManager::GetInstance()->SetStep(c.step);
        Data()->m_DebugSkipTasks = c.developerSkip;
        // Drops the entry of the row before, so that this row's quest is the only active one. The
        // earlier `entry` pointer ends here.
        QuestManager::DestroyInstance();
        QuestEntry* entry = Activate("Q" + std::to_string(i), {c.progress, 0});
        // Made before Open, because the page sound and the giver's portrait are traced while the
        // book comes up.
        TownTraceCatcher trace;
        GS_Quest* popup = Open(entry, GS_Quest::kModeTasks);
        EXPECT_TRUE(popup->IsType(GS_Quest::kTypeId));
        EXPECT_EQ(popup->GetMode(), GS_Quest::kModeTasks);
        EXPECT_TRUE(Visible("mc_quest"));
        EXPECT_TRUE(Visible("mc_quest.mc_tasks"));
        EXPECT_FALSE(Visible("mc_quest.mc_intro"));
        EXPECT_FALSE(Visible("mc_quest.mc_done"));
        EXPECT_TRUE(Visible(kTask1));
        EXPECT_FALSE(Visible(kTask2)) << "the quest has no second task";
        EXPECT_EQ(Visible(std::string(kTask1) + ".btn_skip_task"), c.skip);
        EXPECT_EQ(Text(std::string(kTask1) + ".btn_skip_task.tf_skip_amt"), c.price);
        EXPECT_EQ(Text(std::string(kTask1) + ".btn_skip_task.tf_skip_amt_shadow"), c.price);
        EXPECT_EQ(Visible(std::string(kTask1) + ".btn_goto"), c.goTo);
        // The expected text is built from the entry as it stands after opening, not from the row's
        // progress. The row with 12 of 10 therefore holds whether or not the entry's progress is
        // cut to its target.
        EXPECT_EQ(Text(std::string(kTask1) + ".tf_progress"),
                  std::to_string(entry->progress[0]) + "/" + std::to_string(c.task.target));
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_turn_page"), 1);
        // The quests were loaded with giver 0, which shows KORVALE.
        EXPECT_EQ(trace.Count("DialogVehicleManager::Show KORVALE 0 0 50 80 1 1 0"), 1);
        popup->Close();
        Stack()->Update(16);
        EXPECT_FALSE(Visible("mc_quest"));
        // With nothing at index 1 only the town screen is left. This is an assertion because the
        // next row opens its book over that screen.
        ASSERT_EQ(Stack()->GetState(1), nullptr);
    }
    Data()->m_DebugSkipTasks = false;
}

TEST_F(QuestPopupTest, TheIntroShowsTheQuestsTextsAndItsOkTurnsToTheTasks)
{
    LoadQuests({{{3, 500, 20, 0, ""}}});
    PushTownScreen();
    // The progress of 120 is there to be found again in the task panel's "120/500" after the OK.
    QuestEntry* entry = Activate("Q0", {120, 0});
    TownTraceCatcher trace;
    Open(entry, GS_Quest::kModeIntro);
    EXPECT_TRUE(Visible("mc_quest.mc_intro"));
    EXPECT_FALSE(Visible("mc_quest.mc_tasks"));
    EXPECT_EQ(Text("mc_quest.mc_intro.mc_intro_anim.mc_title.tf_Title"), "House Warming");
    // The fixture's string table has no introduction text for Q0, and the lookup then yields
    // "error" instead of an empty field.
    EXPECT_EQ(Text("mc_quest.mc_intro.mc_intro_anim.mc_intro_content.tf_Intro"), "error") << "no such text";
    Settle();
    // The OK changes the panel of the same popup, so no second state has to be opened for the
    // checks that follow.
    Tap("mc_quest.mc_intro.mc_intro_anim.btn_ok");
    EXPECT_TRUE(Visible("mc_quest.mc_tasks"));
    EXPECT_EQ(Text("mc_quest.mc_tasks.mc_tasks_anim.tf_Title"), "House Warming");
    EXPECT_EQ(Text("mc_quest.mc_tasks.mc_tasks_anim.tf_Hint"), "Build and earn");
    EXPECT_EQ(Text(std::string(kTask1) + ".tf_task"), "Place a house");
    EXPECT_EQ(Text(std::string(kTask1) + ".tf_progress"), "120/500");
    // One page sound for opening the book and one for turning from the introduction to the tasks.
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_turn_page"), 2);
}

TEST_F(QuestPopupTest, ASkipPaysTheReducedPriceAndCompletesTheTask)
{
    struct Case {
        int32_t progress;
        int32_t target;
        int32_t price;
        int32_t cash;
        int32_t cashAfter;
    };
    // With 500 cash, 3 of 10 done pays 80 and leaves 420, and 5 of 10 pays 60 and leaves 440. In
    // the last row the price is 100 but the profile holds 30: the cash stops at 0 and the task is
    // completed all the same.
    const Case cases[] = {
        {0, 10, 100, 500, 400}, {3, 10, 100, 500, 420}, {5, 10, 100, 500, 440}, {7, 10, 100, 500, 460},
        {9, 10, 100, 500, 480}, {9, 10, 3, 500, 499},   {0, 10, 100, 30, 0},
    };
    std::vector<std::vector<TaskRow>> quests;
    for (const Case& c : cases) {
        // A second task still open keeps the quest from completing.
        quests.push_back({{3, c.target, c.price, 0, ""}, {3, 5, 10, 0, ""}});
    }
    LoadQuests(quests);
    PushTownScreen();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.progress << " of " << c.target << " at " << c.price);
        Profile()->SetCash(c.cash);
        QuestManager::DestroyInstance();
        // The second value is the progress of the second task, 0 of 5. The checks after the tap
        // expect it untouched.
        QuestEntry* entry = Activate("Q" + std::to_string(i), {c.progress, 0});
        Open(entry, GS_Quest::kModeTasks);
        Settle();
        // Starts after the book is open, so that the counts cover the taps alone.
        TownTraceCatcher trace;
        Tap(std::string(kTask1) + ".btn_skip_task");
        EXPECT_EQ(Profile()->GetCash(), c.cashAfter);
        // The skip raises the progress to the target itself, which is also what the progress text
        // then shows, for example "10/10".
        EXPECT_EQ(entry->progress, (std::vector<int32_t>{c.target, 0}));
        EXPECT_TRUE(entry->changed);
        EXPECT_FALSE(entry->completed);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_buy_cash"), 1);
        EXPECT_FALSE(Visible(std::string(kTask1) + ".btn_skip_task"));
        EXPECT_TRUE(Visible(std::string(kTask2) + ".btn_skip_task"));
        EXPECT_EQ(Text(std::string(kTask1) + ".tf_progress"),
                  std::to_string(c.target) + "/" + std::to_string(c.target));
        EXPECT_TRUE(m_folder.Has(QuestManager::kSaveFileName));
        // A second tap skips nothing.
        Tap(std::string(kTask1) + ".btn_skip_task");
        EXPECT_EQ(Profile()->GetCash(), c.cashAfter);
        Stack()->GetCurrentState()->Update(0);
        // The cast relies on the book still being the current state. That holds because the second
        // task is open, so no done panel has come up over it.
        static_cast<GS_Quest*>(Stack()->GetCurrentState())->Close();
        Stack()->Update(16);
    }
}

TEST_F(QuestPopupTest, TheLastSkipCompletesTheQuestAndTheDonePanelShowsTheRewards)
{
    struct Case {
        const char* what;
        // A reward of 0 takes no line in the panel and the ones after it move up. {0, 1200000, 7}
        // therefore shows "1,200,000" and "7" in the first two lines, with the coin and cash
        // icons.
        int32_t rewards[3];  // XP, coins, cash
        int32_t giver;
        std::vector<std::string> texts;
        std::vector<const char*> icons;
    };
    const Case cases[] = {
        {"all three", {1500, 250, 3}, 0, {"1,500", "250", "3"}, {"xp.png", "coin.png", "cash.png"}},
        {"no XP", {0, 1200000, 7}, 0, {"1,200,000", "7", ""}, {"coin.png", "cash.png"}},
        {"cash only, BRUNDT's quest", {0, 0, 12}, 1, {"12", "", ""}, {"cash.png"}},
    };
    // The movie's own pictures, as the game's loading registers them.
    std::map<std::string, boost::intrusive_ptr<tessel::video::ITexture>> pictures;
    // The map keeps a reference to every texture and gives the checks below a pointer to compare
    // with. The task_0x names are the slots that get replaced, the other three the icons put into
    // them.
    for (const char* name : {"task_00.png", "task_01.png", "task_02.png", "xp.png", "coin.png", "cash.png"}) {
        pictures[name] = AddTexture(name);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The row before ends with its task panel still open, so the stack is emptied before the
        // quest manager that owns the panel's entry is destroyed.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        QuestManager::DestroyInstance();
        // Loaded again for every row, as rewards and giver belong to the quest row. The quest is
        // thus "Q0" each time.
        LoadQuests({{{3, 10, 100, 0, ""}, {4, 20, 50, 0, ""}}}, c.rewards, c.giver);
        for (int slot = 0; slot < 3; ++slot) {
            ASSERT_NE(TaskBitmap(slot), nullptr);
            // The movie stays loaded across the rows and its bitmaps keep what they showed last.
            // Without the reset an icon of the row before could pass for this row's.
            TaskBitmap(slot)->shown = nullptr;
        }
        PushTownScreen();
        Profile()->SetCash(1000);
        Profile()->SetCoins(0);
        // The first task is already at its target of 10, so skipping the second is enough to
        // complete the quest.
        QuestEntry* entry = Activate("Q0", {10, 0});
        GS_Quest* tasks = Open(entry, GS_Quest::kModeTasks);
        Settle();
        TownTraceCatcher trace;
        Tap(std::string(kTask2) + ".btn_skip_task");
        EXPECT_TRUE(entry->completed);
        // The second task has no progress and costs its full 50, and the cash reward comes on top:
        // the first row ends with 1000 - 50 + 3 = 953.
        EXPECT_EQ(Profile()->GetCash(), 1000 - 50 + c.rewards[2]);
        EXPECT_EQ(Profile()->GetCoins(), c.rewards[1]);
        // The done panel comes up over the task panel.
        Stack()->Update(16);
        auto* done = dynamic_cast<GS_Quest*>(Stack()->GetCurrentState());
        ASSERT_NE(done, nullptr);
        // The done panel is a popup of its own with the same entry. The task panel stays on the
        // stack beneath it, which the end of the row depends on.
        EXPECT_NE(done, tasks);
        EXPECT_EQ(done->GetMode(), GS_Quest::kModeDone);
        EXPECT_EQ(done->GetEntry(), entry);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_quest_complete"), 1);
        EXPECT_TRUE(Visible("mc_quest.mc_done"));
        EXPECT_EQ(Text(std::string(kDoneAnim) + ".tf_Title"), "House Warming");
        EXPECT_EQ(Text(std::string(kDoneAnim) + ".tf_Done"), "Well done");
        EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, (std::string(kDoneAnim) + ".mc_portraits").c_str()),
                  c.giver == 1 ? 5 : 3);
        // The task panel showed the giver too; the done panel's is the last.
        const std::vector<std::string> shown = trace.Starting("DialogVehicleManager::Show ");
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), std::string("DialogVehicleManager::Show ") + (c.giver == 1 ? "BRUNDT" : "KORVALE") +
                                    " 0 0 50 80 1 1 0");
        // Text is compared for the first two lines, while the loop below checks the icons of all
        // three slots.
        for (int k = 0; k < 2; ++k) {
            const std::string clip = std::string(kDoneAnim) + ".tf_Reward_" + std::to_string(k + 1);
            EXPECT_EQ(Text(clip), c.texts[static_cast<size_t>(k)]) << clip;
            EXPECT_EQ(Text(clip + "_shadow"), c.texts[static_cast<size_t>(k)]) << clip;
        }
        for (int slot = 0; slot < 3; ++slot) {
            const size_t at = static_cast<size_t>(slot);
            // Slots beyond the row's icons must show nothing: with cash alone, slot 0 holds
            // cash.png and slots 1 and 2 expect null.
            tessel::video::ITexture* expected = at < c.icons.size() ? pictures[c.icons[at]].get() : nullptr;
            EXPECT_EQ(TaskBitmap(slot)->shown, expected) << slot;
        }

        // Its OK closes it; the task panel below shows again with both
        // tasks done.
        Settle();
        Tap(std::string(kDoneAnim) + ".btn_ok");
        Stack()->Update(16);
        // One state was removed and not both, so the pointer from the first Open is current again.
        EXPECT_EQ(Stack()->GetCurrentState(), tasks);
        EXPECT_TRUE(Visible("mc_quest"));
        EXPECT_TRUE(Visible("mc_quest.mc_tasks"));
        EXPECT_FALSE(Visible(std::string(kTask1) + ".btn_skip_task"));
        EXPECT_FALSE(Visible(std::string(kTask2) + ".btn_skip_task"));
    }
}

TEST_F(QuestPopupTest, TheDoneOkEndsTheTutorialsQuestLesson)
{
    LoadQuests({{{3, 10, 100, 0, ""}}});
    PushTownScreen();
    QuestEntry* entry = Activate("Q0", {10, 0});
    // Set just before the panel opens, so that it is the done panel's OK that meets step 48 and
    // moves it to 58.
    TutorialManager::GetInstance()->SetStep(48);
    Open(entry, GS_Quest::kModeDone);
    Settle();
    Tap(std::string(kDoneAnim) + ".btn_ok");
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 58);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetState(1), nullptr);
}

// The tutorial's quest lesson: the book's resume and the intro's OK each
// raise the sub-step, and the task panel's close ends the lesson with the
// first quest icon enabled again.
TEST_F(QuestPopupTest, TheQuestLessonFollowsTheBooksButtons)
{
    LoadQuests({{{3, 10, 100, 0, ""}}});
    PushTownScreen();
    QuestEntry* entry = Activate("Q0", {0, 0});
    TutorialManager* tutorial = TutorialManager::GetInstance();
    tutorial->SetStep(34);
    const std::string icon = "mc_quest_icons.btn_quest1";
    // The icon is disabled by hand, so that finding it enabled at the end shows that closing the
    // book did it.
    Flash()->GetCharacterHandle(kMovie, icon.c_str()).setMember(swfcore::String("disabled"), swfcore::ASValue(true));
    Open(entry, GS_Quest::kModeIntro);
    EXPECT_EQ(tutorial->GetSubStep(), 1);
    Settle();
    Tap("mc_quest.mc_intro.mc_intro_anim.btn_ok");
    // The OK raised it; the script's own next sub-step follows in the frame
    // after.
    EXPECT_EQ(tutorial->GetSubStep(), 3);
    EXPECT_TRUE(Visible("mc_quest.mc_tasks"));
    EXPECT_FALSE(Visible(std::string(kTask1) + ".btn_goto")) << "no go-to in the lesson";
    Settle();
    Tap("mc_quest.mc_tasks.mc_tasks_anim.btn_close");
    // Closing the task panel moves the tutorial on from step 34 to 43. The OK of the introduction
    // left the step alone and raised only the sub-step.
    EXPECT_EQ(tutorial->GetStep(), 43);
    EXPECT_EQ(kitmovie::HostedMovies::Member(kMovie, icon.c_str(), "disabled"), "false");
    EXPECT_FALSE(Visible("mc_quest"));
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetState(1), nullptr);
}

// A quest icon tapped while the book is open shows that quest: its
// introduction once, then its tasks.
TEST_F(QuestPopupTest, TheQuestIconsSwitchTheOpenBook)
{
    LoadQuests({{{3, 10, 100, 0, ""}}, {{3, 20, 100, 0, ""}}});
    PushTownScreen();
    // The two quests differ in progress and target, so "4/10" and "6/20" tell which one the book
    // shows.
    QuestEntry* first = Activate("Q0", {4, 0});
    QuestEntry* second = Activate("Q1", {6, 0});
    // The first quest counts as introduced and goes straight to its tasks. The second keeps its
    // pending introduction, which its first tap has to use up.
    first->introPending = false;
    second->isNew = true;
    // The town shows its icon bar.
    Flash()->SetVisible(kMovie, "mc_quest_icons", true);
    GS_Quest* popup = Open(first, GS_Quest::kModeTasks);
    Settle();
    Tap("mc_quest_icons.btn_quest2");
    // The open popup takes the other entry. No new state is pushed, so `popup` stays the one to
    // ask throughout the test.
    EXPECT_EQ(popup->GetEntry(), second);
    EXPECT_EQ(popup->GetMode(), GS_Quest::kModeIntro);
    EXPECT_TRUE(Visible("mc_quest.mc_intro"));
    EXPECT_FALSE(second->isNew);
    // Showing the introduction clears both flags and saves the quests, so it doesn't come up again
    // for this quest.
    EXPECT_FALSE(second->introPending);
    EXPECT_TRUE(m_folder.Has(QuestManager::kSaveFileName));
    EXPECT_FALSE(Visible("mc_quest_icons.btn_quest2.mc_icon.mc_new"));

    Tap("mc_quest_icons.btn_quest1");
    EXPECT_EQ(popup->GetEntry(), first);
    EXPECT_EQ(popup->GetMode(), GS_Quest::kModeTasks);
    EXPECT_EQ(Text(std::string(kTask1) + ".tf_progress"), "4/10");
    Tap("mc_quest_icons.btn_quest2");
    EXPECT_EQ(popup->GetMode(), GS_Quest::kModeTasks) << "the introduction shows once";
    EXPECT_EQ(Text(std::string(kTask1) + ".tf_progress"), "6/20");
}

// The town builder under the book, with an empty building slot, a
// decoration slot and an open expansion.
class QuestGoToTest : public QuestPopupTest {
protected:
    void TearDown() override
    {
        // The builder and its states are destroyed before the fleet, and the fleet before the base
        // teardown removes the scene. The base clears the stack again, which by then is empty.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        TrackNPCFleet::DestroyInstance();
        QuestPopupTest::TearDown();
    }
    // The builder pushed over a plain screen, made and resumed.
    GS_TownTycoon* PushTown()
    {
        PushTownScreen();
        auto* town = new GS_TownTycoon();
        // The stack takes over the builder. The update passes 16 ms, unlike the 0 used for the
        // plain screen, to give the builder a first frame.
        Stack()->PushState(town);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), town);
        return town;
    }
    static TycoonObject* Put(const char* name, const tessel::core::vector3df& grid)
    {
        // The object manager owns the new object and the returned pointer is only for checking. It
        // ends when the manager is destroyed at the start of the next row.
        return TycoonObjectManager::GetInstance()->AddObject(std::make_unique<TycoonObject>(name, grid, 0u));
    }
};

TEST_F(QuestGoToTest, TheGoToLeavesARequestThatTheBuilderActsOnInItsNextFrame)
{
    struct Case {
        const char* what;
        TaskRow task;
        int32_t step;
        // The three flags name the request each row must leave in the user data. The last row
        // leaves none, since its object has no template to take a slot type from.
        bool garage;
        bool expansion;
        bool slot;
        int32_t stepAfter;
    };
    const Case cases[] = {
        {"the garage", {7, 1, 10, 7, ""}, 61, true, false, false, 61},
        {"the nearest expansion", {5, 1, 10, 5, ""}, 61, false, true, false, 61},
        {"the expansion lesson", {5, 1, 10, 5, ""}, 49, false, true, false, 50},
        {"the nearest empty slot of the object's type", {8, 1, 10, 1, "BDG_MOTEL"}, 61, false, false, true, 61},
        {"an object that is no element template", {8, 1, 10, 1, "BDG_NOWHERE"}, 61, false, false, false, 61},
    };
    std::vector<std::vector<TaskRow>> quests;
    for (const Case& c : cases) {
        quests.push_back({c.task});
    }
    LoadQuests(quests);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        // Removes the slots placed by the row before, once the builder that worked with them is
        // gone.
        TycoonObjectManager::DestroyInstance();
        // One quest at a time: the icon bar of more lies over the first
        // task's buttons.
        QuestManager::DestroyInstance();
        // The builder comes up at step 61 for every row. The row's own step is set after that,
        // just before the book opens, so that it affects the book alone.
        TutorialManager::GetInstance()->SetStep(61);
        GS_TownTycoon* town = PushTown();
        // The builder gives the player every available quest as it comes
        // up: only this row's is wanted.
        QuestManager::GetInstance()->Clear();
        // One slot of each type is placed, so the search has to go by type: SLOT_BDG has the 2 of
        // BDG_MOTEL, SLOT_DECO has 4.
        ASSERT_NE(Put("SLOT_DECO", tessel::core::vector3df(10.0f, 0.0f, 10.0f)), nullptr);
        ASSERT_NE(Put("SLOT_BDG", tessel::core::vector3df(30.0f, 0.0f, 10.0f)), nullptr);
        QuestEntry* entry = Activate("Q" + std::to_string(i), {0, 0});
        TutorialManager::GetInstance()->SetStep(c.step);
        GS_Quest* popup = Open(entry, GS_Quest::kModeTasks);
        ASSERT_TRUE(Visible(std::string(kTask1) + ".btn_goto"));
        Settle();
        TownTraceCatcher trace;
        // No frame after the tap. The builder takes and clears the requests in its next frame, so
        // they can only be read before it.
        Tap(std::string(kTask1) + ".btn_goto", false);
        EXPECT_TRUE(popup->IsClosing());
        EXPECT_FALSE(Visible("mc_quest"));
        EXPECT_EQ(Data()->m_GoToGarageRequest, c.garage);
        EXPECT_EQ(Data()->m_FocusExpansionRequest, c.expansion);
        EXPECT_EQ(Data()->m_FocusFreeSlotRequest, c.slot);
        if (c.slot) {
            EXPECT_EQ(Data()->m_FocusFreeSlotType, 2);
        }
        // The message is expected once, for a go-to of kind 1 whose object isn't in the templates,
        // which is the BDG_NOWHERE row. The other rows must not log it.
        EXPECT_EQ(trace.Count("GS_Quest: the task \"T" + std::to_string(i) + "_1\" names no element template \"" +
                              c.task.object + "\""),
                  c.task.goToKind == 1 && !c.slot ? 1 : 0);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), c.stepAfter);

        // The book goes and the builder takes the requests in the same
        // frame, its first since the book came up.
        TutorialManager::GetInstance()->SetStep(61);
        Stack()->Update(16);
        EXPECT_FALSE(Data()->m_GoToGarageRequest);
        EXPECT_FALSE(Data()->m_FocusExpansionRequest);
        EXPECT_FALSE(Data()->m_FocusFreeSlotRequest);
        if (c.garage) {
            auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeGarage);
            // The garage row ends under a loading screen, so the builder isn't current and the
            // checks on its selection don't apply. The next row clears the stack.
            continue;
        }
        EXPECT_EQ(Stack()->GetCurrentState(), town);
        // The builder keeps its map: an earlier row's slot may come back
        // in its place.
        const TycoonObject* selected = town->GetSelectedObject();
        // The slot request ends with SLOT_BDG selected. The other rows expect no selection, which
        // the empty name stands for.
        EXPECT_EQ(selected != nullptr ? selected->GetTemplateName() : "", c.slot ? "SLOT_BDG" : "");
    }
}

}  // namespace questpopuptest
