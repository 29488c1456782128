/*
 * Lays a context menu's items out side by side as a bar across the top of its parent, with their
 * sub-menus dropping down from it. layoutItems() stores each item's horizontal offset in the
 * item's Top field, and getItemHighlightRect() turns that offset into the rectangle used for
 * drawing. draw() runs the layout again when the skin's menu font has changed. OnEvent() acts on
 * focus changes, left-button releases and mouse moves, and passes what it does not consume
 * straight to IGUIElement, past CGUIContextMenu.
 */
#include "tessel/gui/CGUIMenu.h"

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// Added to each caption's width and to the font's height for the bar.
constexpr s32 kCaptionPadding = 20;
constexpr s32 kBarPadding = 5;

}  // namespace

// The base constructor is given no element type, so it is set here. Called from a constructor
// body, layoutItems() is this class's version even when a derived object is being built.
CGUIMenu::CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : CGUIContextMenu(environment, parent, id, rectangle, false, true)
{
    m_Type = EGUIET_MENU;
    setNotClipped(false);
    layoutItems();
}

// Sets the wanted right edge to the parent's width before the base layout runs, so the bar follows
// a resized parent in the same pass.
void CGUIMenu::updateLayout()
{
    if (m_Parent != nullptr) {
        m_DesiredRect.LowerRightCorner.X = m_Parent->getAbsolutePosition().getWidth();
    }
    CGUIContextMenu::updateLayout();
}

// Measures the items first, then sizes the bar, then places the sub-menus, which need both
// results. Captions 30 and 50 wide get extents of 50 and 70 and offsets of 0 and 50, so x ends at
// 120.
void CGUIMenu::layoutItems()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUIFont* font = skin != nullptr ? skin->getFont(IGUISkin::kMenuFont) : nullptr;
    // Without a font no caption can be measured, so the items keep their former extents and
    // offsets.
    if (font == nullptr) {
        if (m_Parent != nullptr && skin != nullptr) {
            m_RelativeRect = core::recti(0, 0, m_Parent->getAbsolutePosition().LowerRightCorner.X,
                                         skin->getSize(IGUISkin::kMenuHeight));
        }
        return;
    }
    const s32 barHeight = font->getDimension(L"A").Height + kBarPadding;
    s32 x = 0;
    for (SMenuItem& item : m_Items) {
        if (item.IsSeparator) {
            // A separator has no width, so the items on either side of it touch.
            item.Extent = core::dimension2di(0, barHeight);
        } else {
            item.Extent = font->getDimension(item.Text.c_str());
            item.Extent.Width += kCaptionPadding;
        }
        // Top holds the distance from the bar's left edge here, not a vertical position.
        item.Top = x;
        x += item.Extent.Width;
    }
    // Without a parent the bar is just as wide as its items together.
    const s32 width = m_Parent != nullptr ? m_Parent->getAbsolutePosition().getWidth() : x;
    setRelativePosition(core::recti(0, 0, width, barHeight));
    // Each sub-menu keeps its own width: it drops down below its item,
    // left-aligned with it.
    for (SMenuItem& item : m_Items) {
        if (item.SubMenu) {
            const core::recti& sub = item.SubMenu->getAbsolutePosition();
            item.SubMenu->setRelativePosition(
                core::recti(item.Top, barHeight, item.Top + sub.getWidth(), barHeight + sub.getHeight()));
        }
    }
}

// Adds the item's offset to the bar's left edge and spans the bar's full height. With the bar at X
// 100, an item at offset 50 and 70 wide covers 150 to 220. The index must be below m_Items.size().
core::recti CGUIMenu::getItemHighlightRect(u32 item, const core::recti& absoluteRect) const
{
    const s32 left = absoluteRect.UpperLeftCorner.X + m_Items[item].Top;
    return core::recti(left, absoluteRect.UpperLeftCorner.Y, left + m_Items[item].Extent.Width,
                       absoluteRect.LowerRightCorner.Y);
}

core::recti CGUIMenu::getItemRect(u32 item, const core::recti& absoluteRect) const
{
    return getItemHighlightRect(item, absoluteRect);
}

void CGUIMenu::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    IGUIFont* font = skin->getFont(IGUISkin::kMenuFont);
    // Comparing with the font of the last layout catches a changed skin as well as a changed font;
    // extents measured with the old font would no longer fit the captions.
    if (font != m_LayoutFont.get()) {
        m_LayoutFont = font;
        layoutItems();
    }
    skin->draw3DToolBar(this, m_AbsoluteRect, &m_ClipRect);
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const SMenuItem& item = m_Items[i];
        if (item.IsSeparator) {
            continue;
        }
        const core::recti r = getItemRect(static_cast<u32>(i), m_AbsoluteRect);
        const bool highlighted = static_cast<s32>(i) == m_HighlightedItem;
        if (highlighted && item.Enabled) {
            skin->draw3DSunkenPane(this, skin->getColor(IGUISkin::kDarkShadowColor), true, true, r, &m_ClipRect);
        }
        int colorKind = highlighted ? IGUISkin::kHighlightTextColor : IGUISkin::kButtonTextColor;
        // Disabled wins over highlighted, for the text colour as for the sunken pane.
        if (!item.Enabled) {
            colorKind = IGUISkin::kDisabledTextColor;
        }
        if (font != nullptr) {
            font->draw(item.Text.c_str(), r, skin->getColor(colorKind), true, true, &m_ClipRect);
        }
    }
    IGUIElement::draw();
}

bool CGUIMenu::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // Focus that passes to one of the bar's own children leaves the sub-menus open.
        if (gui.EventType == EGEK_FOCUS_LOST && gui.Caller == this && !isMyChild(gui.Element)) {
            closeSubMenus();
            m_HighlightedItem = -1;
        } else if (gui.EventType == EGEK_FOCUSED && gui.Caller == this && m_Parent != nullptr) {
            m_Parent->bringToFront(this);
        }
        return IGUIElement::OnEvent(event);
    }
    const bool focused = m_Environment != nullptr && m_Environment->hasFocus(this);
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_UP: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        // Choosing an item may have the parent drop the bar.
        const boost::intrusive_ptr<IGUIElement> self(this);
        const core::vector2di p(mouse.mX, mouse.mY);
        if (m_Environment != nullptr && !focused) {
            m_Environment->setFocus(self);
        }
        if (m_Parent != nullptr) {
            m_Parent->bringToFront(this);
        }
        // Read before highlight() runs, so that closing depends on the state at the click and not
        // on what highlight() leaves behind.
        bool shouldClose = isSubMenuOpen();
        if (!m_ClipRect.isPointInside(p)) {
            shouldClose = false;
            const u32 answer = clickAt(p);
            // The focus is asked for again because `focused` dates from before the setFocus()
            // above.
            if (answer != 2 && m_Environment != nullptr && m_Environment->hasFocus(this)) {
                m_Environment->removeFocus(self);
            }
        }
        highlight(p, true);
        if (shouldClose) {
            closeSubMenus();
        }
        return true;
    }
    case zkf::IET_MOUSE_MOVED: {
        // Without the focus the move is consumed but changes no highlight.
        if (!focused) {
            return true;
        }
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        highlight(core::vector2di(mouse.mX, mouse.mY), isSubMenuOpen());
        return true;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

}  // namespace tessel::gui
