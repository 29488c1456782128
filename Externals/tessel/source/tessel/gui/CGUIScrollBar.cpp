/*
 * Keeps a position between 0 and a maximum and lets the user change it with two arrow buttons, a
 * slider, the tray beside it, the wheel and the keyboard. Changes of position go through setPos(),
 * which clamps the value and recomputes where the slider is drawn, but notifies nobody; the input
 * paths call report() for that. draw() also takes part in input: it records the slider's
 * rectangle, which the mouse handling tests against, and moves the position step by step while the
 * tray is held.
 */
#include "tessel/gui/CGUIScrollBar.h"

#include "tessel/GUIEvent.h"
#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/gui/IGUISpriteBank.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Timer.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// `value` truncated towards zero, within the range of positions: a pointer
// far beyond a long bar, or a wild wheel delta, must not overflow.
s32 truncatedPos(double value)
{
    constexpr double kLimit = 2147483647.0;
    // Written as a negation so that NaN, which fails every comparison, lands here too; it alone
    // differs from itself and gives 0. The lower limit is -2147483647, so a result can be negated
    // without overflow.
    if (!(value > -kLimit)) {
        return value != value ? 0 : -2147483647;
    }
    return value < kLimit ? static_cast<s32>(value) : 2147483647;
}

}  // namespace

CGUIScrollBar::CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                             const core::recti& rectangle, bool noClip)
    : IGUIScrollBar(EGUIET_SCROLL_BAR, environment, parent, id, rectangle), m_Horizontal(horizontal)
{
    refreshControls();
    setNotClipped(noClip);
    setTabStop(true);
    setTabOrder(-1);
    // Besides the position, this sets the slider's first draw position.
    setPos(0);
}

CGUIScrollBar::~CGUIScrollBar() = default;

// The size across the bar. It is also the side of the square arrow buttons and the length of the
// slider.
s32 CGUIScrollBar::thickness() const
{
    return m_Horizontal ? m_RelativeRect.getHeight() : m_RelativeRect.getWidth();
}

s32 CGUIScrollBar::length() const
{
    return m_Horizontal ? m_RelativeRect.getWidth() : m_RelativeRect.getHeight();
}

// A maximum of 0 or less disables both arrows, and draw() then shows no slider. The position is
// set again to clamp it and to rescale the slider: at position 80, a new maximum of 50 moves it to
// 50, without a report.
void CGUIScrollBar::setMax(s32 max)
{
    m_Max = max > 0 ? max : 0;
    const bool enabled = m_Max != 0;
    if (m_UpButton) {
        m_UpButton->setEnabled(enabled);
    }
    if (m_DownButton) {
        m_DownButton->setEnabled(enabled);
    }
    setPos(m_Pos);
}

// A step of 0 or less would stop or reverse the movement, so the default takes its place.
void CGUIScrollBar::setSmallStep(s32 step)
{
    m_SmallStep = step > 0 ? step : kDefaultSmallStep;
}

void CGUIScrollBar::setLargeStep(s32 step)
{
    m_LargeStep = step > 0 ? step : kDefaultLargeStep;
}

void CGUIScrollBar::setPos(s32 pos)
{
    m_Pos = pos < 0 ? 0 : pos > m_Max ? m_Max : pos;
    updateDrawPosition();
}

// Adds in 64 bits, because a large position plus a large step can pass the 32-bit range before it
// is clamped.
void CGUIScrollBar::movePos(s64 offset)
{
    const s64 pos = static_cast<s64>(m_Pos) + offset;
    setPos(pos < 0 ? 0 : pos > m_Max ? m_Max : static_cast<s32>(pos));
}

