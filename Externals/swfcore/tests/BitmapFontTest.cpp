/*
 * Feeds hand-built bitmap font files to the library through a fake host and checks how fonts are
 * looked up and shared, how glyph records decode, and how metrics and cache blocks come out. The
 * fixture starts the library over a pixel handler before each test and keeps a pointer to its
 * bitmap font cache; serve() registers a name, a path and bytes, and find() asks for the font as
 * the library does. Files are encoded from ascii_font() and then patched byte by byte to reach the
 * broken cases. The last test goes through Font, where a name leads to a bitmap font, to FreeType
 * or to nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FntWriter.h"
#include "TextTestSupport.h"
#include "support/PixelRenderHandler.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/text/TextRecord.h"

namespace {

// Colour channels share one shade and alpha is full, so a single byte of a decoded pixel tells
// which glyph it came from.
fntbuild::FntGlyph solid_glyph(uint32_t width, uint32_t height, uint16_t left, uint16_t right, uint8_t shade)
{
    fntbuild::FntGlyph glyph;
    glyph.left = left;
    glyph.right = right;
    glyph.pixels.assign(size_t(width) * height, fntbuild::FntPixel{shade, shade, shade, 255});
    return glyph;
}

// 95 glyphs from code 32, cells of 20 x 31, glyph i shaded i.
fntbuild::FntFont ascii_font()
{
    // The codes run from 32 to 126. 'A' is code 65, so it is glyph 33 and its pixels hold 33.
    fntbuild::FntFont font;
    font.cellWidth = 20;
    font.cellHeight = 31;
    font.baseline = 24;
    font.lineHeightBase = 31;
    font.spacing = 1;
    font.firstCode = 32;
    for (uint32_t i = 0; i < 95; ++i) {
        font.glyphs.push_back(solid_glyph(20, 31, 1, 5, uint8_t(i)));
    }
    return font;
}

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override { start(512, 512); }
    void TearDown() override { stop(); }
    void start(int32_t width, int32_t height)
    {
        // The handler is in place before the library starts and is taken away only after it has
        // shut down. The cache pointer belongs to this run of the library, so a test that restarts
        // must go through start() to get a new one.
        previous = swfcore::set_render_handler(&handler);
        swfcore::InitParams params;
        params.host = &host;
        params.glyphCacheWidth = 256;
        params.glyphCacheHeight = 256;
        params.bitmapFontCacheWidth = width;
        params.bitmapFontCacheHeight = height;
        swfcore::init_library(params);
        cache = swfcore::get_library_context()->getBitmapFontCache();
    }
    // A test may stop and start again with other settings; TearDown() then ends the last run.
    void stop()
    {
        swfcore::shutdown_library();
        swfcore::set_render_handler(previous);
    }
    // Two steps as the host sees them: the font name gives a path, and the path gives the bytes.
    // Several names may share one path.
    void serve(const std::string& key, const std::string& path, const std::vector<uint8_t>& bytes)
    {
        host.fonts[key] = path;
        host.files[path] = bytes;
    }
    swfcore::BitmapFont* find(const char* name, bool bold = false, bool italic = false)
    {
        return swfcore::find_device_font(cache, name, bold, italic);
    }

    swftest::FontHost host;
    swftest::PixelRenderHandler handler;
    swfcore::RenderHandler* previous = nullptr;
    swfcore::BitmapTextureCache* cache = nullptr;
};

// Bold and bold italic are asked for as separate names, "SansB" and "SansBI", yet they lead to one
// path and so to one font object.
TEST_F(BitmapFontTest, LookupSharesFontsByPath)
{
    const std::vector<uint8_t> bytes = fntbuild::encode_fnt(ascii_font());
    serve("Sans", "fonts/sans.fnt", bytes);
    serve("SansB", "fonts/sans.fnt", bytes);
    serve("SansBI", "fonts/sans.fnt", bytes);
    serve("Mixed", "fonts/mixed.Fnt", bytes);
    serve("Bin", "fonts/upper.fnt.bin", bytes);
    serve("Upper", "fonts/UPPER.FNT", bytes);
    swfcore::BitmapFont* sans = find("Sans");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(find("Sans", true), sans);
    EXPECT_EQ(find("Sans", true, true), sans);
    // One reference for each of the three names that resolved to this font.
    EXPECT_EQ(sans->getRefCount(), 3);
    // The extension counts in lower or upper case, and also when more follows it, but not in mixed
    // case.
    EXPECT_EQ(find("Mixed"), nullptr);
    EXPECT_NE(find("Bin"), nullptr);
    EXPECT_NE(find("Upper"), nullptr);
    EXPECT_EQ(find("Unknown"), nullptr);
    EXPECT_EQ(find("Unknown"), nullptr);
    EXPECT_EQ(find("Mixed"), nullptr);
    // Each name is asked of the host once, though "Unknown" and "Mixed" were looked up twice:
    // failures are remembered as well.
    EXPECT_EQ(host.asked, (std::vector<std::string>{"Sans", "SansB", "SansBI", "Mixed", "Bin", "Upper", "Unknown"}));
    EXPECT_FLOAT_EQ(sans->getLineHeight(), 1024.0f);
}

TEST_F(BitmapFontTest, GlyphRangeAdvanceAndPlacement)
{
    serve("Sans", "sans.fnt", fntbuild::encode_fnt(ascii_font()));
    for (bool keepOpen : {false, true}) {
        // The library is restarted so that the font is opened afresh under the new keepOpen
        // setting; both ways must give the same results.
        stop();
        host.keepOpen = keepOpen;
        start(512, 512);
        swfcore::BitmapFont* font = find("Sans");
        ASSERT_NE(font, nullptr);
        swfcore::BitmapGlyphMetrics metrics;
        // 31 and 127 lie just outside the codes 32 to 126. Passing no image asks for the metrics
        // alone.
        EXPECT_FALSE(font->decodeGlyph(nullptr, 31, 16, &metrics));
        EXPECT_FALSE(font->decodeGlyph(nullptr, 127, 16, &metrics));
        swfcore::BitmapGlyphImage image;
        ASSERT_TRUE(font->decodeGlyph(&image, 32, 16, &metrics));
        EXPECT_EQ(image.pixels[0], 0) << "code 32 is glyph 0";
        ASSERT_TRUE(font->decodeGlyph(&image, 'A', 16, &metrics));
        EXPECT_EQ(image.width, 20);
        EXPECT_EQ(image.height, 31);
        EXPECT_EQ(image.pitch, 80);
        // The last pixel of the cell, 619 pixels in at four bytes each, so the whole cell has been
        // filled.
        EXPECT_EQ(image.pixels[4 * (20 * 31 - 1)], 'A' - 32);
        EXPECT_EQ(metrics.advance, 384) << "trunc(64 x (5 - 1 + 1 + 1))";
        EXPECT_EQ(metrics.baseline, 24);
        float rect[4];
        float advance = 0.0f;
        EXPECT_EQ(font->getGlyph('A', 16, rect, advance), cache->getGlyphCache()->getTexture());
        // The four numbers are fractions of a 32-pixel block: 20/32 and 31/32 match the sides of
        // the cell, 1/32 the glyph's left and 24/32 the baseline.
        EXPECT_FLOAT_EQ(rect[1], 0.625f);
        EXPECT_FLOAT_EQ(rect[3], 0.96875f);
        EXPECT_FLOAT_EQ(rect[0], 1.0f / 32.0f);
        EXPECT_FLOAT_EQ(rect[2], 24.0f / 32.0f);
        EXPECT_FLOAT_EQ(advance, 384.0f);
        // Packed into the RGBA cache at the block's origin.
        swfcore::Rect cell;
        ASSERT_TRUE(cache->getGlyphCache()->getBitmapGlyph('A', font, 16, cell));
        EXPECT_EQ(cell.xMax - cell.xMin, 32.0f);
        const uint8_t* pixels = cache->getGlyphCache()->getPixels();
        // 512 is the cache width given to start(), and each pixel takes four bytes.
        const size_t at = (size_t(cell.yMin) * 512 + size_t(cell.xMin)) * 4;
        EXPECT_EQ(pixels[at], 'A' - 32);
        EXPECT_EQ(pixels[at + 3], 255);
        // Column 20 is the first one right of the cell but still inside the 32-wide block; its
        // alpha must be 0.
        EXPECT_EQ(pixels[at + 20 * 4 + 3], 0) << "the block is cleared beyond the cell";
    }
}

TEST_F(BitmapFontTest, RunsDecode)
{
    fntbuild::FntFont font;
    font.cellWidth = 8;
    font.cellHeight = 1;
    font.firstCode = 65;
    font.glyphs.push_back(solid_glyph(8, 1, 0, 7, 0));
    std::vector<uint8_t> bytes = fntbuild::encode_fnt(font);
    // The record's runs replaced: 0x83 and one pixel, 0x03 and four.
    bytes.resize(48 + 4);
    // A control byte with the high bit set repeats one pixel, and one without it is followed by
    // separate pixels; the low bits hold the count less one, so 0x83 and 0x03 both cover four
    // pixels.
    const uint8_t runs[] = {0x83, 9, 9, 9, 9, 0x03, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    bytes.insert(bytes.end(), std::begin(runs), std::end(runs));
    // The big-endian word at 44 gives the end of the only record. The file is 52 + 22 = 74 bytes
    // long, so the lowest byte is enough.
    bytes[47] = uint8_t(bytes.size());
    serve("Runs", "runs.fnt", bytes);
    swfcore::BitmapFont* f = find("Runs");
    ASSERT_NE(f, nullptr);
    swfcore::BitmapGlyphImage image;
    ASSERT_TRUE(f->decodeGlyph(&image, 'A', 10, nullptr));
    const uint8_t expected[] = {9, 9, 9, 9, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(image.pixels[4 * i], expected[i]) << i;
    }
    // Runs stop at the record's end: a cut record leaves the rest clear.
    bytes.resize(bytes.size() - 8);
    bytes[47] = uint8_t(bytes.size());
    serve("Cut", "cut.fnt", bytes);
    ASSERT_TRUE(find("Cut")->decodeGlyph(&image, 'A', 10, nullptr));
    EXPECT_EQ(image.pixels[4 * 5], 2);
    EXPECT_EQ(image.pixels[4 * 6], 0);
    EXPECT_EQ(image.pixels[4 * 7], 0);
}

// Hostile headers, offsets and cells make missing glyphs, never reads
// outside the file or writes outside the pixels.
TEST_F(BitmapFontTest, BrokenFiles)
{
    const std::vector<uint8_t> good = fntbuild::encode_fnt(ascii_font());
    // Words in the file are big-endian, highest byte first.
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24);
        b[at + 1] = uint8_t(v >> 16);
        b[at + 2] = uint8_t(v >> 8);
        b[at + 3] = uint8_t(v);
    };
    std::vector<uint8_t> huge = good;
    put32(huge, 12, 0xFFFFFFF0u);
    std::vector<uint8_t> backwards = good;
    put32(backwards, 44, 30);
    std::vector<uint8_t> beyond = good;
    // Neighbouring glyphs share an offset: the word at 48 ends glyph 1 and starts glyph 2, so
    // codes 33 and 34 must both fail.
    put32(beyond, 48, 0x7FFFFFF0u);
    std::vector<uint8_t> wide = good;
    put32(wide, 16, 600);
    std::vector<uint8_t> tiny(good.begin(), good.begin() + 30);
    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
        uint16_t code;
        bool glyph;
    } cases[] = {{"Huge", &huge, 'A', false},     {"Backwards", &backwards, 33, false}, {"Beyond", &beyond, 34, false},
                 {"Beyond2", &beyond, 33, false}, {"Wide", &wide, 'A', false},          {"Tiny", &tiny, 'A', false},
                 {"Good", &good, 'A', true}};
    for (const auto& c : cases) {
        serve(c.name, std::string(c.name) + ".fnt", *c.bytes);
        swfcore::BitmapFont* f = find(c.name);
        // Even a damaged or cut file yields a font object; the damage shows only when a glyph is
        // decoded.
        ASSERT_NE(f, nullptr) << c.name;
        swfcore::BitmapGlyphImage image;
        swfcore::BitmapGlyphMetrics metrics;
        EXPECT_EQ(f->decodeGlyph(&image, c.code, 16, &metrics), c.glyph) << c.name;
    }
    // A spacing near the int limit gives an advance held at the limit.
    std::vector<uint8_t> spaced = good;
    // As a signed number this is -2147483647. Adding the glyph's 5 and multiplying by 64 goes far
    // below the int range.
    put32(spaced, 32, 0x80000001u);
    serve("Spaced", "spaced.fnt", spaced);
    swfcore::BitmapGlyphMetrics metrics;
    ASSERT_TRUE(find("Spaced")->decodeGlyph(nullptr, 'A', 16, &metrics));
    EXPECT_EQ(metrics.advance, INT32_MIN);
}

TEST_F(BitmapFontTest, NoCacheTextureLogsEachTime)
{
    // The fixture has already started with a 512 x 512 cache, so that run is ended before one
    // without a cache begins.
    stop();
    start(0, 0);
    EXPECT_FALSE(cache->hasGlyphTexture());
    serve("Sans", "sans.fnt", fntbuild::encode_fnt(ascii_font()));
    float rect[4];
    float advance = 0.0f;
    // The font itself is still found; it is the glyph request that fails, and the message is
    // repeated on the second call rather than being logged once.
    EXPECT_EQ(find("Sans")->getGlyph('A', 16, rect, advance), nullptr);
    EXPECT_EQ(find("Sans")->getGlyph('A', 16, rect, advance), nullptr);
    EXPECT_EQ(host.printed(), "bitmap texture cache not initialized\nbitmap texture cache not initialized\n");
}

// Fonts reach their device glyphs and metrics through the bitmap font
// first, then FreeType.
TEST_F(BitmapFontTest, FontDeviceMetricsAndGlyphs)
{
    serve("Bitmap", "bitmap.fnt", fntbuild::encode_fnt(ascii_font()));
    host.mapFile("Sans", swftest::dejavu_sans());
    auto font = swftest::make_object<swfcore::Font>(static_cast<swfcore::Player*>(nullptr), 1);
    const struct {
        const char* name;
        float unitsPerEm;
        bool glyph;
    } cases[] = {{"Bitmap", 1024.0f, true}, {"Sans", 2048.0f, true}, {"None", 1.0f, false}};
    for (const auto& c : cases) {
        // One Font object is renamed from case to case, so its device metrics must follow the
        // current name and not the first one resolved.
        font->setName(c.name);
        EXPECT_EQ(font->getDeviceUnitsPerEm(), c.unitsPerEm) << c.name;
        swfcore::TextGlyph glyph;
        EXPECT_EQ(font->getDeviceGlyph(glyph, 'A', 16), c.glyph) << c.name;
        EXPECT_EQ(glyph.image.get() != nullptr, c.glyph);
        // Holds for the failed lookup too: device glyphs carry no index into the font's own
        // glyphs.
        EXPECT_EQ(glyph.glyphIndex, -1);
    }
    font->setName("Bitmap");
    EXPECT_FLOAT_EQ(font->getDeviceHeight(), 1024.0f);
    EXPECT_EQ(font->getDeviceDescent(), 0.0f);
    font->setName("Sans");
    EXPECT_GT(font->getDeviceHeight(), 2048.0f);
    EXPECT_GT(font->getDeviceDescent(), 0.0f);
    font->setName("None");
    EXPECT_EQ(font->getDeviceHeight(), 0.0f);
    EXPECT_EQ(font->getDeviceDescent(), 0.0f);
    // Align-zone fonts report advances 20 times larger.
    font->setName("Bitmap");
    swfcore::TextGlyph plain;
    ASSERT_TRUE(font->getDeviceGlyph(plain, 'A', 16));
    EXPECT_EQ(plain.advance, 384.0f);
    auto zoned = swftest::read_font(75, swfwrite::encode_define_font2(75, 1, [] {
                                        swfwrite::FontData d;
                                        swfwrite::FontGlyph g;
                                        g.code = 'A';
                                        d.glyphs.push_back(g);
                                        return d;
                                    }()));
    swfwrite::BitWriter zones;
    // This is the font id, which the reader takes off the stream before readAlignZones() starts;
    // its value need not match the font's 75. The three zero bytes after it are the hint, and the
    // zone count and mask of the single glyph.
    zones.u16(1);
    zones.u8(0);
    zones.u8(0);
    zones.u8(0);
    swftest::ShapeTagReader reader(73, zones.data());
    reader.stream->readU16();
    zoned->readAlignZones(*reader.stream, 73);
    ASSERT_TRUE(zoned->hasAlignZones());
    zoned->setName("Bitmap");
    swfcore::TextGlyph wide;
    ASSERT_TRUE(zoned->getDeviceGlyph(wide, 'A', 16));
    // The same glyph at the same size gave 384 without align zones, so here it is 7680.
    EXPECT_EQ(wide.advance, 20.0f * 384.0f);
}

}  // namespace
