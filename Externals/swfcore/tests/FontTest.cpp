/*
 * Checks how fonts are read from SWF tags, by building tag bodies with swfwrite and reading them
 * back through swfcore. Glyphs come from DejaVu Sans, from plain rectangles or from hand-written
 * bytes where a count or offset has to be wrong. A body goes through read_font or, for a tag that
 * adds to an existing font, through a ShapeTagReader whose font id is read off first. The last
 * test sends a complete movie through the loaders, with the font placed before the tags that refer
 * to it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "MovieTestSupport.h"
#include "TextTestSupport.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/text/TextCharacterDef.h"

namespace {

using swftest::read_font;
using swftest::ShapeTagReader;

swfwrite::FontData dejavu(const std::u16string& text, int32_t unitsPerEm = 1024)
{
    std::string error;
    swfwrite::FontData font =
        swfwrite::load_font(swftest::dejavu_sans(), "DejaVu Sans", swftest::codes_of(text), unitsPerEm, error);
    // A load failure is reported but does not stop the test; the font is returned as it is.
    EXPECT_EQ(error, "");
    return font;
}

// The glyph count of DefineFont comes from its first offset alone.
TEST(FontDefinition, DefineFontCountsGlyphsByTheFirstOffset)
{
    // Declared first so that it is destroyed last, after the fonts read in the test.
    swftest::ScopedLibrary library;
    const std::vector<uint8_t> glyph =
        swfwrite::encode_shape_records(2, {swfwrite::rectangle_path(0, 0, 100, 100, 1)}, 1, 0);
    // The first offset equals the size of the table of two-byte offsets, so half of it is the
    // count: 0 gives none, 2 gives one, and 3 gives one too because the odd byte is dropped. For 3
    // the shape is left unchecked, since that offset points one byte into the record.
    const struct {
        uint16_t first;
        int32_t glyphs;
    } cases[] = {{0, 0}, {2, 1}, {3, 1}};
    for (const auto& c : cases) {
        swfwrite::BitWriter w;
        w.u16(1);
        w.u16(c.first);
        w.bytes(glyph);
        auto font = read_font(10, w.data());
        EXPECT_EQ(font->getGlyphCount(), c.glyphs) << c.first;
        if (c.glyphs == 1 && c.first == 2) {
            ASSERT_NE(font->getGlyphShape(0), nullptr);
            EXPECT_EQ(font->getGlyphShape(0)->getPaths().size(), 1);
        }
        EXPECT_EQ(font->getGlyphShape(c.glyphs), nullptr);
    }
}

TEST(FontDefinition, DejaVuOutlinesInEveryFontTag)
{
    swftest::ScopedLibrary library;
    const swfwrite::FontData font = dejavu(u"Hello");
    ASSERT_EQ(font.glyphs.size(), 5u);
    auto v1 = read_font(10, swfwrite::encode_define_font(1, font));
    auto v2 = read_font(48, swfwrite::encode_define_font2(48, 1, font));
    // 20480 is 1024 x 20, the finer glyph grid of DefineFont3; the larger outlines are written
    // with four-byte offsets.
    swfwrite::FontData wide = dejavu(u"Hello", 20480);
    wide.wideOffsets = true;
    auto v3 = read_font(75, swfwrite::encode_define_font2(75, 1, wide));
    for (auto* f : {v1.get(), v2.get(), v3.get()}) {
        ASSERT_EQ(f->getGlyphCount(), 5);
        for (int32_t i = 0; i < 5; ++i) {
            ASSERT_NE(f->getGlyphShape(i), nullptr);
            EXPECT_EQ(f->getGlyphShape(i)->getPaths().size(), int32_t(font.glyphs[size_t(i)].contours.size()));
        }
    }
    // Names, codes and advances are checked on the later tags, since DefineFont itself carries
    // outlines alone.
    EXPECT_EQ(v2->getName().c_str(), std::string("DejaVu Sans"));
    EXPECT_EQ(v2->getGlyphIndex('H'), 0);
    EXPECT_EQ(v2->getGlyphIndex('o'), 4);
    EXPECT_EQ(v2->getGlyphIndex('z'), -1);
    EXPECT_EQ(v2->getAdvance(1), float(font.glyphs[1].advance));
    EXPECT_EQ(v2->getAscent(), float(font.ascent));
    EXPECT_EQ(v3->getAdvance(1), float(wide.glyphs[1].advance));
    // The outline of 'H' (a box of straight edges) keeps its extent.
    const swfcore::Rect h = swfcore::computePathBounds(v2->getGlyphShape(0)->getPaths());
    // The shape's coordinates are a twentieth of the font's units, so they are multiplied by 20,
    // with one unit allowed for rounding.
    EXPECT_NEAR(h.xMax * 20.0f, float(font.glyphs[0].bounds[1]), 1.0f);
    EXPECT_NEAR(h.yMin * 20.0f, float(font.glyphs[0].bounds[2]), 1.0f);
}

TEST(FontDefinition, NamesCodesAndKerning)
{
    swftest::ScopedLibrary library;
    swfwrite::FontData font = dejavu(u"AB");
    // The explicit length makes the final zero byte part of the name; what is read still has to
    // compare equal to "Face".
    font.name = std::string("Face\0", 5);
    // The copy of 'A' lands at index 2, after 'A' at 0 and 'B' at 1.
    font.glyphs.push_back(font.glyphs[0]);
    font.kerning = {{'A', 'B', 10}, {'A', 'A', 3}, {'A', 'B', -7}};
    for (bool wide : {false, true}) {
        font.wideCodes = wide;
        auto f = read_font(48, swfwrite::encode_define_font2(48, 1, font));
        EXPECT_STREQ(f->getName().c_str(), "Face");
        EXPECT_EQ(f->getGlyphIndex('A'), 2) << "the later glyph of a repeated code";
        EXPECT_EQ(f->getKerning('A', 'B'), -7.0f) << "the later adjustment of a repeated pair";
        EXPECT_EQ(f->getKerning('A', 'A'), 3.0f);
        // Kerning belongs to the ordered pair, so B before A finds nothing and gives 0.
        EXPECT_EQ(f->getKerning('B', 'A'), 0.0f);
    }
}

// DefineFontInfo reads one code per glyph of the font, in the width its own
// flag gives, and nothing more.
TEST(FontDefinition, FontInfoReadsExactlyTheGlyphCount)
{
    swftest::ScopedLibrary library;
    swfwrite::FontData font;
    for (uint16_t i = 0; i < 40; ++i) {
        swfwrite::FontGlyph glyph;
        // The codes run from 0x100 to 0x127. Written in one byte they keep their low half, 0x00 to
        // 0x27, and stay distinct, so the last glyph is found under 0x127 or 0x27.
        glyph.code = uint16_t(0x100 + i);
        glyph.contours = {swfwrite::rectangle_path(0, 0, 10, 10, 1)};
        font.glyphs.push_back(glyph);
    }
    for (uint16_t code : {uint16_t(13), uint16_t(62)}) {
        for (bool wide : {false, true}) {
            auto f = read_font(10, swfwrite::encode_define_font(1, font));
            ASSERT_EQ(f->getGlyphCount(), 40);
            swfwrite::FontData info = font;
            info.name = "Info";
            info.wideCodes = wide;
            info.bold = true;
            std::vector<uint8_t> body = swfwrite::encode_font_info(code, 1, info);
            const size_t expected = body.size();
            // This byte lies past the body: a reader that takes one code too many would swallow it
            // and end beyond `expected`.
            body.push_back(0xEE);
            ShapeTagReader reader(code, body);
            // The font id is read off here, since readInfo begins after it.
            reader.stream->readU16();
            f->readInfo(*reader.stream, code);
            // The stream position also counts six bytes in front of the body, which are taken off.
            EXPECT_EQ(size_t(reader.stream->getPosition() - 6), expected) << code << " wide " << wide;
            EXPECT_STREQ(f->getName().c_str(), "Info");
            EXPECT_TRUE(f->isBold());
            EXPECT_FALSE(f->isItalic());
            EXPECT_EQ(f->getGlyphIndex(wide ? 0x127 : 0x27), 39);
        }
    }
}

TEST(FontDefinition, AlignZonesWidenHalfFloats)
{
    swftest::ScopedLibrary library;
    swfwrite::FontData font = dejavu(u"ab", 20480);
    auto f = read_font(75, swfwrite::encode_define_font2(75, 1, font));
    EXPECT_FALSE(f->hasAlignZones());
    swfwrite::BitWriter w;
    w.u16(1);
    w.u8(0x80);  // hint 2
    for (int glyph = 0; glyph < 2; ++glyph) {
        w.u8(1);
        // These 16-bit floats have an exponent bias of 16: 0x3C00 has exponent 15 and gives 2^-1 =
        // 0.5. 0xC200 is negative with exponent 16 and a fraction of one half, so -1.5; 0xC000 is
        // -1.0.
        w.u16(0x3C00);
        w.u16(0xC000 | (glyph == 0 ? 0x0200 : 0));
        // Bit 0x80 is the X mask and bit 0x40 the Y mask; each glyph sets just one, so a swap
        // would show.
        w.u8(glyph == 0 ? 0x80 : 0x40);
    }
    ShapeTagReader reader(73, w.data());
    reader.stream->readU16();
    f->readAlignZones(*reader.stream, 73);
    ASSERT_TRUE(f->hasAlignZones());
    EXPECT_EQ(f->getCsmTableHint(), 2);
    const swfcore::FontAlignZone* zone = f->getAlignZone(0);
    ASSERT_NE(zone, nullptr);
    ASSERT_EQ(zone->zones.size(), 2);
    EXPECT_EQ(zone->zones[0], 0.5f);
    EXPECT_EQ(zone->zones[1], -1.5f);
    EXPECT_TRUE(zone->maskX);
    EXPECT_FALSE(zone->maskY);
    EXPECT_EQ(f->getAlignZone(1)->zones[1], -1.0f);
    EXPECT_TRUE(f->getAlignZone(1)->maskY);
}

// Hostile counts and offsets stay inside the tag.
TEST(FontDefinition, BrokenTagsReadNothingOutside)
{
    swftest::ScopedLibrary library;
    {
        swfwrite::BitWriter w;
        w.u16(1);
        // Half of 0xFFFE promises 32767 glyphs, yet nothing follows the offset, so the font ends
        // up with none.
        w.u16(0xFFFE);
        auto f = read_font(10, w.data());
        EXPECT_EQ(f->getGlyphCount(), 0);
    }
    {
        swfwrite::BitWriter w;
        w.u16(1);
        w.u8(0x84);
        w.u8(0);
        w.lengthString("Big");
        // 60000 glyphs would need 120000 bytes of two-byte offsets, but only two bytes are left,
        // so the count falls to 0.
        w.u16(60000);
        w.u16(4);
        auto f = read_font(48, w.data());
        EXPECT_EQ(f->getGlyphCount(), 0);
    }
    {
        // Offsets beyond the tag and a code table that is not where the
        // shapes end: the glyphs stay empty, no code table is read.
        swfwrite::BitWriter w;
        w.u16(1);
        w.u8(0x80);
        w.u8(0);
        w.lengthString("Far");
        w.u16(2);
        w.u16(6000);
        w.u16(6002);
        w.u16(6004);
        w.u8('a');
        w.u8('b');
        auto f = read_font(48, w.data());
        // The offset table itself fits in the tag, so the count stands, unlike in the block above;
        // only shapes and codes are missing.
        EXPECT_EQ(f->getGlyphCount(), 2);
        EXPECT_EQ(f->getGlyphShape(0), nullptr);
        EXPECT_EQ(f->getGlyphIndex('a'), -1);
    }
    {
        // A kerning count far beyond the tag stops at its end.
        swfwrite::FontData font = dejavu(u"a");
        font.wideCodes = false;
        std::vector<uint8_t> body = swfwrite::encode_define_font2(48, 1, font);
        // The body ends in the two-byte kerning count, which becomes 65535 pairs.
        body[body.size() - 2] = 0xFF;
        body[body.size() - 1] = 0xFF;
        auto f = read_font(48, body);
        EXPECT_EQ(f->getGlyphCount(), 1);
        EXPECT_EQ(f->getGlyphIndex('a'), 0);
    }
    {
        // Every truncation of a whole DefineFont3 reads without fault.
        const std::vector<uint8_t> body = swfwrite::encode_define_font2(75, 1, dejavu(u"gy", 20480));
        // The lengths go 2, 9, 16 and on; starting at 2 keeps the font id whole. No result is
        // checked: a read only has to return.
        for (size_t n = 2; n < body.size(); n += 7) {
            read_font(75, std::vector<uint8_t>(body.begin(), body.begin() + std::ptrdiff_t(n)));
        }
    }
}

// A movie of fonts and a text read through the tag loaders.
TEST(FontDefinition, MovieTagsReachTheFont)
{
    swfwrite::FontData font = dejavu(u"Hi");
    swfwrite::SwfWriter writer;
    writer.as3 = false;
    writer.addTag(48, swfwrite::encode_define_font2(48, 1, font));
    writer.addTag(73, swfwrite::encode_font_align_zones(1, 1, {{{0.5f, 1.0f}}, {{}}}));
    writer.addTag(88, swfwrite::encode_font_name(1, "Renamed", "(c) nobody"));
    // No font has id 9, so this tag has to be reported and passed over; the message is looked for
    // below.
    writer.addTag(13, swfwrite::encode_font_info(13, 9, font));
    swfwrite::TextDescription text;
    text.bounds[1] = 2000;
    text.bounds[3] = 400;
    text.records.push_back(swfwrite::text_line(font, u"Hi", 400, 0, 300, {255, 0, 0, 255}));
    text.records.back().fontId = 1;
    writer.addTag(11, swfwrite::encode_text(11, 2, text));
    writer.addTag(74, swfwrite::encode_csm_text_settings(2, 1, 2, 0.5f, -1.0f));
    writer.showFrame();
    swftest::LoadedMovie movie(writer.finish(false), false);
    ASSERT_NE(movie.definition.get(), nullptr);
    swfcore::CharacterDef* found = movie.definition->getFont(1);
    ASSERT_NE(found, nullptr);
    // The kind is checked before the cast, because static_cast would not notice another kind of
    // character.
    ASSERT_TRUE(found->is(swfcore::Font::kFontId));
    auto* f = static_cast<swfcore::Font*>(found);
    EXPECT_STREQ(f->getName().c_str(), "Renamed");
    EXPECT_TRUE(f->hasAlignZones());
    EXPECT_EQ(f->getGlyphCount(), 2);
    EXPECT_NE(movie.output().find("define_font_info_loader: can't find font w/ id 9"), std::string::npos);
    auto* t = static_cast<swfcore::TextCharacterDef*>(movie.definition->getCharacterDef(2));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->usesFlashType());
    EXPECT_EQ(t->getGridFit(), 2);
    EXPECT_EQ(t->getThickness(), 0.5f);
    ASSERT_EQ(t->getRecords().size(), 1);
    EXPECT_EQ(t->getRecords()[0].glyphs.size(), 2);
}

}  // namespace
