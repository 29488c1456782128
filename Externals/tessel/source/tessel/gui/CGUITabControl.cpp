/*
 * Keeps a row of tab buttons at the top or bottom of a box and shows the page that belongs to the
 * active button. m_Tabs holds the pages by number and may have null slots, so its entries are
 * tested before use. Drawing, hit testing and the overflow test all walk the row with
 * buttonWidth(), the first two from m_FirstShownTab on. A click goes from OnEvent() through
 * selectTab() to setActiveTab(), which switches the pages' visibility and tells the parent.
 * Changes to the pages, the padding or the layout are followed by updateScrollButtons().
 */
#include "tessel/gui/CGUITabControl.h"

#include <algorithm>

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The scroll buttons' size without a skin, and the room they take as a
// multiple of it.
constexpr s32 kScrollButtonSize = 16;
// For a size of 16 the room is 40 pixels: two buttons, the pixel between them and a margin.
constexpr f32 kScrollButtonRoom = 2.5f;
// The row starts this far in from the left edge and the active button
// stands out this much.
constexpr s32 kRowIndent = 2;
constexpr s32 kActiveRaise = 2;

// Null both without an environment and with one that has no skin, so callers need a single test.
IGUISkin* skinOf(const IGUIEnvironment* environment)
{
    return environment != nullptr ? environment->getSkin() : nullptr;
}

}  // namespace

CGUITabControl::CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, const core::recti& rectangle,
                               bool fillBackground, bool border, s32 id)
    : IGUITabControl(EGUIET_TAB_CONTROL, environment, parent, id, rectangle),
      m_Border(border),
      m_FillBackground(fillBackground)
{
    const IGUISkin* skin = skinOf(environment);
    if (skin != nullptr) {
        // This has to come before setTabVerticalAlignment() below, which places the scroll buttons
        // by the row's height.
        m_TabHeight = skin->getSize(IGUISkin::kButtonHeight) + 2;
    }
    m_PrevTabsButton = makeScrollButton(IGUISkin::kIconCursorLeft);
    m_NextTabsButton = makeScrollButton(IGUISkin::kIconCursorRight);
    // Runs last in the constructor, because it uses both scroll buttons without testing them.
    setTabVerticalAlignment(EGUIA_UPPERLEFT);
}

CGUITabControl::~CGUITabControl() = default;

// Never returns null: if there is no environment, or it adds no button, a CGUIButton is made
// directly. setTabVerticalAlignment() relies on that. The 10 by 10 rectangle only serves until
// that method gives the button its real place.
boost::intrusive_ptr<IGUIButton> CGUITabControl::makeScrollButton(int icon)
{
    const core::recti rectangle(0, 0, 10, 10);
    boost::intrusive_ptr<IGUIButton> button;
    if (m_Environment != nullptr) {
        button = m_Environment->addButton(rectangle, this, -1, nullptr, nullptr);
    }
    if (!button) {
        button = new CGUIButton(m_Environment, this, -1, rectangle);
    }
    IGUISkin* skin = skinOf(m_Environment);
    if (skin != nullptr) {
        button->setSpriteBank(skin->getSpriteBank());
        const video::SColor color = skin->getColor(IGUISkin::kWindowSymbolColor);
        const s32 sprite = static_cast<s32>(skin->getIcon(icon));
        button->setSprite(EGBS_BUTTON_UP, sprite, color);
        button->setSprite(EGBS_BUTTON_DOWN, sprite, color);
    }
    // Hidden until updateScrollButtons() finds that the row does not fit.
    button->setVisible(false);
    button->setSubElement(true);
    button->setTabStop(false);
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    if (m_Environment != nullptr) {
        button->setOverrideFont(m_Environment->getBuiltInFont().get());
    }
    return button;
}

boost::intrusive_ptr<IGUITab> CGUITabControl::addTab(const wchar_t* caption, s32 id)
{
    if (skinOf(m_Environment) == nullptr) {
        return nullptr;
    }
    const s32 w = m_AbsoluteRect.getWidth();
    const s32 h = m_AbsoluteRect.getHeight();
    // The page leaves the row's height and a border of one pixel free. In a control of 200 by 100
    // with a row of 20, a row at the top gives (1, 20) to (199, 99), and a row at the bottom gives
    // (1, 1) to (199, 80).
    const core::recti page = m_VerticalAlignment == EGUIA_UPPERLEFT ? core::recti(1, m_TabHeight, w - 1, h - 1)
                                                                    : core::recti(1, 1, w - 1, h - m_TabHeight);
    // The count is read before the page is stored, so the number equals the page's index in
    // m_Tabs.
    boost::intrusive_ptr<CGUITab> tab(new CGUITab(getTabCount(), m_Environment, this, page, id));
    tab->setText(caption);
    tab->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    tab->setVisible(false);
    m_Tabs.push_back(tab);
    if (m_ActiveTab == -1) {
        // Set directly and not through setActiveTab(), so the parent gets no EGEK_TAB_CHANGED for
        // a control's first page.
        m_ActiveTab = 0;
        tab->setVisible(true);
    }
    updateScrollButtons();
    return tab;
}

