// The garage's upgrades dashboard over the kit's "garage.swf", without the
// garage's scene, on a wall clock the test sets: the panel of each category,
// the category buttons, purchases and speed-ups through the buy button, and
// an upgrade's completion in the open dashboard's update.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"

namespace garageupgradestest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_GarageMode::kMovie;
constexpr const char* kBuy = "upgrade_display.anim.btn_buy";
constexpr const char* kVehicle = "KORVALE";
// Some wall-clock second in 2026.
constexpr int64_t kNow = 850000000;

// A screen over the garage.
class CoverState : public GS_StateBase {};

int64_t sNow = kNow;
int64_t TestClock()
{
    return sNow;
}

// The vehicle's upgrades: the engine (coins, an hour) at levels 1, 9 and
// 10; the gearshift (cash, a minute) and the wheels (coins, no waiting) at
// level 1; the nitro none at level 1, so it stands at its maximum. Level 2
// of the gearshift asks for an unknown currency, of the nitro a negative
// cost.
constexpr const char* kUpgrades =
    "name,cost,currency,duration_minutes\n"
    "KORVALE_ENGINE_01,100,0,60\n"
    "KORVALE_ENGINE_09,10,0,60\n"
    "KORVALE_ENGINE_10,10,0,60\n"
    "KORVALE_GEARSHIFT_01,5,1,1\n"
    "KORVALE_GEARSHIFT_02,5,2,1\n"
    "KORVALE_WHEELS_01,50,0,0\n"
    "KORVALE_NITRO_02,-40,0,1\n";

