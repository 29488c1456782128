/*
 * Drives a GUI window through the shared element fixture and checks its layout, skinning,
 * dragging, closing, focus and drawing. Windows are made as children of the fixture's parent, and
 * mouse and key events are handed straight to the element under test. What follows is then read
 * from the window's rectangle, from the parent's child list and recorded notices, or from the
 * fills the driver recorded. The tests about skins set the skin before they create the window, and
 * their expected values rest on that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUIWindow.h"
#include "tessel/gui/GUIKeyCodes.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// A window that counts its destruction.
class CountedWindow : public gui::CGUIWindow {
public:
    CountedWindow(gui::IGUIEnvironment* environment, gui::IGUIElement* parent, const recti& rectangle, int& destroyed)
        : gui::CGUIWindow(environment, parent, -1, rectangle), m_Destroyed(destroyed)
    {
    }
    ~CountedWindow() override { ++m_Destroyed; }

private:
    // Refers to a counter in the test, which has to outlive the window because the destructor
    // still writes to it.
    int& m_Destroyed;
};

class GUIWindowTest : public guitest::ElementTest {
protected:
    // Presses and releases Enter on the button, which clicks it without
    // touching the focus.
    static void clickByKey(gui::IGUIElement* button)
    {
        // Both events go through the same pointer, so the button must still be alive after the
        // press; a test whose click frees the button relies on that.
        key(button, zkf::IET_KEY_PRESSED, gui::kKeyEnter);
        key(button, zkf::IET_KEY_RELEASED, gui::kKeyEnter);
    }
};

TEST_F(GUIWindowTest, WithoutASkinItsCloseButtonIsFifteenPixelsWide)
{
    // With no skin to ask, the width and the tooltip texts checked below are the window's own
    // fallbacks.
    environment->setSkin(nullptr);
    const auto window = environment->addWindow(recti(20, 30, 220, 130), false, L"title", parent.get(), 4);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->getType(), gui::EGUIET_WINDOW);
    EXPECT_EQ(window->getParent(), parent.get());
    EXPECT_EQ(window->getID(), 4);
    EXPECT_EQ(std::wstring(window->getText()), L"title");
    EXPECT_TRUE(window->isTabGroup());
    EXPECT_TRUE(window->isTabStop());

    const boost::intrusive_ptr<gui::IGUIButton> close = window->getCloseButton();
    const boost::intrusive_ptr<gui::IGUIButton> restore = window->getMaximizeButton();
    const boost::intrusive_ptr<gui::IGUIButton> minimize = window->getMinimizeButton();
    ASSERT_TRUE(close && restore && minimize);
    // The rectangles count from the window's corner. The window is 200 wide, and a 15 pixel button
    // ending 4 pixels before the right edge spans 181 to 196. Each further button sits 17 pixels
    // to the left, its width plus a gap of 2: 164, then 147.
    EXPECT_EQ(close->getRelativePosition(), recti(181, 3, 196, 18));
    EXPECT_EQ(restore->getRelativePosition(), recti(164, 3, 179, 18));
    EXPECT_EQ(minimize->getRelativePosition(), recti(147, 3, 162, 18));
    // The window's corner at (20, 30) is added to the relative rectangle: 181 + 20 = 201 and 3 +
    // 30 = 33.
    EXPECT_EQ(close->getAbsolutePosition(), recti(201, 33, 216, 48));
    EXPECT_TRUE(close->isVisible());
    // The two hidden buttons exist and have their place all the same, so a caller can show them
    // without laying them out.
    EXPECT_FALSE(restore->isVisible());
    EXPECT_FALSE(minimize->isVisible());
    EXPECT_EQ(close->getToolTipText(), L"Close");
    EXPECT_EQ(restore->getToolTipText(), L"Restore");
    EXPECT_EQ(minimize->getToolTipText(), L"Minimize");
    for (const auto& button : {close, restore, minimize}) {
        EXPECT_EQ(button->getParent(), window.get());
        EXPECT_TRUE(button->isInternalPart());
        EXPECT_FALSE(button->isTabStop());
        EXPECT_EQ(std::wstring(button->getText()), L"");
        // Left and right edge both follow the window's right side, so a resize moves the button
        // without stretching it; top and bottom both follow the upper side.
        EXPECT_EQ(button->getAlignLeft(), gui::EGUIA_LOWERRIGHT);
        EXPECT_EQ(button->getAlignRight(), gui::EGUIA_LOWERRIGHT);
        EXPECT_EQ(button->getAlignTop(), gui::EGUIA_UPPERLEFT);
        EXPECT_EQ(button->getAlignBottom(), gui::EGUIA_UPPERLEFT);
    }
    // The buttons keep to the top right corner when the window grows.
    window->setDesiredRect(recti(20, 30, 320, 130));
    EXPECT_EQ(close->getRelativePosition(), recti(281, 3, 296, 18));
}

TEST_F(GUIWindowTest, TheSkinGivesTheButtonsTheirWidthTextsAndIcons)
{
    boost::intrusive_ptr<gui::CGUISkin> skin(new gui::CGUISkin(gui::EGST_WINDOWS_CLASSIC, driver.get()));
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    skin->setSpriteBank(bank.get());
    // A width other than the fallback of 15 shows that the layout asks the skin: 200 - 20 - 4 =
    // 176 for the left edge, and the height grows to 20 as well.
    skin->setSize(gui::IGUISkin::kWindowButtonWidth, 20);
    skin->setDefaultText(gui::IGUISkin::kCloseText, L"Shut");
    skin->setIcon(gui::IGUISkin::kIconWindowClose, 12);
    environment->setSkin(skin.get());
    const auto window = environment->addWindow(recti(0, 0, 200, 100), false, nullptr, parent.get());
    // A raw pointer is enough here, since the window is held to the end of the test and keeps its
    // buttons.
    auto* close = static_cast<gui::CGUIButton*>(window->getCloseButton().get());
    EXPECT_EQ(close->getRelativePosition(), recti(176, 3, 196, 23));
    EXPECT_EQ(close->getToolTipText(), L"Shut");
    EXPECT_EQ(close->getSpriteBank(), bank.get());
    const u32 symbol = skin->getColor(gui::IGUISkin::kWindowSymbolColor).color;
    // The pressed and the released state share one icon and one colour, and neither is animated.
    for (const int state : {gui::EGBS_BUTTON_UP, gui::EGBS_BUTTON_DOWN}) {
        EXPECT_EQ(close->getSprite(state).index, 12);
        EXPECT_EQ(close->getSprite(state).color.color, symbol);
        EXPECT_FALSE(close->getSprite(state).loop);
    }
    // The others keep the skin's defaults: "windowRestore" and
    // "windowMinimize" of the built-in bank.
    EXPECT_EQ(static_cast<gui::CGUIButton*>(window->getMaximizeButton().get())->getSprite(0).index, 226);
    EXPECT_EQ(static_cast<gui::CGUIButton*>(window->getMinimizeButton().get())->getSprite(0).index, 228);
}

// One mouse move in parent coordinates and where it must leave the window. The steps build on each
// other, so their order matters.
struct DragStep {
    int x, y;
    recti expected;  // the window's relative rectangle afterwards
};

TEST_F(GUIWindowTest, ADragStopsAtThePixelsNextToTheParentsBorder)
{
    const auto window = environment->addWindow(recti(100, 100, 200, 150), false, nullptr, parent.get());
    // The press only fixes the point from which the first move is measured: 150 to 160 and 120 to
    // 130 shift the window by (10, 10).
    ASSERT_TRUE(mouse(window.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 150, 120));
    // The parent covers (0, 0)-(400, 300).
    const DragStep steps[] = {
        {160, 130, {110, 110, 210, 160}}, {0, 130, {110, 110, 210, 160}},   // on the left border
        {1, 130, {-49, 110, 51, 160}},                                      // one pixel inside: follows
        {1, 300, {-49, 110, 51, 160}},                                      // on the bottom border
        {1, 299, {-49, 279, 51, 329}},    {400, 299, {-49, 279, 51, 329}},  // beyond the right
        {399, 1, {349, -19, 449, 31}},    {399, 0, {349, -19, 449, 31}},    // on the top border
        {200, 150, {150, 130, 250, 180}},                                   // and back inside
    };
    for (const DragStep& step : steps) {
        // A move shifts the window by the distance from the last accepted pointer position. A
        // refused move is still consumed but leaves that position alone: after (0, 130) is
        // refused, the step to x = 1 counts from 160, so the left edge goes from 110 to 110 - 159
        // = -49. The window itself may stick out of the parent; only the pointer is held to the
        // inside.
        EXPECT_TRUE(mouse(window.get(), zkf::IET_MOUSE_MOVED, -1, step.x, step.y));
        EXPECT_EQ(window->getRelativePosition(), step.expected) << step.x << "," << step.y;
    }
}

TEST_F(GUIWindowTest, OnlyTheLeftButtonsReleaseEndsADrag)
{
    const auto window = environment->addWindow(recti(100, 100, 200, 150), false, nullptr, parent.get());
    auto* w = static_cast<gui::CGUIWindow*>(window.get());
    mouse(w, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 150, 120);
    // The right button's release is not consumed and the drag goes on, which the next move proves
    // by shifting the window by (5, 5).
    EXPECT_FALSE(mouse(w, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_RIGHT, 150, 120));
    EXPECT_TRUE(w->isDragging());
    mouse(w, zkf::IET_MOUSE_MOVED, -1, 155, 125);
    EXPECT_EQ(w->getRelativePosition(), recti(105, 105, 205, 155));
    EXPECT_TRUE(mouse(w, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 155, 125));
    EXPECT_FALSE(w->isDragging());
    // Were the drag still on, this move would shift the window by 20 pixels; instead it is left
    // unconsumed.
    EXPECT_FALSE(mouse(w, zkf::IET_MOUSE_MOVED, -1, 175, 125));
    EXPECT_EQ(w->getRelativePosition(), recti(105, 105, 205, 155));
    // Losing the focus ends a drag too.
    mouse(w, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 150, 120);
    // The window is given the focus first, so that setting it to null really takes the focus from
    // this window.
    environment->setFocus(w);
    environment->setFocus(nullptr);
    EXPECT_FALSE(w->isDragging());
}

TEST_F(GUIWindowTest, AParentConsumingTheCloseNoticeKeepsTheWindow)
{
    const auto window = environment->addWindow(recti(100, 100, 200, 150), false, nullptr, parent.get());
    // From here on the parent answers the close notice as handled, which tells the window to stay.
    parent->consumed.insert(gui::GUI_ELEMENT_CLOSED);
    clickByKey(window->getCloseButton().get());
    EXPECT_EQ(window->getParent(), parent.get());
    EXPECT_EQ(parent->notices(), std::vector<int>{gui::GUI_ELEMENT_CLOSED});
    // The notice names the window as its sender, although the click was on the button.
    EXPECT_EQ(parent->heard.back().caller, window.get());

    parent->consumed.clear();
    clickByKey(window->getCloseButton().get());
    EXPECT_EQ(window->getParent(), nullptr);
    EXPECT_TRUE(parent->getChildren().empty());
    // The record is never cleared between the clicks, so the refused and the accepted close add up
    // to two notices.
    EXPECT_EQ(parent->notices(), std::vector<int>(2, gui::GUI_ELEMENT_CLOSED));
}

TEST_F(GUIWindowTest, ACloseClickFreesAWindowHeldOnlyByItsParent)
{
    int destroyed = 0;
    // Borrowed pointer, valid only as long as the window lives; it must not be used after the
    // click.
    gui::IGUIElement* close = nullptr;
    {
        boost::intrusive_ptr<CountedWindow> window(
            new CountedWindow(environment.get(), parent.get(), recti(10, 10, 110, 60), destroyed));
        close = window->getCloseButton().get();
    }
    // Only the parent's list holds the window now, and only the window the
    // button; the click runs in the button's handler while both go away.
    clickByKey(close);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(parent->getChildren().empty());
}

TEST_F(GUIWindowTest, FocusOnAChildRaisesTheWindow)
{
    const auto lower = environment->addWindow(recti(0, 0, 100, 100), false, nullptr, parent.get());
    const auto upper = environment->addWindow(recti(50, 50, 150, 150), false, nullptr, parent.get());
    const auto inner = environment->addButton(recti(10, 30, 50, 50), lower.get());
    // The last child is the topmost one, so the window added later starts in front.
    ASSERT_EQ(parent->getChildren().back(), upper);
    // The focus goes to the button inside the lower window, yet it is the window that has to move
    // to the end of the parent's list.
    ASSERT_TRUE(environment->setFocus(inner));
    EXPECT_EQ(parent->getChildren().back(), lower);
    // A press on a window raises it too.
    mouse(upper.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 100, 100);
    EXPECT_EQ(parent->getChildren().back(), upper);
}

TEST_F(GUIWindowTest, ItDrawsItsBackgroundTitleBarAndButton)
{
    const auto window = environment->addWindow(recti(20, 30, 220, 130), false, nullptr, parent.get());
    gui::IGUISkin* skin = environment->getSkin();
    // Only the close button adds fills after the window's own, because the other two are hidden.
    window->draw();
    const u32 darkShadow = skin->getColor(gui::IGUISkin::kDarkShadowColor).color;
    const u32 shadow = skin->getColor(gui::IGUISkin::kShadowColor).color;
    const u32 face = skin->getColor(gui::IGUISkin::kFaceColor).color;
    const u32 highlight = skin->getColor(gui::IGUISkin::kHighlightColor).color;
    const u32 title = skin->getColor(gui::IGUISkin::kWindowBorderColor).color;
    // The title colour at a fifth over opaque black.
    const u32 titleShade = 0xE0170203;
    const u32 buttonShade = 0x65727272;
    // The frame, the metallic body and title bar, then the close button's
    // raised pane.
    const std::vector<guitest::SFill> expected = {
        {recti(20, 30, 220, 31), highlight},
        {recti(20, 30, 21, 130), highlight},
        {recti(219, 30, 220, 130), darkShadow},
        {recti(218, 31, 219, 129), shadow},
        {recti(20, 129, 220, 130), darkShadow},
        {recti(21, 128, 219, 129), shadow},
        guitest::gradientFill(recti(21, 31, 218, 128), face, face, face, shadow),
        guitest::gradientFill(recti(22, 32, 218, 49), title, titleShade, title, titleShade),
        {recti(201, 33, 216, 48), darkShadow},
        {recti(201, 33, 215, 47), highlight},
        {recti(202, 34, 215, 47), shadow},
        guitest::gradientFill(recti(202, 34, 214, 46), face, face, buttonShade, buttonShade),
    };
    // Compares the whole list, so the order counts too. Later fills cover earlier ones: the
    // button's pane is painted in full with the dark shadow, then again one pixel smaller at the
    // right and bottom, then from one pixel further in, and what stays visible of each forms the
    // edges.
    EXPECT_EQ(driver->fills, expected);
}

}  // namespace
