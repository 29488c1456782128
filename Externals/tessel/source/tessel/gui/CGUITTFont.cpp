#include "tessel/gui/CGUITTFont.h"

#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

namespace {

// FreeType's 26.6 fixed point to whole pixels.
s32 FromFixed(FT_Pos value)
{
    return static_cast<s32>(value >> 6);
}

u32 PowerOfTwo(u32 value)
{
    u32 result = 1;
    while (result < value) {
        result <<= 1;
    }
    return result;
}

}  // namespace

CGUITTFont::CGUITTFont(video::IVideoDriver* driver, CGUITTFontFace* face, u32 pixelSize) : m_driver(driver)
{
    m_face = face;
    m_pixelSize = pixelSize;
    attach(face, pixelSize);
}

CGUITTFont::CGUITTFont(video::IVideoDriver* driver) : m_driver(driver) {}

bool CGUITTFont::attach(CGUITTFontFace* face, u32 pixelSize, bool /*antialias*/, u32 /*transparentColor*/)
{
    if (m_valid || !m_driver || face == nullptr || !face->isValid() || pixelSize == 0) {
        return false;
    }
    FT_Face ftFace = static_cast<FT_Face>(face->getFace());
    if (FT_Set_Pixel_Sizes(ftFace, 0, pixelSize) != 0) {
        return false;
    }
    m_face = face;
    m_pixelSize = pixelSize;
    m_ascender = FromFixed(ftFace->size->metrics.ascender);
    m_lineHeight = FromFixed(ftFace->size->metrics.height);
    m_valid = true;
    return true;
}

CGUITTFont::~CGUITTFont() = default;

const CGUITTFont::Glyph& CGUITTFont::glyph(wchar_t character) const
{
    auto found = m_glyphs.find(character);
    if (found != m_glyphs.end()) {
        return found->second;
    }
    Glyph& made = m_glyphs[character];
    FT_Face face = static_cast<FT_Face>(m_face->getFace());
    // The size is the face's, shared by every font over it: set it again.
    FT_Set_Pixel_Sizes(face, 0, m_pixelSize);
    if (FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_RENDER) != 0) {
        return made;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    made.advance = FromFixed(slot->advance.x);
    made.left = slot->bitmap_left;
    made.top = slot->bitmap_top;
    made.width = static_cast<s32>(bitmap.width);
    made.height = static_cast<s32>(bitmap.rows);
    video::CTextureManager* textures = m_driver->getTextureManager();
    if (made.width == 0 || made.height == 0 || textures == nullptr || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return made;
    }
    // White with the coverage as alpha; the vertex colours tint it. Drivers
    // may take only square power-of-two sizes: the glyph sits in the
    // upper-left corner of one, the rest clear.
    const u32 side = PowerOfTwo(static_cast<u32>(std::max(made.width, made.height)));
    const u32 textureWidth = side;
    const u32 textureHeight = side;
    // A8R8G8B8 names its bytes in memory order: alpha first.
    std::vector<u8> pixels(static_cast<size_t>(textureWidth) * textureHeight * 4, 0xFF);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0;
    }
    for (s32 y = 0; y < made.height; ++y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (s32 x = 0; x < made.width; ++x) {
            pixels[(static_cast<size_t>(y) * textureWidth + static_cast<size_t>(x)) * 4] = row[x];
        }
    }
    boost::intrusive_ptr<video::CImage> image(new video::CImage(
        video::EPF_A8R8G8B8, core::dimension2du(textureWidth, textureHeight), pixels.data(), false, false));
    const std::string name =
        "ttf_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" + std::to_string(static_cast<u32>(character));
    made.texture = textures->addTexture(name.c_str(), image.get());
    return made;
}

core::dimension2di CGUITTFont::getDimension(const wchar_t* text) const
{
    if (!m_valid || text == nullptr) {
        return core::dimension2di(0, 0);
    }
    s32 width = 0;
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        width += glyph(*c).advance;
    }
    return core::dimension2di(width, m_lineHeight);
}

void CGUITTFont::draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter, bool vcenter,
                      const core::recti* clip)
{
    if (!m_valid || text == nullptr) {
        return;
    }
    const core::dimension2di size = getDimension(text);
    s32 x = position.UpperLeftCorner.X;
    s32 y = position.UpperLeftCorner.Y;
    if (hcenter) {
        x += (position.getWidth() - size.Width) / 2;
    }
    if (vcenter) {
        y += (position.getHeight() - size.Height) / 2;
    }
    const s32 baseline = y + m_ascender;
    const video::SColor colors[4] = {color, color, color, color};
    for (const wchar_t* c = text; *c != L'\0'; ++c) {
        const Glyph& g = glyph(*c);
        if (g.texture) {
            const core::vector2di corner(x + g.left, baseline - g.top);
            m_driver->draw2DImage(g.texture.get(), core::recti(corner, corner + core::vector2di(g.width, g.height)),
                                  core::recti(0, 0, g.width, g.height), clip, colors, true);
        }
        x += g.advance;
    }
}

}  // namespace tessel::gui
