#pragma once

#include <array>
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIFont.h"

namespace tessel::io {
class IReadFile;
class IXMLReader;
}  // namespace tessel::io
namespace tessel::video {
class CImage;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::gui {

class IGUIEnvironment;
class IGUISpriteBank;

// A bitmap font whose glyphs are sprites of a sprite bank registered in the
// environment under the font's file name. Each character maps to an area:
// offsets before and after the glyph, its width, and its sprite. Glyphs come
// from corner-marker pixels painted into an image, or from an XML
// description naming images and rectangles.
class CGUIFont : public IGUIFont {
public:
    struct SGlyphArea {
        s32 startOffset = 0;
        s32 endOffset = 0;
        s32 width = 0;
        s32 spriteIndex = 0;
    };

    // Takes the environment's driver and a new bank of `fileName`; without
    // an environment, or when that bank name is taken, the font cannot load.
    CGUIFont(IGUIEnvironment* environment, const char* fileName);
    ~CGUIFont() override;

    // A corner-marker image, read through the texture manager (by path, or
    // from the file, whose name becomes the texture's).
    bool load(const char* fileName);
    bool load(io::IReadFile* file);
    // The rest of an XML description from an open reader.
    bool loadXml(io::IXMLReader* xml);
    // Scans `image` for its corner markers and makes the glyph texture
    // `name` from it.
    bool loadTexture(video::CImage* image, const char* name);

    void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter = false,
              bool vcenter = false, const core::recti* clip = nullptr) override;
    core::dimension2di getDimension(const wchar_t* text) const override;
    s32 getCharacterFromPos(const wchar_t* text, s32 pixelX) const override;
    E_GUI_FONT_TYPE getType() const override { return EGFT_BITMAP; }
    void setKerningWidth(s32 kerning) override { KerningWidth = kerning; }
    void setKerningHeight(s32 kerning) override { KerningHeight = kerning; }
    s32 getKerningWidth(const wchar_t* thisLetter = nullptr, const wchar_t* previousLetter = nullptr) const override;
    s32 getKerningHeight() const override { return KerningHeight; }

    virtual boost::intrusive_ptr<IGUISpriteBank> getSpriteBank() const;
    // The sprite of the character `c` points at.
    virtual u32 getSpriteIndexForChar(const wchar_t* c) const;

    // The area of `c`, or the fallback area (-1 before a load or in a font
    // without a space).
    s32 getAreaIndexForChar(wchar_t c) const;
    const std::vector<SGlyphArea>& getGlyphAreas() const { return GlyphAreas; }
    s32 getMaxHeight() const { return MaxHeight; }

private:
    void setMaxHeight();
    // Maps `c` to `area` in CharacterMap and Latin1Areas.
    void mapCharacter(wchar_t c, s32 area);
    // The space's area becomes the fallback of the unmapped characters
    // (when the font has a space), and Latin1Areas is filled again.
    void setFallbackToTheSpace();
    const SGlyphArea* areaOf(wchar_t c) const;

    std::vector<SGlyphArea> GlyphAreas;
    std::map<wchar_t, s32> CharacterMap;
    // What getAreaIndexForChar answers for the code points below 256, so
    // that measuring and drawing the common characters skip the map.
    std::array<s32, 256> Latin1Areas;
    boost::intrusive_ptr<video::IVideoDriver> Driver;
    boost::intrusive_ptr<IGUISpriteBank> SpriteBank;
    IGUIEnvironment* Environment;
    s32 FallbackGlyph = -1;
    s32 MaxHeight = 0;
    s32 KerningWidth = 0;
    s32 KerningHeight = 0;
};

}  // namespace tessel::gui
