/*
 * Builds context menus, menu bars and tool bars in a small test environment and checks their
 * layout, hit testing, focus handling and saved form. A fixed-size font lets the expected
 * coordinates be worked out by hand. Mouse events go either straight to an element or through the
 * environment, and what a menu reports or passes on ends up in the recording parent, where the
 * fixture's helpers look it up. Tests that loop over cases clear that record or remove their menus
 * between rounds, because the parent outlives each case. The file tests swap in an environment
 * that has a file system and no recording parent, so they look only at the elements themselves.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIContextMenu.h"
#include "tessel/gui/CGUIMenu.h"
#include "tessel/gui/CGUITabControl.h"
#include "tessel/gui/CGUIToolBar.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using gui::CGUIContextMenu;
using gui::CGUIMenu;
using gui::IGUIElement;
using guitest::recti;
using guitest::vector2di;

// Every character 10 x 15: a menu bar over it is 20 high.
class MenuFont : public gui::IGUIFont {
public:
    void draw(const wchar_t* text, const recti& position, video::SColor /*color*/, bool, bool, const recti*) override
    {
        drawn.push_back(std::wstring(text) + L"@" + std::to_wstring(position.UpperLeftCorner.X));
    }
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        // The length is taken with wcslen, so the text must not be null, and a line break counts
        // as one more character: L"sixsix" measures 60 x 15.
        return core::dimension2di(10 * static_cast<s32>(std::wcslen(text)), 15);
    }
    std::vector<std::wstring> drawn;
};

// Equals the height MenuFont reports for a text. The two have to change together, or the expected
// positions below no longer add up.
constexpr s32 kItemHeight = 15;

// Puts MenuFont into the skin for menus and gives the tests short ways to make menus and to read
// what the recording parent heard.
class GUIMenuTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since skin() goes through the environment.
        guitest::ElementTest::SetUp();
        skin()->setFont(font.get(), gui::IGUISkin::kMenuFont);
    }
    gui::IGUISkin* skin() const { return environment->getSkin(); }
    // A context menu at (10, 20) under the recording parent, focused.
    boost::intrusive_ptr<CGUIContextMenu> contextMenu()
    {
        // Only the upper left corner of this rectangle survives: the menu takes its size from its
        // items, so an empty one is 100 x 10 and not 50 x 40. The cast is unchecked, and the
        // returned pointer takes its own reference before the temporary from addContextMenu() is
        // released.
        return static_cast<CGUIContextMenu*>(environment->addContextMenu(recti(10, 20, 60, 60), parent.get()).get());
    }
    boost::intrusive_ptr<CGUIMenu> menuBar(IGUIElement* owner)
    {
        // The bar gets no rectangle; it places itself along the top of its owner.
        return static_cast<CGUIMenu*>(environment->addMenu(owner).get());
    }
    size_t heardSelected() const
    {
        // Counts since the record was last cleared, so a test that loops over cases clears
        // parent->heard first.
        size_t n = 0;
        for (const guitest::SHeard& h : parent->heard) {
            n += h.kind == gui::EGEK_MENU_ITEM_SELECTED ? 1 : 0;
        }
        return n;
    }
    // The sender of the last chosen item.
    const IGUIElement* lastSelectedBy() const
    {
        // Searched from the back so that the latest choice wins when several were heard. The
        // result is null when nothing was chosen, and it is meant for comparing identity.
        for (auto h = parent->heard.rbegin(); h != parent->heard.rend(); ++h) {
            if (h->kind == gui::EGEK_MENU_ITEM_SELECTED) {
                return h->caller;
            }
        }
        return nullptr;
    }
    bool release(IGUIElement* target, s32 x, s32 y)
    {
        // Sends only the button going up, without a press before it: an open context menu makes
        // its choice on the release.
        return mouse(target, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y);
    }

    boost::intrusive_ptr<MenuFont> font{new MenuFont()};
};

