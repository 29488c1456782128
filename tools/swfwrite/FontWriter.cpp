/*
 * Reads glyph outlines and metrics from a font file with FreeType, and writes the bodies of SWF
 * font and text tags. load_font lets FreeType walk each outline through four callbacks, which
 * append contours to the glyph being built. The encoders then turn FontData and TextDescription
 * into bytes through a BitWriter. The order of FontData::glyphs ties these parts together: shapes,
 * codes, advances and bounds are written in it, and text_line stores positions in it as glyph
 * indices. Reordering the glyphs after a text was made therefore changes what that text shows.
 */
#include "FontWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "BitWriter.h"

namespace swfwrite {

namespace {

// Reaches the callbacks through FreeType's user pointer. `contours` is borrowed from the glyph in
// load_font's loop, and the pen holds the last end point after scaling and rounding.
struct OutlineBuilder {
    std::vector<ShapePath>* contours = nullptr;
    double scale = 1.0;
    int32_t x(const FT_Vector* v) const { return int32_t(std::lround(double(v->x) * scale)); }
    // FreeType's y axis points up and the stored one down, hence the minus: y 700 at scale 0.5
    // becomes -350.
    int32_t y(const FT_Vector* v) const { return int32_t(std::lround(-double(v->y) * scale)); }
    int32_t penX = 0;
    int32_t penY = 0;
};

// FreeType opens each contour with this callback, so the others can append to contours->back(). A
// nonzero return would stop the walk.
int move_to(const FT_Vector* to, void* user)
{
    auto* b = static_cast<OutlineBuilder*>(user);
    ShapePath path;
    path.fill0 = 1;
    path.x = b->x(to);
    path.y = b->y(to);
    b->contours->push_back(path);
    b->penX = path.x;
    b->penY = path.y;
    return 0;
}

int line_to_point(const FT_Vector* to, void* user)
{
    auto* b = static_cast<OutlineBuilder*>(user);
    const int32_t x = b->x(to);
    const int32_t y = b->y(to);
    // Distinct source points can round to the same unit. The line between them would have no
    // length, so it is dropped.
    if (x != b->penX || y != b->penY) {
        b->contours->back().edges.push_back(line_to(x, y));
    }
    b->penX = x;
    b->penY = y;
    return 0;
}

// Both formats use quadratic curves, so the control point carries over unchanged apart from
// scaling.
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* b = static_cast<OutlineBuilder*>(user);
    const int32_t x = b->x(to);
    const int32_t y = b->y(to);
    b->contours->back().edges.push_back(curve_to(b->x(control), b->y(control), x, y));
    b->penX = x;
    b->penY = y;
    return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    // TrueType has no cubics; a midpoint quadratic keeps other files usable.
    FT_Vector mid;
    // Control points at x 100 and 300 give a single one at 200. The end point stays exact, so the
    // next segment still joins.
    mid.x = (c1->x + c2->x) / 2;
    mid.y = (c1->y + c2->y) / 2;
    return conic_to(&mid, to, user);
}

void write_glyph_shape(BitWriter& w, const FontGlyph& glyph)
{
    w.bytes(encode_shape_records(22, glyph.contours, 1, 0));
}

// Code tables and kerning pairs both come through here, so their width matches the wideCodes flag.
// The narrow form has room for codes up to 255.
void write_code(BitWriter& w, uint16_t code, bool wide)
{
    if (wide) {
        w.u16(code);
    } else {
        w.u8(code);
    }
}

}  // namespace

