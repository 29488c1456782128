// The player's status bar as a person sees it: the sample data's "hud.swf"
// loaded through the UI host into a real window, the coins counted up to the
// profile's and read back as text and as pixels, and one click of the
// window's mouse on the buy button opening the store.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_StateBase.h"
#include "GameMovieWindowTest.h"
#include "GameWindowDevice.h"
#include "MkdataLists.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieDescription.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/text/EditTextCharacter.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zktest/ScopedEnv.h"
#include "zktest/SdlControl.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace playerhudwindowtest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "hud.swf";
// Half the design space: every movie is stretched over the window.
constexpr int kWidth = 568;
constexpr int kHeight = 320;
// The game's frame time at 60 frames a second.
constexpr int64_t kFrame = 16;

using gamewindowtest::Box;
using gamewindowtest::Rgb;
using gamewindowtest::RgbFrame;
using moviedescription::ReadJson;

// A screen under the status bar, as the town is.
class ScreenState : public GS_StateBase {};

void CountTap(swfcore::NativeEventCall& call)
{
    ++*reinterpret_cast<int32_t*>(call.userData);
}

class PlayerHUDWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_TRUE(gamewindowtest::WriteSampleData(folder));
        ASSERT_TRUE(ReadJson(folder / "index/hud.swf.layout.json", layout));
        ASSERT_TRUE(ReadJson(UI_MOVIES_DESCRIPTION, description));

        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        input = zkf::InputManager::GetInstance();
        ASSERT_NE(input, nullptr);
        Game::CreateInstance();
        FlashManager::GetInstance()->Init(window.device, input);

        // Level 1 needs 1000 experience; two vehicles, the first owned.
        LoadMkdataList(folder, DataManager::kLevels, "levelingList", "name,xp\nlevel_1,0\nlevel_2,1000\n");
        LoadMkdataList(folder, DataManager::kVehicles, "zephList", "name,performance_2\nKORVALE,10\nHASK,20\n");
        UserData* user = DataManager::GetUserData();
        user->ClearOwnedVehicles();
        UserData::CarRecord car;
        car.id = "KORVALE";
        user->UpdateOwnedCar(car);
        user->SelectCar("KORVALE");
        user->SetCoins(0);
        user->SetCash(0);
        user->SetFuel(0);
        user->SetXP(0);

        screen = new ScreenState();
        gxStateStack::GetInstance()->PushState(screen);
        gxStateStack::GetInstance()->Update(0);
        ASSERT_EQ(gxStateStack::GetInstance()->GetCurrentState(), screen);
    }
    void TearDown() override
    {
        gxStateStack::GetInstance()->Clear();
        gxStateStack::GetInstance()->DeleteDeferred();
        // The store the buy button opens plays its sound: the engine's
        // threads end before the window's framework goes.
        AuloSoundManager::DestroyInstance();
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        Game::DestroyInstance();
        // The profile saves pending changes when it goes: not outside the
        // test's folder.
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        window.Close();
    }

    Box ClipBox(const char* clip) const { return gamewindowtest::LayoutBox(layout, clip, kWidth, kHeight); }
    Rgb ClipColour(const char* instance) const { return gamewindowtest::MovieColour(description, kMovie, instance); }

    // Clears to black, draws the movies and reads the window back.
    RgbFrame DrawFrame()
    {
        return window.DrawRgb(tessel::video::SColor(255, 0, 0, 0), [&] { FlashManager::GetInstance()->Render(); });
    }

    static std::string Text(const char* clip)
    {
        swfcore::CharacterHandle handle = FlashManager::GetInstance()->GetCharacterHandle(kMovie, clip);
        if (!handle.isEditText()) {
            ADD_FAILURE() << clip << " is no text field";
            return std::string();
        }
        return static_cast<swfcore::EditTextCharacter*>(handle.getCharacter())->getText().c_str();
    }

    // One frame of the game: the window's input pumped and dispatched, then
    // the movies and the status bar advanced.
    void Frame()
    {
        input->Update();
        window.globals->GetEventManager()->DispatchEvents();
        FlashManager::GetInstance()->Update(kFrame);
        PlayerHUD::GetInstance()->Update(kFrame);
    }

    // The store's sound opens no real audio device.
    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder{"player_hud_window"};
    Json::Value layout;
    Json::Value description;
    gamewindowtest::GameWindowDevice window;
    zkf::InputManager* input = nullptr;
    // Owned by the stack.
    ScreenState* screen = nullptr;
};

