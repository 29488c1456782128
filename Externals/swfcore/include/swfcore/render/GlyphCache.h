#pragma once

#include <cstdint>
#include <vector>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class BitmapFont;
class FontFace;
class GlyphProvider;

// The identity of a cached glyph image: the glyph source (a face or a bitmap
// font) by its whole address, the code with the whole 16-bit size, and the
// unscaled effect bytes (stroke | blurX << 16 | blurY << 8).
struct GlyphKey {
    uint32_t words[4] = {0, 0, 0, 0};

    static GlyphKey make(const void* source, uint16_t code, int32_t size, uint32_t effects);
    bool operator==(const GlyphKey& other) const;
};

struct GlyphKeyHash {
    int32_t operator()(const GlyphKey& key) const;
};
struct GlyphKeyEqual {
    bool operator()(const GlyphKey& a, const GlyphKey& b) const { return a == b; }
};

// A block of whole 16 x 16 cells, kept in the record of its top-left cell.
struct GlyphBlock {
    uint64_t useStamp = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Glyph images packed into one texture: one byte per pixel (coverage, for
// FreeType glyphs) or four (bitmap-font glyphs). Blocks are taken from a
// free list, best fit; when nothing fits, the earliest-added glyph whose
// block is large enough is replaced, and failing that the whole cache
// resets. Glyphs are written into the locked texture, uploaded at the next
// render flush.
class GlyphCache {
public:
    GlyphCache(GlyphProvider* provider, int32_t width, int32_t height, int32_t bytesPerPixel);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // A FreeType glyph's rectangle in texture pixels, added on a miss; false
    // when the glyph cannot be had.
    bool getGlyph(uint16_t code, FontFace* face, int32_t size, uint8_t stroke, uint8_t blurX, uint8_t blurY, Rect& out);
    bool getBitmapGlyph(uint16_t code, BitmapFont* source, int32_t size, Rect& out);
    bool addGlyph(uint16_t code, FontFace* face, int32_t size, uint8_t stroke, uint8_t blurX, uint8_t blurY,
                  bool evict);
    bool addBitmapGlyph(uint16_t code, BitmapFont* source, int32_t size);
    void resetCache();

    // A glyph side in pixels rounded up to whole 16-pixel cells (one cell at
    // least): the size of the block the glyph takes.
    static int32_t roundToCell(int32_t side);

    // Block bookkeeping, by the cell index of a block's top-left cell.
    int32_t allocateBlock(int32_t w, int32_t h);
    void splitBlock(int32_t cell, int32_t cw, int32_t ch);
    int32_t evictBlock(int32_t w, int32_t h);
    Rect getBlockRect(int32_t cell) const
    {
        Rect r;
        getBlockRect(cell, r);
        return r;
    }
    // The same written into `out` field by field (every cache hit reads it).
    void getBlockRect(int32_t cell, Rect& out) const;

    // Unlocks (and so uploads) the texture when glyphs were written.
    void upload();

    BitmapInfo* getTexture() const { return mTexture.get(); }
    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    int32_t getBytesPerPixel() const { return mBytesPerPixel; }
    // The locked pixels (row stride width x bytes per pixel), or null.
    const uint8_t* getPixels() const { return mPixels; }
    uint64_t getUseCounter() const { return mUseCounter; }
    int32_t getGlyphCount() const { return mKeys.count(); }
    int32_t getFreeBlockCount() const { return int32_t(mFreeList.size()); }
    const GlyphBlock& getBlock(int32_t cell) const { return mCells[cell]; }
    int32_t getFreeBlock(int32_t i) const { return mFreeList[i]; }

private:
    void createTextures(int32_t width, int32_t height, int32_t bytesPerPixel);
    bool lockPixels();
    void clearBlock(int32_t cell, int32_t w, int32_t h);
    bool findRect(const GlyphKey& key, Rect& out) const;
    void stroke(const uint8_t* bitmap, int32_t width, int32_t rows, int32_t pitch, int32_t radius, int32_t w,
                int32_t h);
    void blur(const uint8_t* bitmap, int32_t width, int32_t rows, int32_t pitch, int32_t blurX, int32_t blurY,
              int32_t w, int32_t h);

    GlyphProvider* mProvider;
    uint64_t mUseCounter = 0;
    // Kept off the player's unit heaps: a cache made at library setup
    // leaves them untouched until glyphs arrive.
    std::vector<GlyphBlock> mCells;
    std::vector<int32_t> mFreeList;
    Hash<GlyphKey, int32_t, GlyphKeyHash, GlyphKeyEqual> mKeys;
    StrongRef<BitmapInfo> mTexture;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mColumns = 0;
    // log2 of mColumns when it is a power of two (always, the sides being
    // rounded up to powers of two), else -1.
    int32_t mColumnShift = -1;
    int32_t mBytesPerPixel = 1;
    uint8_t* mPixels = nullptr;
    Array<uint8_t> mScratch;
    // Set by the last add that failed for want of a block (rather than of
    // the glyph): only then do eviction and the reset help.
    bool mLastAddFoundNoRoom = false;
};

}  // namespace swfcore
