/*
 * Packs glyph images into one shared texture and hands back the pixel rectangle of each. A lookup
 * goes by key through mKeys; on a miss the add routines lock the pixels, rasterise with FreeType
 * or decode from a bitmap font, take a block of 16-pixel cells and copy the image in. mCells,
 * mFreeList and mKeys describe the same blocks from three sides, so they must change together. The
 * pixels stay locked from one add to the next until upload() unlocks the texture. When no block
 * fits, older glyphs are evicted or the whole cache is reset, which makes rectangles handed out
 * earlier stale.
 */
#include "swfcore/render/GlyphCache.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "swfcore/core/Alloc.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/display/BitmapBlur.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/FontFace.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/swf/Image.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {

// Side in pixels of one allocation cell. It must stay a power of two, because roundToCell() rounds
// by masking with kCell - 1.
constexpr int32_t kCell = 16;

// Block positions are found by masking, so sides are powers of two.
int32_t round_side(int32_t n)
{
    // Doubles from 16 until n is covered, so 300 gives 512 and anything up to 16, negative values
    // included, gives 16. Growth stops at 16384 even if n is larger.
    int32_t side = kCell;
    while (side < n && side < (1 << 14)) {
        side *= 2;
    }
    return side;
}

// T[i] = floor(sqrt(255 i)): shapes the stroke's soft edge.
struct SqrtTable {
    uint8_t t[256];
    SqrtTable()
    {
        for (int i = 0; i < 256; ++i) {
            // The largest index gives exactly 255 (sqrt(255 * 255)), so full weight stays full and
            // every entry fits in a byte.
            t[i] = uint8_t(std::floor(std::sqrt(255.0 * i)));
        }
    }
};

}  // namespace

// Packs everything that tells two images apart into four words. The source is known by its address
// alone, so a key means something just as long as that face or font lives. Code and size share a
// word: code 0x41 at size 24 gives 0x00180041, and size bits above the lower 16 are dropped.
GlyphKey GlyphKey::make(const void* source, uint16_t code, int32_t size, uint32_t effects)
{
    GlyphKey key;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(source));
    key.words[0] = uint32_t(address);
    key.words[1] = uint32_t(address >> 32);
    key.words[2] = uint32_t(code) | uint32_t(size & 0xFFFF) << 16;
    key.words[3] = effects;
    return key;
}

bool GlyphKey::operator==(const GlyphKey& other) const
{
    // A bytewise comparison is enough because make() fills all four words and an array of uint32_t
    // has no padding.
    return std::memcmp(words, other.words, sizeof words) == 0;
}

int32_t GlyphKeyHash::operator()(const GlyphKey& key) const
{
    unsigned char bytes[sizeof key.words];
    std::memcpy(bytes, key.words, sizeof bytes);
    // A multiplicative hash over the key's bytes. The arithmetic is unsigned, so overflow wraps by
    // definition; the final cast may give a negative number.
    uint32_t h = 5381;
    for (unsigned char b : bytes) {
        h = h * 65599 + b;
    }
    return int32_t(h);
}

int32_t GlyphCache::roundToCell(int32_t side)
{
    // Rounds up to a multiple of 16: 17 becomes 32, 16 stays 16. The lower bound turns 0 into one
    // whole cell, so a block is at least one cell in each direction.
    const int32_t rounded = (side + kCell - 1) & ~(kCell - 1);
    return rounded < kCell ? kCell : rounded;
}

GlyphCache::GlyphCache(GlyphProvider* provider, int32_t width, int32_t height, int32_t bytesPerPixel)
    : mProvider(provider)
{
    createTextures(width, height, bytesPerPixel);
}

GlyphCache::~GlyphCache()
{
    // Ends a write lock that may still be open, so that the texture is not left locked when the
    // cache goes.
    upload();
}