// Files a page in the slot its number names, growing the list with null slots as needed, so pages
// can arrive in any order. With pages 0 and 1 present, a page numbered 4 leaves slots 2 and 3 null
// and lands in slot 4. A page already in the list is left where it is.
void CGUITabControl::adoptTab(CGUITab* tab)
{
    if (tab == nullptr || std::find(m_Tabs.begin(), m_Tabs.end(), tab) != m_Tabs.end()) {
        return;
    }
    // Keep the tab alive while entries move around.
    const boost::intrusive_ptr<CGUITab> held(tab);
    // The limit bounds the loop below that grows the list, so a huge number cannot fill memory
    // with null slots. The page gets -1 instead, which the next test turns into the end of the
    // list.
    if (tab->getNumber() >= kMaxTabs) {
        os::Printer::log("Tab number too large, the page is added at the end", ELL_WARNING);
        tab->setNumber(-1);
    }
    if (tab->getNumber() == -1) {
        tab->setNumber(getTabCount());
    }
    const s32 number = tab->getNumber();
    // Other negative numbers cannot be an index, so such a page stays out of the list.
    if (number < 0) {
        return;
    }
    while (getTabCount() <= number) {
        m_Tabs.push_back(nullptr);
    }
    // A taken slot goes to the newcomer, and the page that held it moves to the end under a new
    // number. With three pages, a newcomer numbered 1 takes slot 1 and the old page 1 becomes page
    // 3.
    if (m_Tabs[number]) {
        m_Tabs.push_back(m_Tabs[number]);
        m_Tabs.back()->setNumber(getTabCount() - 1);
    }
    m_Tabs[number] = held;
    if (m_ActiveTab == -1) {
        m_ActiveTab = number;
    }
    // The index does not change here, so setActiveTab() only brings the visibility of the pages in
    // line, without telling the parent.
    if (number == m_ActiveTab) {
        setActiveTab(m_ActiveTab);
    }
}

boost::intrusive_ptr<IGUITab> CGUITabControl::getTab(s32 index) const
{
    return index >= 0 && index < getTabCount() ? m_Tabs[index] : nullptr;
}

// Null slots are passed over, so a null argument matches nothing and gives false, as does a page
// that is not in the list.
bool CGUITabControl::setActiveTab(IGUITab* tab)
{
    for (s32 i = 0; i < getTabCount(); ++i) {
        if (m_Tabs[i] && m_Tabs[i].get() == tab) {
            return setActiveTab(i);
        }
    }
    return false;
}

// Returns true for any index in range, even the one already active, but the parent is told only
// when the index changes. The visibility loop runs in both cases, since adoptTab() needs it for a
// page it has just put into the active slot.
bool CGUITabControl::setActiveTab(s32 index)
{
    if (index < 0 || index >= getTabCount()) {
        return false;
    }
    const bool changed = index != m_ActiveTab;
    m_ActiveTab = index;
    for (s32 i = 0; i < getTabCount(); ++i) {
        if (m_Tabs[i]) {
            m_Tabs[i]->setVisible(i == m_ActiveTab);
        }
    }
    if (changed && m_Parent != nullptr) {
        // The parent may drop the control while it handles the notice.
        const boost::intrusive_ptr<IGUIElement> self(this);
        notifyParent(EGEK_TAB_CHANGED);
    }
    return true;
}

void CGUITabControl::removeChild(const boost::intrusive_ptr<IGUIElement>& child)
{
    const auto before = m_Tabs.size();
    // Children that are not pages come through here too, and they leave m_Tabs as it is. The test
    // for null keeps empty slots in the list even if the child is null.
    std::erase_if(m_Tabs, [&](const boost::intrusive_ptr<CGUITab>& tab) { return tab && tab == child; });
    if (m_Tabs.size() != before) {
        for (s32 i = 0; i < getTabCount(); ++i) {
            if (m_Tabs[i]) {
                // The pages behind the removed one moved down, and each number has to match its
                // index again.
                m_Tabs[i]->setNumber(i);
            }
        }
    }
    IGUITabControl::removeChild(child);
    updateScrollButtons();
}

