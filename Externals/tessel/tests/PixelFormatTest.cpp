/*
 * Checks the pixel format table and the arithmetic built on it: row pitch, image, mip level and
 * mip chain sizes, lookup by colour masks, PVRTC block order and names. The tests share no state;
 * they call free functions with literal inputs and compare against literal results. The expected
 * sizes follow one path: whole bytes or blocks per row give the pitch, the number of rows gives
 * the size, and the format's minimum is applied last.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/SPixelFormatDesc.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// One expectation: pitch is the bytes in a row of pixels or blocks, size the bytes of a single
// layer.
struct SizeCase {
    u32 format;
    u32 width;
    u32 height;
    u32 pitch;
    u32 size;
};

}  // namespace

TEST(PixelFormat, PitchAndImageSizeCountPixelsBlocksAndMinimums)
{
    // DXT5 at 5 x 5 needs 2 x 2 blocks of 16 bytes, so the pitch is 32 and the size 64. PVRTC 2BPP
    // at 8 x 8 uses 8 x 4 blocks: one across and two down make 16 bytes, which the minimum raises
    // to 32. STENCIL4 three wide is 12 bits, which rounds down to 1 byte.
    const SizeCase cases[] = {
        {EPF_R8G8B8, 3, 1, 9, 9},
        {EPF_A8R8G8B8, 4, 2, 16, 32},
        {EPF_LF, 1, 1, 4, 4},
        // Blocks: whole blocks per row and column, then the format's minimum.
        {EPF_COMPRESSED_RGB_S3TC_DXT1, 1, 1, 8, 8},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 5, 5, 32, 64},
        {EPF_COMPRESSED_RGB_PVRTC_4BPP, 4, 4, 8, 32},
        {EPF_COMPRESSED_RGB_PVRTC_4BPP, 16, 16, 32, 128},
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 8, 8, 8, 32},
        // Sub-byte rows round down.
        {EPF_STENCIL1, 10, 1, 1, 1},
        {EPF_STENCIL4, 3, 2, 1, 2},
        // Nothing wide: no row, but the minimum still holds.
        {EPF_L8, 0, 4, 0, 0},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, 0, 0, 0, 32},
        {EPF_UNKNOWN, 64, 64, 0, 0},
        {200, 64, 64, 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
        // The minimum does not enter the pitch: PVRTC 4BPP at 4 x 4 has a pitch of 8 although its
        // image takes 32 bytes.
        EXPECT_EQ(computePitch(c.format, c.width), c.pitch);
        EXPECT_EQ(computeImageSize(c.format, c.width, c.height), c.size);
        // The minimum counts once per layer, so six layers of an empty PVRTC image take 6 * 32 =
        // 192 bytes.
        EXPECT_EQ(computeLayeredImageSize(c.format, c.width, c.height, 6), c.size * 6);
    }
}

TEST(PixelFormat, LevelAndChainSizes)
{
    // 8 x 4 A8R8G8B8: levels 8x4, 4x2, 2x1, 1x1, then 1x1 for ever.
    EXPECT_EQ(computeMipLevelSize(EPF_A8R8G8B8, 8, 4, 0, false), 128u);
    EXPECT_EQ(computeMipLevelSize(EPF_A8R8G8B8, 8, 4, 2, false), 8u);
    EXPECT_EQ(computeMipLevelSize(EPF_A8R8G8B8, 8, 4, 5, false), 4u);
    // Shifting by 31 leaves nothing of either side, so the floor of one pixel per side has to hold
    // here too.
    EXPECT_EQ(computeMipLevelSize(EPF_A8R8G8B8, 8, 4, 31, false), 4u);
    // A uniform pitch keeps the rows of level 0.
    EXPECT_EQ(computeMipLevelSize(EPF_A8R8G8B8, 8, 4, 3, true), 32u);
    // The pitch stays at 8 * 4 = 32 bytes while the height still falls to 1, which leaves one row
    // of 32 bytes.
    EXPECT_EQ(computeMipLevelSize(EPF_A8R8G8B8, 8, 4, 31, true), 32u);
    // Depth halves as well: 4 x 4 x 4 becomes 2 x 2 x 2, eight pixels of 4 bytes.
    EXPECT_EQ(computeMipLevelSize3D(EPF_A8R8G8B8, 4, 4, 4, 1, false), 32u);
    EXPECT_EQ(computeMipChainSize(EPF_A8R8G8B8, 4, 2, 3, false), 32u + 8u + 4u);
    EXPECT_EQ(computeMipChainSize3D(EPF_A8R8G8B8, 2, 2, 2, 2, false), 32u + 4u);
    // A chain of zero levels sums nothing, not even level 0.
    EXPECT_EQ(computeMipChainSize(EPF_A8R8G8B8, 4, 2, 0, false), 0u);
}

TEST(PixelFormat, TableFacts)
{
    // The two descriptions are equal byte for byte, so a lookup by masks cannot tell them apart
    // and the order of the rows decides.
    EXPECT_EQ(
        0, std::memcmp(&getPixelFormatDesc(EPF_B8G8R8X8), &getPixelFormatDesc(EPF_B8G8R8A8), sizeof(SPixelFormatDesc)));
    EXPECT_TRUE(isCompressedPixelFormat(EPF_COMPRESSED_RGB8_ETC_ALT));
    EXPECT_FALSE(isCompressedPixelFormat(EPF_RGBA32F));
    EXPECT_FALSE(isCompressedPixelFormat(EPF_UNKNOWN));
    const SPixelFormatDesc& depthStencil = getPixelFormatDesc(EPF_DEPTH24_STENCIL8);
    EXPECT_EQ(depthStencil.Flags, u32{EPFF_DEPTH | EPFF_STENCIL | EPFF_PACKED});
    EXPECT_EQ(depthStencil.GreenMask, 0xFFu);
    const SPixelFormatDesc& pvrtc2 = getPixelFormatDesc(EPF_COMPRESSED_RGBA_PVRTCII_2BPP);
    EXPECT_EQ(pvrtc2.BlockWidth, 8);
    EXPECT_EQ(pvrtc2.BlockHeight, 4);
    EXPECT_EQ(getPixelFormatDesc(EPF_UNKNOWN).AlphaIndex, 255);

    EXPECT_STREQ(getPixelFormatName(EPF_A8R8G8B8), "A8R8G8B8");
    EXPECT_STREQ(getPixelFormatName(EPF_COMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA),
                 "OMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA");
    EXPECT_STREQ(getPixelFormatName(EPF_UNKNOWN), "unknown");
    EXPECT_STREQ(getPixelFormatName(99), "unknown");
}

TEST(PixelFormat, MaskLookupAnswersTheLowestMatchingRow)
{
    struct MaskCase {
        u32 red, green, blue, alpha;
        u32 format;
    };
    // All four masks have to agree: 0xF800, 0x7E0, 0x1F finds R5G6B5 with alpha 0 but nothing with
    // alpha 1. Four zero masks are not refused; they find DXT1.
    const MaskCase cases[] = {
        {0xFF0000, 0xFF00, 0xFF, 0xFF000000, EPF_B8G8R8A8},  // never B8G8R8X8
        {0xFFFF, 0xFFFF, 0xFFFF, 0, EPF_L16},                // never LF
        {0xFFFF, 0, 0, 0, EPF_DEPTH16},                      // never DEPTH16_NONLINEAR
        {0, 0, 0, 0, EPF_COMPRESSED_RGB_S3TC_DXT1},
        {0x00F0, 0x0F00, 0xF000, 0x000F, EPF_B4G4R4A4},
        {0xF800, 0x7E0, 0x1F, 0, EPF_R5G6B5},
        {0xFFFFFFFE, 0, 0, 0, EPF_STENCIL1},
        {0xFFFFFFF0, 0, 0, 0, EPF_STENCIL8},
        {0xF800, 0x7E0, 0x1F, 0x1, EPF_UNKNOWN},
    };
    for (const MaskCase& c : cases) {
        EXPECT_EQ(findPixelFormatByMasks(c.red, c.green, c.blue, c.alpha), c.format) << std::hex << c.red;
    }
}

TEST(PixelFormat, PVRTCFormatsAndTheirBlockOrder)
{
    EXPECT_FALSE(isPVRTCFormat(EPF_COMPRESSED_RGBA_S3TC_DXT5));
    EXPECT_TRUE(isPVRTCFormat(EPF_COMPRESSED_RGB_PVRTC_2BPP));
    EXPECT_TRUE(isPVRTCFormat(EPF_COMPRESSED_RGBA_PVRTCII_4BPP));
    EXPECT_FALSE(isPVRTCFormat(EPF_COMPRESSED_RGB8_ETC));
    EXPECT_FALSE(isPVRTCFormat(EPF_UNKNOWN));

    // 4 x 4 blocks: y in the lowest bit, then x, alternating.
    const u32 square[][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {0, 2, 4}, {2, 0, 8}, {3, 3, 15}};
    // For block (2, 0), x is binary 10 and y is 00, which interleave to 1000 = 8. Block (3, 3)
    // sets all four bits and gives 15.
    for (const auto& c : square) {
        EXPECT_EQ(getTwiddledBlockIndex(4, 4, c[0], c[1]), c[2]) << c[0] << "," << c[1];
    }
    // 8 x 2 blocks: one interleaved bit, the rest of x above it.
    for (u32 x = 0; x < 8; ++x) {
        for (u32 y = 0; y < 2; ++y) {
            // The shorter side has one bit, so x = 5, y = 1 gives 2 * 5 + 1 = 11.
            EXPECT_EQ(getTwiddledBlockIndex(8, 2, x, y), 2 * x + y);
        }
    }
    // One block across or down interleaves nothing.
    EXPECT_EQ(getTwiddledBlockIndex(1, 8, 0, 5), 5u);
    EXPECT_EQ(getTwiddledBlockIndex(8, 1, 6, 0), 6u);
}

TEST(PixelFormat, NameListIsTheTableClosedByItsEmptyEntry)
{
    const char* const* names = getPixelFormatNames();
    // The null entry lets a walk over the list stop without knowing its length.
    EXPECT_EQ(names[EPF_UNKNOWN], nullptr);
    // Both formats carry the same name, so a search by name cannot tell which one was meant.
    EXPECT_STREQ(names[EPF_COMPRESSED_RGB8_ETC], names[EPF_COMPRESSED_RGB8_ETC_ALT]);
    EXPECT_STREQ(names[EPF_LF], "EPF_LF");
    EXPECT_STREQ(getPixelFormatName(EPF_STENCIL8), "STENCIL8");
}
