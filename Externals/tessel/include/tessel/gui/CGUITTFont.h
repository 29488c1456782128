#pragma once

#include <map>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUIFont.h"

namespace tessel::video {
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::gui {

// A TrueType face at one pixel size. Each character is rendered once, into
// a small white texture whose alpha is the glyph's coverage, and drawn
// through the driver's 2D drawer in the text colour. Texts are one line.
class CGUITTFont : public IGUIFont {
public:
    // Keeps `driver` and `face`; an invalid face or a size below 1 gives a
    // font that measures (0, 0) and draws nothing.
    CGUITTFont(video::IVideoDriver* driver, CGUITTFontFace* face, u32 pixelSize);
    // A font without a face until attach.
    explicit CGUITTFont(video::IVideoDriver* driver);
    ~CGUITTFont() override;

    // Takes `face` at `pixelSize`; false for a missing or invalid face, a
    // size below 1 or a size the face refuses. The two last arguments are
    // kept for callers that pass them and must be false and 0. A font
    // attaches once.
    bool attach(CGUITTFontFace* face, u32 pixelSize, bool antialias = false, u32 transparentColor = 0);

    void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter = false,
              bool vcenter = false, const core::recti* clip = nullptr) override;
    // The sum of the characters' advances by the face's line height.
    core::dimension2di getDimension(const wchar_t* text) const override;

    bool isValid() const { return m_valid; }
    u32 getPixelSize() const { return m_pixelSize; }

private:
    struct Glyph {
        boost::intrusive_ptr<video::ITexture> texture;  // null for blank glyphs
        s32 left = 0;                                   // from the pen to the bitmap
        s32 top = 0;                                    // from the baseline up to the bitmap
        s32 width = 0;
        s32 height = 0;
        s32 advance = 0;
    };

    const Glyph& glyph(wchar_t character) const;

    boost::intrusive_ptr<video::IVideoDriver> m_driver;
    boost::intrusive_ptr<CGUITTFontFace> m_face;
    u32 m_pixelSize = 0;
    bool m_valid = false;
    s32 m_ascender = 0;
    s32 m_lineHeight = 0;
    // Rendered on first use; measuring renders too, so it is mutable.
    mutable std::map<wchar_t, Glyph> m_glyphs;
};

}  // namespace tessel::gui