void CGUITabControl::setTabHeight(s32 height)
{
    // Beyond any screen, a height from a damaged file would overflow the
    // row's arithmetic.
    m_TabHeight = std::clamp(height, 0, kMaxTabHeight);
    m_ScrollButtonSpace = 2 * m_TabHeight;
    updateScrollButtons();
}

// EGUIA_UPPERLEFT puts the row at the top, any other value at the bottom. The scroll buttons'
// size, the room kept for them and their places all follow from the row, so they are worked out
// anew here.
void CGUITabControl::setTabVerticalAlignment(EElementAlignment alignment)
{
    m_VerticalAlignment = alignment;
    const IGUISkin* skin = skinOf(m_Environment);
    s32 size = skin != nullptr ? skin->getSize(IGUISkin::kWindowButtonWidth) : kScrollButtonSize;
    // The buttons are never taller than the row they sit in.
    size = std::min(size, m_TabHeight);
    m_ScrollButtonSpace = static_cast<s32>(static_cast<f32>(size) * kScrollButtonRoom);
    // With a size of 16 in a control 200 wide the room is 40 and x is 159, so the first button
    // spans 159 to 175 and the second 176 to 192.
    const s32 x = m_RelativeRect.getWidth() - m_ScrollButtonSpace - 1;
    s32 y = 0;
    if (alignment == EGUIA_UPPERLEFT) {
        // Centres the button in the row: a row of 20 and a size of 16 give y = 2, or 82 at the
        // bottom of a control 100 high.
        y = m_TabHeight / 2 - size / 2;
    } else {
        y = m_RelativeRect.getHeight() - m_TabHeight / 2 - size / 2;
    }
    const EElementAlignment vertical = alignment == EGUIA_UPPERLEFT ? EGUIA_UPPERLEFT : EGUIA_LOWERRIGHT;
    for (IGUIButton* button : {m_PrevTabsButton.get(), m_NextTabsButton.get()}) {
        button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, vertical, vertical);
    }
    m_PrevTabsButton->setRelativePosition(core::recti(x, y, x + size, y + size));
    m_NextTabsButton->setRelativePosition(core::recti(x + size + 1, y, x + 2 * size + 1, y + size));
    updateScrollButtons();
}

void CGUITabControl::setCaptionPadding(s32 padding)
{
    m_CaptionPadding = std::max(padding, 0);
    // The padding is part of each button's width, so the row may start or stop overflowing.
    updateScrollButtons();
}

// The font must not be null and the index must be in range; the callers check both. A null slot is
// measured as an empty caption, so it still takes up the padding in the row.
s32 CGUITabControl::buttonWidth(IGUIFont* font, s32 index) const
{
    const CGUITab* tab = m_Tabs[index].get();
    return font->getDimension(tab != nullptr ? tab->getText() : L"").Width + m_CaptionPadding;
}

// Whether the buttons from startIndex on run past the right edge, less the scroll buttons' room if
// asked. In a box from X = 100 to 300 three buttons of 70 end at 172, 242 and 312, which
// overflows; from index 1 they end at 242, which fits even with 40 kept free. Ending exactly on
// the edge still fits, and without a font or pages nothing overflows.
bool CGUITabControl::tabsOverflow(s32 startIndex, bool withScrollControl) const
{
    if (startIndex >= getTabCount()) {
        startIndex -= 1;
    }
    startIndex = std::max(startIndex, 0);
    const IGUISkin* skin = skinOf(m_Environment);
    IGUIFont* font = skin != nullptr ? skin->getFont(IGUISkin::kDefaultFont) : nullptr;
    if (font == nullptr || m_Tabs.empty()) {
        return false;
    }
    const s32 right = m_AbsoluteRect.LowerRightCorner.X - (withScrollControl ? m_ScrollButtonSpace : 0);
    s32 x = m_AbsoluteRect.UpperLeftCorner.X + kRowIndent;
    for (s32 i = startIndex; i < getTabCount(); ++i) {
        x += buttonWidth(font, i);
        if (x > right) {
            return true;
        }
    }
    return false;
}

void CGUITabControl::updateScrollButtons()
{
    if (!m_PrevTabsButton || !m_NextTabsButton) {
        return;
    }
    // The buttons also stay while the row is scrolled, even if it would fit by now, because the
    // tabs to the left could not be reached without them.
    m_ShowScrollButtons = tabsOverflow(0, false) || m_FirstShownTab > 0;
    m_PrevTabsButton->setVisible(m_ShowScrollButtons);
    m_NextTabsButton->setVisible(m_ShowScrollButtons);
    // The pages are children of the same control, so the buttons are put in front of them again.
    bringToFront(m_PrevTabsButton.get());
    bringToFront(m_NextTabsButton.get());
}

