/*
 * Shows rows of text cells under a header whose columns can be resized and sorted, with a scroll
 * bar for each direction. The Items of each row run parallel to m_Columns, so whatever adds,
 * removes or loads columns keeps both in step. A cell holds its full text, used for sorting and
 * saving, and BrokenText, which breakText() cuts to the column's width for drawing. When the
 * content's size changes, recalculateWidths() and recalculateHeights() total it and let
 * checkScrollbars() show, limit and place the bars. Hit testing and drawing both apply the bars'
 * positions, so a point finds the cell seen there.
 */
#include "tessel/gui/CGUITable.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// Pixels either side of a header border that grab it for resizing.
constexpr s32 kResizeGrab = 3;
// Pixels a wheel unit scrolls the rows.
constexpr s32 kWheelStep = 10;
// The ordering marks sit this far in from the column's end and down from
// the table's top.
constexpr s32 kOrderingMarkInset = 5;
constexpr s32 kOrderingMarkDown = 7;

// The UTF-16 code unit at position `unit` of code point `c`: texts are
// ordered by their 16-bit units, as the files that hold them are.
u32 utf16Unit(u32 c, int unit)
{
    // Such a character is a single unit, whichever position is asked for.
    if (c < 0x10000) {
        return c;
    }
    // The 20 bits that remain are split over two surrogates. U+1F600 gives v = 0xF600, so the
    // units are 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    const u32 v = c - 0x10000;
    return unit == 0 ? 0xD800 + (v >> 10) : 0xDC00 + (v & 0x3FF);
}

// Whether `a` comes before `b` unit by unit, from position `from` on, where
// both texts have equal units before it; a prefix comes first.
bool tableTextLessFrom(const std::wstring& a, const std::wstring& b, size_t from)
{
    size_t i = from;
    size_t j = from;
    int ui = 0;
    int uj = 0;
    // i and j count characters, while ui and uj tell which unit of a character comes next. The two
    // sides advance on their own, since one may be inside a surrogate pair while the other is not.
    while (i < a.size() && j < b.size()) {
        const u32 ca = static_cast<u32>(a[i]);
        const u32 cb = static_cast<u32>(b[j]);
        const u32 x = utf16Unit(ca, ui);
        const u32 y = utf16Unit(cb, uj);
        if (x != y) {
            return x < y;
        }
        // A character that takes two units is visited twice before i moves on.
        if (ca >= 0x10000 && ui == 0) {
            ui = 1;
        } else {
            ui = 0;
            ++i;
        }
        if (cb >= 0x10000 && uj == 0) {
            uj = 1;
        } else {
            uj = 0;
            ++j;
        }
    }
    // No unit differed, so the text that ended first is the lesser. Equal texts give false, as
    // std::stable_sort needs from its comparison.
    return i == a.size() && j < b.size();
}

// Whether `a` comes before `b` unit by unit. Up to the first differing
// character the units agree; there, two characters on the same side of
// U+10000 order as their units do, and only a pair across it needs the walk.
bool tableTextLess(const std::wstring& a, const std::wstring& b)
{
    const size_t common = std::min(a.size(), b.size());
    // Only the common length is compared, so neither text is read past its end.
    const auto differ = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
    const size_t at = static_cast<size_t>(differ.first - a.begin());
    if (at == common) {
        return a.size() < b.size();
    }
    const u32 ca = static_cast<u32>(a[at]);
    const u32 cb = static_cast<u32>(b[at]);
    // Where wchar_t has 16 bits both characters are below 0x10000, and the test always holds.
    if ((ca < 0x10000) == (cb < 0x10000)) {
        return ca < cb;
    }
    // Code points and units disagree here: U+FF21 is less than U+10000, but the first unit of
    // U+10000 is 0xD800, which is less than 0xFF21, so the text with U+10000 comes first.
    return tableTextLessFrom(a, b, at);
}

}  // namespace

CGUITable::CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle, bool clip,
                     bool drawBackground, bool moveOverSelect)
    : IGUITable(environment, parent, id, rectangle),
      m_Clip(clip),
      m_DrawBack(drawBackground),
      m_MoveOverSelect(moveOverSelect)
{
    // Without an environment there are no scroll bars, which is why the other methods test both
    // pointers.
    if (environment != nullptr) {
        // Only a starting size; checkScrollbars() gives a bar its real place when it shows it.
        const core::recti start(0, 0, 100, 100);
        m_VerticalScrollBar = environment->addScrollBar(false, start, this, -1);
        m_HorizontalScrollBar = environment->addScrollBar(true, start, this, -1);
    }
    for (IGUIScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr) {
            bar->setNotClipped(false);
            bar->setInternalPart(true);
        }
    }
    // Also picks up the skin's font and the row height, which measuring captions and cell texts
    // depends on.
    refreshControls();
}

CGUITable::~CGUITable()
{
    m_VerticalScrollBar = nullptr;
    m_HorizontalScrollBar = nullptr;
    m_Font = nullptr;
}

// Returns null for an index outside the table, so the cell setters and getters need no checks of
// their own. Checking against m_Columns is enough for the column, as each row has one cell per
// column. The pointer must not be kept, since adding, removing or sorting can move the cells.
CGUITable::Cell* CGUITable::cell(u32 rowIndex, u32 columnIndex)
{
    if (rowIndex >= m_Rows.size() || columnIndex >= m_Columns.size()) {
        return nullptr;
    }
    return &m_Rows[rowIndex].Items[columnIndex];
}

const CGUITable::Cell* CGUITable::cell(u32 rowIndex, u32 columnIndex) const
{
    if (rowIndex >= m_Rows.size() || columnIndex >= m_Columns.size()) {
        return nullptr;
    }
    return &m_Rows[rowIndex].Items[columnIndex];
}