// The expected height is 3 above the items, 15 for each text, 10 for each separator and 5 below;
// the width is the widest text plus 40, but at least 100. The last case gives 3 + 15 + 10 + 15 + 5
// = 48 high and 70 + 40 = 110 wide. An empty menu would come to 3 + 5 = 8 and is raised to 10.
TEST_F(GUIMenuTest, AContextMenuIsSizedByItsItems)
{
    struct SCase {
        const char* what;
        std::vector<const wchar_t*> texts;  // null: a separator
        s32 width, height;
    };
    const SCase cases[] = {
        {"empty: raised to the least height", {}, 100, 10},
        {"one separator", {nullptr}, 100, 3 + 10 + 5},
        {"a 60-pixel text fits the least width", {L"sixsix"}, 100, 3 + kItemHeight + 5},
        {"a 70-pixel text widens it", {L"seven77"}, 110, 3 + kItemHeight + 5},
        {"the widest item counts", {L"seven77", nullptr, L"ab"}, 110, 3 + 2 * kItemHeight + 10 + 5},
    };
    for (const SCase& c : cases) {
        const auto menu = contextMenu();
        for (const wchar_t* text : c.texts) {
            // A null text makes a separator, so one list of texts can describe both kinds of item.
            menu->addItem(text);
        }
        EXPECT_EQ(menu->getRelativePosition(), recti(10, 20, 10 + c.width, 20 + c.height)) << c.what;
        // The parent holds the menu too, so without this the menus of earlier cases would pile up
        // under it.
        menu->remove();
    }
}

TEST_F(GUIMenuTest, ASeparatorIsAnEtchedLineThreePixelsBelowItsTop)
{
    const auto menu = contextMenu();
    menu->addItem(L"Open");
    menu->addSeparator();
    // Top is measured from the menu's own upper edge: 3 + 15 = 18 for the second item.
    const s32 top = menu->getItems()[1].Top;
    EXPECT_EQ(top, 3 + kItemHeight);
    // Drops whatever was filled before, so that the lines found below come from this draw.
    driver->fills.clear();
    menu->draw();
    // In absolute terms 20 + 18 + 3 = 41. The menu spans x 10 to 110, and the dark line keeps 5
    // pixels from both edges, 15 to 105; the light one lies one pixel further right.
    const s32 y = 20 + top + 3;
    const guitest::SFill shadow{recti(15, y, 105, y + 1), skin()->getColor(gui::IGUISkin::kShadowColor).color};
    const guitest::SFill light{recti(16, y, 106, y + 1), skin()->getColor(gui::IGUISkin::kHighlightColor).color};
    EXPECT_NE(std::find(driver->fills.begin(), driver->fills.end(), shadow), driver->fills.end());
    EXPECT_NE(std::find(driver->fills.begin(), driver->fills.end(), light), driver->fills.end());
}

TEST_F(GUIMenuTest, OnlyAnEnabledPlainItemIsChosen)
{
    struct SCase {
        const char* what;
        const wchar_t* text;
        bool enabled;
        bool subMenu;
        vector2di point;
        // What clickAt() returns: 0 for a point outside the menu, 1 when the item was chosen and
        // the parent told, 2 for a point inside where nothing is chosen.
        u32 answer;
    };
    // The item's band is y 23 to 38 in a menu at (10, 20).
    const SCase cases[] = {
        {"plain item", L"Open", true, false, {30, 30}, 1},
        {"separator", nullptr, true, false, {30, 26}, 2},
        {"disabled item", L"Open", false, false, {30, 30}, 2},
        {"item with a sub-menu", L"More", true, true, {30, 30}, 2},
        {"outside the menu", L"Open", true, false, {300, 30}, 0},
    };
    for (const SCase& c : cases) {
        // The count checked below is per case, so earlier choices must be forgotten.
        parent->heard.clear();
        const auto menu = contextMenu();
        menu->addItem(c.text, 7, c.enabled, c.subMenu);
        // The highlight is put on the item in every case, even when the click goes elsewhere. The
        // 0 for the outside case therefore comes from the clicked point and not from a missing
        // selection.
        menu->highlight(vector2di(30, c.text != nullptr ? 30 : 26), false);
        // Highlighting does not ask whether an item can be chosen: separators and disabled items
        // become the selected item too, and it is the click that turns them down.
        ASSERT_EQ(menu->getSelectedItem(), 0) << c.what;
        EXPECT_EQ(menu->clickAt(c.point), c.answer) << c.what;
        EXPECT_EQ(heardSelected(), c.answer == 1 ? 1u : 0u) << c.what;
        menu->remove();
    }
}

