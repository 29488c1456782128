/*
 * Implements a box with a caption that the user switches on and off. A press with the mouse, Enter
 * or Space arms it through m_Pressed, and the matching release disarms it and calls toggle, which
 * flips m_Checked and tells the parent. Escape, a lost focus or a mouse release outside disarms it
 * without a change. draw shows both flags and uses m_CheckTime to time the check icon.
 */
#include "tessel/gui/CGUICheckBox.h"

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Timer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The gap between the box and its caption.
constexpr s32 kCaptionGap = 5;

}  // namespace

CGUICheckBox::CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                           const core::recti& rectangle)
    : IGUICheckBox(environment, parent, id, rectangle), m_Checked(checked)
{
    setTabStop(true);
    setTabOrder(-1);
}

void CGUICheckBox::toggle()
{
    // Without a parent to tell, the state is not flipped either.
    if (m_Parent == nullptr) {
        return;
    }
    // The parent may drop the box while it handles the notice.
    const boost::intrusive_ptr<IGUIElement> self(this);
    // Flipped before the notice, so the parent's handler already reads the new state.
    m_Checked = !m_Checked;
    notifyParent(EGEK_CHECK_BOX_CHANGED);
}

bool CGUICheckBox::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // A box that loses the focus while armed must disarm, or a later key release could still
        // toggle it.
        if (gui.EventType == EGEK_FOCUS_LOST && gui.Caller == this) {
            m_Pressed = false;
        }
        return IGUIElement::OnEvent(event);
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        if (static_cast<const zkf::MouseEvent&>(event).mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        m_Pressed = true;
        // Handed to drawIcon as the start time of the check icon.
        m_CheckTime = os::Timer::getTime();
        if (m_Environment != nullptr) {
            m_Environment->setFocus(this);
        }
        return true;
    }
    case zkf::IET_MOUSE_BTN_UP: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        // Saved before removeFocus, because a focus-lost notice for this box clears m_Pressed in
        // this same handler. Reading it afterwards could lose the click.
        const bool wasPressed = m_Pressed;
        if (m_Environment != nullptr) {
            m_Environment->removeFocus(this);
        }
        m_Pressed = false;
        // Both ends count: the press must have begun on this box and the release must fall on its
        // visible part. Otherwise the box is merely disarmed.
        if (wasPressed && m_ClipRect.isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
            toggle();
        }
        return true;
    }
    case zkf::IET_KEY_PRESSED: {
        const int code = static_cast<const zkf::KeyEvent&>(event).mKeyCode;
        if (code == kKeyEnter || code == kKeySpace) {
            // The change waits for the key release, so a held key that repeats its press does not
            // toggle the box over and over.
            m_Pressed = true;
            return true;
        }
        if (code == kKeyEscape && m_Pressed) {
            m_Pressed = false;
            return true;
        }
        break;
    }
    case zkf::IET_KEY_RELEASED: {
        const int code = static_cast<const zkf::KeyEvent&>(event).mKeyCode;
        if ((code == kKeyEnter || code == kKeySpace) && m_Pressed) {
            // Disarmed before toggle, so a handler that sends further events to the box does not
            // find it still armed.
            m_Pressed = false;
            toggle();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

void CGUICheckBox::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    // Box and caption both need the skin for sizes, colours and the font. Without one just the
    // base class draws.
    if (skin != nullptr) {
        const s32 x1 = m_AbsoluteRect.UpperLeftCorner.X;
        const s32 y1 = m_AbsoluteRect.UpperLeftCorner.Y;
        const s32 c = skin->getSize(IGUISkin::kCheckBoxWidth);
        // Centres the box vertically in whole pixels. With y1 at 10, a height of 30 and a box size
        // of 13, the offset is 17 / 2 = 8, so the box spans 18 to 31.
        const s32 top = y1 + (m_AbsoluteRect.getHeight() - c) / 2;
        const core::recti checkRect(x1, top, x1 + c, top + c);
        // An armed box and a disabled one share the face colour as their background.
        const bool plain = m_Pressed || !isEnabled();
        skin->draw3DSunkenPane(this, skin->getColor(plain ? IGUISkin::kFaceColor : IGUISkin::kWindowCaptionColor),
                               false, true, checkRect, &m_ClipRect);
        if (m_Checked) {
            const core::vector2di centre((x1 + checkRect.LowerRightCorner.X) / 2,
                                         (checkRect.UpperLeftCorner.Y + checkRect.LowerRightCorner.Y) / 2);
            skin->drawIcon(this, IGUISkin::kIconCheckBoxChecked, centre, m_CheckTime, os::Timer::getTime(), false,
                           &m_ClipRect);
        }
        if (!m_Text.empty()) {
            core::recti textRect = m_AbsoluteRect;
            // The caption starts behind the box: with x1 at 10 and a box of 13, the text begins at
            // 28.
            textRect.UpperLeftCorner.X = x1 + c + kCaptionGap;
            if (IGUIFont* font = skin->getFont(IGUISkin::kDefaultFont)) {
                font->draw(m_Text.c_str(), textRect, skin->getColor(IGUISkin::kButtonTextColor), false, true,
                           &m_ClipRect);
            }
        }
    }
    IGUIElement::draw();
}

void CGUICheckBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUICheckBox::serializeAttributes(out, options);
    if (out != nullptr) {
        out->addBool("Checked", m_Checked);
    }
}

void CGUICheckBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (in != nullptr) {
        // Set directly and not through toggle, so loading sends no notice to the parent. Without
        // attributes the present state stays.
        m_Checked = in->getBool("Checked");
    }
    IGUICheckBox::deserializeAttributes(in, options);
}

}  // namespace tessel::gui
