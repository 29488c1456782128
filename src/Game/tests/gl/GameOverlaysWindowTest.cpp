/*
 * Draws the game's GUI overlay once into an offscreen-sized 512 x 256 game window and checks the
 * picture by counting pixels. The fixture hands the device's GUI environment to the game, which
 * has to happen before the test creates the overlay texts. The test then clears, renders, flushes
 * and reads the window back inside one scene, and sorts each pixel by exact colour and by whether
 * it lies in the text's rectangle.
 */
#include <gtest/gtest.h>

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "GameWindowTest.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"

namespace {

constexpr int kOverlayWidth = 512;
constexpr int kOverlayHeight = 256;

class GameOverlaysWindowTest : public gamewindowtest::GameWindowTest {
protected:
    GameOverlaysWindowTest() : GameWindowTest("game_overlays_window", kOverlayWidth, kOverlayHeight) {}

    void SetUp() override
    {
        GameWindowTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the next line would run on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        game->SetGUIEnvironment(device->getGUIEnvironment());
    }
};

// The frame-rate overlay, drawn by the device's GUI with its built-in font,
// fills its rectangle with its grey background and lights white text pixels
// inside it only; the hidden loading-step text draws nothing, so nothing else
// changes on the clear colour.
TEST_F(GameOverlaysWindowTest, TheFPSTextLightsItsRectangleOnly)
{
    ASSERT_TRUE(device->getGUIEnvironment()->getBuiltInFont());
    game->CreateOverlayTexts(kOverlayWidth, kOverlayHeight);
    const tessel::core::recti shown = game->GetFPSText()->getAbsolutePosition();
    ASSERT_EQ(shown, tessel::core::recti(392, 98, 442, 128));

    ASSERT_TRUE(driver->beginScene());
    driver->setClearColor(tessel::video::SColor(255, 10, 20, 30));
    driver->clearBuffers(3);
    game->RenderGUI();
    // Batched drawing has to be submitted before the read-back, or the overlay could be missing
    // from the pixels.
    driver->flush(tessel::video::EFF_DRAW_PENDING_BATCH | tessel::video::EFF_FLUSH_COMMANDS);
    std::vector<tessel::u8> rows(static_cast<size_t>(kOverlayWidth) * kOverlayHeight * 4);
    ASSERT_TRUE(driver->readPixelsChecked(tessel::core::recti(0, 0, kOverlayWidth, kOverlayHeight),
                                          tessel::video::EPF_R8G8B8A8, 0, rows.data(), 0, 0, false));
    driver->endScene();

    int inside = 0;
    int background = 0;
    int outside = 0;
    int other = 0;
    for (int y = 0; y < kOverlayHeight; ++y) {
        for (int x = 0; x < kOverlayWidth; ++x) {
            // Four bytes a pixel: (392, 98) starts at byte (98 * 512 + 392) * 4 = 202272. Alpha is
            // not compared.
            const tessel::u8* p = rows.data() + (static_cast<size_t>(y) * kOverlayWidth + x) * 4;
            if (p[0] == 10 && p[1] == 20 && p[2] == 30) {
                continue;
            }
            const bool grey = p[0] == 101 && p[1] == 101 && p[2] == 101;
            // Grey outside the rectangle falls through to the next branch and counts as other, as
            // does any blended shade between grey and white.
            if (grey && shown.isPointInside(tessel::core::vector2di(x, y))) {
                ++background;
            } else if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
                ++other;
            } else if (shown.isPointInside(tessel::core::vector2di(x, y))) {
                ++inside;
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(inside, 40);
    EXPECT_GT(background, inside);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(other, 0);
}

}  // namespace
