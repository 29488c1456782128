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

// The printed names of the 54 formats by value, closed by a null (the entry
// of EPF_UNKNOWN). Formats 31 and 32 print alike.
const char* const* getPixelFormatNames();
inline constexpr unsigned PIXEL_FORMAT_NAME_COUNT = EPF_COUNT;
// The name of one pixel format; "unknown" for 54 and anything past the table.
const char* getPixelFormatName(u32 format);

inline bool hasPixelFormatFlag(u32 format, u32 flag)
{
    return (getPixelFormatDesc(format).Flags & flag) != 0;
}

inline bool isCompressedPixelFormat(u32 format)
{
    return hasPixelFormatFlag(format, EPFF_COMPRESSED);
}

// The PVRTC and PVRTC II formats (23 to 30), whose blocks lie in twiddled
// order and whose images take at least 32 bytes.
inline bool isPVRTCFormat(u32 format)
{
    return format >= EPF_COMPRESSED_RGB_PVRTC_2BPP && format <= EPF_COMPRESSED_RGBA_PVRTCII_4BPP;
}

// The first format, by value, whose four channel masks are these; formats
// that share masks answer with the lowest (B8G8R8A8 before B8G8R8X8, L16
// before LF). EPF_UNKNOWN when none matches.
u32 findPixelFormatByMasks(u32 redMask, u32 greenMask, u32 blueMask, u32 alphaMask);

// Position of block (x, y) of a grid of blocksAcross x blocksDown in twiddled
// (Morton) order, the order of PVRTC data: the bits of y and x alternate, y
// lowest, as far as the shorter side reaches; the rest of the longer side's
// coordinate lies above them.
u32 getTwiddledBlockIndex(u32 blocksAcross, u32 blocksDown, u32 x, u32 y);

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
