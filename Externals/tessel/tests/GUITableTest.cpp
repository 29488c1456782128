/*
 * Checks the table widget's model, ordering, selection, column resizing, scroll bars, drawing and
 * attribute round trip through one shared fixture. The fixture puts a 200 x 100 table under a
 * parent that records notices and passed-on input, and fixes the font so positions can be worked
 * out by hand. Tests fill the table, send mouse events at points computed from the column widths
 * and the unscrolled row grid, then read back the model, the notices or the recorded drawing. Many
 * expected numbers rest on the 8 x 12 characters, 16 pixel rows and 14 pixel bars, so changing one
 * of these shifts them together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "GUIElementFixtures.h"
#include "tessel/gui/CGUIScrollBar.h"
#include "tessel/gui/CGUISkin.h"
#include "tessel/gui/CGUITable.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUITable.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"

namespace {

using namespace tessel;
using guitest::recti;
using guitest::vector2di;

// Every character 8 x 12, so a row is 16 high; counts the texts drawn.
class TableCellFont : public gui::IGUIFont {
public:
    void draw(const wchar_t* text, const recti& /*position*/, video::SColor /*color*/, bool, bool,
              const recti*) override
    {
        // Cell texts and header names land in the same list, so a test clears it before draw() and
        // then counts both kinds together.
        drawn.push_back(text);
    }
    core::dimension2di getDimension(const wchar_t* text) const override
    {
        // The width counts wchar_t units, so a character above U+FFFF measures 8 or 16 pixels
        // depending on the size of wchar_t.
        return core::dimension2di(8 * static_cast<s32>(std::wcslen(text)), 12);
    }
    std::vector<std::wstring> drawn;
};

// The 12 pixel text plus 4. The header has the same height, which is why row positions below add
// kRow once before the first row.
constexpr s32 kRow = 16;
constexpr s32 kBar = 14;  // the metallic skin's scroll bar width

// A table at (10, 10)-(210, 110) under the recording parent, measured with
// the 8 x 12 font. Clicks are sent straight to the table.
class GUITableTest : public guitest::ElementTest {
protected:
    void SetUp() override
    {
        // The base class goes first: the environment and the parent used below come from it.
        guitest::ElementTest::SetUp();
        // The font must be in the skin before the table is made, so that the table is measured
        // with it from the start.
        skin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
        element = environment->addTable(recti(10, 10, 210, 110), parent.get(), 3);
        table = static_cast<gui::CGUITable*>(element.get());
    }
    void TearDown() override
    {
        // The table is released while the environment still exists; from here on the raw pointer
        // in table must not be used.
        element = nullptr;
        guitest::ElementTest::TearDown();
    }
    gui::CGUISkin* skin() const { return static_cast<gui::CGUISkin*>(environment->getSkin()); }

    // Columns of the given names (each 8 per character + 25 wide) and rows
    // of texts, one string per row with a character per column.
    void fill(const std::vector<const wchar_t*>& columns, const std::vector<std::wstring>& rows)
    {
        // The first column added to a new table also becomes its active column, which later tests
        // rely on when they order by column -1.
        for (const wchar_t* name : columns) {
            table->addColumn(name);
        }
        for (const std::wstring& cells : rows) {
            // The row count is the index just past the end, the highest index addRow accepts, so
            // each row is appended.
            const u32 row = static_cast<u32>(table->getRowCount());
            table->addRow(row);
            for (size_t c = 0; c < cells.size(); ++c) {
                table->setCellText(row, static_cast<u32>(c), std::wstring(1, cells[c]).c_str());
            }
        }
    }
    std::wstring column(u32 c) const
    {
        std::wstring texts;
        for (s32 r = 0; r < table->getRowCount(); ++r) {
            // With one character per cell the result spells the column from top to bottom, "abc"
            // for three rows. Column c must exist if there are rows, because getCellText returns
            // null for a missing cell and a null pointer cannot be appended.
            texts += table->getCellText(static_cast<u32>(r), c);
        }
        return texts;
    }
    // Where column c starts on screen, and the y inside row r.
    s32 columnStart(u32 c) const
    {
        // The table's left edge at 10 plus one border pixel. The widths are read at each call, so
        // ask again after a resize: with "Name" at 57 pixels, column 1 starts at 11 + 57 = 68.
        // Horizontal scrolling is not taken into account.
        s32 x = 11;
        for (u32 i = 0; i < c; ++i) {
            x += static_cast<s32>(table->getColumn(i).Width);
        }
        return x;
    }
    // The middle of row r while the table is not scrolled: the rows start at y 27, so row 0 gives
    // 35 and row 1 gives 51.
    static s32 rowY(s32 r) { return 10 + kRow + 1 + r * kRow + kRow / 2; }
    // Inside the header, which begins at y 10, and well above the first row at 27.
    static constexpr s32 kHeaderY = 15;

    // These return what the table's event handler returned: true when the table took the event,
    // false when it went on to the parent.
    bool press(s32 x, s32 y) { return mouse(table, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT, x, y); }
    bool release(s32 x, s32 y) { return mouse(table, zkf::IET_MOUSE_BTN_UP, zkf::MOUSE_BUTTON_LEFT, x, y); }
    bool moveTo(s32 x, s32 y) { return mouse(table, zkf::IET_MOUSE_MOVED, -1, x, y); }
    void click(s32 x, s32 y)
    {
        press(x, y);
        release(x, y);
    }
    // Counts the notices of one kind since parent->heard was last cleared, for tests where notices
    // of other kinds may be mixed in.
    size_t heard(int kind) const
    {
        size_t count = 0;
        for (int k : parent->notices()) {
            count += k == kind ? 1 : 0;
        }
        return count;
    }

