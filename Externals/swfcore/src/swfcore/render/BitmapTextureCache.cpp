/*
 * Owns the glyph cache and the table of bitmap fonts that draw on it. Fonts made by createFont
 * receive this object as their owner and reach the glyph cache through it.
 */
#include "swfcore/render/BitmapTextureCache.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/render/BitmapFont.h"
#include "swfcore/render/GlyphCache.h"

namespace swfcore {

BitmapTextureCache::BitmapTextureCache(int32_t width, int32_t height) : mWidth(width), mHeight(height)
{
    // A width or height of zero or less leaves the glyph cache null, which the fonts have to check
    // for.
    if (width > 0 && height > 0) {
        void* memory = swf_malloc(sizeof(GlyphCache));
        if (memory != nullptr) {
            mGlyphCache = new (memory) GlyphCache(nullptr, width, height, 4);
        }
    }
}

BitmapTextureCache::~BitmapTextureCache()
{
    // The fonts are let go before the glyph cache they use is destroyed.
    mFonts.clear();
    if (mGlyphCache != nullptr) {
        mGlyphCache->resetCache();
        mGlyphCache->~GlyphCache();
        swf_free(mGlyphCache, sizeof(GlyphCache));
        mGlyphCache = nullptr;
    }
    mFonts.clear();
}

StrongRef<BitmapFont> BitmapTextureCache::createFont(const char* path, bool loadIntoMemory)
{
    void* memory = swf_new(sizeof(BitmapFontFile));
    return memory != nullptr ? StrongRef<BitmapFont>(new (memory) BitmapFontFile(this, path, loadIntoMemory))
                             : StrongRef<BitmapFont>();
}

void BitmapTextureCache::resetCache()
{
    // Counted even when there is no glyph cache to reset.
    ++mResets;
    if (mGlyphCache != nullptr) {
        mGlyphCache->resetCache();
    }
}

}  // namespace swfcore
