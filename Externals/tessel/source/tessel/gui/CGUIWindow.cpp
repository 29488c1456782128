/*
 * Implements a draggable window with a title bar, together with the frame helper that does the
 * work behind it. The helper's static functions build and place the buttons and paint background
 * and caption, while its instance keeps the drag state between mouse events. The window creates
 * its three title bar buttons on construction and then sorts events: GUI events handle focus and
 * closing, and the others go to the helper, whose answer decides whether they are consumed.
 * Colours, sizes, texts and icons come from the environment's skin, with built-in fallbacks for
 * button width and labels when there is none.
 */
#include "tessel/gui/CGUIWindow.h"

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

boost::intrusive_ptr<CGUIButton> CGUIWindowFrame::addButton(IGUIElement* owner, const core::recti& rectangle,
                                                            const wchar_t* text, const wchar_t* toolTip)
{
    IGUIEnvironment* environment = owner->getEnvironment();
    boost::intrusive_ptr<CGUIButton> button;
    if (environment != nullptr) {
        // The cast relies on the environment creating a CGUIButton. The assignment takes its own
        // reference before the temporary pointer returned by the call is released.
        button = static_cast<CGUIButton*>(environment->addButton(rectangle, owner, -1, text, toolTip).get());
    } else {
        button = new CGUIButton(nullptr, owner, -1, rectangle);
        button->setText(text);
        button->setToolTipText(toolTip);
    }
    // Both horizontal edges are tied to the owner's right side and both vertical edges to its top,
    // so the button keeps its size and its distance from the upper right corner when the owner is
    // resized.
    button->setInternalPart(true);
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    return button;
}

boost::intrusive_ptr<CGUIButton> CGUIWindowFrame::addTitleBarButton(IGUIElement* owner, const core::recti& rectangle,
                                                                    int toolTipText, const wchar_t* fallback, int icon)
{
    IGUISkin* skin = owner->getEnvironment() != nullptr ? owner->getEnvironment()->getSkin() : nullptr;
    boost::intrusive_ptr<CGUIButton> button =
        addButton(owner, rectangle, L"", skin != nullptr ? skin->getDefaultText(toolTipText) : fallback);
    button->setTabStop(false);
    IGUISpriteBank* sprites = skin != nullptr ? skin->getSpriteBank() : nullptr;
    // Without a sprite bank the button stays blank, since its text is empty, and only the tooltip
    // tells what it does. A non-null bank implies a non-null skin, which makes the skin calls
    // below valid.
    if (sprites != nullptr) {
        const video::SColor color = skin->getColor(IGUISkin::kWindowSymbolColor);
        const auto sprite = static_cast<s32>(skin->getIcon(icon));
        button->setSpriteBank(sprites);
        button->setSprite(EGBS_BUTTON_UP, sprite, color);
        button->setSprite(EGBS_BUTTON_DOWN, sprite, color);
    }
    return button;
}

boost::intrusive_ptr<CGUIButton> CGUIWindowFrame::addCloseButton(IGUIElement* owner)
{
    const s32 bw = buttonWidth(owner);
    const s32 w = owner->getRelativePosition().getWidth();
    // The button is a square of side bw, 4 from the right edge and 3 from the top. An owner 200
    // wide with bw = 15 gets x from 181 to 196 and y from 3 to 18.
    return addTitleBarButton(owner, core::recti(w - bw - 4, 3, w - 4, bw + 3), IGUISkin::kCloseText, L"Close",
                             IGUISkin::kIconWindowClose);
}

boost::intrusive_ptr<CGUIButton> CGUIWindowFrame::addAnswerButton(IGUIElement* owner, int row)
{
    // The skin's default texts 0 and 1 ("MessageBoxOkay", "MessageBoxCancel").
    IGUISkin* skin = owner->getEnvironment() != nullptr ? owner->getEnvironment()->getSkin() : nullptr;
    const wchar_t* fallback = row == 0 ? L"OK" : L"Cancel";
    const s32 w = owner->getRelativePosition().getWidth();
    // Rows are 25 apart and buttons 20 high, so row 0 spans y from 30 to 50 and row 1 from 55 to
    // 75. The row also selects the skin's text, so the two numberings must stay in step.
    const s32 top = 30 + 25 * row;
    return addButton(owner, core::recti(w - 80, top, w - 10, top + 20),
                     skin != nullptr ? skin->getDefaultText(row) : fallback, nullptr);
}