    boost::intrusive_ptr<TableCellFont> font{new TableCellFont()};
    boost::intrusive_ptr<gui::IGUITable> element;
    // The same object as element, seen as its concrete class; it holds no reference of its own.
    gui::CGUITable* table = nullptr;
};

TEST_F(GUITableTest, ANewTableHasItsDefaultsAndHiddenBars)
{
    EXPECT_EQ(table->getType(), gui::EGUIET_TABLE);
    EXPECT_STREQ(table->getTypeName(), "table");
    EXPECT_EQ(table->getID(), 3);
    EXPECT_EQ(table->getParent(), parent.get());
    EXPECT_EQ(table->getColumnCount(), 0);
    EXPECT_EQ(table->getRowCount(), 0);
    EXPECT_EQ(table->getSelected(), -1);
    EXPECT_EQ(table->getSelectedColumn(), -1);
    EXPECT_EQ(table->getActiveColumn(), -1);
    EXPECT_EQ(table->getActiveColumnOrdering(), gui::EGOM_NONE);
    EXPECT_EQ(table->getDrawFlags(), 7);
    EXPECT_TRUE(table->hasResizableColumns());
    EXPECT_FALSE(table->isColumnSelection());
    EXPECT_EQ(table->getResizedColumn(), -1);
    EXPECT_EQ(table->getItemHeight(), kRow);
    // Both bars exist from the start and are only shown or hidden later, so a pointer fetched once
    // stays usable while the content grows.
    for (gui::IGUIScrollBar* bar : {table->getVerticalScrollBar(), table->getHorizontalScrollBar()}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_TRUE(bar->isInternalPart());
        EXPECT_FALSE(bar->isNotClipped());
        EXPECT_EQ(bar->getParent(), table);
    }
    EXPECT_FALSE(static_cast<gui::CGUIScrollBar*>(table->getVerticalScrollBar())->isHorizontal());
    EXPECT_TRUE(static_cast<gui::CGUIScrollBar*>(table->getHorizontalScrollBar())->isHorizontal());
    // The name tables the attributes use.
    EXPECT_STREQ(gui::getColumnOrderingModeNames()[gui::EGCO_FLIP_ASCENDING_DESCENDING], "ascend_descend");
    // The name lists end with a null pointer, here after five names and below after three, so code
    // walking them can stop there.
    EXPECT_EQ(gui::getColumnOrderingModeNames()[5], nullptr);
    EXPECT_STREQ(gui::getCurrentOrderingNames()[gui::EGOM_DESCENDING], "descending");
    EXPECT_EQ(gui::getCurrentOrderingNames()[3], nullptr);
}

TEST_F(GUITableTest, TheModelKeepsItsRowsColumnsAndCells)
{
    fill({L"Name", L"Team"}, {L"bx", L"ay"});
    EXPECT_EQ(table->getActiveColumn(), 0);
    EXPECT_EQ(table->getColumn(0).Width, 8u * 4 + 10 + 15);
    EXPECT_EQ(table->getColumn(0).TextColor, skin()->getColor(gui::IGUISkin::kButtonTextColor));
    // Both names have four characters, so each column is 8 * 4 + 25 = 57 wide and the total is
    // 114.
    EXPECT_EQ(table->getTotalItemWidth(), 2 * (8 * 4 + 25));
    EXPECT_EQ(table->getTotalItemHeight(), 2 * kRow);
    // A column at an index past the end appends; a row past the end is not
    // added.
    table->addColumn(L"Z", 7);
    EXPECT_EQ(table->getColumnCount(), 3);
    table->addRow(5);
    EXPECT_EQ(table->getRowCount(), 2);
    // Inserting at 0 pushes the old rows down: "bx" moves from row 0 to row 1, and the new row
    // starts with empty texts instead of null ones.
    table->addRow(0);
    EXPECT_EQ(table->getRowCount(), 3);
    EXPECT_STREQ(table->getCellText(0, 0), L"");
    EXPECT_STREQ(table->getCellText(1, 0), L"b");
    EXPECT_EQ(table->getCellText(3, 0), nullptr);
    EXPECT_EQ(table->getCellText(0, 3), nullptr);
    int value = 0;
    table->setCellData(1, 1, &value);
    // Row 9 does not exist, so the write is dropped and the read below gives null. The same holds
    // for the text written to column 5.
    table->setCellData(9, 1, &value);
    EXPECT_EQ(table->getCellData(1, 1), &value);
    EXPECT_EQ(table->getCellData(9, 1), nullptr);
    table->setCellColor(1, 1, video::SColor(0xFF123456));
    table->setCellText(1, 5, L"ignored");

    // The width keeps room for the name; the texts are cut to fit with
    // "..." (24 pixels) inside the margins: 32 pixels hold "a...".
    table->setCellText(2, 0, L"abcdefghij");
    // A width below the minimum is raised to the name's 32 pixels plus 10 of margins, giving 42.
    // That leaves 32 for text: one character and the 24 of "...".
    table->setColumnWidth(0, 0);
    EXPECT_EQ(table->getColumn(0).Width, 8u * 4 + 10);
    EXPECT_STREQ(table->getCellDisplayText(2, 0), L"a...");
    // 58 less the margins is 48 pixels, which hold three characters and "...".
    table->setColumnWidth(0, 8 * 6 + 10);
    EXPECT_STREQ(table->getCellDisplayText(2, 0), L"abc...");
    // 100 - 10 = 80 would not be needed here: 80 + 10 = 90 leaves exactly the 80 pixels of the ten
    // characters, so nothing is cut.
    table->setColumnWidth(0, 8 * 10 + 10);
    EXPECT_STREQ(table->getCellDisplayText(2, 0), L"abcdefghij");
    // A line break also cuts the shown text, although the column is wide enough. Only the display
    // text changes; the stored text keeps its second line.
    table->setCellText(2, 0, L"ab\ncd");
    EXPECT_STREQ(table->getCellDisplayText(2, 0), L"ab...");
    EXPECT_STREQ(table->getCellText(2, 0), L"ab\ncd");
}

