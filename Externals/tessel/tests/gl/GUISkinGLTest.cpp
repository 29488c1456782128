#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GUIWindowTest.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/video/CImage.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kSkinWindowSize = 128;
// The blends of the skin's translucent colours may round either way.
constexpr u32 kBlendTolerance = 2;
// The clear colour of frames that name none.
const SColor kSkinClear(255, 0, 0, 0);

// The device's skin drawing panes and icons, frame after frame, read back
// from the window.
class GUISkinGLTest : public gltest::GUIWindowTest {
protected:
    GUISkinGLTest() : GUIWindowTest(kSkinWindowSize, kSkinClear, "gui_skin_gl") {}
};

// Frames of nothing but plain 2D rectangles are the case that once drew
// only every other frame.
TEST_F(GUISkinGLTest, ASunkenPaneShowsTheSameBlendedColoursFrameAfterFrame)
{
    const SColor clear(255, 10, 20, 30);
    const SColor face = skin->getColor(gui::IGUISkin::kFaceColor);
    ASSERT_EQ(face.color, 0x65D2D2D2u);
    const SColor shadow = skin->getColor(gui::IGUISkin::kShadowColor);
    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightColor);
    const SColor body = zktest::tessel::Over(face, clear);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const boost::intrusive_ptr<CImage> image =
            drawnOver(clear, [&] { skin->draw3DSunkenPane(nullptr, face, true, true, recti(20, 20, 100, 80)); });
        ASSERT_TRUE(image);
        expectColour(*image, 60, 50, body, "face", kBlendTolerance);
        expectColour(*image, 60, 20, zktest::tessel::Over(shadow, body), "top line", kBlendTolerance);
        expectColour(*image, 20, 50, zktest::tessel::Over(shadow, body), "left line", kBlendTolerance);
        expectColour(*image, 99, 50, zktest::tessel::Over(highlight, body), "right line", kBlendTolerance);
        expectColour(*image, 60, 79, zktest::tessel::Over(highlight, body), "bottom line", kBlendTolerance);
        expectColour(*image, 10, 10, clear, "outside", kBlendTolerance);
    }
}

TEST_F(GUISkinGLTest, TheCheckMarkIconIsTheBuiltInFontsSprite)
{
    ASSERT_NE(skin->getSpriteBank(), nullptr);
    EXPECT_EQ(skin->getIcon(gui::IGUISkin::kIconCheckBoxChecked), 233u);
    const SColor clear(255, 220, 220, 220);
    for (int f = 0; f < 2; ++f) {
        const boost::intrusive_ptr<CImage> image = drawnOver(
            clear, [&] { skin->drawIcon(nullptr, gui::IGUISkin::kIconCheckBoxChecked, core::vector2di(64, 64)); });
        ASSERT_TRUE(image);
        // The mark is drawn in opaque black around the centre, and nowhere else.
        const int dark = countNear(*image, recti(52, 52, 76, 76), SColor(255, 0, 0, 0), 40);
        EXPECT_GT(dark, 8) << "frame " << f;
        EXPECT_EQ(countNear(*image, recti(0, 0, 128, 40), clear, 0), 128 * 40) << "frame " << f;
    }
}

TEST_F(GUISkinGLTest, AWindowOfTheDefaultSkinHasAShadedTitleBarAndItsCloseIcon)
{
    EXPECT_EQ(skin->getType(), gui::EGST_WINDOWS_METALLIC);
    // The window at (8, 8)-(120, 80): its title bar (10, 10)-(118, 27), the
    // close button (101, 11)-(116, 26).
    const auto win = environment->addWindow(recti(8, 8, 120, 80), false, L"");
    const SColor clear(255, 220, 220, 220);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const boost::intrusive_ptr<CImage> image = drawnOver(clear, [&] { environment->drawAll(); });
        ASSERT_TRUE(image);
        // The title bar's corners go (title, darker, title, darker) in the
        // order upper left, lower left, lower right, upper right: the upper
        // left shows the title colour, lower left and upper right the colour
        // a fifth of the way from black.
        const auto sum = [](SColor c) { return c.getRed() + c.getGreen() + c.getBlue(); };
        const SColor upperLeft = pixel(*image, 11, 11);
        const SColor lowerLeft = pixel(*image, 11, 26);
        const SColor upperRight = pixel(*image, 96, 11);
        EXPECT_GT(sum(upperLeft), sum(lowerLeft) + 150) << std::hex << upperLeft.color << " " << lowerLeft.color;
        EXPECT_GT(sum(upperLeft), sum(upperRight) + 150) << std::hex << upperLeft.color << " " << upperRight.color;
        EXPECT_TRUE(near(lowerLeft, upperRight, 24)) << std::hex << lowerLeft.color << " " << upperRight.color;
        // The close icon's cross in the window symbol colour passes through
        // the button's centre.
        EXPECT_GT(countNear(*image, recti(104, 14, 113, 23), SColor(255, 10, 10, 10), 60), 4);
    }
}

}  // namespace
