/*
 * Lays out, draws and runs a pop-up menu whose items may open nested menus of the same class.
 * Mouse events reach the menu with the focus, which passes the point down the chain of open
 * sub-menus first and tests its own items after that. Moving the mouse sets the highlighted item,
 * and a click acts on that highlight. The chosen item is reported to the event target if one is
 * set, otherwise to the parent. Each change to the items or their texts runs layoutItems, since
 * drawing and hit tests rely on the positions it stores.
 */
#include "tessel/gui/CGUIContextMenu.h"

#include <string>

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The room around the items and the smallest menu.
constexpr s32 kMinWidth = 100;
constexpr s32 kTopSpace = 3;
constexpr s32 kBottomSpace = 5;
constexpr s32 kMinHeight = 10;
constexpr s32 kSeparatorHeight = 10;
// Room for the check mark in front of the text and the arrow behind it.
constexpr s32 kTextIndent = 20;
constexpr s32 kItemPadding = 40;
constexpr s32 kIconBox = 15;
// Sub-menus overlap their menu by this much.
constexpr s32 kSubMenuOverlap = 5;
constexpr s32 kPaneInset = 5;

std::string indexed(const char* word, size_t i)
{
    // Builds the stored name of an item's value: Text and 3 give Text3.
    return word + std::to_string(i);
}

}  // namespace

CGUIContextMenu::CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                                 const core::recti& rectangle, bool getFocus, bool allowFocus)
    : IGUIContextMenu(EGUIET_CONTEXT_MENU, environment, parent, id, rectangle),
      m_Pos(rectangle.UpperLeftCorner),
      m_MayTakeFocus(allowFocus)
{
    // Keeps the corner of the given rectangle but replaces its size, as soon as the skin has a
    // menu font.
    layoutItems();
    if (getFocus && environment != nullptr) {
        environment->setFocus(this);
    }
    setNotClipped(true);
}

CGUIContextMenu::~CGUIContextMenu() = default;

// Null text makes a separator, while an empty string makes an ordinary item without words. Returns
// the index of the new item, which shifts if an earlier one is removed.
u32 CGUIContextMenu::addItem(const wchar_t* text, s32 commandId, bool enabled, bool hasSubMenu, bool checked)
{
    SMenuItem item;
    item.Text = text != nullptr ? text : L"";
    item.IsSeparator = text == nullptr;
    item.Enabled = enabled;
    item.Checked = checked;
    item.CommandId = commandId;
    // A separator is never chosen nor opened, so it gets no sub-menu.
    if (hasSubMenu && !item.IsSeparator) {
        // The sub-menu is a child of this menu, so its place is relative to it. The 100 by 100
        // rectangle is a start value that the layout replaces. It may not take the focus, so the
        // outermost menu keeps receiving the mouse.
        item.SubMenu = new CGUIContextMenu(m_Environment, this, commandId, core::recti(0, 0, 100, 100), false, false);
        item.SubMenu->setVisible(false);
    }
    m_Items.push_back(std::move(item));
    // Has to follow the push, because it also places the sub-menu beside its item.
    layoutItems();
    return static_cast<u32>(m_Items.size() - 1);
}

void CGUIContextMenu::addSeparator()
{
    addItem(nullptr, -1, true, false, false);
}

const wchar_t* CGUIContextMenu::getItemText(u32 index) const
{
    return index < m_Items.size() ? m_Items[index].Text.c_str() : nullptr;
}

void CGUIContextMenu::setItemText(u32 index, const wchar_t* text)
{
    if (index >= m_Items.size()) {
        return;
    }
    // Null empties the text here but does not turn the item into a separator, unlike in addItem.
    m_Items[index].Text = text != nullptr ? text : L"";
    layoutItems();
}

bool CGUIContextMenu::isItemEnabled(u32 index) const
{
    return index < m_Items.size() && m_Items[index].Enabled;
}

void CGUIContextMenu::setItemEnabled(u32 index, bool enabled)
{
    if (index < m_Items.size()) {
        m_Items[index].Enabled = enabled;
    }
}

void CGUIContextMenu::setItemChecked(u32 index, bool checked)
{
    if (index < m_Items.size()) {
        m_Items[index].Checked = checked;
    }
}

bool CGUIContextMenu::isItemChecked(u32 index) const
{
    return index < m_Items.size() && m_Items[index].Checked;
}

