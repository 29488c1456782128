/*
 * Checks tables, list boxes and combo boxes pixel by pixel in a small window with an opaque skin.
 * Positions are worked out from the item height at run time, so the tests do not depend on the
 * font's size. Icons are checked in two steps: the icon is first drawn alone to learn which pixels
 * it covers, then the element is drawn and those same pixels must carry the icon's colour. The
 * list and combo tests reuse the table fixture for these helpers and hide its table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GUIOpaqueSkin.h"
#include "GUIWindowTest.h"
#include "tessel/gui/CGUIComboBox.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUIListBox.h"
#include "tessel/gui/CGUITable.h"
#include "tessel/gui/IGUIButton.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/video/CImage.h"
#include "zkf/input/InputEvents.h"

namespace {

using namespace tessel;
using core::recti;
using video::CImage;
using video::SColor;

constexpr int kTableWindowSize = 128;
// Dark, but more than the default tolerance of 1 away from the skin's black, so background is not
// counted as text or icon pixels.
const SColor kTableClear(255, 10, 20, 30);

// A table at (8, 8)-(120, 100) with two columns 40 wide, drawn by the
// device's environment with the stand-in skin and read back.
class GUITableGLTest : public gltest::GUIWindowTest {
protected:
    GUITableGLTest()
        : GUIWindowTest(kTableWindowSize, kTableClear, "gui_table_gl", gltest::GUISkinChoice::OpaqueClassic)
    {
    }
    void SetUp() override
    {
        gltest::GUIWindowTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code would go on with a null environment.
        if (HasFatalFailure()) {
            return;
        }
        element = environment->addTable(recti(8, 8, 120, 100));
        table = static_cast<gui::CGUITable*>(element.get());
        table->addColumn(L"A");
        table->addColumn(L"B");
        table->setColumnWidth(0, 40);
        table->setColumnWidth(1, 40);
        // Probes go up to 3 pixels below a row's top. A height of at least 5 keeps them off the
        // grid line in the row's last pixel row.
        ASSERT_GT(table->getItemHeight(), 4);
    }
    void TearDown() override
    {
        // The table's reference is dropped before the base class empties the environment and
        // closes the window. The raw pointer beside it holds no reference and must not be used
        // from here on.
        element = nullptr;
        gltest::GUIWindowTest::TearDown();
    }

    // Appends after the rows already there, so it can be called repeatedly. The texts are one
    // letter long, which leaves the right part of each cell free for probing.
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            const u32 row = static_cast<u32>(table->getRowCount());
            table->addRow(row);
            table->setCellText(row, 0, L"x");
            table->setCellText(row, 1, L"y");
        }
    }
    // Selects a row as a click does.
    void clickRow(int row)
    {
        // 9 is the table's inner top, then come the header, one more pixel and the rows; the final
        // 2 moves into the row. With a height of 10, row 1 starts at 30 and the click lands at 32.
        // The scroll position is not considered, so this holds only while the table is scrolled to
        // the top.
        const s32 y = 9 + table->getItemHeight() + 1 + row * table->getItemHeight() + 2;
        // The press and the release go straight to the table, without the environment's own event
        // dispatch.
        for (int type : {zkf::IET_MOUSE_BTN_DOWN, zkf::IET_MOUSE_BTN_UP}) {
            zkf::MouseEvent event(type);
            event.mButton = zkf::MOUSE_BUTTON_LEFT;
            event.mX = 60;
            event.mY = static_cast<int16_t>(y);
            table->OnEvent(event);
        }
    }
    int countColour(const CImage& image, SColor colour) const
    {
        int count = 0;
        for (int y = 0; y < kTableWindowSize; ++y) {
            for (int x = 0; x < kTableWindowSize; ++x) {
                count += near(pixel(image, x, y), colour) ? 1 : 0;
            }
        }
        return count;
    }

    // The pixels of `draw`'s output on a cleared screen that are near
    // `colour`: where an icon drawn alone lands.
    template <typename Draw>
    std::vector<core::vector2di> drawnAlone(Draw draw, SColor colour)
    {
        const boost::intrusive_ptr<CImage> image = drawn(draw);
        std::vector<core::vector2di> found;
        // Without an image the loop does not run and the result is empty, which the callers' size
        // checks then report. The fixed scan order makes two shapes comparable with ==.
        for (int y = 0; image && y < kTableWindowSize; ++y) {
            for (int x = 0; x < kTableWindowSize; ++x) {
                if (near(pixel(*image, x, y), colour)) {
                    found.emplace_back(x, y);
                }
            }
        }
        return found;
    }
    // Whether every pixel of `shape` has `colour` in `image`.
    static bool shows(const CImage& image, const std::vector<core::vector2di>& shape, SColor colour)
    {
        for (const core::vector2di& p : shape) {
            if (!near(pixel(image, p.X, p.Y), colour)) {
                return false;
            }
        }
        return true;
    }

    // Keeps the table alive for the test; the pointer below is the same object under its concrete
    // type.
    boost::intrusive_ptr<gui::IGUITable> element;
    gui::CGUITable* table = nullptr;
};

TEST_F(GUITableGLTest, TheSelectedRowIsHighlightedWithinItsRectangle)
{
    addRows(3);
    // The selected row holds no text, so the highlight shows whole.
    table->setCellText(1, 0, L"");
    table->setCellText(1, 1, L"");
    clickRow(1);
    ASSERT_EQ(table->getSelected(), 1);
    // The row positions computed below assume an unscrolled table.
    ASSERT_FALSE(table->getVerticalScrollBar()->isVisible());
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);

    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightBackgroundColor);
    const SColor line = skin->getColor(gui::IGUISkin::kShadowColor);
    const SColor face = skin->getColor(gui::IGUISkin::kFaceColor);
    const s32 h = table->getItemHeight();
    // Rows run from x 9 to 89 (two columns of 40) under the header.
    const s32 top0 = 9 + h + 1;
    const s32 top1 = top0 + h;
    const s32 top2 = top1 + h;
    // The highlight, corner to corner; the column line at x 9 lies over it.
    expectColour(*image, 10, top1, highlight, "upper left");
    expectColour(*image, 88, top1, highlight, "upper right");
    // The highlight takes the row's last pixel row too, where an unselected row has its grid line.
    expectColour(*image, 10, top1 + h - 1, highlight, "lower left");
    expectColour(*image, 88, top1 + h - 1, highlight, "lower right");
    expectColour(*image, 44, top1 + h / 2, highlight, "middle");
    // Just outside it.
    expectColour(*image, 44, top1 - 1, line, "the line under row 0");
    expectColour(*image, 44, top2, kTableClear, "the first pixel row of row 2");
    expectColour(*image, 90, top1 + 2, kTableClear, "right of the rows");
    // The column lines at x 9 and 49 cross it; nothing else is highlighted.
    EXPECT_EQ(countColour(*image, highlight), 78 * h);
    // Grid lines: under each unselected row, and at each column's start.
    expectColour(*image, 44, top2 + h - 1, line, "the line under row 2");
    expectColour(*image, 49, top2 + 3, line, "the line at column 1's start");
    expectColour(*image, 9, top0 + 3, line, "the line at column 0's start");
    expectColour(*image, 49, top1 + 3, line, "the column line over the highlight");
    // The header's panes, and the rest of the header right of the columns.
    expectColour(*image, 45, 10, face, "column 0's header");
    expectColour(*image, 85, 10, face, "column 1's header");
    expectColour(*image, 110, 10, face, "the header's rest");
    expectColour(*image, 110, top2 + 3, kTableClear, "below the header's rest");
}

TEST_F(GUITableGLTest, RowsScrolledOutOfViewAreNotDrawn)
{
    addRows(12);
    clickRow(0);
    ASSERT_EQ(table->getSelected(), 0);
    gui::IGUIScrollBar* bar = table->getVerticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightBackgroundColor);
    boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    // Shows that the highlight is there before scrolling, so that the zero further down can only
    // come from row 0 having left the view.
    EXPECT_GT(countColour(*image, highlight), 0);

    bar->setPos(bar->getMax());
    image = drawGUI();
    ASSERT_TRUE(image);
    EXPECT_EQ(countColour(*image, highlight), 0);
    // The last row is in view, its line at its bottom.
    const s32 h = table->getItemHeight();
    // The scroll position counts in pixels. With a height of 10 the twelve rows end at 140
    // unscrolled, and a position of 40 would bring that end to 100, the table's lower edge.
    const s32 lastBottom = 9 + h + 1 + 12 * h - bar->getPos();
    EXPECT_LE(lastBottom, 100);
    expectColour(*image, 44, lastBottom - 1, skin->getColor(gui::IGUISkin::kShadowColor), "the last row's line");
}

TEST_F(GUITableGLTest, ADisabledTableDrawsItsTextsInGrayText)
{
    addRows(3);
    // Shadow and gray text are both 0xFF808080 in this skin, so grid lines in the rows would be
    // counted as gray text. With the flags at 0 the rows have no gray while enabled, as asserted
    // below.
    table->setDrawFlags(0);
    const s32 h = table->getItemHeight();
    const recti rows(10, 9 + h + 1, 88, 9 + h + 1 + 3 * h);
    const recti header1(50, 9, 88, 9 + h);
    const SColor text = skin->getColor(gui::IGUISkin::kButtonTextColor);
    const SColor gray = skin->getColor(gui::IGUISkin::kDisabledTextColor);
    boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    const int rowText = countNear(*image, rows, text);
    const int headerText = countNear(*image, header1, text);
    // The gray of the header's edges, taken while enabled, is the base for the last comparison:
    // with 6 such pixels and 10 of text, the disabled header must have 16.
    const int headerGray = countNear(*image, header1, gray);
    EXPECT_GT(rowText, 4);
    EXPECT_GT(headerText, 2);
    EXPECT_EQ(countNear(*image, rows, gray), 0);

    table->setEnabled(false);
    image = drawGUI();
    ASSERT_TRUE(image);
    // The same glyphs, in gray; the header's pane keeps its own gray edges.
    EXPECT_EQ(countNear(*image, rows, text), 0);
    EXPECT_EQ(countNear(*image, rows, gray), rowText);
    EXPECT_EQ(countNear(*image, header1, text), 0);
    EXPECT_EQ(countNear(*image, header1, gray), headerGray + headerText);
}

TEST_F(GUITableGLTest, TheActiveHeaderShowsTheBuiltInFontsOrderingIcon)
{
    addRows(2);
    table->setColumnOrdering(0, gui::EGCO_FLIP_ASCENDING_DESCENDING);
    // Column 0 ends at 49: the icon is centred 5 pixels left of its right
    // padding, 7 below the table's top.
    const core::vector2di at(49 - 5 - 5, 9 + 7);
    const SColor black(255, 0, 0, 0);
    // Drawn by the skin directly and not by the table, so the expected pixels do not depend on the
    // table's own header code.
    const auto iconAlone = [&](int icon) {
        return drawnAlone([&] { skin->drawIcon(nullptr, icon, at, 0, 0, false, nullptr); }, black);
    };
    const std::vector<core::vector2di> up = iconAlone(gui::IGUISkin::kIconCursorUp);
    const std::vector<core::vector2di> down = iconAlone(gui::IGUISkin::kIconCursorDown);
    ASSERT_GT(up.size(), 3u);
    ASSERT_GT(down.size(), 3u);
    ASSERT_NE(up, down);
    // The order of the cases matters: activating the column first sorts ascending, and the same
    // call again flips it to descending.
    const struct {
        s32 ordering;
        const std::vector<core::vector2di>& shape;
    } cases[] = {{gui::EGOM_ASCENDING, up}, {gui::EGOM_DESCENDING, down}};
    for (const auto& c : cases) {
        table->setActiveColumn(0, true);
        ASSERT_EQ(table->getActiveColumnOrdering(), c.ordering);
        const boost::intrusive_ptr<CImage> image = drawGUI();
        ASSERT_TRUE(image);
        EXPECT_TRUE(shows(*image, c.shape, black)) << c.ordering;
        // The shapes are held by reference, so comparing addresses finds which case this is and
        // picks the opposite arrow.
        EXPECT_FALSE(shows(*image, &c.shape == &up ? down : up, black)) << c.ordering;
    }
}

// The list box and the combo box on the same window, the table hidden.
class GUIListsGLTest : public GUITableGLTest {
protected:
    void SetUp() override
    {
        GUITableGLTest::SetUp();
        // The table pointer is still null if the base SetUp failed early.
        if (HasFatalFailure()) {
            return;
        }
        // The list box takes the table's rectangle and the combo box overlaps it, so a visible
        // table would mix into their pixels.
        table->setVisible(false);
    }
};

TEST_F(GUIListsGLTest, TheListBoxHighlightsTheSelectionAndCentresItsIcons)
{
    const boost::intrusive_ptr<gui::IGUIListBox> made =
        environment->addListBox(recti(8, 8, 120, 100), nullptr, -1, true);
    auto* list = static_cast<gui::CGUIListBox*>(made.get());
    gui::IGUISpriteBank* bank = list->getSpriteBank();
    ASSERT_NE(bank, nullptr);
    const s32 icon = static_cast<s32>(skin->getIcon(gui::IGUISkin::kIconCursorUp));
    list->addItem(L"", icon);
    list->addItem(L"", icon);
    list->addItem(L"three");
    list->setSelected(1);
    const s32 h = list->getItemHeight();
    const s32 iconWidth = list->getIconColumnWidth();
    ASSERT_GT(h, 4);
    ASSERT_GT(iconWidth, 2);

    const SColor highlight = skin->getColor(gui::IGUISkin::kHighlightBackgroundColor);
    // Colours 19 and 20 are the icon colours of an unselected and a selected item, white and light
    // gray in this skin.
    const SColor iconColour = skin->getColor(19);
    const SColor iconHighlight = skin->getColor(20);
    const auto iconAt = [&](s32 item, SColor colour) {
        // The icon is centred in its column and in its item's height. With an item height of 10
        // and a column width of 8, item 1 has its centre at (16, 23).
        const core::vector2di centre(9 + 3 + iconWidth / 2, 8 + item * h + h / 2);
        return drawnAlone(
            [&] { bank->draw2DSprite(static_cast<u32>(icon), centre, nullptr, colour, 0, 0, false, true); }, colour);
    };
    const std::vector<core::vector2di> first = iconAt(0, iconColour);
    const std::vector<core::vector2di> second = iconAt(1, iconHighlight);
    ASSERT_GT(first.size(), 3u);
    ASSERT_GT(second.size(), 3u);

    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    // Item 1 fills (9, 8 + h)-(119, 8 + 2h) with the highlight.
    expectColour(*image, 110, 8 + h, highlight, "the selection's top");
    expectColour(*image, 110, 8 + 2 * h - 1, highlight, "the selection's bottom");
    expectColour(*image, 9, 8 + h + 1, highlight, "the selection's left");
    // One pixel above and below the selection only the absence of the highlight is required. At x
    // 110 the probes are well to the right of the icons.
    EXPECT_FALSE(near(pixel(*image, 110, 8 + h - 1), highlight));
    EXPECT_FALSE(near(pixel(*image, 110, 8 + 2 * h), highlight));
    // The icons where they were drawn alone, in the colours of their state.
    EXPECT_TRUE(shows(*image, first, iconColour));
    EXPECT_TRUE(shows(*image, second, iconHighlight));
}

TEST_F(GUIListsGLTest, TheComboBoxArrowShowsTheCursorDownIcon)
{
    const boost::intrusive_ptr<gui::IGUIComboBox> made = environment->addComboBox(recti(8, 8, 120, 28));
    auto* combo = static_cast<gui::CGUIComboBox*>(made.get());
    // The item is empty because button text and window symbols are both black in this skin; a text
    // would add pixels in the arrow's colour.
    combo->addItem(L"");
    const recti arrow = combo->getListButton()->getAbsolutePosition();
    // The middle of the button as the environment has laid it out, in window coordinates, halves
    // rounded down.
    const core::vector2di centre((arrow.UpperLeftCorner.X + arrow.LowerRightCorner.X) / 2,
                                 (arrow.UpperLeftCorner.Y + arrow.LowerRightCorner.Y) / 2);
    gui::IGUISpriteBank* bank = skin->getSpriteBank();
    ASSERT_NE(bank, nullptr);
    const SColor symbol = skin->getColor(gui::IGUISkin::kWindowSymbolColor);
    const auto iconAlone = [&](int which) {
        return drawnAlone([&] { bank->draw2DSprite(skin->getIcon(which), centre, nullptr, symbol, 0, 0, false, true); },
                          symbol);
    };
    const std::vector<core::vector2di> down = iconAlone(gui::IGUISkin::kIconCursorDown);
    const std::vector<core::vector2di> up = iconAlone(gui::IGUISkin::kIconCursorUp);
    ASSERT_GT(down.size(), 3u);
    ASSERT_NE(up, down);
    const boost::intrusive_ptr<CImage> image = drawGUI();
    ASSERT_TRUE(image);
    EXPECT_TRUE(shows(*image, down, symbol));
    EXPECT_FALSE(shows(*image, up, symbol));
}

}  // namespace
