#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::gui {

// How a click on a column's header orders the rows.
enum EColumnOrderingMode : int {
    EGCO_NONE = 0,
    // The parent hears GUI_TABLE_HEADER_CHANGED and orders the rows itself.
    EGCO_CUSTOM = 1,
    EGCO_ASCENDING = 2,
    EGCO_DESCENDING = 3,
    // Ascending, then descending on the next click, and so on.
    EGCO_FLIP_ASCENDING_DESCENDING = 4,
    EGCO_COUNT
};

// The order the rows are in by the active column.
enum ECurrentOrdering : int { EGOM_NONE = 0, EGOM_ASCENDING = 1, EGOM_DESCENDING = 2, EGOM_COUNT };

// What a table draws besides its texts.
enum E_TABLE_DRAW_FLAG : int {
    // A line under every row.
    ETDF_ROW_LINES = 1,
    // A line at the left edge of every column.
    ETDF_COLUMN_LINES = 2,
    // The selected row filled with the skin's highlight colour.
    ETDF_SELECTED_ROW = 4,
};

// The attribute names of the two enumerations, null-terminated.
inline constexpr const char* GUIColumnOrderingModeNames[] = {"none",    "custom",         "ascend",
                                                             "descend", "ascend_descend", nullptr};
inline constexpr const char* GUICurrentOrderingNames[] = {"none", "ascending", "descending", nullptr};
inline const char* const* getColumnOrderingModeNames()
{
    return GUIColumnOrderingModeNames;
}
inline const char* const* getCurrentOrderingNames()
{
    return GUICurrentOrderingNames;
}

// A table of text cells under a header of named columns, with a vertical
// and a horizontal scroll bar that appear when the content does not fit.
// The parent hears GUI_TABLE_CHANGED and GUI_TABLE_SELECTED_AGAIN when the
// user picks a row (or a column), and GUI_TABLE_HEADER_CHANGED when a header
// becomes active.
class IGUITable : public IGUIElement {
public:
    IGUITable(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_TABLE, environment, parent, id, rectangle)
    {
    }

    // A negative index, or one not below the count, appends the column.
    virtual void addColumn(const wchar_t* caption, s32 columnIndex = -1) = 0;
    // The active column moves to the first one when it was this one or
    // after it; none is active when no column is left.
    virtual void removeColumn(u32 columnIndex) = 0;
    virtual s32 getColumnCount() const = 0;
    // With `doOrder` the column's ordering mode orders the rows. False, and
    // nothing changes, for a column out of range.
    virtual bool setActiveColumn(s32 columnIndex, bool doOrder = false) = 0;
    virtual s32 getActiveColumn() const = 0;
    // ECurrentOrdering of the active column.
    virtual s32 getActiveColumnOrdering() const = 0;
    // At least the width of the column's name plus the cell margins.
    virtual void setColumnWidth(u32 columnIndex, u32 width) = 0;
    virtual void setResizableColumns(bool resizable) = 0;
    virtual bool hasResizableColumns() const = 0;
    virtual void setColumnOrdering(u32 columnIndex, EColumnOrderingMode mode) = 0;
    // -1 for none.
    virtual s32 getSelected() const = 0;
    virtual s32 getSelectedColumn() const = 0;
    virtual s32 getRowCount() const = 0;
    // The row count appends, a smaller index inserts, a larger one does
    // nothing.
    virtual void addRow(u32 rowIndex) = 0;
    // A selection past the new last row moves onto it.
    virtual void removeRow(u32 rowIndex) = 0;
    // The selection index is kept; the view goes back to the top.
    virtual void clearRows() = 0;
    // The selection moves with its row.
    virtual void swapRows(u32 rowIndexA, u32 rowIndexB) = 0;
    // Sorts the rows stably by the texts of the column (-1: the active one).
    virtual void orderRows(s32 columnIndex = -1, ECurrentOrdering ordering = EGOM_NONE) = 0;
    // The row and column under an absolute point; see the implementation
    // for what is left untouched.
    virtual void getItemAt(s32 x, s32 y, s32& row, s32& column) const = 0;
    virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text, video::SColor color) = 0;
    // In the skin's button text colour.
    virtual void setCellText(u32 rowIndex, u32 columnIndex, const wchar_t* text) = 0;
    // The caller's value; the table never owns it.
    virtual void setCellData(u32 rowIndex, u32 columnIndex, void* data) = 0;
    virtual void setCellColor(u32 rowIndex, u32 columnIndex, video::SColor color) = 0;
    // Null out of range.
    virtual const wchar_t* getCellText(u32 rowIndex, u32 columnIndex) const = 0;
    virtual void* getCellData(u32 rowIndex, u32 columnIndex) const = 0;
    // Rows and columns go; the selection and active column indices stay.
    virtual void clear() = 0;
    // E_TABLE_DRAW_FLAG bits.
    virtual void setDrawFlags(s32 flags) = 0;
    virtual s32 getDrawFlags() const = 0;
    virtual void setColumnSelection(bool enabled) = 0;
    virtual bool isColumnSelection() const = 0;
    // Lays the table out again, with its scroll bars.
    virtual void refreshControls() = 0;
    // Shows, hides and sizes the scroll bars for the content.
    virtual void checkScrollbars() = 0;

    // The names later code is written against, each the operation above.
    void getCellAt(s32 x, s32 y, s32& row, s32& column) const { getItemAt(x, y, row, column); }
    bool isColumnSelectionEnabled() const { return isColumnSelection(); }
    void rebuildLayout() { refreshControls(); }
    void layoutScrollBars() { checkScrollbars(); }
};

}  // namespace tessel::gui
