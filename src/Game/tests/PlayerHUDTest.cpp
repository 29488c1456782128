// The player's status bar on the game's own "hud.swf", written from the
// interface movies' description and played by the Flash host: the figures
// count toward the profile's frame by frame on the frame times the test
// hands in, the level bar and its shine follow the experience, the texts
// read what is shown, and the movie's clicks and buttons reach the states.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BitmapRecorder.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_ProgressPopup.h"
#include "Game/States/GS_StateBase.h"
#include "KitMovie.h"
#include "MkdataLists.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieScreenPoint.h"
#include "WorkingFolder.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/text/EditTextCharacter.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace playerhudtest {

using bitmaprecorder::BitmapRecorder;
using bitmaprecorder::ShownBitmap;
using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "hud.swf";
// The game's frame time at 60 frames a second.
constexpr int64_t kFrame = 16;

// A screen under the status bar, as the town is.
class ScreenState : public GS_StateBase {};

class PlayerHUDTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        const zktest::CommandOutcome outcome = zktest::RunCommand(
            std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" + m_folder.Path() + "' 2>&1");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        // Level 1 needs 100 to pass, level 2 nothing, level 3 200, level 4
        // a negative amount; level 5 and above are not listed.
        LoadMkdataList(m_folder, DataManager::kLevels, "levelingList",
                       "name,xp\nlevel_1,0\nlevel_2,100\nlevel_3,0\nlevel_4,200\nlevel_5,-5\n");
        LoadMkdataList(m_folder, DataManager::kVehicles, "zephList",
                       "name,performance_2\nKORVALE,10\nHASK,20\nRAPIDE,30\n");
        m_host.Open(m_folder.Path());
        Game::CreateInstance();
        Flash()->Init(m_host.device, nullptr);

        UserData* user = User();
        user->ClearOwnedVehicles();
        for (const char* id : {"KORVALE", "HASK"}) {
            UserData::CarRecord car;
            car.id = id;
            user->UpdateOwnedCar(car);
        }
        user->SelectCar("KORVALE");
        user->SetCoins(0);
        user->SetCash(0);
        user->SetFuel(0);
        user->SetXP(0);

        m_screen = new ScreenState();
        Stack()->PushState(m_screen);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_screen);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        // The store the buy button opens plays its sound: the engine's
        // threads end before the framework's thread manager goes.
        AuloSoundManager::DestroyInstance();
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        Game::DestroyInstance();
        m_host.device = nullptr;
        // The profile saves pending changes when it goes: not outside the
        // test's folder.
        User()->SetChanged(false);
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        m_host.Close();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static PlayerHUD* HUD() { return PlayerHUD::GetInstance(); }
    static UserData* User() { return DataManager::GetUserData(); }

    static std::string Text(const char* clip)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        if (!handle.isEditText()) {
            ADD_FAILURE() << clip << " is no text field";
            return std::string();
        }
        return static_cast<swfcore::EditTextCharacter*>(handle.getCharacter())->getText().c_str();
    }
    static int32_t Frame(const char* clip) { return Flash()->GetCharacterHandle(kMovie, clip).getCurrentFrame(); }
    static bool Visible(const char* clip) { return Flash()->GetCharacterHandle(kMovie, clip).isVisible(); }

    // One step of the movie's cursor at a stage point, then a frame of the
    // movies.
    static void Point(float x, float y, bool pressed)
    {
        swfcore::RenderFX::CursorInput cursor;
        cursor.x = x;
        cursor.y = y;
        cursor.pressed = pressed;
        moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
        Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
        Flash()->Update(33);
    }
    // A press and release at a stage point.
    static void Click(float x, float y)
    {
        Point(x, y, false);
        Point(x, y, true);
        Point(x, y, false);
    }
    // A press and release at the centre of the clip.
    static void ClickClip(const char* clip)
    {
        swfcore::Rect bounds;
        Flash()->GetCharacterHandle(kMovie, clip).getWorldBounds(bounds);
        Click((bounds.xMin + bounds.xMax) / 2.0f, (bounds.yMin + bounds.yMax) / 2.0f);
    }

    // The store's sound opens no real audio device.
    zktest::ScopedEnv m_audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder m_folder{"player_hud"};
    WorkingFolder m_working{m_folder.Path()};
    kitmovie::HeadlessDevice m_host;
    // Owned by the stack.
    ScreenState* m_screen = nullptr;
};