TEST_F(GUITableTest, OrderingIsStableAndKeepsTheSelectedRow)
{
    fill({L"Name", L"Tag"}, {});
    // The two "a" texts, rows 2 and 6 in the second column, are the equal pair that shows whether
    // the sort is stable.
    const wchar_t* const names[] = {L"b", L"a", L"\U00010000", L"\uFFFD", L"ab", L"a"};
    for (u32 r = 0; r < 6; ++r) {
        table->addRow(r);
        table->setCellText(r, 0, names[r]);
        // The second column numbers the rows from 1 as they were added, so column(1) spells the
        // order after each sort.
        table->setCellText(r, 1, std::to_wstring(r + 1).c_str());
    }
    // Row "a" 2 is selected by a click.
    click(20, rowY(1));
    ASSERT_EQ(table->getSelected(), 1);
    table->orderRows(0, gui::EGOM_ASCENDING);
    // Texts compare by their 16-bit units: the surrogate pair of U+10000
    // comes before U+FFFD.
    EXPECT_EQ(column(1), L"265134");
    // The selection is an index, so it has to follow its row: "a" number 2 moved from index 1 to
    // index 0.
    EXPECT_EQ(table->getSelected(), 0);
    // Column -1 stands for the active column, which is column 0 here. Descending keeps equal rows
    // in their old order, giving "...26"; simply reversing the ascending result would give
    // "...62".
    table->orderRows(-1, gui::EGOM_DESCENDING);
    EXPECT_EQ(column(1), L"431526");
    EXPECT_EQ(table->getSelected(), 4);
    // Nothing for "none", a negative column or one out of range.
    table->orderRows(0, gui::EGOM_NONE);
    table->orderRows(-2, gui::EGOM_ASCENDING);
    table->orderRows(2, gui::EGOM_ASCENDING);
    EXPECT_EQ(column(1), L"431526");
}

// Many rows with many equal texts, ordered again and again by different
// columns and directions: each result is in order by 16-bit units, rows of
// equal texts keep the order they had before, and the selection stays on its
// row.
TEST_F(GUITableTest, OrderingManyRowsIsStableByColumnAndDirection)
{
    fill({L"A", L"B", L"C"}, {});
    const wchar_t* const texts[] = {L"", L"a", L"ab", L"b", L"B", L"\U00010000", L"\uFFFD", L"ab\U00010000", L"abc"};
    constexpr u32 kRows = 300;
    u32 seed = 7;
    for (u32 r = 0; r < kRows; ++r) {
        table->addRow(r);
        for (u32 c = 0; c < 3; ++c) {
            // A fixed seed and unsigned wrap-around give the same texts on each run, so a failure
            // can be repeated.
            seed = seed * 1103515245u + 12345u;
            // The third column draws from only three texts, so its 300 rows hold long runs of
            // equal keys; the other two columns use all nine.
            table->setCellText(r, c, texts[(seed >> 16) % (c == 2 ? 3 : 9)]);
        }
        // The row's own mark, which travels with it.
        table->setCellData(r, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(r + 1)));
    }
    click(20, rowY(2));
    ASSERT_EQ(table->getSelected(), 2);
    const auto mark = [this](s32 r) { return reinterpret_cast<uintptr_t>(table->getCellData(static_cast<u32>(r), 0)); };
    // Spells a text in UTF-16 whatever the size of wchar_t, so that comparing the results gives
    // the 16-bit order. U+10000 becomes D800 DC00, which sorts before FFFD; where wchar_t is 16
    // bits wide, the units pass through the first branch unchanged.
    const auto units = [](const std::wstring& text) {
        std::u16string out;
        for (const wchar_t c : text) {
            const auto v = static_cast<u32>(c);
            if (v < 0x10000) {
                out += static_cast<char16_t>(v);
            } else {
                out += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
            }
        }
        return out;
    };
    const uintptr_t selectedMark = mark(2);
    const struct {
        s32 column;
        gui::ECurrentOrdering ordering;
    } steps[] = {{0, gui::EGOM_ASCENDING},  {1, gui::EGOM_DESCENDING}, {2, gui::EGOM_ASCENDING},
                 {0, gui::EGOM_DESCENDING}, {2, gui::EGOM_DESCENDING}, {1, gui::EGOM_ASCENDING}};
    for (const auto& step : steps) {
        // Indexed by mark, which runs from 1 to kRows, hence one extra element.
        std::vector<s32> before(kRows + 1);
        for (s32 r = 0; r < static_cast<s32>(kRows); ++r) {
            // Taken anew before each step, because stability is measured against the order the
            // previous step left and not against the order of insertion.
            before[mark(r)] = r;
        }
        table->orderRows(step.column, step.ordering);
        ASSERT_EQ(table->getRowCount(), static_cast<s32>(kRows));
        for (s32 r = 1; r < static_cast<s32>(kRows); ++r) {
            const u32 c = static_cast<u32>(step.column);
            const std::u16string upper = units(table->getCellText(static_cast<u32>(r - 1), c));
            const std::u16string lower = units(table->getCellText(static_cast<u32>(r), c));
            const bool ascending = step.ordering == gui::EGOM_ASCENDING;
            // Neighbours may be equal, so the check only rules out the wrong order between them.
            EXPECT_FALSE(ascending ? lower < upper : upper < lower) << step.column << " row " << r;
            if (upper == lower) {
                // For equal texts the upper row must also have been the upper one before, in both
                // directions.
                EXPECT_LT(before[mark(r - 1)], before[mark(r)]) << step.column << " row " << r;
            }
        }
        ASSERT_GE(table->getSelected(), 0);
        // The index may differ after each step, but it must lead to the row that was clicked at
        // the start.
        EXPECT_EQ(mark(table->getSelected()), selectedMark) << step.column;
    }
}