// The garage's movies, the town's under it and the status bar; the player
// owns "KORVALE", which the garage shows.
class GarageUpgradesTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sNow = kNow;
        UserData::SetWallClock(&TestClock);
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{kMovie, "garage_upgrade.swf", "garage_notifications.swf", "stickers.swf",
                                               "tycoon.swf", "dialog_bubble.swf", PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nHASK,950\nKORVALE,1000\n");
        LoadList(DataManager::kVehicleUpgrades, "car_upgrades", kUpgrades);
        Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(kVehicle));
        Profile()->SelectCar(kVehicle);
        Data()->GetCarLists(true);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        UserData::SetWallClock(nullptr);
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Member(const char* clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip, member);
    }
    static UserData::CarRecord& Car() { return *Profile()->GetOwnedCar(kVehicle); }

    // The garage over the town builder with its upgrades dashboard open, as
    // its loading leaves it: the current vehicle chosen before the push.
    GS_GarageMode* OpenUpgrades()
    {
        Stack()->PushState(new GS_TownTycoon());
        Stack()->Update(16);
        auto* garage = new GS_GarageMode();
        int32_t next = 0;
        garage->LoadSceneStep(8, next);
        Stack()->PushState(garage);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        Settle(garage, GS_GarageMode::kSelectOpen);
        garage->RequestMode(GS_GarageMode::kUpgradesOpen);
        Settle(garage, GS_GarageMode::kUpgradesOpen);
        return garage;
    }
    // A frame of the movies, then of the dashboards.
    static void Frame(GS_GarageMode* garage)
    {
        Flash()->Update(33);
        garage->UpdateDashboards(33.0f);
    }
    static void Settle(GS_GarageMode* garage, int32_t mode)
    {
        for (int frame = 0; frame < 200 && (garage->GetMode() != mode || garage->GetSegment().IsActive()); ++frame) {
            Frame(garage);
        }
        ASSERT_EQ(garage->GetMode(), mode);
        ASSERT_FALSE(garage->GetSegment().IsActive());
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor.
    static void Tap(const char* clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            CFlashFX* movie = Flash()->GetMovie(kMovie);
            ASSERT_NE(movie, nullptr);
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(movie, cursor.x, cursor.y);
            movie->updateCursor(cursor, 0);
        }
    }
    // The popups a tap pushed come up and go again.
    static void DismissPopups(GS_GarageMode* garage)
    {
        // A frame of the garage itself would run its timer check.
        if (Stack()->GetPendingPushCount() == 0 && Stack()->GetCurrentState() == garage) {
            return;
        }
        Stack()->Update(16);
        while (Stack()->GetCurrentState() != garage && Stack()->GetStateIndex() > 1) {
            Stack()->PopState();
            Stack()->Update(16);
        }
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// Create highlights the engine and draws its panel: an idle upgrade of an
// hour waits its whole duration.
TEST_F(GarageUpgradesTest, CreateShowsTheEnginesPanel)
{
    GS_GarageMode* garage = OpenUpgrades();
    EXPECT_EQ(garage->GetSelectedCategory(), GS_GarageMode::kUpgradeEngine);
    EXPECT_EQ(Member("upgrade_dash.btn_engine", "icon"), "select");
    EXPECT_EQ(Member("upgrade_display.anim.bar.tf_title", "text"), "Speed");
    EXPECT_EQ(Member("upgrade_display.anim.tf_wait_time", "text"), "1h 0m 0s");
    EXPECT_EQ(Member("upgrade_display.anim.tf_wait_title", "text"), "Upgrade in");
}

// The panel of each category in each state: its waiting time, the bars of
// its level and the buy button's title, icon, price and availability.
TEST_F(GarageUpgradesTest, ThePanelShowsTheWaitTheBarsAndTheButtonOfEachCategory)
{
    constexpr double kIdle = -1.0;
    struct Case {
        const char* name;
        int32_t category;
        int32_t level;
        double timer;
        const char* barTitle;
        const char* wait;  // null: hidden
        int blueFrame;
        int greenFrame;
        const char* title;
        const char* icon;
        const char* label;
        bool disabled;
    };
    const Case cases[] = {
        {"an idle hour", 0, 1, kIdle, "Speed", "1h 0m 0s", 0, 1, "UPGRADE", "coins", "100", false},
        {"an hour started 3599 s ago", 0, 1, kNow - 3599.0, "Speed", "1s", 0, 1, "SPEED UP", "cash", "1", false},
        {"an hour half through", 0, 1, kNow - 1800.0, "Speed", "30m 0s", 0, 1, "SPEED UP", "cash", "5", false},
        {"an hour that is due", 0, 1, kNow - 3600.0, "Speed", "0s", 0, 1, "SPEED UP", "cash", "0", false},
        {"a complete upgrade", 0, 1, 0.0, "Speed", "0s", 0, 1, "UPGRADE", "coins", "100", false},
        {"level 9", 0, 9, kIdle, "Speed", "1h 0m 0s", 8, 9, "UPGRADE", "coins", "10", false},
        {"level 10 still has a record", 0, 10, kIdle, "Speed", "1h 0m 0s", 9, 10, "UPGRADE", "coins", "10", false},
        {"level 11 fills both bars", 0, 11, kIdle, "Speed", nullptr, 10, 10, "MAX", "coins", "    -", true},
        {"a minute for cash", 1, 1, kIdle, "Acceleration", "1m 0s", 0, 1, "UPGRADE", "cash", "5", false},
        {"no waiting", 2, 1, kIdle, "Handling", "0s", 0, 1, "UPGRADE", "coins", "50", false},
        {"no waiting, bought", 2, 1, 1.0, "Handling", "0s", 0, 1, "SPEED UP", "cash", "0", false},
        {"no record", 3, 1, kIdle, "Boost", nullptr, 0, 1, "MAX", "coins", "    -", true},
    };
    GS_GarageMode* garage = OpenUpgrades();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car().upgradeLevels[c.category] = c.level;
        Car().upgradeTimers[c.category] = c.timer;
        garage->RefreshUpgradePanel(c.category);
        EXPECT_EQ(garage->GetSelectedCategory(), c.category);
        EXPECT_EQ(Member("upgrade_display.anim.bar.tf_title", "text"), c.barTitle);
        EXPECT_EQ(Flash()->IsVisible(kMovie, "upgrade_display.anim.tf_wait_title"), c.wait != nullptr);
        EXPECT_EQ(Flash()->IsVisible(kMovie, "upgrade_display.anim.tf_wait_time"), c.wait != nullptr);
        if (c.wait != nullptr) {
            EXPECT_EQ(Member("upgrade_display.anim.tf_wait_time", "text"), c.wait);
        }
        EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, "upgrade_display.anim.bar.blue_bar"), c.blueFrame);
        EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, "upgrade_display.anim.bar.green_bar"), c.greenFrame);
        EXPECT_EQ(Member("upgrade_display.anim.btn_buy.tf_title", "text"), c.title);
        EXPECT_EQ(Member(kBuy, "icon"), c.icon);
        EXPECT_EQ(Member(kBuy, "label"), c.label);
        EXPECT_EQ(Member(kBuy, "disabled"), c.disabled ? "true" : "false");
        Car().upgradeLevels[c.category] = 1;
        Car().upgradeTimers[c.category] = kIdle;
    }
}

