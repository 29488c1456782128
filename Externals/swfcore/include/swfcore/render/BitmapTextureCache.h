#pragma once

#include <cstdint>

namespace swfcore {

// The bitmap-font cache of the library context: it keeps a glyph texture of
// four bytes per pixel only when both sizes are positive. So far it keeps
// its sizes and an empty glyph table; bitmap fonts land with their reader.
class BitmapTextureCache {
public:
    BitmapTextureCache(int32_t width, int32_t height) : mWidth(width), mHeight(height) {}

    bool hasGlyphTexture() const { return mWidth > 0 && mHeight > 0; }
    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    // Empties the glyph table and resets the packer.
    void resetCache() { ++mResets; }
    int32_t getResetCount() const { return mResets; }

private:
    int32_t mWidth;
    int32_t mHeight;
    int32_t mResets = 0;
};

}  // namespace swfcore