TEST_F(GUIMenuTest, ItemAccessorsAnswerOutOfRangeQuietly)
{
    const auto menu = contextMenu();
    // The arguments are text, command id, enabled, sub-menu and checked. The null text wins over
    // the request for a sub-menu: a separator gets none.
    menu->addItem(nullptr, 5, false, true, true);
    menu->addItem(L"Save", 9, true, false, true);
    const auto& items = menu->getItems();
    EXPECT_TRUE(items[0].IsSeparator);
    // A separator's text is an empty string, while an index out of range gives a null pointer, as
    // checked below. Callers that build a string from the result have to tell the two apart.
    EXPECT_EQ(std::wstring(menu->getItemText(0)), L"");
    EXPECT_EQ(menu->getSubMenu(0), nullptr);
    EXPECT_EQ(menu->getItemCommandId(1), 9);
    EXPECT_TRUE(menu->isItemChecked(1));
    // The item count is itself the first index out of range, here 2.
    EXPECT_EQ(menu->getItemCommandId(menu->getItemCount()), -1);
    EXPECT_EQ(menu->getItemText(2), nullptr);
    EXPECT_FALSE(menu->isItemEnabled(2));
    EXPECT_FALSE(menu->isItemChecked(2));
    EXPECT_EQ(menu->getSubMenu(2), nullptr);
    // Setters and removal with a bad index do nothing; the count below shows that no item was
    // added or taken away.
    menu->setItemText(2, L"x");
    menu->setItemEnabled(2, true);
    menu->setItemCommandId(2, 3);
    menu->removeItem(2);
    EXPECT_EQ(menu->getItemCount(), 2u);
}

TEST_F(GUIMenuTest, AnItemCountBeyondTheItemsReadStopsAtTheLastItem)
{
    const auto menu = contextMenu();
    boost::intrusive_ptr<io::CAttributes> in(new io::CAttributes());
    // Writing the empty menu first supplies the attributes reading expects besides the items.
    // ItemCount is then among them and can be overwritten, whereas the attributes of item 0 have
    // to be added.
    menu->serializeAttributes(in.get());
    // Far more than the one item described below. Reading must end at the first item whose
    // attributes are absent instead of making two thousand million entries.
    in->setInt("ItemCount", 2000000000);
    in->addBool("IsSeparator0", false);
    in->addStringW("Text0", L"Only");
    in->addInt("CommandID0", 6);
    in->addBool("Enabled0", true);
    in->addBool("Checked0", true);
    menu->deserializeAttributes(in.get());
    ASSERT_EQ(menu->getItemCount(), 1u);
    EXPECT_EQ(std::wstring(menu->getItemText(0)), L"Only");
    EXPECT_TRUE(menu->isItemChecked(0));
    EXPECT_EQ(menu->getItemCommandId(0), 6);
}

TEST_F(GUIMenuTest, ADisabledMenuPassesTheMouseOn)
{
    const auto menu = contextMenu();
    menu->addItem(L"Open", 1);
    menu->setEnabled(false);
    // Sent straight to the menu. Both the move and the release have to turn up at the parent,
    // which makes the 2 below, and the menu neither highlights an item nor closes.
    mouse(menu.get(), zkf::IET_MOUSE_MOVED, 0, 30, 30);
    release(menu.get(), 30, 30);
    EXPECT_EQ(menu->getSelectedItem(), -1);
    EXPECT_EQ(parent->inputEvents, 2);
    EXPECT_EQ(heardSelected(), 0u);
    EXPECT_EQ(menu->getParent(), parent.get());
}

