#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIImage.h"
#include "tessel/video/ITexture.h"

namespace tessel::gui {

// The image element (type name "image"). Without a texture it shows the
// skin's "3DDarkShadow" over its rectangle; input goes on to the parent.
class CGUIImage : public IGUIImage {
public:
    CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);
    ~CGUIImage() override;

    // Holds the new texture before letting the old one go, so setting the
    // texture already set keeps it alive.
    void setImage(video::ITexture* texture) override;
    void setColor(video::SColor color) override { m_Color = color; }
    void setScaleImage(bool scale) override { m_ScaleImage = scale; }
    void setUseAlphaChannel(bool use) override { m_UseAlphaChannel = use; }
    bool isImageScaled() const override { return m_ScaleImage; }
    bool isAlphaChannelUsed() const override { return m_UseAlphaChannel; }

    video::ITexture* getImage() const { return m_Texture.get(); }
    video::SColor getColor() const { return m_Color; }

    void draw() override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // A missing "Texture" clears the texture; missing flags read as false.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    video::SColor m_Color{255, 255, 255, 255};
    boost::intrusive_ptr<video::ITexture> m_Texture;
    bool m_UseAlphaChannel = false;
    bool m_ScaleImage = false;
};

}  // namespace tessel::gui