void CGUITable::addColumn(const wchar_t* caption, s32 columnIndex)
{
    Column column;
    column.Name = caption != nullptr ? caption : L"";
    // A table without a font measures its captions as empty.
    const s32 captionWidth = m_Font ? m_Font->getDimension(column.Name.c_str()).Width : 0;
    // Fits the caption, the padding on both sides and 15 pixels more: a caption of 40 with a
    // padding of 5 gives 65. The lower bound keeps a negative padding from turning into a huge
    // unsigned width.
    column.Width = static_cast<u32>(std::max(0, captionWidth + 2 * m_CellWidthPadding + 15));
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    column.TextColor = skin != nullptr ? skin->getColor(IGUISkin::kButtonTextColor) : video::SColor(0);
    // An index out of range, negative ones included, appends the column. Both branches give each
    // row an empty cell at the same place, or cell() would reach past the end of a row.
    if (columnIndex < 0 || columnIndex >= getColumnCount()) {
        m_Columns.push_back(column);
        for (Row& row : m_Rows) {
            row.Items.emplace_back();
        }
    } else {
        m_Columns.insert(m_Columns.begin() + columnIndex, column);
        for (Row& row : m_Rows) {
            row.Items.insert(row.Items.begin() + columnIndex, Cell());
        }
    }
    // A table with no active column takes the first one.
    if (m_ActiveColumn == -1) {
        m_ActiveColumn = 0;
    }
    recalculateWidths();
}

void CGUITable::removeColumn(u32 columnIndex)
{
    if (columnIndex >= m_Columns.size()) {
        return;
    }
    m_Columns.erase(m_Columns.begin() + static_cast<std::ptrdiff_t>(columnIndex));
    for (Row& row : m_Rows) {
        row.Items.erase(row.Items.begin() + static_cast<std::ptrdiff_t>(columnIndex));
    }
    // An active index at or behind the removed column no longer names the same column, so it goes
    // back to the first, or to -1 if none is left. An active column further left keeps its index.
    if (m_ActiveColumn >= static_cast<s32>(columnIndex)) {
        m_ActiveColumn = m_Columns.empty() ? -1 : 0;
    }
    recalculateWidths();
}

// Makes a column the active one and, with doOrder, sorts the rows by that column's ordering mode.
// It returns false only for an index out of range. Choosing the column that is already active can
// still sort again.
bool CGUITable::setActiveColumn(s32 columnIndex, bool doOrder)
{
    if (columnIndex < 0 || columnIndex >= getColumnCount()) {
        return false;
    }
    const bool changed = columnIndex != m_ActiveColumn;
    m_ActiveColumn = columnIndex;
    if (doOrder) {
        switch (m_Columns[columnIndex].OrderingMode) {
        // A custom column leaves the sorting to the parent, which gets the notice here. With
        // EGOM_NONE orderRows() below returns without touching the rows.
        case EGCO_CUSTOM:
            m_CurrentOrdering = EGOM_NONE;
            notifyParent(GUI_TABLE_HEADER_CHANGED);
            break;
        case EGCO_ASCENDING:
            m_CurrentOrdering = EGOM_ASCENDING;
            break;
        case EGCO_DESCENDING:
            m_CurrentOrdering = EGOM_DESCENDING;
            break;
        case EGCO_FLIP_ASCENDING_DESCENDING:
            // The ordering is one value for the whole table, so the flip starts from the last
            // ordering, whichever column it came from. From EGOM_NONE the first click sorts
            // ascending and the second descending.
            m_CurrentOrdering = m_CurrentOrdering == EGOM_ASCENDING ? EGOM_DESCENDING : EGOM_ASCENDING;
            break;
        default:
            m_CurrentOrdering = EGOM_NONE;
            break;
        }
        orderRows(m_ActiveColumn, static_cast<ECurrentOrdering>(m_CurrentOrdering));
    }
    if (changed) {
        notifyParent(GUI_TABLE_HEADER_CHANGED);
    }
    return true;
}

void CGUITable::setColumnWidth(u32 columnIndex, u32 width)
{
    if (columnIndex < m_Columns.size()) {
        Column& column = m_Columns[columnIndex];
        const s32 captionWidth = m_Font ? m_Font->getDimension(column.Name.c_str()).Width : 0;
        const s32 least = std::max(0, captionWidth + 2 * m_CellWidthPadding);
        // A request too narrow for the caption is raised: with a caption of 40 and a padding of 5,
        // a width of 30 becomes 50.
        column.Width = std::max(width, static_cast<u32>(least));
        // The cut texts depend on the width, so the whole column is cut again from the full texts.
        for (Row& row : m_Rows) {
            Cell& c = row.Items[columnIndex];
            breakText(c.Text, c.BrokenText, column.Width);
        }
    }
    recalculateWidths();
}

void CGUITable::setColumnOrdering(u32 columnIndex, EColumnOrderingMode mode)
{
    if (columnIndex < m_Columns.size()) {
        m_Columns[columnIndex].OrderingMode = mode;
    }
}

void CGUITable::addRow(u32 rowIndex)
{
    // An index equal to the row count appends, and a larger one is ignored.
    if (rowIndex > m_Rows.size()) {
        return;
    }
    Row row;
    // The row needs a cell for each column before it goes in, as the other methods index Items
    // without checking its size.
    row.Items.resize(m_Columns.size());
    m_Rows.insert(m_Rows.begin() + rowIndex, std::move(row));
    recalculateHeights();
}

void CGUITable::removeRow(u32 rowIndex)
{
    if (rowIndex >= m_Rows.size()) {
        return;
    }
    m_Rows.erase(m_Rows.begin() + static_cast<std::ptrdiff_t>(rowIndex));
    // Keeps the selection inside the list. When the only row goes, a selection of 0 becomes -1,
    // which means none.
    if (m_Selected >= getRowCount()) {
        m_Selected = getRowCount() - 1;
    }
    recalculateHeights();
}