TEST_F(GUIMenuTest, TheSubMenuAnswersAClickInItsItem)
{
    const auto menu = contextMenu();
    menu->addItem(L"More", 4, true, true);
    // A raw pointer is enough here because the test holds the menu to its end, and the menu keeps
    // its sub-menu even after leaving the parent.
    auto* sub = static_cast<CGUIContextMenu*>(menu->getSubMenu(0).get());
    sub->addItem(L"Recent", 12);
    // The sub-menu opens to the right of its item, overlapping by 5.
    EXPECT_EQ(sub->getAbsolutePosition().UpperLeftCorner, vector2di(10 + 100 - 5, 20 + 3));
    // Adding the menu gave it the focus; the steps below depend on starting from there.
    ASSERT_TRUE(environment->hasFocus(menu.get()));
    mouse(menu.get(), zkf::IET_MOUSE_MOVED, 0, 30, 30);
    ASSERT_TRUE(sub->isVisible());
    // The sub-menu starts at (105, 23), so this is (125, 31): within its first item, which covers
    // y 26 to 41, and right of the menu itself, which ends at x 110.
    const vector2di inSub(sub->getAbsolutePosition().UpperLeftCorner + vector2di(20, 8));
    // The event goes to the outer menu, which hands it down to the open sub-menu. Its own item
    // stays highlighted, as that is what keeps the sub-menu showing.
    mouse(menu.get(), zkf::IET_MOUSE_MOVED, 0, inSub.X, inSub.Y);
    EXPECT_EQ(sub->getSelectedItem(), 0);
    EXPECT_EQ(menu->getSelectedItem(), 0);

    // The focus moving into the sub-menu keeps the menu open.
    environment->setFocus(sub);
    EXPECT_TRUE(environment->hasFocus(menu.get()));
    EXPECT_EQ(menu->getParent(), parent.get());

    // Once the menu lost the focus, its sub-menus send their choice to the
    // menu's former parent.
    environment->removeFocus(menu);
    // Losing the focus took the menu off its parent. It is still usable only because the test
    // holds a reference.
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_EQ(sub->getEventTarget(), parent.get());
    // The click is given to the outer menu but answered by the sub-menu, and the notification
    // names the sub-menu as sender, so a listener must ask that one for the command id.
    EXPECT_EQ(menu->clickAt(inSub), 1u);
    ASSERT_EQ(heardSelected(), 1u);
    EXPECT_EQ(lastSelectedBy(), sub);
    // The selected index is signed, with -1 for none, while the accessors take an unsigned one.
    // The cast is fine here because an item has just been chosen.
    EXPECT_EQ(sub->getItemCommandId(static_cast<u32>(sub->getSelectedItem())), 12);
}

TEST_F(GUIMenuTest, AChoiceInAnOpenMenuReachesItsParentAndClosesIt)
{
    const auto menu = contextMenu();
    menu->addItem(L"Open", 3);
    mouse(menu.get(), zkf::IET_MOUSE_MOVED, 0, 30, 30);
    EXPECT_TRUE(release(menu.get(), 30, 30));
    EXPECT_EQ(heardSelected(), 1u);
    EXPECT_EQ(lastSelectedBy(), menu.get());
    // A choice closes the menu by taking it off its parent and dropping the focus. The local
    // pointer keeps the object alive for these checks.
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_EQ(environment->getFocus(), nullptr);
}

TEST_F(GUIMenuTest, FocusMovingElsewhereFreesAMenuHeldOnlyByItsParent)
{
    const auto other = environment->addButton(recti(300, 200, 350, 250), parent.get());
    // Counted after the button was added, so the only difference later on is the menu.
    const size_t before = parent->getChildren().size();
    // The pointer from contextMenu() is a temporary and is gone at the end of this statement,
    // which leaves the test without a reference of its own.
    contextMenu()->addItem(L"Open", 3);
    ASSERT_EQ(parent->getChildren().size(), before + 1);
    // The menu is freed inside its own handler of the focus change; the
    // sanitizer build catches any use of it afterwards.
    EXPECT_TRUE(environment->setFocus(other));
    EXPECT_EQ(parent->getChildren().size(), before);
    EXPECT_EQ(environment->getFocus(), other);
}

