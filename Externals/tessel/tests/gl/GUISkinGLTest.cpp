#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIWindow.h"
#include "tessel/video/CImage.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kSkinWindowSize = 128;

// The device's skin drawing panes and icons, frame after frame, read back
// from the window.
class GUISkinGLTest : public gltest::GLWindowTest {
protected:
    GUISkinGLTest() { window.size = kSkinWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
        skin = environment->getSkin();
        ASSERT_NE(skin, nullptr);
    }
    void TearDown() override
    {
        if (environment != nullptr) {
            environment->clear();
        }
        gltest::GLWindowTest::TearDown();
    }

    // One frame over `clear` that runs `draw` in 2D mode, read back.
    template <typename Draw>
    boost::intrusive_ptr<CImage> frame(SColor clear, Draw draw)
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(clear);
        driver->clearBuffers(3);
        driver->begin2DMode();
        draw();
        driver->end2DMode();
        boost::intrusive_ptr<CImage> image = driver->captureScreen(recti());
        driver->endScene();
        return image;
    }
    static SColor pixel(const CImage& image, int x, int y)
    {
        const u8* p = image.getData() + y * image.getPitch() + x * 4;
        return SColor(255, p[0], p[1], p[2]);
    }
    // `top` blended over the opaque `below` by its alpha.
    static SColor over(SColor top, SColor below)
    {
        const float a = static_cast<float>(top.getAlpha()) / 255.0f;
        const auto mix = [a](u32 t, u32 b) {
            return static_cast<u32>(static_cast<float>(t) * a + static_cast<float>(b) * (1.0f - a) + 0.5f);
        };
        return SColor(255, mix(top.getRed(), below.getRed()), mix(top.getGreen(), below.getGreen()),
                      mix(top.getBlue(), below.getBlue()));
    }
    static bool near(SColor a, SColor b, u32 tolerance = 2)
    {
        const auto close = [tolerance](u32 x, u32 y) { return (x > y ? x - y : y - x) <= tolerance; };
        return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
    }
    void expectColour(const CImage& image, int x, int y, SColor expected, const std::string& what)
    {
        const SColor got = pixel(image, x, y);
        EXPECT_TRUE(near(got, expected)) << what << " at " << x << "," << y << ": " << std::hex << got.color << " not "
                                         << expected.color;
    }
    // Pixels of the rectangle within `tolerance` of `colour`.
    static int countNear(const CImage& image, const recti& area, SColor colour, u32 tolerance)
    {
        int count = 0;
        for (int y = area.UpperLeftCorner.Y; y < area.LowerRightCorner.Y; ++y) {
            for (int x = area.UpperLeftCorner.X; x < area.LowerRightCorner.X; ++x) {
                count += near(pixel(image, x, y), colour, tolerance) ? 1 : 0;
            }
        }
        return count;
    }

    zktest::TempFolder folder{"gui_skin_gl"};
    std::string effects = folder / "DefaultEffects.bdae";
    gui::CGUIEnvironment* environment = nullptr;
    gui::IGUISkin* skin = nullptr;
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
    const SColor body = over(face, clear);
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const boost::intrusive_ptr<CImage> image =
            frame(clear, [&] { skin->draw3DSunkenPane(nullptr, face, true, true, recti(20, 20, 100, 80)); });
        ASSERT_TRUE(image);
        expectColour(*image, 60, 50, body, "face");
        expectColour(*image, 60, 20, over(shadow, body), "top line");
        expectColour(*image, 20, 50, over(shadow, body), "left line");
        expectColour(*image, 99, 50, over(highlight, body), "right line");
        expectColour(*image, 60, 79, over(highlight, body), "bottom line");
        expectColour(*image, 10, 10, clear, "outside");
    }
}

TEST_F(GUISkinGLTest, TheCheckMarkIconIsTheBuiltInFontsSprite)
{
    ASSERT_NE(skin->getSpriteBank(), nullptr);
    EXPECT_EQ(skin->getIcon(gui::IGUISkin::kIconCheckBoxChecked), 233u);
    const SColor clear(255, 220, 220, 220);
    for (int f = 0; f < 2; ++f) {
        const boost::intrusive_ptr<CImage> image = frame(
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
        const boost::intrusive_ptr<CImage> image = frame(clear, [&] { environment->drawAll(); });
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
