/*
 * Draws and measures text with glyphs that FreeType rasterises, one texture per glyph. A lookup
 * maps a code point to a glyph index and, on first use, fills that glyph's record, plus an
 * emboldened one when outlines are on; measuring, hit testing and drawing all go through it. Wide
 * and UTF-8 text share the same templates by way of two small cursor types. A face must be
 * attached before lookups find anything. The indices and advances of low code points are kept in
 * arrays, which have to be forgotten when the face, the glyph records or the outline change.
 */
#include "tessel/gui/CGUITTFont.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::gui {

namespace {

// Shared by the fonts of the whole process, hence atomic. It counts attempts, so a load that
// FreeType refuses is included.
std::atomic<u64> gGlyphLoads{0};

// Load flags of the glyphs: outlines only, unhinted, so that every size
// rasterises the same shapes.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// With this feature the driver's render targets keep a texture's content
// by themselves.
constexpr u32 kFeatureKeepsTargetContent = 0x1000;

// The smallest power of two above `extent` (so 4 gives 8), 1 for 0.
s32 textureExtent(s32 extent)
{
    s32 side = 1;
    while (side <= extent) {
        side <<= 1;
    }
    return side;
}

}  // namespace

// The code points of a wide text, one a call to next; a null text has none.
struct CGUITTFont::WideText {
    // A borrowed position in the text, which must outlive it. Copying the struct copies the
    // position, so one pass can run over a copy and leave the original at the start for the next.
    const wchar_t* at;
    bool next(u32& codePoint)
    {
        if (at == nullptr || *at == L'\0') {
            return false;
        }
        // One wchar_t is taken as one code point; where wchar_t has 16 bits, a surrogate pair
        // arrives as two.
        codePoint = static_cast<u32>(*at++);
        return true;
    }
};

// The code points of a UTF-8 text, decoded one a call to next.
struct CGUITTFont::Utf8Text {
    const char* at;
    bool next(u32& codePoint) { return at != nullptr && decodeUtf8Char(at, codePoint); }
};

// Reads one code point and moves `text` past it; `text` must not be null. The result is false at
// the terminator, and also when the text ends inside a sequence. The lead byte gives the top bits
// and each following byte adds six: E2 82 AC gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 =
// 8364, which is U+20AC.
bool decodeUtf8Char(const char*& text, u32& codePoint)
{
    const auto lead = static_cast<u8>(*text);
    if (lead == 0) {
        return false;
    }
    ++text;
    int following = 0;
    if (lead < 0x80) {
        codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        codePoint = lead & 0x1Fu;
        following = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        codePoint = lead & 0x0Fu;
        following = 2;
    } else if ((lead & 0xF8) == 0xF0) {
        codePoint = lead & 0x07u;
        following = 3;
    } else {
        // A byte that cannot start a sequence counts as code point 0 and is stepped over alone, so
        // decoding goes on with the next byte.
        codePoint = 0;
    }
    for (; following > 0; --following) {
        const auto next = static_cast<u8>(*text);
        // Checked before stepping on, so that a cut-off sequence does not lead the reader past the
        // terminator.
        if (next == 0) {
            return false;
        }
        ++text;
        codePoint = codePoint << 6 | (next & 0x3Fu);
    }
    return true;
}