// Starts from nothing: the tables are emptied, the sides rounded to powers of two, and a zeroed
// texture is asked of the render handler. Without a handler mTexture stays null, and each later
// lockPixels() then fails, so glyphs are reported as not found. The handler therefore has to be
// installed before a cache is constructed.
void GlyphCache::createTextures(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    mUseCounter = 0;
    mCells.clear();
    mFreeList.clear();
    mKeys.clear();
    // The old pixel pointer belongs to the old texture, so both are dropped together. Otherwise
    // lockPixels() would take the stale pointer for an open lock.
    mTexture = nullptr;
    mPixels = nullptr;
    mWidth = round_side(width);
    mHeight = round_side(height);
    mColumns = mWidth / kCell;
    // Lets getBlockRect() split a cell index by shift and mask: a width of 512 gives 32 columns
    // and a shift of 5. The value -1 selects division instead.
    mColumnShift = (mColumns & (mColumns - 1)) == 0 ? std::countr_zero(uint32_t(mColumns)) : -1;
    mBytesPerPixel = bytesPerPixel;
    if (RenderHandler* handler = get_render_handler()) {
        BitmapDescription d;
        d.width = d.dataWidth = mWidth;
        d.height = d.dataHeight = mHeight;
        if (bytesPerPixel == 1) {
            Array<uint8_t> zeros;
            zeros.resize(mWidth * mHeight);
            std::memset(zeros.data(), 0, size_t(mWidth) * size_t(mHeight));
            d.kind = BitmapDescription::kAlpha;
            d.alphaData = zeros.data();
            d.name = "TextureCacheAlpha";
            mTexture = handler->createBitmapInfo(d);
        } else {
            Image image(Image::kRGBA, mWidth, mHeight);
            if (image.data() != nullptr) {
                std::memset(image.data(), 0, size_t(image.pitch()) * size_t(mHeight));
            }
            d.kind = BitmapDescription::kRGBA;
            d.rgbaImage = &image;
            d.name = "TextureCacheRGBA";
            mTexture = handler->createBitmapInfo(d);
        }
    }
    resetCache();
}

// Forgets every glyph and makes the whole texture one free block again. This is also the one place
// where fragmented free space comes back together, since splitBlock() only cuts and nothing merges
// neighbours.
void GlyphCache::resetCache()
{
    mKeys.clear();
    mFreeList.clear();
    ++mUseCounter;
    // Pixels can be cleared here only while they are locked. If they are not, lockPixels() does it
    // on the next lock, which it recognises by the empty key table.
    if (mPixels != nullptr) {
        std::memset(mPixels, 0, size_t(mWidth) * size_t(mHeight) * size_t(mBytesPerPixel));
    }
    const int32_t cells = mColumns * (mHeight / kCell);
    mCells.assign(size_t(cells), GlyphBlock());
    if (cells == 0) {
        return;
    }
    // Sizes in mCells are counted in cells, not pixels. Just the entry of a block's top left cell
    // describes it; entries of the cells inside it carry no meaning.
    mCells[0].width = mColumns;
    mCells[0].height = mHeight / kCell;
    mFreeList.push_back(0);
}

// Opens the write lock on demand and leaves it open, so a run of adds locks once. A false result
// means there is nothing to write to: no texture, or the lock gave no memory.
bool GlyphCache::lockPixels()
{
    if (mPixels != nullptr) {
        return true;
    }
    if (!mTexture) {
        return false;
    }
    mPixels = mTexture->lockPixelsForWrite();
    if (mPixels == nullptr) {
        return false;
    }
    // No keys means no glyph has to be kept, so the memory is zeroed whatever it held before.
    if (mKeys.count() == 0) {
        std::memset(mPixels, 0, size_t(mWidth) * size_t(mHeight) * size_t(mBytesPerPixel));
    }
    return true;
}

void GlyphCache::upload()
{
    if (mPixels == nullptr) {
        return;
    }
    // Clearing the pointer is what marks the lock as closed; the next add then has to lock again
    // rather than write through an old address.
    mPixels = nullptr;
    if (mTexture) {
        mTexture->unlock();
    }
}

