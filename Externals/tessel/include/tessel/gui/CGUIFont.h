#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIFont.h"

namespace tessel::io {
class IReadFile;
class IXMLReader;
}  // namespace tessel::io
namespace tessel::video {
class CImage;
class ITexture;
}  // namespace tessel::video

namespace tessel::gui {

class IGUIEnvironment;
class IGUISpriteBank;

// A bitmap font: one image whose glyph boxes are marked by a red pixel on
// each box's upper-left corner and a yellow pixel on its lower-right corner.
// The boxes, taken in reading order of their red marks, are the characters
// from the space (32) on; the pixels between the marks are the glyph, drawn
// tinted by the text colour with black and the marks transparent.
class CGUIFont : public IGUIFont {
public:
    // Font kinds; a bitmap font is 0.
    static constexpr int kBitmapFont = 0;
    static constexpr wchar_t kFirstCharacter = L' ';

    CGUIFont(IGUIEnvironment* environment, const char* name);
    ~CGUIFont() override;

    // Each load reads the image through the driver's image loaders and
    // answers false when no loader reads it or it has no glyph box.
    bool load(io::IReadFile* file);
    bool load(const char* fileName);
    // A description: a "font" element whose "Texture" child names the image
    // by "filename", read through the file system; a relative name is taken
    // from the file system's working directory.
    bool load(io::IXMLReader* xml);

    void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter = false,
              bool vcenter = false, const core::recti* clip = nullptr) override;
    // Lines are as wide as their glyph boxes and as high as the highest box.
    core::dimension2di getDimension(const wchar_t* text) const override;

    int getType() const { return kBitmapFont; }
    const std::string& getName() const { return m_Name; }
    // The glyph boxes in the image, the first the space's.
    const std::vector<core::recti>& getGlyphs() const { return m_Glyphs; }
    video::ITexture* getTexture() const { return m_Texture.get(); }
    // Bitmap fonts draw from their own texture: no sprites.
    IGUISpriteBank* getSpriteBank() const { return nullptr; }

private:
    bool loadImage(video::CImage* image);
    // The box of `character`, the '?' box for one the image lacks; null
    // when neither exists.
    const core::recti* glyphOf(wchar_t character) const;

    IGUIEnvironment* m_Environment;
    std::string m_Name;
    std::vector<core::recti> m_Glyphs;
    s32 m_LineHeight = 0;
    boost::intrusive_ptr<video::ITexture> m_Texture;
};

}  // namespace tessel::gui
