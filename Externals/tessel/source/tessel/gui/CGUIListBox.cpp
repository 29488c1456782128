/*
 * Shows a scrollable column of text items with optional icons and lets the user pick one by mouse,
 * by arrow and page keys or by typed letters. OnEvent turns input into a new m_Selected,
 * recalculateScrollPos moves the inner scroll bar to bring it into view, and the parent is told
 * through notifyParent. The bar holds the scroll position, which draw and selectAtY both read to
 * match rows with pixels. Adding or removing items calls updateItemHeight, which refreshes the
 * content height and the bar's range. An item's colours are its own overrides where set, else the
 * skin's.
 */
#include "tessel/gui/CGUIListBox.h"

#include <algorithm>
#include <cwctype>
#include <string>
#include <utility>

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIScrollBar.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUIScrollBar.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Timer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// A second click on the same item within this many milliseconds confirms
// it; typed letters this close together make one search text.
constexpr u32 kDoubleClickTime = 500;
constexpr u32 kTypeAheadPause = 500;
// Pixels a wheel unit scrolls.
constexpr s32 kListWheelStep = 10;
// Pixels added to the font height of an item, and kept left of its icon and
// text.
constexpr s32 kItemHeightMargin = 4;
constexpr s32 kItemInset = 3;
// The skin colours of icons.
constexpr int kIconColor = 19;
constexpr int kIconHighlightColor = 20;

// The skin colour each item colour falls back to, and the attribute names of
// an item's own.
constexpr int kDefaultColors[ELBCOL_COUNT] = {IGUISkin::kButtonTextColor, IGUISkin::kHighlightTextColor, kIconColor,
                                              kIconHighlightColor};
// Both name tables are indexed by E_LIST_BOX_COLOR, like kDefaultColors, so their order must
// follow that enum. The item's number is appended to the name: item 3 stores its first flag as
// "UseColText3".
constexpr const char* kUseNames[ELBCOL_COUNT] = {"UseColText", "UseColTextHl", "UseColIcon", "UseColIconHl"};
constexpr const char* kColorNames[ELBCOL_COUNT] = {"ColText", "ColTextHl", "ColIcon", "ColIconHl"};

// Whether `text` starts with `prefix`, ignoring case; a shorter text never
// does.
bool startsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    // Checked first because the loop below indexes text by the length of prefix.
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string indexed(const char* name, size_t index)
{
    return name + std::to_string(index);
}

}  // namespace

CGUIListBox::CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
                         bool clip, bool drawBackground, bool moveOverSelect)
    : IGUIListBox(environment, parent, id, rectangle), m_DrawBack(drawBackground), m_MoveOverSelect(moveOverSelect)
{
    IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    const s32 s = skin != nullptr ? skin->getSize(IGUISkin::kScrollBarWidth) : 0;
    const s32 w = rectangle.getWidth();
    const s32 h = rectangle.getHeight();
    // The bar is a child of the box and takes a strip as wide as the skin's scroll bar along the
    // right edge. Its rectangle is relative to the box, hence the width and height rather than the
    // corners of the rectangle.
    m_ScrollBar = new CGUIScrollBar(false, environment, this, 0, core::recti(w - s, 0, w, h), !clip);
    m_ScrollBar->setInternalPart(true);
    m_ScrollBar->setTabStop(false);
    // Keeps the bar at the right edge at its own width and lets it stretch with the height of the
    // box.
    m_ScrollBar->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    // Hidden until updateItemHeight finds more content than fits.
    m_ScrollBar->setVisible(false);
    m_ScrollBar->setPos(0);

    setNotClipped(!clip);
    setTabStop(true);
    setTabOrder(-1);
    updateAbsolutePosition();
    // Comes after updateAbsolutePosition because it compares the content with the height of
    // m_AbsoluteRect.
    updateItemHeight();
}

CGUIListBox::~CGUIListBox() = default;

const wchar_t* CGUIListBox::getListItem(u32 index) const
{
    // The pointer is into the item's own string, so it holds only until that item is changed,
    // moved or removed.
    return index < m_Items.size() ? m_Items[index].Text.c_str() : nullptr;
}

