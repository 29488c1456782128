#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ShapeWriter.h"

namespace swfwrite {

// One glyph of a font as the writer stores it: outline contours in font
// units (y down, fill style 1 on the left), advance and box in the same units.
struct FontGlyph {
    uint16_t code = 0;
    std::vector<ShapePath> contours;
    int32_t advance = 0;
    int32_t bounds[4] = {0, 0, 0, 0};
};

struct FontKerning {
    uint16_t first = 0;
    uint16_t second = 0;
    int16_t adjustment = 0;
};

struct FontData {
    std::string name;
    bool bold = false;
    bool italic = false;
    bool smallText = false;
    bool shiftJis = false;
    bool ansi = false;
    bool wideCodes = true;
    bool wideOffsets = false;
    bool layout = true;
    // 1024 (DefineFont, DefineFont2) or 20480 (DefineFont3).
    int32_t unitsPerEm = 1024;
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t leading = 0;
    std::vector<FontGlyph> glyphs;
    std::vector<FontKerning> kerning;
};

// The glyphs of `codes` from a TrueType file read with FreeType, scaled to
// `unitsPerEm`; quadratic outlines map onto curves one for one. Empty
// `error` on success.
FontData load_font(const std::string& path, const std::string& name, const std::vector<uint16_t>& codes,
                   int32_t unitsPerEm, std::string& error);

// Tag bodies, each starting with the font id.
std::vector<uint8_t> encode_define_font(uint16_t id, const FontData& font);
// DefineFont2 (48) or DefineFont3 (75).
std::vector<uint8_t> encode_define_font2(uint16_t code, uint16_t id, const FontData& font);
// DefineFontInfo (13) or DefineFontInfo2 (62): name, flags and code table.
std::vector<uint8_t> encode_font_info(uint16_t code, uint16_t id, const FontData& font);
struct FontAlignZone {
    // (coordinate, range) pairs, stored as FLOAT16.
    std::vector<float> zones;
    bool maskX = false;
    bool maskY = false;
};
std::vector<uint8_t> encode_font_align_zones(uint16_t id, int csmHint, const std::vector<FontAlignZone>& zones);
std::vector<uint8_t> encode_font_name(uint16_t id, const std::string& name, const std::string& copyright);

// Static text: records of glyph indices and advances (twips), with an
// optional font and height, colour and pen position.
struct TextGlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};
struct TextRecordDescription {
    int32_t fontId = -1;
    uint16_t height = 0;
    bool hasColor = false;
    ShapeColor color;
    bool hasX = false;
    bool hasY = false;
    int16_t x = 0;
    int16_t y = 0;
    std::vector<TextGlyphEntry> glyphs;
};
struct TextDescription {
    int32_t bounds[4] = {0, 0, 0, 0};
    double matrix[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    std::vector<TextRecordDescription> records;
};
// DefineText (11, colours RGB) or DefineText2 (33, RGBA).
std::vector<uint8_t> encode_text(uint16_t code, uint16_t id, const TextDescription& text);
std::vector<uint8_t> encode_csm_text_settings(uint16_t id, int useFlashType, int gridFit, float thickness,
                                              float sharpness);
// A line of text in `font`: its glyph indices, advances from the font's
// layout scaled to `height` twips, starting at (x, y) twips.
TextRecordDescription text_line(const FontData& font, const std::u16string& text, uint16_t height, int16_t x, int16_t y,
                                const ShapeColor& color);
// The text's glyph outlines as one shape in twips (for its SVG twin): what
// the player draws, with the text matrix's translation applied.
ShapeDescription text_shape(const TextDescription& text, const FontData& font);

}  // namespace swfwrite
