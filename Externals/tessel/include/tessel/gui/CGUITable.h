#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUITable.h"

namespace tessel::gui {

class IGUIFont;
class IGUIScrollBar;

// The engine GUI's table. Rows and the header share one item height, the
// skin's font 0 height of "A" plus the cell height margin twice. Cells show
// their text cut to the column with "..." where it does not fit. A click on
// a header activates the column (and may order the rows); a press within
// three pixels of a header's right border and a drag resize the column.
// Main thread only.
class CGUITable : public IGUITable {
public:
    struct Column {
        std::wstring Name;
        video::SColor TextColor;
        u32 Width = 0;
        s32 OrderingMode = EGCO_NONE;
    };
    struct Cell {
        std::wstring Text;
        // The text as drawn, fitted to the column.
        std::wstring BrokenText;
        video::SColor Color;
        void* Data = nullptr;
    };
    struct Row {
        std::vector<Cell> Items;
    };

    // The two scroll bars are made here through the environment, as hidden
    // internal parts.
    CGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle, bool clip = true,
              bool drawBackground = false, bool moveOverSelect = false);
    ~CGUITable() override;

    void addColumn(const wchar_t* caption, s32 columnIndex = -1) override;
    void removeColumn(u32 columnIndex) override;
    s32 getColumnCount() const override { return static_cast<s32>(m_Columns.size()); }
    bool setActiveColumn(s32 columnIndex, bool doOrder = false) override;
    s32 getActiveColumn() const override { return m_ActiveColumn; }
    s32 getActiveColumnOrdering() const override { return m_CurrentOrdering; }
    void setColumnWidth(u32 columnIndex, u32 width) override;
    void setResizableColumns(bool resizable) override { m_ResizableColumns = resizable; }
    bool hasResizableColumns() const override { return m_ResizableColumns; }
    void setColumnOrdering(u32 columnIndex, EColumnOrderingMode mode) override;
    s32 getSelected() const override { return m_Selected; }
    s32 getSelectedColumn() const override { return m_SelectedColumn; }
    s32 getRowCount() const override { return static_cast<s32>(m_Rows.size()); }
    void addRow(u32 rowIndex) override;
    void removeRow(u32 rowIndex) override;
    void clearRows() override;
    void swapRows(u32 rowIndexA, u32 rowIndexB) override;
    void orderRows(s32 columnIndex = -1, ECurrentOrdering ordering = EGOM_NONE) override;
    // Nothing without a skin or above the rows' top; a row past the last,
    // or a point above the first, gives -1; the column is the one whose span
    // holds x, and is left as it was when none does.
    void getItemAt(s32 x, s32 y, s32& row, s32& column) const override;
    void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text, video::SColor color) override;
    void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text) override;
    void setCellData(u32 rowIndex, u32 columnIndex, void* data) override;
    void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) override;
    const wchar_t* getCellText(u32 rowIndex, u32 columnIndex) const override;
    void* getCellData(u32 rowIndex, u32 columnIndex) const override;
    void clear() override;
    void setDrawFlags(s32 flags) override { m_DrawFlags = flags; }
    s32 getDrawFlags() const override { return m_DrawFlags; }
    void setColumnSelection(bool enabled) override { m_ColumnSelection = enabled; }
    bool isColumnSelection() const override { return m_ColumnSelection; }
    void refreshControls() override;
    void checkScrollbars() override;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Names and texts are read as wide text, as they are written.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // The sum of the column widths, and the rows' height.
    void recalculateWidths();
    void recalculateHeights();
    void syncScrollBars() { recalculateHeights(); }

    // The mouse steps under the names later code is written against.
    bool beginColumnResize(s32 x, s32 y) { return dragColumnStart(x, y); }
    bool updateColumnResize(s32 x)
    {
        dragColumnUpdate(x);
        return false;
    }
    bool pickHeaderColumn(s32 x, s32 y) { return selectColumnHeader(x, y); }
    void selectAtY(s32 y, bool onlyHover) { selectNew(y, onlyHover); }

    IGUIScrollBar* getVerticalScrollBar() const { return m_VerticalScrollBar.get(); }
    IGUIScrollBar* getHorizontalScrollBar() const { return m_HorizontalScrollBar.get(); }
    s32 getItemHeight() const { return m_ItemHeight; }
    s32 getTotalItemHeight() const { return m_ContentHeight; }
    s32 getTotalItemWidth() const { return m_ContentWidth; }
    // -1 while no column is being resized.
    s32 getResizedColumn() const { return m_ResizingColumn; }
    const Column& getColumn(u32 columnIndex) const { return m_Columns.at(columnIndex); }
    // The text a cell shows; null out of range.
    const wchar_t* getCellDisplayText(u32 rowIndex, u32 columnIndex) const;

private:
    // Where the first column starts on screen, after horizontal scrolling.
    s32 firstColumnStart() const;
    // The column whose span holds x, searched from the first; -1 for none.
    s32 columnAt(s32 x) const;
    bool dragColumnStart(s32 x, s32 y);
    void dragColumnUpdate(s32 x);
    bool selectColumnHeader(s32 x, s32 y);
    void selectNew(s32 y, bool onlyHover);
    void selectColumn(s32 x, bool onlyHover);
    // A press or release inside a visible scroll bar goes to it first.
    bool passToScrollBar(const zkf::CoreEvent& event, const core::vector2di& point);
    // `text` as it fits in a column `width` wide; `out` stays as it was
    // without a font or a skin.
    void breakText(const std::wstring& text, std::wstring& out, u32 width) const;
    Cell* cell(u32 rowIndex, u32 columnIndex);
    const Cell* cell(u32 rowIndex, u32 columnIndex) const;

    std::vector<Column> m_Columns;
    std::vector<Row> m_Rows;
    boost::intrusive_ptr<IGUIFont> m_Font;
    boost::intrusive_ptr<IGUIScrollBar> m_VerticalScrollBar;
    boost::intrusive_ptr<IGUIScrollBar> m_HorizontalScrollBar;
    bool m_Clip;
    bool m_DrawBack;
    bool m_MoveOverSelect;
    bool m_Selecting = false;
    s32 m_ResizingColumn = -1;
    s32 m_ResizeStartX = 0;
    bool m_ResizableColumns = true;
    bool m_ColumnSelection = false;
    s32 m_ItemHeight = 0;
    s32 m_ContentHeight = 0;
    s32 m_ContentWidth = 0;
    s32 m_Selected = -1;
    s32 m_SelectedColumn = -1;
    s32 m_CellHeightPadding = 2;
    s32 m_CellWidthPadding = 5;
    s32 m_ActiveColumn = -1;
    s32 m_CurrentOrdering = EGOM_NONE;
    s32 m_DrawFlags = ETDF_ROW_LINES | ETDF_COLUMN_LINES | ETDF_SELECTED_ROW;
};

}  // namespace tessel::gui