// Writes `error` on failure but does not clear it, so the caller must pass it in empty. A failure
// inside the glyph loop still returns the glyphs read before it.
FontData load_font(const std::string& path, const std::string& name, const std::vector<uint16_t>& codes,
                   int32_t unitsPerEm, std::string& error)
{
    FontData font;
    font.name = name;
    font.unitsPerEm = unitsPerEm;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "FreeType does not start";
        return font;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        error = "cannot open " + path;
        FT_Done_FreeType(library);
        return font;
    }
    // A face with 2048 units per em loaded for 1024 gives 0.5, and for 20480 gives 10.
    const double scale = double(unitsPerEm) / double(face->units_per_EM);
    font.ascent = int16_t(std::lround(face->ascender * scale));
    // FreeType reports the descender as negative below the baseline; the stored descent is
    // positive there.
    font.descent = int16_t(std::lround(-face->descender * scale));
    // The gap left between lines. The descender is negative, so height 1100, ascender 800 and
    // descender -200 leave 100.
    font.leading = int16_t(std::lround((face->height - face->ascender + face->descender) * scale));
    font.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // Zeroed so that FreeType's own `shift` and `delta` leave the coordinates alone.
    FT_Outline_Funcs funcs = {};
    funcs.move_to = move_to;
    funcs.line_to = line_to_point;
    funcs.conic_to = conic_to;
    funcs.cubic_to = cubic_to;
    for (uint16_t code : codes) {
        // NO_SCALE keeps points and metrics in the face's own units, which is what `scale`
        // expects. No pixel size has to be set first.
        if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) {
            error = "no glyph for code " + std::to_string(code);
            break;
        }
        FontGlyph glyph;
        glyph.code = code;
        OutlineBuilder builder;
        builder.contours = &glyph.contours;
        builder.scale = scale;
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &builder);
        glyph.advance = int32_t(std::lround(face->glyph->metrics.horiAdvance * scale));
        FT_BBox box;
        // This box also encloses off-curve control points, so it can be larger than the drawn
        // outline.
        FT_Outline_Get_CBox(&face->glyph->outline, &box);
        glyph.bounds[0] = int32_t(std::lround(box.xMin * scale));
        glyph.bounds[1] = int32_t(std::lround(box.xMax * scale));
        // Negating y swaps the ends: yMax 700 and yMin -100 at scale 1 give a top of -700 and a
        // bottom of 100.
        glyph.bounds[2] = int32_t(std::lround(-box.yMax * scale));
        glyph.bounds[3] = int32_t(std::lround(-box.yMin * scale));
        font.glyphs.push_back(glyph);
    }
    if (FT_HAS_KERNING(face)) {
        for (const FontGlyph& a : font.glyphs) {
            // Tries each ordered pair, since "AV" and "VA" can differ. The number of lookups grows
            // with the square of the glyph count.
            for (const FontGlyph& b : font.glyphs) {
                FT_Vector k;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.code), FT_Get_Char_Index(face, b.code),
                                   FT_KERNING_UNSCALED, &k) == 0 &&
                    k.x != 0) {
                    font.kerning.push_back({a.code, b.code, int16_t(std::lround(k.x * scale))});
                }
            }
        }
    }
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return font;
}

std::vector<uint8_t> encode_define_font(uint16_t id, const FontData& font)
{
    std::vector<std::vector<uint8_t>> shapes;
    for (const FontGlyph& glyph : font.glyphs) {
        shapes.push_back(encode_shape_records(2, glyph.contours, 1, 0));
    }
    BitWriter w;
    w.u16(id);
    // Offsets count from the start of the table itself. Two shapes of 10 and 14 bytes give 4 and
    // 14; the first offset is also twice the glyph count.
    uint32_t offset = uint32_t(2 * shapes.size());
    for (const auto& shape : shapes) {
        w.u16(offset);
        offset += uint32_t(shape.size());
    }
    for (const auto& shape : shapes) {
        w.bytes(shape);
    }
    return w.data();
}

std::vector<uint8_t> encode_define_font2(uint16_t code, uint16_t id, const FontData& font)
{
    BitWriter w;
    w.u16(id);
    // These eight single bits fill one byte, so the next u8 starts on a byte boundary.
    w.ub(font.layout ? 1 : 0, 1);
    w.ub(font.shiftJis ? 1 : 0, 1);
    w.ub(font.smallText ? 1 : 0, 1);
    w.ub(font.ansi ? 1 : 0, 1);
    w.ub(font.wideOffsets ? 1 : 0, 1);
    w.ub(font.wideCodes ? 1 : 0, 1);
    w.ub(font.italic ? 1 : 0, 1);
    w.ub(font.bold ? 1 : 0, 1);
    w.u8(1);
    w.lengthString(font.name);
    w.u16(uint32_t(font.glyphs.size()));
    std::vector<std::vector<uint8_t>> shapes;
    for (const FontGlyph& glyph : font.glyphs) {
        BitWriter s;
        write_glyph_shape(s, glyph);
        shapes.push_back(s.data());
    }
    const uint32_t entry = font.wideOffsets ? 4 : 2;
    // The table has one entry more than there are glyphs. With narrow offsets, two shapes of 10
    // and 14 bytes give 6, 16 and 30.
    uint32_t offset = entry * uint32_t(font.glyphs.size() + 1);
    std::vector<uint32_t> offsets;
    for (const auto& shape : shapes) {
        offsets.push_back(offset);
        offset += uint32_t(shape.size());
    }
    // The extra entry points just past the last shape, where the code table begins.
    offsets.push_back(offset);
    for (uint32_t o : offsets) {
        if (font.wideOffsets) {
            w.u32(o);
        } else {
            w.u16(o);
        }
    }
    for (const auto& shape : shapes) {
        w.bytes(shape);
    }
    for (const FontGlyph& glyph : font.glyphs) {
        write_code(w, glyph.code, font.wideCodes);
    }
    // Metrics, bounds and kerning are present only under the layout flag written above, so the
    // body ends here without it.
    if (!font.layout) {
        return w.data();
    }
    w.u16(uint16_t(font.ascent));
    w.u16(uint16_t(font.descent));
    w.u16(uint16_t(font.leading));
    for (const FontGlyph& glyph : font.glyphs) {
        w.u16(uint16_t(int16_t(glyph.advance)));
    }
    for (const FontGlyph& glyph : font.glyphs) {
        w.rect(glyph.bounds[0], glyph.bounds[1], glyph.bounds[2], glyph.bounds[3]);
    }
    w.u16(uint32_t(font.kerning.size()));
    for (const FontKerning& k : font.kerning) {
        write_code(w, k.first, font.wideCodes);
        write_code(w, k.second, font.wideCodes);
        w.u16(uint16_t(k.adjustment));
    }
    (void)code;
    return w.data();
}

