#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GUIWindowTest.h"
#include "tessel/gui/CGUIColorSelectDialog.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/video/CImage.h"

namespace gui_dialogs_gl {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kDialogWindowSize = 400;
const SColor kDialogClear(255, 30, 160, 60);

// The device's environment with its default skin, drawn in a 400 x 400
// window over a green clear colour and read back.
class GUIDialogsGLTest : public gltest::GUIWindowTest {
protected:
    GUIDialogsGLTest() : GUIWindowTest(kDialogWindowSize, kDialogClear, "gui_dialogs_gl") {}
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