void CGUIContextMenu::removeItem(u32 index)
{
    if (index >= m_Items.size()) {
        return;
    }
    m_Items.erase(m_Items.begin() + index);
    layoutItems();
}

void CGUIContextMenu::removeAllItems()
{
    m_Items.clear();
    layoutItems();
}

s32 CGUIContextMenu::getItemCommandId(u32 index) const
{
    return index < m_Items.size() ? m_Items[index].CommandId : -1;
}

void CGUIContextMenu::setItemCommandId(u32 index, s32 id)
{
    if (index < m_Items.size()) {
        m_Items[index].CommandId = id;
    }
}

boost::intrusive_ptr<IGUIContextMenu> CGUIContextMenu::getSubMenu(u32 index) const
{
    return index < m_Items.size() ? m_Items[index].SubMenu : nullptr;
}

// Hangs an existing menu under an item and replaces the one held there before. The menu's parent
// is not changed, and the layout places it relative to that parent, so it should already be a
// child of this menu. An index out of range or a null menu is ignored.
void CGUIContextMenu::setSubMenu(u32 index, CGUIContextMenu* menu)
{
    if (index >= m_Items.size() || menu == nullptr) {
        return;
    }
    m_Items[index].SubMenu = menu;
    menu->setVisible(false);
    // From now on it acts as a sub-menu: losing the focus no longer removes it, and a focus it
    // holds at this moment passes to this menu.
    menu->m_MayTakeFocus = false;
    if (m_Environment != nullptr && m_Environment->hasFocus(menu)) {
        m_Environment->setFocus(this);
    }
    layoutItems();
}

// Stacks the items from top to bottom, storing each one's Top relative to the menu, then sizes the
// menu and moves the sub-menus. Without a font it returns with the old positions; draw calls it
// again once the font differs from the last one used.
void CGUIContextMenu::layoutItems()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUIFont* font = skin != nullptr ? skin->getFont(IGUISkin::kMenuFont) : nullptr;
    if (font == nullptr) {
        return;
    }
    s32 width = kMinWidth;
    s32 y = kTopSpace;
    for (SMenuItem& item : m_Items) {
        if (item.IsSeparator) {
            item.Extent = core::dimension2di(kMinWidth, kSeparatorHeight);
        } else {
            item.Extent = font->getDimension(item.Text.c_str());
            // A text 80 pixels wide needs 120, which widens the menu; one of 50 needs 90 and
            // leaves it at the minimum of 100.
            item.Extent.Width += kItemPadding;
            width = std::max(width, item.Extent.Width);
        }
        item.Top = y;
        y += item.Extent.Height;
    }
    // With a 12 pixel font, an item, a separator and an item get Top 3, 15 and 25, y ends at 37
    // and the height is 42. An empty menu would come to 8 and is raised to 10.
    const s32 height = std::max(y + kBottomSpace, kMinHeight);
    const core::vector2di corner = m_RelativeRect.UpperLeftCorner;
    setRelativePosition(core::recti(corner.X, corner.Y, corner.X + width, corner.Y + height));
    for (SMenuItem& item : m_Items) {
        if (item.SubMenu) {
            const core::recti& sub = item.SubMenu->getAbsolutePosition();
            // In a menu 100 wide the sub-menu starts at x 95, so the mouse can cross into it
            // without leaving a gap. Only its size is taken from the absolute rectangle; the
            // position is worked out anew.
            const s32 left = width - kSubMenuOverlap;
            item.SubMenu->setRelativePosition(
                core::recti(left, item.Top, left + sub.getWidth(), item.Top + sub.getHeight()));
        }
    }
}

