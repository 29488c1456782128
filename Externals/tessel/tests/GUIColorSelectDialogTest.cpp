/*
 * Checks the colour dialog from its layout to its destruction, under a recording parent of 400 x
 * 300. The dialog's parts are reached through its getters and fed with events directly, or through
 * the environment where the route of a click matters. A click on OK, Cancel or the close button
 * reaches the dialog, which turns it into a confirmed or cancelled notice for the parent and
 * removes itself. The static functions renderHueRing and hslToRgb are tested without a dialog, on
 * chosen pixels and colours. Several tests depend on who holds a reference, because closing can
 * free the dialog while its own handlers are still running.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIColorSelectDialog.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIEditBox.h"
#include "tessel/gui/IGUIImage.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// A dialog that counts its destruction.
class CountedColorDialog : public gui::CGUIColorSelectDialog {
public:
    CountedColorDialog(gui::IGUIEnvironment* environment, gui::IGUIElement* parent, int& destroyed)
        : gui::CGUIColorSelectDialog(L"Counted", environment, parent, -1), m_Destroyed(destroyed)
    {
    }
    ~CountedColorDialog() override { ++m_Destroyed; }

private:
    // Refers to a counter of the test, which has to outlive the dialog because the destructor
    // writes to it.
    int& m_Destroyed;
};

// Dialogs in the 400 x 300 recording parent: 350 x 300, at (25, 0).
class GUIColorSelectDialogTest : public guitest::ElementTest {
protected:
    boost::intrusive_ptr<gui::CGUIColorSelectDialog> addDialog()
    {
        // The false asks for a dialog that is not modal, so it lies directly under the parent,
        // where inParent looks for it.
        const auto dialog = environment->addColorSelectDialog(L"Colour", false, parent.get(), 6);
        return static_cast<gui::CGUIColorSelectDialog*>(dialog.get());
    }
    // Compares addresses among the direct children. A modal dialog would not be found, as it lies
    // one level deeper under its screen.
    bool inParent(const gui::IGUIElement* element) const
    {
        for (const auto& child : parent->getChildren()) {
            if (child.get() == element) {
                return true;
            }
        }
        return false;
    }
    // Clicks a button without needing a position on it. The click may close the dialog, so the
    // button is not touched after the release.
    static void clickByKey(gui::IGUIElement* button)
    {
        key(button, zkf::IET_KEY_PRESSED, gui::kKeyEnter);
        key(button, zkf::IET_KEY_RELEASED, gui::kKeyEnter);
    }
};

TEST_F(GUIColorSelectDialogTest, ItIsCentredWithItsButtonsRingAndSevenComponentRows)
{
    const auto dialog = addDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getType(), gui::EGUIET_COLOR_SELECT_DIALOG);
    EXPECT_STREQ(dialog->getTypeName(), "colorSelectDialog");
    EXPECT_EQ(dialog->getID(), 6);
    EXPECT_EQ(dialog->getParent(), parent.get());
    EXPECT_EQ(std::wstring(dialog->getText()), L"Colour");
    // Centred across: (400 - 350) / 2 = 25. The height of 300 fills the parent, so the top is at
    // 0.
    EXPECT_EQ(dialog->getRelativePosition(), recti(25, 0, 375, 300));

    // The skin's window button is 15 wide.
    EXPECT_EQ(dialog->getCloseButton()->getRelativePosition(), recti(331, 3, 346, 18));
    EXPECT_EQ(dialog->getCloseButton()->getToolTipText(), L"Close");
    EXPECT_FALSE(dialog->getCloseButton()->isTabStop());
    EXPECT_EQ(dialog->getOKButton()->getRelativePosition(), recti(270, 30, 340, 50));
    EXPECT_EQ(std::wstring(dialog->getOKButton()->getText()), L"OK");
    EXPECT_EQ(dialog->getCancelButton()->getRelativePosition(), recti(270, 55, 340, 75));
    EXPECT_EQ(std::wstring(dialog->getCancelButton()->getText()), L"Cancel");
    for (const auto& button : {dialog->getCloseButton(), dialog->getOKButton(), dialog->getCancelButton()}) {
        EXPECT_TRUE(button->isInternalPart());
        // The left edge is tied to the dialog's right side and the top edge to its top, which
        // keeps the buttons in the upper right corner when the dialog is resized.
        EXPECT_EQ(button->getAlignLeft(), gui::EGUIA_LOWERRIGHT);
        EXPECT_EQ(button->getAlignTop(), gui::EGUIA_UPPERLEFT);
    }
    // OK, then Cancel, are drawn last.
    const auto& children = dialog->getChildren();
    // Stops the test here if there are fewer than two children, since children.size() - 2 would
    // wrap around.
    ASSERT_GE(children.size(), 2u);
    EXPECT_EQ(children.back(), dialog->getOKButton());
    EXPECT_EQ(children[children.size() - 2], dialog->getCancelButton());

    ASSERT_TRUE(dialog->getHueRingTexture());
    EXPECT_EQ(dialog->getHueRingImage()->getRelativePosition(), recti(20, 20, 148, 148));

    // The origin of each row and the top of its scroll bar's range: alpha, red, green and blue in
    // the left column, then hue in degrees and saturation and luminance in percent in the right
    // one.
    const struct {
        s32 x;
        s32 y;
        s32 max;
    } rows[] = {{20, 165, 255},  {20, 205, 255},  {20, 230, 255}, {20, 255, 255},
                {180, 205, 360}, {180, 230, 100}, {180, 255, 100}};
    const auto& controls = dialog->getComponentControls();
    // Has to stop the test on a mismatch, as the loop uses the same index for the seven entries of
    // rows.
    ASSERT_EQ(controls.size(), 7u);
    for (size_t i = 0; i < controls.size(); ++i) {
        const s32 x = rows[i].x;
        const s32 y = rows[i].y;
        // The parts sit at fixed offsets from the row's origin. The hue row at (180, 205) has its
        // edit box at (195, 205)-(230, 225) and its scroll bar at (250, 209)-(310, 221).
        EXPECT_EQ(controls[i].Edit->getRelativePosition(), recti(x + 15, y, x + 50, y + 20)) << i;
        EXPECT_EQ(std::wstring(controls[i].Edit->getText()), L"0") << i;
        EXPECT_EQ(controls[i].Scrollbar->getRelativePosition(), recti(x + 70, y + 4, x + 130, y + 16)) << i;
        EXPECT_EQ(controls[i].Scrollbar->getMax(), rows[i].max) << i;
        EXPECT_EQ(controls[i].Scrollbar->getSmallStep(), 1) << i;
    }
    // Labels and units as static texts: seven labels, the hue's degree sign
    // and two percent signs.
    std::vector<std::wstring> texts;
    for (const auto& child : children) {
        if (child->getType() == gui::EGUIET_STATIC_TEXT) {
            texts.push_back(child->getText());
        }
    }
    // The order is that of the children: each label is followed by its unit, if it has one.
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{L"A:", L"R:", L"G:", L"B:", L"H:", L"\u00B0", L"S:", L"%", L"L:", L"%"}));
}

TEST_F(GUIColorSelectDialogTest, ASecondDialogReusesTheRegisteredRing)
{
    video::CTextureManager* textures = driver->getTextureManager();
    // Switched on beforehand, so that the last check can tell a restored option from one left off.
    driver->setOption(video::EDO_MIPMAPS, true);
    const auto first = addDialog();
    // Holding the texture keeps its address in use after the first dialog is removed, so an equal
    // pointer later does prove that the second dialog found the same ring.
    const boost::intrusive_ptr<video::ITexture> ring = textures->findTexture("#colorring");
    ASSERT_TRUE(ring);
    EXPECT_EQ(first->getHueRingTexture(), ring);
    first->remove();
    const auto second = addDialog();
    EXPECT_EQ(second->getHueRingTexture(), ring);
    // The driver's mipmap option, off while the ring was made, is back.
    EXPECT_TRUE(driver->getOption(video::EDO_MIPMAPS));
}

TEST_F(GUIColorSelectDialogTest, TheRingIsGreyAndClearInsideAndFadesAtBothEdges)
{
    const boost::intrusive_ptr<video::CImage> ring =
        gui::CGUIColorSelectDialog::renderHueRing(core::dimension2du(128, 128), 1);
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->getWidth(), 128u);
    ASSERT_EQ(ring->getPixelFormat(), static_cast<u32>(video::EPF_A8R8G8B8));
    // The arguments are alpha, red, green and blue: a grey with alpha 0.
    const video::SColor clearGrey(0, 128, 128, 128);
    EXPECT_EQ(ring->getPixel(64, 64), clearGrey);
    EXPECT_EQ(ring->getPixel(0, 0), clearGrey);
    EXPECT_EQ(ring->getPixel(127, 64), clearGrey);
    // The outer radius is 60 around (64, 64); inside half of it the fill
    // stays.
    const s32 radius = 60;
    // Counts the pixels checked in the outermost band, so that the test cannot pass with that band
    // empty.
    int outermost = 0;
    // Offsets of up to 60 around 64 give pixels 4 to 124, which stay inside the 128 x 128 picture
    // and are not negative when cast.
    for (s32 y = -radius; y <= radius; ++y) {
        for (s32 x = -radius; x <= radius; ++x) {
            // The distance from the centre as a share of the outer radius: (45, 0) gives 0.75, in
            // the opaque band, and (36, 48) gives exactly 1, already outside.
            const f32 r = std::sqrt(static_cast<f32>(x * x + y * y)) / radius;
            const video::SColor pixel = ring->getPixel(static_cast<u32>(x + 64), static_cast<u32>(y + 64));
            // The ranges leave gaps, such as 0.52 to 0.56 and 0.94 to 0.99, where the alpha is
            // changing and no value is demanded.
            if (r < 0.49f || r >= 1.0f) {
                EXPECT_EQ(pixel, clearGrey) << x << "," << y;
            } else if (r > 0.99f) {
                // Less than one hundredth of the radius, 0.6 pixels, remains to the edge here, so
                // the alpha must have fallen to a fifth of 255 or less. (59, 7) is such a pixel,
                // at about 0.990.
                EXPECT_LE(pixel.getAlpha(), 51u) << x << "," << y;
                ++outermost;
            } else if (r > 0.56f && r < 0.94f) {
                EXPECT_EQ(pixel.getAlpha(), 255u) << x << "," << y;
            } else if (r > 0.501f && r < 0.52f) {
                EXPECT_LT(pixel.getAlpha(), 120u) << x << "," << y;
            }
        }
    }
    EXPECT_GT(outermost, 20);
    // Left of the centre the hue is -90 degrees: red half up, blue full.
    EXPECT_EQ(ring->getPixel(64 - 45, 64), video::SColor(255, 127, 0, 255));
    // Above it hue 0, pure red; below it 180 degrees.
    EXPECT_EQ(ring->getPixel(64, 64 - 45), gui::CGUIColorSelectDialog::hslToRgb(0.0f, 1.0f, 0.5f));
    EXPECT_EQ(ring->getPixel(64, 64 - 45), video::SColor(255, 255, 0, 0));

    // Two samples per pixel give a picture of the asked size.
    const auto fine = gui::CGUIColorSelectDialog::renderHueRing(core::dimension2du(64, 64), 2);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->getWidth(), 64u);
    EXPECT_EQ(fine->getHeight(), 64u);
    EXPECT_EQ(fine->getPixel(32, 32), clearGrey);
    // Row 10, 22 pixels above the centre, crosses the opaque part of the smaller ring.
    EXPECT_EQ(fine->getPixel(32, 32 - 22).getAlpha(), 255u);
    // A picture lower than it is wide keeps inside its rows.
    const auto flat = gui::CGUIColorSelectDialog::renderHueRing(core::dimension2du(64, 16), 1);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->getHeight(), 16u);
}

TEST_F(GUIColorSelectDialogTest, HslToRgbFollowsTheHueSextants)
{
    // One degree in radians, the unit hslToRgb takes for the hue.
    const f32 degree = 0.017453292f;
    // Components are cut off, not rounded. For saturation 0.5 and luminance 0.75 the spread is (1
    // - |2 * 0.75 - 1|) * 0.5 = 0.25, so the components run from 0.625 to 0.875; times 255 that is
    // 159.375 and 223.125, hence 159 and 223. The last two rows show that hues outside one turn
    // wrap: -90 degrees acts as 270, and 720 as 0.
    const struct {
        f32 hue;
        f32 saturation;
        f32 luminance;
        u32 red;
        u32 green;
        u32 blue;
    } cases[] = {
        {0.0f, 0.0f, 0.5f, 127, 127, 127},
        {0.0f, 0.0f, 1.0f, 255, 255, 255},
        {0.0f, 1.0f, 0.5f, 255, 0, 0},
        {120.0f * degree, 1.0f, 0.5f, 0, 255, 0},
        {30.0f * degree, 1.0f, 0.5f, 255, 127, 0},
        {0.0f, 1.0f, 0.25f, 127, 0, 0},
        {0.0f, 0.5f, 0.75f, 223, 159, 159},
        {-90.0f * degree, 1.0f, 0.5f, 127, 0, 255},
        {720.0f * degree, 1.0f, 0.5f, 255, 0, 0},
    };
    for (const auto& c : cases) {
        const video::SColor color = gui::CGUIColorSelectDialog::hslToRgb(c.hue, c.saturation, c.luminance);
        EXPECT_EQ(color, video::SColor(255, c.red, c.green, c.blue))
            << c.hue << " " << c.saturation << " " << c.luminance;
    }
    // A hue far from the circle ends and gives some colour.
    EXPECT_EQ(gui::CGUIColorSelectDialog::hslToRgb(1.0e30f, 1.0f, 0.5f).getAlpha(), 255u);
    // Taking whole turns off infinity leaves infinity, so a loop that did so until the hue fitted
    // would not end. Just the alpha is checked, as no particular colour is expected.
    EXPECT_EQ(gui::CGUIColorSelectDialog::hslToRgb(INFINITY, 1.0f, 0.5f).getAlpha(), 255u);
}

TEST_F(GUIColorSelectDialogTest, AScrollBarWritesItsValueAndTypingMovesNoScrollBar)
{
    const auto dialog = addDialog();
    const auto& controls = dialog->getComponentControls();
    // Row 4 is the hue, whose range of 360 has room for 90.
    controls[4].Scrollbar->setPos(90);
    // The notice is built by hand and given straight to the dialog, which finds the row to update
    // by the Caller.
    GUIEvent changed;
    changed.Caller = controls[4].Scrollbar.get();
    changed.EventType = gui::GUI_SCROLL_BAR_CHANGED;
    EXPECT_TRUE(dialog->OnEvent(changed));
    EXPECT_EQ(std::wstring(controls[4].Edit->getText()), L"90");
    for (size_t i = 0; i < controls.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(std::wstring(controls[i].Edit->getText()), L"0") << i;
        }
    }
    // The dialog consumed the notice, so it did not travel on to the parent.
    EXPECT_TRUE(parent->notices().empty());

    // Typing "5" into the red row's box.
    environment->setFocus(controls[1].Edit);
    zkf::KeyEvent five(zkf::IET_KEY_PRESSED);
    five.mKeyCode = 61;
    five.mCharacter = L'5';
    controls[1].Edit->OnEvent(five);
    // The new character lands in front of the "0" already there.
    EXPECT_EQ(std::wstring(controls[1].Edit->getText()), L"50");
    for (size_t i = 0; i < controls.size(); ++i) {
        // The hue bar keeps its 90 and the red bar stays at 0 although its box now reads 50:
        // values go from bar to box, not back.
        EXPECT_EQ(controls[i].Scrollbar->getPos(), i == 4 ? 90 : 0) << i;
    }
}

TEST_F(GUIColorSelectDialogTest, DraggingFollowsThePointerOnlyInsideTheParentsBorder)
{
    const auto dialog = addDialog();
    const vector2di start = dialog->getAbsolutePosition().UpperLeftCorner;
    // (100, 10) lies near the top of the dialog, which covers (25, 0)-(375, 300).
    EXPECT_TRUE(mouse(dialog.get(), zkf::IET_MOUSE_BTN_DOWN, 0, 100, 10));
    EXPECT_TRUE(dialog->isDragging());
    EXPECT_EQ(environment->getFocus(), dialog);
    EXPECT_TRUE(mouse(dialog.get(), zkf::IET_MOUSE_MOVED, -1, 120, 20));
    // The dialog moves by the pointer's step, (120, 20) - (100, 10) = (20, 10).
    EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start + vector2di(20, 10));
    // On the parent's border pixels, next to them and beyond, it stays.
    for (const vector2di& point : {vector2di(0, 50), vector2di(1, 50), vector2di(399, 50), vector2di(-30, 50),
                                   vector2di(200, 0), vector2di(200, 299), vector2di(200, 400)}) {
        // A move that is not followed is consumed all the same, and the drag goes on.
        EXPECT_TRUE(mouse(dialog.get(), zkf::IET_MOUSE_MOVED, -1, point.X, point.Y));
        EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start + vector2di(20, 10))
            << point.X << "," << point.Y;
    }
    // Back inside it follows again, from the last point it followed.
    mouse(dialog.get(), zkf::IET_MOUSE_MOVED, -1, 125, 22);
    // The refused points left the reference at (120, 20), so the step to (125, 22) adds (5, 2) to
    // the earlier (20, 10).
    EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start + vector2di(25, 12));
    EXPECT_TRUE(mouse(dialog.get(), zkf::IET_MOUSE_BTN_UP, 0, 125, 22));
    EXPECT_FALSE(dialog->isDragging());
    // The release also gives up the focus that the press took, and the move after it no longer
    // shifts the dialog.
    EXPECT_FALSE(environment->getFocus());
    mouse(dialog.get(), zkf::IET_MOUSE_MOVED, -1, 200, 100);
    EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start + vector2di(25, 12));
}

TEST_F(GUIColorSelectDialogTest, ItsButtonsCloseItAndADisabledDialogIgnoresThem)
{
    const struct {
        // A pointer to the getter, so that one loop can serve the three buttons.
        boost::intrusive_ptr<gui::IGUIButton> (gui::CGUIColorSelectDialog::*button)() const;
        int kind;
    } cases[] = {
        {&gui::CGUIColorSelectDialog::getOKButton, gui::GUI_DIALOG_CONFIRMED},
        {&gui::CGUIColorSelectDialog::getCancelButton, gui::GUI_DIALOG_CANCELLED},
        {&gui::CGUIColorSelectDialog::getCloseButton, gui::GUI_DIALOG_CANCELLED},
    };
    for (const auto& c : cases) {
        parent->heard.clear();
        const auto dialog = addDialog();
        // The pointer returned by the getter lives until the end of the statement and so holds the
        // button through its click. The local dialog does the same for the dialog, which is still
        // compared below.
        clickByKey(((*dialog).*c.button)().get());
        EXPECT_EQ(parent->notices(), std::vector<int>{c.kind});
        ASSERT_FALSE(parent->heard.empty());
        EXPECT_EQ(parent->heard.back().caller, dialog.get());
        EXPECT_FALSE(inParent(dialog.get()));
    }

    parent->heard.clear();
    const auto dialog = addDialog();
    // The buttons still send their clicks, but the dialog neither closes nor starts a drag.
    dialog->setEnabled(false);
    clickByKey(dialog->getOKButton().get());
    clickByKey(dialog->getCloseButton().get());
    EXPECT_TRUE(inParent(dialog.get()));
    // The clicks went on to the parent as they were.
    EXPECT_EQ(parent->notices(), (std::vector<int>{gui::GUI_BUTTON_CLICKED, gui::GUI_BUTTON_CLICKED}));
    const vector2di start = dialog->getAbsolutePosition().UpperLeftCorner;
    mouse(dialog.get(), zkf::IET_MOUSE_BTN_DOWN, 0, 100, 10);
    mouse(dialog.get(), zkf::IET_MOUSE_MOVED, -1, 150, 40);
    EXPECT_FALSE(dialog->isDragging());
    EXPECT_EQ(dialog->getAbsolutePosition().UpperLeftCorner, start);
}

// Only the parent holds the dialog: OK frees it inside the handlers of the
// dialog and of the button, and nothing touches it afterwards.
TEST_F(GUIColorSelectDialogTest, ClosingFreesADialogOnlyItsParentHeld)
{
    int destroyed = 0;
    auto* dialog = new CountedColorDialog(environment.get(), parent.get(), destroyed);
    // A plain pointer: the reference returned by the getter ends with this statement, so the test
    // keeps nothing alive.
    gui::IGUIButton* ok = dialog->getOKButton().get();
    clickByKey(ok);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_DIALOG_CONFIRMED});
    EXPECT_TRUE(parent->getChildren().empty());

    // The same with the mouse through the environment, on Cancel.
    dialog = new CountedColorDialog(environment.get(), parent.get(), destroyed);
    const recti cancel = dialog->getCancelButton()->getAbsolutePosition();
    const s32 x = (cancel.UpperLeftCorner.X + cancel.LowerRightCorner.X) / 2;
    const s32 y = (cancel.UpperLeftCorner.Y + cancel.LowerRightCorner.Y) / 2;
    // Goes through the environment, which has to find the button under the pointer itself; the
    // earlier click went straight to the button.
    dispatchMouse(zkf::IET_MOUSE_MOVED, -1, x, y);
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, 0, x, y);
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, 0, x, y);
    EXPECT_EQ(destroyed, 2);
    // heard was not cleared in between, so the first notice is still in front.
    EXPECT_EQ(parent->notices(), (std::vector<int>{gui::GUI_DIALOG_CONFIRMED, gui::GUI_DIALOG_CANCELLED}));
    EXPECT_TRUE(parent->getChildren().empty());
}

TEST_F(GUIColorSelectDialogTest, WithoutASkinOnlyTheChildrenAreDrawn)
{
    const auto dialog = addDialog();
    driver->fills.clear();
    dialog->draw();
    // With the skin, the frame comes first.
    const std::vector<guitest::SFill> skinned = driver->fills;
    ASSERT_FALSE(skinned.empty());

    environment->setSkin(nullptr);
    driver->fills.clear();
    // Drawing the children one by one, also without a skin, gives the fills the dialog is then
    // expected to produce by itself.
    for (const auto& child : dialog->getChildren()) {
        child->draw();
    }
    const std::vector<guitest::SFill> children = driver->fills;
    driver->fills.clear();
    dialog->draw();
    EXPECT_EQ(driver->fills, children);
    // Guards against a comparison of two equal full drawings: without the skin there must be fewer
    // fills.
    EXPECT_LT(driver->fills.size(), skinned.size());
}

TEST_F(GUIColorSelectDialogTest, AModalDialogLiesUnderANewModalScreen)
{
    // A null caption is allowed and reads back as an empty text.
    const auto dialog = environment->addColorSelectDialog(nullptr, true, parent.get(), 2);
    ASSERT_TRUE(dialog);
    gui::IGUIElement* screen = dialog->getParent();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getType(), gui::EGUIET_MODAL_SCREEN);
    EXPECT_EQ(screen->getParent(), parent.get());
    EXPECT_EQ(std::wstring(dialog->getText()), L"");
    clickByKey(static_cast<gui::CGUIColorSelectDialog*>(dialog.get())->getCancelButton().get());
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_DIALOG_CANCELLED});
    // Closing the dialog takes its modal screen away as well, otherwise the screen would still be
    // a child here.
    EXPECT_TRUE(parent->getChildren().empty());
}

}  // namespace
