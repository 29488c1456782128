/*
 * Checks the image element and the fader by drawing the whole GUI and comparing chosen pixels with
 * computed colours. The image is drawn first at its texture's size and then stretched to its
 * rectangle; the fader is driven by setting the engine's timer by hand, so the result does not
 * depend on real time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GUIWindowTest.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIInOutFader.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kSimpleWindowSize = 128;
const SColor kLightClear(255, 200, 200, 200);

// The image and the fader drawn by the device's environment over a light
// clear colour, read back from the window.
class GUISimpleElementsGLTest : public gltest::GUIWindowTest {
protected:
    GUISimpleElementsGLTest() : GUIWindowTest(kSimpleWindowSize, kLightClear, "gui_simple_gl") {}
};

TEST_F(GUISimpleElementsGLTest, ATextureCoversItsOwnSizeUnscaledAndTheRectangleScaled)
{
    const SColor red(255, 250, 0, 0);
    const auto texture = zktest::tessel::SolidTexture(driver, "gui image red", 64, 32, red);
    ASSERT_TRUE(texture);
    // A 100 x 100 image at (10, 10).
    const auto image = environment->addImage(recti(10, 10, 110, 110));
    image->setImage(texture.get());
    boost::intrusive_ptr<CImage> shot = drawGUI();
    ASSERT_TRUE(shot);
    expectColour(*shot, 10, 10, red, "unscaled, upper left");
    // The 64 x 32 texture starts at (10, 10) and so ends before (74, 42): its last texel is at
    // (73, 41).
    expectColour(*shot, 73, 41, red, "unscaled, lower right texel");
    expectColour(*shot, 74, 20, kLightClear, "unscaled, right of the texture");
    expectColour(*shot, 20, 42, kLightClear, "unscaled, below the texture");
    expectColour(*shot, 109, 109, kLightClear, "unscaled, the rectangle's corner");

    image->setScaleImage(true);
    shot = drawGUI();
    ASSERT_TRUE(shot);
    // The last three points showed the clear colour while unscaled; only the stretching to 100 x
    // 100 can turn them red.
    for (const auto& at : {std::pair{10, 10}, std::pair{74, 20}, std::pair{20, 42}, std::pair{109, 109}}) {
        expectColour(*shot, at.first, at.second, red, "scaled");
    }
    expectColour(*shot, 110, 110, kLightClear, "scaled, outside");
}

TEST_F(GUISimpleElementsGLTest, AFadeOutIsHalfwayAtHalfItsTimeAndThenCovers)
{
    const recti covered(0, 0, 64, 64);
    const auto fader = environment->addInOutFader(&covered);
    // The time must be set before fadeOut(), as the fade runs from 5000 to 6000; 5500 is then its
    // middle.
    os::Timer::setTime(5000);
    fader->fadeOut(1000);
    os::Timer::setTime(5500);
    boost::intrusive_ptr<CImage> shot = drawGUI();
    ASSERT_TRUE(shot);
    // Black at alpha 127 over the light grey.
    const u32 half = 200 - 200 * 127 / 255;
    expectColour(*shot, 30, 30, SColor(255, half, half, half), "half way", 2);
    expectColour(*shot, 100, 100, kLightClear, "outside");
    // Both times lie after the fade's end at 6000, so the cover must stay black and not vanish
    // once finished.
    for (const u32 time : {7000u, 9000u}) {
        os::Timer::setTime(time);
        shot = drawGUI();
        ASSERT_TRUE(shot);
        expectColour(*shot, 30, 30, SColor(255, 0, 0, 0), "covered");
    }
}

}  // namespace