// Returns the index of the new item. A null text is stored as an empty one, and an icon of -1
// means none.
s32 CGUIListBox::addItem(const wchar_t* text, s32 icon)
{
    SListBoxItem item;
    item.Text = text != nullptr ? text : L"";
    item.Icon = icon;
    m_Items.push_back(std::move(item));
    updateItemHeight();
    updateIconWidth(icon);
    return static_cast<s32>(m_Items.size()) - 1;
}

void CGUIListBox::removeItem(u32 index)
{
    if (index >= m_Items.size()) {
        return;
    }
    const s32 removed = static_cast<s32>(index);
    if (removed == m_Selected) {
        // Removing the selected item leaves nothing selected; no neighbour takes its place, and
        // the parent is not told.
        m_Selected = -1;
    } else if (removed < m_Selected) {
        // Items behind the removed one move up by one, so the index follows the same item: with 5
        // selected, removing 2 makes it 4.
        --m_Selected;
        m_LastClickTime = os::Timer::getTime();
    }
    m_Items.erase(m_Items.begin() + removed);
    updateItemHeight();
}

s32 CGUIListBox::getIcon(u32 index) const
{
    return index < m_Items.size() ? m_Items[index].Icon : -1;
}

// Only stores the bank. Icon widths are measured when items are added, inserted or set, so the
// bank has to be in place before them for their icons to count in the column width.
void CGUIListBox::setSpriteBank(IGUISpriteBank* bank)
{
    m_IconSprites = bank;
}

void CGUIListBox::clear()
{
    m_Items.clear();
    // The only place where the icon column shrinks; removing or replacing a single item leaves it
    // as wide as the widest icon measured so far.
    m_IconColumnWidth = 0;
    m_Selected = -1;
    if (m_ScrollBar) {
        m_ScrollBar->setPos(0);
    }
    updateItemHeight();
}

void CGUIListBox::setSelected(s32 index)
{
    // The cast makes one comparison do for both ends: -1 becomes 4294967295, which no list
    // reaches, and so clears the selection like an index past the end. The parent is not notified
    // from here.
    m_Selected = static_cast<u32>(index) < m_Items.size() ? index : -1;
    m_LastClickTime = os::Timer::getTime();
    recalculateScrollPos();
}

void CGUIListBox::setItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind, video::SColor color)
{
    if (index >= m_Items.size() || kind < 0 || kind >= ELBCOL_COUNT) {
        return;
    }
    // The flag is kept apart from the colour, so that any colour value, fully transparent ones
    // included, can be an override.
    m_Items[index].OverrideColors[kind].Use = true;
    m_Items[index].OverrideColors[kind].Color = color;
}

void CGUIListBox::setItemOverrideColor(u32 index, video::SColor color)
{
    for (int kind = 0; kind < ELBCOL_COUNT; ++kind) {
        setItemOverrideColor(index, static_cast<E_LIST_BOX_COLOR>(kind), color);
    }
}

void CGUIListBox::clearItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind)
{
    if (index < m_Items.size() && kind >= 0 && kind < ELBCOL_COUNT) {
        // Only the flag is cleared; getItemOverrideColor still returns the old colour, so callers
        // ask hasItemOverrideColor first, as itemColor does.
        m_Items[index].OverrideColors[kind].Use = false;
    }
}

void CGUIListBox::clearItemOverrideColor(u32 index)
{
    for (int kind = 0; kind < ELBCOL_COUNT; ++kind) {
        clearItemOverrideColor(index, static_cast<E_LIST_BOX_COLOR>(kind));
    }
}

bool CGUIListBox::hasItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) const
{
    return index < m_Items.size() && kind >= 0 && kind < ELBCOL_COUNT && m_Items[index].OverrideColors[kind].Use;
}

video::SColor CGUIListBox::getItemOverrideColor(u32 index, E_LIST_BOX_COLOR kind) const
{
    if (index >= m_Items.size() || kind < 0 || kind >= ELBCOL_COUNT) {
        // A colour of 0 stands for a bad index or kind, but it can also be a real override;
        // hasItemOverrideColor tells them apart.
        return video::SColor(0);
    }
    return m_Items[index].OverrideColors[kind].Color;
}