// Rasterises one glyph at the record's size and turns it into a texture. isCached is set at the
// very end, so an early return leaves the record uncached and a later lookup tries again. The size
// must have been filled in beforehand, as attach does through the blank record.
void STTGlyphRecord::cache(u32 glyphIndex, CGUITTFontFace* face, video::IVideoDriver* driver, bool bold)
{
    FT_Face ftFace = face != nullptr ? static_cast<FT_Face>(face->getFace()) : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (ftFace == nullptr || textures == nullptr) {
        return;
    }
    // Fonts of other sizes share the face: the size is set when another
    // one was in use.
    face->usePixelSize(static_cast<u32>(size));
    ++gGlyphLoads;
    if (FT_Load_Glyph(ftFace, glyphIndex, kLoadFlags) != 0) {
        return;
    }
    FT_GlyphSlot slot = ftFace->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return;
    }
    if (bold) {
        // The slot must own its bitmap before FreeType may grow it in place.
        FT_GlyphSlot_Own_Bitmap(slot);
        FT_Bitmap_Embolden(slot->library, &slot->bitmap, outlineStrength, outlineStrength);
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    top = slot->bitmap_top;
    left = slot->bitmap_left;
    bitmapWidth = static_cast<s32>(bitmap.width);
    bitmapRows = static_cast<s32>(bitmap.rows);
    // Square, from the longer side: a 5 by 9 bitmap gives max(8, 16) = 16. As textureExtent goes
    // strictly above its argument, at least one blank column and row follow the bitmap, so the
    // source rectangle in drawGlyph, which ends at width - 1, cuts off no ink.
    textureWidth = std::max(textureExtent(bitmapWidth), textureExtent(bitmapRows));
    textureHeight = textureWidth;

    // White, with the coverage as alpha: the drawing colour tints it. The
    // uncovered texels are white too, so that filtering at the glyph's edge
    // blends toward white at alpha 0, never toward black.
    // Each texel is written once: the bitmap's rows, then the blank rest.
    const auto side = static_cast<size_t>(textureWidth);
    const size_t texels = side * side;
    const u32 blank = video::SColor(0, 255, 255, 255).color;
    auto* pixels = new u32[texels];
    u32* out = pixels;
    for (s32 r = 0; r < bitmapRows; ++r, out += side) {
        // Rows lie `pitch` bytes apart, which can be more than the width because of padding.
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(r) * bitmap.pitch;
        for (s32 c = 0; c < bitmapWidth; ++c) {
            out[c] = video::SColor(row[c], 255, 255, 255).color;
        }
        std::fill(out + bitmapWidth, out + side, blank);
    }
    std::fill(out, pixels + texels, blank);
    const boost::intrusive_ptr<video::CImage> image = video::CTextureManager::createImage(
        video::EPF_R8G8B8A8, core::dimension2du(static_cast<u32>(textureWidth), static_cast<u32>(textureHeight)),
        pixels, true, true);
    char name[32] = "TTFontGlyph";
    // The digits follow the 11 letters of the prefix, so glyph 36 becomes TTFontGlyph36. to_chars
    // writes no terminator; the zeros that fill the rest of the array supply it.
    std::to_chars(name + 11, name + sizeof name - 1, glyphIndex);
    boost::intrusive_ptr<video::ITexture> made = textures->addTexture(name, image.get(), 0, false);
    if (texture) {
        video::CTextureManager::releaseReference(texture);
    }
    texture = std::move(made);
    isCached = true;
}

// Makes the page on first access and fills it with the blank record, so a face with many glyphs
// costs memory just for the pages in use. The index must be below the count; it is not checked. A
// page does not move once made, so references to records stay good until the next assign or clear.
STTGlyphRecord& CGUITTGlyphRecords::operator[](size_t i) const
{
    std::unique_ptr<STTGlyphRecord[]>& page = Pages[i / kPageSize];
    if (!page) {
        page = std::make_unique<STTGlyphRecord[]>(kPageSize);
        std::fill(page.get(), page.get() + kPageSize, Blank);
    }
    return page[i % kPageSize];
}

void CGUITTGlyphRecords::clear()
{
    assign(0, STTGlyphRecord{});
}

void CGUITTGlyphRecords::assign(size_t count, const STTGlyphRecord& blank)
{
    // Emptied before resizing, because resize alone would keep old pages with their old records.
    Pages.clear();
    // Rounded up, so that a partly used last page is counted as well.
    Pages.resize((count + kPageSize - 1) / kPageSize);
    Count = count;
    Blank = blank;
}

u64 CGUITTFont::getGlyphLoadCount()
{
    return gGlyphLoads.load();
}