void CGUIScrollBar::updateDrawPosition()
{
    const s32 t = thickness();
    // What is left for the slider's travel after two arrow buttons and the slider itself, each as
    // long as the bar is thick.
    const s32 room = length() - 3 * t;
    // Single precision, as the slider has always been placed.
    const f32 factor = m_Max != 0 && room > 0 ? static_cast<f32>(room) / static_cast<f32>(m_Max) : 0.0f;
    // The slider's centre, measured from the end of the first arrow. With length 200, thickness 20
    // and maximum 70, the room is 140 and the factor 2, so position 35 gives 70 + 10 = 80.
    m_DrawPos = static_cast<s32>(static_cast<f32>(m_Pos) * factor + static_cast<f32>(t) * 0.5f);
    m_DrawHeight = t;
}

// The reverse of updateDrawPosition(): one and a half thicknesses cover the first arrow and half
// the slider. With length 200, thickness 20 and maximum 70, a pointer 100 along the bar gives (100
// - 30) / 140 * 70 = 35. The result may lie outside 0 to m_Max; setPos() clamps it.
s32 CGUIScrollBar::getPosFromMousePos(const core::vector2di& point) const
{
    const s32 t = thickness();
    const s32 room = length() - 3 * t;
    // Also keeps the division below from dividing by zero.
    if (room <= 0) {
        return 0;
    }
    const f32 along = m_Horizontal ? static_cast<f32>(point.X - m_AbsoluteRect.UpperLeftCorner.X)
                                   : static_cast<f32>(point.Y - m_AbsoluteRect.UpperLeftCorner.Y);
    const f32 fraction = (along - static_cast<f32>(t) * 1.5f) / static_cast<f32>(room);
    return truncatedPos(static_cast<double>(fraction * static_cast<f32>(m_Max)));
}

// Creates the arrow buttons on the first call and afterwards only updates their icons, rectangles
// and alignment, so it can run again after a resize or a change of orientation.
void CGUIScrollBar::refreshControls()
{
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    IGUISpriteBank* sprites = skin != nullptr ? skin->getSpriteBank() : nullptr;
    const video::SColor color =
        skin != nullptr ? skin->getColor(IGUISkin::kWindowSymbolColor) : video::SColor(0xFFFFFFFFu);
    const s32 w = m_RelativeRect.getWidth();
    const s32 h = m_RelativeRect.getHeight();
    const s32 t = thickness();

    struct SArrow {
        // A reference to the bar's own member, so a button created in the loop is stored directly
        // in m_UpButton or m_DownButton.
        boost::intrusive_ptr<CGUIButton>& button;
        core::recti rectangle;
        EElementAlignment left, right, top, bottom;
        int icon;
    };
    // Each arrow is pinned to its end of the bar and stretches across it. In a horizontal bar of
    // 200 by 20 the second arrow covers 180 to 200.
    const SArrow arrows[] = {
        m_Horizontal ? SArrow{m_UpButton, core::recti(0, 0, t, t), EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT,
                              EGUIA_LOWERRIGHT, IGUISkin::kIconCursorLeft}
                     : SArrow{m_UpButton, core::recti(0, 0, t, t), EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                              EGUIA_UPPERLEFT, IGUISkin::kIconCursorUp},
        m_Horizontal ? SArrow{m_DownButton, core::recti(w - t, 0, w, t), EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT,
                              EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, IGUISkin::kIconCursorRight}
                     : SArrow{m_DownButton, core::recti(0, h - t, t, h), EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT,
                              EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, IGUISkin::kIconCursorDown},
    };
    for (const SArrow& arrow : arrows) {
        if (!arrow.button) {
            arrow.button = new CGUIButton(m_Environment, this, -1, arrow.rectangle, m_NoClip);
            arrow.button->setInternalPart(true);
            // Tabbing stops at the bar as a whole, not at its arrows.
            arrow.button->setTabStop(false);
        }
        if (sprites != nullptr) {
            const s32 sprite = static_cast<s32>(skin->getIcon(arrow.icon));
            arrow.button->setSpriteBank(sprites);
            arrow.button->setSprite(EGBS_BUTTON_UP, sprite, color);
            arrow.button->setSprite(EGBS_BUTTON_DOWN, sprite, color);
        }
        arrow.button->setDesiredRect(arrow.rectangle);
        arrow.button->setAlignment(arrow.left, arrow.right, arrow.top, arrow.bottom);
    }
}