video::SColor CGUIListBox::getItemDefaultColor(E_LIST_BOX_COLOR kind) const
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr || kind < 0 || kind >= ELBCOL_COUNT) {
        return video::SColor(0);
    }
    return skin->getColor(kDefaultColors[kind]);
}

video::SColor CGUIListBox::itemColor(u32 index, E_LIST_BOX_COLOR kind) const
{
    return hasItemOverrideColor(index, kind) ? getItemOverrideColor(index, kind) : getItemDefaultColor(kind);
}

// Replaces text and icon but keeps the override colours of the item.
void CGUIListBox::setItem(u32 index, const wchar_t* text, s32 icon)
{
    if (index >= m_Items.size()) {
        return;
    }
    m_Items[index].Text = text != nullptr ? text : L"";
    m_Items[index].Icon = icon;
    updateItemHeight();
    updateIconWidth(icon);
}

s32 CGUIListBox::insertItem(u32 index, const wchar_t* text, s32 icon)
{
    // Past the end the item is appended, so the answer is always where it
    // went.
    const size_t at = std::min<size_t>(index, m_Items.size());
    SListBoxItem item;
    item.Text = text != nullptr ? text : L"";
    item.Icon = icon;
    // The selection stays at its index and does not follow its item: with 2 selected, inserting at
    // 0 leaves 2 selected, which is now the item that was at 1.
    m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    updateItemHeight();
    updateIconWidth(icon);
    return static_cast<s32>(at);
}

void CGUIListBox::swapItems(u32 index1, u32 index2)
{
    if (index1 >= m_Items.size() || index2 >= m_Items.size()) {
        return;
    }
    // Swaps the whole items, override colours included, while m_Selected keeps its index and so
    // points at the other item afterwards.
    std::swap(m_Items[index1], m_Items[index2]);
}

void CGUIListBox::updateLayout()
{
    IGUIListBox::updateLayout();
    // A new size changes how much content fits, so the bar's range and visibility are worked out
    // again.
    updateItemHeight();
}

s32 CGUIListBox::scrollPos() const
{
    return m_ScrollBar ? m_ScrollBar->getPos() : 0;
}

// Brings the row height, the content height and the scroll bar into line with the font, the items
// and the size of the box. It is called after changes to the item count and again on each visible
// draw, which is how a new skin font is noticed.
void CGUIListBox::updateItemHeight()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin != nullptr) {
        IGUIFont* font = skin->getFont(IGUISkin::kDefaultFont);
        // The text is measured only when the font object changes, which keeps the call in draw
        // cheap. Without a font the row height becomes 0, and code that divides by it has to
        // check.
        if (font != m_Font.get()) {
            m_Font = font;
            m_ItemHeight = font != nullptr ? font->getDimension(L"A").Height + kItemHeightMargin : 0;
        }
    }
    m_ContentHeight = static_cast<s32>(m_Items.size()) * m_ItemHeight;
    if (m_ScrollBar) {
        const s32 height = m_AbsoluteRect.getHeight();
        // The last position puts the end of the content at the bottom of the box: 10 items of 20
        // pixels in a box of 150 give a maximum of 50. When everything fits the value is 0 or less
        // and the bar is hidden.
        m_ScrollBar->setMax(m_ContentHeight - height);
        m_ScrollBar->setVisible(m_ContentHeight > height);
    }
}

// Widens the shared icon column if this icon is wider than those before it. The width is taken
// from the first frame of the sprite; an icon with no bank, sprite, frame or rectangle behind it
// leaves the column alone.
void CGUIListBox::updateIconWidth(s32 icon)
{
    if (!m_IconSprites || icon < 0) {
        return;
    }
    const auto& sprites = m_IconSprites->getSprites();
    if (static_cast<size_t>(icon) >= sprites.size() || sprites[icon].Frames.empty()) {
        return;
    }
    const auto& positions = m_IconSprites->getPositions();
    const u32 rect = sprites[icon].Frames[0].rectNumber;
    if (rect < positions.size()) {
        m_IconColumnWidth = std::max(m_IconColumnWidth, positions[rect].getWidth());
    }
}