void CGUITable::clearRows()
{
    m_Rows.clear();
    if (m_VerticalScrollBar) {
        m_VerticalScrollBar->setPos(0);
    }
    recalculateHeights();
}

void CGUITable::swapRows(u32 rowIndexA, u32 rowIndexB)
{
    if (rowIndexA >= m_Rows.size() || rowIndexB >= m_Rows.size()) {
        return;
    }
    std::swap(m_Rows[rowIndexA], m_Rows[rowIndexB]);
    // The selection stays with its row: if row 2 is selected and trades places with row 5, the
    // selection becomes 5.
    if (m_Selected == static_cast<s32>(rowIndexA)) {
        m_Selected = static_cast<s32>(rowIndexB);
    } else if (m_Selected == static_cast<s32>(rowIndexB)) {
        m_Selected = static_cast<s32>(rowIndexA);
    }
}

void CGUITable::clear()
{
    m_Rows.clear();
    m_Columns.clear();
    if (m_VerticalScrollBar) {
        m_VerticalScrollBar->setPos(0);
    }
    if (m_HorizontalScrollBar) {
        m_HorizontalScrollBar->setPos(0);
    }
    recalculateHeights();
    recalculateWidths();
}

void CGUITable::orderRows(s32 columnIndex, ECurrentOrdering ordering)
{
    // -1 stands for the active column, which may itself be -1 in a table without columns; the
    // range check below covers that.
    if (columnIndex == -1) {
        columnIndex = m_ActiveColumn;
    }
    if (columnIndex < 0 || columnIndex >= getColumnCount()) {
        return;
    }
    // Any other ordering leaves the rows as they are, which setActiveColumn() relies on for
    // columns that do not sort.
    if (ordering != EGOM_ASCENDING && ordering != EGOM_DESCENDING) {
        return;
    }
    // Stable: rows of equal texts keep their order, as a bubble sort that
    // never swaps equal neighbours leaves them, and the selection follows its
    // row. The rows are ordered by index and then moved once.
    const size_t count = m_Rows.size();
    const size_t column = static_cast<size_t>(columnIndex);
    std::vector<u32> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = static_cast<u32>(i);
    }
    // Returns a reference, so the many comparisons of the sort copy no strings.
    const auto text = [this, column](u32 row) -> const std::wstring& { return m_Rows[row].Items[column].Text; };
    if (ordering == EGOM_ASCENDING) {
        std::stable_sort(order.begin(), order.end(), [&text](u32 a, u32 b) { return tableTextLess(text(a), text(b)); });
    } else {
        // Trading the arguments, and not negating the result, keeps equal texts equal. The
        // comparison stays a strict ordering, and rows of equal text keep their order here too.
        std::stable_sort(order.begin(), order.end(), [&text](u32 a, u32 b) { return tableTextLess(text(b), text(a)); });
    }
    std::vector<Row> ordered;
    ordered.reserve(count);
    s32 selected = m_Selected;
    // order[i] is the old index of the row that lands at i. Texts "c", "a", "b" sorted ascending
    // give 1, 2, 0, so a selection on old row 0 moves to 2. Each index occurs once, so no row is
    // moved from twice.
    for (size_t i = 0; i < count; ++i) {
        ordered.push_back(std::move(m_Rows[order[i]]));
        if (m_Selected >= 0 && static_cast<u32>(m_Selected) == order[i]) {
            selected = static_cast<s32>(i);
        }
    }
    m_Rows = std::move(ordered);
    m_Selected = selected;
}

// Stores the full text and lets breakText() make the cut copy that draw() shows. A null text is
// stored as an empty one, and indices outside the table are ignored.
void CGUITable::setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text, video::SColor color)
{
    Cell* c = cell(rowIndex, columnIndex);
    if (c == nullptr) {
        return;
    }
    c->Text = text != nullptr ? text : L"";
    breakText(c->Text, c->BrokenText, m_Columns[columnIndex].Width);
    c->Color = color;
}

void CGUITable::setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text)
{
    Cell* c = cell(rowIndex, columnIndex);
    if (c == nullptr) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    // The skin's colour replaces one set earlier by setCellColor(). Only without a skin does the
    // cell keep its own.
    setCellText(rowIndex, columnIndex, text, skin != nullptr ? skin->getColor(IGUISkin::kButtonTextColor) : c->Color);
}

void CGUITable::setCellData(u32 rowIndex, u32 columnIndex, void* data)
{
    if (Cell* c = cell(rowIndex, columnIndex)) {
        // Only the pointer is kept, and serializeAttributes() leaves it out, so a loaded table has
        // to be given its data again.
        c->Data = data;
    }
}

void CGUITable::setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color)
{
    if (Cell* c = cell(rowIndex, columnIndex)) {
        c->Color = color;
    }
}

// Gives the full text, while getCellDisplayText() gives the cut one. Null means an index outside
// the table; an empty cell gives an empty string. The pointer belongs to the cell, so it must not
// be used after the text changes or the cell moves.
const wchar_t* CGUITable::getCellText(u32 rowIndex, u32 columnIndex) const
{
    const Cell* c = cell(rowIndex, columnIndex);
    return c != nullptr ? c->Text.c_str() : nullptr;
}

const wchar_t* CGUITable::getCellDisplayText(u32 rowIndex, u32 columnIndex) const
{
    const Cell* c = cell(rowIndex, columnIndex);
    return c != nullptr ? c->BrokenText.c_str() : nullptr;
}

void* CGUITable::getCellData(u32 rowIndex, u32 columnIndex) const
{
    const Cell* c = cell(rowIndex, columnIndex);
    return c != nullptr ? c->Data : nullptr;
}