void CGUITabControl::scrollLeft()
{
    if (m_FirstShownTab > 0) {
        --m_FirstShownTab;
    }
    updateScrollButtons();
}

void CGUITabControl::scrollRight()
{
    // Scrolling stops at the last tab, or earlier once the rest of the row fits beside the scroll
    // buttons.
    if (m_FirstShownTab < getTabCount() - 1 && tabsOverflow(m_FirstShownTab, true)) {
        ++m_FirstShownTab;
    }
    updateScrollButtons();
}

// Activates the tab whose button lies under the point and returns whether there was one. The
// answer is true for the active tab too, so a click on it is still used up.
bool CGUITabControl::selectTab(const core::vector2di& point)
{
    const IGUISkin* skin = skinOf(m_Environment);
    IGUIFont* font = skin != nullptr ? skin->getFont(IGUISkin::kDefaultFont) : nullptr;
    if (font == nullptr) {
        return false;
    }
    const core::recti& box = m_AbsoluteRect;
    const bool top = m_VerticalAlignment == EGUIA_UPPERLEFT;
    const s32 rowTop = top ? box.UpperLeftCorner.Y + kRowIndent : box.LowerRightCorner.Y - m_TabHeight;
    const s32 rowBottom = top ? box.UpperLeftCorner.Y + kRowIndent + m_TabHeight : box.LowerRightCorner.Y;
    if (point.X < box.UpperLeftCorner.X || point.X > box.LowerRightCorner.X || point.Y < rowTop ||
        point.Y > rowBottom || m_FirstShownTab >= getTabCount()) {
        return false;
    }
    s32 x = box.UpperLeftCorner.X + kRowIndent;
    // Starts at the first shown tab, as draw() does, so tabs scrolled out on the left cannot be
    // hit.
    for (s32 i = m_FirstShownTab; i < getTabCount(); ++i) {
        if (m_ShowScrollButtons && x > box.LowerRightCorner.X) {
            return false;
        }
        const s32 right = x + buttonWidth(font, i);
        // Both ends count, so a shared border belongs to the left one of two neighbours: with
        // buttons from 102 to 172 and 172 to 242, X = 172 picks the first.
        if (point.X >= x && point.X <= right) {
            setActiveTab(i);
            return true;
        }
        x = right;
    }
    return false;
}

bool CGUITabControl::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUITabControl::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        if (gui.EventType == EGEK_BUTTON_CLICKED) {
            // The scroll buttons report their clicks to this control as GUI events. Clicks of
            // other buttons go on to the base class.
            if (gui.Caller == m_PrevTabsButton.get()) {
                scrollLeft();
                return true;
            }
            if (gui.Caller == m_NextTabsButton.get()) {
                scrollRight();
                return true;
            }
        }
        return IGUITabControl::OnEvent(event);
    }
    if (event.mType == zkf::IET_MOUSE_BTN_DOWN || event.mType == zkf::IET_MOUSE_BTN_UP) {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton == zkf::MOUSE_BUTTON_LEFT) {
            // The press is used up here, and the tab changes on release.
            if (event.mType == zkf::IET_MOUSE_BTN_DOWN) {
                return true;
            }
            // Activating a tab tells the parent, which may drop the control.
            const boost::intrusive_ptr<IGUIElement> self(this);
            if (selectTab(core::vector2di(mouse.mX, mouse.mY))) {
                return true;
            }
        }
    }
    return IGUITabControl::OnEvent(event);
}

void CGUITabControl::updateLayout()
{
    IGUITabControl::updateLayout();
    // The overflow test measures against m_AbsoluteRect, so it has to follow the base class's
    // layout.
    updateScrollButtons();
}

void CGUITabControl::drawCaption(IGUIFont* font, s32 index, const core::recti& rectangle)
{
    const CGUITab* tab = m_Tabs[index].get();
    if (tab != nullptr) {
        font->draw(tab->getText(), rectangle, tab->getTextColor(), true, true, &m_ClipRect);
    }
}

