/*
 * Draws an edit box in a small window and checks by its pixels that the cursor blinks and that a
 * selection is highlighted. Time comes from os::Timer::setTime, so the blink is stepped through
 * without waiting. Keys go straight to the box's OnEvent. The areas inspected are derived from the
 * box's text frame and the font's measurements, so they follow the font.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GUIWindowTest.h"
#include "tessel/gui/CGUIEditBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CImage.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kEditWindowSize = 128;
const SColor kEditBoxClear(255, 200, 200, 200);

// An edit box of the device's environment, with its default skin and
// built-in font, drawn over a light clear colour and read back.
class GUIEditBoxGLTest : public gltest::GUIWindowTest {
protected:
    GUIEditBoxGLTest() : GUIWindowTest(kEditWindowSize, kEditBoxClear, "gui_edit_gl") {}
    void SetUp() override
    {
        gltest::GUIWindowTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only. Without this
        // check the code below would go on with a skin that may not have been set.
        if (HasFatalFailure()) {
            return;
        }
        font = skin->getFont(gui::IGUISkin::kDefaultFont);
        ASSERT_NE(font, nullptr);
    }

    static void press(gui::IGUIElement& box, int code, int modifiers = 0)
    {
        zkf::KeyEvent key(zkf::IET_KEY_PRESSED);
        key.mKeyCode = code;
        key.mModifiers = modifiers;
        box.OnEvent(key);
    }

    // A plain pointer obtained from the skin; the fixture holds no reference of its own.
    gui::IGUIFont* font = nullptr;
};

TEST_F(GUIEditBoxGLTest, TheFocusedBoxBlinksItsCursorEvery700Milliseconds)
{
    const auto box = environment->addEditBox(L"abc", recti(10, 10, 118, 40));
    ASSERT_TRUE(environment->setFocus(box));
    // The time is set before the key press, because the press restarts the blink at the current
    // time. End also puts the cursor behind the last letter, where the test looks for it.
    os::Timer::setTime(20'000);
    press(*box, gui::kKeyEnd);
    auto& edit = static_cast<gui::CGUIEditBox&>(*box);
    ASSERT_EQ(edit.getBlinkStart(), 20'000u);
    // The cursor stands right of the text, where nothing else is dark.
    const s32 left = edit.getTextFrame().UpperLeftCorner.X + font->getDimension(L"abc").Width;
    // One "_" wide, and one pixel inside the box's top and bottom edges at 10 and 40.
    const recti cursor(left, 11, left + font->getDimension(L"_").Width, 39);
    const SColor ink = environment->getSkin()->getColor(gui::IGUISkin::kButtonTextColor);
    // The cursor shows for the first 350 ms of each 700 ms period. The times sit on both sides of
    // each change: 349 is still shown, 350 hidden, 699 still hidden and 700 shown again.
    const struct {
        u32 after;
        bool shown;
    } times[] = {{0, true}, {349, true}, {350, false}, {699, false}, {700, true}};
    for (const auto& t : times) {
        os::Timer::setTime(20'000 + t.after);
        const boost::intrusive_ptr<CImage> shot = drawGUI();
        ASSERT_TRUE(shot);
        const int inked = countNear(*shot, cursor, ink, 40);
        if (t.shown) {
            EXPECT_GT(inked, 2) << t.after;
        } else {
            EXPECT_EQ(inked, 0) << t.after;
        }
    }
    // Without the focus there is no cursor.
    environment->setFocus(nullptr);
    // Back at the start of the blink, when a focused box would show its cursor, so an empty area
    // is due to the lost focus and not to the phase.
    os::Timer::setTime(20'000);
    const boost::intrusive_ptr<CImage> shot = drawGUI();
    ASSERT_TRUE(shot);
    EXPECT_EQ(countNear(*shot, cursor, ink, 40), 0);
}

TEST_F(GUIEditBoxGLTest, TheSelectionIsDrawnInTheHighlightColour)
{
    const auto box = environment->addEditBox(L"abcd", recti(10, 10, 118, 40));
    const auto& edit = static_cast<gui::CGUIEditBox&>(*box);
    const s32 left = edit.getTextFrame().UpperLeftCorner.X;
    const recti line(left, 11, left + font->getDimension(L"abcd").Width, 39);
    ASSERT_TRUE(environment->setFocus(box));
    // Taken with the focus already set, so that the selection made by Ctrl+A is what changes
    // between the two pictures.
    const boost::intrusive_ptr<CImage> before = drawGUI();
    ASSERT_TRUE(before);
    press(*box, gui::kKeyA, zkf::KEY_MODIFIER_CONTROL);
    const boost::intrusive_ptr<CImage> after = drawGUI();
    ASSERT_TRUE(after);

    // The skin's highlight is translucent: a highlighted pixel is the
    // highlight blended over what the box showed there before.
    const SColor over = environment->getSkin()->getColor(10);
    // Integer blend by the highlight's alpha: with alpha 128, 255 over 0 gives 255 * 128 / 255 =
    // 128.
    const auto blend = [&](u32 top, u32 bottom) {
        return (top * over.getAlpha() + bottom * (255 - over.getAlpha())) / 255;
    };
    // Takes the smaller value from the larger, since an unsigned difference below zero would wrap
    // to a huge number. Inside this test the name hides the fixture's own near.
    const auto near = [](u32 a, u32 b) { return (a > b ? a - b : b - a) <= 12; };
    int highlighted = 0;
    for (int y = line.UpperLeftCorner.Y; y < line.LowerRightCorner.Y; ++y) {
        for (int x = line.UpperLeftCorner.X; x < line.LowerRightCorner.X; ++x) {
            const SColor was = pixel(*before, x, y);
            const SColor now = pixel(*after, x, y);
            // A pixel counts only when all three channels match the blend over its own earlier
            // colour, so one that kept its old colour counts only if the blend would hardly have
            // changed it.
            highlighted += near(now.getRed(), blend(over.getRed(), was.getRed())) &&
                                   near(now.getGreen(), blend(over.getGreen(), was.getGreen())) &&
                                   near(now.getBlue(), blend(over.getBlue(), was.getBlue()))
                               ? 1
                               : 0;
        }
    }
    // Most of the line's box is highlight; the glyphs over it take the rest.
    EXPECT_GT(highlighted, line.getWidth() * font->getDimension(L"abcd").Height / 3);
}

}  // namespace
