/*
 * Implements a button that springs back when released or, with m_IsPushButton set, keeps its state
 * from one click to the next. OnEvent turns mouse, key and focus events into calls of setPressed
 * and sendClick, and draw chooses pane, image and sprite from m_Pressed. setPressed also stamps
 * m_ClickTime, from which the sprite animation is timed. Normal and pressed pictures each carry a
 * source rectangle, and the attribute functions save and restore both along with the flags.
 */
#include "tessel/gui/CGUIButton.h"

#include "tessel/GUIEvent.h"
#include "tessel/gui/EGUIEventType.h"
#include "tessel/gui/GUIKeyCodes.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"
#include "tessel/os/Timer.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The whole of `texture`.
core::recti fullTextureRect(const video::ITexture* texture)
{
    const core::dimension2di size = texture->getSize();
    return core::recti(0, 0, size.Width, size.Height);
}

// Left below right and top below bottom.
bool isProperRect(const core::recti& r)
{
    return r.UpperLeftCorner.X < r.LowerRightCorner.X && r.UpperLeftCorner.Y < r.LowerRightCorner.Y;
}

}  // namespace

CGUIButton::CGUIButton(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle,
                       bool noClip)
    : IGUIButton(environment, parent, id, rectangle)
{
    setNotClipped(noClip);
    setTabStop(true);
    setTabOrder(-1);
}

CGUIButton::~CGUIButton() = default;

void CGUIButton::setOverrideFont(IGUIFont* font)
{
    m_OverrideFont = font;
}

void CGUIButton::setImage(video::ITexture* image, const core::recti& rectangle)
{
    m_Image = image;
    m_ImageRect = rectangle;
    // A button given one picture uses it for both states. A pressed image that is already set is
    // left alone, so a later setImage changes the normal picture and not the pressed one.
    if (!m_PressedImage) {
        setPressedImage(image, rectangle);
    }
}

void CGUIButton::setImage(video::ITexture* image)
{
    m_Image = image;
    // With a null image the old rectangle stays, which does no harm to drawing because drawState
    // skips a null image.
    if (image != nullptr) {
        m_ImageRect = fullTextureRect(image);
    }
    if (!m_PressedImage) {
        setPressedImage(image);
    }
}

void CGUIButton::setPressedImage(video::ITexture* image, const core::recti& rectangle)
{
    m_PressedImage = image;
    m_PressedImageRect = rectangle;
}

void CGUIButton::setPressedImage(video::ITexture* image)
{
    m_PressedImage = image;
    if (image != nullptr) {
        m_PressedImageRect = fullTextureRect(image);
    }
}

void CGUIButton::setSpriteBank(IGUISpriteBank* bank)
{
    m_SpriteBank = bank;
}

// The sprite bank must be set first: without one the state's index becomes -1, which drawState
// takes as no sprite, and the colour and loop flag are not stored.
void CGUIButton::setSprite(EGUIButtonState state, s32 index, video::SColor color, bool loop)
{
    if (state < 0 || state >= EGBS_COUNT) {
        return;
    }
    SSprite& sprite = m_Sprites[state];
    if (!m_SpriteBank) {
        sprite.index = -1;
        return;
    }
    sprite.index = index;
    sprite.color = color;
    sprite.loop = loop;
}

CGUIButton::SSprite CGUIButton::getSprite(int state) const
{
    // A state out of range gives a default SSprite instead of reading past the array.
    return state >= 0 && state < EGBS_COUNT ? m_Sprites[state] : SSprite();
}

void CGUIButton::setPressed(bool pressed)
{
    // Only a real change stamps the time. Key presses that repeat while a plain button is held
    // would otherwise restart its sprite animation again and again.
    if (pressed == m_Pressed) {
        return;
    }
    m_ClickTime = os::Timer::getTime();
    m_Pressed = pressed;
}

void CGUIButton::sendClick()
{
    // The parent may drop the button while it handles the notice; this reference keeps the object
    // alive until notifyParent returns.
    const boost::intrusive_ptr<IGUIElement> self(this);
    notifyParent(GUI_BUTTON_CLICKED);
}

