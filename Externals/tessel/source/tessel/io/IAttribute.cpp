/*
 * Supplies shared accessors on top of getStringW and setString, converting between wide and narrow
 * text, and null results for texture and light.
 */
#include "tessel/io/IAttribute.h"

#include <cstring>

#include "AttributeText.h"
#include "tessel/video/CLight.h"
#include "tessel/video/ITexture.h"

namespace tessel::io {

std::string IAttribute::getString() const
{
    return text::narrow(getStringW());
}

void IAttribute::setStringW(const wchar_t* text)
{
    const std::string narrowText = text::narrow(text);
    setString(narrowText.c_str());
}

void IAttribute::copyString(char* buffer, std::size_t capacity) const
{
    if (!buffer || capacity == 0) {
        return;
    }
    const std::string value = getString();
    // One byte is kept for the terminator, so a capacity of 4 copies at most 3. Capacity 0 must be
    // excluded first, as 0 - 1 would wrap.
    const std::size_t length = value.size() < capacity - 1 ? value.size() : capacity - 1;
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
}

boost::intrusive_ptr<video::ITexture> IAttribute::getTexture() const
{
    return nullptr;
}

boost::intrusive_ptr<video::CLight> IAttribute::getLight() const
{
    return nullptr;
}

}  // namespace tessel::io
