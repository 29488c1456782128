#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/dimension2d.h"
#include "tessel/gui/IGUIContextMenu.h"
#include "tessel/gui/IGUIFont.h"

namespace tessel::gui {

// The engine GUI's pop-up menu (type name "contextMenu"), drawn with the
// skin's menu pane and the skin's menu font. A top-level menu holds the focus
// while open and removes itself from its parent when the focus moves to an
// element outside it; sub-menus are context menus too, children of their menu
// and held by their item, and never take the focus.
class CGUIContextMenu : public IGUIContextMenu {
public:
    // One entry; a copy holds the sub-menu too.
    struct SMenuItem {
        std::wstring Text;
        bool IsSeparator = false;
        bool Enabled = true;
        bool Checked = false;
        core::dimension2di Extent{0, 0};
        // From the menu's top (in a menu bar: the item's left edge).
        s32 Top = 0;
        boost::intrusive_ptr<CGUIContextMenu> SubMenu;
        s32 CommandId = -1;
    };

    CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
                    bool getFocus = true, bool allowFocus = true);
    ~CGUIContextMenu() override;

    u32 getItemCount() const override { return static_cast<u32>(m_Items.size()); }
    u32 addItem(const wchar_t* text, s32 commandId = -1, bool enabled = true, bool hasSubMenu = false,
                bool checked = false) override;
    void addSeparator() override;
    const wchar_t* getItemText(u32 index) const override;
    void setItemText(u32 index, const wchar_t* text) override;
    bool isItemEnabled(u32 index) const override;
    void setItemEnabled(u32 index, bool enabled) override;
    void setItemChecked(u32 index, bool checked) override;
    bool isItemChecked(u32 index) const override;
    void removeItem(u32 index) override;
    void removeAllItems() override;
    s32 getSelectedItem() const override { return m_HighlightedItem; }
    s32 getItemCommandId(u32 index) const override;
    void setItemCommandId(u32 index, s32 id) override;
    boost::intrusive_ptr<IGUIContextMenu> getSubMenu(u32 index) const override;

    // Hides `menu` (not null) and makes it the item's sub-menu; it gives up
    // the focus to this menu if it held it.
    virtual void setSubMenu(u32 index, CGUIContextMenu* menu);
    // Sizes the menu to its items and places the sub-menus at their items.
    // (The element base's updateLayout is the position update.)
    virtual void layoutItems();
    // Highlights the item under `point` (absolute), looking into an open
    // sub-menu first; false when no item is there.
    virtual bool highlight(const core::vector2di& point, bool canOpenSubMenu);
    // 0 outside, 1 an item was chosen (and the parent told), 2 inside with
    // nothing choosable.
    virtual u32 clickAt(const core::vector2di& point);
    virtual core::recti getItemHighlightRect(u32 item, const core::recti& absoluteRect) const;
    virtual core::recti getItemRect(u32 item, const core::recti& absoluteRect) const;

    bool OnEvent(const zkf::CoreEvent& event) override;
    void draw() override;
    // Clears the highlight and hides the sub-menus too.
    void setVisible(bool visible) override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // Where the menu and each of its sub-menus send the chosen item instead
    // of to their parents; not held. A top-level menu sets its parent here
    // as it closes.
    void setEventTarget(IGUIElement* target);
    IGUIElement* getEventTarget() const { return m_EventTarget; }
    bool isSubMenuOpen() const;
    void closeSubMenus();

    const std::vector<SMenuItem>& getItems() const { return m_Items; }
    const core::vector2di& getPosition() const { return m_Pos; }
    u32 getLastChangeTime() const { return m_LastChangeTime; }
    bool mayTakeFocus() const { return m_MayTakeFocus; }

protected:
    // The open sub-menu's item, or -1.
    s32 openSubMenuItem() const;
    // Sends EGEK_MENU_ITEM_SELECTED to the event target, or to the parent.
    void sendItemSelected();

    s32 m_HighlightedItem = -1;
    std::vector<SMenuItem> m_Items;
    core::vector2di m_Pos;
    u32 m_LastChangeTime = 0;
    IGUIElement* m_EventTarget = nullptr;
    bool m_MayTakeFocus;
    boost::intrusive_ptr<IGUIFont> m_LayoutFont;
};

}  // namespace tessel::gui