void CGUITabControl::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = skinOf(m_Environment);
    if (skin == nullptr) {
        return;
    }
    const core::recti& box = m_AbsoluteRect;
    const core::recti* clip = &m_ClipRect;
    video::IVideoDriver* driver = m_Environment->getVideoDriver();
    const auto fill = [&](const core::recti& rectangle, video::SColor color) {
        if (driver != nullptr) {
            driver->draw2DRectangle(rectangle, color, clip);
        }
    };
    if (m_Tabs.empty()) {
        fill(box, skin->getColor(IGUISkin::kHighlightColor));
    }
    IGUIFont* font = skin->getFont(IGUISkin::kDefaultFont);
    if (font == nullptr) {
        return;
    }
    const bool top = m_VerticalAlignment == EGUIA_UPPERLEFT;
    const s32 rowTop = top ? box.UpperLeftCorner.Y + kRowIndent : box.LowerRightCorner.Y - m_TabHeight - 1;
    const s32 rowBottom = top ? box.UpperLeftCorner.Y + m_TabHeight + kRowIndent : box.LowerRightCorner.Y - 2;
    s32 x = box.UpperLeftCorner.X + kRowIndent;
    bool activeReached = false;
    s32 activeLeft = 0;
    s32 activeRight = 0;
    for (s32 i = m_FirstShownTab; i < getTabCount(); ++i) {
        const core::recti button(x, rowTop, x + buttonWidth(font, i), rowBottom);
        if (m_ShowScrollButtons && x > box.LowerRightCorner.X) {
            break;
        }
        // x moves on before the active tab is skipped, which leaves its gap in the row for the
        // raised button.
        x = button.LowerRightCorner.X;
        if (i == m_ActiveTab) {
            activeReached = true;
            activeLeft = button.UpperLeftCorner.X;
            activeRight = button.LowerRightCorner.X;
            continue;
        }
        skin->draw3DTabButton(this, false, button, clip, m_VerticalAlignment);
        drawCaption(font, i, button);
    }
    const video::SColor edge = skin->getColor(top ? IGUISkin::kHighlightColor : IGUISkin::kDarkShadowColor);
    const s32 lineTop = top ? rowBottom - 1 : rowTop - 1;
    if (activeReached) {
        // Drawn after the loop, so the wider button covers the edges of its neighbours. A button
        // from 102 to 172 becomes 100 to 174, and it grows two pixels away from the page.
        core::recti raised(activeLeft - kActiveRaise, rowTop, activeRight + kActiveRaise, rowBottom);
        if (top) {
            raised.UpperLeftCorner.Y -= kActiveRaise;
        } else {
            raised.LowerRightCorner.Y += kActiveRaise;
        }
        skin->draw3DTabButton(this, true, raised, clip, m_VerticalAlignment);
        drawCaption(font, m_ActiveTab, raised);
        // The edge line is drawn in two pieces that leave it open at the active button, which
        // joins the button to its page.
        fill(core::recti(box.UpperLeftCorner.X, lineTop, activeLeft - 1, lineTop + 1), edge);
        fill(core::recti(activeRight, lineTop, box.LowerRightCorner.X, lineTop + 1), edge);
    } else {
        // With no active button in the drawn part of the row, the line runs through unbroken.
        fill(core::recti(box.UpperLeftCorner.X, lineTop, box.LowerRightCorner.X, lineTop + 1), edge);
    }
    skin->draw3DTabBody(this, m_Border, m_FillBackground, box, clip, m_TabHeight, m_VerticalAlignment);
    IGUITabControl::draw();
}

void CGUITabControl::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUITabControl::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addInt("ActiveTab", m_ActiveTab);
    out->addBool("Border", m_Border);
    out->addBool("FillBackground", m_FillBackground);
    out->addInt("TabHeight", m_TabHeight);
    out->addEnum("TabVerticalAlignment", static_cast<s32>(m_VerticalAlignment), GUIAlignmentNames);
}

void CGUITabControl::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in != nullptr) {
        m_Border = in->getBool("Border");
        m_FillBackground = in->getBool("FillBackground");
        // With no active tab, the next page that adoptTab() files becomes the active one.
        m_ActiveTab = -1;
        setTabHeight(in->getInt("TabHeight"));
    }
    IGUITabControl::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // An index outside the list is refused, and m_ActiveTab then stays as it is.
    setActiveTab(in->getInt("ActiveTab"));
    const s32 alignment = in->getEnumIndex("TabVerticalAlignment", GUIAlignmentNames);
    // An unknown alignment falls back to the top. The call needs the height set above, and it
    // replaces the scroll room that setTabHeight() left.
    setTabVerticalAlignment(alignment >= 0 ? static_cast<EElementAlignment>(alignment) : EGUIA_UPPERLEFT);
}

}  // namespace tessel::gui
