// The tutorial's conversation as a person sees it: the sample data's
// "dialog" picture over the whole window, the two speakers' vehicles on it,
// the bubble of "dialog_bubble.swf" typing the first script, and no other
// movie drawn until the script has been tapped through.
#include <gtest/gtest.h>

#include <string>

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_Dialog.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameMovieWindowTest.h"
#include "GameTestDevice.h"
#include "Modules/SystemSanityCheck/StateUtils.h"

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION) && defined(MKDATA_PROGRAM)

namespace dialogwindowtest {

using gamewindowtest::Box;
using gamewindowtest::ColourScreen;
using gamewindowtest::Rgb;
using gamewindowtest::RgbFrame;

constexpr const char* kMovie = "dialog_bubble.swf";
// A movie of the town's set, whose strip along the foot shows whenever it
// is drawn.
constexpr const char* kOtherMovie = "grandprix.swf";
constexpr int kTolerance = 10;

// The screen below the dialog.
constexpr Rgb kScreen = {20, 40, 160};
// The sample data's dialogue picture, the two speakers' paint, drawn unlit,
// and, as the movies' descriptions give them, the bubble's band along the
// top, its body (alpha 245) and the other movie's strip.
constexpr Rgb kPicture = {150, 90, 60};
constexpr Rgb kKorvale = {217, 31, 26};
constexpr Rgb kBrundt = {38, 153, 51};
constexpr Rgb kBand = {255, 120, 200};
constexpr Rgb kBubble = {255, 248, 230};
constexpr int kBubbleAlpha = 245;
constexpr Rgb kStrip = {143, 27, 74};

// The bubble movie over a movie of the town's set, at the tutorial's
// dialogue step, over a screen of one colour.
class DialogWindowTest : public gamewindowtest::GameMovieWindowTest {
protected:
    DialogWindowTest() : GameMovieWindowTest("dialog_window") {}
    void SetUp() override
    {
        GameMovieWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(ReadLayout(kMovie, layout));
        ASSERT_NE(FlashManager::GetInstance()->LoadMovie(kOtherMovie, 1, 0), nullptr);
        ASSERT_NE(FlashManager::GetInstance()->LoadMovie(kMovie, 1, 0), nullptr);
        FlashManager::GetInstance()->Update(0);
        TutorialManager::GetInstance()->SetStep(61);
        screen = PushScreen(kScreen);
        ASSERT_NE(screen, nullptr);
    }

    static int Count(const RgbFrame& pixels, const Box& box, const Rgb& colour)
    {
        return pixels.Count(box, colour, kTolerance);
    }

    Json::Value layout;
    // Owned by the stack.
    ColourScreen* screen = nullptr;
};

// The first script of the tutorial: KORVALE left and talking, BRUNDT right.
// While it is up the window shows the picture, the vehicles and the bubble
// and nothing of the screen below or of the other movie; tapped through, it
// leaves and both come back.
TEST_F(DialogWindowTest, OnlyTheBubbleIsDrawnOverThePictureAndTheTwoVehicles)
{
    const Box whole{0, 0, kWidth, kHeight};
    const Box foot{0, kHeight - 3, kWidth, kHeight};
    const RgbFrame before = Draw();
    ASSERT_TRUE(before.Complete());
    ASSERT_EQ(Count(before, foot, kStrip), foot.Area());
    ASSERT_EQ(Count(before, whole, kPicture), 0);

    auto* dialog = new GS_Dialog("DIALOG.IntroFPP_01.text");
    StateUtils::PushOverCurrent(dialog);
    Frame();
    ASSERT_EQ(Stack()->GetCurrentState(), dialog);
    EXPECT_TRUE(Game::GetInstance()->IsDialogOnly());
    // The vehicles' intro lasts a second; the first line is typed by then.
    FramesFor(1200);
    ASSERT_EQ(Stack()->GetCurrentState(), dialog);

    TraceLog trace;
    const RgbFrame pixels = Draw();
    ASSERT_TRUE(pixels.Complete());
    EXPECT_EQ(trace.Count("DialogVehicleManager::DrawImage"), 1);
    // The screen below and the other movie are not drawn.
    EXPECT_EQ(Count(pixels, whole, kScreen), 0);
    EXPECT_EQ(Count(pixels, whole, kStrip), 0);
    // The picture fills the window between the bubble and the vehicles and
    // along the foot, where the other movie would be.
    const Box middle{kWidth / 2 - 10, kHeight / 2 - 5, kWidth / 2 + 10, kHeight / 2 + 5};
    EXPECT_EQ(Count(pixels, middle, kPicture), middle.Area());
    const Box footMiddle{kWidth / 2 - 10, kHeight - 3, kWidth / 2 + 10, kHeight};
    EXPECT_EQ(Count(pixels, footMiddle, kPicture), footMiddle.Area());
    // The bubble's band along the top and its body around the text.
    EXPECT_TRUE(pixels.Near(kWidth / 2, 2, kBand, kTolerance)) << pixels.Show(kWidth / 2, 2);
    const Box text = ClipBox(layout, "mc_dialog.mc_bubble.dialog_text");
    ASSERT_GT(text.Area(), 0);
    EXPECT_GT(Count(pixels, text, zktest::Over(kBubble, kBubbleAlpha, kPicture)), text.Area() / 2);
    // KORVALE on the left, BRUNDT on the right; they meet in the middle.
    const Box left{0, 0, kWidth / 3, kHeight};
    const Box right{kWidth - kWidth / 3, 0, kWidth, kHeight};
    EXPECT_GT(Count(pixels, left, kKorvale), 100);
    EXPECT_EQ(Count(pixels, right, kKorvale), 0);
    EXPECT_GT(Count(pixels, right, kBrundt), 100);
    EXPECT_EQ(Count(pixels, left, kBrundt), 0);

    // One click for each speaker's block: the first block's second line
    // follows the first by itself.
    int clicks = 0;
    while (clicks < 4 && Stack()->GetCurrentState() == dialog) {
        Click(kWidth / 2, kHeight / 2);
        ++clicks;
        FramesFor(1500);
    }
    ASSERT_EQ(Stack()->GetCurrentState(), screen);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(Game::GetInstance()->IsDialogOnly());
    const RgbFrame after = Draw();
    ASSERT_TRUE(after.Complete());
    EXPECT_EQ(Count(after, whole, kPicture), 0);
    EXPECT_EQ(Count(after, foot, kStrip), foot.Area());
    EXPECT_EQ(Count(after, middle, kScreen), middle.Area());
    EXPECT_EQ(Count(after, left, kKorvale), 0);
    EXPECT_EQ(Count(after, right, kBrundt), 0);
}

}  // namespace dialogwindowtest

#endif
