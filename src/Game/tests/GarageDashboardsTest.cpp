// The garage's dashboards over the kit's "garage.swf", without the garage's
// scene: the mode machine's requests and transitions, the titles, the
// buttons a pause takes and a resume gives back, the movies the garage's
// end unloads, the tutorial's hold on the buttons, the notification popup,
// the home and upgrade buttons and the tutorial's way out through the back
// button.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_GarageNotification.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "zkf/core/Assert.h"

namespace garagedashboardstest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_GarageMode::kMovie;
constexpr const char* kTownMovie = "tycoon.swf";
constexpr const char* kHome = "home_container.btn_home";
constexpr const char* kBack = "back_container.btn_back";
// The movies the fixture loads.
constexpr size_t kMovieCount = 6;

// A screen that is no builder.
class PlainState : public GS_StateBase {};

// The assertion reports made while it lives.
struct ReportCatcher {
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        static_cast<ReportCatcher*>(user)->reports.push_back({report.file, report.line});
        return zkf::ASSERT_CONTINUE;
    }
    struct Report {
        std::string file;
        int line;
    };
    std::vector<Report> reports;
};

// Counts the taps a button lets through to its listeners.
void CountTap(swfcore::NativeEventCall& call)
{
    ++*reinterpret_cast<int*>(call.userData);
}

// The kit's garage movies, the town's and the status bar on the UI host; a
// catalogue of three vehicles of which the player owns two, "KORVALE"
// selected.
class GarageDashboardsTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{kMovie, "garage_upgrade.swf", "garage_notifications.swf", "stickers.swf",
                                               kTownMovie, PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nBRUNDT,900\nHASK,950\nKORVALE,1000\n");
        for (const char* id : {"KORVALE", "HASK"}) {
            Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(id));
        }
        Profile()->SelectCar("KORVALE");
        Data()->GetCarLists(true);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Member(const char* clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip, member);
    }
    static int32_t Listeners(const char* clip, const char* event)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        swfcore::Character* character = handle.getCharacter();
        return character != nullptr ? character->getListenerCount(swfcore::String(event), false) : -1;
    }

    // The garage made current over `below` (the town builder when null):
    // the push binds and resumes its dashboards.
    GS_GarageMode* Open(GS_StateBase* below = nullptr)
    {
        // A garage that went before took its movies with it.
        if (Flash()->GetDrawOrder().size() < kMovieCount) {
            m_movies->Reload();
            PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        }
        // The town builder stands on the town map, current (no save file,
        // no starting layout: current and empty): home goes back to it.
        if (below == nullptr) {
            TycoonMapManager::GetInstance()->LoadMapStart("map_town");
        }
        Stack()->PushState(below != nullptr ? below : new GS_TownTycoon());
        Stack()->Update(16);
        auto* garage = new GS_GarageMode();
        Stack()->PushState(garage);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        return garage;
    }
    // A frame of the movies, then of the dashboards.
    static void Frame(GS_GarageMode* garage)
    {
        Flash()->Update(33);
        garage->UpdateDashboards(33.0f);
    }
    // Frames until a dashboard stands open with no transition left; the
    // modes gone through, the first one included.
    static std::vector<int32_t> Settle(GS_GarageMode* garage)
    {
        std::vector<int32_t> modes{garage->GetMode()};
        const auto open = [garage] {
            const int32_t mode = garage->GetMode();
            const bool openMode = mode == GS_GarageMode::kSelectOpen || mode == GS_GarageMode::kCostumesOpen ||
                                  mode == GS_GarageMode::kUpgradesOpen;
            return openMode && !garage->GetSegment().IsActive();
        };
        for (int frame = 0; frame < 200 && !open(); ++frame) {
            Frame(garage);
            if (garage->GetMode() != modes.back()) {
                modes.push_back(garage->GetMode());
            }
        }
        EXPECT_TRUE(open()) << garage->GetMode();
        return modes;
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor.
    static void Tap(const char* clip, const char* movieName = kMovie)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(movieName, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            CFlashFX* movie = Flash()->GetMovie(movieName);
            ASSERT_NE(movie, nullptr);
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(movie, cursor.x, cursor.y);
            movie->updateCursor(cursor, 0);
        }
    }
    // A running upgrade of the selected vehicle whose time is up: the next
    // timer check finishes it (timer 0).
    static double& UpgradeTimer() { return Profile()->GetOwnedCar("KORVALE")->upgradeTimers[0]; }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// Create finds every clip of the movie, labels the buttons, sets the list's
