// Device-font glyphs: a glyph-cache hit against a std::unordered_map lookup
// of the same keys; adding a glyph (render, pack, copy) against FreeType's
// FT_Load_Char with rendering alone; and drawing a 200-glyph text from a
// warm cache against the same 200 bitmap quads handed to the handler alone
// (a floor) and against FreeType with a plain glyph-run layout over a
// std::unordered_map glyph cache.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

#include "SwfcoreTextBench.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/GenericCharacter.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/text/TextCharacterDef.h"

namespace bench_swfcore_text {

namespace {

using swfbench::kDejaVuSans;
using swfbench::Library;

// Counted from code 33, these are the printable ASCII characters without the space: 33 to 126.
constexpr int kCodes = 94;

void BM_GlyphCacheHit(benchmark::State& state)
{
    Library library;
    swfcore::GlyphCache* cache = library.provider->getGlyphCache();
    swfcore::Rect r;
    for (int c = 0; c < kCodes; ++c) {
        // One untimed lookup of each code, so that the timed lookups repeat keys the cache has
        // already met.
        cache->getGlyph(uint16_t(33 + c), library.face, 16, 0, 0, 0, r);
    }
    int c = 0;
    for (auto _ : state) {
        cache->getGlyph(uint16_t(33 + c), library.face, 16, 0, 0, 0, r);
        benchmark::DoNotOptimize(r);
        c = c + 1 == kCodes ? 0 : c + 1;
    }
}
BENCHMARK(BM_GlyphCacheHit);

// Lends the core's own GlyphKeyHash to std::unordered_map, with the result cast to the size_t that
// the map works with.
struct KeyHash {
    size_t operator()(const swfcore::GlyphKey& k) const { return size_t(swfcore::GlyphKeyHash()(k)); }
};

void BM_UnorderedMapHit(benchmark::State& state)
{
    Library library;
    std::unordered_map<swfcore::GlyphKey, swfcore::Rect, KeyHash> map;
    for (int c = 0; c < kCodes; ++c) {
        swfcore::Rect r;
        r.xMin = float(c);
        map[swfcore::GlyphKey::make(library.face, uint16_t(33 + c), 16, 0)] = r;
    }
    int c = 0;
    for (auto _ : state) {
        // The key is made anew on each turn, so its cost counts as part of the lookup. The result
        // needs no check against end(), as every code was inserted above.
        auto found = map.find(swfcore::GlyphKey::make(library.face, uint16_t(33 + c), 16, 0));
        benchmark::DoNotOptimize(found->second);
        c = c + 1 == kCodes ? 0 : c + 1;
    }
}
BENCHMARK(BM_UnorderedMapHit);

void BM_GlyphCacheAdd(benchmark::State& state)
{
    Library library;
    swfcore::GlyphCache* cache = library.provider->getGlyphCache();
    int c = 0;
    for (auto _ : state) {
        // Emptying the cache at the start of each round of 94 codes makes every add a new glyph
        // and keeps the cache from growing without end. The cost of the reset is timed, spread
        // over the round.
        if (c == 0) {
            cache->resetCache();
        }
        benchmark::DoNotOptimize(cache->addGlyph(uint16_t(33 + c), library.face, 24, 0, 0, 0, false));
        c = c + 1 == kCodes ? 0 : c + 1;
    }
}
BENCHMARK(BM_GlyphCacheAdd);

void BM_FreeTypeRender(benchmark::State& state)
{
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    FT_New_Face(library, kDejaVuSans, 0, &face);
    int c = 0;
    for (auto _ : state) {
        // A width of 0 means the same as the height. The size is set on every turn, so this call
        // is part of the measured time.
        FT_Set_Pixel_Sizes(face, 0, 24);
        // The bitmap lands in the face's single glyph slot, which the next load overwrites;
        // nothing is packed or copied.
        benchmark::DoNotOptimize(FT_Load_Char(face, FT_ULong(33 + c), FT_LOAD_RENDER));
        c = c + 1 == kCodes ? 0 : c + 1;
    }
    // The face goes first, because FT_Done_FreeType also destroys the library's faces and would
    // leave this handle dangling.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRender);

// 200 device glyphs of one record, drawn through the text display.
void BM_DrawTextWarm(benchmark::State& state)
{
    Library library;
    swfcore::Array<swfcore::TextRecord> records;
    records.resize(1);
    records[0].height = 1024.0f;
    records[0].needsFont = false;
    records[0].glyphs.resize(200);
    for (int i = 0; i < 200; ++i) {
        swfcore::TextGlyph& g = records[0].glyphs[i];
        // The codes go round twice and then start again: glyph 187 has code 126, glyph 188 has
        // code 33, and glyph 199 ends at 44.
        g.code = uint16_t(33 + i % kCodes);
        g.size = 16;
        float advance = 0.0f;
        // Asking for each glyph here, before the timed loop, is what warms the cache. The call
        // also fills in the image rectangle and the advance.
        g.image = library.provider->getGlyphInfo(g.code, "Sans", false, false, 16, g.imageRect, advance);
        g.face = library.face;
        // The advance is in 64ths of a pixel, so 576 becomes 9.
        g.advance = advance / 64.0f;
    }
    swfcore::Player player;
    void* memory = swfcore::swf_new(sizeof(swfcore::GenericCharacter));
    // Declared after the player it points to, so the reference is released before the player is
    // destroyed.
    swfcore::StrongRef<swfcore::GenericCharacter> character(
        new (memory) swfcore::GenericCharacter(&player, nullptr, nullptr, 1));
    for (auto _ : state) {
        swfcore::display_glyph_records(nullptr, 0, 0, character.get(), records, nullptr, 0, 0, 0, nullptr);
    }
    benchmark::DoNotOptimize(library.handler.sum);
}
BENCHMARK(BM_DrawTextWarm);

// Makes the same number of handler calls as the text, but with a null bitmap and default
// rectangles, so no glyph lookup or layout is included.
void BM_DrawQuadsAlone(benchmark::State& state)
{
    Library library;
    swfcore::Matrix m;
    swfcore::Rect r;
    swfcore::RGBA color;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            m.tx = float(i);
            library.handler.drawBitmap(m, nullptr, r, r, color);
        }
    }
    benchmark::DoNotOptimize(library.handler.sum);
}
BENCHMARK(BM_DrawQuadsAlone);

// The peer of the 200-glyph text: FreeType's glyphs, rendered once into a
// std::unordered_map cache (texture rectangle and bitmap placement), then
// the plain glyph-run layout a user would write: each glyph's pen position
// through the text's matrix, its cache entry, its quad and texture
// coordinates, handed to the same handler.
void BM_PlainGlyphRunLayout(benchmark::State& state)
{
    // The handler takes the quads and library.face serves only as part of the keys; the glyphs
    // themselves are rendered from the separate face opened below.
    Library library;
    FT_Library freeType;
    FT_Face face;
    FT_Init_FreeType(&freeType);
    FT_New_Face(freeType, kDejaVuSans, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 16);
    struct Cached {
        swfcore::Rect texel;
        float left, top, advance;
    };
    constexpr float kTexture = 512.0f;
    std::unordered_map<swfcore::GlyphKey, Cached, KeyHash> cache;
    for (int c = 0; c < kCodes; ++c) {
        FT_Load_Char(face, FT_ULong(33 + c), FT_LOAD_RENDER);
        const FT_GlyphSlot slot = face->glyph;
        Cached entry;
        // Cells are 16 texels wide and high, 32 to a row, which fills the 512 texture width. Code
        // index 40 goes to column 8, row 1, so its corner is at (128, 16). Only the rectangle is
        // recorded; the bitmap is not copied.
        entry.texel.xMin = float(c % 32 * 16);
        entry.texel.yMin = float(c / 32 * 16);
        entry.texel.xMax = entry.texel.xMin + float(slot->bitmap.width);
        entry.texel.yMax = entry.texel.yMin + float(slot->bitmap.rows);
        entry.left = float(slot->bitmap_left);
        entry.top = float(slot->bitmap_top);
        // FreeType gives the advance in 26.6 fixed point, so dividing by 64 yields pixels. It is
        // read now because the next load reuses the slot.
        entry.advance = float(slot->advance.x) / 64.0f;
        cache[swfcore::GlyphKey::make(library.face, uint16_t(33 + c), 16, 0)] = entry;
    }
    std::vector<uint16_t> text(200);
    for (int i = 0; i < 200; ++i) {
        text[size_t(i)] = uint16_t(33 + i % kCodes);
    }
    swfcore::Matrix base;
    base.tx = 10.0f;
    base.ty = 20.0f;
    const swfcore::RGBA color;
    for (auto _ : state) {
        float penX = 0.0f;
        for (uint16_t code : text) {
            const auto found = cache.find(swfcore::GlyphKey::make(library.face, code, 16, 0));
            if (found == cache.end()) {
                continue;
            }
            const Cached& g = found->second;
            swfcore::Matrix m = base;
            // The pen moves along the text's own x axis, so only a and c of the matrix carry it
            // into the parent's space. With a = 2 and the pen at 9, tx is 10 + 18 = 28.
            m.tx = base.tx + base.a * penX;
            m.ty = base.ty + base.c * penX;
            const float w = g.texel.xMax - g.texel.xMin;
            const float h = g.texel.yMax - g.texel.yMin;
            // The top bearing counts upwards from the baseline while y grows downwards, hence the
            // minus. With left 1, width 8, top 12 and height 15, the quad spans x from 1 to 9 and
            // y from -12 to 3.
            const swfcore::Rect quad{g.left, g.left + w, -g.top, h - g.top};
            // Texture coordinates are fractions of the texture's side: texels 128 to 136 become
            // 0.25 to 0.265625.
            const swfcore::Rect uv{g.texel.xMin / kTexture, g.texel.xMax / kTexture, g.texel.yMin / kTexture,
                                   g.texel.yMax / kTexture};
            library.handler.drawBitmap(m, nullptr, quad, uv, color);
            penX += g.advance;
        }
    }
    // Reading the handler's sum after the loop keeps the compiler from dropping the work that
    // feeds it.
    benchmark::DoNotOptimize(library.handler.sum);
    FT_Done_Face(face);
    FT_Done_FreeType(freeType);
}
BENCHMARK(BM_PlainGlyphRunLayout);

}  // namespace

}  // namespace bench_swfcore_text