// Finds the narrowest free block that holds w by h pixels, and among equally narrow ones the
// lowest. Both sizes must already be multiples of 16, since the division would otherwise round
// down and yield too small a block. Returns the index of the top left cell, or -1 if nothing fits.
int32_t GlyphCache::allocateBlock(int32_t w, int32_t h)
{
    const int32_t cw = w / kCell;
    const int32_t ch = h / kCell;
    int32_t choice = -1;
    for (int32_t i = 0; i < int32_t(mFreeList.size()); ++i) {
        const GlyphBlock& block = mCells[size_t(mFreeList[size_t(i)])];
        if (block.width < cw || block.height < ch) {
            continue;
        }
        if (choice < 0) {
            choice = i;
            continue;
        }
        const GlyphBlock& best = mCells[size_t(mFreeList[size_t(choice)])];
        if (block.width < best.width || (block.width == best.width && block.height < best.height)) {
            choice = i;
        }
    }
    if (choice < 0) {
        return -1;
    }
    const int32_t cell = mFreeList[size_t(choice)];
    // The block leaves the free list before it is cut, so that just its unused remainders are
    // offered again.
    mFreeList.erase(mFreeList.begin() + choice);
    splitBlock(cell, cw, ch);
    return cell;
}

// Cuts a block down to cw by ch cells and puts the rest on the free list as up to two rectangles.
// The strip on the right is only ch high, while the one below keeps the full width, so they do not
// overlap. With 32 columns, taking 2 by 3 cells from a 32 by 32 block at cell 0 leaves 30 by 3 at
// cell 2 and 32 by 29 at cell 96.
void GlyphCache::splitBlock(int32_t cell, int32_t cw, int32_t ch)
{
    GlyphBlock& block = mCells[cell];
    // The old size is read first because the block's own entry is overwritten at the end.
    const int32_t bw = block.width;
    const int32_t bh = block.height;
    if (bw > cw) {
        GlyphBlock& right = mCells[cell + cw];
        right.width = bw - cw;
        right.height = ch;
        mFreeList.push_back(cell + cw);
    }
    if (bh > ch) {
        GlyphBlock& below = mCells[cell + mColumns * ch];
        below.width = bw;
        below.height = bh - ch;
        mFreeList.push_back(cell + mColumns * ch);
    }
    GlyphBlock& self = mCells[cell];
    self.width = cw < bw ? cw : bw;
    self.height = ch < bh ? ch : bh;
}

// Reuses the block of a glyph already in the cache: among those large enough, the one with the
// lowest stamp. Stamps are written when a glyph is added and a hit does not renew them, so the
// order is that of insertion. One victim must be large enough by itself; small neighbours are not
// combined, and -1 is returned if none will do.
int32_t GlyphCache::evictBlock(int32_t w, int32_t h)
{
    const int32_t cw = w / kCell;
    const int32_t ch = h / kCell;
    int32_t victim = -1;
    for (auto it = mKeys.begin(); it != mKeys.end(); ++it) {
        const GlyphBlock& block = mCells[it->value];
        if (block.width < cw || block.height < ch) {
            continue;
        }
        if (victim < 0 || block.useStamp < mCells[mKeys.entryAt(victim).value].useStamp) {
            victim = it.index();
        }
    }
    if (victim < 0) {
        return -1;
    }
    const int32_t cell = mKeys.entryAt(victim).value;
    // The key goes before the block is given out, or the old glyph would still be found at a
    // rectangle showing the new one. A victim larger than needed returns its surplus to the free
    // list through the split.
    mKeys.erase(victim);
    splitBlock(cell, cw, ch);
    return cell;
}