TEST_F(GUIMenuTest, ItemsShowTheirCheckMarkAndSubMenuArrow)
{
    boost::intrusive_ptr<guitest::RecordingSpriteBank> sprites(new guitest::RecordingSpriteBank());
    // The sprite bank writes down each sprite instead of showing it, so the icons can be compared
    // as text.
    skin()->setSpriteBank(sprites.get());
    const auto menu = contextMenu();
    menu->addItem(L"Grid", 1, true, false, true);
    menu->addItem(L"More", 2, true, true);
    menu->draw();
    const u32 text = skin()->getColor(gui::IGUISkin::kButtonTextColor).color;
    // Item 0's text rectangle is (30, 23)-(110, 38), item 1's (30, 38)-(110, 53).
    const std::vector<std::string> expected = {
        std::to_string(skin()->getIcon(gui::IGUISkin::kIconCheckBoxChecked)) + " at 22,30 colour " +
            std::to_string(text) + " from 0 to 0 centred",
        std::to_string(skin()->getIcon(gui::IGUISkin::kIconCursorRight)) + " at 102,45 colour " + std::to_string(text) +
            " from 0 to 0 centred",
    };
    // The whole list is compared, so an extra icon would fail too. The check mark is centred 8
    // left of the text, 30 - 8 = 22, and the arrow 8 inside its right end, 110 - 8 = 102; the
    // heights are the halves (23 + 38) / 2 = 30 and (38 + 53) / 2 = 45, rounded down.
    EXPECT_EQ(sprites->draws, expected);
}

TEST_F(GUIMenuTest, MenuBarCaptionsFollowEachOtherAndSeparatorsTakeNoRoom)
{
    const auto bar = menuBar(parent.get());
    bar->addItem(L"File");
    bar->addSeparator();
    bar->addItem(L"View");
    const auto& items = bar->getItems();
    // In a bar, Top is the distance from the left edge, not from the upper one.
    EXPECT_EQ(items[0].Top, 0);
    EXPECT_EQ(items[1].Extent.Width, 0);
    // With no width of its own the separator leaves the next caption where it would be anyway:
    // "File" takes 40 for its text and 20 of padding, so "View" starts at 60.
    EXPECT_EQ(items[2].Top, 40 + 20);
    // The height is the font's 15 plus 5, and the width is the parent's.
    EXPECT_EQ(bar->getRelativePosition(), recti(0, 0, 400, 20));
    EXPECT_EQ(bar->getType(), gui::EGUIET_MENU);
    EXPECT_FALSE(bar->isNotClipped());
}

TEST_F(GUIMenuTest, AMenuBarIsAsWideAsItsParent)
{
    const boost::intrusive_ptr<guitest::RecordingParent> wide(
        new guitest::RecordingParent(environment.get(), environment.get(), recti(0, 0, 800, 600)));
    // A caption takes 70 + 20 = 90 pixels, so a hundred of them need 9000, far beyond the parent.
    // The bar's width must follow the parent and not the captions.
    for (const size_t items : {0, 1, 100}) {
        const auto bar = menuBar(wide.get());
        for (size_t i = 0; i < items; ++i) {
            bar->addItem(L"Caption");
        }
        EXPECT_EQ(bar->getAbsolutePosition().getWidth(), 800) << items;
        bar->remove();
    }
    // The bar is made before its parent is resized, to show that it follows later changes as well.
    const auto bar = menuBar(wide.get());
    wide->setRelativePosition(recti(0, 0, 640, 480));
    EXPECT_EQ(bar->getAbsolutePosition().getWidth(), 640);
}

TEST_F(GUIMenuTest, WithoutAMenuFontTheBarTakesTheSkinsMenuHeight)
{
    // Clearing the menu font alone would leave the built-in font for menus to use, as the test
    // with the demo's file relies on, so the default font has to go as well.
    skin()->setFont(nullptr, gui::IGUISkin::kMenuFont);
    skin()->setFont(nullptr, gui::IGUISkin::kDefaultFont);
    const auto bar = menuBar(parent.get());
    EXPECT_EQ(bar->getRelativePosition(), recti(0, 0, 400, skin()->getSize(gui::IGUISkin::kMenuHeight)));
}

