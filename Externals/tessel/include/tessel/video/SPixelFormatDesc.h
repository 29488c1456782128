#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/E_PIXEL_FORMAT.h"

namespace tessel::video {

// The constant facts of one pixel format that every piece of image and
// texture code reads. Masks describe the pixel read as one little-endian word
// of its size; luminance formats repeat the luminance column in red, green and
// blue so that a luminance pixel reads as grey.
struct SPixelFormatDesc {
    u32 Flags;
    u32 RedMask;
    u32 GreenMask;
    u32 BlueMask;
    u32 AlphaMask;
    u8 Storage;
    // For compressed formats the bytes of one block.
    u8 BytesPerPixel;
    // For compressed formats the average over a block.
    u8 BitsPerPixel;
    u8 ChannelCount;
    u8 RedBits;
    u8 GreenBits;
    u8 BlueBits;
    u8 AlphaBits;
    u8 RedShift;
    u8 GreenShift;
    u8 BlueShift;
    u8 AlphaShift;
    // Position of the channel's component in units of the storage type; 255
    // when absent, packed or compressed.
    u8 RedIndex;
    u8 GreenIndex;
    u8 BlueIndex;
    u8 AlphaIndex;
    u8 BlockWidth;
    u8 BlockHeight;
    u8 BlockDepth;
    // The fewest bytes an image of the format occupies (0: no minimum).
    u8 MinDataSize;
};

// The row of `format`; any value from EPF_UNKNOWN up reads the empty row of
// EPF_UNKNOWN, whose every size is 0.
const SPixelFormatDesc& getPixelFormatDesc(u32 format);

inline bool isCompressedPixelFormat(u32 format)
{
    return (getPixelFormatDesc(format).Flags & EPFF_COMPRESSED) != 0;
}

// Bytes of one row of pixels; of one row of blocks for compressed formats.
u32 computePitch(u32 format, u32 width);
// Bytes of one two-dimensional image, at least the format's minimum.
u32 computeImageSize(u32 format, u32 width, u32 height);
// `count` images of equal size (faces, slices, layers).
u32 computeLayeredImageSize(u32 format, u32 width, u32 height, u32 count);
// Bytes of mipmap level `level`. With `uniformPitch` every level keeps the
// rows of level 0 (the "Linear Uniform Pitch" texture layout).
u32 computeMipLevelSize(u32 format, u32 width, u32 height, u8 level, bool uniformPitch);
u32 computeMipLevelSize3D(u32 format, u32 width, u32 height, u32 depth, u8 level, bool uniformPitch);
// Levels 0 to levelCount - 1 together.
u32 computeMipChainSize3D(u32 format, u32 width, u32 height, u32 depth, u8 levelCount, bool uniformPitch);
u32 computeMipChainSize(u32 format, u32 width, u32 height, u8 levelCount, bool uniformPitch);

}  // namespace tessel::video