// Turns a cell index into texture pixels. With 32 columns cell 70 is column 6, row 2, so the
// rectangle starts at x 96, y 32. It spans the whole block, padding included, not just the glyph's
// ink.
void GlyphCache::getBlockRect(int32_t cell, Rect& r) const
{
    const GlyphBlock& block = mCells[cell];
    // Every hit reads its rectangle: a shift, not a division, when it can.
    const int32_t column = mColumnShift >= 0 ? cell & (mColumns - 1) : cell % mColumns;
    const int32_t row = mColumnShift >= 0 ? cell >> mColumnShift : cell / mColumns;
    r.xMin = float(column * kCell);
    r.yMin = float(row * kCell);
    r.xMax = r.xMin + float(kCell * block.width);
    r.yMax = r.yMin + float(kCell * block.height);
}

bool GlyphCache::findRect(const GlyphKey& key, Rect& out) const
{
    const int32_t at = mKeys.find(key);
    if (at < 0) {
        return false;
    }
    getBlockRect(mKeys.entryAt(at).value, out);
    return true;
}

// Zeroes the area about to be filled. An evicted block still holds its former glyph, and the
// copies that follow do not cover the whole block, so old pixels would show at the edges. The
// pixels must be locked.
void GlyphCache::clearBlock(int32_t cell, int32_t w, int32_t h)
{
    const Rect r = getBlockRect(cell);
    const size_t stride = size_t(mWidth) * size_t(mBytesPerPixel);
    for (int32_t y = 0; y < h; ++y) {
        std::memset(mPixels + (size_t(r.yMin) + size_t(y)) * stride + size_t(r.xMin) * size_t(mBytesPerPixel), 0,
                    size_t(w) * size_t(mBytesPerPixel));
    }
}

// Looks the glyph up and, on a miss, tries three steps of rising cost: a free block, eviction of
// one glyph, then a reset of the whole cache. The steps go on only while the reason is lack of
// space. The final lookup decides the result, so a glyph that could not be made simply yields
// false.
bool GlyphCache::getGlyph(uint16_t code, FontFace* face, int32_t size, uint8_t stroke, uint8_t blurX, uint8_t blurY,
                          Rect& out)
{
    const GlyphKey key =
        GlyphKey::make(face, code, size, uint32_t(stroke) | uint32_t(blurX) << 16 | uint32_t(blurY) << 8);
    if (findRect(key, out)) {
        return true;
    }
    // Tells a full cache apart from failures that more space cannot cure, such as a null face or a
    // code the font lacks. Without it one missing character would empty the cache.
    mLastAddFoundNoRoom = false;
    if (!addGlyph(code, face, size, stroke, blurX, blurY, false) && mLastAddFoundNoRoom) {
        if (RenderHandler* handler = get_render_handler()) {
            // Comes before any occupied block is overwritten, because the steps below reuse
            // texture areas whose rectangles callers have already received.
            handler->flush();
        }
        if (!addGlyph(code, face, size, stroke, blurX, blurY, true) && mLastAddFoundNoRoom) {
            const zkf::debugger::ProfilerScope scope("[SwfCore] resetCache", nullptr,
                                                     get_profiler_category(SPC_GLYPH_CACHE));
            resetCache();
            addGlyph(code, face, size, stroke, blurX, blurY, false);
        }
    }
    return findRect(key, out);
}

