#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/String.h"

namespace swfcore {

class BitmapInfo;
class BitmapTextureCache;
class FileStream;

// Where a bitmap-font glyph's image sits in its cache block, and its
// advance in font units (1024 to the em).
struct BitmapGlyphPlacement {
    float advance = 0.0f;
    float x0 = 0.0f;
    float uScale = 0.0f;
    float y0 = 0.0f;
    float vScale = 0.0f;
};

struct BitmapGlyphMetrics {
    int32_t left = 0;
    int32_t baseline = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t advance = 0;
};

// A decoded glyph: width x height 32-bit pixels, top row first, owned by
// the font until its next decode.
struct BitmapGlyphImage {
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
};

// A pre-rendered device font: glyph images by code, decoded for the
// bitmap-font cache, and their placements per code and size.
class BitmapFont : public RefCounted {
public:
    BitmapFont(BitmapTextureCache* owner, const char* path);

    // The glyph's pixels and metrics (either may be null); false when the
    // font has no such glyph.
    virtual bool decodeGlyph(BitmapGlyphImage* image, uint16_t code, int32_t size, BitmapGlyphMetrics* metrics) = 0;
    // The bitmap-font cache's texture with the glyph's placement (x0,
    // uScale, y0, vScale) and advance, or null.
    BitmapInfo* getGlyph(uint16_t code, int32_t size, float rect[4], float& advance);

    BitmapTextureCache* getOwner() const { return mOwner; }
    const String& getPath() const { return mPath; }
    float getLineHeight() const { return mLineHeight; }

protected:
    ~BitmapFont() override;

    BitmapTextureCache* mOwner;
    String mPath;
    Hash<int32_t, BitmapGlyphPlacement*, IntegerHash, IntegerEqual> mPlacements;
    float mLineHeight = 1.0f;
};

// A bitmap font over a ".fnt" file: a big-endian header, an offset table and
// one record of run-length coded 4-byte pixels per glyph. The header and
// table stay in memory; the records too unless the host asked to keep the
// file open instead.
class BitmapFontFile : public BitmapFont {
public:
    BitmapFontFile(BitmapTextureCache* owner, const char* path, bool loadIntoMemory);

    bool decodeGlyph(BitmapGlyphImage* image, uint16_t code, int32_t size, BitmapGlyphMetrics* metrics) override;
    // Whether the header and offset table were read and found sound.
    bool isOpen() const { return mCount > 0; }
    uint32_t getCount() const { return mCount; }

    // The fixed header's size; the offset table follows it.
    static constexpr int32_t kHeaderSize = 40;

protected:
    ~BitmapFontFile() override;

private:
    uint32_t field(int32_t offset) const;
    uint32_t offsetOf(uint32_t index) const { return field(kHeaderSize + 4 * int32_t(index)); }

    Array<uint8_t> mHeader;
    Array<uint8_t> mBody;
    bool mHasBody = false;
    FileStream* mFile = nullptr;
    int64_t mFileSize = 0;
    Array<uint8_t> mGlyphBytes;
    Array<uint32_t> mPixels;
    uint32_t mCount = 0;
};

// The bitmap font a name and style resolve to, or null (the name is then
// served by FreeType); the cache keeps the font and remembers every answer.
BitmapFont* find_device_font(BitmapTextureCache* cache, const char* name, bool bold, bool italic);

}  // namespace swfcore