// Scrolls just far enough to show the selected item whole, and not at all if it is already in
// view. With nothing selected it aims at the end of the content. It does nothing when automatic
// scrolling is off.
void CGUIListBox::recalculateScrollPos()
{
    if (!m_AutoScroll || !m_ScrollBar) {
        return;
    }
    const s32 pos = scrollPos();
    // The top of the item measured from the top of the view; negative means that it starts above
    // the view.
    const s32 p = (m_Selected == -1 ? m_ContentHeight : m_Selected * m_ItemHeight) - pos;
    const s32 height = m_AbsoluteRect.getHeight();
    if (p < 0) {
        m_ScrollBar->setPos(pos + p);
    } else if (p > height - m_ItemHeight) {
        // Lines the item up with the bottom edge. In a box of 100 with rows of 20 at position 0,
        // item 7 has p = 140, more than 80, so the bar goes to 60 and the item fills 140 to 160 of
        // the view 60 to 160.
        m_ScrollBar->setPos(pos + p - (height - m_ItemHeight));
    }
}

void CGUIListBox::sendEvent(int kind)
{
    // Holds a reference during the call, since the parent may drop the box while it handles the
    // event.
    const boost::intrusive_ptr<IGUIElement> self(this);
    notifyParent(kind);
}

// Selects the row at a screen height and tells the parent, even when the row was selected already.
// A height above the first row or below the last picks the nearest one.
void CGUIListBox::selectAtY(s32 y, bool onlyHover)
{
    if (onlyHover) {
        return;
    }
    const u32 now = os::Timer::getTime();
    const s32 old = m_Selected;
    if (m_ItemHeight != 0) {
        // Turns the screen height into a distance from the top of the content, less one pixel for
        // the border. With the box at 100, a scroll position of 30 and rows of 20, a click at 145
        // gives 74 and so item 3. The sum is done in 64 bits so that large values do not overflow.
        const s64 offset = static_cast<s64>(scrollPos()) + y - m_AbsoluteRect.UpperLeftCorner.Y - 1;
        m_Selected = static_cast<s32>(std::clamp<s64>(offset / m_ItemHeight, -0x7FFFFFFF, 0x7FFFFFFF));
    }
    if (m_Selected < 0) {
        m_Selected = 0;
    }
    // Has to follow the lower limit: in an empty list the index is first raised to 0 and then
    // becomes -1 here, which means no selection.
    if (m_Selected >= static_cast<s32>(m_Items.size())) {
        m_Selected = static_cast<s32>(m_Items.size()) - 1;
    }
    recalculateScrollPos();
    // The parent may drop this box while it hears of the choice (a combo box
    // closes its list): the box lives until the last write below.
    const boost::intrusive_ptr<IGUIElement> self(this);
    if (m_Parent != nullptr) {
        // After a click at 1000, one on the same item at 1499 confirms it, while one at 1500
        // counts as a new choice. setSelected also writes m_LastClickTime, so a click soon after
        // it can confirm as well.
        const bool again = m_Selected == old && now < m_LastClickTime + kDoubleClickTime;
        notifyParent(again ? EGEK_LIST_BOX_SELECTED_AGAIN : EGEK_LIST_BOX_CHANGED);
    }
    m_LastClickTime = now;
}