// Cuts a text at its first line break or where the column is full, and ends a cut text with dots.
// Take characters of 10 pixels, dots of 15, a width of 70 and a padding of 5: 60 pixels are free,
// or 45 beside the dots. "abcdefgh" fits up to "f", "g" cuts it, and the longest start within 45
// is "abcd", so the result is "abcd...".
void CGUITable::breakText(const std::wstring& text, std::wstring& out, u32 width) const
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUIFont* font = skin != nullptr ? skin->getFont(IGUISkin::kDefaultFont) : nullptr;
    // Without a font nothing can be measured, and `out` keeps what it held.
    if (!m_Font || font == nullptr) {
        return;
    }
    const s32 maxLength = static_cast<s32>(width) - 2 * m_CellWidthPadding;
    const s32 maxLengthDots = maxLength - font->getDimension(L"...").Width;
    std::wstring line;
    std::wstring lineDots;
    s32 pos = 0;
    bool cut = false;
    for (const wchar_t c : text) {
        // Only the first line is shown, and the dots mark that more follows.
        if (c == L'\n') {
            cut = true;
            break;
        }
        const wchar_t alone[2] = {c, 0};
        pos += font->getDimension(alone).Width;
        if (pos > maxLength) {
            cut = true;
            break;
        }
        line += c;
        // The longest start that still leaves room for the dots; a cut text
        // never runs into the next column.
        if (font->getDimension(line.c_str()).Width <= maxLengthDots) {
            lineDots = line;
        }
    }
    // If not even one character fits beside the dots, the dots stand alone.
    out = cut ? lineDots + L"..." : line;
}

namespace {

// Saving and loading both build their names here, so they agree: column 2 with "width" gives
// "Column2width".
std::string columnKey(size_t column, const char* suffix)
{
    return "Column" + std::to_string(column) + suffix;
}

// Row 3, column 1 and "text" give "Row3cell1text".
std::string cellKey(size_t row, size_t column, const char* suffix)
{
    return "Row" + std::to_string(row) + "cell" + std::to_string(column) + suffix;
}

}  // namespace

void CGUITable::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUITable::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addInt("ColumnCount", getColumnCount());
    for (size_t i = 0; i < m_Columns.size(); ++i) {
        const Column& column = m_Columns[i];
        out->addStringW(columnKey(i, "name").c_str(), column.Name.c_str());
        out->addColor(columnKey(i, "color").c_str(), column.TextColor);
        out->addInt(columnKey(i, "width").c_str(), static_cast<s32>(column.Width));
        out->addEnum(columnKey(i, "OrderingMode").c_str(), column.OrderingMode, GUIColumnOrderingModeNames);
    }
    out->addInt("RowCount", getRowCount());
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        for (size_t j = 0; j < m_Rows[i].Items.size(); ++j) {
            const Cell& c = m_Rows[i].Items[j];
            // The full text is saved and not the cut one, which depends on the font and the width
            // and is made again on loading.
            out->addStringW(cellKey(i, j, "text").c_str(), c.Text.c_str());
            out->addColor(cellKey(i, j, "color").c_str(), c.Color);
        }
    }
    out->addBool("Clip", m_Clip);
    out->addBool("DrawBack", m_DrawBack);
    out->addBool("MoveOverSelect", m_MoveOverSelect);
    out->addBool("ResizableColumns", m_ResizableColumns);
    out->addInt("CellWidthPadding", m_CellWidthPadding);
    out->addInt("CellHeightPadding", m_CellHeightPadding);
    out->addEnum("CurrentOrdering", m_CurrentOrdering, GUICurrentOrderingNames);
    out->addInt("DrawFlags", m_DrawFlags);
}

void CGUITable::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUITable::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // A count larger than what the file holds stops at the first column or
    // row that is not there, so a hostile count cannot make empty ones by
    // the billion.
    m_Columns.clear();
    const s32 columnCount = in->getInt("ColumnCount");
    for (s32 i = 0; i < columnCount; ++i) {
        const size_t index = static_cast<size_t>(i);
        const std::string nameKey = columnKey(index, "name");
        if (!in->existsAttribute(nameKey.c_str())) {
            break;
        }
        Column column;
        column.Name = in->getStringW(nameKey.c_str());
        column.TextColor = in->getColor(columnKey(index, "color").c_str());
        // A negative width would become a huge one in the unsigned field.
        column.Width = static_cast<u32>(std::max(0, in->getInt(columnKey(index, "width").c_str())));
        const s32 mode = in->getEnumIndex(columnKey(index, "OrderingMode").c_str(), GUIColumnOrderingModeNames);
        // An unknown or absent mode leaves the column without ordering.
        column.OrderingMode = mode >= 0 ? mode : EGCO_NONE;
        m_Columns.push_back(std::move(column));
    }
    m_Rows.clear();
    const s32 rowCount = in->getInt("RowCount");
    for (s32 i = 0; i < rowCount; ++i) {
        const size_t index = static_cast<size_t>(i);
        // The text of a row's first cell shows whether the row is there at all.
        if (!m_Columns.empty() && !in->existsAttribute(cellKey(index, 0, "text").c_str())) {
            break;
        }
        Row row;
        // The columns are read before the rows, because a row takes its cell count from them and
        // each text is cut to its column's width.
        row.Items.resize(m_Columns.size());
        for (size_t j = 0; j < m_Columns.size(); ++j) {
            Cell& c = row.Items[j];
            c.Text = in->getStringW(cellKey(index, j, "text").c_str());
            breakText(c.Text, c.BrokenText, m_Columns[j].Width);
            c.Color = in->getColor(cellKey(index, j, "color").c_str());
        }
        m_Rows.push_back(std::move(row));
        // Rows without columns have no cells and so no attribute that could be checked. This bound
        // stops the loop for them instead.
        if (m_Columns.empty() && m_Rows.size() >= 0x10000) {
            break;
        }
    }
    m_ItemHeight = 0;
    m_ContentHeight = 0;
    m_ContentWidth = 0;
    // With the font dropped, the next recalculateHeights() takes the skin's font for a new one and
    // works out m_ItemHeight again with the padding loaded below.
    m_Font = nullptr;
    m_Clip = in->getBool("Clip");
    m_DrawBack = in->getBool("DrawBack");
    m_MoveOverSelect = in->getBool("MoveOverSelect");
    // A drag or a selected row belongs to the old contents, so neither outlives the load.
    m_ResizingColumn = -1;
    m_ResizeStartX = 0;
    m_ResizableColumns = in->getBool("ResizableColumns");
    m_Selected = -1;
    m_CellWidthPadding = in->getInt("CellWidthPadding");
    m_CellHeightPadding = in->getInt("CellHeightPadding");
    m_ActiveColumn = -1;
    m_Selecting = false;
    m_CurrentOrdering = in->getEnumIndex("CurrentOrdering", GUICurrentOrderingNames);
    m_DrawFlags = in->getInt("DrawFlags");
    rebuildLayout();
}

