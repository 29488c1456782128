// The help popup as a person sees it: the sample data's "dialog_bubble.swf"
// drawn by the UI host into a real window over a screen of one colour that
// the popup keeps drawing below it, the bubble of its slot with the kit's
// text, and one click of the window's mouse closing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Help.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameMovieWindowTest.h"
#include "GameTestDevice.h"
#include "MkdataLists.h"
#include "Modules/SystemSanityCheck/StateUtils.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace helppopupwindowtest {

using gamewindowtest::Box;
using gamewindowtest::ColourScreen;
using gamewindowtest::Rgb;
using gamewindowtest::RgbFrame;
using zktest::Over;

constexpr const char* kMovie = "dialog_bubble.swf";
constexpr int kTolerance = 10;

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

// The bubble movie at the tutorial's dialogue step over a screen of one
// colour.
class HelpPopupWindowTest : public gamewindowtest::GameMovieWindowTest {
protected:
    HelpPopupWindowTest() : GameMovieWindowTest("help_popup_window") {}
    void SetUp() override
    {
        GameMovieWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(ReadLayout(kMovie, layout));
        ASSERT_NE(FlashManager::GetInstance()->LoadMovie(kMovie, 1, 0), nullptr);
        FlashManager::GetInstance()->Update(0);
        TutorialManager::GetInstance()->SetStep(61);
        screen = PushScreen(kScreen);
        ASSERT_NE(screen, nullptr);
    }

    Box BodySample(int slot) const { return BubbleBody(layout, slot); }
    static std::string Text(const std::string& clip) { return GameMovieWindowTest::Text(kMovie, clip); }

    // The bubble of `slot` drawn over `below` dimmed, its icon in the
    // KORVALE colour and the text in its field; no other bubble.
    void ExpectBubble(const RgbFrame& pixels, int slot, const Rgb& below)
    {
        const Rgb dimmed = Over({0, 0, 0}, kDimAlpha, below);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("bubble " + std::to_string(i));
            const Box body = BodySample(i);
            const int bubbleColour = pixels.Count(body, Over(kBubble, kBubbleAlpha, dimmed), kTolerance);
            if (i != slot) {
                // Bubbles 0 and 1 (and 2 and 3) overlap in the middle.
                if (slot >= 0 && slot < 4 && body.Overlaps(ClipBox(layout, Bubble(slot)))) {
                    continue;
                }
                EXPECT_EQ(bubbleColour, 0);
                // The portrait vehicle stands beside the bubble shown and may
                // cover another bubble's place.
                const tessel::core::recti& portrait = DialogVehicleManager::GetInstance()->GetDisplayRect();
                const Box vehicle{portrait.UpperLeftCorner.X, portrait.UpperLeftCorner.Y, portrait.LowerRightCorner.X,
                                  portrait.LowerRightCorner.Y};
                if (!body.Overlaps(vehicle)) {
                    EXPECT_EQ(pixels.Count(body, dimmed, kTolerance), body.Area());
                }
                continue;
            }
            EXPECT_EQ(bubbleColour, body.Area());
            const Box icon = ClipBox(layout, Bubble(i, ".anim.Icon"));
            const Box iconMiddle{icon.left + 4, icon.top + 4, icon.right - 4, icon.bottom - 4};
            // The movie's touch hint covers part of the lower bubbles' icons.
            EXPECT_GT(pixels.Count(iconMiddle, kKorvaleIcon, kTolerance), iconMiddle.Area() / 2);
            // Dark glyphs on the bubble.
            EXPECT_GT(pixels.Count(ClipBox(layout, Bubble(i, ".anim.tf")), kText, 60), 0);
        }
    }

    Json::Value layout;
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
        const RgbFrame pixels = Draw();
        ASSERT_TRUE(pixels.Complete());
        // The portrait vehicle's image is drawn where the movie draws the
        // portraits.
        EXPECT_EQ(trace.Count("DialogVehicleManager::DrawImage"), 1);
        EXPECT_TRUE(pixels.Near(kWidth / 2, 2, kBand, kTolerance)) << pixels.Show(kWidth / 2, 2);
        const Rgb dimmed = Over({0, 0, 0}, kDimAlpha, kScreen);
        EXPECT_TRUE(pixels.Near(kWidth / 2, kHeight - 4, dimmed, kTolerance)) << pixels.Show(kWidth / 2, kHeight - 4);
        ExpectBubble(pixels, slot, kScreen);

        // A click: pressed in one frame, released in a later one.
        const int x = kWidth / 2;
        const int y = kHeight - 20;
        MoveMouse(x, y);
        PressButton(x, y, true);
        EXPECT_FALSE(help->IsClosing());
        PressButton(x, y, false);
        EXPECT_TRUE(help->IsClosing());
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Stack()->GetCurrentState(), screen);

        const RgbFrame after = Draw();
        ASSERT_TRUE(after.Complete());
        EXPECT_TRUE(after.Near(kWidth / 2, kHeight - 4, kScreen, kTolerance)) << after.Show(kWidth / 2, kHeight - 4);
        for (int i = 0; i < 4; ++i) {
            const Box body = BodySample(i);
            EXPECT_EQ(after.Count(body, kScreen, kTolerance), body.Area()) << "bubble " << i;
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
        screen = PushScreen(kScreen);
        ASSERT_NE(screen, nullptr);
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
    EXPECT_EQ(Draw().Count(quarter, kKorvale, kTolerance), 0);

    StateUtils::PushOverCurrent(new GS_Help("MESSAGE.EXPAND_Busy.text", GS_Help::kPortraitKorvale, 0));
    Frame();
    ASSERT_NE(dynamic_cast<GS_Help*>(Stack()->GetCurrentState()), nullptr);
    ASSERT_TRUE(Settle());
    // The intro lasts a second; the listening loop follows.
    FramesFor(1200);
    const RgbFrame pixels = Draw();
    ASSERT_TRUE(pixels.Complete());
    EXPECT_GT(pixels.Count(quarter, kKorvale, kTolerance), 100);
    // Nowhere else: the other quarters show the screen and the bubble.
    EXPECT_EQ(pixels.Count(Box{kWidth / 2, 0, kWidth, kHeight}, kKorvale, kTolerance), 0);
}

}  // namespace helppopupwindowtest

#endif
