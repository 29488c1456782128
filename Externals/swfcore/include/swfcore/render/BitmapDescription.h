#pragma once

#include <cstdint>

#include "swfcore/core/String.h"

namespace tessel::video {
class ITexture;
}

namespace swfcore {

class Image;
class MemBuf;

// What a bitmap is made from. The pointers are the caller's and live only
// for the call that makes the bitmap.
struct BitmapDescription {
    enum Kind : int32_t {
        kAlpha = 1,
        kRGB = 2,
        kRGBA = 3,
        kTexture = 4,
        // An encoded image file in memory, decoded by the engine.
        kFile = 5,
        kRenderTarget = 6,
    };

    int32_t kind = 0;
    // What the bitmap reports as its size.
    int32_t width = 0;
    int32_t height = 0;
    // The size of the alpha data or of the render target.
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    const uint8_t* alphaData = nullptr;
    const Image* rgbImage = nullptr;
    const Image* rgbaImage = nullptr;
    void* renderTarget = nullptr;
    tessel::video::ITexture* texture = nullptr;
    const MemBuf* fileData = nullptr;
    String name;
};

}  // namespace swfcore