// options, shows the information and the title, leaves the costumes button
// disabled and starts the selection's opening.
TEST_F(GarageDashboardsTest, BindingFindsEveryClipAndLabelsTheButtons)
{
    GS_GarageMode* garage = Open();
    for (int32_t clip = 0; clip < GS_GarageMode::kClipCount; ++clip) {
        EXPECT_TRUE(garage->GetClip(static_cast<GS_GarageMode::Clip>(clip)).isValid())
            << GS_GarageMode::kClipPaths[clip];
    }
    struct Row {
        const char* clip;
        const char* member;
        const char* value;
    };
    const Row rows[] = {
        {"locked_buttons.btn_buy.tf_title", "text", "BUY"},    {"locked_buttons.btn_collect", "label", "collect"},
        {"unlocked_buttons.btn_upgrade", "label", "upgrade"},  {"unlocked_buttons.btn_costumes", "label", "costumes"},
        {"upgrade_dash.btn_tires", "label", "handling"},       {"upgrade_dash.btn_engine", "label", "speed"},
        {"upgrade_dash.btn_shifts", "label", "acceleration"},  {"upgrade_dash.btn_nitro", "label", "boost"},
        {"car_select.list", "alwaysForceFullRefresh", "true"}, {"car_select.list", "useElasticBounds", "true"},
        {"car_select.list", "useMotionBlur", "true"},          {"car_select.list", "alwaysSnapToNearest", "true"},
        {"unlocked_buttons.btn_costumes", "disabled", "true"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Member(row.clip, row.member), row.value) << row.clip << " " << row.member;
    }
    for (const char* clip : {"car_info", "tf_title", "car_select", "tf_title_number"}) {
        EXPECT_TRUE(Flash()->IsVisible(kMovie, clip)) << clip;
    }
    EXPECT_FALSE(Flash()->IsVisible(kMovie, "main_dash"));
    EXPECT_FALSE(Flash()->IsVisible(kMovie, "upgrade_dash"));
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
    EXPECT_EQ(garage->GetMode(), GS_GarageMode::kSelectOpening);
    EXPECT_EQ(garage->GetPendingMode(), -1);
}

