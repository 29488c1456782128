#pragma once

#include <array>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUIFont.h"

namespace tessel::video {
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::gui {

// The next code point of UTF-8 `text`, which moves past it. The lead byte
// gives the length; a byte that leads nothing decodes to 0 and moves one
// byte. False at the terminating zero, also when it cuts a sequence short.
bool decodeUtf8Char(const char*& text, u32& codePoint);

// One glyph of a TrueType font, rasterised once into a texture of its own.
// Copies share the textures.
struct STTGlyphRecord {
    bool isCached = false;
    s32 size = 0;         // the font's pixel size
    s32 top = 0;          // rows of the bitmap above the baseline
    s32 left = 0;         // from the pen to the bitmap
    s32 bitmapWidth = 0;  // the rendered bitmap
    s32 bitmapRows = 0;
    s32 textureWidth = 0;  // square, a power of two above the bitmap's sides
    s32 textureHeight = 0;
    // The monochrome 16-bit rendering is not made: the fields stay 0 and
    // the texture null, and drawing uses `texture`.
    s32 monoTop = 0;
    s32 monoLeft = 0;
    s32 monoBitmapWidth = 0;
    s32 monoBitmapRows = 0;
    s32 monoTextureWidth = 0;
    s32 monoTextureHeight = 0;
    boost::intrusive_ptr<video::ITexture> texture;
    boost::intrusive_ptr<video::ITexture> monoTexture;
    s32 outlineStrength = 0;  // emboldening in 1/64 pixel; 0: no outline
    video::SColor outlineColour;

    // Rasterises glyph `glyphIndex` of `face` at `size` (emboldened by
    // `outlineStrength` when `bold`) into a white texture whose alpha is
    // the coverage. A glyph FreeType cannot load or render as an outline
    // stays uncached and is tried again on the next lookup.
    void cache(u32 glyphIndex, CGUITTFontFace* face, video::IVideoDriver* driver, bool bold);
};

// The glyph records of a font by glyph index, made a page at a time on first
// use: a face has thousands of glyphs and a text uses a few dozen, so that
// attaching writes only the page table. A record reads the same whether its
// page was made or not (made pages start as copies of the blank record), and
// stays where it is until the table is assigned or cleared.
class CGUITTGlyphRecords {
public:
    size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    // The record of glyph index i + 1, i below size(); makes its page.
    STTGlyphRecord& operator[](size_t i) const;
    // What every record not yet changed holds.
    const STTGlyphRecord& blank() const { return Blank; }
    // `count` records like `blank`; the old ones are dropped.
    void assign(size_t count, const STTGlyphRecord& blank);
    // Out of line: a record holds a texture pointer, whose release needs
    // the texture class this header only declares.
    void clear();
    // Applies `change` to the blank record and to every record made.
    template <class Change>
    void changeEach(Change change)
    {
        change(Blank);
        for (const std::unique_ptr<STTGlyphRecord[]>& page : Pages) {
            if (page) {
                for (size_t i = 0; i < kPageSize; ++i) {
                    change(page[i]);
                }
            }
        }
    }

private:
    static constexpr size_t kPageSize = 32;
    size_t Count = 0;
    STTGlyphRecord Blank;
    mutable std::vector<std::unique_ptr<STTGlyphRecord[]>> Pages;
};

// A GUI font drawing a FreeType face at one pixel size: each glyph is
// rasterised on first use (measuring uses glyphs too) and drawn from its
// texture, optionally over an emboldened outline in a second colour. Texts
// are one line: line breaks get no special treatment. Before attach, and
// after releaseGlyphTextures, the font measures (0, 0) and draws nothing.
class CGUITTFont : public IGUIFont {
public:
    explicit CGUITTFont(video::IVideoDriver* driver);
    // The same, then attach (face, pixelSize, 0, 0).
    CGUITTFont(video::IVideoDriver* driver, CGUITTFontFace* face, u32 pixelSize);
    ~CGUITTFont() override;

    void drawUtf8(const char* text, const core::recti& position, video::SColor color, bool hcenter = false,
                  bool vcenter = false, const core::recti* clip = nullptr) override;
    void draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter = false,
              bool vcenter = false, const core::recti* clip = nullptr) override;
    void drawUtf8ToTexture(const char* text, video::ITexture* texture, const core::recti& position, video::SColor color,
                           bool hcenter = false, bool vcenter = false) override;
    void drawToTexture(const wchar_t* text, video::ITexture* texture, const core::recti& position, video::SColor color,
                       bool hcenter = false, bool vcenter = false) override;
    // The sum of the characters' advances by the pixel size.
    core::dimension2di getDimensionUtf8(const char* text) const override;
    core::dimension2di getDimension(const wchar_t* text) const override;
    s32 getCharacterFromPos(const wchar_t* text, s32 pixelX) const override;
    E_GUI_FONT_TYPE getType() const override { return EGFT_TRUETYPE; }
    // Every glyph of the next lookups gets an outline `factor` pixels per
    // pixel of size thick; glyphs cached already keep theirs.
    void setOutline(s32 factor, video::SColor color) override;
    // Extra pixels after every glyph; a negative value stores 0.
    void setCharacterSpacing(s32 spacing) override
    {
        CharacterSpacing = spacing < 0 ? 0 : spacing;
        forgetLatin1Advances();
    }
    s32 getCharacterSpacing() const override { return CharacterSpacing; }

    // The tallest glyph bitmap of the text, 0 for an empty text.
    virtual s32 getMaxCharHeight(const wchar_t* text) const;
    virtual s32 getMaxCharHeightUtf8(const char* text) const;
    // Without transparency the drawing colour's alpha is taken as 255.
    virtual void setTransparency(bool on) { Transparency = on; }
    virtual bool getTransparency() const { return Transparency; }
    virtual void setUserFlag(bool on) { UserFlag = on; }
    virtual bool getUserFlag() const { return UserFlag; }
    // Gives every glyph texture back and empties the glyph records: the font
    // draws again after the next attach.
    virtual void releaseGlyphTextures();
    // The advance of characters that have no visible glyph; 0: half the size.
    virtual void setMissingCharWidth(s32 width)
    {
        MissingCharWidth = width;
        forgetLatin1Advances();
    }
    virtual s32 getMissingCharWidth() const { return MissingCharWidth; }
    // Takes `face` at `pixelSize` with outlines of `outlineStrength` (1/64
    // pixel) in `outlineColour`; starts over when attached already. False
    // without a driver, for a face that is missing or not loaded, and for
    // size 0.
    virtual bool attach(CGUITTFontFace* face, u32 pixelSize, s32 outlineStrength = 0,
                        video::SColor outlineColour = video::SColor(0));
    virtual s32 getCharacterFromPosUtf8(const char* text, s32 pixelX) const;

    // Attached to a face, with glyph records to draw from.
    bool isValid() const { return Face && !Glyphs.empty(); }
    u32 getPixelSize() const { return static_cast<u32>(pixelSize()); }
    const CGUITTGlyphRecords& getGlyphs() const { return Glyphs; }
    const CGUITTGlyphRecords& getOutlineGlyphs() const { return OutlineGlyphs; }
    // The glyph index of `codePoint`, 0 for none; caches the glyph (and its
    // outline) on first use.
    u32 getGlyphIndexForChar(u32 codePoint) const;
    s32 getAdvanceForChar(u32 codePoint) const;
    s32 getHeightForChar(u32 codePoint) const;

    // Glyphs FreeType has been asked to load, over all fonts of the process:
    // what a warm cache no longer does.
    static u64 getGlyphLoadCount();

private:
    s32 pixelSize() const { return Glyphs.empty() ? 0 : Glyphs.blank().size; }
    void forgetLatin1Advances() const { Latin1Advance.fill(kUnknownAdvance); }
    // The advance of `codePoint`, whose glyph index is `n`.
    s32 advanceOf(u32 codePoint, u32 n) const;
    struct WideText;
    struct Utf8Text;
    void drawGlyph(const STTGlyphRecord& glyph, const core::vector2di& pen, const core::recti* clip,
                   video::SColor color) const;
    void drawGlyphToTexture(const STTGlyphRecord& glyph, video::ITexture* texture, const core::vector2di& pen,
                            video::SColor color) const;
    // Opens the render target of `texture` for 2D drawing, keeping its old
    // content; false when the driver makes none.
    bool beginTextureDrawing(video::ITexture* texture) const;
    void endTextureDrawing() const;
    // Both passes over the code points; `toTexture` draws each outline glyph
    // in a render pass of its own.
    // `Text` is a cursor over a text's code points (wide or UTF-8), copied
    // to walk the text again.
    template <class Text>
    void drawCodePoints(Text codePoints, const core::recti& position, video::SColor color, bool hcenter, bool vcenter,
                        const core::recti* clip, video::ITexture* toTexture);
    template <class Text>
    void drawCodePointsToTexture(Text codePoints, video::ITexture* texture, const core::recti& position,
                                 video::SColor color, bool hcenter, bool vcenter);
    template <class Text>
    core::dimension2di measure(Text codePoints) const;
    template <class Text>
    s32 characterAt(Text codePoints, s32 pixelX) const;
    template <class Text>
    s32 maxCharHeight(Text codePoints) const;

    boost::intrusive_ptr<video::IVideoDriver> Driver;
    // Glyph index n at n - 1; looking glyphs up caches them, so measuring
    // writes here too.
    mutable CGUITTGlyphRecords Glyphs;
    mutable CGUITTGlyphRecords OutlineGlyphs;
    // The face's glyph index of each code point below 256 once asked for
    // (kUnknownGlyphIndex before): the common characters skip FreeType's
    // character map on every measure and draw. Emptied by attach.
    static constexpr u32 kUnknownGlyphIndex = 0xFFFFFFFFu;
    mutable std::array<u32, 256> Latin1GlyphIndex{};
    // The advance of each code point below 256 once its glyph (and outline
    // glyph) is cached, kUnknownAdvance before: a warm measure reads one
    // entry a character. Forgotten by attach, releaseGlyphTextures,
    // setOutline and the spacing and missing-width setters.
    static constexpr s32 kUnknownAdvance = -0x7FFFFFFF - 1;
    mutable std::array<s32, 256> Latin1Advance{};
    boost::intrusive_ptr<CGUITTFontFace> Face;
    bool UserFlag = false;
    bool Transparency = false;
    s32 CharacterSpacing = 0;
    s32 MissingCharWidth = 0;
};

}  // namespace tessel::gui