// Finds the first item with a visible sub-menu. highlight keeps at most one open by hiding the
// others, so the first is enough.
s32 CGUIContextMenu::openSubMenuItem() const
{
    for (size_t i = 0; i < m_Items.size(); ++i) {
        if (m_Items[i].SubMenu && m_Items[i].SubMenu->isVisible()) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// Moves the highlight to the item under the point, opens its sub-menu if allowed and closes the
// others. Returns whether this menu or an open sub-menu has an item there.
bool CGUIContextMenu::highlight(const core::vector2di& point, bool canOpenSubMenu)
{
    const s32 open = openSubMenuItem();
    // The open sub-menu is asked first because it overlaps this menu: in the shared strip its item
    // wins. The item it belongs to stays highlighted here, so the whole path is lit.
    if (open >= 0 && m_Items[open].SubMenu->highlight(point, canOpenSubMenu)) {
        m_HighlightedItem = open;
        m_LastChangeTime = os::Timer::getTime();
        return true;
    }
    for (size_t i = 0; i < m_Items.size(); ++i) {
        if (!getItemHighlightRect(static_cast<u32>(i), m_AbsoluteRect).isPointInside(point)) {
            continue;
        }
        m_HighlightedItem = static_cast<s32>(i);
        m_LastChangeTime = os::Timer::getTime();
        for (size_t j = 0; j < m_Items.size(); ++j) {
            if (!m_Items[j].SubMenu) {
                continue;
            }
            if (j == i) {
                if (canOpenSubMenu) {
                    m_Items[j].SubMenu->setVisible(true);
                }
            } else {
                // Hiding a sub-menu also hides the ones nested in it, through setVisible.
                m_Items[j].SubMenu->setVisible(false);
            }
        }
        return true;
    }
    // Off the items, the highlight falls back to the item with the open sub-menu, or to -1 if none
    // is open.
    m_HighlightedItem = open;
    return false;
}

// Answers 0 if the click hit nothing, 1 if an item was chosen, and 2 if it hit an item that can't
// be chosen. OnEvent keeps the focus on 2, so clicking a separator, a disabled item or one with a
// sub-menu leaves the menu open.
u32 CGUIContextMenu::clickAt(const core::vector2di& point)
{
    const s32 open = openSubMenuItem();
    if (open >= 0) {
        const u32 answer = m_Items[open].SubMenu->clickAt(point);
        if (answer != 0) {
            return answer;
        }
    }
    // Reached when no sub-menu took the click. The item is the highlighted one, not looked up from
    // the point; the upper bound catches an index that removed items have left too large.
    if (!isPointInside(point) || m_HighlightedItem < 0 || m_HighlightedItem >= static_cast<s32>(m_Items.size())) {
        return 0;
    }
    const SMenuItem& item = m_Items[m_HighlightedItem];
    if (!item.Enabled || item.IsSeparator || item.SubMenu) {
        return 2;
    }
    sendItemSelected();
    return 1;
}

void CGUIContextMenu::sendItemSelected()
{
    // Once a menu closed itself, its sub-menus (still its children) report
    // straight to the element it was opened over.
    IGUIElement* target = m_EventTarget != nullptr ? m_EventTarget : m_Parent;
    if (target == nullptr) {
        return;
    }
    GUIEvent event;
    // The caller is the menu that holds the item, which may be a sub-menu, not the outermost one.
    event.Caller = this;
    event.EventType = EGEK_MENU_ITEM_SELECTED;
    target->OnEvent(event);
}

// Turns an item's stored place into a screen strip over the full menu width: Top 15 in a menu at y
// 200 starts at 215. The index is not checked here, so callers must pass a valid one.
core::recti CGUIContextMenu::getItemHighlightRect(u32 item, const core::recti& absoluteRect) const
{
    core::recti r = absoluteRect;
    r.UpperLeftCorner.Y += m_Items[item].Top;
    r.LowerRightCorner.Y = r.UpperLeftCorner.Y + m_Items[item].Extent.Height;
    return r;
}

core::recti CGUIContextMenu::getItemRect(u32 item, const core::recti& absoluteRect) const
{
    core::recti r = getItemHighlightRect(item, absoluteRect);
    // The 20 pixels cut off on the left leave space for the check mark, which draw puts in the 15
    // pixels just before the text.
    r.UpperLeftCorner.X += kTextIndent;
    return r;
}

bool CGUIContextMenu::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        if (gui.EventType == EGEK_FOCUS_LOST && gui.Caller == this) {
            // Focus passing to an element inside the menu does not close it. Nor does a sub-menu
            // remove itself, as its m_MayTakeFocus is false.
            if (!isAncestorOf(gui.Element) && m_MayTakeFocus) {
                // The parent may hold the last reference: removing the menu
                // must not free it while this handler still runs.
                const boost::intrusive_ptr<IGUIElement> self(this);
                // Must come before remove: the sub-menus get the target too, so an item chosen in
                // one of them can still be reported after this menu has left its parent.
                setEventTarget(m_Parent);
                remove();
                return false;
            }
        } else if (gui.EventType == EGEK_FOCUSED && gui.Caller == this && !m_MayTakeFocus) {
            // A menu that may not take the focus stops its own focus event here instead of handing
            // it to the base class.
            return true;
        }
        return IGUIElement::OnEvent(event);
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_UP: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        // Choosing an item may free the menu through its parent.
        const boost::intrusive_ptr<IGUIElement> self(this);
        const u32 answer = clickAt(core::vector2di(mouse.mX, mouse.mY));
        // The item event has already gone out inside clickAt, so the focus is dropped after the
        // choice is reported. A click outside answers 0 and drops the focus as well.
        if (answer != 2 && m_Environment != nullptr && m_Environment->hasFocus(this)) {
            m_Environment->removeFocus(self);
        }
        return true;
    }
    case zkf::IET_MOUSE_BTN_DOWN:
        if (static_cast<const zkf::MouseEvent&>(event).mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        return true;
    case zkf::IET_MOUSE_MOVED: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        // Only the menu with the focus follows the mouse; sub-menus are reached from it through
        // highlight.
        if (m_Environment != nullptr && m_Environment->hasFocus(this)) {
            highlight(core::vector2di(mouse.mX, mouse.mY), true);
        }
        return true;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

void CGUIContextMenu::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    IGUIFont* font = skin->getFont(IGUISkin::kMenuFont);
    // Stored sizes depend on the font, so a new one calls for a new layout. This also covers a
    // menu built before the skin had a font.
    if (font != m_LayoutFont.get()) {
        m_LayoutFont = font;
        layoutItems();
    }
    IGUISpriteBank* sprites = skin->getSpriteBank();
    skin->draw3DMenuPane(this, m_AbsoluteRect, nullptr);
    const u32 now = os::Timer::getTime();
    const core::recti& box = m_AbsoluteRect;
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const SMenuItem& item = m_Items[i];
        if (item.IsSeparator) {
            core::recti line(box.UpperLeftCorner.X + kPaneInset, box.UpperLeftCorner.Y + item.Top + 3,
                             box.LowerRightCorner.X - kPaneInset, 0);
            line.LowerRightCorner.Y = line.UpperLeftCorner.Y + 1;
            skin->draw2DRectangle(this, skin->getColor(IGUISkin::kShadowColor), line, nullptr);
            line.UpperLeftCorner.X += 1;
            line.LowerRightCorner.X += 1;
            skin->draw2DRectangle(this, skin->getColor(IGUISkin::kHighlightColor), line, nullptr);
            continue;
        }
        const core::recti r = getItemRect(static_cast<u32>(i), box);
        const bool highlighted = static_cast<s32>(i) == m_HighlightedItem;
        // A disabled item under the mouse gets no bar, and the test below replaces its highlighted
        // text colour with the disabled one.
        if (highlighted && item.Enabled) {
            skin->draw2DRectangle(this, skin->getColor(IGUISkin::kHighlightBackgroundColor),
                                  core::recti(box.UpperLeftCorner.X + kPaneInset, r.UpperLeftCorner.Y,
                                              box.LowerRightCorner.X - kPaneInset, r.LowerRightCorner.Y),
                                  nullptr);
        }
        int colorKind = highlighted ? IGUISkin::kHighlightTextColor : IGUISkin::kButtonTextColor;
        if (!item.Enabled) {
            colorKind = IGUISkin::kDisabledTextColor;
        }
        const video::SColor color = skin->getColor(colorKind);
        if (font != nullptr) {
            font->draw(item.Text.c_str(), r, color, false, true, nullptr);
        }
        if (sprites == nullptr) {
            continue;
        }
        // Start and current time are both 0 for items not highlighted, so no time passes for their
        // icons. For the highlighted one the time counts from the last update of the highlight.
        const u32 start = highlighted ? m_LastChangeTime : 0;
        const u32 current = highlighted ? now : 0;
        const auto drawIconIn = [&](int icon, const core::recti& iconBox) {
            sprites->draw2DSprite(skin->getIcon(icon), iconBox.getCenter(), nullptr, color, start, current, highlighted,
                                  true);
        };
        if (item.SubMenu) {
            drawIconIn(IGUISkin::kIconCursorRight, core::recti(r.LowerRightCorner.X - kIconBox, r.UpperLeftCorner.Y,
                                                               r.LowerRightCorner.X, r.LowerRightCorner.Y));
        }
        if (item.Checked) {
            drawIconIn(IGUISkin::kIconCheckBoxChecked, core::recti(r.UpperLeftCorner.X - kIconBox, r.UpperLeftCorner.Y,
                                                                   r.UpperLeftCorner.X, r.LowerRightCorner.Y));
        }
    }
    // Comes last, so that open sub-menus, being children, are drawn over this menu's items.
    IGUIElement::draw();
}

