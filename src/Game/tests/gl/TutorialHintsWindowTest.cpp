// The tutorial's hints as a player sees them: the sample data's
// "dialog_bubble.swf" over "tycoon_popups.swf", drawn by the UI host into a
// real window over a screen of one colour, while the step script runs the
// expansion lessons frame by frame. Read back: the bubble of the slot the
// step names and no other, its portrait's vehicle in that slot's quarter of
// the window, and the pointing hand where the step puts it, following the
// purchase button of the expansion popup as that moves.
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameMovieWindowTest.h"
#include "swfcore/display/CharacterHandle.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace tutorialhintswindowtest {

using gamewindowtest::Box;
using gamewindowtest::ColourScreen;
using gamewindowtest::Counted;
using gamewindowtest::Rgb;
using gamewindowtest::RgbFrame;

constexpr const char* kHints = TutorialManager::kMovie;
constexpr const char* kPopups = "tycoon_popups.swf";
constexpr const char* kUnlockPanel = "unlock";
constexpr const char* kBuyButton = "unlock.anim.btn_yes";
constexpr int kWidth = gamewindowtest::GameMovieWindowTest::kWidth;
constexpr int kHeight = gamewindowtest::GameMovieWindowTest::kHeight;
// The stage of both movies, which the hand's place is given in.
constexpr double kStageWidth = 800.0;
constexpr double kStageHeight = 480.0;
// A portrait vehicle's intro lasts a second; the listening loop follows.
constexpr int64_t kIntro = 1200;
constexpr int kTolerance = 10;

// The screen below the hints: far from every colour looked for.
constexpr Rgb kScreen = {70, 70, 160};
// A bubble's body (alpha 240, so that within this much of it over anything),
// the text, the hand, and the vehicles' paints as the menu vehicles' plain
// technique draws them.
constexpr Rgb kBubble = {250, 240, 215};
constexpr int kBubbleTolerance = 16;
constexpr Rgb kText = {30, 20, 10};
constexpr Rgb kHand = {255, 150, 20};
constexpr Rgb kKorvale = {217, 31, 26};
constexpr Rgb kBrundt = {38, 153, 51};
// The hand's shape reaches this far from its tip in any of its directions.
constexpr int kHandReach = 45;

const Box kWindow{0, 0, kWidth, kHeight};

// The window's quarter where the portrait vehicle of `slot` is drawn: half
// the window across and down, pushed a sixth of the width toward its own
// side.
Box VehicleQuarter(int slot)
{
    const int left = (slot & 1) == 0 ? -kWidth / 6 : kWidth / 2 + kWidth / 6;
    const int top = slot < 2 ? 0 : kHeight / 2;
    return Box{left, top, left + kWidth / 2, top + kHeight / 2}.Inside(kWidth, kHeight);
}

// A point of the window.
struct Point {
    int x = 0;
    int y = 0;
};

// The sample data's hint movie over the town popups, the language's texts,
// the portrait vehicles' stage in the scene (as the loading screen hangs it)
// and drawn where the hint movie draws its portraits (as the first race's
// lesson installs it), and a plain screen on the stack.
class TutorialHintsWindowTest : public gamewindowtest::GameMovieWindowTest {
protected:
    TutorialHintsWindowTest() : GameMovieWindowTest("tutorial_hints_window") {}
    void SetUp() override
    {
        GameMovieWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(ReadLayout(kHints, hintsLayout));
        ASSERT_TRUE(ReadLayout(kPopups, popupsLayout));
        DialogVehicleManager::GetInstance()->AttachToScene();
        FlashManager* flash = FlashManager::GetInstance();
        // Later movies are drawn on top: the hints over the popups.
        ASSERT_NE(flash->LoadMovie(kPopups, 1, 0), nullptr);
        ASSERT_NE(flash->LoadMovie(kHints, 1, 0), nullptr);
        flash->Update(0);
        swfcore::CharacterHandle portraits = flash->GetCharacterHandle(kHints, "mc_tutorial.mc_portraits");
        ASSERT_TRUE(portraits.isValid());
        portraits.setDisplayCallback(&DialogVehicleManager::DisplayCallback, nullptr);

        ASSERT_NE(PushScreen(kScreen), nullptr);
        empty = Draw();
        ASSERT_TRUE(empty.Complete());
    }

    static TutorialManager* Tutorial() { return TutorialManager::GetInstance(); }

