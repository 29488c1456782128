/*
 * Checks a tab control's layout, activation, scrolling, tab numbering, drawing, and saving and
 * loading. The fixture places the control under a parent that records notices, and the tests count
 * the tab changes among them. Mouse events are sent in screen coordinates, so the control's corner
 * at (10, 10) is part of each point clicked, while positions read from child elements are mostly
 * relative to the control. A second fixture swaps in an environment with a file system, to write a
 * GUI file and read it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "tessel/gui/CGUITabControl.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"

namespace {

using namespace tessel;
using gui::CGUITab;
using gui::CGUITabControl;
using gui::IGUIElement;
using guitest::recti;
using guitest::vector2di;

// Every character 10 x 12 wide, so a four-letter caption's button is 60
// wide with the default padding.
class TabCaptionFont : public gui::IGUIFont {
public:
    void draw(const wchar_t*, const recti&, video::SColor, bool, bool, const recti*) override {}
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        // A caption of four letters measures 40, and the padding adds 10 on either side to make
        // 60.
        return core::dimension2di(10 * static_cast<s32>(std::wcslen(text)), 12);
    }
};

// A control at (10, 10)-(210, 110) under the recording parent.
class GUITabControlTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        // Set before the control is made, because the width of a tab button comes from measuring
        // its caption with this font.
        skin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        // The returned pointer is a temporary that lives until the end of the statement, by which
        // time control holds its own reference.
        control = static_cast<CGUITabControl*>(
            environment->addTabControl(recti(10, 10, 210, 110), parent.get(), false, true, 4).get());
    }
    gui::IGUISkin* skin() const { return environment->getSkin(); }
    size_t tabChanges() const
    {
        // Counts from the start of the test, so the expected numbers in the tests add up from case
        // to case.
        const std::vector<int> notices = parent->notices();
        return static_cast<size_t>(std::count(notices.begin(), notices.end(), int(gui::EGEK_TAB_CHANGED)));
    }
    bool click(s32 x, s32 y)
    {
        mouse(control.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, x, y);
        // The result is that of the release; the result of the press is ignored.
        return mouse(control.get(), zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y);
    }
    void press(gui::IGUIButton* button)
    {
        // The centre is taken when the button is pressed, so this still works after the arrows
        // have moved.
        const vector2di at = button->getAbsolutePosition().getCenter();
        mouse(button, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, at.X, at.Y);
        mouse(button, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, at.X, at.Y);
    }

    boost::intrusive_ptr<TabCaptionFont> font{new TabCaptionFont()};
    boost::intrusive_ptr<CGUITabControl> control;
};

TEST_F(GUITabControlTest, ANewControlTakesItsSizesFromTheSkin)
{
    // The default skin: "ButtonHeight" 30, "WindowButtonWidth" 15.
    EXPECT_EQ(control->getTabHeight(), 32);
    // This value comes from the skin here; once a tab height is set explicitly, it becomes twice
    // that height, as the cases below show.
    EXPECT_EQ(control->getScrollButtonSpace(), 37);
    // Two 15-pixel buttons with one pixel between them end 7 pixels short of the right edge. Their
    // top is half the row height less half the button, 16 - 7 = 9.
    EXPECT_EQ(control->getPrevTabsButton()->getRelativePosition(), recti(200 - 38, 9, 200 - 23, 24));
    EXPECT_EQ(control->getNextTabsButton()->getRelativePosition(), recti(200 - 22, 9, 200 - 7, 24));
    EXPECT_FALSE(control->getPrevTabsButton()->isVisible());
    EXPECT_TRUE(control->getPrevTabsButton()->isInternalPart());
    EXPECT_EQ(control->getActiveTab(), -1);

    struct SCase {
        s32 height;
        s32 expected;
    };
    // Heights are held between 0 and 32767, so doubling the largest one for the scroll space still
    // fits in 32 bits.
    for (const SCase c : {SCase{-5, 0}, SCase{0, 0}, SCase{40, 40}, SCase{2000000000, 32767}}) {
        control->setTabHeight(c.height);
        EXPECT_EQ(control->getTabHeight(), c.expected) << c.height;
        EXPECT_EQ(control->getScrollButtonSpace(), 2 * c.expected) << c.height;
    }
    control->setCaptionPadding(-3);
    EXPECT_EQ(control->getCaptionPadding(), 0);
}

TEST_F(GUITabControlTest, TheRowAtTheBottomMovesTheButtonsDown)
{
    control->setTabVerticalAlignment(gui::EGUIA_LOWERRIGHT);
    // y = 100 - 16 - 7 = 77.
    EXPECT_EQ(control->getPrevTabsButton()->getRelativePosition(), recti(162, 77, 177, 92));
    EXPECT_EQ(control->getPrevTabsButton()->getAlignTop(), gui::EGUIA_LOWERRIGHT);
    const auto tab = control->addTab(L"Page");
    // The page now ends where the row begins, at 100 - 32 = 68. With the row at the top it runs
    // from 32 to 99.
    EXPECT_EQ(tab->getRelativePosition(), recti(1, 1, 199, 100 - 32));
}

TEST_F(GUITabControlTest, ActivatingTellsTheParentOnlyOfAChange)
{
    const auto first = control->addTab(L"One", 20);
    EXPECT_EQ(first->getRelativePosition(), recti(1, 32, 199, 99));
    // The first tab becomes active on its own, without a notice to the parent. The second one is
    // added hidden.
    EXPECT_EQ(control->getActiveTab(), 0);
    EXPECT_TRUE(first->isVisible());
    const auto second = control->addTab(L"Two");
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(tabChanges(), 0u);

    struct SCase {
        const char* what;
        s32 index;
        bool result;
        s32 active;
        size_t changes;
    };
    const SCase cases[] = {
        {"the active index", 0, true, 0, 0}, {"-1", -1, false, 0, 0},           {"the count", 2, false, 0, 0},
        {"another tab", 1, true, 1, 1},      {"that tab again", 1, true, 1, 1},
    };
    // The cases build on each other: the active tab and the notice count carry over. An invalid
    // index returns false and changes nothing, while the index already active returns true without
    // a notice.
    for (const SCase& c : cases) {
        EXPECT_EQ(control->setActiveTab(c.index), c.result) << c.what;
        EXPECT_EQ(control->getActiveTab(), c.active) << c.what;
        EXPECT_EQ(tabChanges(), c.changes) << c.what;
    }
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    // Activation also works by tab pointer, and a null pointer is refused.
    EXPECT_TRUE(control->setActiveTab(first.get()));
    EXPECT_FALSE(control->setActiveTab(static_cast<gui::IGUITab*>(nullptr)));
}

TEST_F(GUITabControlTest, ClickingATabButtonActivatesIt)
{
    control->addTab(L"One");  // 50 wide: 12 to 62
    control->addTab(L"Two");  // 62 to 112
    struct SCase {
        const char* what;
        vector2di point;
        bool consumed;
        s32 active;
        size_t changes;
    };
    // The row starts at 12, two pixels in from the control's left edge. The two buttons meet at x
    // = 62, and a click there goes to the first one. A click on the active tab is consumed without
    // a notice. The last point, (12, 44), lies on the first button's corner and still counts.
    const SCase cases[] = {
        {"the active tab", {30, 20}, true, 0, 0},        {"the second tab's left edge", {62, 20}, true, 0, 0},
        {"inside the second tab", {63, 20}, true, 1, 1}, {"past the last tab", {150, 20}, false, 1, 1},
        {"below the row", {30, 60}, false, 1, 1},        {"the first tab", {12, 44}, true, 0, 2},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(click(c.point.X, c.point.Y), c.consumed) << c.what;
        EXPECT_EQ(control->getActiveTab(), c.active) << c.what;
        EXPECT_EQ(tabChanges(), c.changes) << c.what;
    }
}

TEST_F(GUITabControlTest, TheArrowsScrollARowThatDoesNotFit)
{
    for (int i = 0; i < 5; ++i) {
        control->addTab(L"Page");  // 5 x 60 = 300 pixels in a 200-pixel control
    }
    // Fatal, because the rest of the test presses arrows that are shown only when the row
    // overflows.
    ASSERT_TRUE(control->areScrollButtonsShown());
    gui::IGUIButton* next = control->getNextTabsButton();
    gui::IGUIButton* prev = control->getPrevTabsButton();
    EXPECT_TRUE(next->isVisible());
    EXPECT_TRUE(prev->isVisible());
    EXPECT_EQ(prev->getAbsolutePosition(), recti(172, 19, 187, 34));
    EXPECT_EQ(next->getAbsolutePosition(), recti(188, 19, 203, 34));
    // The arrows stay on top of the pages.
    EXPECT_EQ(control->getChildren().back().get(), next);

    // From the first tab on the rest needs 300 pixels, and 173 are left for
    // the row: the arrow moves on until three tabs are past.
    const s32 expected[] = {1, 2, 3, 3};
    for (const s32 first : expected) {
        // With 0, 1 or 2 tabs past, the rest needs 300, 240 or 180 pixels, more than 173, so the
        // row moves on. With three past it needs 120 and fits, so the fourth press changes
        // nothing.
        press(next);
        EXPECT_EQ(control->getFirstShownTab(), first);
    }
    // Scrolling changes which tab is shown first, not which one is active.
    EXPECT_EQ(tabChanges(), 0u);
    // The row now starts with tab 3.
    click(20, 20);
    EXPECT_EQ(control->getActiveTab(), 3);
    EXPECT_EQ(tabChanges(), 1u);
    // Scrolling back moves by one tab, even though that puts the active tab out of first place.
    press(prev);
    EXPECT_EQ(control->getFirstShownTab(), 2);
    EXPECT_EQ(tabChanges(), 1u);
}

TEST_F(GUITabControlTest, AdoptedTabsTakeTheirNumbersPlace)
{
    boost::intrusive_ptr<CGUITab> third(new CGUITab(3, environment.get(), control.get(), recti(1, 32, 199, 99), -1));
    // Taking number 3 in an empty control makes the list four long, with null entries at 0 to 2
    // that code walking the tabs has to expect.
    control->adoptTab(third.get());
    EXPECT_EQ(control->getTabCount(), 4);
    for (s32 i = 0; i < 3; ++i) {
        EXPECT_EQ(control->getTab(i), nullptr) << i;
    }
    EXPECT_EQ(control->getTab(3), third);
    // The adopted page becomes active although it is not at index 0, as it is the first real page.
    EXPECT_EQ(control->getActiveTab(), 3);
    EXPECT_TRUE(third->isVisible());
    EXPECT_EQ(control->getTab(4), nullptr);

    // A second tab of the same number moves the first to the end.
    boost::intrusive_ptr<CGUITab> other(new CGUITab(3, environment.get(), control.get(), recti(1, 32, 199, 99), -1));
    control->adoptTab(other.get());
    EXPECT_EQ(control->getTabCount(), 5);
    EXPECT_EQ(control->getTab(3), other);
    EXPECT_EQ(control->getTab(4), third);
    EXPECT_EQ(third->getNumber(), 4);
    // Adopting a page that already has its place does not add it again.
    control->adoptTab(other.get());
    EXPECT_EQ(control->getTabCount(), 5);

    // Removing a page renumbers the rest.
    control->removeChild(other);
    EXPECT_EQ(control->getTabCount(), 4);
    EXPECT_EQ(control->getTab(3), third);
    EXPECT_EQ(third->getNumber(), 3);
    EXPECT_EQ(other->getParent(), nullptr);
}

TEST_F(GUITabControlTest, AHugeTabNumberIsTakenAsANewPage)
{
    control->addTab(L"One");
    boost::intrusive_ptr<io::CAttributes> in(new io::CAttributes());
    boost::intrusive_ptr<CGUITab> read(new CGUITab(-1, environment.get(), control.get(), recti(1, 32, 199, 99), -1));
    // Writing the tab's own attributes first gives a complete set, so the number changed below is
    // the one unusual value.
    read->serializeAttributes(in.get());
    in->setInt("TabNumber", 2000000000);
    read->deserializeAttributes(in.get());
    // The list grows by one entry and not to two billion; the page goes to the end and gets the
    // number of that place, 1.
    EXPECT_EQ(control->getTabCount(), 2);
    EXPECT_EQ(control->getTab(1), read);
    EXPECT_EQ(read->getNumber(), 1);
}

TEST_F(GUITabControlTest, WithoutTabsTheControlIsFilledAndTheBodyDrawn)
{
    const u32 highlight = skin()->getColor(gui::IGUISkin::kHighlightColor).color;
    driver->fills.clear();
    // Called on the control itself, so the fills recorded are its own and not those of the parent.
    control->draw();
    ASSERT_FALSE(driver->fills.empty());
    EXPECT_EQ(driver->fills[0], (guitest::SFill{recti(10, 10, 210, 110), highlight}));
    // The line across the whole row, then the body below the row.
    EXPECT_EQ(driver->fills[1], (guitest::SFill{recti(10, 10 + 32 + 2 - 1, 210, 10 + 32 + 2), highlight}));
    EXPECT_GT(driver->fills.size(), 2u);

    // A control without a default font draws only the fill.
    skin()->setFont(nullptr, gui::IGUISkin::kDefaultFont);
    driver->fills.clear();
    control->draw();
    EXPECT_EQ(driver->fills.size(), 1u);
}

TEST_F(GUITabControlTest, ATabWithoutASkinHasNoControlToMakeIt)
{
    environment->setSkin(nullptr);
    // No tab is made, and the count below shows that no empty entry is left behind either.
    EXPECT_EQ(control->addTab(L"Page"), nullptr);
    EXPECT_EQ(control->getTabCount(), 0);
    boost::intrusive_ptr<CGUITab> bare(new CGUITab(-1, environment.get(), nullptr, recti(0, 0, 5, 5), -1));
    // Without a skin to ask, the text colour falls back to opaque black.
    EXPECT_EQ(bare->getTextColor().color, 0xFF000000u);
    EXPECT_FALSE(control->selectTab(vector2di(20, 20)));
    EXPECT_FALSE(control->tabsOverflow(0, false));
}

// Tab controls read back from a GUI file written by the environment.
class GUITabFilesTest : public GUITabControlTest {
protected:
    void SetUp() override
    {
        GUITabControlTest::SetUp();
        // These belong to the environment the base set up, so they are let go before it is
        // replaced. Tests using this fixture must not touch control or parent.
        control = nullptr;
        parent = nullptr;
        environment = new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr);
        // The new environment has a skin of its own, so the font has to be set again.
        skin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
    }
    void TearDown() override
    {
        // The environment is a member of the base fixture and would otherwise be destroyed after
        // the folder and file system declared here, which it was built on.
        environment = nullptr;
        GUITabControlTest::TearDown();
    }

    // Declared before the file system, which is constructed from it and so must be destroyed
    // first.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
};

TEST_F(GUITabFilesTest, TheVisiblePageDecidesTheActiveTabOnReading)
{
    {
        // The inner scope drops this reference before the environment is cleared, so the old
        // control is not kept alive by the test.
        const auto made = environment->addTabControl(recti(5, 5, 305, 205), nullptr, true, false, 9);
        made->setTabHeight(24);
        for (const wchar_t* caption : {L"General", L"Video", L"Sound"}) {
            made->addTab(caption);
        }
        made->getTab(2)->setDrawBackground(true);
        made->getTab(2)->setBackgroundColor(video::SColor(0x80102030u));
        // Makes the middle page the visible one, so the result after loading cannot be mistaken
        // for the default of the first tab.
        made->setActiveTab(1);
        // Placed inside a page to check that elements nested in a tab are saved and loaded as
        // well.
        environment->addButton(recti(5, 5, 50, 25), made->getTab(1).get(), 17, L"Apply");
    }
    ASSERT_TRUE(environment->saveGUI("tabs.xml"));
    const std::string saved = folder.read("tabs.xml");
    // Emptied first, so whatever is found after loading came from the file.
    environment->clear();
    ASSERT_TRUE(environment->loadGUI("tabs.xml"));
    // Checked before the first child is taken below, and the type is checked right after the cast,
    // before the tab functions are used.
    ASSERT_EQ(environment->getChildren().size(), 1u);
    auto* read = static_cast<CGUITabControl*>(environment->getChildren()[0].get());
    ASSERT_EQ(read->getType(), gui::EGUIET_TAB_CONTROL);
    ASSERT_EQ(read->getTabCount(), 3);
    EXPECT_EQ(read->getActiveTab(), 1);
    EXPECT_EQ(read->getTabHeight(), 24);
    EXPECT_FALSE(read->getTab(0)->isVisible());
    EXPECT_TRUE(read->getTab(1)->isVisible());
    EXPECT_EQ(std::wstring(read->getTab(2)->getText()), L"Sound");
    EXPECT_TRUE(read->getTab(2)->isDrawingBackground());
    EXPECT_EQ(read->getTab(2)->getBackgroundColor().color, 0x80102030u);
    EXPECT_TRUE(environment->findElementById(17));
    ASSERT_TRUE(environment->saveGUI("again.xml"));
    // Saving what was loaded must give the same text again, which also covers attributes not
    // checked one by one above.
    EXPECT_EQ(folder.read("again.xml"), saved);
}

}  // namespace