// The speed-up's price falls from 10 to 0 over the upgrade's time; past it
// it stays 0, and an upgrade without waiting costs nothing (it would divide
// by zero).
TEST_F(GarageUpgradesTest, TheSpeedUpCostFallsOverTheUpgradesTime)
{
    struct Case {
        const char* name;
        int32_t category;
        double timer;
        int32_t cost;
    };
    const Case cases[] = {
        {"at the start", 0, kNow, 10},
        {"one tenth in", 0, kNow - 360.0, 9},
        {"half through", 0, kNow - 1800.0, 5},
        {"due", 0, kNow - 3600.0, 0},
        {"long past", 0, kNow - 7200.0, 0},
        {"a duration of 0", 2, 1.0, 0},
        {"a duration of 0 just bought", 2, kNow, 0},
        {"no record", 3, kNow, 0},
        {"a clock set back behind the start", 0, kNow + 3600.0, 10},
    };
    GS_GarageMode* garage = OpenUpgrades();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car().upgradeTimers[c.category] = c.timer;
        garage->RefreshUpgradePanel(c.category);
        EXPECT_EQ(garage->GetSpeedUpCost(), c.cost);
        Car().upgradeTimers[c.category] = -1.0;
    }
}

// The buy button of each category in turn: what it charges, the sound or
// the help popup, the timer it leaves and whether the profile was written.
TEST_F(GarageUpgradesTest, TheBuyButtonChargesAndStartsOrSpeedsUpTheUpgrade)
{
    struct Case {
        const char* name;
        int32_t category;
        int32_t level;
        double timer;
        int32_t coins;
        int32_t cash;
        int32_t coinsAfter;
        int32_t cashAfter;
        double timerAfter;
        bool saved;
        const char* line;  // the sound or the popup; null: neither
    };
    const double idle = -1.0;
    const Case cases[] = {
        {"level 9 for coins", 0, 9, idle, 10, 3, 0, 3, kNow, true, "AuloSoundManager::Play ev_sfx_buy_coin"},
        {"level 10 cannot be bought", 0, 10, idle, 100, 3, 100, 3, idle, false, nullptr},
        {"too few coins", 0, 1, idle, 99, 500, 99, 500, idle, false, "GS_Help MESSAGE.IAP_Notenough_Coins.text 1 0"},
        {"cash", 1, 1, idle, 40, 5, 40, 0, kNow, true, "AuloSoundManager::Play ev_sfx_buy_cash"},
        {"too little cash", 1, 1, idle, 900, 4, 900, 4, idle, false, "GS_Help MESSAGE.IAP_Notenough_Cash.text 1 0"},
        {"no waiting is due at once", 2, 1, idle, 50, 0, 0, 0, 1.0, true, "AuloSoundManager::Play ev_sfx_buy_coin"},
        {"a speed-up short of cash", 0, 1, kNow, 900, 9, 900, 9, kNow, false,
         "GS_Help MESSAGE.IAP_Notenough_Cash.text 1 0"},
        {"a speed-up with the cash", 0, 1, kNow, 900, 10, 900, 0, 1.0, true, nullptr},
        {"a speed-up when due is free", 0, 1, kNow - 3600.0, 0, 0, 0, 0, 1.0, true, nullptr},
        {"a speed-up of no waiting is free", 2, 1, 1.0, 0, 0, 0, 0, 1.0, true, nullptr},
        {"an unknown currency", 1, 2, idle, 900, 900, 900, 900, idle, false, nullptr},
        {"a complete upgrade waits for its notification", 0, 1, 0.0, 900, 900, 900, 900, 0.0, false, nullptr},
        {"a negative cost", 3, 2, idle, 900, 900, 900, 900, idle, false,
         "GS_GarageMode: the Boost upgrade of KORVALE at level 2 has the negative cost -40"},
    };
    GS_GarageMode* garage = OpenUpgrades();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car().upgradeLevels[c.category] = c.level;
        Car().upgradeTimers[c.category] = c.timer;
        Profile()->SetCoins(c.coins);
        Profile()->SetCash(c.cash);
        garage->RefreshUpgradePanel(c.category);
        RemoveSave("udsf.csv");
        {
            TownTraceCatcher trace;
            Tap(kBuy);
            EXPECT_EQ(Profile()->GetCoins(), c.coinsAfter);
            EXPECT_EQ(Profile()->GetCash(), c.cashAfter);
            EXPECT_EQ(Car().upgradeTimers[c.category], c.timerAfter);
            EXPECT_EQ(Car().upgradeLevels[c.category], c.level);
            EXPECT_EQ(HasSave("udsf.csv"), c.saved);
            // The help popup names itself as it comes up.
            const bool helps = c.line != nullptr && std::string(c.line).rfind("GS_Help ", 0) == 0;
            if (helps) {
                Stack()->Update(16);
                EXPECT_TRUE(Stack()->GetCurrentState()->IsType(GS_Help::kTypeId));
            }
            DismissPopups(garage);
            const size_t sounds = trace.Starting("AuloSoundManager::Play ev_sfx_buy").size();
            const size_t popups = trace.Starting("GS_Help ").size();
            const bool report = c.line != nullptr && std::string(c.line).rfind("GS_GarageMode:", 0) == 0;
            EXPECT_EQ(sounds + popups, c.line != nullptr && !report ? 1U : 0U);
            if (c.line != nullptr) {
                EXPECT_TRUE(trace.Saw(c.line));
            }
        }
        ASSERT_EQ(Stack()->GetCurrentState(), garage);
        Car().upgradeLevels[c.category] = 1;
        Car().upgradeTimers[c.category] = -1.0;
        Profile()->ClearNotifications();
    }
}

