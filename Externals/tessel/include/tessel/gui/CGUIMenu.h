#pragma once

#include "tessel/gui/CGUIContextMenu.h"

namespace tessel::gui {

// The menu bar (type name "menu"): the context menu's items laid out in a row
// across the full width of the parent, drawn on the skin's tool-bar face, each
// opening its sub-menu below it. An item's Top holds its left edge. Unlike a
// context menu the bar stays when it loses the focus; it only closes its
// sub-menus.
class CGUIMenu : public CGUIContextMenu {
public:
    CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    bool OnEvent(const zkf::CoreEvent& event) override;
    // Keeps the bar as wide as its parent.
    void updateLayout() override;
    void draw() override;
    void layoutItems() override;
    core::recti getItemHighlightRect(u32 item, const core::recti& absoluteRect) const override;
    core::recti getItemRect(u32 item, const core::recti& absoluteRect) const override;
};

}  // namespace tessel::gui
