/*
 * Builds bitmap objects from different sources of pixels. Each create function fills in a
 * BitmapDescription with the kind, the size and a pointer to its source, and hands it to
 * make_bitmap. That calls the installed maker if there is one and otherwise makes a plain
 * BitmapInfo.
 */
#include "swfcore/render/BitmapFactories.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/swf/Image.h"

namespace swfcore {

namespace {

// Shared by the whole process. A renderer's maker has to be installed before the bitmaps it should
// make are created.
BitmapInfoMaker sBitmapMaker = nullptr;

StrongRef<BitmapInfo> make_bitmap(const BitmapDescription& description)
{
    if (sBitmapMaker != nullptr) {
        return StrongRef<BitmapInfo>(sBitmapMaker(description));
    }
    void* memory = swf_new(sizeof(BitmapInfo));
    if (memory == nullptr) {
        return StrongRef<BitmapInfo>();
    }
    // Without a maker, just the kind, size and name survive. The pixel pointers of the description
    // are dropped.
    return StrongRef<BitmapInfo>(
        new (memory) BitmapInfo(description.kind, description.width, description.height, description.name));
}

}  // namespace

// Returns the maker that was in use, so it can be restored.
BitmapInfoMaker set_bitmap_info_maker(BitmapInfoMaker maker)
{
    const BitmapInfoMaker previous = sBitmapMaker;
    sBitmapMaker = maker;
    return previous;
}

StrongRef<BitmapInfo> createEmptyBitmapInfo(int32_t width, int32_t height)
{
    // The buffer lives on the stack and the description merely points to it, so a maker has to
    // finish with the pixels or copy them before it returns.
    uint8_t pixels[8 * 8] = {255};
    BitmapDescription d;
    d.kind = BitmapDescription::kAlpha;
    d.width = width;
    d.height = height;
    // The data stays 8 x 8 whatever size is asked for, so a maker has to read the pixels by
    // dataWidth and dataHeight, not by width and height.
    d.dataWidth = 8;
    d.dataHeight = 8;
    d.alphaData = pixels;
    return make_bitmap(d);
}

StrongRef<BitmapInfo> createAlphaBitmapInfo(int32_t width, int32_t height, const uint8_t* data)
{
    BitmapDescription d;
    d.kind = BitmapDescription::kAlpha;
    d.width = d.dataWidth = width;
    d.height = d.dataHeight = height;
    d.alphaData = data;
    return make_bitmap(d);
}

StrongRef<BitmapInfo> createRgbBitmapInfo(const Image* image, const char* name)
{
    BitmapDescription d;
    d.kind = BitmapDescription::kRGB;
    d.width = image->width();
    d.height = image->height();
    d.rgbImage = image;
    // A null name leaves the description's default name in place.
    if (name != nullptr) {
        d.name = name;
    }
    return make_bitmap(d);
}

StrongRef<BitmapInfo> createRgbaBitmapInfo(const Image* image, const char* name)
{
    BitmapDescription d;
    d.kind = BitmapDescription::kRGBA;
    d.width = image->width();
    d.height = image->height();
    d.rgbaImage = image;
    if (name != nullptr) {
        d.name = name;
    }
    return make_bitmap(d);
}

StrongRef<BitmapInfo> createFileBitmapInfo(int32_t width, int32_t height, const MemBuf* fileData, const char* name)
{
    BitmapDescription d;
    d.kind = BitmapDescription::kFile;
    d.width = width;
    d.height = height;
    d.fileData = fileData;
    if (name != nullptr) {
        d.name = name;
    }
    return make_bitmap(d);
}

}  // namespace swfcore