// Showing and hiding both start afresh: no highlight and no open sub-menu. closeSubMenus calls
// this method on each sub-menu, so a whole nested tree closes from the top.
void CGUIContextMenu::setVisible(bool visible)
{
    m_HighlightedItem = -1;
    m_LastChangeTime = os::Timer::getTime();
    closeSubMenus();
    IGUIElement::setVisible(visible);
}

// Passes the target down through the nested menus, so an item at any depth reports to the same
// element.
void CGUIContextMenu::setEventTarget(IGUIElement* target)
{
    m_EventTarget = target;
    for (SMenuItem& item : m_Items) {
        if (item.SubMenu) {
            item.SubMenu->setEventTarget(target);
        }
    }
}

bool CGUIContextMenu::isSubMenuOpen() const
{
    return openSubMenuItem() >= 0;
}

void CGUIContextMenu::closeSubMenus()
{
    for (SMenuItem& item : m_Items) {
        if (item.SubMenu) {
            item.SubMenu->setVisible(false);
        }
    }
}

void CGUIContextMenu::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIContextMenu::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addVector2di("Position", m_Pos);
    if (m_Parent != nullptr && (m_Parent->getType() == EGUIET_CONTEXT_MENU || m_Parent->getType() == EGUIET_MENU)) {
        // The cast rests on the type test above: both types must be built on CGUIContextMenu.
        const auto* parentMenu = static_cast<const CGUIContextMenu*>(m_Parent);
        size_t parentItem = 0;
        while (parentItem < parentMenu->m_Items.size() && parentMenu->m_Items[parentItem].SubMenu.get() != this) {
            ++parentItem;
        }
        // If the parent does not hold this menu, the number written equals the parent's item
        // count, an index setSubMenu refuses when the same items are read back.
        out->addInt("ParentItem", static_cast<s32>(parentItem));
    }
    out->addInt("ItemCount", static_cast<s32>(m_Items.size()));
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const SMenuItem& item = m_Items[i];
        // Written for separators and ordinary items alike, so the reader can use this name to tell
        // whether an item exists.
        out->addBool(indexed("IsSeparator", i).c_str(), item.IsSeparator);
        if (!item.IsSeparator) {
            out->addStringW(indexed("Text", i).c_str(), item.Text.c_str());
            out->addInt(indexed("CommandID", i).c_str(), item.CommandId);
            out->addBool(indexed("Enabled", i).c_str(), item.Enabled);
        }
    }
}