TEST_F(GUIMenuTest, ABarsSubMenusKeepTheirWidth)
{
    const auto bar = menuBar(parent.get());
    for (int i = 0; i < 10; ++i) {
        bar->addItem(L"Menu", i, true, true);
    }
    for (u32 i = 0; i < 10; ++i) {
        const auto sub = bar->getSubMenu(i);
        // Captions are 40 + 20 = 60 apart. From index 6 on, a sub-menu reaches past the parent's
        // right edge at 400 (360 to 460), and it must keep its full 100 pixels there.
        EXPECT_EQ(sub->getAbsolutePosition(), recti(60 * i, 20, 60 * i + 100, 30)) << i;
    }
}

TEST_F(GUIMenuTest, TheBarOpensSubMenusOnlyAfterAClick)
{
    const auto bar = menuBar(parent.get());
    // Both captions are 60 wide, so x 10 lies on "File" and x 70 on "Edit" in the events below.
    bar->addItem(L"File", 1, true, true);
    bar->addItem(L"Edit", 2, true, true);
    const auto file = bar->getSubMenu(0);
    const auto edit = bar->getSubMenu(1);
    file->addItem(L"Quit", 10);

    // Moving over the bar without a click opens nothing.
    dispatchMouse(zkf::IET_MOUSE_MOVED, 0, 10, 10);
    EXPECT_FALSE(bar->isSubMenuOpen());

    // dispatchMouse() names no target, so the environment itself has to find the element under the
    // pointer.
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 10, 10);
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 10, 10);
    EXPECT_TRUE(file->isVisible());
    // The focus stays with the bar while a sub-menu is open, and the bar passes the mouse on from
    // there.
    EXPECT_TRUE(environment->hasFocus(bar.get()));
    // Moving along the bar with a sub-menu open switches it.
    dispatchMouse(zkf::IET_MOUSE_MOVED, 0, 70, 10);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(file->isVisible());
    // A click on the bar while one is open closes it, also on another caption.
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 10, 10);
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 10, 10);
    EXPECT_FALSE(bar->isSubMenuOpen());

    // Open again and choose the sub-menu's item: the choice reaches the
    // bar's parent from the sub-menu, and the bar gives up the focus.
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 10, 10);
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 10, 10);
    ASSERT_TRUE(file->isVisible());
    // "File" opens at (0, 20), so its first item covers y 23 to 38 and (20, 30) lies on "Quit".
    dispatchMouse(zkf::IET_MOUSE_MOVED, 0, 20, 30);
    dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 20, 30);
    dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 20, 30);
    ASSERT_EQ(heardSelected(), 1u);
    EXPECT_EQ(lastSelectedBy(), file.get());
    EXPECT_FALSE(bar->isSubMenuOpen());
    EXPECT_EQ(environment->getFocus(), nullptr);
    // Unlike a context menu, a bar stays with its parent after a choice; only its sub-menu closes.
    EXPECT_EQ(bar->getParent(), parent.get());
}

class GUIToolBarTest : public GUIMenuTest {
protected:
    boost::intrusive_ptr<video::ITexture> texture(const char* name, s32 width, s32 height)
    {
        return driver->getTextureManager()->addTexture(name, width, height, video::EPF_A8R8G8B8);
    }

    // As a member it exists before SetUp() runs and until after TearDown(), so it spans the whole
    // test body.
    zktest::tessel::SharedStringHeapScope heap;
};