// The tutorial's purchase steps: 44 moves to 45 and 45 to 46, bought or
// not; any other step stays.
TEST_F(GarageUpgradesTest, TheBuyButtonMovesTheTutorialsPurchaseSteps)
{
    struct Case {
        int32_t step;
        int32_t after;
    };
    const Case cases[] = {{44, 45}, {45, 46}, {46, 46}, {61, 61}};
    GS_GarageMode* garage = OpenUpgrades();
    garage->RefreshUpgradePanel(GS_GarageMode::kUpgradeEngine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Profile()->SetCoins(0);
        TutorialManager::GetInstance()->SetStep(c.step);
        Tap(kBuy);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), c.after);
        DismissPopups(garage);
    }
}

// An upgrade without waiting and a sped-up one complete in the next update
// of the open dashboard: the timer stops at 0, the notification waits and
// the panel no longer offers a speed-up.
TEST_F(GarageUpgradesTest, ADueUpgradeCompletesInTheNextUpdate)
{
    struct Case {
        const char* name;
        int32_t category;
        double timer;
        int32_t cash;
    };
    const Case cases[] = {
        {"bought without waiting", 2, -1.0, 0},
        {"sped up", 0, kNow - 60.0, 10},
    };
    GS_GarageMode* garage = OpenUpgrades();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Car().upgradeTimers[c.category] = c.timer;
        Profile()->SetCoins(1000);
        Profile()->SetCash(c.cash);
        garage->RefreshUpgradePanel(c.category);
        Tap(kBuy);
        ASSERT_EQ(Car().upgradeTimers[c.category], 1.0);
        EXPECT_EQ(Profile()->GetNotificationCount(), 0);
        // Covered, the garage keeps the notification to itself instead of
        // pushing its popup; its dashboards run all the same.
        Stack()->PushState(new CoverState());
        Stack()->Update(16);
        ASSERT_NE(Stack()->GetCurrentState(), garage);
        garage->UpdateDashboards(16.0f);
        EXPECT_EQ(Car().upgradeTimers[c.category], 0.0);
        ASSERT_EQ(Profile()->GetNotificationCount(), 1);
        const UserData::Notification notification = Profile()->PeekNotification();
        EXPECT_EQ(notification.vehicleId, kVehicle);
        EXPECT_EQ(notification.upgradeType, c.category);
        EXPECT_EQ(notification.newLevel, 2);
        EXPECT_EQ(Member("upgrade_display.anim.btn_buy.tf_title", "text"), "UPGRADE");
        // The completed timer no longer counts.
        garage->UpdateDashboards(16.0f);
        EXPECT_EQ(garage->GetLastRemainingSeconds(), 0);
        EXPECT_EQ(Profile()->GetNotificationCount(), 1);
        Profile()->ClearNotifications();
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), garage);
        Car().upgradeTimers[c.category] = -1.0;
    }
}