void CGUITable::refreshControls()
{
    updateLayout();
    // Hiding the bars first makes checkScrollbars() treat a bar it shows as new and put it back to
    // position 0.
    if (m_VerticalScrollBar) {
        m_VerticalScrollBar->setVisible(false);
    }
    if (m_HorizontalScrollBar) {
        m_HorizontalScrollBar->setVisible(false);
    }
    recalculateHeights();
    recalculateWidths();
}

void CGUITable::recalculateWidths()
{
    m_ContentWidth = 0;
    for (const Column& column : m_Columns) {
        m_ContentWidth += static_cast<s32>(column.Width);
    }
    checkScrollbars();
}

void CGUITable::recalculateHeights()
{
    m_ContentHeight = 0;
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin != nullptr) {
        IGUIFont* font = skin->getFont(IGUISkin::kDefaultFont);
        // The height of a row is worked out only when the font changes: a letter 14 high with a
        // padding of 2 gives 18. The header uses the same height. Without a font it is 0, and the
        // code that divides by it tests for that.
        if (font != m_Font.get()) {
            m_Font = font;
            m_ItemHeight = font != nullptr ? font->getDimension(L"A").Height + 2 * m_CellHeightPadding : 0;
        }
    }
    m_ContentHeight = static_cast<s32>(m_Rows.size()) * m_ItemHeight;
    checkScrollbars();
}

// Decides which bars are needed, in an order that allows for the room each takes from the other.
// Take a box of 200 by 100 at the origin, bars of 16, rows of 20 and content of 190 by 90. The
// width fits into 199, but the height does not fit into 78, so the vertical bar appears. That
// leaves a width of 183, so the horizontal bar is needed after all, with a maximum of 7.
void CGUITable::checkScrollbars()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (!m_VerticalScrollBar || !m_HorizontalScrollBar || skin == nullptr) {
        return;
    }
    const s32 barWidth = skin->getSize(IGUISkin::kScrollBarWidth);
    // Noted before both bars are hidden, so a bar that stays in view keeps its position and only a
    // newly shown one starts at 0.
    const bool wasVertical = m_VerticalScrollBar->isVisible();
    const bool wasHorizontal = m_HorizontalScrollBar->isVisible();
    m_VerticalScrollBar->setVisible(false);
    m_HorizontalScrollBar->setVisible(false);

    const core::recti& a = m_AbsoluteRect;
    s32 clientBottom = a.LowerRightCorner.Y;
    s32 clientRight = a.LowerRightCorner.X;
    const s32 left = a.UpperLeftCorner.X + 1;
    if (a.LowerRightCorner.X - left < m_ContentWidth) {
        clientBottom = a.LowerRightCorner.Y - barWidth;
        m_HorizontalScrollBar->setVisible(true);
        m_HorizontalScrollBar->setMax(m_ContentWidth - (a.LowerRightCorner.X - left));
    }
    if (clientBottom - m_ItemHeight - a.UpperLeftCorner.Y - 2 < m_ContentHeight) {
        clientRight = a.LowerRightCorner.X - barWidth;
        m_VerticalScrollBar->setVisible(true);
        // The maximum is the part of the content that does not fit below the header; in the
        // example above 90 - 78 = 12.
        m_VerticalScrollBar->setMax(m_ItemHeight + a.UpperLeftCorner.Y + m_ContentHeight - clientBottom + 2);
        if (!m_HorizontalScrollBar->isVisible() && clientRight - left < m_ContentWidth) {
            m_HorizontalScrollBar->setVisible(true);
            m_HorizontalScrollBar->setMax(m_ContentWidth - (clientRight - left));
        }
    }

    const s32 width = m_RelativeRect.getWidth();
    const s32 height = m_RelativeRect.getHeight();
    const bool vertical = m_VerticalScrollBar->isVisible();
    const bool horizontal = m_HorizontalScrollBar->isVisible();
    if (vertical) {
        if (!wasVertical) {
            m_VerticalScrollBar->setPos(0);
        }
        // Each bar stops short of the corner when the other is shown, so the two do not overlap.
        m_VerticalScrollBar->setRelativePosition(
            core::recti(width - barWidth, 1, width - 1, horizontal ? height - barWidth - 1 : height - 1));
    }
    if (horizontal) {
        if (!wasHorizontal) {
            m_HorizontalScrollBar->setPos(0);
        }
        m_HorizontalScrollBar->setRelativePosition(
            core::recti(1, height - barWidth, vertical ? width - barWidth - 1 : width - 1, height - 1));
    }
}

// The X at which column 0 starts: one pixel inside the table, moved left by the scrolled distance.
// A table at X = 100 scrolled by 30 gives 71. The position of a hidden bar is ignored, as it may
// be left over from wider content.
s32 CGUITable::firstColumnStart() const
{
    const s32 scroll =
        m_HorizontalScrollBar && m_HorizontalScrollBar->isVisible() ? m_HorizontalScrollBar->getPos() : 0;
    return m_AbsoluteRect.UpperLeftCorner.X + 1 - scroll;
}

