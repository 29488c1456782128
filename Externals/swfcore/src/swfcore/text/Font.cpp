/*
 * Decodes SWF font tags into glyph outlines, a code-to-glyph map, metrics and kerning, and answers
 * queries from that data or from device fonts. Font::read sizes the glyph array, and the info and
 * align-zone readers loop over that size, so they have nothing to fill until it has run. Text
 * drawing takes outlines by index through getGlyphShape, while getDeviceGlyph supplies a
 * rasterized image instead. The device methods ask for a bitmap font first and turn to the glyph
 * provider when there is none, or when it has no image for the glyph.
 */
#include "swfcore/text/Font.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/text/TextRecord.h"

namespace swfcore {

namespace {

constexpr int32_t kTagDefineFont = 10;
constexpr int32_t kTagDefineFontInfo2 = 62;
constexpr int32_t kShapeTagGlyph = 2;
constexpr int32_t kShapeTagGlyph2 = 22;

// Packs an ordered pair into one map key, the first code in the high half: 65 and 86 give 65 *
// 65536 + 86 = 4259926, while the swapped pair gives another key. The shift is done unsigned
// because a first code of 0x8000 or more would overflow a signed 32-bit value.
int32_t kerning_key(uint16_t first, uint16_t second)
{
    return int32_t(uint32_t(first) << 16 | second);
}

}  // namespace

Font::Font(Player* player, int32_t id) : CharacterDef(player, id), mName("Times New Roman") {}

// Needs mGlyphs already sized and one offset per glyph. A glyph that is skipped, or not reached
// because memory ran out, stays null, which getGlyphShape hands on to its caller. The stream is
// left after the last outline read, and read relies on that to check where the code table starts.
void Font::readShapes(Stream& in, int32_t tableBase, const Array<uint32_t>& offsets, int32_t shapeTag)
{
    const int32_t end = in.getTagEndPosition();
    for (int32_t i = 0; i < mGlyphs.size(); ++i) {
        // Offsets count from the start of the offset table, not of the tag. The sum is 64-bit
        // because a wide offset can use all 32 bits.
        const int64_t at = int64_t(tableBase) + offsets[i];
        // An outline outside the tag would read the next tags as edges.
        if (at >= end) {
            log_message("Font::read: glyph %d lies outside the tag\n", int(i));
            continue;
        }
        in.seek(int32_t(at));
        void* memory = swf_new(sizeof(ShapeCharacterDef));
        if (memory == nullptr) {
            return;
        }
        StrongRef<ShapeCharacterDef> shape(new (memory) ShapeCharacterDef(getPlayer(), -1));
        shape->read(in, shapeTag, false, mOwner);
        mGlyphs[i] = shape;
    }
}

void Font::read(Stream& in, int32_t tagCode, MovieDefinition* definition)
{
    mOwner = definition;
    const bool keepShapes = definition == nullptr || !definition->getSkipFontShapes();
    const int32_t end = in.getTagEndPosition();
    if (tagCode == kTagDefineFont) {
        const int32_t tableBase = in.getPosition();
        const uint32_t first = in.readU16();
        // No glyph count is stored in this tag. The first outline follows directly on the table of
        // 2-byte offsets, so the first offset is also the table's size: 6 means 3 glyphs.
        int32_t count = int32_t(first / 2);
        // A table claiming more offsets than the tag holds describes no glyphs.
        if (int64_t(tableBase) + 2 * int64_t(count) > end) {
            log_message("Font::read: %d glyph offsets announced, the tag is shorter\n", int(count));
            count = 0;
        }
        Array<uint32_t> offsets;
        offsets.resize(count);
        if (count > 0) {
            offsets[0] = first;
        }
        // The first entry has already been consumed, so a further one exists only from a first
        // offset of 4, which means two glyphs.
        if (first > 3) {
            for (int32_t i = 1; i < count; ++i) {
                offsets[i] = in.readU16();
            }
        }
        mGlyphs.resize(count);
        if (keepShapes) {
            readShapes(in, tableBase, offsets, kShapeTagGlyph);
        }
        return;
    }

    const uint8_t flags = in.readU8();
    const bool hasLayout = (flags & 0x80) != 0;
    mShiftJis = (flags & 0x40) != 0;
    mSmallText = (flags & 0x20) != 0;
    mAnsi = (flags & 0x10) != 0;
    const bool wideOffsets = (flags & 0x08) != 0;
    mWideCodes = (flags & 0x04) != 0;
    mItalic = (flags & 0x02) != 0;
    mBold = (flags & 0x01) != 0;
    // This byte is not kept, but it must be consumed for the name to be read from the right place.
    in.readU8();
    in.readLengthString(mName);
    int32_t count = in.readU16();
    const int32_t tableBase = in.getPosition();
    const int32_t offsetSize = wideOffsets ? 4 : 2;
    // The extra entry in the sum is the code table offset that follows the glyph offsets. With 10
    // glyphs and 2-byte offsets, 22 bytes must fit before the end of the tag.
    if (int64_t(tableBase) + int64_t(offsetSize) * (int64_t(count) + 1) > end) {
        log_message("Font::read: %d glyph offsets announced, the tag is shorter\n", int(count));
        count = 0;
    }
    Array<uint32_t> offsets;
    offsets.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        offsets[i] = wideOffsets ? in.readU32() : in.readU16();
    }
    const uint32_t codeTableOffset = wideOffsets ? in.readU32() : in.readU16();
    mGlyphs.resize(count);
    const int64_t codeTable = int64_t(tableBase) + codeTableOffset;
    // With outlines skipped, the stream still stands behind the offset table and has to be moved
    // to the codes. The glyph array keeps its size with null shapes, so codes and advances still
    // line up with glyph indexes.
    if (!keepShapes) {
        if (codeTable >= end) {
            return;
        }
        in.seek(int32_t(codeTable));
    } else {
        readShapes(in, tableBase, offsets, kShapeTagGlyph2);
        // The codes are read only if the last outline ended exactly where the table is announced.
        // Otherwise the code map, metrics, advances and kerning all keep the values they had.
        if (in.getPosition() != codeTable) {
            return;
        }
    }
    readCodeTable(in);
    if (!hasLayout) {
        return;
    }
    mAscent = float(int16_t(in.readU16()));
    mDescent = float(int16_t(in.readU16()));
    mLeading = float(int16_t(in.readU16()));
    mAdvances.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        mAdvances[i] = float(int16_t(in.readU16()));
    }
    // Each glyph has a bounds record here: a 5-bit field width, then four signed fields of that
    // width. Nothing uses them, but their length varies, so they must be decoded to reach the
    // kerning table.
    for (int32_t i = 0; i < count; ++i) {
        in.align();
        const int32_t bits = int32_t(in.readUInt(5));
        for (int k = 0; k < 4; ++k) {
            in.readSInt(bits);
        }
    }
    in.align();
    const int32_t kernings = in.readU16();
    for (int32_t i = 0; i < kernings; ++i) {
        if (in.getPosition() >= end) {
            log_message("Font::read: %d kerning pairs announced, %d in the tag\n", int(kernings), int(i));
            return;
        }
        // Kerning codes have the same width as the code table entries, so a pair takes 4 bytes
        // with wide codes and 2 without, followed by a 2-byte signed adjustment.
        const uint16_t a = mWideCodes ? in.readU16() : in.readU8();
        const uint16_t b = mWideCodes ? in.readU16() : in.readU8();
        const float adjustment = float(int16_t(in.readU16()));
        mKerning.set(kerning_key(a, b), adjustment);
    }
}