// The vehicle on display is not owned here (no scene chose one), so the
// selection opens with the locked set; the owned set comes with a request
// for 13.
TEST_F(GarageDashboardsTest, RequestsPlayTheirTransitionsInTurn)
{
    struct Case {
        const char* name;
        bool settleFirst;
        std::vector<int32_t> before;
        int32_t request;
        int32_t mode;
        int32_t pending;
        bool timersChecked;
        std::vector<int32_t> modes;
        bool lockedShown;
    };
    const Case cases[] = {
        {"the current mode", true, {}, 4, 4, -1, false, {4}, true},
        {"14 while the owned set shows", true, {13}, 14, 12, 14, true, {12, 14, 4}, true},
        {"13 while the owned set shows", true, {13}, 13, 13, 4, true, {13, 4}, false},
        {"13 once the locked set opened", true, {14}, 13, 15, 13, true, {15, 13, 4}, false},
        {"10 while a transition plays", false, {}, 10, 3, 9, true, {3, 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS_GarageMode* garage = Open();
        ASSERT_EQ(garage->GetMode(), GS_GarageMode::kSelectOpening);
        if (c.settleFirst) {
            Settle(garage);
        } else {
            ASSERT_TRUE(garage->GetSegment().IsPlaying());
        }
        for (int32_t mode : c.before) {
            garage->RequestMode(mode);
            Settle(garage);
        }
        UpgradeTimer() = 1.0;
        garage->RequestMode(c.request);
        EXPECT_EQ(garage->GetMode(), c.mode);
        EXPECT_EQ(garage->GetPendingMode(), c.pending);
        EXPECT_EQ(UpgradeTimer(), c.timersChecked ? 0.0 : 1.0);
        Profile()->ClearNotifications();
        EXPECT_EQ(Settle(garage), c.modes);
        EXPECT_EQ(garage->IsLockedContentShown(), c.lockedShown);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// From the selection to the upgrades, back, to the costumes and back: each
// dashboard closes before the next opens, the titles follow, the back button
// listens only where it shows and the home button only in the selection.
TEST_F(GarageDashboardsTest, TheDashboardsOpenInTurnWithTheirTitlesAndButtons)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    EXPECT_EQ(Member("tf_title", "text"), "Cars unlocked");
    EXPECT_EQ(Member("tf_title_number", "text"), "2/3");
    struct Step {
        int32_t request;
        std::vector<int32_t> modes;
        const char* title;
        bool backListens;
    };
    const Step steps[] = {
        {10, {5, 9, 10}, "Upgrades", true},
        {4, {11, 3, 4}, "Cars unlocked", false},
        {7, {5, 6, 7}, "Costumes", true},
        {4, {8, 3, 4}, "Cars unlocked", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.request);
        garage->RequestMode(step.request);
        EXPECT_EQ(Settle(garage), step.modes);
        EXPECT_EQ(Member("tf_title", "text"), step.title);
        EXPECT_EQ(Listeners(kBack, "tap"), step.backListens ? 1 : 0);
        EXPECT_EQ(Listeners(kHome, "tap"), step.backListens ? 0 : 1);
        EXPECT_EQ(Listeners("upgrade_dash.btn_engine", "tap"), step.request == 10 ? 1 : 0);
    }
}

// A closing dashboard with no valid mode to go to starts the selection
// afresh.
TEST_F(GarageDashboardsTest, AClosingWithNoModeToGoToResetsTheDashboards)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    garage->RequestMode(10);
    Settle(garage);
    garage->RequestMode(4);
    ASSERT_EQ(garage->GetMode(), GS_GarageMode::kUpgradesClosing);
    garage->RequestMode(42);
    EXPECT_EQ(garage->GetPendingMode(), 42);
    Frame(garage);
    EXPECT_EQ(garage->GetMode(), GS_GarageMode::kSelectOpening);
    EXPECT_EQ(garage->GetPendingMode(), -1);
    EXPECT_EQ(Settle(garage).back(), GS_GarageMode::kSelectOpen);
}

// A pause disables every purchase and the costumes button; a resume gives
// back only the four vehicle buttons. The stage's click listener lives
// between them.
TEST_F(GarageDashboardsTest, APauseTakesTheButtonsAndAResumeGivesBackTheVehicleOnes)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    struct Row {
        const char* button;
        bool disabledAfterResume;
    };
    const Row rows[] = {
        {"unlocked_buttons.btn_upgrade", false}, {"locked_buttons.btn_buy", false},
        {"video_button.btn_video", false},       {"locked_buttons.btn_collect", false},
        {"unlocked_buttons.btn_costumes", true}, {"upgrade_display.anim.btn_buy", true},
    };
    EXPECT_EQ(Listeners("stage", "click"), 1);
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    EXPECT_EQ(Listeners("stage", "click"), 0);
    for (const Row& row : rows) {
        EXPECT_EQ(Member(row.button, "disabled"), "true") << row.button;
    }
    Stack()->PopState();
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), garage);
    EXPECT_EQ(Listeners("stage", "click"), 1);
    for (const Row& row : rows) {
        EXPECT_EQ(Member(row.button, "disabled"), row.disabledAfterResume ? "true" : "false") << row.button;
    }
}