TEST_F(GUITableTest, HeaderClicksOrderTheRowsByTheColumnsMode)
{
    fill({L"Name", L"Team"}, {L"bz", L"cx", L"ay"});
    table->setColumnOrdering(0, gui::EGCO_FLIP_ASCENDING_DESCENDING);
    table->setColumnOrdering(1, gui::EGCO_CUSTOM);
    // There is no column 5; the call must leave the other columns' modes alone.
    table->setColumnOrdering(5, gui::EGCO_ASCENDING);
    // Ten pixels into column 1, far enough from its left border that the press does not start a
    // resize.
    const s32 second = columnStart(1) + 10;
    const struct {
        s32 x;
        const wchar_t* firstColumn;
        s32 ordering;
        size_t headerChanges;
    } steps[] = {
        {20, L"abc", gui::EGOM_ASCENDING, 0},
        {20, L"cba", gui::EGOM_DESCENDING, 0},
        {20, L"abc", gui::EGOM_ASCENDING, 0},
        // A custom column tells the parent for its mode and for the change
        // of active column, and leaves the order to it.
        {second, L"abc", gui::EGOM_NONE, 2},
        {second, L"abc", gui::EGOM_NONE, 1},
        {20, L"abc", gui::EGOM_ASCENDING, 1},
    };
    for (const auto& step : steps) {
        // Cleared for each step, so the counts below belong to one click.
        parent->heard.clear();
        click(step.x, kHeaderY);
        EXPECT_EQ(column(0), step.firstColumn) << step.x;
        EXPECT_EQ(table->getActiveColumnOrdering(), step.ordering) << step.x;
        EXPECT_EQ(heard(gui::GUI_TABLE_HEADER_CHANGED), step.headerChanges) << step.x;
        // A header click selects no row.
        EXPECT_EQ(heard(gui::GUI_TABLE_CHANGED), 0u);
        EXPECT_EQ(table->getSelected(), -1);
    }
    // Right of the last column the header does nothing but start a
    // selection, which the release then makes in no row.
    EXPECT_FALSE(table->setActiveColumn(2));
    EXPECT_FALSE(table->setActiveColumn(-1));
}

TEST_F(GUITableTest, RowClicksSelectAndTellTheParent)
{
    fill({L"Name"}, {L"a", L"b", L"c"});
    const struct {
        s32 y;
        s32 selected;
        int kind;
    } clicks[] = {
        {rowY(1), 1, gui::GUI_TABLE_CHANGED},
        {rowY(1), 1, gui::GUI_TABLE_SELECTED_AGAIN},
        {rowY(0), 0, gui::GUI_TABLE_CHANGED},
        // Below the last row: the last.
        {105, 2, gui::GUI_TABLE_CHANGED},
        {100, 2, gui::GUI_TABLE_SELECTED_AGAIN},
    };
    for (const auto& c : clicks) {
        parent->heard.clear();
        click(30, c.y);
        EXPECT_EQ(table->getSelected(), c.selected) << c.y;
        // The whole list is compared, so a press and its release together must send exactly one
        // notice.
        EXPECT_EQ(parent->notices(), std::vector<int>{c.kind}) << c.y;
        EXPECT_EQ(parent->heard.back().caller, table);
    }
    // The press gives the table the focus; a release outside takes it away.
    EXPECT_TRUE(environment->hasFocus(table));
    press(30, rowY(0));
    // The point lies outside the table, whose corner is at (210, 110).
    release(300, 200);
    EXPECT_FALSE(environment->hasFocus(table));
}

TEST_F(GUITableTest, ColumnSelectionFollowsClicksOnlyWhenOn)
{
    fill({L"Name", L"Team"}, {L"ab", L"cd"});
    const s32 second = columnStart(1) + 10;
    // With column selection off, neither a cell click nor a header click sets a selected column.
    click(second, rowY(0));
    click(second, kHeaderY);
    EXPECT_EQ(table->getSelectedColumn(), -1);

    table->setColumnSelection(true);
    EXPECT_TRUE(table->isColumnSelection());
    parent->heard.clear();
    click(second, rowY(1));
    EXPECT_EQ(table->getSelectedColumn(), 1);
    EXPECT_EQ(table->getSelected(), 1);
    // Row and column are reported separately: row 0 was selected before, so both the row and the
    // column change here.
    EXPECT_EQ(parent->notices(), (std::vector<int>{gui::GUI_TABLE_CHANGED, gui::GUI_TABLE_CHANGED}));
    parent->heard.clear();
    click(20, rowY(1));
    EXPECT_EQ(table->getSelectedColumn(), 0);
    // The row is the same and only the column differs, so the first notice says "again" and the
    // second says changed.
    EXPECT_EQ(parent->notices(), (std::vector<int>{gui::GUI_TABLE_SELECTED_AGAIN, gui::GUI_TABLE_CHANGED}));
    // Right of the last column the selected column stays.
    click(200, rowY(0));
    EXPECT_EQ(table->getSelectedColumn(), 0);
}

