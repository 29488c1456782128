#pragma once

#include <cstdint>

#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/render/FontFace.h"

struct FT_LibraryRec_;

namespace swfcore {

class BitmapInfo;
class GlyphCache;

// Device-font glyphs through FreeType: faces of the font files the host
// names (one per name and style, shared by every key that resolves to the
// same file), glyph metrics per face, size and code, and the glyph cache
// that packs their images into one alpha texture.
class GlyphProvider {
public:
    // A glyph cache only when both sizes are positive.
    GlyphProvider(int32_t width, int32_t height, float scale);
    ~GlyphProvider();
    GlyphProvider(const GlyphProvider&) = delete;
    GlyphProvider& operator=(const GlyphProvider&) = delete;

    // The face for a name and style, or null; the table keeps it.
    FontFace* getFace(const char* name, bool bold, bool italic);
    // The bitmap to draw a glyph with (the cache's texture, or the glyph's
    // own without a cache) and the glyph's placement (x0, uScale, y0,
    // vScale) and advance; null when the font or the glyph is missing.
    BitmapInfo* getGlyphInfo(uint16_t code, const char* name, bool bold, bool italic, int32_t size, float rect[4],
                             float& advance);

    GlyphCache* getGlyphCache() const { return mCache; }
    // The faces asked for, by key (name with "B" and "I" for the styles); a
    // font that was not found keeps its key with no face.
    using FaceTable = Hash<String, StrongRef<FontFace>, StringHashCaseSensitive, StringEqualBytes>;
    const FaceTable& getFaces() const { return mFaces; }
    FT_LibraryRec_* getLibrary() const { return mLibrary; }
    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    float getScale() const { return mScale; }
    // The glyph cache's texture, or null.
    BitmapInfo* getBitmap() const;
    // Empties the glyph cache.
    void resetCache();
    int32_t getResetCount() const { return mResets; }

private:
    bool startFreeType();

    FT_LibraryRec_* mLibrary = nullptr;
    // FreeType's allocator record, which must outlive the library.
    void* mMemory = nullptr;
    int32_t mWidth;
    int32_t mHeight;
    float mScale;
    String mKey;
    FaceTable mFaces;
    GlyphCache* mCache = nullptr;
    int32_t mResets = 0;
};

}  // namespace swfcore