void CGUIContextMenu::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIContextMenu::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    m_Pos = in->getVector2di("Position");
    // A sub-menu ties itself to its item while being read. The parent's items must therefore exist
    // by then; otherwise setSubMenu ignores the index.
    if (m_Parent != nullptr && (m_Parent->getType() == EGUIET_CONTEXT_MENU || m_Parent->getType() == EGUIET_MENU)) {
        const s32 parentItem = in->getInt("ParentItem");
        if (parentItem >= 0) {
            static_cast<CGUIContextMenu*>(m_Parent)->setSubMenu(static_cast<u32>(parentItem), this);
        }
    }
    // The items made before reading are dropped, so the stored ones replace them and do not add to
    // them.
    removeAllItems();
    const s32 count = in->getInt("ItemCount");
    for (s32 i = 0; i < count; ++i) {
        const size_t n = static_cast<size_t>(i);
        // A count beyond the items written is a damaged or hostile file:
        // the items there are kept, and no empty ones are made up.
        if (!in->existsAttribute(indexed("IsSeparator", n).c_str())) {
            os::Printer::log("Menu item count exceeds the items in the GUI file", getName(), ELL_WARNING);
            break;
        }
        if (in->getBool(indexed("IsSeparator", n).c_str())) {
            addSeparator();
        } else {
            // No sub-menu is requested here, because a stored one attaches itself through its
            // ParentItem value when it is read.
            addItem(in->getStringW(indexed("Text", n).c_str()).c_str(), in->getInt(indexed("CommandID", n).c_str()),
                    in->getBool(indexed("Enabled", n).c_str()), false, in->getBool(indexed("Checked", n).c_str()));
        }
    }
    layoutItems();
}

}  // namespace tessel::gui