// Rasterises one glyph, applies stroke or blur, and stores it under its key. Each failure before a
// block is taken leaves cells and keys unchanged, and only the lack of a block sets
// mLastAddFoundNoRoom.
bool GlyphCache::addGlyph(uint16_t code, FontFace* face, int32_t size, uint8_t s0, uint8_t bx0, uint8_t by0, bool evict)
{
    mLastAddFoundNoRoom = false;
    if (face == nullptr || face->getFace() == nullptr || mProvider == nullptr) {
        return false;
    }
    const float scale = mProvider->getScale();
    // Effects are scaled like the glyph and cut to whole pixels: a stroke of 3 at scale 1.5 is 4
    // pixels wide. The stored key below uses the unscaled values, because those are what
    // getGlyph() searches with.
    const int32_t strokeSize = uint8_t(int32_t(scale * float(s0)));
    const int32_t blurX = uint8_t(int32_t(scale * float(bx0)));
    const int32_t blurY = uint8_t(int32_t(scale * float(by0)));
    const zkf::debugger::ProfilerCategory& category = get_profiler_category(SPC_GLYPH_CACHE);
    char description[512] = "";
    if (category.IsEnabled()) {
        std::snprintf(description, sizeof description, "code: &#x%x;(%x)\nsize: %d\nstroke: %d\nblur: %dx%d\nfont: %s",
                      unsigned(code), unsigned(code), int(size), int(strokeSize), int(blurX), int(blurY),
                      face->getPath().c_str());
    }
    const zkf::debugger::ProfilerScope scope("[SwfCore] addGlyph", description[0] != '\0' ? description : nullptr,
                                             category);
    if (!lockPixels()) {
        return false;
    }
    FT_Face ft = face->getFace();
    const int32_t pixels = int32_t(float(size) * scale);
    if (pixels < 1 || FT_Set_Pixel_Sizes(ft, 0, FT_UInt(pixels)) != 0) {
        return false;
    }
    // FreeType would render the missing-glyph box for an absent code.
    if (FT_Get_Char_Index(ft, code) == 0 || FT_Load_Char(ft, code, FT_LOAD_RENDER) != 0) {
        return false;
    }
    FT_Bitmap* bitmap = &ft->glyph->bitmap;
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    bool hasConverted = false;
    // FreeType converts one-bit bitmaps to a byte per pixel with the values 0 and 1. Stretching 1
    // to 255 gives the same alpha range as a grey bitmap.
    if (bitmap->pixel_mode == FT_PIXEL_MODE_MONO) {
        if (FT_Bitmap_Convert(mProvider->getLibrary(), bitmap, &converted, 1) != 0) {
            FT_Bitmap_Done(mProvider->getLibrary(), &converted);
            return false;
        }
        for (uint32_t i = 0; i < converted.rows * uint32_t(std::abs(converted.pitch)); ++i) {
            if (converted.buffer[i] == 1) {
                converted.buffer[i] = 255;
            }
        }
        bitmap = &converted;
        hasConverted = true;
    }
    // Exits past this point go through here, so that the converted copy is released on failure as
    // well as on success.
    const auto done = [&](bool result) {
        if (hasConverted) {
            FT_Bitmap_Done(mProvider->getLibrary(), &converted);
        }
        return result;
    };
    const int32_t pitch = std::abs(bitmap->pitch);
    const int32_t width = int32_t(bitmap->width);
    const int32_t rows = int32_t(bitmap->rows);
    // One spare pixel on each side, plus room for the effect to spread. A pitch of 13 and 18 rows
    // give 15 by 20, rounded to 16 by 32; a stroke of 2 makes it 21 by 26, rounded to 32 by 32. A
    // stroke takes precedence, so blur is ignored when both are given.
    int32_t w = pitch + 2;
    int32_t h = rows + 2;
    if (strokeSize > 0) {
        w += 2 * strokeSize + 2;
        h += 2 * strokeSize + 2;
    } else if (blurX > 0 || blurY > 0) {
        w += 2 * blurX + 2;
        h += 2 * blurY + 2;
    }
    w = GlyphCache::roundToCell(w);
    h = GlyphCache::roundToCell(h);
    // A glyph larger than the whole texture never fits: it is missing
    // rather than a reason to empty the cache.
    if (w > mWidth || h > mHeight) {
        return done(false);
    }
    const int32_t cell = evict ? evictBlock(w, h) : allocateBlock(w, h);
    if (cell < 0) {
        mLastAddFoundNoRoom = true;
        return done(false);
    }
    mCells[cell].useStamp = mUseCounter++;
    mKeys.set(GlyphKey::make(face, code, size, uint32_t(s0) | uint32_t(bx0) << 16 | uint32_t(by0) << 8), cell);
    clearBlock(cell, w, h);
    const Rect r = getBlockRect(cell);
    const size_t stride = size_t(mWidth);
    // The image starts one pixel in from the block's corner, leaving an empty edge towards the
    // neighbours. The stride counts one byte per pixel, so this path needs a cache created with
    // that format, as GlyphProvider does.
    uint8_t* origin = mPixels + (size_t(r.yMin) + 1) * stride + size_t(r.xMin) + 1;
    if (strokeSize == 0 && blurX == 0 && blurY == 0) {
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = bitmap->pitch >= 0 ? bitmap->buffer + int64_t(y) * pitch
                                                    : bitmap->buffer + int64_t(rows - 1 - y) * pitch;
            std::memcpy(origin + size_t(y) * stride, row, size_t(width));
        }
        return done(true);
    }
    if (strokeSize > 0) {
        stroke(bitmap->buffer, width, rows, bitmap->pitch, strokeSize, w, h);
    } else {
        blur(bitmap->buffer, width, rows, bitmap->pitch, blurX, blurY, w, h);
    }
    // stroke() leaves its result at the start of the scratch memory, blur() in the second plane of
    // w by h bytes.
    const uint8_t* result = mScratch.data() + (strokeSize > 0 ? 0 : size_t(w) * size_t(h));
    // One row and one column fewer than the block, because the origin is already shifted by one.
    // Copying all w by h bytes would write into the neighbouring blocks.
    for (int32_t y = 0; y < h - 1; ++y) {
        std::memcpy(origin + size_t(y) * stride, result + size_t(y) * size_t(w), size_t(w - 1));
    }
    return done(true);
}