s32 CGUITable::columnAt(s32 x) const
{
    s32 start = firstColumnStart();
    for (size_t i = 0; i < m_Columns.size(); ++i) {
        const s32 end = start + static_cast<s32>(m_Columns[i].Width);
        // The start belongs to a column and the end to the next one. With widths of 50 and 60
        // starting at 1, X = 50 is in column 0 and X = 51 in column 1.
        if (x >= start && x < end) {
            return static_cast<s32>(i);
        }
        start = end;
    }
    return -1;
}

// Begins a resize if the point is in the header and near the right border of a column. With a grab
// of 3, a border at 200 is taken from 197 to 202.
bool CGUITable::dragColumnStart(s32 x, s32 y)
{
    if (!m_ResizableColumns || y > m_AbsoluteRect.UpperLeftCorner.Y + m_ItemHeight) {
        return false;
    }
    s32 border = firstColumnStart() + m_ContentWidth;
    // Going from right to left finds the last of several borders at one place, so a column of
    // width 0 can be pulled open again.
    for (s32 i = getColumnCount() - 1; i >= 0; --i) {
        if (x >= border - kResizeGrab && x < border + kResizeGrab) {
            m_ResizingColumn = i;
            m_ResizeStartX = x;
            return true;
        }
        border -= static_cast<s32>(m_Columns[i].Width);
    }
    return false;
}

void CGUITable::dragColumnUpdate(s32 x)
{
    // Columns may have been removed since the drag began, so the index is checked on each move.
    if (!m_ResizableColumns || m_ResizingColumn < 0 || m_ResizingColumn >= getColumnCount()) {
        m_ResizingColumn = -1;
        return;
    }
    // Worked out in 64 bits, so extreme values cannot overflow before the clamp. A column of 80
    // dragged from X = 200 to 190 gets 70, or more if setColumnWidth() finds that too narrow for
    // the caption.
    const s64 width =
        static_cast<s64>(m_Columns[m_ResizingColumn].Width) + static_cast<s64>(x) - static_cast<s64>(m_ResizeStartX);
    setColumnWidth(static_cast<u32>(m_ResizingColumn), static_cast<u32>(std::clamp<s64>(width, 0, 0x7FFFFFFF)));
    // The start moves along with the mouse, as the width already contains this step and the next
    // move must add only its own.
    m_ResizeStartX = x;
}

bool CGUITable::selectColumnHeader(s32 x, s32 y)
{
    if (y > m_AbsoluteRect.UpperLeftCorner.Y + m_ItemHeight) {
        return false;
    }
    const s32 column = columnAt(x);
    // The header right of the last column takes no click, and OnEvent() then starts a row
    // selection.
    if (column < 0) {
        return false;
    }
    setActiveColumn(column, true);
    return true;
}

void CGUITable::selectNew(s32 y, bool onlyHover)
{
    if (m_Environment == nullptr || m_Environment->getSkin() == nullptr) {
        return;
    }
    if (y < m_AbsoluteRect.UpperLeftCorner.Y + m_ItemHeight) {
        return;
    }
    const s32 previous = m_Selected;
    if (m_ItemHeight != 0) {
        // Turns the point into a distance from the top of row 0. For a table at Y = 50 with rows
        // of 20, scrolled by 30, y = 100 gives 30 + 100 - 50 - 20 - 1 = 59, and 59 / 20 is row 2.
        const s64 offset = static_cast<s64>(m_VerticalScrollBar ? m_VerticalScrollBar->getPos() : 0) + y -
                           m_AbsoluteRect.UpperLeftCorner.Y - m_ItemHeight - 1;
        m_Selected = static_cast<s32>(offset / m_ItemHeight);
    }
    // A point below the last row selects the last row: with five rows, an index of 7 becomes 4.
    if (m_Selected >= getRowCount()) {
        m_Selected = getRowCount() - 1;
    } else if (m_Selected < 0) {
        m_Selected = 0;
    }
    if (m_Parent != nullptr && !onlyHover) {
        // The parent can tell a second click on the same row from a new selection. A call with
        // onlyHover moves the selection without a notice.
        notifyParent(m_Selected == previous ? GUI_TABLE_SELECTED_AGAIN : GUI_TABLE_CHANGED);
    }
}

void CGUITable::selectColumn(s32 x, bool onlyHover)
{
    if (!m_ColumnSelection) {
        return;
    }
    const s32 column = columnAt(x);
    // A point beside the columns keeps the column selected before.
    if (column < 0) {
        return;
    }
    const s32 previous = m_SelectedColumn;
    m_SelectedColumn = column;
    if (m_Parent != nullptr && !onlyHover) {
        notifyParent(m_SelectedColumn == previous ? GUI_TABLE_SELECTED_AGAIN : GUI_TABLE_CHANGED);
    }
}

// Finds the cell at a point without changing the selection. Without a skin, or for a point in or
// above the header, both results keep the caller's values. Below the header, row becomes -1 where
// there is no row, while column is written only if one is hit, so callers should set both
// beforehand.
void CGUITable::getItemAt(s32 x, s32 y, s32& row, s32& column) const
{
    if (m_Environment == nullptr || m_Environment->getSkin() == nullptr) {
        return;
    }
    if (y < m_AbsoluteRect.UpperLeftCorner.Y + m_ItemHeight) {
        return;
    }
    const s64 offset = static_cast<s64>(m_VerticalScrollBar ? m_VerticalScrollBar->getPos() : 0) + y -
                       m_AbsoluteRect.UpperLeftCorner.Y - m_ItemHeight - 1;
    const s64 found = m_ItemHeight != 0 ? offset / m_ItemHeight : 0;
    // The offset's sign is tested by itself because division rounds towards zero: -1 / 20 is 0 and
    // would name row 0.
    row = offset < 0 || found >= getRowCount() ? -1 : static_cast<s32>(found);

    s32 end = firstColumnStart() + m_ContentWidth;
    for (s32 i = getColumnCount() - 1; i >= 0; --i) {
        const s32 start = end - static_cast<s32>(m_Columns[i].Width);
        if (x >= start && x < end) {
            column = i;
            return;
        }
        end = start;
    }
}