// The bar counts up to the profile's coins, shows the figure in its text
// field and draws itself in its own colour where the layout puts it; one
// click of the window's mouse on the buy button is one tap, which opens the
// store once.
TEST_F(PlayerHUDWindowTest, TheMoneyBarShowsTheCoinsAndOneClickOpensTheStore)
{
    constexpr int32_t kCoins = 1234;
    DataManager::GetUserData()->SetCoins(kCoins);
    PlayerHUD* hud = PlayerHUD::CreateInstance();
    hud->Load(0, 0, 0.0f, 0.0f);
    FlashManager* flash = FlashManager::GetInstance();
    ASSERT_NE(flash->GetMovie(kMovie), nullptr);
    EXPECT_EQ(Text("money_bar.mc_coins.tf_coins"), "0");
    // The figure counts frame by frame rather than jumping; the bound only
    // keeps a fault from looping.
    Frame();
    const int32_t first = std::stoi(Text("money_bar.mc_coins.tf_coins"));
    EXPECT_GT(first, 0);
    EXPECT_LT(first, kCoins);
    int frames = 1;
    while (Text("money_bar.mc_coins.tf_coins") != std::to_string(kCoins) && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_LT(frames, 200);
    EXPECT_EQ(Text("money_bar.mc_coins.tf_coins"), std::to_string(kCoins));
    Frame();
    EXPECT_EQ(Text("money_bar.mc_coins.tf_coins"), std::to_string(kCoins));

    const RgbFrame pixels = DrawFrame();
    ASSERT_TRUE(pixels.Complete());
    const Box bar = ClipBox("money_bar");
    ASSERT_GT(bar.Area(), 0);
    const Rgb barColour = ClipColour("money_bar");
    // The badges and the button lie on the bar; the rest of its box is its
    // own colour.
    int covered = 0;
    for (const char* part : {"money_bar.mc_coins", "money_bar.mc_cash", "money_bar.mc_fuel", "money_bar.btn_buy"}) {
        covered += ClipBox(part).Area();
    }
    const int area = bar.Area();
    const int drawn = pixels.Count(bar, barColour, 2);
    EXPECT_GT(drawn, (area - covered) * 3 / 4) << drawn << " of " << area << ", " << covered << " under its parts";
    // The figure itself: white glyphs in the coins field.
    const Box coins = ClipBox("money_bar.mc_coins.tf_coins");
    ASSERT_GT(coins.Area(), 0);
    EXPECT_GT(pixels.Count(coins, Rgb{255, 255, 255}, 40), 0);
    // Outside the bar, below it, the bar's colour is not drawn.
    const Box below{bar.left, bar.bottom + 2, bar.right, bar.bottom + 2 + bar.Height()};
    EXPECT_EQ(pixels.Count(below, barColour, 2), 0);

    // One click, pressed and released on the button, through SDL's queue as
    // the window reports it.
    swfcore::CharacterHandle buy = flash->GetCharacterHandle(kMovie, "money_bar.btn_buy");
    ASSERT_TRUE(buy.isValid());
    int32_t taps = 0;
    buy.addEventListener("tap", &CountTap, reinterpret_cast<uintptr_t>(&taps), false, 0);
    const Box button = ClipBox("money_bar.btn_buy");
    ASSERT_GT(button.Area(), 0);
    const int x = (button.left + button.right) / 2;
    const int y = (button.top + button.bottom) / 2;
    gxStateStack* stack = gxStateStack::GetInstance();
    const int depth = stack->GetStateIndex();
    ASSERT_TRUE(zktest::PushSdlMouseMotion(x, y));
    Frame();
    ASSERT_TRUE(zktest::PushSdlMouseButton(1, true, x, y));
    Frame();
    ASSERT_TRUE(zktest::PushSdlMouseButton(1, false, x, y));
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(stack->GetPendingPushCount(), 1);
    stack->Update(0);
    EXPECT_EQ(stack->GetStateIndex(), depth + 1);
    EXPECT_NE(dynamic_cast<GS_IAP*>(stack->GetCurrentState()), nullptr);
    EXPECT_EQ(stack->GetPendingPushCount(), 0);
}

}  // namespace playerhudwindowtest

#endif