TEST_F(GUIToolBarTest, TheBarGoesBelowTheMenuBarAndLaysOutItsButtons)
{
    const auto bar = menuBar(parent.get());
    ASSERT_EQ(bar->getRelativePosition(), recti(0, 0, 400, 20));
    const auto tools = static_cast<gui::CGUIToolBar*>(environment->addToolBar(parent.get()).get());
    const s32 height = skin()->getSize(gui::IGUISkin::kMenuHeight);
    // The tool bar starts at the lower edge of the menu bar, y 20, and a second tool bar goes
    // below the first.
    EXPECT_EQ(tools->getRelativePosition(), recti(0, 20, 400, 20 + height));
    EXPECT_EQ(environment->addToolBar(parent.get())->getRelativePosition().UpperLeftCorner.Y, 20 + height);

    const auto icon = texture("tool icon", 16, 16);
    // The arguments are id, text, tool tip and image, then the pressed image, the push-button flag
    // and the alpha flag.
    const auto first = tools->addButton(1, nullptr, L"first", icon.get());
    const auto second = tools->addButton(2, L"second", nullptr, icon.get(), icon.get(), true, true);
    // A 16 x 16 image gives a button of 24 x 22. The next button starts 3 after the right edge of
    // the one before: 32 + 3 = 35, and 59 + 3 = 62 for the third.
    EXPECT_EQ(first->getRelativePosition(), recti(8, 2, 32, 24));
    EXPECT_EQ(second->getRelativePosition(), recti(35, 2, 59, 24));
    EXPECT_EQ(first->getToolTipText(), L"first");
    EXPECT_TRUE(second->isPushButton());
    EXPECT_TRUE(second->isAlphaChannelUsed());
    EXPECT_EQ(std::wstring(second->getText()), L"second");

    // A button without an image gets an empty rectangle and the next one
    // starts again at the left.
    const auto bare = tools->addButton(3, L"bare");
    EXPECT_EQ(bare->getDesiredRect(), recti(62, 2, 0, 0));
    // The running position is the right edge of the last button, which is 0 for the empty
    // rectangle, so the next button starts at 0 + 3 = 3.
    EXPECT_EQ(tools->getButtonX(), 0);
    EXPECT_EQ(tools->addButton(4, nullptr, nullptr, icon.get())->getRelativePosition().UpperLeftCorner.X, 3);
}

TEST_F(GUIToolBarTest, APressOnTheBarsBackgroundIsConsumed)
{
    const auto tools = environment->addToolBar(parent.get());
    // Two pixels below the bar's top; the bar has no buttons, so x 200 is plain background.
    const s32 y = tools->getAbsolutePosition().UpperLeftCorner.Y + 2;
    EXPECT_TRUE(mouse(tools.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 200, y));
    EXPECT_EQ(parent->inputEvents, 0);
    // Other buttons and presses outside it go on to the parent.
    mouse(tools.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_RIGHT, 200, y);
    mouse(tools.get(), zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 200, 250);
    EXPECT_EQ(parent->inputEvents, 2);
    // The bar keeps spanning its parent.
    parent->setRelativePosition(recti(0, 0, 320, 300));
    EXPECT_EQ(tools->getAbsolutePosition().getWidth(), 320);
}

// Menus read back from a GUI file written by the environment.
class GUIMenuFilesTest : public GUIMenuTest {
protected:
    void SetUp() override
    {
        // The base set-up still supplies the driver and the font that the new environment is
        // given.
        GUIMenuTest::SetUp();
        // The recording parent belongs to the environment about to be replaced. From here on
        // contextMenu(), heardSelected() and lastSelectedBy() must not be used in this fixture, as
        // they go through the parent.
        parent = nullptr;
        environment = new gui::CGUIEnvironment(fileSystem.get(), driver.get(), nullptr);
        // The new environment comes with its own skin, so the font set by the base is not in it.
        skin()->setFont(font.get(), gui::IGUISkin::kMenuFont);
    }
    void TearDown() override
    {
        // The file system and the folder are members of this class and are destroyed before the
        // base's environment pointer, so the environment has to be released while they still
        // exist.
        environment = nullptr;
        GUIMenuTest::TearDown();
    }

    // Declared before the file system, which is given a pointer into it and must therefore be
    // destroyed first.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem(&folder.fs())};
};

