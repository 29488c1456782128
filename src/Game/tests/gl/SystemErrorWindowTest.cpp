// The blocking error popup as the game shows it in its own window: the
// application on the sample data, its frames driven one by one on an
// injected clock with the network test failing, reaches the start-up's
// network check over the loading screen and draws "system_error.swf" above
// it: the dimmed loading screen, the message panel with its text and the
// close button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Game/Flash/FlashManager.h"
#include "Game/Game.h"
#include "Game/States/GS_SystemError.h"
#include "GameAppWindowTest.h"
#include "ProgramCapture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zktest/RgbFrame.h"
#include "zktest/TempFolder.h"

#if defined(MKDATA_PROGRAM)

namespace systemerrorwindowtest {

using gameprogramtest::Capture;

constexpr uint64_t kFrameMs = 40;
constexpr uint32_t kWidth = 568;
constexpr uint32_t kHeight = 320;
// The movies' stage, stretched over the window.
constexpr double kStageWidth = 800.0;
constexpr double kStageHeight = 480.0;
constexpr int kTolerance = 8;

using zktest::Over;
using zktest::Rgb;

// The kit's colours: the stage's translucent dimmer (alpha 170), the
// message panel, the close button and the loading screen's white spinner.
constexpr Rgb kDim = {31, 19, 27};
constexpr int kDimAlpha = 170;
constexpr Rgb kPanel = {61, 38, 46};
constexpr Rgb kButton = {201, 83, 63};
constexpr Rgb kSpinner = {250, 250, 250};

// A box of the stage, in window pixels: [left, top, right, bottom).
struct Box {
    uint32_t left, top, right, bottom;
};
Box StageBox(double left, double top, double right, double bottom)
{
    const auto x = [](double v) { return static_cast<uint32_t>(std::min(v * kWidth / kStageWidth, double(kWidth))); };
    const auto y = [](double v) {
        return static_cast<uint32_t>(std::min(v * kHeight / kStageHeight, double(kHeight)));
    };
    return {x(left), y(top), x(right), y(bottom)};
}

// The message panel (stage 140-660 across, 100-380 down), a strip of it
// left of the text, its close button (stage 320-480, 306-354), its text
// field (180-620, 140-280), and the loading screen's spinner (from 750,
// 400, cut by the stage's right edge).
const Box kPanelStrip = StageBox(146, 110, 174, 370);
const Box kButtonMiddle = StageBox(330, 312, 470, 348);
const Box kTextField = StageBox(180, 140, 620, 280);
const Box kSpinnerBox = StageBox(754, 404, 796, 456);

bool NetworkDown(int32_t)
{
    return false;
}

int Count(const Capture& capture, const Box& box, const Rgb& colour)
{
    int count = 0;
    for (uint32_t y = box.top; y < box.bottom; ++y) {
        for (uint32_t x = box.left; x < box.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            count += std::abs(p[0] - colour.r) <= kTolerance && std::abs(p[1] - colour.g) <= kTolerance &&
                             std::abs(p[2] - colour.b) <= kTolerance
                         ? 1
                         : 0;
        }
    }
    return count;
}

int Area(const Box& box)
{
    return static_cast<int>((box.right - box.left) * (box.bottom - box.top));
}

std::string Show(const Capture& capture, const Box& box)
{
    const uint8_t* p = capture.At((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
}

class SystemErrorWindowTest : public gamewindowtest::GameAppWindowTest {
protected:
    SystemErrorWindowTest() : GameAppWindowTest("system_error", NetworkDown, kFrameMs, "568x320") {}

    zktest::TempFolder captures{"system_error_captures"};
};

TEST_F(SystemErrorWindowTest, TheErrorMovieIsDrawnOverTheLoadingScreen)
{
    ZKLegacy::System::gxStateStack* stack = ZKLegacy::System::gxStateStack::GetInstance();
    // Up to the start-up's network check, past the logo and the splash's
    // minimum display, until the popup is on top and drawn (the bound only
    // keeps a fault from looping).
    Game* game = nullptr;
    bool shown = false;
    for (int frames = 0; frames < 300 && !shown; ++frames) {
        Frame();
        game = Game::GetInstance();
        shown = game != nullptr && stack->GetCurrentState() != nullptr &&
                stack->GetCurrentState()->IsType(GS_SystemError::kTypeId) && !game->IsStateChanging();
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(game->IsLoadingComplete());
    FlashManager* flash = FlashManager::GetInstance();
    ASSERT_NE(flash->GetMovie("load.swf"), nullptr);
    EXPECT_EQ(flash->GetDrawOrder().back(), GS_SystemError::kMovie);

    const std::string path = captures / "error.ppm";
    game->RequestCapture(path);
    for (int frames = 0; frames < 10 && game->HasPendingCapture(); ++frames) {
        Frame();
    }
    ASSERT_FALSE(game->HasPendingCapture());
    Capture capture;
    ASSERT_TRUE(capture.Read(captures.Read("error.ppm")));
    ASSERT_EQ(capture.width, kWidth);
    ASSERT_EQ(capture.height, kHeight);

    EXPECT_GT(Count(capture, kPanelStrip, kPanel), Area(kPanelStrip) * 9 / 10) << Show(capture, kPanelStrip);
    EXPECT_GT(Count(capture, kButtonMiddle, kButton), Area(kButtonMiddle) / 2) << Show(capture, kButtonMiddle);
    // The message's light glyphs on the dark panel.
    int glyphs = 0;
    for (uint32_t y = kTextField.top; y < kTextField.bottom; ++y) {
        for (uint32_t x = kTextField.left; x < kTextField.right; ++x) {
            const uint8_t* p = capture.At(x, y);
            glyphs += p[0] > 160 && p[1] > 160 && p[2] > 160 ? 1 : 0;
        }
    }
    EXPECT_GT(glyphs, 20);
    // The loading screen's spinner shows through the dimmer.
    const Rgb spinner = Over(kDim, kDimAlpha, kSpinner);
    EXPECT_GT(Count(capture, kSpinnerBox, spinner), Area(kSpinnerBox) * 9 / 10) << Show(capture, kSpinnerBox);
}

}  // namespace systemerrorwindowtest

#endif
