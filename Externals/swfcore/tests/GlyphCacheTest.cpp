/*
 * Checks the glyph cache against FreeType: block sizes, copied images, keys, eviction and the
 * splitting of free space, along with the provider that finds faces by name. The fixture starts
 * the library with a font host and a render handler that keeps textures in memory, so pixels can
 * be read back. A second, independent FreeType face renders the same characters for comparison. A
 * glyph request returns a block's rectangle in the texture, with the image one pixel in from its
 * corner. Pixels can be reached through the cache only until the next upload.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "support/PixelRenderHandler.h"
#include "swfcore/core/Library.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/LibraryContext.h"

namespace {

// FreeType on its own, as the peer the cache is checked against.
class PeerFace {
public:
    // Opens the very file the host gives out as "Sans", so that differences can come only from the
    // cache.
    PeerFace()
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, swftest::dejavu_sans().c_str(), 0, &face);
    }
    ~PeerFace()
    {
        // The face belongs to the library and so is released first.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // The bitmap returned lives in the face's single glyph slot: the next render overwrites it, so
    // use it before calling again. A width of 0 lets FreeType take it from the height.
    const FT_Bitmap& render(uint16_t code, int32_t size)
    {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
        FT_Load_Char(face, code, FT_LOAD_RENDER);
        return face->glyph->bitmap;
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Runs the library on a 256 x 256 texture, the row length the pixel checks count on. A test that
// needs another size calls stop and start itself, after which provider and cache point into the
// new library.
class GlyphCacheTest : public ::testing::Test {
protected:
    void SetUp() override { start(256, 256); }
    void TearDown() override { stop(); }

    void start(int32_t width, int32_t height)
    {
        // Set before the library starts and put back only after it has shut down, so the library
        // never runs without this handler.
        previous = swfcore::set_render_handler(&handler);
        host.mapFile("Sans", swftest::dejavu_sans());
        host.mapFile("SansB", swftest::dejavu_sans_bold());
        // The italic name leads to the same file as "Sans", which FacesByNameAndStyle relies on.
        host.fonts["SansI"] = swftest::dejavu_sans();
        swfcore::InitParams params;
        params.host = &host;
        params.glyphCacheWidth = width;
        params.glyphCacheHeight = height;
        swfcore::init_library(params);
        provider = swfcore::get_library_context()->getGlyphProvider();
        cache = provider->getGlyphCache();
    }
    void stop()
    {
        swfcore::shutdown_library();
        swfcore::set_render_handler(previous);
    }
    // The cast holds because the fixture's handler is the one that creates the textures. The
    // result can be null, so tests that read pixels check it first.
    swftest::MemoryBitmap* texture() const { return static_cast<swftest::MemoryBitmap*>(cache->getTexture()); }
    swfcore::FontFace* sans() { return provider->getFace("Sans", false, false); }
    swfcore::Rect glyph(uint16_t code, int32_t size, uint8_t stroke = 0, uint8_t blurX = 0, uint8_t blurY = 0)
    {
        swfcore::Rect r;
        // Does not end the test on failure; the caller then gets an empty rectangle.
        EXPECT_TRUE(cache->getGlyph(code, sans(), size, stroke, blurX, blurY, r)) << code << " " << size;
        return r;
    }

    swftest::FontHost host;
    swftest::PixelRenderHandler handler;
    swfcore::RenderHandler* previous = nullptr;
    swfcore::GlyphProvider* provider = nullptr;
    swfcore::GlyphCache* cache = nullptr;
    PeerFace peer;
};

// The first size at which FreeType renders `code` with this pitch and no
// more rows than asked; 0 when none does.
int32_t size_with_pitch(PeerFace& peer, uint16_t code, int32_t pitch, uint32_t maxRows = 1000)
{
    // Searching for a size avoids fixing one in the tests that would depend on how FreeType hints
    // the font.
    for (int32_t size = 1; size < 200; ++size) {
        const FT_Bitmap& b = peer.render(code, size);
        if (b.pitch == pitch && b.rows <= maxRows) {
            return size;
        }
    }
    return 0;
}

// Blocks grow in steps of 16 pixels and leave room around the image. A W 15 pixels wide therefore
// already takes 32, one of 10 fits in 16, and a stroke of 2 pushes that same W up to 32.
TEST_F(GlyphCacheTest, BlockSizesFollowThePitchAndEffects)
{
    ASSERT_NE(cache, nullptr);
    const int32_t dot = size_with_pitch(peer, '.', 1, 1);
    const int32_t w15 = size_with_pitch(peer, 'W', 15);
    const int32_t w10 = size_with_pitch(peer, 'W', 10);
    // A 0 means that no size has the wanted pitch, and the cases below would then test nothing
    // useful.
    ASSERT_GT(dot, 0);
    ASSERT_GT(w15, 0);
    ASSERT_GT(w10, 0);
    const struct {
        uint16_t code;
        int32_t size;
        uint8_t stroke;
        float width;
    } cases[] = {{'.', dot, 0, 16.0f}, {'W', w15, 0, 32.0f}, {'W', w10, 0, 16.0f}, {'W', w10, 2, 32.0f}};
    for (const auto& c : cases) {
        const swfcore::Rect r = glyph(c.code, c.size, c.stroke);
        EXPECT_EQ(r.xMax - r.xMin, c.width) << c.code << " at " << c.size << " stroke " << int(c.stroke);
        EXPECT_EQ(int32_t(r.xMin) % 16, 0);
        EXPECT_EQ(int32_t(r.yMin) % 16, 0);
    }
}

TEST_F(GlyphCacheTest, ImagesMatchFreeTypeAndHitsTouchNothing)
{
    const std::u16string text = u"Hello, glyphs!";
    std::vector<swfcore::Rect> rects;
    for (char16_t c : text) {
        rects.push_back(glyph(uint16_t(c), 20));
    }
    ASSERT_NE(texture(), nullptr);
    // A copy, because the texture's own pixels could change in the second round and have to be
    // compared with this state.
    const std::vector<uint8_t> before = texture()->pixels;
    const int32_t count = cache->getGlyphCount();
    const uint64_t counter = cache->getUseCounter();
    for (size_t i = 0; i < text.size(); ++i) {
        const swfcore::Rect again = glyph(uint16_t(text[i]), 20);
        EXPECT_EQ(again.xMin, rects[i].xMin);
        EXPECT_EQ(again.yMin, rects[i].yMin);
    }
    EXPECT_EQ(texture()->pixels, before);
    EXPECT_EQ(cache->getGlyphCount(), count);
    EXPECT_EQ(cache->getUseCounter(), counter);
    // One lock served the whole text, so the texture stays locked between glyphs until it is
    // uploaded.
    EXPECT_EQ(texture()->locks, 1);
    // The dump: FreeType's own bitmap at each block's (1, 1).
    for (size_t i = 0; i < text.size(); ++i) {
        const FT_Bitmap& b = peer.render(uint16_t(text[i]), 20);
        const int32_t x0 = int32_t(rects[i].xMin) + 1;
        const int32_t y0 = int32_t(rects[i].yMin) + 1;
        for (uint32_t y = 0; y < b.rows; ++y) {
            for (uint32_t x = 0; x < b.width; ++x) {
                // The two rows have different strides: 256 bytes in the texture and FreeType's
                // pitch, which may exceed the width, in its bitmap.
                ASSERT_EQ(before[size_t(y0 + int32_t(y)) * 256 + size_t(x0 + int32_t(x))], b.buffer[y * b.pitch + x])
                    << char(text[i]) << " at " << x << "," << y;
            }
        }
    }
    // The glyph texture reaches the engine at the next upload.
    swfcore::upload_glyph_caches(swfcore::get_library_context());
    EXPECT_EQ(texture()->unlocks, 1);
    // The upload unlocks the texture, and the cache has no pixels to offer after that.
    EXPECT_EQ(cache->getPixels(), nullptr);
}

// A bitmap font of one 16-pixel strike: FreeType hands its glyphs over one
// bit a pixel.
const char* kMonoBdf = R"(STARTFONT 2.1
FONT -zk-mono-medium-r-normal--16-160-75-75-c-80-iso10646-1
SIZE 16 75 75
FONTBOUNDINGBOX 8 16 0 -4
STARTPROPERTIES 4
PIXEL_SIZE 16
FONT_ASCENT 12
FONT_DESCENT 4
DEFAULT_CHAR 65
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 8 8 0 0
BITMAP
FF
81
BD
A5
A5
BD
81
FF
ENDCHAR
ENDFONT
)";

TEST_F(GlyphCacheTest, MonochromeGlyphsEndAsZeroOr255)
{
    host.fonts["Mono"] = "mono.bdf";
    // The length comes from strlen, so the string's closing zero does not become part of the font
    // file.
    host.files["mono.bdf"] = std::vector<uint8_t>(kMonoBdf, kMonoBdf + std::strlen(kMonoBdf));
    swfcore::FontFace* mono = provider->getFace("Mono", false, false);
    ASSERT_NE(mono, nullptr);
    swfcore::Rect r;
    ASSERT_TRUE(cache->getGlyph('A', mono, 16, 0, 0, 0, r));
    ASSERT_NE(texture(), nullptr);
    const std::vector<uint8_t>& pixels = texture()->pixels;
    // The same eight rows as under BITMAP in the font above.
    const uint8_t rows[8] = {0xFF, 0x81, 0xBD, 0xA5, 0xA5, 0xBD, 0x81, 0xFF};
    const int32_t x0 = int32_t(r.xMin) + 1;
    const int32_t y0 = int32_t(r.yMin) + 1;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // The highest bit is the leftmost pixel: in 0x81, x = 0 looks at bit 7 and expects
            // 255, and x = 1 looks at bit 6 and expects 0.
            const uint8_t expected = ((rows[y] >> (7 - x)) & 1) != 0 ? 255 : 0;
            ASSERT_EQ(pixels[size_t(y0 + y) * 256 + size_t(x0 + x)], expected) << x << "," << y;
        }
    }
    // Nothing in between anywhere in the block.
    for (int32_t y = int32_t(r.yMin); y < int32_t(r.yMax); ++y) {
        for (int32_t x = int32_t(r.xMin); x < int32_t(r.xMax); ++x) {
            const uint8_t v = pixels[size_t(y) * 256 + size_t(x)];
            ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " " << int(v);
        }
    }
}

// The values are picked to clash if a key were cut short. 276 is 20 + 256, so the two sizes share
// their low byte, and the two addresses share their low 32 bits. The addresses are made up and
// serve only for comparing keys.
TEST_F(GlyphCacheTest, KeysKeepWholeSizesAndAddresses)
{
    const swfcore::Rect small = glyph('A', 20);
    const swfcore::Rect large = glyph('A', 276);
    // Folds a corner into one number; coordinates stay below 256, so a factor of 1000 keeps
    // different corners apart.
    EXPECT_NE(small.xMin + small.yMin * 1000, large.xMin + large.yMin * 1000);
    EXPECT_EQ(large.yMax - large.yMin >= 208.0f, true);
    const auto a = swfcore::GlyphKey::make(reinterpret_cast<void*>(uintptr_t(0x100001000ull)), 'A', 20, 0);
    const auto b = swfcore::GlyphKey::make(reinterpret_cast<void*>(uintptr_t(0x200001000ull)), 'A', 20, 0);
    const auto c = swfcore::GlyphKey::make(reinterpret_cast<void*>(uintptr_t(0x100001000ull)), 'A', 276, 0);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == c);
}

TEST_F(GlyphCacheTest, StrokeAndBlurVariantsAreGlyphsOfTheirOwn)
{
    const swfcore::Rect plain = glyph('O', 24);
    const swfcore::Rect stroked = glyph('O', 24, 2);
    const swfcore::Rect blurred = glyph('O', 24, 0, 3, 3);
    EXPECT_EQ(cache->getGlyphCount(), 3);
    // Adds up the pixel values over a whole block, margin included, as a measure of how much ink
    // it holds. It reads the locked pixels, so it has to run before any upload.
    const auto coverage = [&](const swfcore::Rect& r) {
        int64_t sum = 0;
        for (int32_t y = int32_t(r.yMin); y < int32_t(r.yMax); ++y) {
            for (int32_t x = int32_t(r.xMin); x < int32_t(r.xMax); ++x) {
                sum += cache->getPixels()[size_t(y) * 256 + size_t(x)];
            }
        }
        return sum;
    };
    EXPECT_GT(coverage(stroked), coverage(plain));
    EXPECT_GT(coverage(blurred), 0);
    EXPECT_GE(stroked.xMax - stroked.xMin, plain.xMax - plain.xMin);
}

TEST_F(GlyphCacheTest, FacesByNameAndStyle)
{
    swfcore::FontFace* plain = provider->getFace("Sans", false, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(provider->getFace("Sans", true, false), plain);
    // Faces are shared by file and not by name, so a style that maps to the same file gives the
    // same pointer.
    EXPECT_EQ(provider->getFace("Sans", false, true), plain) << "same file, one face";
    EXPECT_EQ(provider->getFace("Nowhere", false, false), nullptr);
    EXPECT_EQ(provider->getFace("Nowhere", false, false), nullptr);
    // A file that is named but cannot be read is asked for once too.
    host.fonts["Broken"] = "/nonexistent/broken.ttf";
    EXPECT_EQ(provider->getFace("Broken", false, false), nullptr);
    EXPECT_EQ(provider->getFace("Broken", false, false), nullptr);
    // "Nowhere" and "Broken" were requested twice but appear once, so failed lookups are
    // remembered as well.
    EXPECT_EQ(host.asked, (std::vector<std::string>{"Sans", "SansB", "SansI", "Nowhere", "Broken"}));
    EXPECT_NE(host.printed().find("can't find font file 'Nowhere'\n"), std::string::npos);

    float rect[4];
    float advance = 0.0f;
    EXPECT_EQ(provider->getGlyphInfo('H', "Sans", false, false, 32, rect, advance), cache->getTexture());
    // Called for its side effect: it loads H at 32 into the peer's glyph slot, where the advance
    // is read next.
    const FT_Bitmap& b = peer.render('H', 32);
    (void)b;
    // FreeType counts advances in 64ths of a pixel, and the provider uses 1024 units to the em.
    // Hence the factor 1024 / (64 * 32) = 16 / 32: an advance of 24 pixels is 1536 in FreeType and
    // 768 here.
    EXPECT_FLOAT_EQ(advance, 16.0f / 32.0f * float(peer.face->glyph->metrics.horiAdvance));
    EXPECT_GT(rect[1], 0.0f);
    EXPECT_LE(rect[1], 1.0f);
    // A character the font lacks, a size of 0 and an unknown font each give no texture.
    EXPECT_EQ(provider->getGlyphInfo(0xE0FF, "Sans", false, false, 32, rect, advance), nullptr);
    EXPECT_EQ(provider->getGlyphInfo('H', "Sans", false, false, 0, rect, advance), nullptr);
    EXPECT_EQ(provider->getGlyphInfo('H', "Nowhere", false, false, 32, rect, advance), nullptr);
}

TEST_F(GlyphCacheTest, FullCacheEvictsTheEarliestThenResets)
{
    stop();
    // A 32 x 32 texture has room for exactly four blocks of 16 x 16, so the four letters below
    // fill it.
    start(32, 32);
    ASSERT_EQ(cache->getFreeBlockCount(), 1);
    const int32_t size = 8;
    std::vector<swfcore::Rect> rects;
    for (uint16_t code : {'a', 'b', 'c', 'd'}) {
        rects.push_back(glyph(code, size));
    }
    EXPECT_EQ(cache->getGlyphCount(), 4);
    EXPECT_EQ(cache->getFreeBlockCount(), 0);
    // A hit on 'a' does not renew its place in the queue, so it is still the first to go when 'e'
    // needs a block.
    glyph('a', size);
    const swfcore::Rect e = glyph('e', size);
    EXPECT_EQ(e.xMin, rects[0].xMin) << "'a' was added first, drawn since or not";
    EXPECT_EQ(e.yMin, rects[0].yMin);
    EXPECT_EQ(handler.flushes, 1);
    EXPECT_EQ(cache->getGlyphCount(), 4);
    swfcore::Rect a;
    EXPECT_TRUE(cache->getGlyph('a', sans(), size, 0, 0, 0, a));
    EXPECT_EQ(a.xMin, rects[1].xMin) << "then 'b' goes";
    // A glyph needing the whole texture evicts nothing that small: reset.
    const swfcore::Rect big = glyph('W', 24);
    // At 24 the W takes a 32 x 32 block, the entire texture, so the four small glyphs are gone and
    // it alone is counted.
    EXPECT_EQ(big.xMax - big.xMin, 32.0f);
    EXPECT_EQ(cache->getGlyphCount(), 1);
    cache->resetCache();
    EXPECT_EQ(cache->getGlyphCount(), 0);
    ASSERT_EQ(cache->getFreeBlockCount(), 1);
    // Blocks are measured in units of 16 pixels, so 2 by 2 is the whole 32 x 32 texture in one
    // piece again.
    EXPECT_EQ(cache->getBlock(cache->getFreeBlock(0)).width, 2);
    EXPECT_EQ(cache->getBlock(cache->getFreeBlock(0)).height, 2);
    // Missing glyphs and glyphs larger than the texture are missing; the
    // cache keeps what it holds.
    glyph('x', size);
    swfcore::Rect none;
    EXPECT_FALSE(cache->getGlyph(0xE0FF, sans(), size, 0, 0, 0, none));
    EXPECT_FALSE(cache->getGlyph('W', sans(), 200, 0, 0, 0, none));
    EXPECT_EQ(cache->getGlyphCount(), 1);
}

// Works in units of 16 pixels on a texture of 16 x 16 units. A request for 64 x 16 pixels takes 4
// x 1 units from the corner, and what is left is cut into two free blocks.
TEST_F(GlyphCacheTest, BlocksSplitAndFitBest)
{
    cache->resetCache();
    const int32_t wide = cache->allocateBlock(64, 16);
    EXPECT_EQ(wide, 0);
    // Right of it a 12 x 1 block, below it the 16 x 15 rest.
    ASSERT_EQ(cache->getFreeBlockCount(), 2);
    const int32_t small = cache->allocateBlock(16, 16);
    // Index 4 is the fifth unit of the top row, whose left edge is at 4 * 16 = 64.
    EXPECT_EQ(small, 4) << "the narrower free block fits best";
    const swfcore::Rect r = cache->getBlockRect(small);
    EXPECT_EQ(r.xMin, 64.0f);
    EXPECT_EQ(r.yMax, 16.0f);
    // 512 pixels are wider than the texture, so no free block can serve the request and the answer
    // is -1.
    EXPECT_EQ(cache->allocateBlock(512, 16), -1);
}

}  // namespace
