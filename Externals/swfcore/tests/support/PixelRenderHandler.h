#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "RecordingRenderHandler.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/BitmapInfo.h"

namespace swftest {

// A bitmap whose pixels live in memory and can be locked for writing; it
// counts its locks and unlocks.
class MemoryBitmap : public swfcore::BitmapInfo {
public:
    MemoryBitmap(const swfcore::BitmapDescription& d, int32_t bytesPerPixel)
        : swfcore::BitmapInfo(d.kind, d.width, d.height, d.name),
          pixels(size_t(d.width) * size_t(d.height) * size_t(bytesPerPixel), 0xAB)
    {
    }
    uint8_t* lockPixelsForWrite() override
    {
        ++locks;
        return pixels.data();
    }
    void unlock() override { ++unlocks; }

    std::vector<uint8_t> pixels;
    int locks = 0;
    int unlocks = 0;
};

// The recording handler with memory bitmaps for alpha and RGBA textures.
class PixelRenderHandler : public RecordingRenderHandler {
public:
    swfcore::BitmapInfo* createBitmapInfo(const swfcore::BitmapDescription& d) override
    {
        const int32_t bytes = d.kind == swfcore::BitmapDescription::kAlpha ? 1 : 4;
        void* memory = swfcore::swf_new(sizeof(MemoryBitmap));
        return memory != nullptr ? new (memory) MemoryBitmap(d, bytes) : nullptr;
    }
    void flush() override { ++flushes; }

    int flushes = 0;
};

}  // namespace swftest