// Searches the items for one that starts with the letters typed lately, first behind the selected
// item and then from the top. With Apple, Avocado and Banana, pressing "a" again and again goes
// from Apple to Avocado and back to Apple.
void CGUIListBox::typeAhead(wchar_t c)
{
    const u32 now = os::Timer::getTime();
    // Unsigned subtraction gives the right pause even when the millisecond clock wraps round to 0
    // between two letters.
    if (now - m_TypeAheadTime >= kTypeAheadPause) {
        // After a pause the letter starts a new search text. Below, repeating a lone letter leaves
        // the text as it is, so that it steps through the matches instead of looking for a doubled
        // letter.
        m_TypeAheadText.assign(1, c);
    } else if (!(m_TypeAheadText.size() == 1 && m_TypeAheadText[0] == c)) {
        m_TypeAheadText += c;
    }
    m_TypeAheadTime = now;

    // While a longer text is being typed, an item that still matches keeps the selection. A single
    // letter is left out of this so that it can move on to the next match.
    if (m_Selected >= 0 && m_TypeAheadText.size() > 1 &&
        startsWithNoCase(m_Items[static_cast<size_t>(m_Selected)].Text, m_TypeAheadText)) {
        return;
    }
    // No change is reported while the mouse button is held or when the box selects on mouse
    // movement; the key handling in OnEvent follows the same rule.
    const bool quiet = m_Selecting || m_MoveOverSelect;
    auto choose = [&](s32 item) {
        if (m_Parent != nullptr && item != m_Selected && !quiet) {
            sendEvent(EGEK_LIST_BOX_CHANGED);
        }
        setSelected(item);
    };
    const s32 count = static_cast<s32>(m_Items.size());
    for (s32 i = m_Selected + 1; i < count; ++i) {
        if (startsWithNoCase(m_Items[static_cast<size_t>(i)].Text, m_TypeAheadText)) {
            choose(i);
            return;
        }
    }
    // With nothing selected the first loop began at item 0 and has seen the whole list.
    if (m_Selected < 0) {
        return;
    }
    // Wraps round and ends with the selected item itself; if that is the only match, it is
    // scrolled into view without an event.
    for (s32 i = 0; i <= m_Selected && i < count; ++i) {
        if (startsWithNoCase(m_Items[static_cast<size_t>(i)].Text, m_TypeAheadText)) {
            choose(i);
            return;
        }
    }
}