TEST_F(GUITableTest, APressNearAHeaderBorderResizesTheColumn)
{
    fill({L"Name", L"Team"}, {L"ab"});
    const s32 border = columnStart(1);  // the right border of column 0
    const struct {
        s32 dx;
        s32 resized;
    } presses[] = {
        {-4, -1}, {-3, 0}, {0, 0}, {2, 0}, {3, -1},
    };
    for (const auto& p : presses) {
        press(border + p.dx, kHeaderY);
        EXPECT_EQ(table->getResizedColumn(), p.resized) << p.dx;
        // The release ends the resize, so each press starts with none under way.
        release(border + p.dx, kHeaderY);
        EXPECT_EQ(table->getResizedColumn(), -1);
    }
    // Below the header no border is taken.
    press(border, rowY(0));
    EXPECT_EQ(table->getResizedColumn(), -1);
    release(border, rowY(0));

    const u32 start = table->getColumn(0).Width;
    // The width follows the distance from the press point, not from the border: from border - 1 to
    // border + 19 is 20 pixels.
    press(border - 1, kHeaderY);
    EXPECT_TRUE(environment->hasFocus(table));
    moveTo(border + 19, kHeaderY);
    EXPECT_EQ(table->getColumn(0).Width, start + 20);
    EXPECT_EQ(table->getTotalItemWidth(), static_cast<s32>(start + 20 + table->getColumn(1).Width));
    // Narrowed no further than the name allows.
    moveTo(-500, kHeaderY);
    EXPECT_EQ(table->getColumn(0).Width, 8u * 4 + 10);
    release(-500, kHeaderY);
    // After the release a move must no longer change the width.
    moveTo(border + 40, kHeaderY);
    EXPECT_EQ(table->getColumn(0).Width, 8u * 4 + 10);

    // Losing the focus ends a resize; without resizable columns none starts.
    press(columnStart(1) - 1, kHeaderY);
    ASSERT_EQ(table->getResizedColumn(), 0);
    environment->setFocus(nullptr);
    EXPECT_EQ(table->getResizedColumn(), -1);
    table->setResizableColumns(false);
    press(columnStart(1) - 1, kHeaderY);
    EXPECT_EQ(table->getResizedColumn(), -1);
}

TEST_F(GUITableTest, ScrollBarsAppearWhenTheContentDoesNotFit)
{
    gui::IGUIScrollBar* vertical = table->getVerticalScrollBar();
    gui::IGUIScrollBar* horizontal = table->getHorizontalScrollBar();
    // Wider than the 199 pixels inside the left edge.
    fill({L"A", L"B"}, {});
    table->setColumnWidth(0, 150);
    table->setColumnWidth(1, 150);
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_FALSE(vertical->isVisible());
    EXPECT_EQ(horizontal->getPos(), 0);
    // The bar covers exactly what sticks out: 300 pixels of columns less the 199 in view.
    EXPECT_EQ(horizontal->getMax(), 300 - 199);
    EXPECT_EQ(horizontal->getRelativePosition(), recti(1, 100 - kBar, 199, 99));

    horizontal->setPos(40);
    // Widening a column lays the bars out again, which must keep the position as long as it is
    // still in range.
    table->setColumnWidth(1, 160);
    EXPECT_EQ(horizontal->getPos(), 40);

    // Rows above the 68 pixels left under the header and over the bar.
    for (u32 r = 0; r < 4; ++r) {
        table->addRow(r);
    }
    // Four rows need 64 of the 68 pixels; the fifth makes 80 and brings in the vertical bar.
    EXPECT_FALSE(vertical->isVisible());
    table->addRow(4);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_EQ(vertical->getPos(), 0);
    // This comes to 16 + 10 + 80 - 96 + 2 = 12, the 80 pixels of rows less the 68 in view.
    EXPECT_EQ(vertical->getMax(), kRow + 10 + 5 * kRow - (110 - kBar) + 2);
    EXPECT_EQ(vertical->getRelativePosition(), recti(200 - kBar, 1, 199, 100 - kBar - 1));
    // The horizontal bar now ends before the vertical one, so that the two do not overlap in the
    // corner.
    EXPECT_EQ(horizontal->getRelativePosition(), recti(1, 100 - kBar, 200 - kBar - 1, 99));

    // Too high alone: the vertical bar narrows the client enough to need
    // the horizontal one as well.
    boost::intrusive_ptr<gui::IGUITable> narrow = environment->addTable(recti(0, 0, 100, 60), parent.get());
    auto* second = static_cast<gui::CGUITable*>(narrow.get());
    second->addColumn(L"Abcdefghi");  // 97 wide
    // Before there are rows the 97 pixels still fit across the 100 pixel wide table.
    EXPECT_FALSE(second->getHorizontalScrollBar()->isVisible());
    for (u32 r = 0; r < 4; ++r) {
        second->addRow(r);
    }
    EXPECT_TRUE(second->getVerticalScrollBar()->isVisible());
    EXPECT_TRUE(second->getHorizontalScrollBar()->isVisible());
    // The vertical bar leaves 100 - 14 - 1 = 85 pixels, so 12 of the column's 97 stick out.
    EXPECT_EQ(second->getHorizontalScrollBar()->getMax(), 97 - (100 - kBar - 1));
}