// The position of a code in the table is its glyph index, and the map turns that round so
// getGlyphIndex can look up by code. mWideCodes and the size of mGlyphs must be set before the
// call.
void Font::readCodeTable(Stream& in)
{
    for (int32_t i = 0; i < mGlyphs.size(); ++i) {
        const int32_t code = mWideCodes ? in.readU16() : in.readU8();
        mCodes.set(code, i);
    }
}

// Supplies name, style and codes for a font whose own tag held only outlines. The flag bits sit
// elsewhere than in read: bold is 0x02 here but 0x01 there, so the two decoders can't be merged.
void Font::readInfo(Stream& in, int32_t tagCode)
{
    in.readLengthString(mName);
    const uint8_t flags = in.readU8();
    mSmallText = (flags & 0x20) != 0;
    mShiftJis = (flags & 0x10) != 0;
    mAnsi = (flags & 0x08) != 0;
    mItalic = (flags & 0x04) != 0;
    mBold = (flags & 0x02) != 0;
    mWideCodes = (flags & 0x01) != 0;
    if (tagCode == kTagDefineFontInfo2) {
        in.readU8();
    }
    readCodeTable(in);
}

void Font::readAlignZones(Stream& in, int32_t)
{
    mCsmTableHint = int32_t(in.readUInt(2));
    in.readUInt(6);
    const int32_t end = in.getTagEndPosition();
    // Sized in full before reading, so when the tag ends early the remaining glyphs have default
    // zones and indexing by glyph still works.
    mAlignZones.resize(mGlyphs.size());
    for (int32_t i = 0; i < mGlyphs.size(); ++i) {
        if (in.getPosition() >= end) {
            log_message("Font::readAlignZones: %d zone records in the tag, %d glyphs\n", int(i), int(mGlyphs.size()));
            return;
        }
        FontAlignZone& zone = mAlignZones[i];
        const int32_t n = in.readU8();
        // Each zone is two half-precision floats stored flat, so zone k occupies elements 2k and
        // 2k + 1.
        for (int32_t k = 0; k < n; ++k) {
            zone.zones.push_back(in.readFloat16());
            zone.zones.push_back(in.readFloat16());
        }
        const uint8_t masks = in.readU8();
        zone.maskX = (masks & 0x80) != 0;
        zone.maskY = (masks & 0x40) != 0;
    }
}

