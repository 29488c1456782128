#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fntbuild {

// One pixel as the file stores it: four bytes copied as they are into the
// player's RGBA glyph texture.
using FntPixel = std::array<uint8_t, 4>;

struct FntGlyph {
    // Written with no record at all (equal offsets): the font has no glyph.
    bool missing = false;
    // First and last ink columns.
    uint16_t left = 0;
    uint16_t right = 0;
    // cellWidth x cellHeight pixels, rows from the top.
    std::vector<FntPixel> pixels;
};

// A ".fnt" bitmap font: big-endian header, an offset table of count + 1
// absolute offsets, one record per glyph (left, right, then runs of 4-byte
// pixels: a control byte c, n = (c & 0x7F) + 1, one pixel repeated n times
// when bit 7 is set, else n pixels).
struct FntFont {
    // The first 12 bytes, which readers skip.
    std::array<uint8_t, 12> magic = {'Z', 'K', 'F', 'N', 'T', '1', 0, 0, 0, 0, 0, 0};
    uint32_t cellWidth = 0;
    uint32_t cellHeight = 0;
    uint32_t baseline = 0;
    uint32_t lineHeightBase = 0;
    int32_t spacing = 0;
    uint32_t firstCode = 32;
    std::vector<FntGlyph> glyphs;
};

// Pixel runs: repeats of two or more as one run, the rest as literal runs,
// none longer than 128 pixels.
std::vector<uint8_t> encode_runs(const std::vector<FntPixel>& pixels);
std::vector<uint8_t> encode_fnt(const FntFont& font);

// Glyphs of codes firstCode .. firstCode + count - 1 rendered with FreeType
// at `pixelSize`, in `color` with the coverage as alpha. Codes the face
// lacks are missing glyphs. Empty `error` on success.
FntFont rasterise_fnt(const std::string& fontFile, int32_t pixelSize, uint32_t firstCode, uint32_t count,
                      const FntPixel& color, int32_t spacing, std::string& error);

}  // namespace fntbuild