TEST_F(PlayerHUDTest, LoadingShowsTheGivenValuesAndTheOwnedCount)
{
    EXPECT_EQ(Flash()->GetMovie(kMovie), nullptr);
    User()->SetCoins(1234);
    User()->SetCash(56);
    HUD()->Load(1234, 56, 0.0f, 3.0f);
    ASSERT_NE(Flash()->GetMovie(kMovie), nullptr);
    EXPECT_EQ(Text("money_bar.mc_coins.tf_coins"), "1234");
    EXPECT_EQ(Text("money_bar.mc_cash.tf_cash"), "56");
    EXPECT_FLOAT_EQ(HUD()->GetShownFuel(), 3.0f);
    // Two owned of the three the game lists, on the text and its shadow.
    EXPECT_EQ(Text("level_gauge.btn_track_progress.mc_CurrentCar.tf_total"), "2/3");
    EXPECT_EQ(Text("level_gauge.btn_track_progress.mc_CurrentCar.tf_shadow"), "2/3");
    UserData::CarRecord third;
    third.id = "RAPIDE";
    User()->UpdateOwnedCar(third);
    HUD()->Update(kFrame);
    EXPECT_EQ(Text("level_gauge.btn_track_progress.mc_CurrentCar.tf_total"), "3/3");
    // Loading again takes the movie already loaded.
    swfcore::RenderFX* movie = Flash()->GetMovie(kMovie);
    HUD()->Load(7, 8, 0.0f, 0.0f);
    EXPECT_EQ(Flash()->GetMovie(kMovie), movie);
    EXPECT_EQ(Text("money_bar.mc_coins.tf_coins"), "7");
}

TEST_F(PlayerHUDTest, CountsMoveTowardTheProfileFrameByFrame)
{
    struct Case {
        const char* what;
        bool cash;
        int32_t start;
        int32_t target;
        // The first figures shown, one a frame.
        std::vector<int32_t> first;
    } const cases[] = {
        {"coins up by 500", false, 0, 500, {32, 64, 96, 128}}, {"coins up by 100000", false, 0, 100000, {3200}},
        {"cash down by 800", true, 900, 100, {868, 836, 804}}, {"coins down by 100000", false, 100000, 0, {96800}},
        {"cash up by 1000 exactly", true, 0, 1000, {32, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User()->SetCoins(c.cash ? 0 : c.target);
        User()->SetCash(c.cash ? c.target : 0);
        HUD()->Load(c.cash ? 0 : c.start, c.cash ? c.start : 0, 0.0f, 0.0f);
        const char* text = c.cash ? "money_bar.mc_cash.tf_cash" : "money_bar.mc_coins.tf_coins";
        auto shown = [&] { return c.cash ? HUD()->GetShownCash() : HUD()->GetShownCoins(); };
        std::vector<int32_t> seen;
        int32_t previous = c.start;
        bool monotonic = true;
        for (int frame = 0; frame < 2000 && shown() != c.target; ++frame) {
            HUD()->Update(kFrame);
            seen.push_back(shown());
            monotonic = monotonic && (c.target > c.start ? shown() > previous && shown() <= c.target
                                                         : shown() < previous && shown() >= c.target);
            previous = shown();
            ASSERT_EQ(Text(text), std::to_string(shown()));
        }
        ASSERT_GE(seen.size(), c.first.size());
        EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + c.first.size()), c.first);
        EXPECT_TRUE(monotonic) << "a figure stood still or passed the target";
        EXPECT_EQ(shown(), c.target);
        // Once there it stays.
        HUD()->Update(kFrame);
        EXPECT_EQ(shown(), c.target);
    }
}

