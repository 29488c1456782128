#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IAttribute.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::io {

// A reference to a texture of the driver. Its text is the name the texture
// manager registered for the texture, a semicolon and the texture's own name;
// reading a text back asks the driver's texture manager for the texture of
// the second name, loading it from the first when it is not registered.
class CTextureAttribute : public IAttribute {
public:
    CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& texture,
                      video::IVideoDriver* driver, u8 tag);
    ~CTextureAttribute() override;

    boost::intrusive_ptr<video::ITexture> getTexture() const override { return m_texture; }
    // Takes the new reference before dropping the old one, so setting the
    // same texture again is safe.
    void setTexture(const boost::intrusive_ptr<video::ITexture>& texture) override { m_texture = texture; }
    bool getBool() const override { return m_texture != nullptr; }
    // Empty without a texture or without a driver.
    std::string getString() const override;
    std::wstring getStringW() const override;
    // "file;name" or one name used as both. The empty or null text, a text
    // without a driver, and a name the manager cannot find or load all leave
    // the attribute without a texture.
    void setString(const char* text) override;
    E_ATTRIBUTE_TYPE getType() const override { return EAT_TEXTURE; }

private:
    boost::intrusive_ptr<video::ITexture> m_texture;
    // Counted by hand, as the container's own reference is: the driver type
    // is only declared here.
    video::IVideoDriver* m_driver;
};

}  // namespace tessel::io