// Returns true when the box has used the event. What it does not use, and everything while it is
// disabled, goes to the base class.
bool CGUIListBox::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // Moves of the box's own bar end here; draw reads the position from the bar, so nothing
        // has to be copied.
        if (gui.EventType == EGEK_SCROLL_BAR_CHANGED && gui.Caller != nullptr && gui.Caller == m_ScrollBar.get()) {
            return true;
        }
        if (gui.EventType == EGEK_FOCUS_LOST && gui.Caller == this) {
            // The release of the button may not reach a box that has lost the focus, so the press
            // is ended here.
            m_Selecting = false;
        }
        return IGUIElement::OnEvent(event);
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        if (static_cast<const zkf::MouseEvent&>(event).mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        // Pressing only marks the start of a choice; the item is picked on release, and only if
        // the pointer is then inside the box.
        m_Selecting = true;
        return true;
    }
    case zkf::IET_MOUSE_BTN_UP: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        m_Selecting = false;
        if (isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
            selectAtY(mouse.mY, false);
        }
        return true;
    }
    case zkf::IET_MOUSE_MOVED: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if ((m_Selecting || m_MoveOverSelect) && isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
            // Uses up the movement without changing the selection.
            return true;
        }
        break;
    }
    case zkf::IET_MOUSE_WHEEL: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (m_ScrollBar) {
            // Limited before the cast because converting a float outside the range of s64 is
            // undefined. Fractions of a unit are cut off, so 0.5 scrolls nothing.
            const s64 units = static_cast<s64>(std::clamp(mouse.mWheelDelta, -1.0e6f, 1.0e6f));
            // A positive delta scrolls towards the top: from 60, two units lead to 40.
            const s64 pos = static_cast<s64>(m_ScrollBar->getPos()) - units * kListWheelStep;
            m_ScrollBar->setPos(static_cast<s32>(std::clamp<s64>(pos, -0x7FFFFFFF, 0x7FFFFFFF)));
        }
        return true;
    }
    case zkf::IET_KEY_PRESSED: {
        const auto& key = static_cast<const zkf::KeyEvent&>(event);
        const s32 count = static_cast<s32>(m_Items.size());
        const s32 old = m_Selected;
        // A page is as many items as fit; with no font there are no item
        // heights to divide by, and the keys move nothing.
        const s32 page = m_ItemHeight != 0 ? m_AbsoluteRect.getHeight() / m_ItemHeight : 0;
        // Kept in 64 bits so that a step past either end cannot overflow before the limits below
        // are applied: with 10 items and a page of 5, page down from 8 gives 13 and ends at 9.
        s64 next = m_Selected;
        switch (key.mKeyCode) {
        case kKeyUp:
            next -= 1;
            break;
        case kKeyDown:
            next += 1;
            break;
        case kKeyHome:
            next = 0;
            break;
        case kKeyEnd:
            next = count - 1;
            break;
        case kKeyPageUp:
            next -= page;
            break;
        case kKeyPageDown:
            next += page;
            break;
        default:
            // Other keys that carry a character feed the search and count as used even if no item
            // matches; keys without one go to the base class.
            if (key.mCharacter != 0) {
                typeAhead(static_cast<wchar_t>(key.mCharacter));
                return true;
            }
            return IGUIElement::OnEvent(event);
        }
        if (next >= count) {
            next = count - 1;
        }
        if (next < 0) {
            next = 0;
        }
        m_Selected = static_cast<s32>(next);
        recalculateScrollPos();
        // Unlike a click, a key that leaves the selection where it was, such as up on the first
        // item, sends nothing.
        if (m_Selected != old && m_Parent != nullptr && !m_Selecting && !m_MoveOverSelect) {
            sendEvent(EGEK_LIST_BOX_CHANGED);
        }
        return true;
    }
    case zkf::IET_KEY_RELEASED: {
        const int code = static_cast<const zkf::KeyEvent&>(event).mKeyCode;
        // Enter and space confirm on release, with the same event as a double click.
        if (code == kKeyEnter || code == kKeySpace) {
            if (m_Parent != nullptr) {
                sendEvent(EGEK_LIST_BOX_SELECTED_AGAIN);
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

void CGUIListBox::draw()
{
    if (!isVisible()) {
        return;
    }
    // Done before the visibility of the bar is read below, since this call may show or hide it.
    updateItemHeight();
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin != nullptr) {
        const core::recti& a = m_AbsoluteRect;
        const s32 s = m_ScrollBar && m_ScrollBar->isVisible() ? skin->getSize(IGUISkin::kScrollBarWidth) : 0;
        const s32 p = scrollPos();
        // Rows are cut to the inside of the border and to the left of a visible bar, then to the
        // element's own clip rectangle.
        core::recti clientClip(a.UpperLeftCorner.X + 1, a.UpperLeftCorner.Y + 1, a.LowerRightCorner.X - s,
                               a.LowerRightCorner.Y - 1);
        clientClip.clipAgainst(m_ClipRect);
        skin->draw3DSunkenPane(this, skin->getColor(IGUISkin::kHighlightColor), true, m_DrawBack, a, &clientClip);

        // The selection is highlighted while the box or its bar has the focus, so that dragging
        // the bar does not make it vanish; m_ShowSelectionUnfocused keeps it at all times.
        const bool hl = m_ShowSelectionUnfocused || m_Environment->hasFocus(this) ||
                        (m_ScrollBar && m_Environment->hasFocus(m_ScrollBar.get()));
        const u32 now = os::Timer::getTime();
        // Items wholly above the box are skipped by arithmetic, and the walk
        // stops below it.
        size_t first = 0;
        // Starts one row before the first one in view. With rows of 20 and a position of 70, 70 /
        // 20 - 1 gives 2, and row 3 at 60 to 80 is the first to show. The condition keeps the
        // quotient at 1 or more, so the result cannot go below 0.
        if (m_ItemHeight > 0 && p > m_ItemHeight) {
            first = static_cast<size_t>(p / m_ItemHeight - 1);
        }
        const s32 top = a.UpperLeftCorner.Y - p + static_cast<s32>(first) * m_ItemHeight;
        core::recti itemRect(a.UpperLeftCorner.X + 1, top, a.LowerRightCorner.X - s, top + m_ItemHeight);
        // The rectangle moves on in the loop header so that the continue statements below still
        // advance it with the index.
        for (size_t i = first; i < m_Items.size(); ++i, itemRect += core::vector2di(0, m_ItemHeight)) {
            if (itemRect.UpperLeftCorner.Y > a.LowerRightCorner.Y) {
                break;
            }
            if (itemRect.LowerRightCorner.Y < a.UpperLeftCorner.Y) {
                continue;
            }
            const bool selected = static_cast<s32>(i) == m_Selected && hl;
            if (selected) {
                skin->draw2DRectangle(this, skin->getColor(IGUISkin::kHighlightBackgroundColor), itemRect, &clientClip);
            }
            // Without a font neither text nor icon is drawn, only the highlight.
            if (!m_Font) {
                continue;
            }
            const SListBoxItem& item = m_Items[i];
            core::recti textRect = itemRect;
            textRect.UpperLeftCorner.X += kItemInset;
            const u32 index = static_cast<u32>(i);
            if (m_IconSprites && item.Icon >= 0) {
                // Icons are centred in a column as wide as the widest one, so that narrow and wide
                // icons line up.
                const core::vector2di centre(textRect.UpperLeftCorner.X + m_IconColumnWidth / 2,
                                             itemRect.UpperLeftCorner.Y + itemRect.getHeight() / 2);
                if (selected) {
                    // The highlighted row passes the time of the last click as the start of the
                    // sprite's animation, so it runs from the moment of the choice.
                    m_IconSprites->draw2DSprite(static_cast<u32>(item.Icon), centre, &clientClip,
                                                itemColor(index, ELBCOL_ICON_HL), m_LastClickTime, now, false, true);
                } else {
                    // Covers a selected row that is not highlighted because the focus is
                    // elsewhere; other rows pass 0 for both times.
                    const bool isSelected = static_cast<s32>(i) == m_Selected;
                    m_IconSprites->draw2DSprite(static_cast<u32>(item.Icon), centre, &clientClip,
                                                itemColor(index, ELBCOL_ICON), 0, isSelected ? now : 0, false, true);
                }
            }
            // Added for rows without an icon too, which keeps all texts in one column: with an
            // icon column of 16, text starts 3 + 16 + 3 = 22 pixels into the row.
            textRect.UpperLeftCorner.X += m_IconColumnWidth + kItemInset;
            m_Font->draw(item.Text.c_str(), textRect, itemColor(index, selected ? ELBCOL_TEXT_HL : ELBCOL_TEXT), false,
                         true, &clientClip);
        }
    }
    IGUIElement::draw();
}

void CGUIListBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIListBox::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addBool("DrawBack", m_DrawBack);
    out->addBool("MoveOverSelect", m_MoveOverSelect);
    out->addBool("AutoScroll", m_AutoScroll);
    out->addInt("ItemCount", static_cast<s32>(m_Items.size()));
    for (size_t i = 0; i < m_Items.size(); ++i) {
        const SListBoxItem& item = m_Items[i];
        out->addStringW(indexed("text", i).c_str(), item.Text.c_str());
        for (int kind = 0; kind < ELBCOL_COUNT; ++kind) {
            out->addBool(indexed(kUseNames[kind], i).c_str(), item.OverrideColors[kind].Use);
            // A colour is written only with its flag set; deserializeAttributes reads it under the
            // same condition.
            if (item.OverrideColors[kind].Use) {
                out->addColor(indexed(kColorNames[kind], i).c_str(), item.OverrideColors[kind].Color);
            }
        }
    }
}

void CGUIListBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    // The stored items replace the present ones, so the list is emptied first, even when there is
    // nothing to read from.
    clear();
    if (in != nullptr) {
        m_DrawBack = in->getBool("DrawBack");
        m_MoveOverSelect = in->getBool("MoveOverSelect");
        m_AutoScroll = in->getBool("AutoScroll");
    }
    IGUIListBox::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // Each item costs a read of its own, so a hostile count stops at the
    // first item that is not there rather than making empty ones.
    const s32 count = in->getInt("ItemCount");
    for (s32 i = 0; i < count; ++i) {
        const std::string textName = indexed("text", static_cast<size_t>(i));
        if (!in->existsAttribute(textName.c_str())) {
            break;
        }
        const std::wstring text = in->getStringW(textName.c_str());
        // Icons are not among the stored attributes, so each item comes back without one.
        addItem(text.c_str(), -1);
        for (int kind = 0; kind < ELBCOL_COUNT; ++kind) {
            if (in->getBool(indexed(kUseNames[kind], static_cast<size_t>(i)).c_str())) {
                // Item i sits at index i because the list was emptied before and each round adds
                // one item.
                setItemOverrideColor(static_cast<u32>(i), static_cast<E_LIST_BOX_COLOR>(kind),
                                     in->getColor(indexed(kColorNames[kind], static_cast<size_t>(i)).c_str()));
            }
        }
    }
}

}  // namespace tessel::gui
