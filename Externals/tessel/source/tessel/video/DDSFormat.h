#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/E_PIXEL_FORMAT.h"

// The DDS header's flag bits and the FourCC codes the loader and the writer
// share.
namespace tessel::video::dds {

constexpr u32 HEADER_SIZE = 124;
constexpr u32 DATA_OFFSET = 128;
constexpr u32 PIXEL_FORMAT_SIZE = 32;

constexpr u32 FLAG_CAPS = 0x1;
constexpr u32 FLAG_HEIGHT = 0x2;
constexpr u32 FLAG_WIDTH = 0x4;
constexpr u32 FLAG_PITCH = 0x8;
constexpr u32 FLAG_PIXEL_FORMAT = 0x1000;
constexpr u32 FLAG_MIPMAP_COUNT = 0x20000;
constexpr u32 FLAG_LINEAR_SIZE = 0x80000;
constexpr u32 FLAG_DEPTH = 0x800000;

constexpr u32 PF_ALPHA_PIXELS = 0x1;
constexpr u32 PF_ALPHA = 0x2;
constexpr u32 PF_FOURCC = 0x4;
constexpr u32 PF_RGB = 0x40;
constexpr u32 PF_LUMINANCE = 0x20000;

constexpr u32 CAPS_COMPLEX = 0x8;
constexpr u32 CAPS_TEXTURE = 0x1000;
constexpr u32 CAPS_MIPMAP = 0x400000;
constexpr u32 CAPS2_CUBE_MAP = 0x200;
constexpr u32 CAPS2_ALL_FACES = 0xFC00;
constexpr u32 CAPS2_VOLUME = 0x200000;

// Header words, counted from the size field (file offset 4).
enum E_HEADER_WORD : u32 {
    EHW_SIZE = 0,
    EHW_FLAGS = 1,
    EHW_HEIGHT = 2,
    EHW_WIDTH = 3,
    EHW_PITCH = 4,
    EHW_DEPTH = 5,
    EHW_MIPMAP_COUNT = 6,
    EHW_PF_SIZE = 18,
    EHW_PF_FLAGS = 19,
    EHW_FOURCC = 20,
    EHW_BIT_COUNT = 21,
    EHW_RED_MASK = 22,
    EHW_ALPHA_MASK = 25,
    EHW_CAPS = 26,
    EHW_CAPS2 = 27,
    EHW_COUNT = 31,
};

struct SFourCC {
    char code[5];
    u32 format;
    // False for the aliases read but never written ("DXT2", "DXT4").
    bool written;
};

constexpr SFourCC FOURCCS[] = {
    {"DXT1", EPF_COMPRESSED_RGBA_S3TC_DXT1, true},
    {"DXT2", EPF_COMPRESSED_RGBA_S3TC_DXT3, false},
    {"DXT3", EPF_COMPRESSED_RGBA_S3TC_DXT3, true},
    {"DXT4", EPF_COMPRESSED_RGBA_S3TC_DXT5, false},
    {"DXT5", EPF_COMPRESSED_RGBA_S3TC_DXT5, true},
    {"PTC2", EPF_COMPRESSED_RGBA_PVRTC_2BPP, true},
    {"PTC4", EPF_COMPRESSED_RGBA_PVRTC_4BPP, true},
    {"ETC0", EPF_COMPRESSED_RGB8_ETC, true},
    {"ATC ", EPF_COMPRESSED_ATC_RGB, true},
    {"ATCA", EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA, true},
    {"ATCI", EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA, true},
    {"ATI1", EPF_COMPRESSED_3DC_X, true},
    {"ATI2", EPF_COMPRESSED_3DC_XY, true},
};

// The code as the little-endian word that holds its characters in file order.
constexpr u32 fourCCWord(const char* code)
{
    return static_cast<u32>(static_cast<u8>(code[0])) | static_cast<u32>(static_cast<u8>(code[1])) << 8 |
           static_cast<u32>(static_cast<u8>(code[2])) << 16 | static_cast<u32>(static_cast<u8>(code[3])) << 24;
}

}  // namespace tessel::video::dds
