/*
 * Lays a strip of buttons across the full width of its parent. The constructor replaces the
 * rectangle it was given with a place below the full-width elements already stacked at the
 * parent's top, and the layout pass keeps the width in step with the parent. Buttons are appended
 * from left to right through a running position in m_ButtonX, so the order of the addButton calls
 * is their order on screen. Left presses on the visible part of the strip end here, and drawing
 * needs a skin.
 */
#include "tessel/gui/CGUIToolBar.h"

#include "tessel/gui/CGUIButton.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/video/ITexture.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"

namespace tessel::gui {

namespace {

// The gap before each button, the button's top and the room around its image.
constexpr s32 kButtonGap = 3;
constexpr s32 kButtonTop = 2;
constexpr s32 kImageBorder = 8;
// The width of a bar without a parent.
constexpr s32 kLoneWidth = 100;

}  // namespace

CGUIToolBar::CGUIToolBar(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIToolBar(EGUIET_TOOL_BAR, environment, parent, id, rectangle)
{
    // Without a parent the bar stays at the top with the fixed width, and without a skin its
    // height is 0.
    s32 width = kLoneWidth;
    s32 y = 0;
    if (parent != nullptr) {
        width = parent->getAbsolutePosition().getWidth();
        for (const boost::intrusive_ptr<IGUIElement>& child : parent->getChildren()) {
            const core::recti& r = child->getAbsolutePosition();
            // A child pushes the bar down only if it spans the whole width and starts at or above
            // the y reached so far. Strips at 0 to 20 and 20 to 44, visited in that order, give y
            // = 44. The bar itself is skipped because it may already be among the children.
            if (child.get() != this && r.UpperLeftCorner.X == 0 && r.LowerRightCorner.X == width &&
                r.UpperLeftCorner.Y <= y) {
                y = r.LowerRightCorner.Y;
            }
        }
    }
    IGUISkin* skin = environment != nullptr ? environment->getSkin() : nullptr;
    const s32 height = skin != nullptr ? skin->getSize(IGUISkin::kMenuHeight) : 0;
    setRelativePosition(core::recti(0, y, width, y + height));
}

boost::intrusive_ptr<IGUIButton> CGUIToolBar::addButton(s32 id, const wchar_t* text, const wchar_t* tooltip,
                                                        video::ITexture* image, video::ITexture* pressedImage,
                                                        bool isPushButton, bool useAlphaChannel)
{
    // With m_ButtonX at 0 and an image 16 wide and high, the button spans x from 3 to 27 and y
    // from 2 to 24. The right edge is then stored, so the next button starts at 30.
    m_ButtonX += kButtonGap;
    // A button without an image gets an empty rectangle, as the bar has no
    // size for it, and the next one starts again at the left.
    core::recti rectangle(m_ButtonX, kButtonTop, 0, 0);
    if (image != nullptr) {
        const core::dimension2di size = image->getSize();
        rectangle =
            core::recti(m_ButtonX, kButtonTop, m_ButtonX + size.Width + kImageBorder, size.Height + kImageBorder);
    }
    m_ButtonX = rectangle.LowerRightCorner.X;
    boost::intrusive_ptr<IGUIButton> button(new CGUIButton(m_Environment, this, id, rectangle));
    if (text != nullptr) {
        button->setText(text);
    }
    if (tooltip != nullptr) {
        button->setToolTipText(tooltip);
    }
    if (image != nullptr) {
        button->setImage(image);
    }
    if (pressedImage != nullptr) {
        button->setPressedImage(pressedImage);
    }
    if (isPushButton) {
        button->setIsPushButton(true);
    }
    if (useAlphaChannel) {
        button->setUseAlphaChannel(true);
    }
    return button;
}

bool CGUIToolBar::OnEvent(const zkf::CoreEvent& event)
{
    if (isEnabled() && event.mType == zkf::IET_MOUSE_BTN_DOWN) {
        const auto& mouse = static_cast<const zkf::MouseEvent&>(event);
        // Testing against the clipping rectangle leaves out parts of the bar that are cut off.
        // Releases, moves and other buttons go on to the base class.
        if (mouse.mButton == zkf::MOUSE_BUTTON_LEFT && m_ClipRect.isPointInside(core::vector2di(mouse.mX, mouse.mY))) {
            return true;
        }
    }
    return IGUIToolBar::OnEvent(event);
}

void CGUIToolBar::updateLayout()
{
    // Only the horizontal edges are renewed, before the base call, so that it lays out with the
    // parent's present width.
    if (m_Parent != nullptr) {
        m_DesiredRect.UpperLeftCorner.X = 0;
        m_DesiredRect.LowerRightCorner.X = m_Parent->getAbsolutePosition().getWidth();
    }
    IGUIToolBar::updateLayout();
}

void CGUIToolBar::draw()
{
    if (!isVisible()) {
        return;
    }
    // The base call that draws the buttons is inside this test, so without a skin they are not
    // drawn either.
    if (IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr) {
        skin->draw3DToolBar(this, m_AbsoluteRect, &m_ClipRect);
        IGUIToolBar::draw();
    }
}

}  // namespace tessel::gui
