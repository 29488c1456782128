#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/EngineEnumerationNames.h"

namespace tessel::video::rendertarget {

// The few pixel-format facts the render-target code reads: the depth and
// stencil formats sit at the end of the format list (45 to 53), with
// DEPTH24_STENCIL8 (50) the one format that is both.
inline constexpr u32 PF_DEPTH_FIRST = 45;
inline constexpr u32 PF_DEPTH24_STENCIL8 = 50;
inline constexpr u32 PF_STENCIL_LAST = 53;

constexpr bool hasDepthBit(u32 format)
{
    return format >= PF_DEPTH_FIRST && format <= PF_DEPTH24_STENCIL8;
}
constexpr bool hasStencilBit(u32 format)
{
    return format >= PF_DEPTH24_STENCIL8 && format <= PF_STENCIL_LAST;
}
constexpr bool isPackedDepthStencil(u32 format)
{
    return hasDepthBit(format) && hasStencilBit(format);
}

inline const char* pixelFormatName(u32 format)
{
    return format < PIXEL_FORMAT_NAME_COUNT ? getPixelFormatNames()[format] : "unknown";
}

// Bytes of one row of `width` pixels: whole blocks for compressed formats,
// bits rounded down for the others.
u32 rowPitch(u32 format, u32 width);

}  // namespace tessel::video::rendertarget
