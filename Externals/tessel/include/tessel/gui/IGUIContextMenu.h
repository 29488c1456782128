#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElement.h"

namespace tessel::gui {

// A pop-up menu (a menu bar is one too): a list of items, separators, check
// marks and cascading sub-menus. The chosen item reaches the parent as
// EGEK_MENU_ITEM_SELECTED; the receiver reads it through getSelectedItem and
// getItemCommandId.
class IGUIContextMenu : public IGUIElement {
public:
    using IGUIElement::IGUIElement;

    virtual u32 getItemCount() const = 0;
    // A null text makes a separator. Answers the new item's index.
    virtual u32 addItem(const wchar_t* text, s32 commandId = -1, bool enabled = true, bool hasSubMenu = false,
                        bool checked = false) = 0;
    virtual void addSeparator() = 0;
    // Null out of range.
    virtual const wchar_t* getItemText(u32 index) const = 0;
    virtual void setItemText(u32 index, const wchar_t* text) = 0;
    virtual bool isItemEnabled(u32 index) const = 0;
    virtual void setItemEnabled(u32 index, bool enabled) = 0;
    virtual void setItemChecked(u32 index, bool checked) = 0;
    virtual bool isItemChecked(u32 index) const = 0;
    virtual void removeItem(u32 index) = 0;
    virtual void removeAllItems() = 0;
    // The highlighted item, -1 for none.
    virtual s32 getSelectedItem() const = 0;
    // -1 out of range.
    virtual s32 getItemCommandId(u32 index) const = 0;
    virtual void setItemCommandId(u32 index, s32 id) = 0;
    // Null out of range or when the item has none.
    virtual boost::intrusive_ptr<IGUIContextMenu> getSubMenu(u32 index) const = 0;
};

}  // namespace tessel::gui