// The garage's end: over a builder only the garage's own movies go; over
// anything else the assertion is reported and every movie goes.
TEST_F(GarageDashboardsTest, ClosingUnloadsTheGaragesMoviesOverABuilderAndAllOtherwise)
{
    struct Case {
        const char* name;
        bool builder;
        std::set<std::string> left;
        size_t reports;
    };
    const Case cases[] = {
        {"over the town builder", true, {"stickers.swf", kTownMovie, PlayerHUD::kMovie}, 0},
        {"over another screen", false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GS_GarageMode* garage = Open(c.builder ? nullptr : new PlainState());
        Settle(garage);
        ReportCatcher catcher;
        Stack()->PopState();
        Stack()->Update(16);
        const std::vector<std::string>& order = Flash()->GetDrawOrder();
        EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), c.left);
        ASSERT_EQ(catcher.reports.size(), c.reports);
        if (c.reports > 0) {
            EXPECT_EQ(catcher.reports[0].file, "GS_GarageMode");
            EXPECT_EQ(catcher.reports[0].line, 1497);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// The tutorial's hold: every button disabled, the preview's too, then the
// one it points at given back; a tap reaches only that one.
TEST_F(GarageDashboardsTest, DisablingAllThenEnablingTheHomeButtonLeavesOnlyItTappable)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    garage->DisableAllButtons();
    garage->EnableOnly(kHome);
    const char* const buttons[] = {kHome,
                                   "unlocked_buttons.btn_upgrade",
                                   "unlocked_buttons.btn_costumes",
                                   "locked_buttons.btn_buy",
                                   "locked_buttons.btn_collect",
                                   "video_button.btn_video",
                                   "upgrade_dash.btn_tires",
                                   "upgrade_dash.btn_engine",
                                   "upgrade_dash.btn_shifts",
                                   "upgrade_dash.btn_nitro",
                                   "upgrade_display.anim.btn_buy",
                                   kBack,
                                   "stats_preview.anim.btn_open",
                                   "stats_preview.anim.preview.btn_close"};
    for (const char* button : buttons) {
        EXPECT_EQ(Member(button, "disabled"), button == kHome ? "false" : "true") << button;
    }
    // Both show in the selection of a locked vehicle.
    int homeTaps = 0;
    int buyTaps = 0;
    Flash()
        ->GetCharacterHandle(kMovie, kHome)
        .addEventListener("tap", &CountTap, reinterpret_cast<uintptr_t>(&homeTaps), false, 0);
    Flash()
        ->GetCharacterHandle(kMovie, "locked_buttons.btn_buy")
        .addEventListener("tap", &CountTap, reinterpret_cast<uintptr_t>(&buyTaps), false, 0);
    Tap("locked_buttons.btn_buy");
    Tap(kHome);
    EXPECT_EQ(buyTaps, 0);
    EXPECT_EQ(homeTaps, 1);
}

// Each pending notification gets its popup, one at a time, while the garage
// is on top; under another screen the garage pushes none. Each popup stays
// until its close button is tapped.
TEST_F(GarageDashboardsTest, PendingNotificationsPushTheirPopupsWhileTheGarageIsOnTop)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    for (const char* id : {"KORVALE", "HASK"}) {
        UserData::Notification notification;
        notification.vehicleId = id;
        Profile()->PushNotification(notification);
    }
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    garage->UpdateDashboards(16.0f);
    EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    // Back on top, the garage's resume runs an update, whose check pushes
    // the first popup at once.
    Stack()->PopState();
    Stack()->Update(16);
    int popups = 0;
    ZKLegacy::System::gxGameState* previous = garage;
    for (int frame = 0; frame < 20; ++frame) {
        ZKLegacy::System::gxGameState* current = Stack()->GetCurrentState();
        if (current != previous && current != garage) {
            EXPECT_TRUE(current->IsType(GS_GarageNotification::kTypeId));
            ++popups;
        }
        previous = current;
        if (current != garage && current->IsType(GS_GarageNotification::kTypeId)) {
            Flash()->Update(33);
            Tap("popup.anim.btn_close", GS_GarageNotification::kMovie);
        }
        if (current == garage && Profile()->GetNotificationCount() > 0) {
            // Twice in a frame still pushes one.
            garage->UpdateDashboards(16.0f);
            garage->UpdateDashboards(16.0f);
            EXPECT_EQ(Stack()->GetPendingPushCount(), 1);
        }
        Stack()->Update(16);
    }
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(Profile()->GetNotificationCount(), 0);
    EXPECT_EQ(Stack()->GetCurrentState(), garage);
}