// While an upgrade runs, each new second redraws the panel; the same second
// leaves it alone.
TEST_F(GarageUpgradesTest, ARunningUpgradeRedrawsThePanelEachSecond)
{
    GS_GarageMode* garage = OpenUpgrades();
    Car().upgradeTimers[0] = kNow - 10.0;
    garage->UpdateDashboards(16.0f);
    EXPECT_EQ(garage->GetLastRemainingSeconds(), 3590);
    EXPECT_EQ(Member("upgrade_display.anim.tf_wait_time", "text"), "59m 50s");
    Flash()->SetText(kMovie, "upgrade_display.anim.tf_wait_time", "same second");
    garage->UpdateDashboards(16.0f);
    EXPECT_EQ(Member("upgrade_display.anim.tf_wait_time", "text"), "same second");
    sNow = kNow + 1;
    garage->UpdateDashboards(16.0f);
    EXPECT_EQ(garage->GetLastRemainingSeconds(), 3589);
    EXPECT_EQ(Member("upgrade_display.anim.tf_wait_time", "text"), "59m 49s");
    EXPECT_EQ(Profile()->GetNotificationCount(), 0);
}

// A category button highlights itself and shows its panel under its
// localised title; the selected one changes nothing.
TEST_F(GarageUpgradesTest, TappingACategoryHighlightsItAndTheSelectedOneChangesNothing)
{
    const GameStringTable strings(m_folder, m_game,
                                  "MENU_HUD.Garage_Upgrades_engine.text\tEngine\n"
                                  "MENU_HUD.Garage_Upgrades_shifts.text\tGearbox\n"
                                  "MENU_HUD.Garage_Upgrades_nitro.text\tNitro\n");
    GS_GarageMode* garage = OpenUpgrades();
    EXPECT_EQ(Member("upgrade_display.anim.tf_title", "text"), "Engine");
    Tap("upgrade_dash.btn_shifts");
    EXPECT_EQ(garage->GetSelectedCategory(), GS_GarageMode::kUpgradeShifts);
    EXPECT_EQ(Member("upgrade_display.anim.tf_title", "text"), "Gearbox");
    EXPECT_EQ(Member("upgrade_dash.btn_shifts", "icon"), "select");
    EXPECT_EQ(Member("upgrade_dash.btn_engine", "icon"), "deselect");
    EXPECT_EQ(Member("upgrade_display.anim.bar.tf_title", "text"), "Acceleration");
    EXPECT_EQ(Member(kBuy, "icon"), "cash");

    Flash()->SetText(kMovie, "upgrade_display.anim.bar.tf_title", "untouched");
    Tap("upgrade_dash.btn_shifts");
    EXPECT_EQ(garage->GetSelectedCategory(), GS_GarageMode::kUpgradeShifts);
    EXPECT_EQ(Member("upgrade_display.anim.bar.tf_title", "text"), "untouched");
    EXPECT_EQ(Member("upgrade_dash.btn_shifts", "icon"), "select");

    Tap("upgrade_dash.btn_nitro");
    EXPECT_EQ(garage->GetSelectedCategory(), GS_GarageMode::kUpgradeNitro);
    EXPECT_EQ(Member("upgrade_dash.btn_shifts", "icon"), "deselect");
    EXPECT_EQ(Member("upgrade_dash.btn_nitro", "icon"), "select");
    EXPECT_EQ(Member("upgrade_display.anim.tf_title", "text"), "Nitro");
    EXPECT_EQ(Member("upgrade_display.anim.btn_buy.tf_title", "text"), "MAX");
}

}  // namespace garageupgradestest