// Thickens the glyph by stamping it at each offset around the centre (r, r) and keeping the
// brightest value per pixel. Taking the maximum instead of a sum means overlapping stamps do not
// saturate, and their order does not matter.
void GlyphCache::stroke(const uint8_t* bitmap, int32_t width, int32_t rows, int32_t pitch, int32_t r, int32_t w,
                        int32_t h)
{
    static const SqrtTable kTable;
    mScratch.resize(w * h);
    std::memset(mScratch.data(), 0, size_t(w) * size_t(h));
    for (int32_t iy = 2 * r + 1; iy >= 0; --iy) {
        for (int32_t ix = 2 * r + 1; ix >= 0; --ix) {
            const int32_t dx = ix - r;
            const int32_t dy = iy - r;
            // The weight falls with the distance |dx| + |dy| and reaches 0 at 2r. Applying the
            // square root table twice keeps it high for longer: with r = 2, one step sideways
            // gives 191, then 220, then 236, so about 0.93 of full strength.
            float weight = float(2 * r - std::abs(dx) - std::abs(dy)) / float(2 * r) * 255.0f;
            weight = weight < 0.0f ? 0.0f : (weight > 255.0f ? 255.0f : weight);
            const float f = float(kTable.t[kTable.t[int32_t(weight)]]) / 255.0f;
            if (f <= 0.0f) {
                continue;
            }
            for (int32_t y = 0; y < rows && iy + y < h; ++y) {
                const uint8_t* row = pitch >= 0 ? bitmap + int64_t(y) * pitch : bitmap + int64_t(rows - 1 - y) * -pitch;
                uint8_t* out = mScratch.data() + size_t(iy + y) * size_t(w);
                for (int32_t x = 0; x < width && ix + x < w; ++x) {
                    int32_t v = int32_t(float(row[x]) * f);
                    v = v > 255 ? 255 : v;
                    if (v > out[ix + x]) {
                        out[ix + x] = uint8_t(v);
                    }
                }
            }
        }
    }
}

