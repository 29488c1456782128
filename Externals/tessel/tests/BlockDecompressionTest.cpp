/*
 * Tests the decoding of compressed texture blocks into plain pixels, through decompressBlocks and
 * through convertPixels. ETC1 blocks are compared with the pixels that expectedPixels gives for
 * them. PVRTC images are built from identical blocks by pvrtcBlocks, so a single colour is
 * expected over the whole image. A RecordingLogger created just before a call catches what is
 * logged, which shows whether the direct path, the slow path or a refusal was taken.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace {

using namespace tessel;
using namespace tessel::video;
using Bytes = std::vector<u8>;
using tesseltest::RecordingLogger;

// Three hand-worked ETC1 blocks and their 4x4 pixels (row by row, RGB).
// Individual colours A5 3C 0F, tables 0 and 7, no flip, every index 0:
// left half (170, 51, 0) + 2, right half (85, 204, 255) + 47, clamped.
const Bytes INDIVIDUAL = {0xA5, 0x3C, 0x0F, 0x1C, 0, 0, 0, 0};
// Differential (16, 0, 31) with offsets (-1, +3, -4), tables 1 and 2,
// flipped (top and bottom halves), every index 3 (-17, then -29).
const Bytes DIFFERENTIAL = {0x87, 0x03, 0xFC, 0x2B, 0xFF, 0xFF, 0xFF, 0xFF};
// Grey 136 everywhere, table 0: index 0 (+2) except pixel (1, 0), index 1
// (+8), and pixel (0, 1), index 2 (-2): each pixel's bits sit at x * 4 + y.
const Bytes INDICES = {0x88, 0x88, 0x88, 0x00, 0x00, 0x02, 0x00, 0x10};

// Returns 48 bytes, 16 pixels of 3 bytes, without row padding. A block other than the first two
// gets the pixels of INDICES, so a new block needs a branch of its own.
Bytes expectedPixels(const Bytes& block)
{
    Bytes pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            Bytes pixel;
            if (block == INDIVIDUAL) {
                pixel = x < 2 ? Bytes{172, 53, 2} : Bytes{132, 251, 255};
            } else if (block == DIFFERENTIAL) {
                // Five-bit red 16 widens to 132, and 132 - 17 = 115. In the lower half red is 16 -
                // 1 = 15, which widens to 123, and 123 - 29 = 94. Green falls below zero and is
                // clamped to 0 in both halves.
                pixel = y < 2 ? Bytes{115, 0, 238} : Bytes{94, 0, 193};
            } else {
                // From the base of 136: 136 + 8 = 144 at (1, 0), 136 - 2 = 134 at (0, 1) and 136 +
                // 2 = 138 elsewhere.
                const u8 grey = x == 1 && y == 0 ? 144 : x == 0 && y == 1 ? 134 : 138;
                pixel = {grey, grey, grey};
            }
            pixels.insert(pixels.end(), pixel.begin(), pixel.end());
        }
    }
    return pixels;
}

TEST(BlockDecompression, DecodesHandWorkedETC1Blocks)
{
    for (const Bytes* block : {&INDIVIDUAL, &DIFFERENTIAL, &INDICES}) {
        const Bytes expected = expectedPixels(*block);
        for (const bool flip : {false, true}) {
            // The fourth byte differs between the three blocks, so it is enough to name the one
            // that failed.
            SCOPED_TRACE(testing::Message() << int((*block)[3]) << (flip ? " flipped" : ""));
            // Four rows of 12 bytes make 48. The last 12 bytes are a guard row that must keep its
            // 0xEE.
            Bytes out(60, 0xEE);
            ASSERT_TRUE(
                convertPixels(EPF_COMPRESSED_RGB8_ETC, block->data(), 8, EPF_R8G8B8, out.data(), 12, 4, 4, flip, 0));
            for (int y = 0; y < 4; ++y) {
                // With flip, source row y lands in output row 3 - y, so row 0 is looked for at the
                // bottom.
                const int row = flip ? 3 - y : y;
                EXPECT_EQ(Bytes(out.begin() + row * 12, out.begin() + row * 12 + 12),
                          Bytes(expected.begin() + y * 12, expected.begin() + y * 12 + 12));
            }
            EXPECT_EQ(Bytes(out.begin() + 48, out.end()), Bytes(12, 0xEE));
        }
    }
}

TEST(BlockDecompression, ETC1WritesOnlyTheImageAndConverts)
{
    const Bytes expected = expectedPixels(INDIVIDUAL);
    // Both sizes are smaller than the 4x4 block, so the decoder must cut the block off at the
    // image edge.
    for (const u32 side : {1u, 2u}) {
        Bytes out(16, 0xEE);
        ASSERT_TRUE(decompressBlocks(EPF_COMPRESSED_RGB8_ETC, INDIVIDUAL.data(), 8, EPF_R8G8B8, out.data(), 8, side,
                                     side, false, 0));
        for (u32 y = 0; y < 2; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                // With side 2, bytes 0 to 5 of each 8 byte row are pixels and bytes 6 and 7 are
                // padding that must stay 0xEE. The expected data is indexed by 12 because it holds
                // the full block, four pixels wide.
                const bool written = y < side && x < side * 3;
                EXPECT_EQ(out[y * 8 + x], written ? expected[y * 12 + x] : 0xEE) << side << " " << x << "," << y;
            }
        }
    }
    // Alpha comes from the conversion; a rotation is ignored.
    Bytes rgba(64);
    ASSERT_TRUE(
        decompressBlocks(EPF_COMPRESSED_RGB8_ETC, INDICES.data(), 8, EPF_R8G8B8A8, rgba.data(), 16, 4, 4, false, 1));
    const Bytes grey = expectedPixels(INDICES);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Bytes(rgba.begin() + i * 4, rgba.begin() + i * 4 + 4),
                  (Bytes{grey[i * 3], grey[i * 3 + 1], grey[i * 3 + 2], 255}));
    }
}

// PVRTC blocks of one colour word and one modulation word.
Bytes pvrtcBlocks(u32 count, u32 modulation, u32 colours)
{
    Bytes bytes;
    for (u32 i = 0; i < count; ++i) {
        for (const u32 word : {modulation, colours}) {
            for (int b = 0; b < 4; ++b) {
                // Lowest byte first, with the modulation word ahead of the colour word. MAGENTA,
                // 0xFC1FFC1E, is stored as 1E FC 1F FC.
                bytes.push_back(static_cast<u8>(word >> (8 * b)));
            }
        }
    }
    return bytes;
}

// Colour A opaque magenta (5-5-4 bits), colour B the same in 5-5-5 bits.
constexpr u32 MAGENTA = 0xFC1Fu << 16 | 0xFC1Eu;
// Colour A opaque black, colour B opaque white.
constexpr u32 BLACK_WHITE = 0xFFFFu << 16 | 0x8000u;

TEST(BlockDecompression, DecodesPVRTC)
{
    // Where colours A and B are equal, the modulation can't change the result, so any pattern in
    // that word will do. For black and white the pixel is the weight itself: 255 * 5/8 is 159, 255
    // * 3/8 is 95 and half is 127, all rounded down.
    const struct {
        const char* what;
        u32 format;
        u32 width;
        u32 height;
        u32 modulation;
        u32 colours;
        Bytes pixel;  // every pixel
    } cases[] = {
        {"4 bits, equal colours, 4x4 in 32 bytes",
         EPF_COMPRESSED_RGBA_PVRTC_4BPP,
         4,
         4,
         0x1B6C93E4u,
         MAGENTA,
         {255, 0, 255, 255}},
        {"2 bits, equal colours", EPF_COMPRESSED_RGB_PVRTC_2BPP, 16, 8, 0x5A3C0FF0u, MAGENTA, {255, 0, 255, 255}},
        {"2 bits, equal colours, interpolated modulation",
         EPF_COMPRESSED_RGB_PVRTC_2BPP,
         16,
         8,
         0x5A3C0FF1u,
         MAGENTA | 1u,
         {255, 0, 255, 255}},
        // Modulation 2 of every pixel: 5/8 of the way from black to white.
        {"4 bits, weight 5/8", EPF_COMPRESSED_RGB_PVRTC_4BPP, 8, 8, 0xAAAAAAAAu, BLACK_WHITE, {159, 159, 159, 255}},
        {"4 bits, weight 3/8", EPF_COMPRESSED_RGB_PVRTC_4BPP, 8, 8, 0x55555555u, BLACK_WHITE, {95, 95, 95, 255}},
        // With the mode bit, value 2 is half way and transparent.
        {"4 bits, punch-through",
         EPF_COMPRESSED_RGBA_PVRTC_4BPP,
         8,
         8,
         0xAAAAAAAAu,
         BLACK_WHITE | 1u,
         {127, 127, 127, 0}},
        {"2 bits, one bit a pixel",
         EPF_COMPRESSED_RGB_PVRTC_2BPP,
         16,
         8,
         0xFFFFFFFFu,
         BLACK_WHITE,
         {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Four blocks of 8 bytes fill 8x8 pixels at 4 bits or 16x8 at 2 bits. They are identical
        // because PVRTC blends the colours of neighbouring blocks, and equal neighbours leave the
        // colours unchanged.
        const Bytes blocks = pvrtcBlocks(4, c.modulation, c.colours);
        Bytes out(c.width * c.height * 4, 0xEE);
        RecordingLogger logger;
        ASSERT_TRUE(decompressBlocks(c.format, blocks.data(), computePitch(c.format, c.width), EPF_R8G8B8A8, out.data(),
                                     c.width * 4, c.width, c.height, false, 0));
        // R8G8B8A8 at a pitch of width * 4 is decoded directly, without the slow path warning that
        // the next test expects.
        EXPECT_TRUE(logger.messages.empty());
        for (u32 i = 0; i < c.width * c.height; ++i) {
            ASSERT_EQ(Bytes(out.begin() + i * 4, out.begin() + i * 4 + 4), c.pixel) << i;
        }
    }
}

TEST(BlockDecompression, PVRTCIntoOtherLayoutsGoesThroughATemporary)
{
    const Bytes blocks = pvrtcBlocks(4, 0, MAGENTA);
    const u32 format = EPF_COMPRESSED_RGB_PVRTC_4BPP;
    RecordingLogger logger;
    Bytes out(32, 0);
    ASSERT_TRUE(convertPixels(format, blocks.data(), 0, EPF_R5G6B5, out.data(), 0, 4, 4, true, 0));
    // The low byte comes first. 0xF81F has red and blue full and green empty, which is magenta in
    // 5-6-5 bits.
    EXPECT_EQ(out[0] | out[1] << 8, 0xF81F);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0],
              (RecordingLogger::Message{"slow path decompression",
                                        "destination is not R8G8B8A8 or does not have the \"natural\" pitch of that "
                                        "format",
                                        ELL_WARNING}));
}

TEST(BlockDecompression, RefusalsSayWhy)
{
    const struct {
        u32 format;
        u32 sourcePitch;
        u32 width;
        const char* text;
        const char* hint;
    } cases[] = {
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, 8, 4, "decompression of DXT formats not implemented", ""},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, 64, 4,
         "decompressing PVRTC formats with non \"natural\" pitch size not supported", ""},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, 0, 12, "decompressing PVRTC formats with non power of two size not supported",
         ""},
        // Formats without a decoder are not read as PVRTC: 2-bit PVRTC II
        // data is half the size of 4-bit PVRTC.
        {EPF_COMPRESSED_RGB_PVRTCII_2BPP, 0, 4, "decompression of this compressed format not implemented",
         "COMPRESSED_RGB_PVRTCII_2BPP"},
        {EPF_COMPRESSED_ATC_RGB, 0, 4, "decompression of this compressed format not implemented", "COMPRESSED_ATC_RGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(getPixelFormatName(c.format));
        const Bytes source(256, 0x11);
        Bytes out(c.width * 4 * 4, 0x22);
        RecordingLogger logger;
        // A pitch of 0 in the table means the natural pitch of the format, so that those cases are
        // refused for their size or format and not for their pitch.
        const u32 pitch = c.sourcePitch ? c.sourcePitch : computePitch(c.format, c.width);
        EXPECT_FALSE(decompressBlocks(c.format, source.data(), pitch, EPF_R8G8B8A8, out.data(), c.width * 4, c.width, 4,
                                      false, 0));
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0], (RecordingLogger::Message{c.text, c.hint, ELL_ERROR}));
        // A refused call must leave the destination as it was.
        EXPECT_EQ(out, Bytes(c.width * 4 * 4, 0x22));
    }
}

}  // namespace