// Home goes back to the builder behind the clouds, at the tutorial's step 16
// on to step 18, elsewhere leaving the step as it is.
TEST_F(GarageDashboardsTest, TheHomeButtonPopsTheGarageAndOpensTheBuildersClouds)
{
    struct Case {
        int32_t step;
        int32_t stepAfter;
    };
    const Case cases[] = {{61, 61}, {16, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        auto* town = new GS_TownTycoon();
        GS_GarageMode* garage = Open(town);
        Settle(garage);
        TutorialManager::GetInstance()->SetStep(c.step);
        ReportCatcher noTownMap;
        Tap(kHome);
        EXPECT_TRUE(town->m_CloudsOutPending);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), c.stepAfter);
        Stack()->Update(16);
        // The town may put its tutorial's dialogue over itself.
        EXPECT_EQ(Stack()->GetState(0), town);
        EXPECT_FALSE(Stack()->GetCurrentState()->IsType(GS_GarageMode::kTypeId));
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// The upgrade button opens the upgrades dashboard once the selection has
// closed; at the tutorial's step 44 it also counts for the tutorial.
TEST_F(GarageDashboardsTest, TheUpgradeButtonOpensTheUpgradesAndCountsForTheTutorial)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    garage->RequestMode(GS_GarageMode::kUnlockedButtonsOpening);
    Settle(garage);
    TutorialManager* tutorial = TutorialManager::GetInstance();
    tutorial->SetStep(44);
    const int32_t subStep = tutorial->GetSubStep();
    Tap("unlocked_buttons.btn_upgrade");
    EXPECT_EQ(tutorial->GetSubStep(), subStep + 1);
    EXPECT_EQ(garage->GetMode(), GS_GarageMode::kSelectClosing);
    EXPECT_EQ(garage->GetPendingMode(), GS_GarageMode::kUpgradesOpening);
    EXPECT_EQ(Settle(garage), (std::vector<int32_t>{5, 9, 10}));
}

// At the tutorial's step 47 the back button leaves the garage for the town:
// step 48, the pointing hand hidden, and a loading of the town in place of
// the whole stack.
TEST_F(GarageDashboardsTest, TheBackButtonAtTheTutorialsExitReplacesTheStackWithALoading)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    garage->RequestMode(GS_GarageMode::kUpgradesOpen);
    Settle(garage);
    TutorialManager::GetInstance()->SetStep(47);
    // The tutorial's hints, with its pointing hand on the button.
    ASSERT_NE(Flash()->LoadMovie(TutorialManager::kMovie, 1, 0), nullptr);
    Flash()->Update(0);
    Flash()->SetVisible(TutorialManager::kMovie, TutorialManager::kPointerClip, true);
    ASSERT_TRUE(Flash()->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip));
    Tap(kBack);
    EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), 48);
    EXPECT_FALSE(Flash()->IsVisible(TutorialManager::kMovie, TutorialManager::kPointerClip));
    EXPECT_EQ(Stack()->GetStateIndex(), 0);
    auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeReturnToTown);
    // The tap's own movie outlives it, hidden and deaf, for the loading to
    // unload.
    const CFlashFX* movie = Flash()->GetMovie(kMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->IsVisible());
    EXPECT_FALSE(movie->IsInputActive());
}

}  // namespace garagedashboardstest