// Places the glyph in a zeroed plane, inset by the blur radii so that it can spread to all sides,
// and filters it into a second plane behind the first. The result must end up in the second plane,
// where addGlyph() reads it.
void GlyphCache::blur(const uint8_t* bitmap, int32_t width, int32_t rows, int32_t pitch, int32_t blurX, int32_t blurY,
                      int32_t w, int32_t h)
{
    mScratch.resize(2 * w * h);
    std::memset(mScratch.data(), 0, size_t(2) * size_t(w) * size_t(h));
    for (int32_t y = 0; y < rows && blurY + y < h; ++y) {
        const uint8_t* row = pitch >= 0 ? bitmap + int64_t(y) * pitch : bitmap + int64_t(rows - 1 - y) * -pitch;
        const int32_t n = width < w - blurX ? width : w - blurX;
        std::memcpy(mScratch.data() + size_t(blurY + y) * size_t(w) + size_t(blurX), row, size_t(n));
    }
    FilterPass pass;
    pass.filter.type = FilterRecord::kBlur;
    pass.filter.blurX = float(blurX);
    pass.filter.blurY = float(blurY);
    pass.filter.blurPasses = 1;
    pass.filter.passes = 1;
    pass.source.data = mScratch.data();
    // Width and height leave out the last column and row, which addGlyph() does not copy, while
    // the pitch stays the full row length w.
    pass.source.width = w - 1;
    pass.source.height = h - 1;
    pass.source.pitch = w;
    pass.destination = pass.source;
    pass.destination.data = mScratch.data() + size_t(w) * size_t(h);
    apply_filter(pass);
    // The filter may leave its result in either plane.
    if (pass.destination.data != mScratch.data() + size_t(w) * size_t(h)) {
        std::memcpy(mScratch.data() + size_t(w) * size_t(h), pass.destination.data, size_t(w) * size_t(h));
    }
}

// The counterpart of getGlyph() for bitmap fonts. It has no eviction step: if no free block fits,
// the whole cache is reset and the glyph added once more.
bool GlyphCache::getBitmapGlyph(uint16_t code, BitmapFont* source, int32_t size, Rect& out)
{
    const GlyphKey key = GlyphKey::make(source, code, size, 0);
    if (findRect(key, out)) {
        return true;
    }
    mLastAddFoundNoRoom = false;
    if (!addBitmapGlyph(code, source, size) && mLastAddFoundNoRoom) {
        if (RenderHandler* handler = get_render_handler()) {
            handler->flush();
        }
        resetCache();
        addBitmapGlyph(code, source, size);
    }
    return findRect(key, out);
}

bool GlyphCache::addBitmapGlyph(uint16_t code, BitmapFont* source, int32_t size)
{
    mLastAddFoundNoRoom = false;
    if (source == nullptr || !lockPixels()) {
        return false;
    }
    BitmapGlyphImage image;
    if (!source->decodeGlyph(&image, code, size, nullptr) || image.pixels == nullptr) {
        return false;
    }
    // The spare column and row lie right and below, as the image is copied to the block's corner
    // without an inset. A width of 15 fits in 16 pixels, a width of 16 already takes 32.
    const int32_t w = GlyphCache::roundToCell(image.width + 1);
    const int32_t h = GlyphCache::roundToCell(image.height + 1);
    if (w > mWidth || h > mHeight) {
        return false;
    }
    const int32_t cell = allocateBlock(w, h);
    if (cell < 0) {
        mLastAddFoundNoRoom = true;
        return false;
    }
    mCells[cell].useStamp = mUseCounter++;
    mKeys.set(GlyphKey::make(source, code, size, 0), cell);
    clearBlock(cell, w, h);
    const Rect r = getBlockRect(cell);
    const size_t stride = size_t(mWidth) * size_t(mBytesPerPixel);
    // Rows are copied unconverted, so the decoded image must have the same bytes per pixel as the
    // texture.
    const size_t rowBytes = size_t(image.width) * size_t(mBytesPerPixel);
    for (int32_t y = 0; y < image.height; ++y) {
        std::memcpy(mPixels + (size_t(r.yMin) + size_t(y)) * stride + size_t(r.xMin) * size_t(mBytesPerPixel),
                    image.pixels + size_t(y) * size_t(image.pitch), rowBytes);
    }
    return true;
}

}  // namespace swfcore