void CGUIScrollBar::report()
{
    // The parent's handler may release the bar, so it is kept alive until notifyParent() returns.
    const boost::intrusive_ptr<IGUIElement> self(this);
    notifyParent(GUI_SCROLL_BAR_CHANGED);
}

bool CGUIScrollBar::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        if (gui.EventType == GUI_BUTTON_CLICKED) {
            if (gui.Caller == m_UpButton.get()) {
                movePos(-static_cast<s64>(m_SmallStep));
            } else if (gui.Caller == m_DownButton.get()) {
                movePos(m_SmallStep);
            }
            // Arrow clicks and the wheel report even when the position is already at its end; keys
            // and dragging report only a real change.
            report();
            return true;
        }
        // Losing the focus ends a drag, so later mouse moves no longer shift the position.
        if (gui.EventType == GUI_FOCUS_LOST && gui.Caller == this) {
            m_Dragging = false;
        }
        return IGUIElement::OnEvent(event);
    }
    const s32 oldPos = m_Pos;
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        const core::vector2di point(mouse.mX, mouse.mY);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT || !m_ClipRect.isPointInside(point)) {
            break;
        }
        m_Dragging = true;
        // Tests against the rectangle of the last draw(). A press on the slider drags it; a press
        // elsewhere only stores the target that draw() then steps towards.
        m_DraggedBySlider = m_SliderRect.isPointInside(point);
        m_TrayClick = !m_DraggedBySlider;
        m_DesiredPos = getPosFromMousePos(point);
        return true;
    }
    case zkf::IET_MOUSE_WHEEL: {
        if (m_Environment == nullptr || !m_Environment->hasFocus(this)) {
            break;
        }
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        // A positive delta moves towards 0. The delta is cut to whole notches, so 0.9 moves
        // nothing, and the product is formed in 64 bits.
        movePos(-static_cast<s64>(truncatedPos(mouse.mWheelDelta)) * m_SmallStep);
        report();
        return true;
    }
    case zkf::IET_KEY_PRESSED: {
        switch (static_cast<const zkf::KeyEvent&>(event).mKeyCode) {
        case kKeyUp:
        case kKeyLeft:
            movePos(-static_cast<s64>(m_SmallStep));
            break;
        case kKeyRight:
        case kKeyDown:
            movePos(m_SmallStep);
            break;
        case kKeyHome:
            setPos(0);
            break;
        case kKeyEnd:
            setPos(m_Max);
            break;
        case kKeyPageUp:
            movePos(-static_cast<s64>(m_LargeStep));
            break;
        case kKeyPageDown:
            movePos(m_LargeStep);
            break;
        default:
            return IGUIElement::OnEvent(event);
        }
        if (m_Pos != oldPos) {
            report();
        }
        return true;
    }
    case zkf::IET_MOUSE_BTN_UP:
    case zkf::IET_MOUSE_MOVED: {
        if (!m_Dragging) {
            break;
        }
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        const core::vector2di point(mouse.mX, mouse.mY);
        // The release ends the drag, but its own position is still handled below.
        if (event.mType == zkf::IET_MOUSE_BTN_UP && mouse.mButton == zkf::MOUSE_BUTTON_LEFT) {
            m_Dragging = false;
        }
        const s32 pos = getPosFromMousePos(point);
        if (m_DraggedBySlider) {
            setPos(pos);
        } else {
            if (m_ClipRect.isPointInside(point)) {
                // Once the pointer meets the slider, a tray press turns into a slider drag.
                m_DraggedBySlider = m_SliderRect.isPointInside(point);
                m_TrayClick = !m_DraggedBySlider;
            } else {
                // Outside the visible bar the stepping in draw() pauses; it resumes when the
                // pointer comes back with the button still held.
                m_TrayClick = false;
                if (event.mType == zkf::IET_MOUSE_MOVED) {
                    return true;
                }
            }
            if (m_DraggedBySlider) {
                setPos(pos);
            } else {
                m_DesiredPos = pos;
            }
        }
        if (m_Pos != oldPos) {
            report();
        }
        return true;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

void CGUIScrollBar::updateLayout()
{
    // The base layout comes first, because the arrows and the slider are placed from the rectangle
    // it brings up to date.
    IGUIElement::updateLayout();
    refreshControls();
    updateDrawPosition();
}

void CGUIScrollBar::draw()
{
    if (!isVisible() || m_Environment == nullptr) {
        return;
    }
    IGUISkin* skin = m_Environment->getSkin();
    if (skin == nullptr) {
        return;
    }
    const u64 now = os::Timer::getRealTime();
    // While the tray is held, moves at most once per kTrayRepeat, so the stepping depends on the
    // bar being drawn.
    if (m_Dragging && !m_DraggedBySlider && m_TrayClick && now - m_LastChange > kTrayRepeat) {
        m_LastChange = now;
        const s32 oldPos = m_Pos;
        const s64 pos = m_Pos;
        // Goes by large steps until less than one remains, then lands on the target: from 0 to 25
        // with a step of 10, the positions are 10, 20 and 25. The 64-bit `pos` keeps the sums from
        // overflowing.
        if (m_DesiredPos >= pos + m_LargeStep) {
            movePos(m_LargeStep);
        } else if (m_DesiredPos <= pos - m_LargeStep) {
            movePos(-static_cast<s64>(m_LargeStep));
        } else {
            setPos(m_DesiredPos);
        }
        if (m_Pos != oldPos) {
            report();
        }
    }
    // Serves first as the background, then is narrowed to the slider along the bar's direction.
    // With a maximum of 0 it stays the whole bar, so a press anywhere counts as one on the slider.
    m_SliderRect = m_AbsoluteRect;
    skin->draw2DRectangle(this, skin->getColor(IGUISkin::kScrollBarColor), m_SliderRect, &m_ClipRect);
    if (m_Max != 0) {
        const s32 t = thickness();
        if (m_Horizontal) {
            // m_DrawPos is the slider's centre, so half its length is taken off. Thickness 20 and
            // a draw position of 80 put it from 90 to 110 along the bar.
            m_SliderRect.UpperLeftCorner.X = m_AbsoluteRect.UpperLeftCorner.X + t + m_DrawPos - m_DrawHeight / 2;
            m_SliderRect.LowerRightCorner.X = m_SliderRect.UpperLeftCorner.X + m_DrawHeight;
        } else {
            m_SliderRect.UpperLeftCorner.Y = m_AbsoluteRect.UpperLeftCorner.Y + t + m_DrawPos - m_DrawHeight / 2;
            m_SliderRect.LowerRightCorner.Y = m_SliderRect.UpperLeftCorner.Y + m_DrawHeight;
        }
        skin->draw3DButtonPaneStandard(this, m_SliderRect, &m_ClipRect);
    }
    IGUIElement::draw();
}

void CGUIScrollBar::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIScrollBar::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addBool("Horizontal", m_Horizontal);
    out->addInt("Value", m_Pos);
    out->addInt("Max", m_Max);
    out->addInt("SmallStep", m_SmallStep);
    out->addInt("LargeStep", m_LargeStep);
}

void CGUIScrollBar::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIScrollBar::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // The orientation is restored first, because setMax() and setPos() place the slider by the
    // bar's length and thickness.
    m_Horizontal = in->getBool("Horizontal");
    // Must come before the value, which setPos() would otherwise clamp to the old maximum.
    setMax(in->getInt("Max"));
    setPos(in->getInt("Value"));
    setSmallStep(in->getInt("SmallStep"));
    setLargeStep(in->getInt("LargeStep"));
    // Moves the arrows and changes their icons to suit the restored orientation.
    refreshControls();
}

}  // namespace tessel::gui