// Offers a mouse event to a visible bar under the point, but only while this table has the focus.
// The result is true only if the bar used the event, so the table can handle the rest itself.
bool CGUITable::passToScrollBar(const zkf::CoreEvent& event, const core::vector2di& point)
{
    if (m_Environment == nullptr || !m_Environment->hasFocus(this)) {
        return false;
    }
    for (IGUIScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr && bar->isVisible() && bar->getAbsolutePosition().isPointInside(point) &&
            bar->OnEvent(event)) {
            return true;
        }
    }
    return false;
}

bool CGUITable::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // A drag cannot go on without the focus, as its release may never arrive here.
        if (gui.EventType == GUI_FOCUS_LOST) {
            m_ResizingColumn = -1;
            m_Selecting = false;
        } else if (gui.EventType == GUI_SCROLL_BAR_CHANGED && gui.Caller != nullptr &&
                   (gui.Caller == m_VerticalScrollBar.get() || gui.Caller == m_HorizontalScrollBar.get())) {
            // Nothing else has to be done when an own bar moves, as draw() and the hit tests read
            // its position each time.
            return true;
        }
        return IGUIElement::OnEvent(event);
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        const core::vector2di point(mouse.mX, mouse.mY);
        // A press is offered to the scroll bars, then to a column border, then to the header, and
        // starts a row selection only if none takes it. The border comes before the header, so
        // grabbing it resizes the column without sorting.
        if (passToScrollBar(event, point)) {
            return true;
        }
        if (dragColumnStart(point.X, point.Y)) {
            m_Environment->setFocus(this);
        } else if (!selectColumnHeader(point.X, point.Y)) {
            m_Selecting = true;
            if (m_Environment != nullptr) {
                m_Environment->setFocus(this);
            }
        }
        return true;
    }
    case zkf::IET_MOUSE_BTN_UP: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        const core::vector2di point(mouse.mX, mouse.mY);
        // The drag and the selection end on each left release, wherever it happens, or later moves
        // would carry them on.
        m_ResizingColumn = -1;
        m_Selecting = false;
        // The table may go away with its focus: it stays alive meanwhile.
        const boost::intrusive_ptr<IGUIElement> self(this);
        if (!m_AbsoluteRect.isPointInside(point) && m_Environment != nullptr) {
            m_Environment->removeFocus(self);
        }
        if (passToScrollBar(event, point)) {
            return true;
        }
        selectNew(point.Y, false);
        selectColumn(point.X, false);
        return true;
    }
    case zkf::IET_MOUSE_MOVED: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (m_ResizingColumn != -1) {
            dragColumnUpdate(mouse.mX);
        }
        // Moves select rows only after a press that began a selection, or with m_MoveOverSelect.
        // Other moves go on to the base class.
        if (!m_Selecting && !m_MoveOverSelect) {
            break;
        }
        if (m_AbsoluteRect.isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
            selectNew(mouse.mY, false);
            return true;
        }
        break;
    }
    case zkf::IET_MOUSE_WHEEL: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (m_VerticalScrollBar) {
            // Truncated towards zero first, then scaled; clamped by the bar.
            const s64 units = static_cast<s64>(std::clamp(mouse.mWheelDelta, -1.0e6f, 1.0e6f));
            const s64 pos = static_cast<s64>(m_VerticalScrollBar->getPos()) - units * kWheelStep;
            m_VerticalScrollBar->setPos(static_cast<s32>(std::clamp<s64>(pos, -0x7FFFFFFF, 0x7FFFFFFF)));
        }
        return true;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