std::vector<uint8_t> encode_font_info(uint16_t code, uint16_t id, const FontData& font)
{
    BitWriter w;
    w.u16(id);
    w.lengthString(font.name);
    // The same flags as in encode_define_font2 sit at other bit positions here, so the two layouts
    // cannot be shared.
    w.u8((font.smallText ? 0x20 : 0) | (font.shiftJis ? 0x10 : 0) | (font.ansi ? 0x08 : 0) | (font.italic ? 0x04 : 0) |
         (font.bold ? 0x02 : 0) | (font.wideCodes ? 0x01 : 0));
    if (code == 62) {
        w.u8(1);
    }
    for (const FontGlyph& glyph : font.glyphs) {
        write_code(w, glyph.code, font.wideCodes);
    }
    return w.data();
}

std::vector<uint8_t> encode_font_align_zones(uint16_t id, int csmHint, const std::vector<FontAlignZone>& zones)
{
    BitWriter w;
    w.u16(id);
    w.ub(uint32_t(csmHint), 2);
    w.ub(0, 6);
    for (const FontAlignZone& zone : zones) {
        // Counts pairs, not floats: four values are written as 2.
        w.u8(uint32_t(zone.zones.size() / 2));
        for (float v : zone.zones) {
            w.float16(v);
        }
        w.u8((zone.maskX ? 0x80 : 0) | (zone.maskY ? 0x40 : 0));
    }
    return w.data();
}

std::vector<uint8_t> encode_font_name(uint16_t id, const std::string& name, const std::string& copyright)
{
    BitWriter w;
    w.u16(id);
    w.string(name);
    w.string(copyright);
    return w.data();
}

std::vector<uint8_t> encode_text(uint16_t code, uint16_t id, const TextDescription& text)
{
    uint32_t maxIndex = 0;
    std::vector<int32_t> advances;
    for (const auto& record : text.records) {
        for (const auto& glyph : record.glyphs) {
            maxIndex = std::max(maxIndex, glyph.index);
            advances.push_back(glyph.advance);
        }
    }
    // Finds the smallest width that holds the largest index, at least one bit. A largest index of
    // 5 needs 3 bits, as 4 <= 5 < 8. The width is shared by the whole tag.
    int glyphBits = 1;
    while ((uint32_t(1) << glyphBits) <= maxIndex) {
        ++glyphBits;
    }
    const int advanceBits = advances.empty() ? 1 : BitWriter::signedBits(advances);
    BitWriter w;
    w.u16(id);
    w.rect(text.bounds[0], text.bounds[1], text.bounds[2], text.bounds[3]);
    w.matrix(text.matrix[0], text.matrix[1], text.matrix[2], text.matrix[3], int32_t(text.matrix[4]),
             int32_t(text.matrix[5]));
    w.u8(uint32_t(glyphBits));
    w.u8(uint32_t(advanceBits));
    for (const auto& record : text.records) {
        const bool hasFont = record.fontId >= 0;
        // The top bit is set in each record, which keeps its first byte distinct from the zero
        // that ends the list.
        w.u8(0x80 | (hasFont ? 0x08 : 0) | (record.hasColor ? 0x04 : 0) | (record.hasY ? 0x02 : 0) |
             (record.hasX ? 0x01 : 0));
        if (hasFont) {
            w.u16(uint32_t(record.fontId));
        }
        if (record.hasColor) {
            w.u8(record.color.r);
            w.u8(record.color.g);
            w.u8(record.color.b);
            if (code == 33) {
                w.u8(record.color.a);
            }
        }
        if (record.hasX) {
            w.u16(uint16_t(record.x));
        }
        if (record.hasY) {
            w.u16(uint16_t(record.y));
        }
        // The height depends on the font flag but follows the position, apart from the font id.
        if (hasFont) {
            w.u16(record.height);
        }
        w.u8(uint32_t(record.glyphs.size()));
        for (const auto& glyph : record.glyphs) {
            w.ub(glyph.index, glyphBits);
            w.sb(glyph.advance, advanceBits);
        }
        // Glyph entries are packed bits, while the next record or the end mark starts on a whole
        // byte.
        w.align();
    }
    w.u8(0);
    return w.data();
}