// The result is relative to the parent's corner, since only the parent's size is used. For 300 by
// 100 in a parent of 800 by 600 it is (250, 250, 550, 350). Left or top turns negative when the
// parent is smaller than the wanted size, or missing.
core::recti CGUIWindowFrame::centredIn(const IGUIElement* parent, s32 width, s32 height)
{
    const core::recti area = parent != nullptr ? parent->getAbsolutePosition() : core::recti(0, 0, 0, 0);
    const s32 left = (area.getWidth() - width) / 2;
    const s32 top = (area.getHeight() - height) / 2;
    return core::recti(left, top, left + width, top + height);
}

s32 CGUIWindowFrame::buttonWidth(const IGUIElement* owner)
{
    IGUISkin* skin = owner->getEnvironment() != nullptr ? owner->getEnvironment()->getSkin() : nullptr;
    return skin != nullptr ? skin->getSize(IGUISkin::kWindowButtonWidth) : kDefaultButtonWidth;
}

// Tracks a left-button drag and moves the owner along. The result tells the caller whether the
// event belonged to the drag: ED_NONE leaves it free for other handling.
CGUIWindowFrame::EDragStep CGUIWindowFrame::onMouse(IGUIElement& owner, const zkf::CoreEvent& event)
{
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            return ED_NONE;
        }
        m_DragPoint = core::vector2di(mouse.mX, mouse.mY);
        m_Dragging = true;
        return ED_STARTED;
    }
    case zkf::IET_MOUSE_BTN_UP:
        if (static_cast<const zkf::MouseEvent&>(event).mButton != zkf::MOUSE_BUTTON_LEFT) {
            return ED_NONE;
        }
        m_Dragging = false;
        // A left release is reported as ED_STOPPED even when no drag was in progress.
        return ED_STOPPED;
    case zkf::IET_MOUSE_MOVED: {
        if (!m_Dragging) {
            return ED_NONE;
        }
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        const core::vector2di point(mouse.mX, mouse.mY);
        if (const IGUIElement* parent = owner.getParent()) {
            // The owner stays put while the pointer is too near the parent's
            // border or beyond it.
            const core::recti& area = parent->getAbsolutePosition();
            // Returning early leaves m_DragPoint unchanged. When the pointer comes back inside,
            // the owner catches up in one step and the pointer holds the same spot of the title
            // bar as before.
            if (point.X < area.UpperLeftCorner.X + m_FollowInset || point.X > area.LowerRightCorner.X - m_FollowInset ||
                point.Y < area.UpperLeftCorner.Y + m_FollowInset || point.Y > area.LowerRightCorner.Y - m_FollowInset) {
                return ED_MOVED;
            }
        }
        // Each move applies only the distance since the last applied point. A press at (50, 40)
        // and a move to (57, 42) shift the owner by (7, 2), and the next move counts from (57,
        // 42). Without storing the point, earlier distances would be added again.
        owner.move(point - m_DragPoint);
        m_DragPoint = point;
        return ED_MOVED;
    }
    default:
        return ED_NONE;
    }
}

void CGUIWindowFrame::draw(const IGUIElement& owner, ECaptionPlace place)
{
    IGUISkin* skin = owner.getEnvironment() != nullptr ? owner.getEnvironment()->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    const core::recti& clip = owner.getAbsoluteClippingRect();
    // The skin paints the background and returns the title bar's rectangle, which is then narrowed
    // for the caption. The cast is needed because the skin takes a non-const element.
    core::recti title =
        skin->draw3DWindowBackground(const_cast<IGUIElement*>(&owner), true,
                                     skin->getColor(IGUISkin::kWindowBorderColor), owner.getAbsolutePosition(), &clip);
    const wchar_t* caption = owner.getText();
    if (caption[0] == L'\0') {
        return;
    }
    const s32 bw = skin->getSize(IGUISkin::kWindowButtonWidth);
    if (place == ECP_WINDOW) {
        title.UpperLeftCorner.X += skin->getSize(IGUISkin::kTextDistanceX);
        title.UpperLeftCorner.Y += skin->getSize(IGUISkin::kTextDistanceY);
        title.LowerRightCorner.X -= bw - 5;
    } else {
        title.UpperLeftCorner.X += 2;
        title.LowerRightCorner.X -= bw + 5;
    }
    if (IGUIFont* font = skin->getFont(IGUISkin::kWindowFont)) {
        font->draw(caption, title, skin->getColor(IGUISkin::kWindowCaptionColor), false, true, &clip);
    }
}

