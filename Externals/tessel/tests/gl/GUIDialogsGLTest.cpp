#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "tessel/gui/CGUIColorSelectDialog.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/video/CImage.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

namespace gui_dialogs_gl {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kDialogWindowSize = 400;
const SColor kDialogClear(255, 30, 160, 60);

// The device's environment with its default skin, drawn in a 400 x 400
// window over a green clear colour and read back.
class GUIDialogsGLTest : public gltest::GLWindowTest {
protected:
    GUIDialogsGLTest() { window.size = kDialogWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, effects));
        environment = device->getGUIEnvironment();
        ASSERT_NE(environment, nullptr);
        ASSERT_NE(environment->getSkin(), nullptr);
    }
    void TearDown() override
    {
        if (environment != nullptr) {
            environment->clear();
        }
        gltest::GLWindowTest::TearDown();
    }

    boost::intrusive_ptr<CImage> drawGUI()
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(kDialogClear);
        driver->clearBuffers(3);
        driver->begin2DMode();
        environment->drawAll();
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
    static bool near(SColor a, SColor b, u32 tolerance)
    {
        const auto close = [tolerance](u32 x, u32 y) { return (x > y ? x - y : y - x) <= tolerance; };
        return close(a.getRed(), b.getRed()) && close(a.getGreen(), b.getGreen()) && close(a.getBlue(), b.getBlue());
    }

    zktest::TempFolder folder{"gui_dialogs_gl"};
    std::string effects = folder / "DefaultEffects.bdae";
    gui::CGUIEnvironment* environment = nullptr;
};

// The ring's texture is drawn with its alpha over the dialog's background:
// full hues on the ring, the background through its clear middle.
TEST_F(GUIDialogsGLTest, TheColourDialogShowsItsHueRingOverItsBackground)
{
    const auto dialog = environment->addColorSelectDialog(L"Colour", false);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->getAbsolutePosition(), recti(25, 50, 375, 350));
    const recti ring = static_cast<gui::CGUIColorSelectDialog&>(*dialog).getHueRingImage()->getAbsolutePosition();
    ASSERT_EQ(ring, recti(45, 70, 173, 198));
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    const int cx = ring.UpperLeftCorner.X + 64;
    const int cy = ring.UpperLeftCorner.Y + 64;

    // Three quarters out: red above the middle, violet left of it.
    EXPECT_TRUE(near(pixel(*image, cx, cy - 45), SColor(255, 255, 0, 0), 8)) << pixel(*image, cx, cy - 45).color;
    EXPECT_TRUE(near(pixel(*image, cx - 45, cy), SColor(255, 127, 0, 255), 8)) << pixel(*image, cx - 45, cy).color;
    // The middle shows the dialog's background, as beside the ring on the
    // same row, and neither the clear colour nor the ring's grey.
    const SColor middle = pixel(*image, cx, cy);
    const SColor left = pixel(*image, ring.UpperLeftCorner.X - 12, cy);
    const SColor right = pixel(*image, ring.LowerRightCorner.X + 12, cy);
    const SColor between(255, (left.getRed() + right.getRed()) / 2, (left.getGreen() + right.getGreen()) / 2,
                         (left.getBlue() + right.getBlue()) / 2);
    EXPECT_TRUE(near(middle, between, 6)) << middle.color << " " << left.color << " " << right.color;
    EXPECT_FALSE(near(middle, kDialogClear, 20)) << middle.color;
    // Outside the dialog the clear colour stays.
    EXPECT_TRUE(near(pixel(*image, 10, 200), kDialogClear, 2));
    EXPECT_TRUE(near(pixel(*image, 200, 380), kDialogClear, 2));
}

}  // namespace gui_dialogs_gl