    // One frame of the game without a touch: the states, the tutorial, then
    // the movies.
    static void Frame()
    {
        Stack()->Update(kFrame);
        Tutorial()->Update(kFrame, false);
        FlashManager::GetInstance()->Update(kFrame);
    }
    // Frames for `ms` milliseconds.
    static void Frames(int64_t ms)
    {
        for (int64_t t = 0; t < ms; t += kFrame) {
            Frame();
        }
    }

    // Where a clip of the popups' stage lies in the window.
    static Point OnWindow(swfcore::CharacterHandle clip)
    {
        float x = 0.0f;
        float y = 0.0f;
        clip.getWorldPosition(x, y);
        return Point{int(std::lround(x * kWidth / kStageWidth)), int(std::lround(y * kHeight / kStageHeight))};
    }

    // The bubble of `slot` alone (none for -1), with `text` and dark glyphs
    // in its field.
    void ExpectBubble(const RgbFrame& pixels, int slot, const char* text) const
    {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("bubble " + std::to_string(i));
            const Box body = BubbleBody(hintsLayout, i);
            const int bubbleColour = pixels.Count(body, kBubble, kBubbleTolerance);
            if (i == slot) {
                EXPECT_EQ(bubbleColour, body.Area());
                EXPECT_EQ(Text(kHints, Bubble(i, ".anim.tf")), text);
                EXPECT_GT(pixels.Count(ClipBox(hintsLayout, Bubble(i, ".anim.tf")), kText, 60), 0);
                continue;
            }
            // Bubbles 0 and 1 (and 2 and 3) overlap in the middle.
            if (slot < 0 || !body.Overlaps(ClipBox(hintsLayout, Bubble(slot)))) {
                EXPECT_EQ(bubbleColour, 0);
            }
        }
    }
    // The vehicle of `paint` in the quarter of `slot` and nowhere else;
    // no vehicle at all for slot -1.
    static void ExpectVehicle(const RgbFrame& pixels, int slot, const Rgb& paint)
    {
        const Rgb paints[] = {kKorvale, kBrundt};
        for (const Rgb& each : paints) {
            const bool shown = slot >= 0 && each == paint;
            const Counted counted = pixels.CountAround(slot >= 0 ? VehicleQuarter(slot) : kWindow, each, kTolerance);
            EXPECT_EQ(counted.outside, 0) << each.r << " " << each.g << " " << each.b;
            if (shown) {
                EXPECT_GT(counted.inside, 100) << each.r << " " << each.g << " " << each.b;
            } else {
                EXPECT_EQ(counted.inside, 0) << each.r << " " << each.g << " " << each.b;
            }
        }
    }
    // The hand's pixels within its reach of `tip` and elsewhere.
    static Counted Hand(const RgbFrame& pixels, const Point& tip)
    {
        const Box around =
            Box{tip.x - kHandReach, tip.y - kHandReach, tip.x + kHandReach, tip.y + kHandReach}.Inside(kWidth, kHeight);
        return pixels.CountAround(around, kHand, kTolerance);
    }
    // The hand with its tip at `tip` and nowhere else.
    static void ExpectHandAt(const RgbFrame& pixels, const Point& tip)
    {
        const Counted hand = Hand(pixels, tip);
        EXPECT_GT(hand.inside, 100) << "around " << tip.x << "," << tip.y;
        EXPECT_EQ(hand.outside, 0) << "away from " << tip.x << "," << tip.y;
    }
    // The hand shown, but nowhere near `tip`.
    static void ExpectHandAwayFrom(const RgbFrame& pixels, const Point& tip)
    {
        const Counted hand = Hand(pixels, tip);
        EXPECT_EQ(hand.inside, 0) << "around " << tip.x << "," << tip.y;
        EXPECT_GT(hand.outside, 100) << "away from " << tip.x << "," << tip.y;
    }

    Json::Value hintsLayout;
    Json::Value popupsLayout;
    // The screen with nothing of the hints.
    RgbFrame empty;
};