CGUITTFont::CGUITTFont(video::IVideoDriver* driver) : Driver(driver)
{
    Latin1GlyphIndex.fill(kUnknownGlyphIndex);
    forgetLatin1Advances();
}

CGUITTFont::CGUITTFont(video::IVideoDriver* driver, CGUITTFontFace* face, u32 pixelSize) : CGUITTFont(driver)
{
    attach(face, pixelSize, 0, video::SColor(0));
}

CGUITTFont::~CGUITTFont()
{
    // The textures are released while the driver is still held. The call is qualified because a
    // destructor does not dispatch to derived classes.
    Face = nullptr;
    CGUITTFont::releaseGlyphTextures();
    Driver = nullptr;
}

// Binds the font to a face and size and starts with empty records. The arguments are checked
// before anything changes, so a refused call leaves the font as it was. The upper bound on the
// size is there because records keep it as a signed 32-bit number.
bool CGUITTFont::attach(CGUITTFontFace* face, u32 pixelSize, s32 outlineStrength, video::SColor outlineColour)
{
    if (!Driver || face == nullptr || face->getFace() == nullptr || pixelSize == 0 || pixelSize > 0x7FFFFFFFu) {
        return false;
    }
    Face = face;
    Latin1GlyphIndex.fill(kUnknownGlyphIndex);
    // This must run before the records are assigned anew, as it hands back the textures that the
    // old ones hold.
    releaseGlyphTextures();
    forgetLatin1Advances();
    const auto count = static_cast<size_t>(std::max<FT_Long>(static_cast<FT_Face>(face->getFace())->num_glyphs, 0));
    STTGlyphRecord blank;
    blank.size = static_cast<s32>(pixelSize);
    // Assigned before the outline values go into `blank`, so the plain records do not receive
    // them.
    Glyphs.assign(count, blank);
    blank.outlineStrength = outlineStrength;
    blank.outlineColour = outlineColour;
    OutlineGlyphs.assign(count, blank);
    return true;
}

// Leaves both record tables empty, not just their textures, so lookups give 0 until the next
// attach.
void CGUITTFont::releaseGlyphTextures()
{
    forgetLatin1Advances();
    for (CGUITTGlyphRecords* records : {&Glyphs, &OutlineGlyphs}) {
        records->changeEach([](STTGlyphRecord& glyph) {
            glyph.isCached = false;
            if (glyph.texture) {
                video::CTextureManager::releaseReference(glyph.texture);
            }
            if (glyph.monoTexture) {
                video::CTextureManager::releaseReference(glyph.monoTexture);
            }
        });
        records->clear();
    }
}

void CGUITTFont::setOutline(s32 factor, video::SColor color)
{
    if (!Face || OutlineGlyphs.empty()) {
        return;
    }
    // FreeType takes the strength in 64ths of a pixel: factor 2 at size 32 gives 64, an outline
    // glyph one pixel bolder.
    const s32 strength = factor * OutlineGlyphs.blank().size;
    OutlineGlyphs.changeEach([&](STTGlyphRecord& glyph) {
        glyph.outlineStrength = strength;
        glyph.outlineColour = color;
    });
    // Looking a character up now also caches its outline glyph.
    forgetLatin1Advances();
}

// Returns FreeType's glyph index, or 0 when there is none. It also caches the glyph, so a mere
// measurement can load glyphs and create textures. FreeType reserves index 0 for the missing
// glyph, so records are stored one lower: glyph 36 is in Glyphs[35].
u32 CGUITTFont::getGlyphIndexForChar(u32 codePoint) const
{
    if (!Face || Glyphs.empty()) {
        return 0;
    }
    u32 n = 0;
    if (codePoint < Latin1GlyphIndex.size()) {
        u32& known = Latin1GlyphIndex[codePoint];
        if (known == kUnknownGlyphIndex) {
            // A result of 0 is remembered too, so a character the face lacks is not asked for
            // again.
            known = FT_Get_Char_Index(static_cast<FT_Face>(Face->getFace()), codePoint);
        }
        n = known;
    } else {
        n = FT_Get_Char_Index(static_cast<FT_Face>(Face->getFace()), codePoint);
    }
    if (n == 0 || n > Glyphs.size()) {
        return 0;
    }
    STTGlyphRecord& glyph = Glyphs[n - 1];
    if (!glyph.isCached) {
        glyph.cache(n, Face.get(), Driver.get(), false);
    }
    // Every outline record has the blank one's strength: without outlines
    // their pages are not made.
    if (OutlineGlyphs.blank().outlineStrength != 0) {
        STTGlyphRecord& outline = OutlineGlyphs[n - 1];
        if (!outline.isCached) {
            outline.cache(n, Face.get(), Driver.get(), true);
        }
    }
    return n;
}

