#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "GUIOpaqueSkin.h"
#include "GUIWindowTest.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CImage.h"
#include "tessel/video/STextureDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kGUIWindowSize = 128;
const SColor kGUIClear(255, 10, 20, 30);

// The GUI's elements drawn by the device's environment with the stand-in
// skin, read back from the window.
class GUIElementsGLTest : public gltest::GUIWindowTest {
protected:
    GUIElementsGLTest()
        : GUIWindowTest(kGUIWindowSize, kGUIClear, "gui_elements_gl", gltest::GUISkinChoice::OpaqueClassic)
    {
    }

    SColor skinColour(int which) const { return skin->getColor(which); }
};

TEST_F(GUIElementsGLTest, AWindowShowsItsTitleBarCaptionButtonAndScrollBar)
{
    // The window covers (8, 8)-(120, 80); its title bar (10, 10)-(118, 27).
    const auto window = environment->addWindow(recti(8, 8, 120, 80), false, L"Win");
    const auto button = environment->addButton(recti(10, 30, 50, 50), window.get());
    const auto bar = environment->addScrollBar(true, recti(10, 56, 100, 66), window.get());
    button->setPressed(true);
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);

    const SColor title = skinColour(gui::IGUISkin::kWindowBorderColor);
    const SColor face = skinColour(gui::IGUISkin::kFaceColor);
    // The title bar shades away from the title colour at its upper left.
    const SColor corner = pixel(*image, 10, 10);
    EXPECT_TRUE(near(corner, title, 6)) << std::hex << corner.color;
    expectColour(*image, 95, 28, face);  // the background below the title bar
    expectColour(*image, 9, 9, face);    // the background's edge around the title bar
    expectColour(*image, 15, 76, face);  // the background below
    // The close button at (101, 11)-(116, 26) carries the built-in close
    // icon, whose cross passes through the button's centre.
    const SColor symbol = skinColour(gui::IGUISkin::kWindowSymbolColor);
    expectColour(*image, 108, 18, symbol);
    expectColour(*image, 5, 5, SColor(255, 10, 20, 30));
    // The caption lies in the title bar, left of the close button.
    const SColor caption = skinColour(gui::IGUISkin::kWindowCaptionColor);
    int captionPixels = 0;
    int strayPixels = 0;
    for (int y = 0; y < kGUIWindowSize; ++y) {
        for (int x = 0; x < kGUIWindowSize; ++x) {
            if (!near(pixel(*image, x, y), caption)) {
                continue;
            }
            // Its glyphs may reach a row or two below the title bar.
            const bool inTitle = x >= 12 && x < 101 && y >= 10 && y < 29;
            (inTitle ? captionPixels : strayPixels) += 1;
        }
    }
    EXPECT_GT(captionPixels, 10);
    EXPECT_EQ(strayPixels, 0);
    // The pressed button at (18, 38)-(58, 58): highlight at the right and
    // bottom edges, shadow inside the dark upper-left edge, the face within.
    expectColour(*image, 19, 39, skinColour(gui::IGUISkin::kShadowColor));
    expectColour(*image, 57, 57, skinColour(gui::IGUISkin::kHighlightColor));
    expectColour(*image, 20, 40, face);
    // The scroll bar at (18, 64)-(108, 74): arrows of 10, the slider at 28 to
    // 38, the tray between.
    const SColor tray = skinColour(gui::IGUISkin::kScrollBarColor);
    expectColour(*image, 33, 69, face);
    expectColour(*image, 28, 64, skinColour(gui::IGUISkin::kHighlightColor));
    expectColour(*image, 38, 69, tray);
    expectColour(*image, 60, 69, tray);
    expectColour(*image, 97, 73, tray);
    // The arrow buttons show their arrow icons at their centres.
    expectColour(*image, 22, 69, symbol);
    expectColour(*image, 103, 69, symbol);
    EXPECT_EQ(static_cast<gui::IGUIScrollBar*>(bar.get())->getPos(), 0);
}

TEST_F(GUIElementsGLTest, APressedButtonShiftsItsOwnImageOnePixel)
{
    const SColor red(255, 250, 0, 0);
    const auto texture = zktest::tessel::SolidTexture(driver, "gui red", 4, 4, red);
    ASSERT_TRUE(texture);
    // Centred on (40, 40): the 4 x 4 image at (38, 38)-(42, 42).
    const auto button = environment->addButton(recti(20, 20, 60, 60));
    button->setImage(texture.get());
    boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    const SColor face = skinColour(gui::IGUISkin::kFaceColor);
    expectColour(*image, 38, 38, red);
    expectColour(*image, 41, 41, red);
    expectColour(*image, 42, 42, face);
    expectColour(*image, 37, 37, face);

    button->setPressed(true);
    image = drawGUI();
    ASSERT_TRUE(image);
    expectColour(*image, 38, 38, face);
    expectColour(*image, 39, 39, red);
    expectColour(*image, 42, 42, red);
    expectColour(*image, 43, 43, face);
}

// A modal screen under the root holding a button at (30, 30)-(70, 50), whose
// focus change to another button was refused at a virtual time whose 70 ms
// phase is odd; each test draws one frame.
class GUIModalFrameGLTest : public GUIElementsGLTest {
protected:
    void SetUp() override
    {
        GUIElementsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        outside = environment->addButton(recti(100, 100, 120, 120));
        screen = environment->addModalScreen(nullptr);
        child = environment->addButton(recti(30, 30, 70, 50), screen.get());
        ASSERT_EQ(environment->getFocus(), child);
        os::Timer::setTime(kRefused);
        EXPECT_FALSE(environment->setFocus(outside));
    }

    static constexpr u32 kRefused = 70 * 101;
    boost::intrusive_ptr<gui::IGUIButton> outside;
    boost::intrusive_ptr<gui::IGUIElement> screen;
    boost::intrusive_ptr<gui::IGUIButton> child;
};

TEST_F(GUIModalFrameGLTest, ABlinkingFrameLiesOnePixelOutsideItsChild)
{
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    const SColor frame = skinColour(gui::IGUISkin::kHighlightColor);
    const SColor face = skinColour(gui::IGUISkin::kFaceColor);
    for (const auto& at : {std::pair{29, 29}, std::pair{70, 50}, std::pair{50, 29}, std::pair{29, 40}}) {
        expectColour(*image, at.first, at.second, frame);
    }
    expectColour(*image, 32, 32, face);
    expectColour(*image, 67, 47, face);
    expectColour(*image, 28, 28, SColor(255, 10, 20, 30));
    expectColour(*image, 71, 51, SColor(255, 10, 20, 30));
}

TEST_F(GUIModalFrameGLTest, TheFrameIsOffInTheNextPhase)
{
    os::Timer::setTime(kRefused + 70);
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    expectColour(*image, 29, 29, SColor(255, 10, 20, 30));
    expectColour(*image, 70, 50, SColor(255, 10, 20, 30));
    expectColour(*image, 32, 32, skinColour(gui::IGUISkin::kFaceColor));
}

}  // namespace