// The expansion lessons as the town and its purchase popup move them on:
// step 50 names the expansion with BRUNDT in slot 0, step 51 closes the
// bubbles and points at the purchase button, step 52 has KORVALE in slot 1
// and then, when the purchase popup opens again, in slot 2 while the hand
// points at its button again. Between, the hand points at the middle of the
// screen, away from the button.
TEST_F(TutorialHintsWindowTest, TheBubblesPortraitVehiclesAndHandAppearWhereTheStepsPutThem)
{
    // The empty screen holds none of the colours looked for.
    for (const Rgb& colour : {kBubble, kHand, kKorvale, kBrundt}) {
        EXPECT_EQ(empty.Count(kWindow, colour, kTolerance), 0);
    }
    FlashManager* flash = FlashManager::GetInstance();
    const Box buyBox = ClipBox(popupsLayout, kBuyButton);
    const Point buy{buyBox.left, buyBox.top};
    struct Moment {
        const char* what;
        int32_t step;       // set first, or 0 to raise the sub-step
        bool popupShown;    // the purchase popup is up
        int32_t subStep;    // where the step is afterwards
        int slot;           // -1: no bubble
        const char* text;   // of the bubble
        Rgb paint;          // of the portrait vehicle, when a bubble shows
        bool handOnButton;  // else at the middle of the screen
    };
    const Moment moments[] = {
        {"the expansion is named", 50, false, 1, 0, "Tap the race button.", kBrundt, false},
        {"the purchase popup opened", 51, true, 1, -1, "", kKorvale, true},
        {"the purchase confirmed", 52, false, 1, 1, "Steer with left and right.", kKorvale, false},
        {"the purchase popup opened again", 0, true, 3, 2, "Use nitro on the straights.", kKorvale, true},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        if (m.step != 0) {
            Tutorial()->SetStep(m.step);
        } else {
            Tutorial()->NextSubStep();
        }
        flash->SetVisible(kPopups, kUnlockPanel, m.popupShown);
        Frames(kIntro);
        EXPECT_EQ(Tutorial()->GetSubStep(), m.subStep);
        const RgbFrame pixels = Draw();
        ASSERT_TRUE(pixels.Complete());
        ExpectBubble(pixels, m.slot, m.text);
        ExpectVehicle(pixels, m.slot, m.paint);
        if (m.handOnButton) {
            ExpectHandAt(pixels, buy);
        } else {
            ExpectHandAwayFrom(pixels, buy);
        }
    }
}

// The hand of "pointer at centre" points at the middle of the window: half
// its width, 12 pixels below half its height, although the sample movies'
// stages (800 x 480) are not the menu design size (1136 x 640).
TEST_F(TutorialHintsWindowTest, TheHandAtTheCentreIsAtTheMiddleOfTheWindow)
{
    FlashManager::GetInstance()->SetVisible(kHints, TutorialManager::kLayerClip, true);
    Tutorial()->SetStep(52);
    Frame();
    ASSERT_EQ(Tutorial()->GetSubStep(), 1);
    ExpectHandAt(Draw(), Point{kWidth / 2, kHeight / 2 + 12});
}

// While step 52 points at the purchase button, the hand follows the button
// each frame: a move shows at the next frame of the tutorial, not before.
TEST_F(TutorialHintsWindowTest, TheHandFollowsAMovingButtonEveryFrame)
{
    FlashManager* flash = FlashManager::GetInstance();
    // The hint layer as the lessons before left it, and the purchase popup
    // up again.
    flash->SetVisible(kHints, TutorialManager::kLayerClip, true);
    flash->SetVisible(kPopups, kUnlockPanel, true);
    Tutorial()->SetStep(52);
    for (int i = 0; i < 3; ++i) {
        Tutorial()->NextSubStep();
    }
    Frame();
    ASSERT_EQ(Tutorial()->GetSubStep(), 3);
    swfcore::CharacterHandle button = flash->GetCharacterHandle(kPopups, kBuyButton);
    ASSERT_TRUE(button.isValid());
    Point was = OnWindow(button);
    const Box buyBox = ClipBox(popupsLayout, kBuyButton);
    // The stage's place and the layout index's, each rounded its own way.
    EXPECT_NEAR(was.x, buyBox.left, 1);
    EXPECT_NEAR(was.y, buyBox.top, 1);
    ExpectHandAt(Draw(), was);

    // Moves of the button inside its panel, in stage units, each further
    // than the hand reaches.
    struct Move {
        float dx, dy;
    };
    const Move moves[] = {{-200.0f, -120.0f}, {280.0f, 0.0f}, {0.0f, 150.0f}, {-160.0f, -60.0f}};
    for (const Move& move : moves) {
        SCOPED_TRACE(std::to_string(move.dx) + "," + std::to_string(move.dy));
        float x = 0.0f;
        float y = 0.0f;
        button.getPosition(x, y);
        button.setPosition(x + move.dx, y + move.dy);
        const Point now = OnWindow(button);
        ASSERT_GT(std::max(std::abs(now.x - was.x), std::abs(now.y - was.y)), 2 * kHandReach);
        // Not yet: the hand is placed by the tutorial's frame.
        ExpectHandAt(Draw(), was);
        Frame();
        ExpectHandAt(Draw(), now);
        was = now;
    }
}

}  // namespace tutorialhintswindowtest

#endif
