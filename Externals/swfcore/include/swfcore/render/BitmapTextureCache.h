#pragma once

#include <cstdint>

#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"

namespace swfcore {

class BitmapFont;
class GlyphCache;

// The bitmap-font cache of the library context: the bitmap fonts by name
// and style (or the memory that a name has none), and a glyph texture of
// four bytes per pixel, kept only when both sizes are positive.
class BitmapTextureCache {
public:
    BitmapTextureCache(int32_t width, int32_t height);
    virtual ~BitmapTextureCache();
    BitmapTextureCache(const BitmapTextureCache&) = delete;
    BitmapTextureCache& operator=(const BitmapTextureCache&) = delete;

    // A new bitmap font over the file, with one count for the caller.
    virtual StrongRef<BitmapFont> createFont(const char* path, bool loadIntoMemory);

    bool hasGlyphTexture() const { return mGlyphCache != nullptr; }
    GlyphCache* getGlyphCache() const { return mGlyphCache; }
    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    // Empties the glyph texture; fonts and their placements stay.
    void resetCache();
    int32_t getResetCount() const { return mResets; }

    using FontTable = Hash<String, StrongRef<BitmapFont>, StringHashCaseSensitive, StringEqualBytes>;
    FontTable& fonts() { return mFonts; }

private:
    int32_t mWidth;
    int32_t mHeight;
    int32_t mResets = 0;
    FontTable mFonts;
    GlyphCache* mGlyphCache = nullptr;
};

}  // namespace swfcore