TEST_F(GUITableTest, TheWheelScrollsTenPixelsPerUnit)
{
    fill({L"Name"}, std::vector<std::wstring>(20, L"x"));
    gui::IGUIScrollBar* vertical = table->getVerticalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    const struct {
        float delta;
        s32 pos;
    } turns[] = {{-1.0f, 10}, {-2.7f, 30}, {1.0f, 20}, {0.5f, 20}, {5.0f, 0}, {-1000.0f, vertical->getMax()}};
    for (const auto& t : turns) {
        // The wheel event counts as handled even when the position does not change.
        EXPECT_TRUE(mouse(table, zkf::IET_MOUSE_WHEEL, -1, 50, 50, t.delta));
        EXPECT_EQ(vertical->getPos(), t.pos) << t.delta;
    }
    // The rows move with the position.
    vertical->setPos(20);
    s32 row = 99;
    s32 columnIndex = 99;
    // The point is 8 pixels into row 0 when unscrolled; with 20 pixels scrolled away it is 28
    // pixels into the rows, and 28 / 16 gives row 1.
    table->getItemAt(20, rowY(0), row, columnIndex);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(columnIndex, 0);
    // No change report reaches the parent.
    EXPECT_EQ(heard(gui::GUI_SCROLL_BAR_CHANGED), 0u);
}

TEST_F(GUITableTest, ItemsAreFoundUnderAPoint)
{
    fill({L"Name", L"Team"}, {L"ab", L"cd", L"ef"});
    const s32 second = columnStart(1) + 3;
    const struct {
        const char* what;
        s32 x, y;
        s32 row, column;
    } cases[] = {
        {"a cell", second, rowY(2), 2, 1},
        {"the first pixel below the header", 20, 10 + kRow + 1, 0, 0},
        {"the header leaves both alone", 20, kHeaderY, 99, 99},
        {"past the last row", 20, rowY(3), -1, 0},
        {"left of the columns leaves the column", 5, rowY(1), 1, 99},
        {"right of the columns leaves the column", 300, rowY(1), 1, 99},
        {"the header's last pixel row", 20, 10 + kRow, -1, 0},
    };
    for (const auto& c : cases) {
        s32 row = 99;
        s32 columnIndex = 99;
        table->getItemAt(c.x, c.y, row, columnIndex);
        EXPECT_EQ(row, c.row) << c.what;
        EXPECT_EQ(columnIndex, c.column) << c.what;
    }
}

TEST_F(GUITableTest, ADisabledTablePassesEventsOn)
{
    fill({L"Name"}, {L"a", L"b"});
    table->setEnabled(false);
    EXPECT_FALSE(press(20, rowY(1)));
    EXPECT_FALSE(release(20, rowY(1)));
    EXPECT_EQ(table->getSelected(), -1);
    // The press and the release both went on to the parent.
    EXPECT_EQ(parent->inputEvents, 2);
    table->setEnabled(true);
    // Other buttons and keys go on too.
    EXPECT_FALSE(mouse(table, zkf::IET_MOUSE_BTN_DOWN, zkf::MOUSE_BUTTON_LEFT + 1, 20, rowY(1)));
    EXPECT_FALSE(key(table, zkf::IET_KEY_PRESSED, 38));
    EXPECT_EQ(parent->inputEvents, 4);
    // Moves select only while a press is under way.
    EXPECT_FALSE(moveTo(20, rowY(1)));
    press(20, rowY(0));
    // The button is still down from the press on row 0, so dragging selects the row under the
    // pointer before any release.
    EXPECT_TRUE(moveTo(20, rowY(1)));
    EXPECT_EQ(table->getSelected(), 1);
}

TEST_F(GUITableTest, OnlyRowsInViewAreDrawn)
{
    fill({L"Name", L"Team"}, std::vector<std::wstring>(50, L"xy"));
    font->drawn.clear();
    table->draw();
    // 83 pixels below the header show rows 0 to 5: 12 texts and 2 names.
    EXPECT_EQ(font->drawn.size(), 6u * 2 + 2);
    // Scrolled to the end, rows 43 to 49 reach into view.
    table->getVerticalScrollBar()->setPos(table->getVerticalScrollBar()->getMax());
    font->drawn.clear();
    table->draw();
    // The header does not scroll away: its two names are drawn again beside the 14 cell texts.
    EXPECT_EQ(font->drawn.size(), 7u * 2 + 2);
    // Hidden: nothing.
    table->setVisible(false);
    font->drawn.clear();
    table->draw();
    EXPECT_TRUE(font->drawn.empty());
}

TEST_F(GUITableTest, TheActiveHeaderShowsItsOrderingMark)
{
    boost::intrusive_ptr<guitest::RecordingSpriteBank> bank(new guitest::RecordingSpriteBank());
    skin()->setSpriteBank(bank.get());
    fill({L"Name", L"Team"}, {L"ab"});
    table->setColumnOrdering(0, gui::EGCO_FLIP_ASCENDING_DESCENDING);
    // Column 0 ends at 68: the mark sits at (68 - 5 - 5, 11 + 7), up for
    // ascending and down otherwise: the skin's "cursorUp" and "cursorDown"
    // sprites.
    const struct {
        s32 ordering;
        const char* drawn;
    } marks[] = {{gui::EGOM_ASCENDING, "229 at 58,18 "}, {gui::EGOM_DESCENDING, "230 at 58,18 "}};
    for (const auto& m : marks) {
        // Ordering by the active column flips its direction at each call, so the first pass gives
        // ascending and the second descending.
        table->setActiveColumn(0, true);
        ASSERT_EQ(table->getActiveColumnOrdering(), m.ordering);
        bank->draws.clear();
        table->draw();
        // Only the active column gets a mark, and nothing else draws a sprite from the bank here.
        ASSERT_EQ(bank->draws.size(), 1u);
        // Finding the text at position 0 makes this a prefix test: sprite and position must match,
        // while the rest of the record is free.
        EXPECT_EQ(bank->draws[0].rfind(m.drawn, 0), 0u) << bank->draws[0];
    }
}

