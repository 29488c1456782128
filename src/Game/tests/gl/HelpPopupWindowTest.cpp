// The help popup as a person sees it: the sample data's "dialog_bubble.swf"
// drawn by the UI host into a real window over a screen of one colour that
// the popup keeps drawing below it, the bubble of its slot with the kit's
// text, and one click of the window's mouse closing it.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameTestDevice.h"
#include "GameWindowDevice.h"
#include "MkdataLists.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieDescription.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/text/EditTextCharacter.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/input/InputManager.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/SdlControl.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace helppopupwindowtest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = "dialog_bubble.swf";
// Half the design space: every movie is stretched over the window.
constexpr int kWidth = 568;
constexpr int kHeight = 320;
constexpr double kDesignWidth = 1136.0;
constexpr double kDesignHeight = 640.0;
constexpr int64_t kFrame = 16;
constexpr int kTolerance = 10;

struct Rgb {
    int r, g, b;
};
// The screen below the popup.
constexpr Rgb kScreen = {60, 160, 90};
// The movie's colours, as its description gives them: the band every frame
// shows, the layer that dims the screen under a bubble (alpha 90), a
// bubble's body (alpha 240), the icon's KORVALE frame and the text.
constexpr Rgb kBand = {255, 120, 200};
constexpr int kDimAlpha = 90;
constexpr Rgb kBubble = {250, 240, 215};
constexpr int kBubbleAlpha = 240;
constexpr Rgb kKorvaleIcon = {210, 60, 40};
constexpr Rgb kText = {30, 20, 10};

Rgb Over(const Rgb& top, int alpha, const Rgb& below)
{
    const auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b)};
}

// A screen of one colour, as the town is under its popups.
class ColourScreen : public GS_StateBase {
public:
    void Render() override
    {
        tessel::video::IVideoDriver* driver = Game::GetInstance()->GetVideoDriver();
        driver->begin2DMode();
        driver->draw2DRectangle(tessel::video::SColor(255, kScreen.r, kScreen.g, kScreen.b),
                                tessel::core::recti(0, 0, kWidth, kHeight));
        driver->end2DMode();
    }
};

// A box of the layout index in window pixels: [left, top, right, bottom).
struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

using moviedescription::ReadJson;

class HelpPopupWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        // The sample data (movies, their font, the kit's string tables, the
        // town's lists) and, in a folder of its own, the movies' layout
        // indexes.
        RunMkdata("minimal '" + folder.Path() + "'");
        std::filesystem::create_directories(folder / "index");
        const zktest::CommandOutcome indexed =
            zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                               (folder / "index") + "' 2>&1");
        ASSERT_EQ(indexed.exitCode, 0) << indexed.output;
        ASSERT_TRUE(ReadJson(folder / "index/dialog_bubble.swf.layout.json", layout));

        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        input = zkf::InputManager::GetInstance();
        ASSERT_NE(input, nullptr);
        Game* game = Game::CreateInstance();
        game->SetVideoDriver(window.driver);
        game->SetSceneManager(window.device->getSceneManager());
        MenuStringManager::DestroyInstance();
        MenuStringManager::SetFileSystem(window.device->getFileSystem());
        game->InitLanguage();
        // Made again for this window: the vehicle display takes its size.
        DialogVehicleManager::DestroyInstance();
        FlashManager::GetInstance()->Init(window.device, input);
        ASSERT_NE(FlashManager::GetInstance()->LoadMovie(kMovie, 1, 0), nullptr);
        FlashManager::GetInstance()->Update(0);
        TutorialManager::GetInstance()->SetStep(61);

        screen = new ColourScreen();
        Stack()->PushState(screen);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), screen);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        gxStateStack::DestroyInstance();
        TycoonObjectManager::DestroyInstance();
        DialogVehicleManager::DestroyInstance();
        FlashManager::DestroyInstance();
        MenuStringManager::DestroyInstance();
        AuloSoundManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        if (Game* game = Game::GetInstance()) {
            game->SetSceneManager(nullptr);
            game->SetVideoDriver(nullptr);
        }
        Game::DestroyInstance();
        // The profile saves pending changes when it goes: not outside the
        // test's folder.
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        window.Close();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }

    // The clip's box of the layout index, in window pixels, kept inside the
    // window.
    Box ClipBox(const std::string& clip) const
    {
        const Json::Value& bounds = layout["clips"][clip];
        Box box;
        if (!bounds.isArray() || bounds.size() != 4) {
            ADD_FAILURE() << clip << " is not in the layout index";
            return box;
        }
        const double sx = kWidth / kDesignWidth;
        const double sy = kHeight / kDesignHeight;
        box.left = std::max(0, int(std::ceil(bounds[0].asDouble() * sx)));
        box.top = std::max(0, int(std::ceil(bounds[1].asDouble() * sy)));
        box.right = std::min(kWidth, int(std::floor(bounds[2].asDouble() * sx)));
        box.bottom = std::min(kHeight, int(std::floor(bounds[3].asDouble() * sy)));
        return box;
    }

    // One frame of the game: the window's input pumped and dispatched, the
    // states, then the movies.
    void Frame()
    {
        input->Update();
        window.globals->GetEventManager()->DispatchEvents();
        Stack()->Update(kFrame);
        FlashManager::GetInstance()->Update(kFrame);
    }
    // Frames until the screen has settled after a change (the state on top
    // clears the flag after a few updates); false when it never does.
    bool Settle()
    {
        for (int i = 0; i < 20 && Game::GetInstance()->IsStateChanging(); ++i) {
            Frame();
        }
        return !Game::GetInstance()->IsStateChanging();
    }
    // The current state and then the movies drawn over black, read back as
    // RGB rows, top row first.
    std::vector<uint8_t> Draw()
    {
        return window.DrawFrame(
            tessel::video::SColor(255, 0, 0, 0),
            [&] {
                if (ZKLegacy::System::gxGameState* state = Stack()->GetCurrentState()) {
                    state->Render();
                }
                FlashManager::GetInstance()->Render();
            },
            3);
    }
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (size_t(y) * kWidth + size_t(x)) * 3;
    }
    static bool Near(const uint8_t* p, const Rgb& c, int tolerance = kTolerance)
    {
        return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
               std::abs(p[2] - c.b) <= tolerance;
    }
    static std::string Show(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    // The pixels of the box near the colour.
    static int Count(const std::vector<uint8_t>& pixels, const Box& box, const Rgb& colour, int tolerance)
    {
        int count = 0;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                count += Near(At(pixels, x, y), colour, tolerance) ? 1 : 0;
            }
        }
        return count;
    }
    static int Area(const Box& box) { return (box.right - box.left) * (box.bottom - box.top); }
    static bool Overlap(const Box& a, const Box& b)
    {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }
    static std::string Text(const std::string& clip)
    {
        swfcore::CharacterHandle handle = FlashManager::GetInstance()->GetCharacterHandle(kMovie, clip.c_str());
        if (!handle.isEditText()) {
            ADD_FAILURE() << clip << " is no text field";
            return std::string();
        }
        return static_cast<swfcore::EditTextCharacter*>(handle.getCharacter())->getText().c_str();
    }
    static std::string Bubble(int slot, const char* rest = "")
    {
        return "mc_tutorial.Dialog_" + std::to_string(slot) + rest;
    }
    // A point of the bubble's body: below the icon, left of the text.
    Box BodySample(int slot) const
    {
        const Box icon = ClipBox(Bubble(slot, ".anim.Icon"));
        const Box bubble = ClipBox(Bubble(slot));
        return Box{icon.left, icon.bottom + 2, icon.right, bubble.bottom - 2};
    }

    // The bubble of `slot` drawn over `below` dimmed, its icon in the
    // KORVALE colour and the text in its field; no other bubble.
    void ExpectBubble(const std::vector<uint8_t>& pixels, int slot, const Rgb& below)
    {
        const Rgb dimmed = Over({0, 0, 0}, kDimAlpha, below);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("bubble " + std::to_string(i));
            const Box body = BodySample(i);
            const int bubbleColour = Count(pixels, body, Over(kBubble, kBubbleAlpha, dimmed), kTolerance);
            if (i != slot) {
                // Bubbles 0 and 1 (and 2 and 3) overlap in the middle.
                if (slot >= 0 && slot < 4 && Overlap(body, ClipBox(Bubble(slot)))) {
                    continue;
                }
                EXPECT_EQ(bubbleColour, 0);
                // The portrait vehicle stands beside the bubble shown and may
                // cover another bubble's place.
                const tessel::core::recti& portrait = DialogVehicleManager::GetInstance()->GetDisplayRect();
                const Box vehicle{portrait.UpperLeftCorner.X, portrait.UpperLeftCorner.Y, portrait.LowerRightCorner.X,
                                  portrait.LowerRightCorner.Y};
                if (!Overlap(body, vehicle)) {
                    EXPECT_EQ(Count(pixels, body, dimmed, kTolerance), Area(body));
                }
                continue;
            }
            EXPECT_EQ(bubbleColour, Area(body));
            const Box icon = ClipBox(Bubble(i, ".anim.Icon"));
            const Box iconMiddle{icon.left + 4, icon.top + 4, icon.right - 4, icon.bottom - 4};
            // The movie's touch hint covers part of the lower bubbles' icons.
            EXPECT_GT(Count(pixels, iconMiddle, kKorvaleIcon, kTolerance), Area(iconMiddle) / 2);
            // Dark glyphs on the bubble.
            EXPECT_GT(Count(pixels, ClipBox(Bubble(i, ".anim.tf")), kText, 60), 0);
        }
    }

    zktest::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder folder{"help_popup_window"};
    Json::Value layout;
    gamewindowtest::GameWindowDevice window;
    zkf::InputManager* input = nullptr;
    // Owned by the stack.
    ColourScreen* screen = nullptr;
};

