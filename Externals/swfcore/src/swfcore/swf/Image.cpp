/*
 * Holds a block of pixels with its format, size and row pitch. The create functions build the
 * object in swf_new memory and return null unless the pixels were allocated too, so callers get a
 * usable image or none. Images made this way must be released through destroy().
 */
#include "swfcore/swf/Image.h"

#include <new>

#include "swfcore/core/Alloc.h"

namespace swfcore {

namespace {
// No image may need more than this many bytes of pixels; larger sizes are
// hostile headers, not pictures.
constexpr int64_t kMaxImageBytes = int64_t(1) << 30;
}  // namespace

int32_t Image::pitchFor(Type type, int32_t width)
{
    switch (type) {
    case kRGB:
        // RGB rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets
        // 16.
        return (width * 3 + 3) & ~3;
    case kRGBA:
        return width * 4;
    case kAlpha:
        return width;
    }
    return 0;
}

Image::Image(Type type, int32_t width, int32_t height)
    : mType(type), mWidth(width), mHeight(height), mPitch(pitchFor(type, width))
{
    // The product is taken in 64 bits so that the limit below tests the real size.
    const int64_t bytes = int64_t(mPitch) * height;
    if (width > 0 && height > 0 && width <= 65535 && height <= 65535 && bytes <= kMaxImageBytes) {
        mData = static_cast<uint8_t*>(swf_malloc(size_t(bytes)));
    }
}

Image::~Image()
{
    if (mData != nullptr) {
        // The size is worked out again from pitch and height, so neither may change after
        // construction.
        swf_free(mData, size_t(int64_t(mPitch) * mHeight));
    }
}

Image* Image::create(Type type, int32_t width, int32_t height)
{
    void* memory = swf_new(sizeof(Image));
    if (memory == nullptr) {
        return nullptr;
    }
    Image* image = new (memory) Image(type, width, height);
    if (!image->valid()) {
        destroy(image);
        return nullptr;
    }
    return image;
}

Image* Image::createRGB(int32_t width, int32_t height)
{
    return create(kRGB, width, height);
}

Image* Image::createRGBA(int32_t width, int32_t height)
{
    return create(kRGBA, width, height);
}

Image* Image::createAlpha(int32_t width, int32_t height)
{
    return create(kAlpha, width, height);
}

void Image::destroy(Image* image)
{
    if (image == nullptr) {
        return;
    }
    image->~Image();
    swf_free(image, sizeof(Image));
}

// Writes four bytes per pixel, so the image must be kRGBA, and x and y must lie inside it.
void Image::setPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    uint8_t* p = row(y) + x * 4;
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

}  // namespace swfcore
