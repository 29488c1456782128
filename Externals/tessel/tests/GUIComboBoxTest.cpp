/*
 * Checks a combo box through its setters, its drop-down list and its attributes, with a fixed-size
 * font that makes the row heights known. The box owns an arrow button and a static text for the
 * shown entry; the list is a third child that exists while it is open. A choice in the list
 * travels as a notice from the list to the box, which takes over the selection, drops the list and
 * tells the parent. Changes made through the setters send no notice. Because the list can vanish
 * inside its own event handler, the tests ask for it anew after each opening.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/CGUIComboBox.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIListBox.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/CAttributes.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// Every character 8 x 16, so a list row is 20 high.
class ComboFont : public gui::IGUIFont {
public:
    // Draws nothing, since these tests use just the measurements.
    void draw(const wchar_t*, const recti&, video::SColor, bool, bool, const recti*) override {}
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        // "entry 0" has seven characters and so measures 56 x 16. The text must not be null, as
        // wcslen reads it.
        return core::dimension2di(8 * static_cast<s32>(std::wcslen(text)), 16);
    }
};

// The font's height of 16 plus 4; the rectangles and click positions below are built from it.
constexpr s32 kRow = 20;

// A combo box at (20, 30)-(140, 50) under the recording parent.
class GUIComboBoxTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        guitest::ElementTest::SetUp();
        // Set before any list is opened, so that its rows are measured with this font.
        environment->getSkin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        element = environment->addComboBox(recti(20, 30, 140, 50), parent.get(), 6);
        ASSERT_TRUE(element);
        // Borrowed from element, which holds the reference; it gives access to the parts that the
        // interface does not show.
        box = static_cast<gui::CGUIComboBox*>(element.get());
    }
    void TearDown() override
    {
        // Lets go of the box before the base tears down what it was built on. The plain pointer
        // box must not be used from here on.
        element = nullptr;
        guitest::ElementTest::TearDown();
    }

    // Appends "entry 0", "entry 1" and so on, so callers that need an exact content clear the box
    // first.
    void fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            box->addItem((L"entry " + std::to_wstring(i)).c_str());
        }
    }
    // Reads the static text part and not the box's own text, so it shows whether the display kept
    // up with the selection.
    std::wstring shown() const { return box->getSelectedText()->getText(); }
    // Clicks the arrow button as the device would, through the environment.
    void clickArrow()
    {
        // Absolute coordinates, because the environment looks for the element under the pointer.
        const recti arrow = box->getListButton()->getAbsolutePosition();
        const vector2di at = arrow.getCenter();
        dispatchMouse(zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, at.X, at.Y);
        dispatchMouse(zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, at.X, at.Y);
    }

    // Made by its initialiser, so it exists before SetUp gives it to the skin.
    boost::intrusive_ptr<ComboFont> font{new ComboFont()};
    boost::intrusive_ptr<gui::IGUIComboBox> element;
    gui::CGUIComboBox* box = nullptr;
};

TEST_F(GUIComboBoxTest, ANewComboBoxHasItsParts)
{
    EXPECT_EQ(box->getType(), gui::EGUIET_COMBO_BOX);
    EXPECT_STREQ(box->getTypeName(), "comboBox");
    EXPECT_EQ(box->getID(), 6);
    EXPECT_EQ(box->getSelected(), -1);
    // Without a selection the text is null, not empty.
    EXPECT_EQ(box->getText(), nullptr);
    EXPECT_TRUE(box->isTabStop());
    EXPECT_TRUE(box->isNotClipped());
    EXPECT_EQ(box->getListBox(), nullptr);
    const s32 b = environment->getSkin()->getSize(gui::IGUISkin::kWindowButtonWidth);
    gui::IGUIButton* arrow = box->getListButton();
    ASSERT_NE(arrow, nullptr);
    // The box is 120 x 20 and keeps a margin of 2. With a button width of 15 the arrow spans 103
    // to 118, and the text ends at 103, where the arrow begins.
    EXPECT_EQ(arrow->getRelativePosition(), recti(120 - b - 2, 2, 118, 18));
    EXPECT_TRUE(arrow->isInternalPart());
    EXPECT_FALSE(arrow->isTabStop());
    gui::IGUIStaticText* text = box->getSelectedText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getRelativePosition(), recti(2, 2, 120 - b - 2, 18));
    EXPECT_TRUE(text->isInternalPart());
    EXPECT_TRUE(text->isOverrideColorEnabled());
    EXPECT_FALSE(text->isWordWrapEnabled());
}

TEST_F(GUIComboBoxTest, TheEntriesAndTheSelectionFollowTheSetters)
{
    const struct {
        const char* what;
        int entries;
        s32 select;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*change)(gui::IGUIComboBox&);
        // The index follows the entry, not the place: with entry 2 selected, removing entry 0
        // gives index 1 and still shows "entry 2".
        s32 selected;
        const wchar_t* shown;
        u32 count;
    } cases[] = {
        {"the first entry is selected", 1, 0, [](gui::IGUIComboBox&) {}, 0, L"entry 0", 1},
        {"later entries leave it", 3, 0, [](gui::IGUIComboBox& b) { b.addItem(L"more"); }, 0, L"entry 0", 4},
        {"removing the selected", 3, 1, [](gui::IGUIComboBox& b) { b.removeItem(1); }, -1, L"", 2},
        {"removing a later one", 3, 1, [](gui::IGUIComboBox& b) { b.removeItem(2); }, 1, L"entry 1", 2},
        {"removing an earlier one", 3, 2, [](gui::IGUIComboBox& b) { b.removeItem(0); }, 1, L"entry 2", 2},
        {"removing out of range", 3, 1, [](gui::IGUIComboBox& b) { b.removeItem(3); }, 1, L"entry 1", 3},
        {"-2 changes nothing", 3, 1, [](gui::IGUIComboBox& b) { b.setSelected(-2); }, 1, L"entry 1", 3},
        {"the count changes nothing", 3, 1, [](gui::IGUIComboBox& b) { b.setSelected(3); }, 1, L"entry 1", 3},
        {"-1 clears", 3, 1, [](gui::IGUIComboBox& b) { b.setSelected(-1); }, -1, L"", 3},
        {"clear", 3, 2, [](gui::IGUIComboBox& b) { b.clear(); }, -1, L"", 0},
    };
    for (const auto& c : cases) {
        // The rows share one box. Adding the first entry to an empty box selects it, so the wanted
        // selection is set after filling.
        box->clear();
        fill(c.entries);
        box->setSelected(c.select);
        c.change(*box);
        EXPECT_EQ(box->getSelected(), c.selected) << c.what;
        EXPECT_EQ(shown(), c.shown) << c.what;
        EXPECT_EQ(box->getItemCount(), c.count) << c.what;
        // Null is mapped to an empty string before the comparison, since a wstring cannot be built
        // from a null pointer.
        EXPECT_EQ(box->getText() != nullptr ? std::wstring(box->getText()) : std::wstring(), c.shown) << c.what;
    }
    // The last row cleared the box, so index 0 is already out of range.
    EXPECT_EQ(box->getItem(0), nullptr);
    EXPECT_TRUE(parent->notices().empty());
}

TEST_F(GUIComboBoxTest, TheListOpensBelowWithOneToFiveRows)
{
    // The list has as many rows as entries, but at least one and at most five: 0 gives 1 and 7
    // gives 5.
    const struct {
        int entries;
        s32 rows;
    } cases[] = {{0, 1}, {3, 3}, {5, 5}, {7, 5}};
    for (const auto& c : cases) {
        box->clear();
        fill(c.entries);
        box->openCloseMenu();
        gui::IGUIListBox* list = box->getListBox();
        ASSERT_NE(list, nullptr) << c.entries;
        EXPECT_EQ(list->getParent(), box);
        // Relative to the box, so it starts at its lower edge, 20. Seven entries give (0,
        // 20)-(120, 120), which is (20, 50)-(140, 150) on the screen.
        EXPECT_EQ(list->getRelativePosition(), recti(0, 20, 120, 20 + c.rows * kRow)) << c.entries;
        EXPECT_EQ(list->getAbsolutePosition(), recti(20, 50, 140, 50 + c.rows * kRow)) << c.entries;
        EXPECT_EQ(list->getItemCount(), static_cast<u32>(c.entries));
        EXPECT_EQ(list->getSelected(), box->getSelected());
        EXPECT_TRUE(list->isInternalPart());
        EXPECT_TRUE(environment->hasFocus(list));
        // The same call closes an open list, and the focus goes back from the list to the box.
        box->openCloseMenu();
        EXPECT_EQ(box->getListBox(), nullptr);
        EXPECT_TRUE(environment->hasFocus(box));
        // The arrow and the static text remain, so the closed list is no longer a child.
        EXPECT_EQ(box->getChildren().size(), 2u);
    }
}

TEST_F(GUIComboBoxTest, ChoosingFromTheListClosesItAndTellsTheParent)
{
    fill(4);
    // The second row picks the entry that is already selected, which must close the list and
    // notify just like a new choice.
    const struct {
        const char* what;
        s32 row;
    } cases[] = {{"another entry", 2}, {"the selected entry", 2}, {"the first", 0}};
    for (const auto& c : cases) {
        clickArrow();
        // The list holds no reference of the test's: choosing an entry drops
        // it while its own handler runs.
        gui::IGUIListBox* list = box->getListBox();
        ASSERT_NE(list, nullptr) << c.what;
        parent->heard.clear();
        advance(1000);
        // Aims at the middle of the row: for row 2 of a list starting at 50 this is 50 + 40 + 10 =
        // 100.
        const s32 y = list->getAbsolutePosition().UpperLeftCorner.Y + c.row * kRow + kRow / 2;
        // Straight to the list, so that only the list itself can keep it
        // alive through its notice.
        mouse(list, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, 60, y);
        mouse(list, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, 60, y);
        EXPECT_EQ(box->getListBox(), nullptr) << c.what;
        EXPECT_EQ(box->getSelected(), c.row) << c.what;
        EXPECT_EQ(shown(), L"entry " + std::to_wstring(c.row));
        EXPECT_EQ(parent->notices(), std::vector<int>{gui::EGEK_COMBO_BOX_CHANGED}) << c.what;
        EXPECT_EQ(box->getChildren().size(), 2u);
        // A move over the place where the list was reaches nothing freed.
        dispatchMouse(zkf::IET_MOUSE_MOVED, -1, 60, y);
    }
}

TEST_F(GUIComboBoxTest, TheListClosesWhenTheFocusMovesElsewhere)
{
    fill(3);
    // Added without a parent argument, so it lies outside the combo box and taking the focus there
    // counts as leaving it.
    boost::intrusive_ptr<gui::IGUIElement> other = environment->addButton(recti(200, 200, 250, 220));
    box->openCloseMenu();
    ASSERT_NE(box->getListBox(), nullptr);
    // To the arrow: still open (the arrow's click closes it itself).
    environment->setFocus(box->getListButton());
    EXPECT_NE(box->getListBox(), nullptr);
    // Returns the focus to the list first, so that the next step is a move from the list to a
    // foreign element.
    environment->setFocus(box->getListBox());
    environment->setFocus(other);
    EXPECT_EQ(box->getListBox(), nullptr);
    // Closing this way is no choice, so the parent hears nothing.
    EXPECT_TRUE(parent->notices().empty());
}

TEST_F(GUIComboBoxTest, ListEventsFromOtherListsAreConsumedWithoutEffect)
{
    fill(3);
    box->setSelected(1);
    boost::intrusive_ptr<gui::IGUIListBox> stranger = environment->addListBox(recti(0, 0, 50, 50));
    stranger->addItem(L"x");
    // Differs from the combo box's selection of 1, so a box that wrongly took over this list's
    // choice would be noticed.
    stranger->setSelected(0);
    for (int kind : {gui::EGEK_LIST_BOX_CHANGED, gui::EGEK_LIST_BOX_SELECTED_AGAIN}) {
        GUIEvent event;
        event.EventType = kind;
        event.Caller = stranger.get();
        EXPECT_TRUE(box->OnEvent(event));
    }
    // Also with its own list open.
    box->openCloseMenu();
    GUIEvent event;
    event.EventType = gui::EGEK_LIST_BOX_CHANGED;
    event.Caller = stranger.get();
    EXPECT_TRUE(box->OnEvent(event));
    EXPECT_NE(box->getListBox(), nullptr);
    EXPECT_EQ(box->getSelected(), 1);
    EXPECT_TRUE(parent->notices().empty());
}

TEST_F(GUIComboBoxTest, TheAttributesRestoreTheEntriesAndTheSelection)
{
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    // Written by hand to pin the names the box reads: a count, the selection and one numbered text
    // for each entry from 0.
    attributes->addInt("ItemCount", 3);
    attributes->addInt("Selected", 1);
    attributes->addStringW("Item0Text", L"\u00E9t\u00E9");
    attributes->addStringW("Item1Text", L"\u6625");
    attributes->addStringW("Item2Text", L"winter");
    attributes->addBool("Visible", true);
    attributes->addBool("Enabled", true);
    // Entries already there must be replaced: adding to them would give 8 and not 3.
    fill(5);
    box->deserializeAttributes(attributes.get());
    ASSERT_EQ(box->getItemCount(), 3u);
    EXPECT_EQ(box->getSelected(), 1);
    EXPECT_EQ(shown(), L"\u6625");
    EXPECT_STREQ(box->getItem(2), L"winter");

    // Written and read back, with the alignment.
    box->setTextAlignment(gui::EGUIA_CENTER, gui::EGUIA_LOWERRIGHT);
    boost::intrusive_ptr<io::CAttributes> written(new io::CAttributes());
    box->serializeAttributes(written.get());
    EXPECT_STREQ(written->getEnum("HTextAlign"), "center");
    EXPECT_STREQ(written->getEnum("VTextAlign"), "lowerRight");
    // A separate box under the environment, so what it holds after reading comes from the written
    // attributes.
    boost::intrusive_ptr<gui::CGUIComboBox> copy(
        new gui::CGUIComboBox(environment.get(), environment.get(), -1, recti(0, 0, 80, 20)));
    copy->deserializeAttributes(written.get());
    EXPECT_EQ(copy->getItemCount(), 3u);
    EXPECT_EQ(copy->getSelected(), 1);
    EXPECT_STREQ(copy->getItem(0), L"\u00E9t\u00E9");

    // A count above the entries written stops at the first missing one.
    written->setInt("ItemCount", 0x7FFFFFFF);
    copy->deserializeAttributes(written.get());
    // The copy already held three entries, so this also shows that a second read starts from an
    // empty list.
    EXPECT_EQ(copy->getItemCount(), 3u);
}

}  // namespace
