/*
 * Drives a list box through its interface, mouse and keyboard, and checks the selection, the
 * scroll position, what is drawn and the notices that reach the recording parent. A font of fixed
 * size makes the geometry computable, so expected positions can be worked out by hand. Most cases
 * are tables whose rows run in order on one box; in the click and typing tables a row builds on
 * the time and selection left by the row before. Notices pile up in the parent, so they are
 * cleared before each step that is checked for them.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIFont.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// Every character 8 x 16, so an item is 20 high; writes down the texts drawn
// with their colours.
class ListItemFont : public gui::IGUIFont {
public:
    void draw(const wchar_t* text, const recti& position, video::SColor color, bool, bool, const recti*) override
    {
        drawn.push_back({text, position, color.color});
    }
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        return core::dimension2di(8 * static_cast<s32>(std::wcslen(text)), 16);
    }
    struct SDrawn {
        std::wstring text;
        recti position;
        u32 color;
    };
    // Nothing empties this list, so a test that expects an exact number of texts must draw only
    // once.
    std::vector<SDrawn> drawn;
};

// The font's height of 16 plus the 4 pixels the list box adds. The first test checks it against
// the box.
constexpr s32 kItem = 20;

// A list box at (10, 10)-(110, 110), 100 pixels high (five items), under
// the recording parent.
class GUIListBoxTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        // The font goes in before the box is made, so that the item height is based on it from the
        // start.
        skin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        element = environment->addListBox(recti(10, 10, 110, 110), parent.get(), 4, true);
        ASSERT_TRUE(element);
        // A plain pointer to the object that element keeps alive; it must not be used after
        // TearDown lets go of element.
        box = static_cast<gui::CGUIListBox*>(element.get());
    }
    void TearDown() override
    {
        // Drops this fixture's reference first, so that it does not keep the box alive past the
        // base class's teardown.
        element = nullptr;
        guitest::ElementTest::TearDown();
    }
    gui::CGUISkin* skin() const { return static_cast<gui::CGUISkin*>(environment->getSkin()); }

    void fill(std::initializer_list<const wchar_t*> texts)
    {
        for (const wchar_t* text : texts) {
            box->addItem(text);
        }
    }
    void fillNumbers(int count)
    {
        for (int i = 0; i < count; ++i) {
            box->addItem(std::to_wstring(i).c_str());
        }
    }
    // The y inside item i with the view at the top.
    static s32 itemY(s32 i) { return 10 + i * kItem + kItem / 2; }
    // Press and release are both needed, as the choice is made on release. With x at 50 the click
    // is inside the box; itemY(2) gives y 10 + 40 + 10 = 60.
    void click(s32 y)
    {
        mouse(box, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 50, y);
        mouse(box, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 50, y);
    }
    // Builds the event by hand because typed letters need a character as well as a key code; the
    // typing test passes -1 as the code. The result tells whether the box consumed the key.
    bool press(int code, wchar_t character = 0)
    {
        zkf::KeyEvent event(zkf::IET_KEY_PRESSED);
        event.mKeyCode = code;
        event.mCharacter = static_cast<uint16_t>(character);
        return box->OnEvent(event);
    }
    std::wstring selectedText() const
    {
        // With nothing selected, -1 becomes the largest u32, which is out of range, so the item is
        // null and the fallback text is returned.
        const wchar_t* text = box->getListItem(static_cast<u32>(box->getSelected()));
        return text != nullptr ? text : L"(none)";
    }

    boost::intrusive_ptr<ListItemFont> font{new ListItemFont()};
    boost::intrusive_ptr<gui::IGUIListBox> element;
    gui::CGUIListBox* box = nullptr;
};

TEST_F(GUIListBoxTest, ANewListBoxHasItsDefaults)
{
    EXPECT_EQ(box->getType(), gui::EGUIET_LIST_BOX);
    EXPECT_STREQ(box->getTypeName(), "listBox");
    EXPECT_EQ(box->getParent(), parent.get());
    EXPECT_EQ(box->getID(), 4);
    EXPECT_EQ(box->getItemCount(), 0u);
    EXPECT_EQ(box->getSelected(), -1);
    EXPECT_TRUE(box->isAutoScrollEnabled());
    EXPECT_TRUE(box->isTabStop());
    EXPECT_EQ(box->getItemHeight(), kItem);
    gui::IGUIScrollBar* bar = box->getScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->isInternalPart());
    EXPECT_FALSE(bar->isTabStop());
    EXPECT_EQ(bar->getParent(), box);
    const s32 s = skin()->getSize(gui::IGUISkin::kScrollBarWidth);
    // Relative to the box, which is 100 wide and high: the bar takes the rightmost s pixels over
    // the full height.
    EXPECT_EQ(bar->getRelativePosition(), recti(100 - s, 0, 100, 100));
    // Out of range: null, -1 and 0.
    EXPECT_EQ(box->getListItem(0), nullptr);
    EXPECT_EQ(box->getIcon(0), -1);
    EXPECT_FALSE(box->hasItemOverrideColor(0, gui::ELBCOL_TEXT));
    EXPECT_EQ(box->getItemOverrideColor(0, gui::ELBCOL_TEXT), video::SColor(0));
    EXPECT_EQ(box->getItemDefaultColor(gui::ELBCOL_TEXT_HL), skin()->getColor(gui::IGUISkin::kHighlightTextColor));
    EXPECT_EQ(box->getItemDefaultColor(static_cast<gui::E_LIST_BOX_COLOR>(4)), video::SColor(0));
}

TEST_F(GUIListBoxTest, TheEnvironmentGivesIconsFromTheSkinElseTheBuiltInFont)
{
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    skin()->setSpriteBank(bank.get());
    // The returned smart pointer lives until the end of the whole expression, long enough for the
    // getter called on it.
    EXPECT_EQ(static_cast<gui::CGUIListBox*>(environment->addListBox(recti(0, 0, 50, 50)).get())->getSpriteBank(),
              bank.get());
    skin()->setSpriteBank(nullptr);
    // Without a bank in the skin the box takes the one of the built-in font. If that font is of
    // another class, no bank at all is expected.
    const auto* builtIn = dynamic_cast<const gui::CGUIFont*>(environment->getBuiltInFont().get());
    gui::IGUISpriteBank* expected = builtIn != nullptr ? builtIn->getSpriteBank().get() : nullptr;
    const auto made = environment->addListBox(recti(0, 0, 50, 50));
    EXPECT_EQ(made->getParent(), environment.get());
    EXPECT_EQ(static_cast<gui::CGUIListBox*>(made.get())->getSpriteBank(), expected);
    // The default factory makes one by its type name.
    const auto named = environment->addElement("listBox", parent.get());
    ASSERT_TRUE(named);
    EXPECT_EQ(named->getType(), gui::EGUIET_LIST_BOX);
    const auto combo = environment->addElement("comboBox", parent.get());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->getType(), gui::EGUIET_COMBO_BOX);
}

TEST_F(GUIListBoxTest, TheSelectionStaysOnItsItemAsItemsComeAndGo)
{
    // Of these changes only removing an item above shifts the index: 3 becomes 2 and still means
    // d. Removing the selected item or selecting past the end gives -1. Inserting in front and
    // swapping leave the index at 1, so it then names another item: a after the insert, e after
    // the swap.
    const struct {
        const char* what;
        s32 select;
        // A plain function pointer, so the lambdas can capture nothing and get the box as their
        // argument.
        void (*change)(gui::IGUIListBox&);
        s32 selected;
        const wchar_t* texts;
    } cases[] = {
        {"remove above", 3, [](gui::IGUIListBox& b) { b.removeItem(1); }, 2, L"acde"},
        {"remove the selected", 3, [](gui::IGUIListBox& b) { b.removeItem(3); }, -1, L"abce"},
        {"remove below", 1, [](gui::IGUIListBox& b) { b.removeItem(3); }, 1, L"abce"},
        {"remove out of range", 1, [](gui::IGUIListBox& b) { b.removeItem(5); }, 1, L"abcde"},
        {"insert past the end appends", 1, [](gui::IGUIListBox& b) { EXPECT_EQ(b.insertItem(9, L"z", -1), 5); }, 1,
         L"abcdez"},
        {"insert in front", 1, [](gui::IGUIListBox& b) { EXPECT_EQ(b.insertItem(0, L"z", -1), 0); }, 1, L"zabcde"},
        {"swap keeps the index", 1, [](gui::IGUIListBox& b) { b.swapItems(1, 4); }, 1, L"aecdb"},
        {"swap out of range", 1, [](gui::IGUIListBox& b) { b.swapItems(1, 5); }, 1, L"abcde"},
        {"set an item", 1, [](gui::IGUIListBox& b) { b.setItem(2, L"y", 3); }, 1, L"abyde"},
        {"set past the end", 1, [](gui::IGUIListBox& b) { b.setItem(5, L"y", 3); }, 1, L"abcde"},
        {"select past the end", 1, [](gui::IGUIListBox& b) { b.setSelected(5); }, -1, L"abcde"},
        {"clear", 1, [](gui::IGUIListBox& b) { b.clear(); }, -1, L""},
    };
    for (const auto& c : cases) {
        // Every row starts again from the same five items, so the rows do not depend on each
        // other.
        box->clear();
        fill({L"a", L"b", L"c", L"d", L"e"});
        box->setSelected(c.select);
        c.change(*box);
        EXPECT_EQ(box->getSelected(), c.selected) << c.what;
        std::wstring texts;
        for (u32 i = 0; i < box->getItemCount(); ++i) {
            // The texts are single letters, so the joined string shows both the order and the
            // number of items.
            texts += box->getListItem(i);
        }
        EXPECT_EQ(texts, c.texts) << c.what;
    }
    // Changes made by code are silent, even those that move or clear the selection; the parent
    // hears of the user's input only.
    EXPECT_TRUE(parent->notices().empty());
}

TEST_F(GUIListBoxTest, AutoScrollKeepsTheSelectionInView)
{
    fillNumbers(10);
    gui::IGUIScrollBar* bar = box->getScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Ten items are 200 pixels high and 100 of them fit, which leaves 100 to scroll.
    ASSERT_EQ(bar->getMax(), 10 * kItem - 100);
    // The bar's position is the pixel offset of the view into the items. Item 3 spans 60 to 80,
    // inside the first 100 pixels, so nothing moves. Item 2 starts at 40, above a view that begins
    // at 80. Selecting nothing scrolls to the maximum of 100 instead of leaving the view alone.
    const struct {
        const char* what;
        bool autoScroll;
        s32 startPos;
        s32 select;
        s32 pos;
    } cases[] = {
        // Item 7's bottom (160) comes to the bottom edge.
        {"below the view", true, 0, 7, 60},
        {"in view", true, 0, 3, 0},
        // Its top comes to the top edge.
        {"above the view", true, 80, 2, 40},
        {"none goes to the end", true, 0, -1, 100},
        {"off", false, 0, 7, 0},
    };
    for (const auto& c : cases) {
        // The switch and the start position must be set before the selection, because setSelected
        // does the scrolling.
        box->setAutoScrollEnabled(c.autoScroll);
        bar->setPos(c.startPos);
        box->setSelected(c.select);
        EXPECT_EQ(bar->getPos(), c.pos) << c.what;
    }
}

TEST_F(GUIListBoxTest, OverrideColoursRoundTripThroughTheAttributesAndIconsDoNot)
{
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    box->setSpriteBank(bank.get());
    box->addItem(L"pl\u00E4in", 2);
    box->addItem(L"\u4E2D\u6587", 5);
    box->setItemOverrideColor(1, gui::ELBCOL_TEXT_HL, video::SColor(0xFF112233));
    box->setItemOverrideColor(1, gui::ELBCOL_ICON, video::SColor(0x80445566));
    // This overload names no kind and sets the item's colours together. Taking one away again
    // leaves an item with a mix of set and unset kinds, like item 1.
    box->setItemOverrideColor(0, video::SColor(0xFF010203));
    box->clearItemOverrideColor(0, gui::ELBCOL_ICON_HL);
    box->setAutoScrollEnabled(false);

    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    box->serializeAttributes(attributes.get());
    // The names end in the item's index, and a colour is written only where the item overrides it:
    // item 1 has a highlighted text colour but no plain one.
    EXPECT_TRUE(attributes->existsAttribute("ColTextHl1"));
    EXPECT_FALSE(attributes->existsAttribute("ColText1"));
    EXPECT_FALSE(attributes->getBool("UseColText1"));

    boost::intrusive_ptr<gui::IGUIListBox> copy = environment->addListBox(recti(0, 0, 50, 50));
    // This item must disappear, since reading the attributes replaces the list and does not add to
    // it.
    copy->addItem(L"gone");
    copy->deserializeAttributes(attributes.get());
    ASSERT_EQ(copy->getItemCount(), 2u);
    EXPECT_STREQ(copy->getListItem(0), L"pl\u00E4in");
    EXPECT_STREQ(copy->getListItem(1), L"\u4E2D\u6587");
    EXPECT_FALSE(copy->isAutoScrollEnabled());
    for (u32 item = 0; item < 2; ++item) {
        // The icons 2 and 5 are not carried over, so both items come back without one.
        EXPECT_EQ(copy->getIcon(item), -1) << item;
        for (int kind = 0; kind < gui::ELBCOL_COUNT; ++kind) {
            const auto k = static_cast<gui::E_LIST_BOX_COLOR>(kind);
            EXPECT_EQ(copy->hasItemOverrideColor(item, k), box->hasItemOverrideColor(item, k)) << item << kind;
            // A kind without an override must read as 0 in the copy, so the source's own colour is
            // compared only where it is set.
            EXPECT_EQ(copy->getItemOverrideColor(item, k).color,
                      box->hasItemOverrideColor(item, k) ? box->getItemOverrideColor(item, k).color : 0u)
                << item << kind;
        }
    }
    // A count above the items written stops at the first missing one.
    attributes->setInt("ItemCount", 0x7FFFFFFF);
    copy->deserializeAttributes(attributes.get());
    EXPECT_EQ(copy->getItemCount(), 2u);
}

TEST_F(GUIListBoxTest, ClicksChooseAndASecondQuickClickConfirms)
{
    fill({L"a", L"b", L"c", L"d"});
    // A repeat needs both the same item and a short gap: 300 ms on item 2 confirms, 800 ms chooses
    // it afresh, and 100 ms on another item is a plain choice. Choosing item 2 again still sends a
    // change notice although the index stays the same. Four items end at 10 + 4 * 20 = 90, so y
    // 105 is inside the box but below them.
    const struct {
        u32 waitMs;
        s32 y;
        int heard;
        s32 selected;
    } clicks[] = {
        {0, itemY(2), gui::EGEK_LIST_BOX_CHANGED, 2},
        {300, itemY(2), gui::EGEK_LIST_BOX_SELECTED_AGAIN, 2},
        {800, itemY(2), gui::EGEK_LIST_BOX_CHANGED, 2},
        {100, itemY(1), gui::EGEK_LIST_BOX_CHANGED, 1},
        // Below the last item: the last one.
        {1000, 105, gui::EGEK_LIST_BOX_CHANGED, 3},
    };
    for (const auto& c : clicks) {
        advance(c.waitMs);
        parent->heard.clear();
        click(c.y);
        // Comparing the whole list also proves that press and release together send exactly one
        // notice.
        EXPECT_EQ(parent->notices(), std::vector<int>{c.heard}) << c.y << " after " << c.waitMs;
        EXPECT_EQ(box->getSelected(), c.selected);
        for (const auto& h : parent->heard) {
            EXPECT_EQ(h.caller, box);
        }
    }
    // A release outside the box chooses nothing.
    parent->heard.clear();
    // The release at y 200 is consumed all the same, but the selection stays at 3 from the last
    // row, so the press on item 0 chose nothing by itself.
    mouse(box, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 50, itemY(0));
    EXPECT_TRUE(mouse(box, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 50, 200));
    EXPECT_TRUE(parent->notices().empty());
    EXPECT_EQ(box->getSelected(), 3);
}

TEST_F(GUIListBoxTest, KeysMoveTheSelectionWithinTheItems)
{
    fillNumbers(12);
    // A page is five items and the result is held within 0 to 11: 9 + 5 = 14 becomes 11, and 2 - 5
    // = -3 becomes 0. A key that leaves the selection where it was sends no notice. Down from -1
    // simply reaches 0.
    const struct {
        const char* what;
        s32 from;
        int key;
        s32 to;
        bool heard;
    } cases[] = {
        {"down on the last", 11, gui::kKeyDown, 11, false},
        {"down", 4, gui::kKeyDown, 5, true},
        {"up on the first", 0, gui::kKeyUp, 0, false},
        {"up", 4, gui::kKeyUp, 3, true},
        {"page down: 100 / 20", 0, gui::kKeyPageDown, 5, true},
        {"page down near the end", 9, gui::kKeyPageDown, 11, true},
        {"page up", 8, gui::kKeyPageUp, 3, true},
        {"page up near the start", 2, gui::kKeyPageUp, 0, true},
        {"home", 7, gui::kKeyHome, 0, true},
        {"end", 7, gui::kKeyEnd, 11, true},
        {"down from none", -1, gui::kKeyDown, 0, true},
    };
    for (const auto& c : cases) {
        box->setSelected(c.from);
        parent->heard.clear();
        // The key is consumed even when the selection is already at the end and cannot move.
        EXPECT_TRUE(press(c.key)) << c.what;
        EXPECT_EQ(box->getSelected(), c.to) << c.what;
        EXPECT_EQ(parent->notices(), c.heard ? std::vector<int>{gui::EGEK_LIST_BOX_CHANGED} : std::vector<int>{})
            << c.what;
    }
    // Enter and Space confirm on release.
    parent->heard.clear();
    for (int code : {gui::kKeyEnter, gui::kKeySpace}) {
        // No press is sent first, so the release alone is enough to confirm.
        EXPECT_TRUE(key(box, zkf::IET_KEY_RELEASED, code));
    }
    EXPECT_EQ(parent->notices(),
              (std::vector<int>{gui::EGEK_LIST_BOX_SELECTED_AGAIN, gui::EGEK_LIST_BOX_SELECTED_AGAIN}));
}

TEST_F(GUIListBoxTest, PagingWithoutAFontMovesNothing)
{
    fillNumbers(12);
    box->setSelected(4);
    skin()->setFont(nullptr, gui::IGUISkin::kDefaultFont);
    // Makes the box take up the missing font, which brings the item height to 0. The page size is
    // the view height divided by that height, so paging has to cope with a zero divisor: the key
    // is consumed and the selection stays.
    box->updateAbsolutePosition();
    ASSERT_EQ(box->getItemHeight(), 0);
    parent->heard.clear();
    for (int code : {gui::kKeyPageDown, gui::kKeyPageUp}) {
        EXPECT_TRUE(press(code));
        EXPECT_EQ(box->getSelected(), 4);
    }
    EXPECT_TRUE(parent->notices().empty());
    // A click cannot pick an item without a height either; drawing is safe.
    click(itemY(2));
    EXPECT_EQ(box->getSelected(), 4);
    box->draw();
}

TEST_F(GUIListBoxTest, TypedLettersSelectTheNextItemStartingWithThem)
{
    fill({L"apple", L"Banana", L"berry", L"cherry"});
    box->setSelected(0);
    // Letters typed 100 ms apart add up, while a gap of 500 ms starts the buffer anew. A second b
    // keeps the buffer at "b" and steps from Banana to berry; "be" then still fits berry, so
    // nothing is sent. Case does not matter: C finds cherry and b finds Banana. A letter without a
    // match stays in the buffer, as "ax" shows.
    const struct {
        u32 waitMs;
        wchar_t typed;
        const wchar_t* selected;
        const wchar_t* buffer;
        bool heard;
    } steps[] = {
        {600, L'b', L"Banana", L"b", true},  {100, L'b', L"berry", L"b", true},  // a repeated letter steps on
        {100, L'e', L"berry", L"be", false}, {500, L'C', L"cherry", L"C", true},
        {500, L'a', L"apple", L"a", true},    // wraps around
        {100, L'x', L"apple", L"ax", false},  // no match: nothing changes
    };
    for (const auto& s : steps) {
        advance(s.waitMs);
        parent->heard.clear();
        EXPECT_TRUE(press(-1, s.typed));
        EXPECT_EQ(selectedText(), s.selected) << static_cast<char>(s.typed);
        EXPECT_EQ(box->getTypeAheadText(), s.buffer);
        EXPECT_EQ(parent->notices(), s.heard ? std::vector<int>{gui::EGEK_LIST_BOX_CHANGED} : std::vector<int>{})
            << static_cast<char>(s.typed);
    }
    // With nothing selected the search starts at the first item.
    box->setSelected(-1);
    // Lets the "ax" left by the last step run out; otherwise c would be added to it and match
    // nothing.
    advance(600);
    press(-1, L'c');
    EXPECT_EQ(selectedText(), L"cherry");
}

TEST_F(GUIListBoxTest, DrawingHighlightsTheSelectionAndCentresIcons)
{
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    // Icon n is sprite n, whose single frame shows rectangle n. The sizes differ so that the
    // widest, 18, can be told from the first, 12.
    bank->getPositions().push_back(recti(0, 0, 12, 12));
    bank->getPositions().push_back(recti(0, 0, 18, 10));
    bank->getSprites().resize(2);
    bank->getSprites()[0].Frames.push_back({0, 0});
    bank->getSprites()[1].Frames.push_back({0, 1});
    box->setSpriteBank(bank.get());
    box->addItem(L"one", 0);
    box->addItem(L"two", 1);
    box->addItem(L"three");
    EXPECT_EQ(box->getIconColumnWidth(), 18);
    box->setItemOverrideColor(0, gui::ELBCOL_TEXT, video::SColor(0xFF0000FF));
    // Time moves on before the selection and again before the draw, so that the two times expected
    // for the selected icon differ from each other.
    advance(50);
    box->setSelected(1);
    const u32 chosen = os::Timer::getTime();
    advance(50);
    const u32 now = os::Timer::getTime();

    driver->fills.clear();
    box->draw();
    // The selected item (y 30 to 50) filled with the highlight.
    const u32 highlight = skin()->getColor(gui::IGUISkin::kHighlightBackgroundColor).color;
    bool filled = false;
    for (const auto& f : driver->fills) {
        // Searched for among all fills, as the box may paint others too. The left edge is one
        // pixel inside the frame, and the right one reaches 110 because three items need no scroll
        // bar.
        filled |= f.rectangle == recti(11, 30, 110, 50) && f.color == highlight;
    }
    EXPECT_TRUE(filled);
    // Icons centred in an 18-pixel column 3 pixels in: x 11 + 3 + 9.
    const std::vector<std::string> icons = {
        "0 at 23,20 colour " + std::to_string(skin()->getColor(19).color) + " from 0 to 0 centred",
        "1 at 23,40 colour " + std::to_string(skin()->getColor(20).color) + " from " + std::to_string(chosen) + " to " +
            std::to_string(now) + " centred",
    };
    // The y values 20 and 40 are the middles of the first two items. Only the selected icon gets
    // the times of selection and drawing; the other has 0 for both. The third item has no icon and
    // adds no entry.
    EXPECT_EQ(bank->draws, icons);
    // Texts after the icon column, in their colours.
    ASSERT_EQ(font->drawn.size(), 3u);
    // The override wins for the first item; the selected one takes the highlighted text colour and
    // the last the skin's button text colour.
    EXPECT_EQ(font->drawn[0].color, 0xFF0000FFu);
    EXPECT_EQ(font->drawn[1].color, skin()->getColor(gui::IGUISkin::kHighlightTextColor).color);
    EXPECT_EQ(font->drawn[2].color, skin()->getColor(gui::IGUISkin::kButtonTextColor).color);
    // The last item has no icon, yet its text starts after the column too, so the texts line up at
    // 35.
    EXPECT_EQ(font->drawn[2].position.UpperLeftCorner.X, 11 + 3 + 18 + 3);
}

}  // namespace