TEST_F(PlayerHUDTest, FiveHundredCoinsCountInStepsOf32AndStopAtTheTarget)
{
    User()->SetCoins(500);
    HUD()->Load(0, 0, 0.0f, 0.0f);
    std::vector<int32_t> seen;
    for (int frame = 0; frame < 20; ++frame) {
        HUD()->Update(kFrame);
        seen.push_back(HUD()->GetShownCoins());
    }
    std::vector<int32_t> expected;
    for (int32_t coins = 32; coins < 500; coins += 32) {
        expected.push_back(coins);
    }
    expected.resize(seen.size(), 500);
    EXPECT_EQ(seen, expected);
}

TEST_F(PlayerHUDTest, FuelCountsBySixteenTenthsAFrameEitherWay)
{
    struct Case {
        const char* what;
        int32_t start;
        int32_t target;
        std::vector<float> seen;
    } const cases[] = {
        {"rising", 2, 10, {3.6f, 5.2f, 6.8f, 8.4f, 10.0f, 10.0f}},
        {"falling", 10, 2, {8.4f, 6.8f, 5.2f, 3.6f, 2.0f, 2.0f}},
        {"level", 4, 4, {4.0f, 4.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User()->SetFuel(c.target);
        HUD()->Load(0, 0, 0.0f, float(c.start));
        for (float expected : c.seen) {
            HUD()->Update(kFrame);
            EXPECT_NEAR(HUD()->GetShownFuel(), expected, 1e-4f);
        }
        EXPECT_EQ(HUD()->GetShownFuel(), float(c.target));
    }
}

TEST_F(PlayerHUDTest, ExperienceRisesSteadilyAndDropsAtOnceWithTheShine)
{
    // Needed for level 1: 100, so one percent of the bar is one point.
    User()->SetXP(100);
    HUD()->Load(0, 0, 300.0f, 0.0f);
    // Shown above the vehicle's: another vehicle was chosen.
    EXPECT_TRUE(Visible("level_gauge.bar.shine"));
    EXPECT_EQ(Frame("level_gauge.bar"), 100);
    HUD()->Update(kFrame);
    EXPECT_EQ(HUD()->GetShownExperience(), 100.0f);
    EXPECT_FALSE(Visible("level_gauge.bar.shine"));
    EXPECT_EQ(Frame("level_gauge.bar"), 100);

    // Rising, 1.6 a frame: the shine stays on until the figures meet.
    User()->SetXP(50);
    HUD()->Load(0, 0, 45.0f, 0.0f);
    const float expected[] = {46.6f, 48.2f, 49.8f, 50.0f};
    const int32_t frames[] = {46, 48, 49, 50};
    for (int i = 0; i < 4; ++i) {
        HUD()->Update(kFrame);
        EXPECT_NEAR(HUD()->GetShownExperience(), expected[i], 1e-4f);
        EXPECT_EQ(Frame("level_gauge.bar"), frames[i]);
        EXPECT_EQ(Visible("level_gauge.bar.shine"), i < 3);
    }
}

TEST_F(PlayerHUDTest, TheLevelBarShowsThePercentOfTheLevelClampedToTheBar)
{
    struct Case {
        const char* what;
        int32_t level;
        int32_t experience;
        int32_t frame;
    } const cases[] = {
        {"half of 100", 1, 50, 50},      {"none of 100", 1, 0, 0},
        {"nothing needed", 2, 10, 100},  {"nothing needed, nothing earned", 2, 0, 100},
        {"past the level", 3, 300, 100}, {"199 of 200", 3, 199, 99},
        {"a negative need", 4, 10, 100}, {"an unlisted level", 6, 6000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User()->SetLevel(c.level);
        User()->SetXP(c.experience);
        HUD()->Load(0, 0, float(c.experience), 0.0f);
        EXPECT_EQ(Frame("level_gauge.bar"), c.frame);
        EXPECT_FALSE(Flash()->GetCharacterHandle(kMovie, "level_gauge.bar").isPlaying());
        HUD()->Update(kFrame);
        EXPECT_EQ(Frame("level_gauge.bar"), c.frame);
    }
}

TEST_F(PlayerHUDTest, BarFramesOfHostileFigures)
{
    EXPECT_EQ(PlayerHUD::BarFrame(-50.0f, 100), 0);
    EXPECT_EQ(PlayerHUD::BarFrame(std::nanf(""), 100), 0);
    EXPECT_EQ(PlayerHUD::BarFrame(INFINITY, 100), 100);
    EXPECT_EQ(PlayerHUD::BarFrame(1e30f, 1), 100);
    EXPECT_EQ(PlayerHUD::BarFrame(1.0f, 0), 100);
}

TEST_F(PlayerHUDTest, PartsShowAndHide)
{
    HUD()->Load(0, 0, 0.0f, 0.0f);
    struct Case {
        const char* what;
        void (*act)();
        std::vector<std::pair<const char*, bool>> visible;
    } const cases[] = {
        {"hide all", [] { HUD()->HideAll(); }, {{"money_bar", false}, {"level_gauge", false}}},
        {"show all", [] { HUD()->ShowAll(true); }, {{"money_bar", true}, {"level_gauge", true}}},
        {"show the money bar", [] { HUD()->ShowAll(false); }, {{"money_bar", true}, {"level_gauge", false}}},
        {"hide the fuel", [] { HUD()->HideFuel(); }, {{"money_bar.mc_fuel", false}}},
        {"show the fuel", [] { HUD()->SetFuelVisible(true); }, {{"money_bar.mc_fuel", true}}},
        {"hide the coins", [] { HUD()->SetCoinsVisible(false); }, {{"money_bar.mc_coins", false}}},
        {"hide the cash", [] { HUD()->SetCashVisible(false); }, {{"money_bar.mc_cash", false}}},
        {"show coins and cash",
         [] {
             HUD()->SetCoinsVisible(true);
             HUD()->SetCashVisible(true);
         },
         {{"money_bar.mc_coins", true}, {"money_bar.mc_cash", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        for (const auto& [clip, visible] : c.visible) {
            EXPECT_EQ(Visible(clip), visible) << clip;
        }
    }
}

TEST_F(PlayerHUDTest, NothingMovesWhileTheMovieIsNotLoaded)
{
    User()->SetCoins(500);
    HUD()->Update(kFrame);
    EXPECT_EQ(HUD()->GetShownCoins(), 0);
    EXPECT_EQ(Flash()->GetMovie(kMovie), nullptr);
}

// Under a dialog only the dialog is drawn (a town's dialog comes up with the
// hand-off's clouds still on the bar): a click there is the dialog's finger.
TEST_F(PlayerHUDTest, AClickOnTheBarButNotItsBackgroundResetsTheTouchTrackerUnlessADialogIsAlone)
{
    HUD()->Load(0, 0, 0.0f, 0.0f);
    struct Case {
        const char* what;
        const char* clip;  // null: a point of the background alone
        bool dialogOnly;
        bool reset;
    } const cases[] = {
        {"the background", nullptr, false, false},
        {"the coins", "money_bar.mc_coins", false, true},
        {"the level bar", "level_gauge.bar", false, true},
        {"the coins under a dialog", "money_bar.mc_coins", true, false},
        {"the level bar under a dialog", "level_gauge.bar", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game::GetInstance()->SetDialogOnly(c.dialogOnly);
        TouchTracker& tracker = m_screen->GetTouchTracker();
        tracker.Reset();
        tracker.OnTouch(0.0f, TouchTracker::kBegan, 7, 100, 100);
        tracker.Update(0.0f);
        ASSERT_EQ(tracker.GetTouchCount(), 1);
        if (c.clip == nullptr) {
            // Between the money bar and the level gauge, in the top strip.
            Click(450.0f, 30.0f);
        } else {
            ClickClip(c.clip);
        }
        EXPECT_EQ(tracker.GetTouchCount(), c.reset ? 0 : 1);
    }
    Game::GetInstance()->SetDialogOnly(false);
}

TEST_F(PlayerHUDTest, TheButtonsOpenTheStoreAndTheProgressPopup)
{
    HUD()->Load(0, 0, 0.0f, 0.0f);
    ClickClip("money_bar.btn_buy");
    Stack()->Update(0);
    auto* store = dynamic_cast<GS_IAP*>(Stack()->GetCurrentState());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetPage(), 0);
    // The store lies over the screen, which stays.
    EXPECT_FALSE(m_screen->IsExitRequested());
    Stack()->PopState();
    Stack()->Update(0);
    ASSERT_EQ(Stack()->GetCurrentState(), m_screen);

    // The progress popup asks the screen under it to leave.
    ClickClip("level_gauge.btn_track_progress");
    Stack()->Update(0);
    EXPECT_NE(dynamic_cast<GS_ProgressPopup*>(Stack()->GetCurrentState()), nullptr);
}

TEST_F(PlayerHUDTest, TheTrackProgressButtonAnswersOnlyWhileEnabled)
{
    HUD()->Load(0, 0, 0.0f, 0.0f);
    HUD()->SetTrackProgressEnabled(false);
    ClickClip("level_gauge.btn_track_progress");
    Stack()->Update(0);
    EXPECT_EQ(Stack()->GetCurrentState(), m_screen);
    HUD()->SetTrackProgressEnabled(true);
    // Enabling twice still opens one popup.
    HUD()->SetTrackProgressEnabled(true);
    ClickClip("level_gauge.btn_track_progress");
    Stack()->Update(0);
    EXPECT_NE(dynamic_cast<GS_ProgressPopup*>(Stack()->GetCurrentState()), nullptr);
}

// The vehicle's picture is looked for by the vehicle's name, shown on the
// exported bitmap when there is one and looked for again only when the
// vehicle changes; without one the bitmap keeps its picture.
TEST_F(PlayerHUDTest, TheCurrentVehiclesPictureShowsOnTheBar)
{
    BitmapRecorder recorder;
    swfcore::RenderHandler* previous = swfcore::set_render_handler(&recorder);
    tessel::video::CTextureManager* textures = m_host.device->getVideoDriver()->getTextureManager();
    tessel::video::STextureDesc desc;
    desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
    desc.width = 4;
    desc.height = 4;
    desc.listed = 1;
    const boost::intrusive_ptr<tessel::video::ITexture> korvale = textures->addTexture("KORVALE_RaceBar.png", desc);
    const boost::intrusive_ptr<tessel::video::ITexture> rapide = textures->addTexture("RAPIDE_RaceBar.png", desc);
    ASSERT_TRUE(korvale);
    ASSERT_TRUE(rapide);

    HUD()->Load(0, 0, 0.0f, 0.0f);
    auto* movie = static_cast<CFlashFX*>(Flash()->GetMovie(kMovie));
    ASSERT_NE(movie, nullptr);
    swfcore::CharacterDef* exported = movie->getRoot()->getDefinition()->getExportedResource("CurrentCar");
    ASSERT_NE(exported, nullptr);
    ASSERT_TRUE(exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId));
    auto* bitmap = dynamic_cast<ShownBitmap*>(static_cast<swfcore::BitmapCharacterDef*>(exported)->getBitmapInfo());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->shown, korvale.get());

    struct Case {
        const char* what;
        const char* vehicle;
        tessel::video::ITexture* shown;
    } const cases[] = {
        {"a vehicle without a picture", "HASK", korvale.get()},
        {"a vehicle with one", "RAPIDE", rapide.get()},
        {"back to the first", "KORVALE", korvale.get()},
    };
    UserData::CarRecord third;
    third.id = "RAPIDE";
    User()->UpdateOwnedCar(third);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User()->SelectCar(c.vehicle);
        HUD()->Update(kFrame);
        EXPECT_EQ(bitmap->shown, c.shown);
        // The same vehicle is not looked for again.
        bitmap->shown = nullptr;
        HUD()->Update(kFrame);
        EXPECT_EQ(bitmap->shown, nullptr);
        bitmap->shown = c.shown;
    }
    PlayerHUD::DestroyInstance();
    FlashManager::DestroyInstance();
    swfcore::set_render_handler(previous);
}

}  // namespace playerhudtest