// Over the screen below, dimmed by the tutorial layer, the bubble of each
// slot with its icon and text; a slot without a bubble dims the screen and
// shows none. One click anywhere closes the popup and the screen comes back
// as it was.
TEST_F(HelpPopupWindowTest, TheScreenBelowIsDrawnThenTheBubbleLayerAndAClickClosesIt)
{
    const int slots[] = {0, 1, 2, 3, 7};
    for (int slot : slots) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        StateUtils::PushOverCurrent(new GS_Help("MESSAGE.EXPAND_Busy.text", GS_Help::kPortraitKorvale, slot));
        Frame();
        auto* help = dynamic_cast<GS_Help*>(Stack()->GetCurrentState());
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(screen->IsExitRequested());
        ASSERT_TRUE(Settle());
        if (slot <= 3) {
            EXPECT_EQ(Text(Bubble(slot, ".anim.tf")), "The town is already expanding.");
        }

        TraceLog trace;
        const std::vector<uint8_t> pixels = Draw();
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 3);
        // The portrait vehicle's image is drawn where the movie draws the
        // portraits.
        EXPECT_EQ(trace.Count("DialogVehicleManager::DrawImage"), 1);
        EXPECT_TRUE(Near(At(pixels, kWidth / 2, 2), kBand)) << Show(At(pixels, kWidth / 2, 2));
        const Rgb dimmed = Over({0, 0, 0}, kDimAlpha, kScreen);
        EXPECT_TRUE(Near(At(pixels, kWidth / 2, kHeight - 4), dimmed)) << Show(At(pixels, kWidth / 2, kHeight - 4));
        ExpectBubble(pixels, slot, kScreen);

        // A click: pressed in one frame, released in a later one.
        const int x = kWidth / 2;
        const int y = kHeight - 20;
        ASSERT_TRUE(zktest::PushSdlMouseMotion(x, y));
        Frame();
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, true, x, y));
        Frame();
        EXPECT_FALSE(help->IsClosing());
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, false, x, y));
        Frame();
        EXPECT_TRUE(help->IsClosing());
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Stack()->GetCurrentState(), screen);

        const std::vector<uint8_t> after = Draw();
        ASSERT_EQ(after.size(), pixels.size());
        EXPECT_TRUE(Near(At(after, kWidth / 2, kHeight - 4), kScreen)) << Show(At(after, kWidth / 2, kHeight - 4));
        for (int i = 0; i < 4; ++i) {
            const Box body = BodySample(i);
            EXPECT_EQ(Count(after, body, kScreen, kTolerance), Area(body)) << "bubble " << i;
        }
    }
}

// The portrait vehicle's display: a quarter of the window beside the
// bubble, pushed a sixth of the width toward its edge.
TEST_F(HelpPopupWindowTest, ThePortraitVehicleTakesAQuarterOfTheWindowBesideTheBubble)
{
    struct Case {
        int32_t portrait;
        int32_t slot;
        const char* shown;  // null: no vehicle
        tessel::core::recti rect;
    };
    const int w = kWidth;
    const int h = kHeight;
    const Case cases[] = {
        {1, 0, "KORVALE 0 0 50 80 1 1 0", {-w / 6, 0, -w / 6 + w / 2, h / 2}},
        {1, 1, "KORVALE 0 0 50 10 1 1 0", {w / 2 + w / 6, 0, w / 2 + w / 6 + w / 2, h / 2}},
        {2, 2, "BRUNDT 0 0 50 80 1 1 0", {-w / 6, h / 2, -w / 6 + w / 2, h}},
        {2, 3, "BRUNDT 0 0 50 10 1 1 0", {w / 2 + w / 6, h / 2, w / 2 + w / 6 + w / 2, h}},
        {3, 0, nullptr, {}},
        {1, 4, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.portrait) + " in slot " + std::to_string(c.slot));
        TraceLog trace;
        auto* help = new GS_Help("MESSAGE.EXPAND_Busy.text", c.portrait, c.slot);
        StateUtils::PushOverCurrent(help);
        Frame();
        ASSERT_EQ(Stack()->GetCurrentState(), help);
        const std::vector<std::string> shown = trace.Starting("DialogVehicleManager::Show ");
        if (c.shown == nullptr) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(trace.Count("DialogVehicleManager::SetDisplayRect"), 0);
        } else {
            EXPECT_EQ(shown, std::vector<std::string>{std::string("DialogVehicleManager::Show ") + c.shown});
            const tessel::core::recti& rect = DialogVehicleManager::GetInstance()->GetDisplayRect();
            EXPECT_EQ(rect.UpperLeftCorner.X, c.rect.UpperLeftCorner.X);
            EXPECT_EQ(rect.UpperLeftCorner.Y, c.rect.UpperLeftCorner.Y);
            EXPECT_EQ(rect.LowerRightCorner.X, c.rect.LowerRightCorner.X);
            EXPECT_EQ(rect.LowerRightCorner.Y, c.rect.LowerRightCorner.Y);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
        screen = new ColourScreen();
        Stack()->PushState(screen);
        Stack()->Update(0);
    }
}