// Returns true when the button has used the event. A disabled button reacts to nothing itself and
// passes each event to the base class.
bool CGUIButton::OnEvent(const zkf::CoreEvent& event)
{
    if (!isEnabled()) {
        return IGUIElement::OnEvent(event);
    }
    if (GUIEvent::isGUIEvent(event)) {
        const auto& gui = static_cast<const GUIEvent&>(event);
        // A plain button that loses the focus while held must spring back, as its release may go
        // to another element. A push button keeps its state.
        if (gui.EventType == GUI_FOCUS_LOST && gui.Caller == this && !m_IsPushButton) {
            setPressed(false);
        }
        return IGUIElement::OnEvent(event);
    }
    switch (event.mType) {
    case zkf::IET_MOUSE_BTN_DOWN: {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        if (mouse.mButton != zkf::MOUSE_BUTTON_LEFT) {
            break;
        }
        const core::vector2di point(mouse.mX, mouse.mY);
        // A press outside a focused button (one that clips it away) gives
        // the focus up and lets the press go elsewhere.
        if (m_Environment != nullptr && m_Environment->hasFocus(this) && !m_ClipRect.isPointInside(point)) {
            m_Environment->removeFocus(this);
            return false;
        }
        // A push button does not change yet; with the mouse it flips on release.
        if (!m_IsPushButton) {
            setPressed(true);
        }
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
        // Read before setPressed changes m_Pressed, because the click test below needs the state
        // from before the release.
        const bool wasPressed = m_Pressed;
        // Letting go outside the visible part cancels the click: a plain button springs back, a
        // push button stays as it was, and the parent hears nothing.
        if (!m_ClipRect.isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
            if (!m_IsPushButton) {
                setPressed(false);
            }
            return true;
        }
        setPressed(m_IsPushButton ? !wasPressed : false);
        // A plain button clicks if it was down, so a release whose press began elsewhere sends
        // nothing. A push button has just been flipped, so the states differ and it clicks both
        // when going down and when coming up.
        const bool clicked = m_IsPushButton ? wasPressed != m_Pressed : wasPressed;
        if (clicked) {
            sendClick();
        }
        return true;
    }
    case zkf::IET_KEY_PRESSED: {
        const int code = static_cast<const zkf::KeyEvent&>(event).mKeyCode;
        if (code == kKeyEnter || code == kKeySpace) {
            // Unlike the mouse path, a push button flips here on key down and not on release.
            setPressed(m_IsPushButton ? !m_Pressed : true);
            return true;
        }
        // Escape calls off a held plain button: the later release of Enter or Space finds
        // m_Pressed false and sends no click.
        if (code == kKeyEscape && m_Pressed && !m_IsPushButton) {
            setPressed(false);
            return true;
        }
        break;
    }
    case zkf::IET_KEY_RELEASED: {
        const int code = static_cast<const zkf::KeyEvent&>(event).mKeyCode;
        if ((code == kKeyEnter || code == kKeySpace) && m_Pressed) {
            // The plain button is up again before the notice goes out, so a handler sees it
            // released.
            if (!m_IsPushButton) {
                setPressed(false);
            }
            sendClick();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return IGUIElement::OnEvent(event);
}

// Centres the image on the button and then draws the sprite over it. For a button from (10, 20) to
// (110, 50) the centre is (60, 35), so a 32 by 16 image starts at (44, 27), or at (45, 28) when
// shifted.
void CGUIButton::drawState(video::ITexture* image, const core::recti& imageRect, const SSprite& sprite, bool shifted)
{
    const core::vector2di centre((m_AbsoluteRect.UpperLeftCorner.X + m_AbsoluteRect.LowerRightCorner.X) / 2,
                                 (m_AbsoluteRect.UpperLeftCorner.Y + m_AbsoluteRect.LowerRightCorner.Y) / 2);
    video::IVideoDriver* driver = m_Environment->getVideoDriver();
    if (image != nullptr && driver != nullptr) {
        core::vector2di position(centre.X - imageRect.getWidth() / 2, centre.Y - imageRect.getHeight() / 2);
        if (shifted) {
            position += core::vector2di(1, 1);
        }
        driver->draw2DImage(image, position, imageRect, &m_ClipRect, video::SColor(0xFFFFFFFFu), m_UseAlphaChannel);
    }
    // The sprite does not depend on the image: a button may have either, both or neither. The time
    // pair tells the bank how far the animation has run.
    if (m_SpriteBank && sprite.index != -1) {
        m_SpriteBank->draw2DSprite(static_cast<u32>(sprite.index), centre, &m_ClipRect, sprite.color, m_ClickTime,
                                   os::Timer::getTime(), sprite.loop, true);
    }
}

void CGUIButton::draw()
{
    if (!isVisible() || m_Environment == nullptr) {
        return;
    }
    IGUISkin* skin = m_Environment->getSkin();
    if (m_Pressed) {
        if (m_DrawBorder && skin != nullptr) {
            skin->draw3DButtonPanePressed(this, m_AbsoluteRect, &m_ClipRect);
        }
        // The image pressed in: the same picture one pixel right and down.
        const bool shifted = m_PressedImage && m_PressedImage == m_Image && m_PressedImageRect == m_ImageRect;
        drawState(m_PressedImage.get(), m_PressedImageRect, m_Sprites[EGBS_BUTTON_DOWN], shifted);
    } else {
        if (m_DrawBorder && skin != nullptr) {
            skin->draw3DButtonPaneStandard(this, m_AbsoluteRect, &m_ClipRect);
        }
        drawState(m_Image.get(), m_ImageRect, m_Sprites[EGBS_BUTTON_UP], false);
    }
    // The override font wins over the skin's button font. With neither, the text is left out.
    IGUIFont* font = m_OverrideFont    ? m_OverrideFont.get()
                     : skin != nullptr ? skin->getFont(IGUISkin::kButtonFont)
                                       : nullptr;
    if (!m_Text.empty() && font != nullptr) {
        core::recti textRect = m_AbsoluteRect;
        if (m_Pressed) {
            // Just the top edge moves. A rectangle from 20 to 50 becomes 22 to 50, which puts its
            // middle at 36 instead of 35, the same one pixel by which a shifted image moves down.
            textRect.UpperLeftCorner.Y += 2;
        }
        const video::SColor color =
            skin != nullptr ? skin->getColor(isEnabled() ? IGUISkin::kButtonTextColor : IGUISkin::kDisabledTextColor)
                            : video::SColor(0xFFFFFFFFu);
        font->draw(m_Text.c_str(), textRect, color, true, true, &m_ClipRect);
    }
    IGUIElement::draw();
}

void CGUIButton::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIButton::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addBool("PushButton", m_IsPushButton);
    // The state is written for push buttons alone, since reading ignores it for a plain button,
    // which starts released.
    if (m_IsPushButton) {
        out->addBool("Pressed", m_Pressed);
    }
    out->addTexture("Image", m_Image);
    out->addRect("ImageRect", m_ImageRect);
    out->addTexture("PressedImage", m_PressedImage);
    out->addRect("PressedImageRect", m_PressedImageRect);
    out->addBool("Border", m_DrawBorder);
    out->addBool("UseAlphaChannel", m_UseAlphaChannel);
}

void CGUIButton::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIButton::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    m_IsPushButton = in->getBool("PushButton");
    // Stored as it is: a state read from a file is no click.
    m_Pressed = m_IsPushButton && in->getBool("Pressed");
    const core::recti imageRect = in->getRect("ImageRect");
    // A missing or empty rectangle, such as 0, 0, 0, 0, selects the overload that takes the whole
    // texture.
    if (isProperRect(imageRect)) {
        setImage(in->getTexture("Image").get(), imageRect);
    } else {
        setImage(in->getTexture("Image").get());
    }
    // The pressed image must be set after the normal one. setImage copies its picture into an
    // empty pressed slot, and this step then replaces the copy with what was stored, even if that
    // is null.
    const core::recti pressedRect = in->getRect("PressedImageRect");
    if (isProperRect(pressedRect)) {
        setPressedImage(in->getTexture("PressedImage").get(), pressedRect);
    } else {
        setPressedImage(in->getTexture("PressedImage").get());
    }
    setDrawBorder(in->getBool("Border"));
    m_UseAlphaChannel = in->getBool("UseAlphaChannel");
    updateLayout();
}

}  // namespace tessel::gui
