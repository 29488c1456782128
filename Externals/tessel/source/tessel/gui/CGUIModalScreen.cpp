#include "tessel/gui/CGUIModalScreen.h"

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/os/Timer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The parent's area in its own coordinates; empty without a parent.
core::recti parentArea(const IGUIElement* parent)
{
    if (parent == nullptr) {
        return core::recti(0, 0, 0, 0);
    }
    const core::recti& area = parent->getAbsolutePosition();
    return core::recti(0, 0, area.getWidth(), area.getHeight());
}

}  // namespace

// The rectangle is the parent's area from its own corner: the parent's
// absolute rectangle would be moved by the parent's corner a second time.
CGUIModalScreen::CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id)
    : IGUIElement(EGUIET_MODAL_SCREEN, environment, parent, id, parentArea(parent))
{
    setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
    setTabGroup(true);
}

CGUIModalScreen::~CGUIModalScreen() = default;

bool CGUIModalScreen::OnEvent(const zkf::CoreEvent& event)
{
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        switch (gui.EventType) {
        case GUI_FOCUS_LOST:
            if (holdsOrIs(gui.Element)) {
                return IGUIElement::OnEvent(event);
            }
            // The focus stays inside; the frames blink to say why.
            m_MouseDownTime = os::Timer::getTime();
            return true;
        case GUI_FOCUSED:
            if (!holdsOrIs(gui.Caller) && m_Environment != nullptr) {
                m_Environment->setFocus(this);
            }
            return false;
        case GUI_ELEMENT_CLOSED:
            return IGUIElement::OnEvent(event);
        default:
            IGUIElement::OnEvent(event);
            return true;
        }
    }
    if (event.mType == zkf::IET_MOUSE_BTN_DOWN &&
        static_cast<const zkf::MouseEvent&>(event).mButton == zkf::MOUSE_BUTTON_LEFT) {
        m_MouseDownTime = os::Timer::getTime();
    }
    // Nothing behind the modal screen gets an input event that reached it.
    IGUIElement::OnEvent(event);
    return true;
}

void CGUIModalScreen::updateLayout()
{
    if (m_Parent != nullptr) {
        // Exactly the parent's area, whatever the alignment rules would make
        // of a growth since the last layout.
        m_DesiredRect = parentArea(m_Parent);
        m_LastParentRect = m_Parent->getAbsolutePosition();
    }
    IGUIElement::updateLayout();
}

void CGUIModalScreen::addChild(const boost::intrusive_ptr<IGUIElement>& child)
{
    IGUIElement::addChild(child);
    if (child && m_Environment != nullptr) {
        m_Environment->setFocus(child);
    }
}

void CGUIModalScreen::removeChild(const boost::intrusive_ptr<IGUIElement>& child)
{
    // Leaving the parent may release the last reference to the modal screen
    // while this call and its caller still run on it.
    const boost::intrusive_ptr<IGUIElement> self(this);
    IGUIElement::removeChild(child);
    if (m_Children.empty()) {
        removeFromParent();
    }
}

void CGUIModalScreen::draw()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    if (skin == nullptr) {
        return;
    }
    const u32 now = os::Timer::getTime();
    if (now - m_MouseDownTime < kBlinkTime && (now / kBlinkPhase) % 2 == 1) {
        const video::SColor color = skin->getColor(IGUISkin::kHighlightColor);
        for (const boost::intrusive_ptr<IGUIElement>& child : m_Children) {
            if (!child->isVisible()) {
                continue;
            }
            core::recti frame = child->getAbsolutePosition();
            frame.UpperLeftCorner -= core::vector2di(1, 1);
            frame.LowerRightCorner += core::vector2di(1, 1);
            skin->draw2DRectangle(this, color, frame, &m_ClipRect);
        }
    }
    IGUIElement::draw();
}

void CGUIModalScreen::serializeAttributes(io::IAttributes* /*out*/, io::SAttributeReadWriteOptions* /*options*/) const
{
}

void CGUIModalScreen::deserializeAttributes(io::IAttributes* /*in*/, io::SAttributeReadWriteOptions* /*options*/) {}

}  // namespace tessel::gui