// A purchase the player cannot pay for brings the popup up with the kit's
// text for the cash that is short.
TEST_F(HelpPopupWindowTest, TheShortMoneyPathShowsTheBubbleWithTheKitsText)
{
    const std::string templates = folder.Read("element_templates.data");
    ASSERT_TRUE(DataManager::GetInstance()->LoadList(DataManager::kElementTemplates,
                                                     reinterpret_cast<const uint8_t*>(templates.data()),
                                                     static_cast<int64_t>(templates.size())));
    // The court's next level costs cash the player does not have.
    LoadMkdataList(folder, DataManager::kElementUpgrades, "element_upgrades",
                   "name,level_required,price,currency,xp,period_minutes,period_amount,finish_price\n"
                   "BDG_US_COURT_00,1,0,0,0,0,0,0\nBDG_US_COURT_01,1,500,1,0,0,0,0\n");
    UserData* profile = DataManager::GetUserData();
    profile->SetCash(0);
    profile->SetCoins(0);
    TycoonObject* court = TycoonObjectManager::GetInstance()->AddObject(
        std::make_unique<TycoonObject>("BDG_US_COURT", tessel::core::vector3df(), 0));
    ASSERT_FALSE(DataManager::GetInstance()->Buy(court));
    Frame();
    auto* help = dynamic_cast<GS_Help*>(Stack()->GetCurrentState());
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetPortrait(), 1);
    EXPECT_EQ(help->GetSlot(), 0);
    EXPECT_EQ(help->GetTextKey(), "MESSAGE.IAP_Notenough_Cash.text");
    EXPECT_EQ(Text(Bubble(0, ".anim.tf")), "Not enough cash.");
    ASSERT_TRUE(Settle());
    // The purchase pushes the popup without suspending the screen: what is
    // behind it is the game's scene, empty here.
    ExpectBubble(Draw(), 0, Rgb{0, 0, 0});
}

// The portrait is KORVALE's full-detail vehicle from the dialogue stage,
// drawn in slot 0's quarter of the window (pushed a sixth of the width off
// its left edge) once its intro has played; none shows before the popup.
TEST_F(HelpPopupWindowTest, ThePortraitShowsKorvalesVehicleInItsQuarter)
{
    // KORVALE's paint in the kit, drawn unlit by the menu vehicles' plain
    // technique.
    constexpr Rgb kKorvale = {217, 31, 26};
    const Box quarter{0, 0, kWidth / 3, kHeight / 2};
    EXPECT_EQ(Count(Draw(), quarter, kKorvale, kTolerance), 0);

    StateUtils::PushOverCurrent(new GS_Help("MESSAGE.EXPAND_Busy.text", GS_Help::kPortraitKorvale, 0));
    Frame();
    ASSERT_NE(dynamic_cast<GS_Help*>(Stack()->GetCurrentState()), nullptr);
    ASSERT_TRUE(Settle());
    // The intro lasts a second; the listening loop follows.
    for (int i = 0; i < 1200 / kFrame; ++i) {
        Frame();
    }
    const std::vector<uint8_t> pixels = Draw();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 3);
    EXPECT_GT(Count(pixels, quarter, kKorvale, kTolerance), 100);
    // Nowhere else: the other quarters show the screen and the bubble.
    EXPECT_EQ(Count(pixels, Box{kWidth / 2, 0, kWidth, kHeight}, kKorvale, kTolerance), 0);
}

}  // namespace helppopupwindowtest

#endif
