/*
 * Describes pixel formats in one constant table and derives from it the byte sizes of rows,
 * images, layers and mip chains. The size functions build on one another: a chain sums its levels,
 * a level multiplies an image size by its depth, and an image multiplies a row pitch by its rows.
 * Since they all read the table through getPixelFormatDesc(), an out-of-range format ends in the
 * empty last row and comes out as size 0. The remaining functions look up names, find a format
 * from its channel masks and order blocks for twiddled storage. Nothing here changes at run time.
 */
#include "tessel/video/SPixelFormatDesc.h"

#include <array>

namespace tessel::video {

namespace {

// One row per format, indexed by its value: the printed name, then flags,
// masks R G B A, storage, bytes, bits, channels, bits R G B A, shifts R G B A,
// indices R G B A, block width, height, depth, minimum size. Rows that look
// alike (17 and 14, 46 and 45, 32 and 31) are distinct formats that code
// testing the value treats apart. The names are printed as the engine has
// always printed them: formats 31 and 32 share one and 36 lacks its first
// letter; dumps and logs compare these texts.
struct SPixelFormatRow {
    // Null in the closing row alone.
    const char* Name;
    // For formats stored in blocks, the bytes field counts a whole block while the bits field
    // still counts one pixel: format 21 has 16 bytes per 4x4 block, which is 128 / 16 = 8 bits per
    // pixel.
    SPixelFormatDesc Desc;
};

// clang-format off
constexpr SPixelFormatRow kPixelFormats[EPF_COUNT + 1] = {
    {"L8", {0x04, 0xFF, 0xFF, 0xFF, 0, EPS_UBYTE, 1, 8, 1, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1, 1, 1, 0}},  // 0 EPF_L8
    {"L16", {0x04, 0xFFFF, 0xFFFF, 0xFFFF, 0, EPS_USHORT, 2, 16, 1, 16, 16, 16, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1, 1, 1, 0}},  // 1 EPF_L16
    {"A8", {0x01, 0, 0, 0, 0xFF, EPS_UBYTE, 1, 8, 1, 0, 0, 0, 8, 0, 0, 0, 0, 255, 255, 255, 0, 1, 1, 1, 0}},  // 2 EPF_A8
    {"A8L8", {0x05, 0xFF00, 0xFF00, 0xFF00, 0xFF, EPS_UBYTE, 2, 16, 2, 8, 8, 8, 8, 8, 8, 8, 0, 1, 1, 1, 0, 1, 1, 1, 0}},  // 3 EPF_A8L8
    {"L8A8", {0x05, 0xFF, 0xFF, 0xFF, 0xFF00, EPS_UBYTE, 2, 16, 2, 8, 8, 8, 8, 0, 0, 0, 8, 0, 0, 0, 1, 1, 1, 1, 0}},  // 4 EPF_L8A8
    {"R5G6B5", {0x40, 0xF800, 0x7E0, 0x1F, 0, EPS_USHORT, 2, 16, 3, 5, 6, 5, 0, 11, 5, 0, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 5 EPF_R5G6B5
    {"A4R4G4B4", {0x41, 0xF00, 0xF0, 0xF, 0xF000, EPS_USHORT, 2, 16, 4, 4, 4, 4, 4, 8, 4, 0, 12, 255, 255, 255, 255, 1, 1, 1, 0}},  // 6 EPF_A4R4G4B4
    {"R4G4B4A4", {0x41, 0xF000, 0xF00, 0xF0, 0xF, EPS_USHORT, 2, 16, 4, 4, 4, 4, 4, 12, 8, 4, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 7 EPF_R4G4B4A4
    {"B4G4R4A4", {0x41, 0xF0, 0xF00, 0xF000, 0xF, EPS_USHORT, 2, 16, 4, 4, 4, 4, 4, 4, 8, 12, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 8 EPF_B4G4R4A4
    {"A1R5G5B5", {0x41, 0x7C00, 0x3E0, 0x1F, 0x8000, EPS_USHORT, 2, 16, 4, 5, 5, 5, 1, 10, 5, 0, 15, 255, 255, 255, 255, 1, 1, 1, 0}},  // 9 EPF_A1R5G5B5
    {"R5G5B5A1", {0x41, 0xF800, 0x7C0, 0x3E, 0x1, EPS_USHORT, 2, 16, 4, 5, 5, 5, 1, 11, 6, 1, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 10 EPF_R5G5B5A1
    {"R8G8B8", {0x00, 0xFF, 0xFF00, 0xFF0000, 0, EPS_UBYTE, 3, 24, 3, 8, 8, 8, 0, 0, 8, 16, 0, 0, 1, 2, 255, 1, 1, 1, 0}},  // 11 EPF_R8G8B8
    {"B8G8R8", {0x00, 0xFF0000, 0xFF00, 0xFF, 0, EPS_UBYTE, 3, 24, 3, 8, 8, 8, 0, 16, 8, 0, 0, 2, 1, 0, 255, 1, 1, 1, 0}},  // 12 EPF_B8G8R8
    {"A8R8G8B8", {0x01, 0xFF00, 0xFF0000, 0xFF000000, 0xFF, EPS_UBYTE, 4, 32, 4, 8, 8, 8, 8, 8, 16, 24, 0, 1, 2, 3, 0, 1, 1, 1, 0}},  // 13 EPF_A8R8G8B8
    {"B8G8R8A8", {0x01, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, EPS_UBYTE, 4, 32, 4, 8, 8, 8, 8, 16, 8, 0, 24, 2, 1, 0, 3, 1, 1, 1, 0}},  // 14 EPF_B8G8R8A8
    {"R8G8B8A8", {0x01, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, EPS_UBYTE, 4, 32, 4, 8, 8, 8, 8, 0, 8, 16, 24, 0, 1, 2, 3, 1, 1, 1, 0}},  // 15 EPF_R8G8B8A8
    {"A8B8G8R8", {0x01, 0xFF000000, 0xFF0000, 0xFF00, 0xFF, EPS_UBYTE, 4, 32, 4, 8, 8, 8, 8, 24, 16, 8, 0, 3, 2, 1, 0, 1, 1, 1, 0}},  // 16 EPF_A8B8G8R8
    {"B8G8R8X8", {0x01, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, EPS_UBYTE, 4, 32, 4, 8, 8, 8, 8, 16, 8, 0, 24, 2, 1, 0, 3, 1, 1, 1, 0}},  // 17 EPF_B8G8R8X8
    {"A2B10G10R10", {0x41, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, EPS_UINT, 4, 32, 4, 10, 10, 10, 2, 0, 10, 20, 30, 255, 255, 255, 255, 1, 1, 1, 0}},  // 18 EPF_A2B10G10R10
    {"COMPRESSED_RGB_S3TC_DXT1", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 0}},  // 19 EPF_COMPRESSED_RGB_S3TC_DXT1
    {"COMPRESSED_RGBA_S3TC_DXT1", {0x09, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 0}},  // 20 EPF_COMPRESSED_RGBA_S3TC_DXT1
    {"COMPRESSED_RGBA_S3TC_DXT3", {0x09, 0, 0, 0, 0, EPS_UBYTE, 16, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 0}},  // 21 EPF_COMPRESSED_RGBA_S3TC_DXT3
    {"COMPRESSED_RGBA_S3TC_DXT5", {0x09, 0, 0, 0, 0, EPS_UBYTE, 16, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 0}},  // 22 EPF_COMPRESSED_RGBA_S3TC_DXT5
    {"COMPRESSED_RGB_PVRTC_2BPP", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 8, 4, 1, 32}},  // 23 EPF_COMPRESSED_RGB_PVRTC_2BPP
    {"COMPRESSED_RGBA_PVRTC_2BPP", {0x09, 0, 0, 0, 0, EPS_UBYTE, 8, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 8, 4, 1, 32}},  // 24 EPF_COMPRESSED_RGBA_PVRTC_2BPP
    {"COMPRESSED_RGB_PVRTC_4BPP", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 32}},  // 25 EPF_COMPRESSED_RGB_PVRTC_4BPP
    {"COMPRESSED_RGBA_PVRTC_4BPP", {0x09, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 32}},  // 26 EPF_COMPRESSED_RGBA_PVRTC_4BPP
    {"COMPRESSED_RGB_PVRTCII_2BPP", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 8, 4, 1, 32}},  // 27 EPF_COMPRESSED_RGB_PVRTCII_2BPP
    {"COMPRESSED_RGBA_PVRTCII_2BPP", {0x09, 0, 0, 0, 0, EPS_UBYTE, 8, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 8, 4, 1, 32}},  // 28 EPF_COMPRESSED_RGBA_PVRTCII_2BPP
    {"COMPRESSED_RGB_PVRTCII_4BPP", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 32}},  // 29 EPF_COMPRESSED_RGB_PVRTCII_4BPP
    {"COMPRESSED_RGBA_PVRTCII_4BPP", {0x09, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 32}},  // 30 EPF_COMPRESSED_RGBA_PVRTCII_4BPP
    {"COMPRESSED_RGB8_ETC", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 8}},  // 31 EPF_COMPRESSED_RGB8_ETC
    {"COMPRESSED_RGB8_ETC", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 8}},  // 32 EPF_COMPRESSED_RGB8_ETC_ALT
    {"COMPRESSED_RGB8_A4_ETC", {0x09, 0, 0, 0, 0, EPS_UBYTE, 16, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 16}},  // 33 EPF_COMPRESSED_RGB8_A4_ETC
    {"COMPRESSED_ATC_RGB", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 8}},  // 34 EPF_COMPRESSED_ATC_RGB
    {"COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA", {0x09, 0, 0, 0, 0, EPS_UBYTE, 16, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 16}},  // 35 EPF_COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA
    {"OMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA", {0x09, 0, 0, 0, 0, EPS_UBYTE, 16, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 16}},  // 36 EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA
    {"COMPRESSED_3DC_X", {0x08, 0, 0, 0, 0, EPS_UBYTE, 8, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 8}},  // 37 EPF_COMPRESSED_3DC_X
    {"COMPRESSED_3DC_XY", {0x08, 0, 0, 0, 0, EPS_UBYTE, 16, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 4, 4, 1, 16}},  // 38 EPF_COMPRESSED_3DC_XY
    {"RGBA32I", {0x01, 0, 0, 0, 0, EPS_UINT, 16, 128, 4, 32, 32, 32, 32, 0, 0, 0, 0, 0, 1, 2, 3, 1, 1, 1, 0}},  // 39 EPF_RGBA32I
    {"RGB16F", {0x02, 0, 0, 0, 0, EPS_HALF, 6, 48, 3, 16, 16, 16, 0, 0, 0, 0, 0, 0, 1, 2, 255, 1, 1, 1, 0}},  // 40 EPF_RGB16F
    {"RGBA16F", {0x03, 0, 0, 0, 0, EPS_HALF, 8, 64, 4, 16, 16, 16, 16, 0, 0, 0, 0, 0, 1, 2, 3, 1, 1, 1, 0}},  // 41 EPF_RGBA16F
    {"RGB32F", {0x02, 0, 0, 0, 0, EPS_FLOAT, 12, 96, 3, 32, 32, 32, 0, 0, 0, 0, 0, 0, 1, 2, 255, 1, 1, 1, 0}},  // 42 EPF_RGB32F
    {"RGBA32F", {0x03, 0, 0, 0, 0, EPS_FLOAT, 16, 128, 4, 32, 32, 32, 32, 0, 0, 0, 0, 0, 1, 2, 3, 1, 1, 1, 0}},  // 43 EPF_RGBA32F
    {"EPF_LF", {0x06, 0xFFFF, 0xFFFF, 0xFFFF, 0, EPS_FLOAT, 4, 32, 1, 32, 32, 32, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1, 1, 1, 0}},  // 44 EPF_LF
    {"DEPTH16", {0x10, 0xFFFF, 0, 0, 0, EPS_USHORT, 2, 16, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 1, 1, 1, 0}},  // 45 EPF_DEPTH16
    {"DEPTH16_NONLINEAR", {0x10, 0xFFFF, 0, 0, 0, EPS_USHORT, 2, 16, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 1, 1, 1, 0}},  // 46 EPF_DEPTH16_NONLINEAR
    {"DEPTH24", {0x50, 0xFFFFFF00, 0, 0, 0, EPS_UINT, 4, 32, 1, 24, 0, 0, 0, 8, 0, 0, 0, 0, 255, 255, 255, 1, 1, 1, 0}},  // 47 EPF_DEPTH24
    {"DEPTH32", {0x10, 0xFFFFFFFF, 0, 0, 0, EPS_UINT, 4, 32, 1, 32, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 1, 1, 1, 0}},  // 48 EPF_DEPTH32
    {"DEPTH32F", {0x10, 0xFFFFFFFF, 0, 0, 0, EPS_FLOAT, 4, 32, 1, 32, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 1, 1, 1, 0}},  // 49 EPF_DEPTH32F
    {"DEPTH24_STENCIL8", {0x70, 0xFFFFFF00, 0xFF, 0, 0, EPS_UINT, 4, 32, 2, 24, 8, 0, 0, 8, 0, 0, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 50 EPF_DEPTH24_STENCIL8
    {"STENCIL1", {0x60, 0xFFFFFFFE, 0, 0, 0, EPS_NONE, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 51 EPF_STENCIL1
    {"STENCIL4", {0x60, 0xFFFFFFF8, 0, 0, 0, EPS_NONE, 1, 4, 1, 4, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 1, 1, 1, 0}},  // 52 EPF_STENCIL4
    {"STENCIL8", {0x20, 0xFFFFFFF0, 0, 0, 0, EPS_UBYTE, 1, 8, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 1, 1, 1, 0}},  // 53 EPF_STENCIL8
    // EPF_UNKNOWN: empty, so every size of it is 0; its null name closes the
    // name list.
    {nullptr, {0, 0, 0, 0, 0, EPS_UBYTE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0}},
};
// clang-format on

// The printed names as the attribute system takes an enumeration's literals:
// by value, closed by a null.
constexpr std::array<const char*, EPF_COUNT + 1> kPixelFormatNames = [] {
    std::array<const char*, EPF_COUNT + 1> names{};
    // The bound is inclusive so that the closing row is visited too and its null lands at index
    // EPF_COUNT, where readers of the list stop.
    for (u32 format = 0; format <= EPF_COUNT; ++format) {
        names[format] = kPixelFormats[format].Name;
    }
    return names;
}();

// Rounds up in whole numbers: 5 over 4 is (5 + 3) / 4 = 2, 8 over 4 stays 2, and 0 stays 0. The
// divisor must not be 0, which the callers ensure by testing for a block dimension above 1 first.
// The sum is formed in 32 bits, so value + divisor - 1 has to fit.
u32 ceilDivide(u32 value, u32 divisor)
{
    return (value + divisor - 1) / divisor;
}

// Halves a dimension once per mip level, rounding down but never below 1: a size of 5 gives 5, 2,
// 1, 1 for levels 0 to 3. A size of 0 also comes back as 1.
u32 levelExtent(u32 size, u8 level)
{
    // Shifting a u32 by 32 or more is undefined in C++, so such levels are sent straight to 0,
    // which the next line raises to 1.
    const u32 shifted = level < 32 ? size >> level : 0;
    return shifted > 0 ? shifted : 1;
}

}  // namespace

// Never fails: a value of EPF_COUNT or more is directed to the closing row. Its block sizes are 0,
// so the size functions skip their block division for it, and its zero bits per pixel make the
// result 0. The reference points into the constant table and stays valid for the whole run.
const SPixelFormatDesc& getPixelFormatDesc(u32 format)
{
    return kPixelFormats[format < EPF_COUNT ? format : EPF_COUNT].Desc;
}

// Holds EPF_COUNT names followed by a null, so a caller can walk it without knowing the count. The
// array is static and must not be freed.
const char* const* getPixelFormatNames()
{
    return kPixelFormatNames.data();
}

const char* getPixelFormatName(u32 format)
{
    // EPF_COUNT itself has to fail this test, because its entry is the null that closes the list;
    // this way the caller always gets a printable text.
    return format < EPF_COUNT ? kPixelFormatNames[format] : "unknown";
}

// Searches in order of format value and returns the first row whose four masks all match exactly.
// Formats with equal masks are therefore not told apart: the masks of 14 and 17 are the same and
// give 14, and those of 48 and 49 give 48. Four zero masks give 19, the first row without masks.
// Reordering rows would change these answers.
u32 findPixelFormatByMasks(u32 redMask, u32 greenMask, u32 blueMask, u32 alphaMask)
{
    for (u32 format = 0; format < EPF_COUNT; ++format) {
        const SPixelFormatDesc& desc = kPixelFormats[format].Desc;
        if (desc.RedMask == redMask && desc.GreenMask == greenMask && desc.BlueMask == blueMask &&
            desc.AlphaMask == alphaMask) {
            return format;
        }
    }
    return EPF_UNKNOWN;
}

// Gives the position of block (x, y) in Morton order by interleaving the coordinate bits, y in the
// even places and x in the odd ones. Only as many bits as the shorter side needs are interleaved;
// what is left of the longer side's coordinate goes above them, so the blocks form a run of
// squares. With 8 by 4 blocks, (5, 2) interleaves two bits of each to 6, then adds 5 >> 2 = 1
// shifted left by 4, giving 22. With sides that are powers of two, the indices fill the range
// without gaps.
u32 getTwiddledBlockIndex(u32 blocksAcross, u32 blocksDown, u32 x, u32 y)
{
    const u32 shorter = blocksAcross < blocksDown ? blocksAcross : blocksDown;
    u32 index = 0;
    u32 bits = 0;
    while (bits < 32 && (u64{1} << bits) < shorter) {
        index |= ((y >> bits) & 1u) << (2 * bits);
        index |= ((x >> bits) & 1u) << (2 * bits + 1);
        ++bits;
    }
    // For equal sides this picks y, which is harmless: a coordinate inside the grid has no bits
    // left above the interleaved ones.
    const u32 longer = blocksAcross > blocksDown ? x : y;
    // Sixteen interleaved pairs already fill the 32-bit index, and the shift by 2 * bits would
    // then be 32, which is undefined.
    if (bits < 16) {
        index |= (longer >> bits) << (2 * bits);
    }
    return index;
}

u32 computePitch(u32 format, u32 width)
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(format);
    if (desc.BlockWidth > 1) {
        // A partly covered block counts in full, and BytesPerPixel is the size of a block here:
        // width 10 in format 19 is 3 blocks of 8 bytes, so 24.
        return ceilDivide(width, desc.BlockWidth) * desc.BytesPerPixel;
    }
    // Sub-byte formats round a row down: ten 1-bit stencil pixels are a byte.
    return static_cast<u32>((static_cast<u64>(width) * desc.BitsPerPixel) / 8);
}

// Multiplies the pitch by the rows, which are rows of blocks for block formats, and then raises
// the result to the format's minimum. A 4x4 image in format 25 is one block of 8 bytes but reports
// 32. The minimum also applies when a dimension is 0. The product is a u32, so the image has to
// stay below 4 GiB.
u32 computeImageSize(u32 format, u32 width, u32 height)
{
    const SPixelFormatDesc& desc = getPixelFormatDesc(format);
    const u32 rows = desc.BlockHeight > 1 ? ceilDivide(height, desc.BlockHeight) : height;
    const u32 size = computePitch(format, width) * rows;
    return size < desc.MinDataSize ? desc.MinDataSize : size;
}

u32 computeLayeredImageSize(u32 format, u32 width, u32 height, u32 count)
{
    // The minimum size is applied to each layer before multiplying: six 4x4 layers in format 25
    // take 6 * 32 = 192 bytes. A count of 0 gives 0.
    return computeImageSize(format, width, height) * count;
}

u32 computeMipLevelSize(u32 format, u32 width, u32 height, u8 level, bool uniformPitch)
{
    // A depth of 1 stays 1 at every level, so the 3D form serves flat images unchanged.
    return computeMipLevelSize3D(format, width, height, 1, level, uniformPitch);
}

// With uniformPitch each level keeps the row width of level 0, while height and depth still
// shrink. For format 15 at 16x16x4, level 2 is 4 pixels wide, 4 high and 1 deep, so 16 * 4 = 64
// bytes; with uniformPitch its rows stay 64 bytes long and it takes 256.
u32 computeMipLevelSize3D(u32 format, u32 width, u32 height, u32 depth, u8 level, bool uniformPitch)
{
    const u32 levelWidth = uniformPitch ? width : levelExtent(width, level);
    return computeImageSize(format, levelWidth, levelExtent(height, level)) * levelExtent(depth, level);
}

// Adds up levels 0 to levelCount - 1, with no padding between them. Format 19 at 8x8 with four
// levels takes 32 + 8 + 8 + 8 = 56 bytes, as the levels below 4x4 still need a whole block. Levels
// past the smallest one are not cut off but add its size again, so levelCount must match the real
// chain. A count of 0 gives 0.
u32 computeMipChainSize3D(u32 format, u32 width, u32 height, u32 depth, u8 levelCount, bool uniformPitch)
{
    u32 total = 0;
    for (u32 level = 0; level < levelCount; ++level) {
        total += computeMipLevelSize3D(format, width, height, depth, static_cast<u8>(level), uniformPitch);
    }
    return total;
}

u32 computeMipChainSize(u32 format, u32 width, u32 height, u8 levelCount, bool uniformPitch)
{
    return computeMipChainSize3D(format, width, height, 1, levelCount, uniformPitch);
}

}  // namespace tessel::video
