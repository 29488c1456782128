#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "GUIOpaqueSkin.h"
#include "GUIWindowTest.h"
#include "tessel/gui/CGUIContextMenu.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIMenu.h"
#include "tessel/gui/CGUITabControl.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/CImage.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kMenusWindowSize = 256;
const SColor kMenusClear(255, 10, 20, 30);

// A menu bar with its first caption highlighted, an open context menu with
// a checked item and an item with a sub-menu, and a tab control with its
// second tab active, drawn by the device's environment with the stand-in
// skin and the built-in font's icons, and read back.
class GUIMenusGLTest : public gltest::GUIWindowTest {
protected:
    GUIMenusGLTest()
        : GUIWindowTest(kMenusWindowSize, kMenusClear, "gui_menus_gl", gltest::GUISkinChoice::OpaqueClassic)
    {
    }
    void SetUp() override
    {
        gltest::GUIWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_NE(skin->getSpriteBank(), nullptr);

        bar = static_cast<gui::CGUIMenu*>(environment->addMenu().get());
        bar->addItem(L"File", 1, true, true);
        bar->addItem(L"View", 2, true, true);
        bar->highlight(core::vector2di(3, 3), false);
        ASSERT_EQ(bar->getSelectedItem(), 0);

        menu = static_cast<gui::CGUIContextMenu*>(environment->addContextMenu(recti(10, 60, 60, 100)).get());
        menu->addItem(L"Grid", 3, true, false, true);
        menu->addItem(L"More", 4, true, true);

        tabs = static_cast<gui::CGUITabControl*>(
            environment->addTabControl(recti(120, 60, 250, 160), nullptr, true, true).get());
        tabs->addTab(L"One");
        tabs->addTab(L"Two");
        tabs->setActiveTab(1);
    }
    void TearDown() override
    {
        bar = nullptr;
        menu = nullptr;
        tabs = nullptr;
        gltest::GUIWindowTest::TearDown();
    }

    boost::intrusive_ptr<gui::CGUIMenu> bar;
    boost::intrusive_ptr<gui::CGUIContextMenu> menu;
    boost::intrusive_ptr<gui::CGUITabControl> tabs;
};

