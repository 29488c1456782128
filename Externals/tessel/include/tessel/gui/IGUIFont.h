#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/rect.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class ITexture;
}

namespace tessel::gui {

// The kinds of GUI fonts.
enum E_GUI_FONT_TYPE {
    EGFT_BITMAP = 0,
    EGFT_TRUETYPE = 2,
};

// A font of the engine GUI: measures and draws text, 16-bit wide or UTF-8.
// Only drawing and measuring wide text are required; the other operations
// answer as a plain bitmap font does (nothing drawn, no kerning, no spacing).
class IGUIFont : public virtual IReferenceCounted {
public:
    // Draws UTF-8 `text` as draw does wide text.
    virtual void drawUtf8(const char* /*text*/, const core::recti& /*position*/, video::SColor /*color*/,
                          bool /*hcenter*/ = false, bool /*vcenter*/ = false, const core::recti* /*clip*/ = nullptr)
    {
    }
    // Draws `text` in `position` (its upper-left corner, or centred in it per
    // axis), clipped to `clip` when one is given.
    virtual void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter = false,
                      bool vcenter = false, const core::recti* clip = nullptr) = 0;
    // Draws the text into `texture` through a render target.
    virtual void drawUtf8ToTexture(const char* /*text*/, video::ITexture* /*texture*/, const core::recti& /*position*/,
                                   video::SColor /*color*/, bool /*hcenter*/ = false, bool /*vcenter*/ = false)
    {
    }
    virtual void drawToTexture(const wchar_t* /*text*/, video::ITexture* /*texture*/, const core::recti& /*position*/,
                               video::SColor /*color*/, bool /*hcenter*/ = false, bool /*vcenter*/ = false)
    {
    }
    // The pixel size of UTF-8 `text`.
    virtual core::dimension2di getDimensionUtf8(const char* /*text*/) const { return core::dimension2di(0, 0); }
    // The pixel size of `text`.
    virtual core::dimension2di getDimension(const wchar_t* text) const = 0;
    // The index of the character under `pixelX` (from the text's start), -1
    // past the text's end.
    virtual s32 getCharacterFromPos(const wchar_t* /*text*/, s32 /*pixelX*/) const { return -1; }
    virtual E_GUI_FONT_TYPE getType() const { return EGFT_BITMAP; }
    virtual void setKerningWidth(s32 /*kerning*/) {}
    virtual void setKerningHeight(s32 /*kerning*/) {}
    // An outline of `factor` pixels per pixel of size, in `color`, behind
    // the glyphs.
    virtual void setOutline(s32 /*factor*/, video::SColor /*color*/) {}
    // Extra pixels after `thisLetter` (and before it for `previousLetter`).
    virtual s32 getKerningWidth(const wchar_t* /*thisLetter*/ = nullptr,
                                const wchar_t* /*previousLetter*/ = nullptr) const
    {
        return 0;
    }
    virtual s32 getKerningHeight() const { return 0; }
    virtual void setCharacterSpacing(s32 /*spacing*/) {}
    virtual s32 getCharacterSpacing() const { return 0; }
};

}  // namespace tessel::gui