TEST_F(GUITableTest, RowsAndColumnsAreRemovedSwappedAndCleared)
{
    const struct {
        const char* what;
        s32 active;
        s32 selected;
        // A lambda without captures converts to this plain function pointer, so each change works
        // only on the table passed in.
        void (*change)(gui::IGUITable&);
        s32 columns;
        s32 rows;
        s32 activeAfter;
        s32 selectedAfter;
        const wchar_t* firstColumn;
    } cases[] = {
        {"remove column 0 with 2 active", 2, 1, [](gui::IGUITable& t) { t.removeColumn(0); }, 2, 4, 0, 1, L"1234"},
        {"remove column 2 with 1 active", 1, 1, [](gui::IGUITable& t) { t.removeColumn(2); }, 2, 4, 1, 1, L"abcd"},
        {"remove every column", 0, 1,
         [](gui::IGUITable& t) {
             while (t.getColumnCount() > 0) {
                 t.removeColumn(static_cast<u32>(t.getColumnCount() - 1));
             }
         },
         0, 4, -1, 1, L""},
        {"remove a column out of range", 2, 1, [](gui::IGUITable& t) { t.removeColumn(3); }, 3, 4, 2, 1, L"abcd"},
        {"remove the last row, selected", 0, 3, [](gui::IGUITable& t) { t.removeRow(3); }, 3, 3, 0, 2, L"abc"},
        {"remove a row above the selection", 0, 2, [](gui::IGUITable& t) { t.removeRow(0); }, 3, 3, 0, 2, L"bcd"},
        {"remove a row out of range", 0, 2, [](gui::IGUITable& t) { t.removeRow(4); }, 3, 4, 0, 2, L"abcd"},
        {"clear the rows", 0, 2, [](gui::IGUITable& t) { t.clearRows(); }, 3, 0, 0, 2, L""},
        {"swap carries the selection", 0, 1, [](gui::IGUITable& t) { t.swapRows(1, 3); }, 3, 4, 0, 3, L"adcb"},
        {"swap onto the selection", 0, 3, [](gui::IGUITable& t) { t.swapRows(1, 3); }, 3, 4, 0, 1, L"adcb"},
        {"swap out of range", 0, 1, [](gui::IGUITable& t) { t.swapRows(1, 4); }, 3, 4, 0, 1, L"abcd"},
        {"clear", 2, 1, [](gui::IGUITable& t) { t.clear(); }, 0, 0, 2, 1, L""},
    };
    for (const auto& c : cases) {
        // Since clear() keeps the old active and selected indices, both are set again for the case
        // below.
        table->clear();
        fill({L"Name", L"Tag", L"Z"}, {L"a1x", L"b2y", L"c3z", L"d4w"});
        table->setActiveColumn(c.active);
        // The three columns and four rows fit without scroll bars, so rowY finds the intended row.
        click(30, rowY(c.selected));
        ASSERT_EQ(table->getSelected(), c.selected) << c.what;
        c.change(*table);
        EXPECT_EQ(table->getColumnCount(), c.columns) << c.what;
        EXPECT_EQ(table->getRowCount(), c.rows) << c.what;
        EXPECT_EQ(table->getActiveColumn(), c.activeAfter) << c.what;
        EXPECT_EQ(table->getSelected(), c.selectedAfter) << c.what;
        // Without columns there may still be rows, whose missing cells read as null, so column(0)
        // must not be called then.
        EXPECT_EQ(table->getColumnCount() > 0 ? column(0) : std::wstring(), c.firstColumn) << c.what;
        EXPECT_EQ(table->getTotalItemHeight(), c.rows * kRow) << c.what;
        s32 width = 0;
        for (s32 i = 0; i < table->getColumnCount(); ++i) {
            width += static_cast<s32>(table->getColumn(static_cast<u32>(i)).Width);
        }
        EXPECT_EQ(table->getTotalItemWidth(), width) << c.what;
    }
}

