#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"

namespace swfcore {

class Image;
class MemBuf;
struct BitmapDescription;

// Makes the bitmap a description asks for: the render handler's
// createBitmapInfo once one is installed. Without a maker the factories
// below give inert bitmaps that keep the kind, size and name.
using BitmapInfoMaker = BitmapInfo* (*)(const BitmapDescription& description);
// The previous maker.
BitmapInfoMaker set_bitmap_info_maker(BitmapInfoMaker maker);

// A placeholder reporting width x height over 8 x 8 alpha bytes (the first
// 255, the others 0).
StrongRef<BitmapInfo> createEmptyBitmapInfo(int32_t width, int32_t height);
StrongRef<BitmapInfo> createAlphaBitmapInfo(int32_t width, int32_t height, const uint8_t* data);
StrongRef<BitmapInfo> createRgbBitmapInfo(const Image* image, const char* name);
StrongRef<BitmapInfo> createRgbaBitmapInfo(const Image* image, const char* name);
StrongRef<BitmapInfo> createFileBitmapInfo(int32_t width, int32_t height, const MemBuf* fileData, const char* name);

}  // namespace swfcore
