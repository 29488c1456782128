/*
 * Holds a texture and turns it into text of the form "registered name;texture name", then finds it
 * again from such text through the driver's texture manager. The driver is referenced by hand for
 * the life of the attribute. Without a driver the texture can still be held, but its text is empty
 * and setting text clears it.
 */
#include "tessel/io/CTextureAttribute.h"

#include <cstring>
#include <string>

#include "AttributeText.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::io {

CTextureAttribute::CTextureAttribute(const char* name, const boost::intrusive_ptr<video::ITexture>& texture,
                                     video::IVideoDriver* driver, u8 tag)
    : IAttribute(name, tag), m_texture(texture), m_driver(driver)
{
    if (m_driver) {
        m_driver->grab();
    }
}

CTextureAttribute::~CTextureAttribute()
{
    // The texture goes first: its release may hand it back to the driver's
    // texture manager, which must still be there.
    m_texture.reset();
    if (m_driver) {
        intrusive_ptr_release(m_driver);
    }
}

std::string CTextureAttribute::getString() const
{
    if (!m_texture || !m_driver) {
        return std::string();
    }
    video::CTextureManager* manager = m_driver->getTextureManager();
    const char* registeredName = manager ? manager->getTextureName(m_texture->getId()) : nullptr;
    // A texture the manager has no name for still gets a first part, so the separator keeps its
    // place.
    std::string text = registeredName ? registeredName : "<null>";
    text += ';';
    text += m_texture->getName();
    return text;
}

std::wstring CTextureAttribute::getStringW() const
{
    if (!m_texture) {
        return std::wstring();
    }
    return text::widen(getString());
}

void CTextureAttribute::setString(const char* text)
{
    if (!text || text[0] == '\0') {
        setTexture(nullptr);
        return;
    }
    video::CTextureManager* manager = m_driver ? m_driver->getTextureManager() : nullptr;
    if (!manager) {
        setTexture(nullptr);
        return;
    }
    const char* separator = std::strchr(text, ';');
    if (!separator) {
        // Text without a separator serves as both arguments of the lookup.
        setTexture(manager->getTexture(text, text));
        return;
    }
    // The first semicolon splits the text: "a.png;wall" looks up "a.png" with "wall", and any
    // further semicolons stay in the second part.
    const std::string fileName(text, static_cast<std::size_t>(separator - text));
    setTexture(manager->getTexture(fileName.c_str(), separator + 1));
}

}  // namespace tessel::io