// Gives the step from one character to the next. Code points beyond the array are worked out
// afresh on each call.
s32 CGUITTFont::getAdvanceForChar(u32 codePoint) const
{
    s32* known = codePoint < Latin1Advance.size() ? &Latin1Advance[codePoint] : nullptr;
    if (known != nullptr && *known != kUnknownAdvance) {
        return *known;
    }
    const u32 n = getGlyphIndexForChar(codePoint);
    const s32 advance = advanceOf(codePoint, n);
    // Kept once the lookup has nothing left to cache: a glyph FreeType
    // failed on is tried again on the next lookup.
    if (known != nullptr && !Glyphs.empty() &&
        (n == 0 ||
         (Glyphs[n - 1].isCached && (OutlineGlyphs.blank().outlineStrength == 0 || OutlineGlyphs[n - 1].isCached)))) {
        *known = advance;
    }
    return advance;
}

// The step comes from the bitmap, not from FreeType's own advance: width 9, left 1 and spacing 2
// give 12. A glyph without ink falls through to the rules below, so a space at size 32 gets
// MissingCharWidth if that is positive, else 16 plus the spacing. The test for 0x2000 comes first,
// so such characters take the full size even when MissingCharWidth is set.
s32 CGUITTFont::advanceOf(u32 codePoint, u32 n) const
{
    if (n > 0) {
        const STTGlyphRecord& glyph = Glyphs[n - 1];
        if (glyph.bitmapWidth + glyph.left > 0) {
            return glyph.bitmapWidth + glyph.left + CharacterSpacing;
        }
    }
    if (codePoint >= 0x2000) {
        return pixelSize() + CharacterSpacing;
    }
    if (codePoint < 0x20) {
        return 0;
    }
    if (MissingCharWidth > 0) {
        return MissingCharWidth;
    }
    return pixelSize() / 2 + CharacterSpacing;
}

// Gives the height of the ink, so a space the face contains has height 0, while a printable
// character the face lacks counts as the full pixel size.
s32 CGUITTFont::getHeightForChar(u32 codePoint) const
{
    const u32 n = getGlyphIndexForChar(codePoint);
    if (n > 0) {
        return Glyphs[n - 1].bitmapRows;
    }
    return codePoint < 0x20 ? 0 : pixelSize();
}

// Sums the advances along one line; a line feed starts no new one. The height is the pixel size
// whatever the text holds, even for an empty text. The text is passed by value, so the caller's
// cursor stays where it was.
template <class Text>
core::dimension2di CGUITTFont::measure(Text codePoints) const
{
    if (Glyphs.empty()) {
        return core::dimension2di(0, 0);
    }
    s32 width = 0;
    u32 c = 0;
    while (codePoints.next(c)) {
        width += getAdvanceForChar(c);
    }
    return core::dimension2di(width, pixelSize());
}

core::dimension2di CGUITTFont::getDimension(const wchar_t* text) const
{
    return measure(WideText{text});
}

core::dimension2di CGUITTFont::getDimensionUtf8(const char* text) const
{
    return measure(Utf8Text{text});
}

template <class Text>
s32 CGUITTFont::maxCharHeight(Text codePoints) const
{
    s32 height = 0;
    u32 c = 0;
    while (codePoints.next(c)) {
        height = std::max(height, getHeightForChar(c));
    }
    return height;
}