TEST_F(GUITableTest, ClearingRowsScrollsBackToTheTop)
{
    fill({L"Name"}, {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h"});
    gui::IGUIScrollBar* bar = table->getVerticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Scrolled to the end first; otherwise position 0 afterwards would prove nothing.
    bar->setPos(bar->getMax());
    ASSERT_GT(bar->getPos(), 0);
    table->clearRows();
    EXPECT_EQ(bar->getPos(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(GUITableTest, TheLaterNamesReachTheSameOperations)
{
    fill({L"Name", L"Team"}, {L"ab", L"cd", L"ef"});
    // -2 is neither a row nor the "none" value -1, so a match below shows that the outputs were
    // written.
    s32 row = -2;
    s32 col = -2;
    table->getCellAt(columnStart(1) + 2, rowY(1), row, col);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    table->setColumnSelection(true);
    EXPECT_TRUE(table->isColumnSelectionEnabled());
    // A press 2 pixels left of column 0's right edge grabs it.
    const s32 edge = columnStart(1);
    const u32 before = table->getColumn(0).Width;
    EXPECT_TRUE(table->beginColumnResize(edge - 2, kHeaderY));
    // From edge - 2 to edge + 18 is 20 pixels. The width changes although the call returns false.
    EXPECT_FALSE(table->updateColumnResize(edge + 18));
    EXPECT_EQ(table->getColumn(0).Width, before + 20);
    EXPECT_TRUE(table->pickHeaderColumn(columnStart(1) + 5, kHeaderY));
    EXPECT_EQ(table->getActiveColumn(), 1);
    table->selectAtY(rowY(2), false);
    EXPECT_EQ(table->getSelected(), 2);
    // Laying out again with nothing changed must leave the totals as they were.
    table->syncScrollBars();
    table->layoutScrollBars();
    table->rebuildLayout();
    EXPECT_EQ(table->getTotalItemHeight(), 3 * kRow);
}

TEST_F(GUITableTest, TheAttributesKeepColumnsAndCellsInAnyScript)
{
    fill({L"Nom", L"Équipe", L"名前"}, {});
    for (u32 r = 0; r < 2; ++r) {
        table->addRow(r);
    }
    const wchar_t* const texts[2][3] = {{L"été", L"Жук", L"😀"}, {L"plain", L"春天", L"Ω"}};
    int data = 0;
    for (u32 r = 0; r < 2; ++r) {
        for (u32 c = 0; c < 3; ++c) {
            // The colour's low byte numbers the cells 0 to 5 row by row, so a colour shows later
            // which cell it came from.
            table->setCellText(r, c, texts[r][c], video::SColor(0xFF000000u | (r * 3 + c)));
            table->setCellData(r, c, &data);
        }
    }
    table->setColumnWidth(1, 120);
    table->setColumnOrdering(0, gui::EGCO_ASCENDING);
    table->setColumnOrdering(1, gui::EGCO_CUSTOM);
    table->setColumnOrdering(2, gui::EGCO_FLIP_ASCENDING_DESCENDING);
    table->setDrawFlags(gui::ETDF_ROW_LINES);
    // Column 2 flips to ascending. The emoji's first 16-bit unit is far above the Greek letter's,
    // so the row that holds "plain" comes first and the two rows change places.
    table->setActiveColumn(2, true);
    click(30, rowY(1));
    ASSERT_EQ(table->getSelected(), 1);

    // Declared before the file system that points into it, so that it is destroyed after it.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::IFileSystem> files(new io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<gui::CGUIEnvironment> writer(new gui::CGUIEnvironment(files.get(), driver.get(), nullptr));
    // Both environments need the same font, since the widths and the row height compared below are
    // measured with it.
    writer->getSkin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
    writer->addChild(element);
    ASSERT_TRUE(writer->saveGUI("table.xml"));

    boost::intrusive_ptr<gui::CGUIEnvironment> reader(new gui::CGUIEnvironment(files.get(), driver.get(), nullptr));
    reader->getSkin()->setFont(font.get(), gui::IGUISkin::kDefaultFont);
    ASSERT_TRUE(reader->loadGUI("table.xml"));
    ASSERT_EQ(reader->getChildren().size(), 1u);
    auto* copy = dynamic_cast<gui::CGUITable*>(reader->getChildren()[0].get());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getColumnCount(), 3);
    ASSERT_EQ(copy->getRowCount(), 2);
    for (u32 c = 0; c < 3; ++c) {
        EXPECT_EQ(copy->getColumn(c).Name, table->getColumn(c).Name) << c;
        EXPECT_EQ(copy->getColumn(c).TextColor, table->getColumn(c).TextColor) << c;
        EXPECT_EQ(copy->getColumn(c).Width, table->getColumn(c).Width) << c;
        EXPECT_EQ(copy->getColumn(c).OrderingMode, table->getColumn(c).OrderingMode) << c;
        for (u32 r = 0; r < 2; ++r) {
            EXPECT_STREQ(copy->getCellText(r, c), table->getCellText(r, c)) << r << "," << c;
            // A cell's data is a bare pointer, which means nothing in a file, so it comes back
            // null.
            EXPECT_EQ(copy->getCellData(r, c), nullptr);
        }
    }
    // Colours are read back by cell; ordering by the third column put the
    // first row second.
    ASSERT_STREQ(table->getCellText(1, 2), texts[0][2]);
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes());
    copy->serializeAttributes(attributes.get());
    // Row 1 now holds the texts first written to row 0, so its third cell carries number 2; the
    // second cell of row 0 carries 1 * 3 + 1 = 4.
    EXPECT_EQ(attributes->getColor("Row1cell2color").color, 0xFF000002u);
    EXPECT_EQ(attributes->getColor("Row0cell1color").color, 0xFF000004u);
    EXPECT_STREQ(attributes->getEnum("Column2OrderingMode"), "ascend_descend");
    EXPECT_STREQ(attributes->getEnum("CurrentOrdering"), "ascending");
    EXPECT_EQ(attributes->getInt("DrawFlags"), gui::ETDF_ROW_LINES);
    // The table was saved with row 1 selected and column 2 active; neither is kept, while the
    // ordering direction is.
    EXPECT_EQ(copy->getSelected(), -1);
    EXPECT_EQ(copy->getActiveColumn(), -1);
    EXPECT_EQ(copy->getActiveColumnOrdering(), gui::EGOM_ASCENDING);
    EXPECT_EQ(copy->getItemHeight(), kRow);

    // A row count above what is written stops at the first missing row;
    // without the counts the table is left empty.
    attributes->setInt("RowCount", 0x7FFFFFFF);
    copy->deserializeAttributes(attributes.get());
    EXPECT_EQ(copy->getRowCount(), 2);
    boost::intrusive_ptr<io::CAttributes> bare(new io::CAttributes());
    bare->addStringW("Column0name", L"ignored");
    bare->addStringW("Row0cell0text", L"ignored");
    // The names and texts alone are not enough: columns and rows are read only as far as their
    // counts say. The ordering, also absent, reads as -1.
    copy->deserializeAttributes(bare.get());
    EXPECT_EQ(copy->getColumnCount(), 0);
    EXPECT_EQ(copy->getRowCount(), 0);
    EXPECT_EQ(copy->getActiveColumnOrdering(), -1);
    reader->clear();
    // The fixture's element still holds the table and outlives this local environment; TearDown
    // releases it.
    writer->clear();
}

}  // namespace
