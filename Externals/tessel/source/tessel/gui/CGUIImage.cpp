/*
 * Draws one texture inside a GUI element's rectangle, either stretched to fill it or at its own
 * size, tinted by a colour. The setters and deserializeAttributes feed the state that draw reads
 * on each call, so a change shows at the next draw. With no texture set, draw fills the rectangle
 * with the skin's dark shadow colour instead.
 */
#include "tessel/gui/CGUIImage.h"

#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/io/IAttributes.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

CGUIImage::CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
    : IGUIImage(environment, parent, id, rectangle)
{
}

CGUIImage::~CGUIImage() = default;

void CGUIImage::setImage(video::ITexture* texture)
{
    // The intrusive pointer takes the new reference before it drops the old.
    m_Texture = texture;
}

void CGUIImage::draw()
{
    if (!isVisible()) {
        return;
    }
    IGUISkin* skin = m_Environment != nullptr ? m_Environment->getSkin() : nullptr;
    video::IVideoDriver* driver = m_Environment != nullptr ? m_Environment->getVideoDriver() : nullptr;
    if (skin != nullptr && driver != nullptr) {
        if (m_Texture) {
            const core::dimension2di size = m_Texture->getSize();
            const core::recti source(0, 0, size.Width, size.Height);
            if (m_ScaleImage) {
                // The stretching form takes an array of four colours; equal ones give the same
                // even tint as the single colour of the other branch.
                const video::SColor colors[4] = {m_Color, m_Color, m_Color, m_Color};
                driver->draw2DImage(m_Texture.get(), m_AbsoluteRect, source, &m_ClipRect, colors, m_UseAlphaChannel);
            } else {
                driver->draw2DImage(m_Texture.get(), m_AbsoluteRect.UpperLeftCorner, source, &m_ClipRect, m_Color,
                                    m_UseAlphaChannel);
            }
        } else {
            skin->draw2DRectangle(this, skin->getColor(IGUISkin::kDarkShadowColor), m_AbsoluteRect, &m_ClipRect);
        }
    }
    // Reached even without a skin, driver or texture; only an invisible image skips the base
    // class's drawing.
    IGUIElement::draw();
}

void CGUIImage::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IGUIImage::serializeAttributes(out, options);
    if (out == nullptr) {
        return;
    }
    out->addTexture("Texture", m_Texture);
    out->addBool("UseAlphaChannel", m_UseAlphaChannel);
    out->addColor("Color", m_Color);
    out->addBool("ScaleImage", m_ScaleImage);
}

void CGUIImage::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IGUIImage::deserializeAttributes(in, options);
    if (in == nullptr) {
        return;
    }
    // The pointer that getTexture returns lives to the end of the statement, so setImage takes its
    // own reference while the texture is still held.
    setImage(in->getTexture("Texture").get());
    setUseAlphaChannel(in->getBool("UseAlphaChannel"));
    setColor(in->getColor("Color"));
    setScaleImage(in->getBool("ScaleImage"));
}

}  // namespace tessel::gui
