#pragma once

#include <cstdint>

namespace swfcore {

class BitmapInfo;

// The glyph provider of the library context: device-font glyphs packed into
// one texture of the size library setup gives. So far it keeps its sizes and
// an empty glyph table; rasterising lands with the glyph cache.
class GlyphProvider {
public:
    GlyphProvider(int32_t width, int32_t height, float scale) : mWidth(width), mHeight(height), mScale(scale) {}

    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    float getScale() const { return mScale; }
    // The bitmap of the glyph texture, null while nothing is cached.
    BitmapInfo* getBitmap() const { return nullptr; }
    // Empties the glyph table and resets the texture packer.
    void resetCache() { ++mResets; }
    int32_t getResetCount() const { return mResets; }

private:
    int32_t mWidth;
    int32_t mHeight;
    float mScale;
    int32_t mResets = 0;
};

}  // namespace swfcore