CGUIWindow::CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIWindow(EGUIET_WINDOW, environment, parent, id, rectangle)
{
    const s32 bw = CGUIWindowFrame::buttonWidth(this);
    const s32 w = m_RelativeRect.getWidth();
    // The buttons run leftwards from the close button with gaps of 2. With w = 200 and bw = 15,
    // close spans 181 to 196, restore 164 to 179 and minimize 147 to 162. Changing one offset
    // means adjusting the others.
    m_CloseButton = CGUIWindowFrame::addCloseButton(this);
    m_RestoreButton =
        CGUIWindowFrame::addTitleBarButton(this, core::recti(w - 2 * bw - 6, 3, w - bw - 6, bw + 3),
                                           IGUISkin::kRestoreText, L"Restore", IGUISkin::kIconWindowRestore);
    // Restore and minimize exist from the start but stay hidden until someone fetches them through
    // the getters and shows them. OnEvent acts only on clicks of the close button.
    m_RestoreButton->setVisible(false);
    m_MinimizeButton =
        CGUIWindowFrame::addTitleBarButton(this, core::recti(w - 3 * bw - 8, 3, w - 2 * bw - 8, bw + 3),
                                           IGUISkin::kMinimizeText, L"Minimize", IGUISkin::kIconWindowMinimize);
    m_MinimizeButton->setVisible(false);
    setTabGroup(true);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIWindow::~CGUIWindow() = default;

boost::intrusive_ptr<IGUIButton> CGUIWindow::getCloseButton() const
{
    return m_CloseButton;
}

boost::intrusive_ptr<IGUIButton> CGUIWindow::getMinimizeButton() const
{
    return m_MinimizeButton;
}

boost::intrusive_ptr<IGUIButton> CGUIWindow::getMaximizeButton() const
{
    // The constructor makes no separate button for maximizing, so callers get the one with the
    // restore text and icon.
    return m_RestoreButton;
}

// A disabled window skips all handling here, dragging and closing included. GUI events never reach
// the drag code, and apart from a click on the close button they are passed on to the base class
// even after being acted on.
bool CGUIWindow::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        switch (gui.EventType) {
        case GUI_FOCUS_LOST:
            // Once focus is gone the release may be delivered elsewhere, and the window would
            // otherwise keep following the pointer.
            m_Frame.stopDragging();
            break;
        case GUI_FOCUSED:
            // Focus on the window or anything in it brings the window up.
            if (m_Parent != nullptr && (gui.Caller == this || isAncestorOf(gui.Caller))) {
                m_Parent->raiseChild(this);
            }
            break;
        case GUI_BUTTON_CLICKED:
            if (gui.Caller == m_CloseButton.get()) {
                // Unlinking may release the last reference to the window,
                // whose close button is still in its handler below.
                const boost::intrusive_ptr<IGUIElement> self(this);
                // The parent is told first and can keep the window open by returning true.
                // Otherwise the window removes itself. The click counts as handled in both cases.
                if (notifyParent(GUI_ELEMENT_CLOSED)) {
                    return true;
                }
                removeFromParent();
                return true;
            }
            break;
        default:
            break;
        }
        return IGUIElement::OnEvent(event);
    }
    switch (m_Frame.onMouse(*this, event)) {
    case CGUIWindowFrame::ED_NONE:
        break;
    case CGUIWindowFrame::ED_STARTED:
        // A press on the window's own area sends no focus event from here, so the window is raised
        // directly as the drag begins.
        if (m_Parent != nullptr) {
            m_Parent->raiseChild(this);
        }
        return true;
    // Moves during a drag and left releases are consumed, including moves that left the window in
    // place because the pointer was near the parent's border.
    default:
        return true;
    }
    return IGUIElement::OnEvent(event);
}

void CGUIWindow::draw()
{
    if (!isVisible()) {
        return;
    }
    // The frame is painted first so that the children drawn by the base class lie on top of the
    // background. Without a skin the frame paints nothing, but the base class is still called.
    CGUIWindowFrame::draw(*this, CGUIWindowFrame::ECP_WINDOW);
    IGUIElement::draw();
}

}  // namespace tessel::gui
