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

CGUIWindow::CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIWindow(EGUIET_WINDOW, environment, parent, id, rectangle)
{
    IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    const s32 bw = skin != nullptr ? skin->getSize(IGUISkin::kWindowButtonWidth) : kDefaultButtonWidth;
    const s32 w = m_RelativeRect.getWidth();
    m_CloseButton =
        makeButton(core::recti(w - bw - 4, 3, w - 4, bw + 3),
                   skin != nullptr ? skin->getDefaultText(IGUISkin::kCloseText) : L"Close", IGUISkin::kIconWindowClose);
    m_RestoreButton = makeButton(core::recti(w - 2 * bw - 6, 3, w - bw - 6, bw + 3),
                                 skin != nullptr ? skin->getDefaultText(IGUISkin::kRestoreText) : L"Restore",
                                 IGUISkin::kIconWindowRestore);
    m_RestoreButton->setVisible(false);
    m_MinimizeButton = makeButton(core::recti(w - 3 * bw - 8, 3, w - 2 * bw - 8, bw + 3),
                                  skin != nullptr ? skin->getDefaultText(IGUISkin::kMinimizeText) : L"Minimize",
                                  IGUISkin::kIconWindowMinimize);
    m_MinimizeButton->setVisible(false);
    setTabGroup(true);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIWindow::~CGUIWindow() = default;

boost::intrusive_ptr<CGUIButton> CGUIWindow::makeButton(const core::recti& rectangle, const wchar_t* toolTip, int icon)
{
    boost::intrusive_ptr<CGUIButton> button;
    if (m_Environment != nullptr) {
        button = static_cast<CGUIButton*>(m_Environment->addButton(rectangle, this, -1, L"", toolTip).get());
    } else {
        button = new CGUIButton(nullptr, this, -1, rectangle);
        button->setToolTipText(toolTip);
    }
    button->setInternalPart(true);
    button->setTabStop(false);
    // The buttons keep to the top right corner when the window is resized.
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUISpriteBank* sprites = skin != nullptr ? skin->getSpriteBank() : nullptr;
    if (sprites != nullptr) {
        const video::SColor color = skin->getColor(IGUISkin::kWindowSymbolColor);
        const s32 sprite = static_cast<s32>(skin->getIcon(icon));
        button->setSpriteBank(sprites);
        button->setSprite(EGBS_BUTTON_UP, sprite, color);
        button->setSprite(EGBS_BUTTON_DOWN, sprite, color);
    }
    return button;
}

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
    return m_RestoreButton;
}

bool CGUIWindow::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        switch (gui.EventType) {
        case GUI_FOCUS_LOST:
            m_Dragging = false;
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
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        m_DragStart = core::vector2di(mouse.mX, mouse.mY);
        m_Dragging = true;
        if (m_Parent != nullptr) {
            m_Parent->raiseChild(this);
        }
        return true;
    }
    case zkf::IET_MOUSE_BTN_UP:
        if (static_cast<const zkf::MouseEvent&>(event).mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        m_Dragging = false;
        return true;
    case zkf::IET_MOUSE_MOVED: {
        if (!m_Dragging) {
            break;
        }
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        const core::vector2di point(mouse.mX, mouse.mY);
        if (m_Parent != nullptr) {
            // The window stays put while the pointer is on or beyond the
            // parent's border.
            const core::recti& area = m_Parent->getAbsolutePosition();
            if (point.X < area.UpperLeftCorner.X + 1 || point.X > area.LowerRightCorner.X - 1 ||
                point.Y < area.UpperLeftCorner.Y + 1 || point.Y > area.LowerRightCorner.Y - 1) {
                return true;
            }
        }
        move(point - m_DragStart);
        m_DragStart = point;
        return true;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

void CGUIWindow::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin != nullptr) {
        core::recti title = skin->draw3DWindowBackground(this, true, skin->getColor(IGUISkin::kWindowBorderColor),
                                                         m_AbsoluteRect, &m_ClipRect);
        if (!m_Text.empty()) {
            title.UpperLeftCorner.X += skin->getSize(IGUISkin::kTextDistanceX);
            title.UpperLeftCorner.Y += skin->getSize(IGUISkin::kTextDistanceY);
            title.LowerRightCorner.X -= skin->getSize(IGUISkin::kWindowButtonWidth) - 5;
            if (IGUIFont* font = skin->getFont(IGUISkin::kWindowFont)) {
                font->draw(m_Text.c_str(), title, skin->getColor(IGUISkin::kWindowCaptionColor), false, true,
                           &m_ClipRect);
            }
        }
    }
    IGUIElement::draw();
}

}  // namespace tessel::gui