s32 CGUITTFont::getMaxCharHeight(const wchar_t* text) const
{
    return maxCharHeight(WideText{text});
}

s32 CGUITTFont::getMaxCharHeightUtf8(const char* text) const
{
    return maxCharHeight(Utf8Text{text});
}

// Finds the first character whose right edge reaches pixelX. With three advances of 10, pixelX 15
// gives index 1, as 10 falls short and 20 does not. Beyond the end, or for an empty text, the
// result is -1. The index counts code points, so for UTF-8 it is not a byte offset.
template <class Text>
s32 CGUITTFont::characterAt(Text codePoints, s32 pixelX) const
{
    s32 x = 0;
    u32 c = 0;
    for (s32 i = 0; codePoints.next(c); ++i) {
        x += getAdvanceForChar(c);
        if (x >= pixelX) {
            return i;
        }
    }
    return -1;
}

s32 CGUITTFont::getCharacterFromPos(const wchar_t* text, s32 pixelX) const
{
    return characterAt(WideText{text}, pixelX);
}

s32 CGUITTFont::getCharacterFromPosUtf8(const char* text, s32 pixelX) const
{
    return characterAt(Utf8Text{text}, pixelX);
}

// Needs a driver, which the public draw methods check. With size 32 and top 24 the image starts 8
// below the pen. The mono texture is preferred when the record has one.
void CGUITTFont::drawGlyph(const STTGlyphRecord& glyph, const core::vector2di& pen, const core::recti* clip,
                           video::SColor color) const
{
    if (!Transparency) {
        // This makes the drawing colour opaque; the glyph's soft edges remain, as their alpha is
        // in the texture.
        color.setAlpha(255);
    }
    // The pen is the line's top; the baseline lies `size` below it. A blank
    // glyph's texture holds nothing to draw.
    if (glyph.bitmapWidth == 0 || glyph.bitmapRows == 0) {
        return;
    }
    if (glyph.monoTexture) {
        Driver->draw2DImage(
            glyph.monoTexture.get(), core::vector2di(pen.X + glyph.monoLeft, pen.Y + glyph.size - glyph.monoTop),
            core::recti(0, 0, glyph.monoTextureWidth - 1, glyph.monoTextureHeight - 1), clip, color, true);
    } else if (glyph.texture) {
        Driver->draw2DImage(glyph.texture.get(), core::vector2di(pen.X + glyph.left, pen.Y + glyph.size - glyph.top),
                            core::recti(0, 0, glyph.textureWidth - 1, glyph.textureHeight - 1), clip, color, true);
    }
}

// Makes the texture the render target. After true the caller must call endTextureDrawing; after
// false there is nothing to undo.
bool CGUITTFont::beginTextureDrawing(video::ITexture* texture) const
{
    const boost::intrusive_ptr<video::IRenderTarget> target = Driver->createTextureRenderTargetChecked(texture, 0, 6);
    if (!target || !Driver->pushRenderTarget(target)) {
        return false;
    }
    Driver->begin2DMode();
    if ((Driver->getFeatureWord(0) & kFeatureKeepsTargetContent) == 0) {
        // The target starts cleared: the texture's old content is drawn
        // back first.
        Driver->clearBuffers(1);
        Driver->draw2DImage(texture, core::vector2di(0, 0));
    }
    return true;
}

void CGUITTFont::endTextureDrawing() const
{
    // Undone in the reverse order of beginTextureDrawing.
    Driver->end2DMode();
    Driver->popRenderTarget();
}

void CGUITTFont::drawGlyphToTexture(const STTGlyphRecord& glyph, video::ITexture* texture, const core::vector2di& pen,
                                    video::SColor color) const
{
    if (!beginTextureDrawing(texture)) {
        return;
    }
    drawGlyph(glyph, pen, nullptr, color);
    endTextureDrawing();
}

