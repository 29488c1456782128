#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// How the texels of an image, texture or frame buffer are laid out. Texture
// state words keep the value in 6 bits. Whole-byte formats are named in memory
// order, packed formats from the most significant bit of the pixel word down.
enum E_PIXEL_FORMAT : u32 {
    EPF_L8 = 0,
    EPF_L16 = 1,
    EPF_A8 = 2,
    EPF_A8L8 = 3,
    EPF_L8A8 = 4,
    EPF_R5G6B5 = 5,
    EPF_A4R4G4B4 = 6,
    EPF_R4G4B4A4 = 7,
    EPF_B4G4R4A4 = 8,
    EPF_A1R5G5B5 = 9,
    EPF_R5G5B5A1 = 10,
    EPF_R8G8B8 = 11,
    EPF_B8G8R8 = 12,
    EPF_A8R8G8B8 = 13,
    EPF_B8G8R8A8 = 14,
    EPF_R8G8B8A8 = 15,
    EPF_A8B8G8R8 = 16,
    EPF_B8G8R8X8 = 17,
    EPF_A2B10G10R10 = 18,
    EPF_COMPRESSED_RGB_S3TC_DXT1 = 19,
    EPF_COMPRESSED_RGBA_S3TC_DXT1 = 20,
    EPF_COMPRESSED_RGBA_S3TC_DXT3 = 21,
    EPF_COMPRESSED_RGBA_S3TC_DXT5 = 22,
    EPF_COMPRESSED_RGB_PVRTC_2BPP = 23,
    EPF_COMPRESSED_RGBA_PVRTC_2BPP = 24,
    EPF_COMPRESSED_RGB_PVRTC_4BPP = 25,
    EPF_COMPRESSED_RGBA_PVRTC_4BPP = 26,
    EPF_COMPRESSED_RGB_PVRTCII_2BPP = 27,
    EPF_COMPRESSED_RGBA_PVRTCII_2BPP = 28,
    EPF_COMPRESSED_RGB_PVRTCII_4BPP = 29,
    EPF_COMPRESSED_RGBA_PVRTCII_4BPP = 30,
    EPF_COMPRESSED_RGB8_ETC = 31,
    EPF_COMPRESSED_RGB8_ETC_ALT = 32,
    EPF_COMPRESSED_RGB8_A4_ETC = 33,
    EPF_COMPRESSED_ATC_RGB = 34,
    EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA = 35,
    EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA = 36,
    EPF_COMPRESSED_3DC_X = 37,
    EPF_COMPRESSED_3DC_XY = 38,
    EPF_RGBA32I = 39,
    EPF_RGB16F = 40,
    EPF_RGBA16F = 41,
    EPF_RGB32F = 42,
    EPF_RGBA32F = 43,
    EPF_LF = 44,
    EPF_DEPTH16 = 45,
    EPF_DEPTH16_NONLINEAR = 46,
    EPF_DEPTH24 = 47,
    EPF_DEPTH32 = 48,
    EPF_DEPTH32F = 49,
    EPF_DEPTH24_STENCIL8 = 50,
    EPF_STENCIL1 = 51,
    EPF_STENCIL4 = 52,
    EPF_STENCIL8 = 53,
    // No format: what a lookup answers when nothing matches.
    EPF_UNKNOWN = 54,
};

inline constexpr u32 EPF_COUNT = 54;

// Bits of SPixelFormatDesc::Flags.
enum E_PIXEL_FORMAT_FLAG : u32 {
    EPFF_ALPHA = 0x01,
    EPFF_FLOAT = 0x02,
    // Red, green and blue read the same component.
    EPFF_LUMINANCE = 0x04,
    // Sizes are counted in blocks.
    EPFF_COMPRESSED = 0x08,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20,
    // Channels are bit fields of one pixel word, not whole components.
    EPFF_PACKED = 0x40,
};

// What one component (or one packed pixel word) is stored as.
enum E_PIXEL_STORAGE : u8 {
    EPS_UBYTE = 0,
    EPS_USHORT = 1,
    EPS_UINT = 2,
    EPS_HALF = 3,
    EPS_FLOAT = 4,
    // Less than a byte per pixel.
    EPS_NONE = 255,
};

}  // namespace tessel::video