TEST_F(GUIMenusGLTest, MenusAndTabsShowTheirPanesAndIconsInEachOfThreeFrames)
{
    const SColor face = skin->getColor(gui::IGUISkin::kFaceColor);
    const SColor shadow = skin->getColor(gui::IGUISkin::kShadowColor);
    const SColor darkShadow = skin->getColor(gui::IGUISkin::kDarkShadowColor);
    const SColor light = skin->getColor(gui::IGUISkin::kHighlightColor);
    const SColor text = skin->getColor(gui::IGUISkin::kButtonTextColor);
    const s32 barHeight = bar->getAbsolutePosition().getHeight();
    ASSERT_GT(barHeight, 5);
    const s32 view = bar->getItems()[1].Top;

    // The context menu's items: check marks and arrows in the 15-pixel boxes
    // before and after each item's text rectangle.
    const recti item0 = menu->getItemRect(0, menu->getAbsolutePosition());
    const recti item1 = menu->getItemRect(1, menu->getAbsolutePosition());
    const auto before = [](const recti& r) {
        return recti(r.UpperLeftCorner.X - 15, r.UpperLeftCorner.Y, r.UpperLeftCorner.X, r.LowerRightCorner.Y);
    };
    const auto after = [](const recti& r) {
        return recti(r.LowerRightCorner.X - 15, r.UpperLeftCorner.Y, r.LowerRightCorner.X, r.LowerRightCorner.Y);
    };

    // The tab row: tab "One" from x 122, the active "Two" after it, raised
    // by 2 above the row's top at y 62.
    gui::IGUIFont* font = skin->getFont(gui::IGUISkin::kDefaultFont);
    ASSERT_NE(font, nullptr);
    const s32 oneRight = 122 + font->getDimension(L"One").Width + 20;
    const s32 twoRight = oneRight + font->getDimension(L"Two").Width + 20;
    const s32 rowBottom = 60 + tabs->getTabHeight() + 2;

    for (int frame = 0; frame < 3; ++frame) {
        const std::string at = "frame " + std::to_string(frame) + ": ";
        const boost::intrusive_ptr<CImage> image = drawGUI();
        ASSERT_TRUE(image);
        // The bar's tool-bar face over its full width, its shadow line last.
        expectColour(*image, 250, 1, face, at + "the bar's face");
        expectColour(*image, 250, barHeight - 1, shadow, at + "the bar's bottom line");
        expectColour(*image, 250, barHeight, kMenusClear, at + "below the bar");
        // The highlighted caption is sunk in the dark shadow colour; the
        // other caption sits on the face.
        expectColour(*image, 3, barHeight / 2, darkShadow, at + "the highlighted caption");
        expectColour(*image, 0, barHeight / 2, shadow, at + "the highlighted caption's left edge");
        expectColour(*image, view + 3, barHeight / 2, face, at + "the other caption");

        // The menu's pane, its check mark and its sub-menu arrow.
        expectColour(*image, 12, 62, face, at + "the menu's pane");
        expectColour(*image, 10, 62, light, at + "the menu's frame");
        EXPECT_GT(countNear(*image, before(item0), text), 3) << at << "the check mark";
        EXPECT_EQ(countNear(*image, before(item1), text), 0) << at << "no check mark on the unchecked item";
        EXPECT_GT(countNear(*image, after(item1), text), 3) << at << "the sub-menu arrow";
        EXPECT_EQ(countNear(*image, after(item0), text), 0) << at << "no arrow on the plain item";

        // The active tab stands 2 pixels above the others.
        expectColour(*image, oneRight + 4, 60, light, at + "the active tab's top");
        expectColour(*image, 130, 60, kMenusClear, at + "above the other tab");
        expectColour(*image, 130, 62, light, at + "the other tab's top");
        expectColour(*image, 130, 64, face, at + "the other tab's face");
        expectColour(*image, 245, rowBottom - 1, light, at + "the body's edge right of the active tab");
        expectColour(*image, twoRight, rowBottom - 3, shadow, at + "the active tab's shadow");
        expectColour(*image, twoRight + 1, rowBottom - 3, darkShadow, at + "the active tab's dark edge");
        expectColour(*image, 200, 120, face, at + "the body");
    }
}

}  // namespace

namespace {

TEST_F(GUIMenusGLTest, ATabControlWithoutTabsIsFilledAndShowsItsBody)
{
    const auto empty = environment->addTabControl(recti(20, 170, 120, 250), nullptr, true, true);
    const s32 bodyTop = 170 + empty->getTabHeight() + 2;
    ASSERT_LT(bodyTop + 4, 250);
    const SColor light = skin->getColor(gui::IGUISkin::kHighlightColor);
    const SColor face = skin->getColor(gui::IGUISkin::kFaceColor);
    const SColor shadow = skin->getColor(gui::IGUISkin::kShadowColor);
    for (int frame = 0; frame < 3; ++frame) {
        const std::string at = "frame " + std::to_string(frame) + ": ";
        const boost::intrusive_ptr<CImage> image = drawGUI();
        ASSERT_TRUE(image);
        // The whole rectangle in "3DHighlight", the body's face below the row.
        expectColour(*image, 20, 170, light, at + "the upper left corner");
        expectColour(*image, 70, 180, light, at + "the row");
        expectColour(*image, 70, bodyTop + 4, face, at + "the body");
        expectColour(*image, 20, bodyTop + 4, light, at + "the body's left border");
        expectColour(*image, 119, bodyTop + 4, shadow, at + "the body's right border");
        expectColour(*image, 70, 249, shadow, at + "the body's bottom border");
        expectColour(*image, 70, 250, kMenusClear, at + "below the control");
    }
}

}  // namespace
