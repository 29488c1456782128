#pragma once

#include <cstdint>

namespace swfcore {

// A pixel buffer in player memory, rows from the top. RGB rows are padded to
// 4 bytes; RGBA rows hold 4 bytes a pixel, alpha rows one.
class Image {
public:
    enum Type : int32_t { kRGB = 1, kRGBA = 2, kAlpha = 3 };

    // The pixels are left uninitialised. Null for an empty or overflowing
    // size or when memory is out. The caller frees with destroy.
    static Image* createRGB(int32_t width, int32_t height);
    static Image* createRGBA(int32_t width, int32_t height);
    static Image* createAlpha(int32_t width, int32_t height);
    static void destroy(Image* image);

    Image(Type type, int32_t width, int32_t height);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // False when the pixels could not be had.
    bool valid() const { return mData != nullptr; }
    Type type() const { return mType; }
    int32_t width() const { return mWidth; }
    int32_t height() const { return mHeight; }
    int32_t pitch() const { return mPitch; }
    uint8_t* data() { return mData; }
    const uint8_t* data() const { return mData; }
    uint8_t* row(int32_t y) { return mData + int64_t(y) * mPitch; }
    void setPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    static int32_t pitchFor(Type type, int32_t width);

private:
    static Image* create(Type type, int32_t width, int32_t height);

    Type mType;
    uint8_t* mData = nullptr;
    int32_t mWidth;
    int32_t mHeight;
    int32_t mPitch;
};

}  // namespace swfcore