std::vector<uint8_t> encode_csm_text_settings(uint16_t id, int useFlashType, int gridFit, float thickness,
                                              float sharpness)
{
    BitWriter w;
    w.u16(id);
    w.ub(uint32_t(useFlashType), 2);
    w.ub(uint32_t(gridFit), 3);
    w.ub(0, 3);
    uint32_t bits;
    // Copies the bit pattern of the float; a cast would convert its value to an integer.
    std::memcpy(&bits, &thickness, 4);
    w.u32(bits);
    std::memcpy(&bits, &sharpness, 4);
    w.u32(bits);
    w.u8(0);
    return w.data();
}

TextRecordDescription text_line(const FontData& font, const std::u16string& text, uint16_t height, int16_t x, int16_t y,
                                const ShapeColor& color)
{
    // fontId stays -1, and encode_text writes a height only with a font id, so the caller has to
    // set it for `height` to reach the tag.
    TextRecordDescription record;
    record.height = height;
    record.hasColor = true;
    record.color = color;
    record.hasX = true;
    record.hasY = true;
    record.x = x;
    record.y = y;
    for (char16_t c : text) {
        // The first glyph with a matching code wins. A character without one adds neither an entry
        // nor an advance.
        for (size_t i = 0; i < font.glyphs.size(); ++i) {
            if (font.glyphs[i].code == c) {
                TextGlyphEntry entry;
                entry.index = uint32_t(i);
                // An advance of 512 in a 1024 em at height 240 becomes 120 twips.
                entry.advance = int32_t(std::lround(double(font.glyphs[i].advance) * height / double(font.unitsPerEm)));
                record.glyphs.push_back(entry);
                break;
            }
        }
    }
    return record;
}

ShapeDescription text_shape(const TextDescription& text, const FontData& font)
{
    ShapeDescription shape;
    // The pen, fill and height outlive a record, because a record states only what changes.
    double penX = 0.0;
    double penY = 0.0;
    int32_t fill = 0;
    // A height is written with a font id only; otherwise the last one holds.
    uint16_t height = 0;
    for (const auto& record : text.records) {
        if (record.hasColor) {
            shape.fills.push_back(ShapeFill());
            shape.fills.back().color = record.color;
            // Fill numbers start at 1, so the size after the push is the new fill's number. Text
            // before the first colour keeps 0.
            fill = int32_t(shape.fills.size());
        }
        if (record.hasX) {
            penX = record.x;
        }
        if (record.hasY) {
            penY = record.y;
        }
        if (record.fontId >= 0) {
            height = record.height;
        }
        const double s = double(height) / double(font.unitsPerEm);
        for (const auto& entry : record.glyphs) {
            if (entry.index < font.glyphs.size()) {
                const double ox = penX + text.matrix[4];
                const double oy = penY + text.matrix[5];
                const auto px = [&](int32_t v) { return int32_t(std::lround(ox + v * s)); };
                const auto py = [&](int32_t v) { return int32_t(std::lround(oy + v * s)); };
                for (const ShapePath& contour : font.glyphs[entry.index].contours) {
                    ShapePath path;
                    path.fill0 = fill;
                    path.x = px(contour.x);
                    path.y = py(contour.y);
                    for (const ShapeEdge& e : contour.edges) {
                        ShapeEdge edge = e;
                        edge.cx = px(e.cx);
                        edge.cy = py(e.cy);
                        edge.ax = px(e.ax);
                        edge.ay = py(e.ay);
                        path.edges.push_back(edge);
                    }
                    shape.paths.push_back(path);
                }
            }
            // Advances are already in twips and are not scaled again. The pen moves even when the
            // index has no glyph.
            penX += entry.advance;
        }
    }
    return shape;
}

}  // namespace swfwrite
