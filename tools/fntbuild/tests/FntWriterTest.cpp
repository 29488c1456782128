/*
 * Checks the font writer at three levels: the run encoder alone, the byte layout of a small
 * hand-made font, and the built program run on a real typeface. The last test compares the
 * program's output with the library called in-process, then compares one glyph with a bitmap
 * rendered directly by FreeType. It needs the DejaVuSans.ttf system font and the program path in
 * FNT_BUILD_PROGRAM.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "FntWriter.h"
#include "zktest/RunProgram.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"

namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(FntWriter, RunsRepeatAndCopy)
{
    const fntbuild::FntPixel a = {1, 2, 3, 4};
    const fntbuild::FntPixel b = {5, 6, 7, 8};
    const fntbuild::FntPixel c = {9, 9, 9, 9};
    const fntbuild::FntPixel d = {0, 0, 0, 1};
    const struct {
        std::vector<fntbuild::FntPixel> pixels;
        std::vector<uint8_t> runs;
    } cases[] = {
        {{a, a, a, a}, {0x83, 1, 2, 3, 4}},
        {{a, b, c, d}, {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 0, 0, 0, 1}},
        {{a, b, b}, {0x00, 1, 2, 3, 4, 0x81, 5, 6, 7, 8}},
        {{}, {}},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(fntbuild::encode_runs(t.pixels), t.runs);
    }
    // Runs never hold more than 128 pixels.
    const std::vector<uint8_t> long_run = fntbuild::encode_runs(std::vector<fntbuild::FntPixel>(300, a));
    // 300 pixels split into 128, 128 and 44; the last control byte is 0x80 | 43 = 0xAB.
    EXPECT_EQ(long_run, (std::vector<uint8_t>{0xFF, 1, 2, 3, 4, 0xFF, 1, 2, 3, 4, 0xAB, 1, 2, 3, 4}));
}

TEST(FntWriter, HeaderOffsetsAndMissingGlyphs)
{
    fntbuild::FntFont font;
    font.cellWidth = 2;
    font.cellHeight = 1;
    font.baseline = 1;
    font.lineHeightBase = 3;
    font.spacing = -1;
    font.firstCode = 65;
    fntbuild::FntGlyph glyph;
    glyph.left = 1;
    // Needs both bytes, so a swapped or truncated column number shows up in bytes 54 and 55.
    glyph.right = 0x102;
    glyph.pixels = {{1, 1, 1, 1}, {1, 1, 1, 1}};
    fntbuild::FntGlyph missing;
    missing.missing = true;
    font.glyphs = {glyph, missing};
    const std::vector<uint8_t> bytes = fntbuild::encode_fnt(font);
    EXPECT_EQ(be32(bytes, 12), 2u);
    EXPECT_EQ(be32(bytes, 16), 2u);
    EXPECT_EQ(be32(bytes, 28), 3u);
    EXPECT_EQ(be32(bytes, 32), 0xFFFFFFFFu);
    EXPECT_EQ(be32(bytes, 36), 65u);
    // The table starts at 40 (12 magic bytes and seven 4-byte fields) and holds three entries, so
    // the first record is at 40 + 12 = 52.
    EXPECT_EQ(be32(bytes, 40), 52u);
    // The record takes 9 bytes: 4 for left and right, then one control byte and one pixel for the
    // repeat of two.
    EXPECT_EQ(be32(bytes, 44), 61u);
    EXPECT_EQ(be32(bytes, 48), 61u) << "the missing glyph has no record";
    EXPECT_EQ(bytes.size(), 61u);
    EXPECT_EQ(bytes[52], 0);
    EXPECT_EQ(bytes[53], 1);
    EXPECT_EQ(bytes[54], 1);
    EXPECT_EQ(bytes[55], 2);
    EXPECT_EQ(bytes[56], 0x81);
}

// The program's file holds FreeType's coverage as alpha at the glyph's
// place in its cell.
TEST(FntWriter, ProgramRasterisesWithFreeType)
{
    const std::string sans = zktest::SystemFont("DejaVuSans.ttf");
    zktest::TempFolder folder("fntbuild");
    const std::string out = folder / "sans.fnt";
    ASSERT_EQ(zktest::RunProgram({FNT_BUILD_PROGRAM, sans, "16", "32", "95", out, "1", "ff8000ff"}, folder.Path()), 0);
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fatal on failure, because the reads below reach into the offset table, which ends at 40 + 4
    // * 96.
    ASSERT_GT(bytes.size(), 44u + 4 * 96);
    EXPECT_EQ(be32(bytes, 12), 95u);
    EXPECT_EQ(be32(bytes, 32), 1u);
    EXPECT_EQ(be32(bytes, 36), 32u);
    // The closing table entry must equal the file size.
    EXPECT_EQ(be32(bytes, 40 + 4 * 95), bytes.size());

    std::string error;
    const fntbuild::FntFont font = fntbuild::rasterise_fnt(sans, 16, 32, 95, {255, 128, 0, 255}, 1, error);
    ASSERT_EQ(error, "");
    // Same settings as the command line above, ff8000ff being 255, 128, 0, 255, so the bytes must
    // match exactly.
    EXPECT_EQ(fntbuild::encode_fnt(font), bytes);
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, sans.c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 16);
    FT_Load_Char(face, 'A', FT_LOAD_RENDER);
    const fntbuild::FntGlyph& a = font.glyphs['A' - 32];
    // Repeats the placement rule of rasterise_fnt: rows measured down from the baseline, a
    // negative left bearing moved to column 0.
    const int32_t top = int32_t(font.baseline) - face->glyph->bitmap_top;
    const int32_t left = std::max(0, face->glyph->bitmap_left);
    for (uint32_t y = 0; y < face->glyph->bitmap.rows; ++y) {
        for (uint32_t x = 0; x < face->glyph->bitmap.width; ++x) {
            const fntbuild::FntPixel& p = a.pixels[size_t(top + int32_t(y)) * font.cellWidth + size_t(left) + x];
            // Holds without scaling because the colour's alpha is 255.
            EXPECT_EQ(p[3], face->glyph->bitmap.buffer[y * uint32_t(face->glyph->bitmap.pitch) + x]);
            EXPECT_EQ(p[0], 255);
            EXPECT_EQ(p[1], 128);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // A font that cannot be opened is a run-time failure, exit code 1; the size 0 below is refused
    // as an argument, exit code 2.
    EXPECT_EQ(zktest::RunProgram({FNT_BUILD_PROGRAM, "/nonexistent.ttf", "16", "32", "95", out}, folder.Path()), 1);
    EXPECT_EQ(zktest::RunProgram({FNT_BUILD_PROGRAM, sans, "0", "32", "95", out}, folder.Path()), 2);
}

}  // namespace
