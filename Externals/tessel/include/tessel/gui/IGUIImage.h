#pragma once

#include "tessel/gui/IGUIElement.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class ITexture;
}

namespace tessel::gui {

// Shows one texture in its rectangle, unscaled from the upper-left corner
// or stretched over the whole rectangle, tinted by a colour.
class IGUIImage : public IGUIElement {
public:
    IGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle)
        : IGUIElement(EGUIET_IMAGE, environment, parent, id, rectangle)
    {
    }

    virtual void setImage(video::ITexture* texture) = 0;
    virtual void setColor(video::SColor color) = 0;
    virtual void setScaleImage(bool scale) = 0;
    virtual void setUseAlphaChannel(bool use) = 0;
    virtual bool isImageScaled() const = 0;
    virtual bool isAlphaChannelUsed() const = 0;
};

}  // namespace tessel::gui
