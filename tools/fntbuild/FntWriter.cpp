/*
 * Renders a range of character codes into a bitmap font and serialises it. rasterise_fnt draws
 * each code through FreeType into cells of one size; encode_fnt writes the header, an offset table
 * and the glyph records, packing pixels with encode_runs. The two halves share only the FntFont
 * value, so a font filled in by hand encodes the same way. Glyph i stands for code firstCode + i,
 * so absent codes must keep their entry in the list.
 */
#include "FntWriter.h"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace fntbuild {

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Overwrites bytes that must already exist: at + 3 has to lie below out.size().
void set32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

}  // namespace

std::vector<uint8_t> encode_runs(const std::vector<FntPixel>& pixels)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < pixels.size()) {
        size_t same = 1;
        while (i + same < pixels.size() && same < 128 && pixels[i + same] == pixels[i]) {
            ++same;
        }
        if (same >= 2) {
            out.push_back(uint8_t(0x80 | (same - 1)));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += same;
            continue;
        }
        // Pixel i differs from the next one or is the last, so it is taken unconditionally. The
        // loop stops before a pixel that equals its successor and leaves that pair to the repeat
        // branch: a, b, b gives a literal of 1, then a repeat of 2.
        size_t literal = 1;
        while (i + literal < pixels.size() && literal < 128 &&
               !(i + literal + 1 < pixels.size() && pixels[i + literal] == pixels[i + literal + 1])) {
            ++literal;
        }
        out.push_back(uint8_t(literal - 1));
        for (size_t k = 0; k < literal; ++k) {
            out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        }
        i += literal;
    }
    return out;
}

std::vector<uint8_t> encode_fnt(const FntFont& font)
{
    std::vector<uint8_t> out(font.magic.begin(), font.magic.end());
    put32(out, uint32_t(font.glyphs.size()));
    put32(out, font.cellWidth);
    put32(out, font.cellHeight);
    put32(out, font.baseline);
    put32(out, font.lineHeightBase);
    put32(out, uint32_t(font.spacing));
    put32(out, font.firstCode);
    const size_t table = out.size();
    // Reserved before any record is appended, so that out.size() is the absolute offset of the
    // next record. The extra entry closes the last record.
    out.resize(table + 4 * (font.glyphs.size() + 1));
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        set32(out, table + 4 * i, uint32_t(out.size()));
        const FntGlyph& glyph = font.glyphs[i];
        if (glyph.missing) {
            continue;
        }
        out.push_back(uint8_t(glyph.left >> 8));
        out.push_back(uint8_t(glyph.left));
        out.push_back(uint8_t(glyph.right >> 8));
        out.push_back(uint8_t(glyph.right));
        const std::vector<uint8_t> runs = encode_runs(glyph.pixels);
        out.insert(out.end(), runs.begin(), runs.end());
    }
    set32(out, table + 4 * font.glyphs.size(), uint32_t(out.size()));
    return out;
}

FntFont rasterise_fnt(const std::string& fontFile, int32_t pixelSize, uint32_t firstCode, uint32_t count,
                      const FntPixel& color, int32_t spacing, std::string& error)
{
    FntFont font;
    font.firstCode = firstCode;
    font.spacing = spacing;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
        // Only a failure writes to error, so the caller has to pass it empty. Freeing the library
        // also frees a face it had opened.
        error = "cannot open " + fontFile;
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
        return font;
    }
    // FreeType measures these in 1/64 pixel. Rounding outwards keeps partial rows: 950 and -250
    // become 15 and -4, a cell of 19 rows.
    const int32_t ascender = int32_t(std::ceil(face->size->metrics.ascender / 64.0));
    const int32_t descender = int32_t(std::floor(face->size->metrics.descender / 64.0));
    font.baseline = uint32_t(ascender);
    font.cellHeight = uint32_t(ascender - descender);
    font.lineHeightBase = font.cellHeight;
    int32_t widest = 1;
    // The cell width must be final before the first cell is allocated, hence a pass of its own.
    // Ink that starts left of the origin is moved to column 0, here as in the second pass, so its
    // width counts in full.
    for (uint32_t i = 0; i < count; ++i) {
        if (FT_Get_Char_Index(face, firstCode + i) != 0 && FT_Load_Char(face, firstCode + i, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot g = face->glyph;
            widest =
                std::max({widest, int32_t(g->advance.x / 64), std::max(0, g->bitmap_left) + int32_t(g->bitmap.width)});
        }
    }
    font.cellWidth = uint32_t(widest);
    for (uint32_t i = 0; i < count; ++i) {
        FntGlyph glyph;
        if (FT_Get_Char_Index(face, firstCode + i) == 0 || FT_Load_Char(face, firstCode + i, FT_LOAD_RENDER) != 0) {
            glyph.missing = true;
            font.glyphs.push_back(glyph);
            continue;
        }
        const FT_GlyphSlot g = face->glyph;
        glyph.pixels.assign(size_t(font.cellWidth) * font.cellHeight, FntPixel{color[0], color[1], color[2], 0});
        int32_t first = int32_t(font.cellWidth);
        int32_t last = -1;
        for (uint32_t y = 0; y < g->bitmap.rows; ++y) {
            // bitmap_top counts up from the baseline, cell rows count down: ascender 15 and
            // bitmap_top 12 start the bitmap in row 3.
            const int32_t cy = ascender - g->bitmap_top + int32_t(y);
            for (uint32_t x = 0; x < g->bitmap.width; ++x) {
                const int32_t cx = std::max(0, g->bitmap_left) + int32_t(x);
                const uint8_t a = g->bitmap.buffer[int64_t(y) * g->bitmap.pitch + x];
                if (a == 0 || cy < 0 || cy >= int32_t(font.cellHeight) || cx >= int32_t(font.cellWidth)) {
                    continue;
                }
                // Coverage is scaled by the colour's own alpha: 200 at alpha 128 gives 100.
                glyph.pixels[size_t(cy) * font.cellWidth + size_t(cx)][3] = uint8_t(a * color[3] / 255);
                first = std::min(first, cx);
                last = std::max(last, cx);
            }
        }
        if (last < 0) {
            // No ink (a space): the advance alone, as columns.
            first = 0;
            // Advance 5 with spacing 1 gives columns 0 to 3: four columns and the spacing add up
            // to the advance again.
            last = std::max(0, int32_t(g->advance.x / 64) - 1 - spacing);
        }
        glyph.left = uint16_t(first);
        glyph.right = uint16_t(last);
        font.glyphs.push_back(glyph);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return font;
}

}  // namespace fntbuild