ShapeCharacterDef* Font::getGlyphShape(int32_t index) const
{
    return index >= 0 && index < mGlyphs.size() ? mGlyphs[index].get() : nullptr;
}

int32_t Font::getGlyphIndex(uint16_t code) const
{
    const int32_t at = mCodes.find(code);
    return at >= 0 ? mCodes.entryAt(at).value : -1;
}

float Font::getKerning(uint16_t first, uint16_t second) const
{
    const int32_t at = mKerning.find(kerning_key(first, second));
    return at >= 0 ? mKerning.entryAt(at).value : 0.0f;
}

// Takes over name, style flags, vertical metrics and the table hint only. Outlines, codes,
// advances, kerning and align zones stay as they are in this font.
void Font::copyAttributes(const Font& other)
{
    mName = other.mName;
    mSmallText = other.mSmallText;
    mShiftJis = other.mShiftJis;
    mAnsi = other.mAnsi;
    mItalic = other.mItalic;
    mBold = other.mBold;
    mWideCodes = other.mWideCodes;
    mAscent = other.mAscent;
    mDescent = other.mDescent;
    mLeading = other.mLeading;
    mCsmTableHint = other.mCsmTableHint;
}

namespace {

BitmapFont* bitmap_font_of(LibraryContext* context, const Font& font)
{
    if (context == nullptr || context->getBitmapFontCache() == nullptr) {
        return nullptr;
    }
    return find_device_font(context->getBitmapFontCache(), font.getName().c_str(), font.isBold(), font.isItalic());
}

FontFace* face_of(LibraryContext* context, const Font& font)
{
    if (context == nullptr || context->getGlyphProvider() == nullptr) {
        return nullptr;
    }
    return context->getGlyphProvider()->getFace(font.getName().c_str(), font.isBold(), font.isItalic());
}

}  // namespace

// A bitmap font counts as 1024 units per em. With no device font the result is 1 rather than 0, so
// it can still serve as a divisor.
float Font::getDeviceUnitsPerEm()
{
    LibraryContext* context = get_library_context(getPlayer());
    if (bitmap_font_of(context, *this) != nullptr) {
        return 1024.0f;
    }
    FontFace* face = face_of(context, *this);
    return face != nullptr ? float(face->getUnitsPerEm()) : 1.0f;
}

// The provider's descender is signed, so an ascender of 900 and a descender of -200 give a height
// of 1100. getDeviceDescent turns the same -200 into 200.
float Font::getDeviceHeight()
{
    LibraryContext* context = get_library_context(getPlayer());
    if (BitmapFont* bitmapFont = bitmap_font_of(context, *this)) {
        return bitmapFont->getLineHeight();
    }
    FontFace* face = face_of(context, *this);
    return face != nullptr ? float(face->getAscender() - face->getDescender()) : 0.0f;
}

float Font::getDeviceDescent()
{
    LibraryContext* context = get_library_context(getPlayer());
    if (bitmap_font_of(context, *this) != nullptr) {
        return 0.0f;
    }
    FontFace* face = face_of(context, *this);
    return face != nullptr ? -float(face->getDescender()) : 0.0f;
}

// Fills in the defaults first, so on a false return the glyph has no image, index -1 and an
// advance of 512, half of a 1024-unit em.
bool Font::getDeviceGlyph(TextGlyph& glyph, uint16_t code, int32_t size)
{
    glyph.advance = 512.0f;
    glyph.glyphIndex = -1;
    glyph.kind = TextGlyph::kFontGlyph;
    LibraryContext* context = get_library_context(getPlayer());
    BitmapInfo* image = nullptr;
    float advance = glyph.advance;
    BitmapFont* bitmapFont = bitmap_font_of(context, *this);
    glyph.face = bitmapFont;
    if (bitmapFont != nullptr) {
        image = bitmapFont->getGlyph(code, size, glyph.imageRect, advance);
    }
    if (image == nullptr && context != nullptr && context->getGlyphProvider() != nullptr) {
        GlyphProvider* provider = context->getGlyphProvider();
        image = provider->getGlyphInfo(code, mName.c_str(), mBold, mItalic, size, glyph.imageRect, advance);
        // The face has to match the source of the image: display_glyph_records casts it to
        // FontFace or BitmapFont depending on which cache owns the texture.
        glyph.face = provider->getFace(mName.c_str(), mBold, mItalic);
    }
    glyph.image = image;
    if (image == nullptr) {
        return false;
    }
    // display_glyph_records divides the scale of a font with align zones by 20, and this factor
    // cancels that: 600 becomes 12000, and 12000 * s / 20 is again 600 * s.
    glyph.advance = hasAlignZones() ? advance * 20.0f : advance;
    return true;
}

}  // namespace swfcore