TEST_F(GUIMenuFilesTest, AContextMenuReadsBackWithItsSubMenuAttached)
{
    {
        // Without a parent argument the menu goes under the environment's root, which is what
        // saveGUI() writes. The block ends the test's own reference before the environment is
        // cleared.
        const auto menu = environment->addContextMenu(recti(10, 20, 60, 60));
        menu->addItem(L"Open", 3);
        menu->addSeparator();
        menu->addItem(L"More", 4, false, true);
        menu->getSubMenu(2)->addItem(L"Recent", 12);
    }
    ASSERT_TRUE(environment->saveGUI("menu.xml"));
    const std::string saved = folder.read("menu.xml");
    // Emptied first, so that whatever is found after loading came from the file.
    environment->clear();
    ASSERT_TRUE(environment->loadGUI("menu.xml"));
    // The sub-menu has to hang under its menu; were it left at the root, there would be two
    // children.
    ASSERT_EQ(environment->getChildren().size(), 1u);
    auto* menu = static_cast<CGUIContextMenu*>(environment->getChildren()[0].get());
    ASSERT_EQ(menu->getType(), gui::EGUIET_CONTEXT_MENU);
    ASSERT_EQ(menu->getItemCount(), 3u);
    EXPECT_TRUE(menu->getItems()[1].IsSeparator);
    EXPECT_FALSE(menu->isItemEnabled(2));
    EXPECT_EQ(menu->getPosition(), vector2di(10, 20));
    const auto sub = menu->getSubMenu(2);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->getParent(), menu);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(static_cast<CGUIContextMenu*>(sub.get())->mayTakeFocus());
    EXPECT_EQ(std::wstring(sub->getItemText(0)), L"Recent");
    EXPECT_EQ(sub->getItemCommandId(0), 12);
    ASSERT_TRUE(environment->saveGUI("again.xml"));
    // Writing the loaded menu again must give the same bytes, which also covers attributes not
    // checked one by one above.
    EXPECT_EQ(folder.read("again.xml"), saved);
}

}  // namespace

namespace {

#ifdef ZK_DEMO_MENUS

std::string fileBytes(const char* path)
{
    // Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives
    // an empty string, which the caller has to check.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit units of a file the environment wrote, after its byte-order
// mark, as text with plain line ends, as the file is kept; units above 127
// become '?'.
std::string unitsOf(const std::string& bytes)
{
    std::string text;
    // Starts after the two bytes of the mark. The condition is written as i + 1 < size so that an
    // empty string or a lone last byte ends the loop instead of being read past.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first: 0x41 0x00 makes 0x0041, an 'A'.
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (unit != '\r') {
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
    }
    return text;
}

TEST_F(GUIMenuFilesTest, TheDemosMenusFileReadsAndWritesBackUnchanged)
{
    // The path is supplied by the build, and this test is compiled only when it is. The contents
    // are compared as 8-bit text, so the file has to keep plain line ends and characters below
    // 128.
    const std::string checkedIn = fileBytes(ZK_DEMO_MENUS);
    ASSERT_FALSE(checkedIn.empty());
    // The demo lays its menus out with the built-in font.
    skin()->setFont(nullptr, gui::IGUISkin::kMenuFont);
    folder.write("menus.xml", checkedIn);
    ASSERT_TRUE(environment->loadGUI("menus.xml"));
    ASSERT_TRUE(environment->saveGUI("saved.xml"));
    EXPECT_EQ(unitsOf(folder.read("saved.xml")), checkedIn);

    // What the file holds: a bar with two sub-menus, a tool bar below it
    // with two buttons, and three pages with the second one shown.
    const auto& top = environment->getChildren();
    ASSERT_EQ(top.size(), 3u);
    // The types are asserted before the casts below, since static_cast would accept a wrong
    // element without complaint.
    ASSERT_EQ(top[0]->getType(), gui::EGUIET_MENU);
    const auto* bar = static_cast<const CGUIMenu*>(top[0].get());
    ASSERT_EQ(bar->getItemCount(), 2u);
    EXPECT_TRUE(bar->getSubMenu(0));
    EXPECT_TRUE(bar->getSubMenu(1));
    ASSERT_EQ(top[1]->getType(), gui::EGUIET_TOOL_BAR);
    EXPECT_EQ(top[1]->getChildren().size(), 2u);
    EXPECT_EQ(top[1]->getRelativePosition().UpperLeftCorner.Y, bar->getRelativePosition().LowerRightCorner.Y);
    ASSERT_EQ(top[2]->getType(), gui::EGUIET_TAB_CONTROL);
    const auto* tabs = static_cast<const gui::CGUITabControl*>(top[2].get());
    EXPECT_EQ(tabs->getTabCount(), 3);
    EXPECT_EQ(tabs->getActiveTab(), 1);
}

#endif

}  // namespace