void CGUITable::draw()
{
    if (!isVisible() || m_Environment == nullptr) {
        return;
    }
    IGUISkin* skin = m_Environment->getSkin();
    if (skin == nullptr) {
        return;
    }
    IGUIFont* font = skin->getFont(IGUISkin::kDefaultFont);
    if (font == nullptr) {
        return;
    }
    const core::recti* clip = m_Clip ? &m_ClipRect : nullptr;
    skin->draw3DSunkenPane(this, skin->getColor(IGUISkin::kHighlightColor), true, m_DrawBack, m_AbsoluteRect, clip);

    const bool vertical = m_VerticalScrollBar && m_VerticalScrollBar->isVisible();
    const bool horizontal = m_HorizontalScrollBar && m_HorizontalScrollBar->isVisible();
    const s32 barWidth = skin->getSize(IGUISkin::kScrollBarWidth);
    core::recti tableRect = m_AbsoluteRect;
    tableRect.UpperLeftCorner.X += 1;
    tableRect.UpperLeftCorner.Y += 1;
    if (vertical) {
        tableRect.LowerRightCorner.X -= barWidth;
    }
    if (horizontal) {
        tableRect.LowerRightCorner.Y -= barWidth;
    }
    const s32 headerBottom = tableRect.UpperLeftCorner.Y + m_ItemHeight;
    // The rows get a clip that starts below the header, so a row scrolled halfway out cannot paint
    // over it.
    core::recti clientClip = tableRect;
    clientClip.UpperLeftCorner.Y = headerBottom + 1;
    if (clip != nullptr) {
        clientClip.clipAgainst(*clip);
    }

    const s32 hpos = horizontal ? m_HorizontalScrollBar->getPos() : 0;
    const s32 vpos = vertical ? m_VerticalScrollBar->getPos() : 0;
    const video::SColor lineColor = skin->getColor(IGUISkin::kShadowColor);
    const video::SColor highlight = skin->getColor(IGUISkin::kHighlightBackgroundColor);
    const video::SColor highlightText = skin->getColor(IGUISkin::kHighlightTextColor);
    const video::SColor disabledText = skin->getColor(IGUISkin::kDisabledTextColor);

    // Rows wholly above the table are skipped by arithmetic, and the walk
    // stops below it: drawing costs the rows in view, however many there are.
    const s32 firstTop = headerBottom + 1 - vpos;
    size_t first = 0;
    if (m_ItemHeight > 0 && firstTop + m_ItemHeight < m_AbsoluteRect.UpperLeftCorner.Y) {
        // With the table's top at 50, the header's end at 71, rows of 20 and a scroll of 200,
        // firstTop is -128 and the walk starts at 158 / 20 = 7.
        first = static_cast<size_t>((m_AbsoluteRect.UpperLeftCorner.Y - firstTop - m_ItemHeight) / m_ItemHeight);
    }
    const s32 top = firstTop + static_cast<s32>(first) * m_ItemHeight;
    core::recti rowRect(tableRect.UpperLeftCorner.X - hpos, top, tableRect.UpperLeftCorner.X + m_ContentWidth - hpos,
                        top + m_ItemHeight);
    for (size_t i = first; i < m_Rows.size(); ++i, rowRect += core::vector2di(0, m_ItemHeight)) {
        if (rowRect.UpperLeftCorner.Y > m_AbsoluteRect.LowerRightCorner.Y) {
            break;
        }
        // The division rounds down, so the walk can begin with a row still out of sight: row 7 in
        // the example ends at 32, above the table's top at 50.
        if (rowRect.LowerRightCorner.Y < m_AbsoluteRect.UpperLeftCorner.Y) {
            continue;
        }
        const bool selected = static_cast<s32>(i) == m_Selected;
        if ((m_DrawFlags & ETDF_ROW_LINES) != 0) {
            const core::recti line(rowRect.UpperLeftCorner.X, rowRect.LowerRightCorner.Y - 1,
                                   rowRect.LowerRightCorner.X, rowRect.LowerRightCorner.Y);
            skin->draw2DRectangle(this, lineColor, line, &clientClip);
        }
        if (selected && (m_DrawFlags & ETDF_SELECTED_ROW) != 0) {
            skin->draw2DRectangle(this, highlight, rowRect, &clientClip);
        }
        core::recti textRect = rowRect;
        s32 pos = rowRect.UpperLeftCorner.X;
        for (size_t j = 0; j < m_Columns.size(); ++j) {
            const s32 end = pos + static_cast<s32>(m_Columns[j].Width);
            textRect.UpperLeftCorner.X = pos + m_CellWidthPadding;
            textRect.LowerRightCorner.X = end - m_CellWidthPadding;
            const Cell& c = m_Rows[i].Items[j];
            // A disabled table greys all its texts, selected or not. Otherwise the highlight
            // colour goes before the cell's own.
            const video::SColor color = !isEnabled() ? disabledText : selected ? highlightText : c.Color;
            font->draw(c.BrokenText.c_str(), textRect, color, false, true, &clientClip);
            pos = end;
        }
    }

    const video::SColor headerText =
        skin->getColor(isEnabled() ? IGUISkin::kButtonTextColor : IGUISkin::kDisabledTextColor);
    // The header is drawn after the rows and clipped to the table's own area, since it lies
    // outside the clip used for the rows. It scrolls sideways with them but not up or down.
    s32 pos = firstColumnStart();
    for (size_t j = 0; j < m_Columns.size(); ++j) {
        const s32 end = pos + static_cast<s32>(m_Columns[j].Width);
        const core::recti columnRect(pos, tableRect.UpperLeftCorner.Y, end, headerBottom);
        skin->draw3DButtonPaneStandard(this, columnRect, &tableRect);
        if ((m_DrawFlags & ETDF_COLUMN_LINES) != 0) {
            const core::recti line(pos, clientClip.UpperLeftCorner.Y, pos + 1, clientClip.LowerRightCorner.Y);
            skin->draw2DRectangle(this, lineColor, line, &tableRect);
        }
        if (m_ColumnSelection && static_cast<s32>(j) == m_SelectedColumn) {
            const core::recti full(pos, tableRect.UpperLeftCorner.Y, end, tableRect.LowerRightCorner.Y);
            skin->draw2DRectangle(this, highlight, full, &tableRect);
        }
        const core::recti nameRect(pos + m_CellWidthPadding, tableRect.UpperLeftCorner.Y, end, headerBottom);
        font->draw(m_Columns[j].Name.c_str(), nameRect, headerText, false, true, &tableRect);
        if (static_cast<s32>(j) == m_ActiveColumn) {
            // Only an ascending order shows the upward mark; all others show the downward one.
            const int icon = m_CurrentOrdering == EGOM_ASCENDING ? IGUISkin::kIconCursorUp : IGUISkin::kIconCursorDown;
            // With a column ending at X = 200 and a padding of 5, the mark is placed at 190.
            skin->drawIcon(this, icon,
                           core::vector2di(end - m_CellWidthPadding - kOrderingMarkInset,
                                           tableRect.UpperLeftCorner.Y + kOrderingMarkDown),
                           0, 0, false, &tableRect);
        }
        pos = end;
    }
    // Fills the header from the last column to the right edge, so it looks unbroken when the
    // columns are narrower than the table.
    if (pos < tableRect.LowerRightCorner.X) {
        skin->draw3DButtonPaneStandard(
            this, core::recti(pos, tableRect.UpperLeftCorner.Y, tableRect.LowerRightCorner.X, headerBottom),
            &tableRect);
    }
    // The children come last, so the scroll bars lie over the table.
    IGUIElement::draw();
}

}  // namespace tessel::gui