// Draws in two passes, the outlines of the whole text first and the letters after, so that no
// outline covers a neighbouring letter. Both pens move by the same advances and so stay in step.
template <class Text>
void CGUITTFont::drawCodePoints(Text codePoints, const core::recti& position, video::SColor color, bool hcenter,
                                bool vcenter, const core::recti* clip, video::ITexture* toTexture)
{
    const core::dimension2di size = measure(codePoints);
    core::vector2di start = position.UpperLeftCorner;
    if (hcenter) {
        // A text 120 wide in a rectangle 200 wide starts 40 further right; a wider text gets a
        // negative shift and sticks out on both sides.
        start.X += (position.getWidth() - size.Width) / 2;
    }
    if (vcenter) {
        start.Y += (position.getHeight() - size.Height) / 2;
    }
    // Every outline record has the blank record's strength.
    if (!OutlineGlyphs.empty() && OutlineGlyphs.blank().outlineStrength != 0) {
        core::vector2di pen = start;
        // The outline pass uses up a copy; the letters need the cursor at the start again.
        Text outlined = codePoints;
        u32 c = 0;
        while (outlined.next(c)) {
            const u32 n = getGlyphIndexForChar(c);
            if (n > 0) {
                const STTGlyphRecord& plain = Glyphs[n - 1];
                const STTGlyphRecord& outline = OutlineGlyphs[n - 1];
                // The emboldened glyph grows on every side: centred on the
                // plain one.
                const core::vector2di at(pen.X - (outline.bitmapWidth - plain.bitmapWidth) / 2,
                                         pen.Y - (outline.bitmapRows - plain.bitmapRows) / 2);
                if (toTexture != nullptr) {
                    drawGlyphToTexture(outline, toTexture, at, outline.outlineColour);
                } else {
                    drawGlyph(outline, at, clip, outline.outlineColour);
                }
            }
            pen.X += getAdvanceForChar(c);
        }
    }
    core::vector2di pen = start;
    u32 c = 0;
    while (codePoints.next(c)) {
        const u32 n = getGlyphIndexForChar(c);
        if (n > 0) {
            drawGlyph(Glyphs[n - 1], pen, clip, color);
        }
        pen.X += getAdvanceForChar(c);
    }
}

void CGUITTFont::draw(const wchar_t* text, const core::recti& position, video::SColor color, bool hcenter, bool vcenter,
                      const core::recti* clip)
{
    if (!Driver || text == nullptr || *text == L'\0') {
        return;
    }
    drawCodePoints(WideText{text}, position, color, hcenter, vcenter, clip, nullptr);
}

void CGUITTFont::drawUtf8(const char* text, const core::recti& position, video::SColor color, bool hcenter,
                          bool vcenter, const core::recti* clip)
{
    if (!Driver || text == nullptr) {
        return;
    }
    drawCodePoints(Utf8Text{text}, position, color, hcenter, vcenter, clip, nullptr);
}

template <class Text>
void CGUITTFont::drawCodePointsToTexture(Text codePoints, video::ITexture* texture, const core::recti& position,
                                         video::SColor color, bool hcenter, bool vcenter)
{
    if (!Driver || texture == nullptr) {
        return;
    }
    // Glyphs are cached before the render target is bound.
    measure(codePoints);
    if (!beginTextureDrawing(texture)) {
        return;
    }
    // Outline glyphs are drawn each in a render pass of its own, the text
    // in this one.
    drawCodePoints(codePoints, position, color, hcenter, vcenter, nullptr, texture);
    endTextureDrawing();
}

void CGUITTFont::drawToTexture(const wchar_t* text, video::ITexture* texture, const core::recti& position,
                               video::SColor color, bool hcenter, bool vcenter)
{
    drawCodePointsToTexture(WideText{text}, texture, position, color, hcenter, vcenter);
}

void CGUITTFont::drawUtf8ToTexture(const char* text, video::ITexture* texture, const core::recti& position,
                                   video::SColor color, bool hcenter, bool vcenter)
{
    drawCodePointsToTexture(Utf8Text{text}, texture, position, color, hcenter, vcenter);
}

}  // namespace tessel::gui
