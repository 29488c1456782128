/*
 * Checks the pixel conversion functions on small images whose expected bytes are written out by
 * hand or worked out in the test. Most tests are tables: a loop runs one row at a time through the
 * function and compares the output buffer, the returned flag and, for refusals, what a
 * RecordingLogger caught. Images are flat byte vectors in memory order, so a 16-bit pixel 0x1234
 * appears as {0x34, 0x12}. A pitch of 0 stands for the natural pitch, the row length without
 * padding. Passing one buffer as both source and destination asks for an in-place conversion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogger.h"
#include "tessel/video/PixelConversion.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {
namespace {

using Bytes = std::vector<u8>;
using tesseltest::RecordingLogger;

// Expected values of the luminance rows come from tests/models/pixel_rules.py,
// a model of the rule written apart from the converter.
TEST(PixelConversion, OnePixelBetweenFormats)
{
    // The two vectors hold one pixel as it lies in memory, so their sizes must equal the bytes per
    // pixel of the two formats.
    struct PixelCase {
        u32 from;
        u32 to;
        Bytes in;
        Bytes out;
    };
    // Widening, traced on the first row: 0x1234 splits into red 2, green 17 and blue 20. Red gives
    // 2 << 3 = 16, green (17 << 2) | (17 >> 4) = 69, blue (20 << 3) | (20 >> 2) = 165. The
    // luminance rows agree with weights of 0.30, 0.59 and 0.11: {10, 200, 30} gives 3 + 118 + 3.3
    // = 124.3, kept as 124 in 8 bits, and 124.3 * 257 = 31945 = 0x7CC9 in 16 bits.
    const PixelCase cases[] = {
        // Widening repeats the top bits below: 5 and 6 bits to 8, 4-bit 0x9
        // to 0x99; a 1-bit alpha through the expansion table.
        {EPF_R5G6B5, EPF_R8G8B8A8, {0x34, 0x12}, {16, 69, 165, 255}},
        {EPF_R5G6B5, EPF_R8G8B8A8, {0xE0, 0x07}, {0, 255, 0, 255}},
        {EPF_A4R4G4B4, EPF_R8G8B8A8, {0x3F, 0x9C}, {0xCC, 0x33, 0xFF, 0x99}},
        {EPF_A1R5G5B5, EPF_R8G8B8A8, {0xFF, 0xFF}, {255, 255, 255, 255}},
        {EPF_A1R5G5B5, EPF_R8G8B8A8, {0xFF, 0x7F}, {255, 255, 255, 0}},
        // Narrowing keeps the top bits.
        {EPF_R8G8B8A8, EPF_R5G6B5, {0xFF, 0x80, 0x07, 0x55}, {0x00, 0xFC}},
        {EPF_L16, EPF_R5G6B5, {0x34, 0x12}, {0x82, 0x10}},
        {EPF_R5G6B5, EPF_A4R4G4B4, {0xFF, 0xFF}, {0xFF, 0xFF}},
        // Component copies.
        {EPF_R8G8B8A8, EPF_B8G8R8A8, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {EPF_A8R8G8B8, EPF_R8G8B8A8, {4, 1, 2, 3}, {1, 2, 3, 4}},
        {EPF_R8G8B8A8, EPF_B8G8R8, {1, 2, 3, 4}, {3, 2, 1}},
        {EPF_L8, EPF_R8G8B8, {7}, {7, 7, 7}},
        {EPF_A8L8, EPF_L8A8, {1, 2}, {2, 1}},
        {EPF_L8A8, EPF_R8G8B8A8, {9, 200}, {9, 9, 9, 200}},
        {EPF_RGBA16F, EPF_RGB16F, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}},
        // Luminance with alpha, and missing channels.
        {EPF_L8, EPF_A8L8, {0x40}, {0xFF, 0x40}},
        {EPF_A8, EPF_R8G8B8A8, {0x5A}, {0x5A, 0x5A, 0x5A, 0x5A}},
        {EPF_DEPTH16, EPF_R8G8B8A8, {0x34, 0x12}, {0x12, 0x34, 0x34, 0xFF}},
        // 24-bit sources.
        {EPF_R8G8B8, EPF_R8G8B8A8, {1, 2, 3}, {1, 2, 3, 255}},
        {EPF_B8G8R8, EPF_R5G6B5, {0x07, 0x80, 0xFF}, {0x00, 0xFC}},
        {EPF_R8G8B8, EPF_A1R5G5B5, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF}},
        {EPF_R5G6B5, EPF_R8G8B8, {0xE0, 0x07}, {0, 255, 0}},
        // Conversion to luminance, truncated, never rounded.
        {EPF_A1R5G5B5, EPF_L8, {0xFF, 0xFF}, {254}},
        {EPF_A1R5G5B5, EPF_L16, {0xFF, 0xFF}, {0xFE, 0xFF}},
        {EPF_R5G6B5, EPF_L8, {0xFF, 0xFF}, {255}},
        {EPF_R8G8B8A8, EPF_L16, {255, 255, 255, 255}, {0xFF, 0xFF}},
        {EPF_R8G8B8A8, EPF_L8, {10, 200, 30, 77}, {124}},
        {EPF_R8G8B8A8, EPF_L16, {10, 200, 30, 77}, {0xC9, 0x7C}},
        {EPF_R8G8B8A8, EPF_L8A8, {10, 200, 30, 77}, {124, 77}},
        {EPF_R8G8B8, EPF_L8, {10, 200, 30}, {124}},
        {EPF_R5G6B5, EPF_L8, {0x34, 0x12}, {63}},
        {EPF_R5G6B5, EPF_L8A8, {0x34, 0x12}, {63, 255}},
        {EPF_R5G6B5, EPF_A8L8, {0x34, 0x12}, {255, 63}},
        {EPF_A4R4G4B4, EPF_L8A8, {0x3F, 0x9C}, {119, 153}},
        {EPF_A4R4G4B4, EPF_L8A8, {0xFF, 0xFF}, {255, 255}},
        // Depth has no colour: luminance 0, never a division by zero.
        {EPF_DEPTH16, EPF_L8, {0x34, 0x12}, {0}},
        {EPF_DEPTH16, EPF_L8A8, {0xFF, 0xFF}, {0, 255}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << getPixelFormatName(c.from) << " to " << getPixelFormatName(c.to));
        // A row with too few bytes would let the converter read or write past a vector, so the
        // table is checked against the format descriptions before the call.
        ASSERT_EQ(c.in.size(), getPixelFormatDesc(c.from).BytesPerPixel);
        ASSERT_EQ(c.out.size(), getPixelFormatDesc(c.to).BytesPerPixel);
        // 0xEE occurs in no expected output, so a byte the converter leaves unwritten shows up as
        // a mismatch.
        Bytes out(c.out.size(), 0xEE);
        ASSERT_TRUE(convertPixels(c.from, c.in.data(), 0, c.to, out.data(), 0, 1, 1, false, 0));
        EXPECT_EQ(out, c.out);
    }
}

// A refused conversion returns false and logs exactly one error, whose text must match word for
// word. The last row is the exception: L8A8 to L8 is refused in silence.
TEST(PixelConversion, RefusalsSayWhy)
{
    struct RefusalCase {
        u32 from;
        u32 to;
        bool inPlace;
        bool flip;
        u32 rotation;
        const char* text;  // null: refused without a message
        const char* hint;
    };
    // The hint is empty except for a compressed destination, where it names the format. The two
    // ETC rows keep the format unchanged, so the flip or the turn alone is what gets refused; a
    // plain copy of that format succeeds in NaturalPitchesAndRowCopies.
    const RefusalCase cases[] = {
        {EPF_R8G8B8A8, EPF_R5G6B5, true, false, 0, "in place conversion with different format pitches not supported",
         ""},
        {EPF_R8G8B8A8, EPF_COMPRESSED_RGB_S3TC_DXT1, false, false, 0, "Compressed destination format not supported",
         "COMPRESSED_RGB_S3TC_DXT1"},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_R8G8B8A8, false, false, 0, "decompression of DXT formats not implemented",
         ""},
        {EPF_COMPRESSED_RGB8_ETC, EPF_COMPRESSED_RGB8_ETC, false, true, 0,
         "flipping compressed pixel format not supported", ""},
        {EPF_COMPRESSED_RGB8_ETC, EPF_COMPRESSED_RGB8_ETC, false, false, 1,
         "rotating compressed pixel format not supported", ""},
        {EPF_RGB16F, EPF_RGBA16F, false, false, 0,
         "handling floating point conversion (except swizzle from RGBA to RGB with same component type) not "
         "implemented yet",
         ""},
        {EPF_A2B10G10R10, EPF_R8G8B8A8, false, false, 0,
         "handling integer (32 bits per component) conversion (except swizzle from RGBA to RGB with same component "
         "type) not implemented yet",
         ""},
        {EPF_A8, EPF_L8, false, false, 0, "conversion to luminance from float format not implemented yet", ""},
        {EPF_RGBA32F, EPF_L8, false, false, 0, "conversion to luminance from float format not implemented yet", ""},
        {EPF_L8A8, EPF_L8, false, false, 0, nullptr, nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(testing::Message() << getPixelFormatName(c.from) << " to " << getPixelFormatName(c.to));
        // A new logger for each row keeps the count below to the messages of that row.
        RecordingLogger logger;
        // 64 bytes fit the largest image of the table: 2 x 2 pixels of RGBA32F at 16 bytes each.
        Bytes source(64, 0x11);
        Bytes destination(64, 0x22);
        u8* to = c.inPlace ? source.data() : destination.data();
        EXPECT_FALSE(convertPixels(c.from, source.data(), 0, c.to, to, 0, 2, 2, c.flip, c.rotation));
        // The silent row has no text to compare, so it ends here, before the message is looked up.
        if (c.text == nullptr) {
            EXPECT_TRUE(logger.messages.empty());
            continue;
        }
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0], (RecordingLogger::Message{c.text, c.hint, ELL_ERROR}));
    }
}

// Two pixels of four bytes fill a row of 8 bytes, so the source pitch is tight while the
// destination pitch of 16 would spread the rows over the same memory. Here the general text comes
// first and the reason stands in the hint, unlike in the table above.
TEST(PixelConversion, EqualFormatsInPlaceNeedEqualPitches)
{
    RecordingLogger logger;
    Bytes pixels(32, 1);
    EXPECT_FALSE(convertPixels(EPF_R8G8B8A8, pixels.data(), 8, EPF_R8G8B8A8, pixels.data(), 16, 2, 2, true, 0));
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0], (RecordingLogger::Message{"Bad conversion parameters",
                                                            "in-place conversion with different pitch", ELL_ERROR}));
}

TEST(PixelConversion, NaturalPitchesAndRowCopies)
{
    // 3 x 2 R8G8B8 with pitch 0 reads 9 bytes a row.
    Bytes source(18);
    for (u32 i = 0; i < source.size(); ++i) {
        // Every byte gets a different value, so a byte copied from the wrong place cannot pass
        // unnoticed.
        source[i] = static_cast<u8>(i);
    }
    Bytes copy(18, 0);
    ASSERT_TRUE(convertPixels(EPF_R8G8B8, source.data(), 0, EPF_R8G8B8, copy.data(), 0, 3, 2, false, 0));
    EXPECT_EQ(copy, source);

    // A wider destination pitch writes the row bytes only.
    Bytes wide(24, 0xEE);
    // Each destination row takes 12 bytes: 9 of pixels and 3 of padding. The second row therefore
    // starts at byte 12, although it comes from byte 9 of the source.
    ASSERT_TRUE(convertPixels(EPF_R8G8B8, source.data(), 0, EPF_R8G8B8, wide.data(), 12, 3, 2, false, 0));
    EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 9), Bytes(source.begin(), source.begin() + 9));
    // The padding must still hold the filler: a copy by pitch instead of by row length would
    // overwrite it.
    EXPECT_EQ(Bytes(wide.begin() + 9, wide.begin() + 12), Bytes(3, 0xEE));
    EXPECT_EQ(Bytes(wide.begin() + 12, wide.begin() + 21), Bytes(source.begin() + 9, source.end()));

    // A compressed format copies whole rows of blocks, the partial last one
    // included: 4 x 2 ETC is one row of one block.
    Bytes block = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes blockCopy(8, 0);
    ASSERT_TRUE(convertPixels(EPF_COMPRESSED_RGB8_ETC, block.data(), 0, EPF_COMPRESSED_RGB8_ETC, blockCopy.data(), 0, 4,
                              2, false, 0));
    EXPECT_EQ(blockCopy, block);
}

// A 3 x 2 image whose pixel (x, y) holds the value 10 y + x, as L8A8 with
// alpha = value + 100, converted to A8L8 so that each pixel is also swapped.
Bytes makeL8A8Image()
{
    Bytes image;
    for (u8 y = 0; y < 2; ++y) {
        for (u8 x = 0; x < 3; ++x) {
            // Luminance goes first and alpha second, with x running fastest. Pixel (2, 1) has the
            // value 12 and is stored as {12, 112}.
            image.push_back(static_cast<u8>(10 * y + x));
            image.push_back(static_cast<u8>(10 * y + x + 100));
        }
    }
    return image;
}

// Builds the expected A8L8 bytes from a list of pixel values, alpha first: 12 becomes {112, 12}.
// The offset of 100 must stay the same as in makeL8A8Image, or the comparisons fail.
Bytes asA8L8(const std::vector<u8>& values)
{
    Bytes image;
    for (u8 v : values) {
        image.push_back(static_cast<u8>(v + 100));
        image.push_back(v);
    }
    return image;
}

TEST(PixelConversion, FlipAndRotationsOfANonSquareImage)
{
    struct TurnCase {
        bool flip;
        u32 rotation;
        std::vector<u8> values;  // destination pixels, row by row
    };
    // Rotation counts quarter turns counterclockwise: with 1, the right column 2, 12 becomes the
    // top row. Odd counts give an image 2 wide and 3 high. The flip comes before the rotation:
    // flipping gives 10 11 12 over 0 1 2, and the turn then puts 12, 2 on top, as in the last row.
    // Turning first and flipping afterwards would put 0, 10 there.
    const TurnCase cases[] = {
        {false, 0, {0, 1, 2, 10, 11, 12}}, {true, 0, {10, 11, 12, 0, 1, 2}},  {false, 1, {2, 12, 1, 11, 0, 10}},
        {false, 2, {12, 11, 10, 2, 1, 0}}, {false, 3, {10, 0, 11, 1, 12, 2}}, {true, 1, {12, 2, 11, 1, 10, 0}},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flip " << c.flip << " rotation " << c.rotation);
        const Bytes source = makeL8A8Image();
        // Pitch 0: for quarter turns the natural pitch of a 2-pixel row, so
        // the 12 bytes are enough.
        Bytes out(12, 0xEE);
        // The width and height passed are those of the source, 3 x 2, even when the turn makes the
        // destination 2 x 3.
        ASSERT_TRUE(convertPixels(EPF_L8A8, source.data(), 0, EPF_A8L8, out.data(), 0, 3, 2, c.flip, c.rotation));
        EXPECT_EQ(out, asA8L8(c.values));

        // In place gives the same, a rotation through a temporary it names.
        RecordingLogger logger;
        Bytes same = makeL8A8Image();
        // Both formats take 2 bytes a pixel, so this is not refused as R8G8B8A8 to R5G6B5 is.
        // Quarter turns are accepted too, although their rows shrink from 6 bytes to 4.
        ASSERT_TRUE(convertPixels(EPF_L8A8, same.data(), 0, EPF_A8L8, same.data(), 0, 3, 2, c.flip, c.rotation));
        EXPECT_EQ(same, asA8L8(c.values));
        // The temporary buffer costs a warning, not an error, and the call still returns true.
        // Without a rotation, flipped or not, nothing may be logged.
        if (c.rotation != 0) {
            ASSERT_EQ(logger.messages.size(), 1u);
            EXPECT_EQ(
                logger.messages[0],
                (RecordingLogger::Message{"slow path conversion: in place rotation needs copying to a temporary buffer",
                                          "", ELL_WARNING}));
        } else {
            EXPECT_TRUE(logger.messages.empty());
        }
    }
}

TEST(PixelConversion, RotatingATwoPixelImage)
{
    const u8 a = 0xA;
    const u8 b = 0xB;
    const Bytes source = {a, b};
    struct Case {
        u32 rotation;
        Bytes out;
    };
    // Rotations 1 and 2 give the same bytes but different shapes, a column of two pixels and a row
    // of two. Rotation 3 leaves the bytes in order, since the left pixel ends on top. The formats
    // are equal here, so a plain copy that ignored the rotation would fail the other two rows.
    const Case cases[] = {{1, {b, a}}, {3, {a, b}}, {2, {b, a}}};
    for (const Case& c : cases) {
        Bytes out(2, 0);
        ASSERT_TRUE(convertPixels(EPF_L8, source.data(), 0, EPF_L8, out.data(), 0, 2, 1, false, c.rotation));
        EXPECT_EQ(out, c.out) << c.rotation;
    }
}

TEST(PixelConversion, InPlaceFlipsLeaveTheMiddleRowAndUndoThemselves)
{
    const Bytes original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 1 x 3 R8G8B8A8
    Bytes image = original;
    ASSERT_TRUE(convertPixels(EPF_R8G8B8A8, image.data(), 0, EPF_R8G8B8A8, image.data(), 0, 1, 3, true, 0));
    EXPECT_EQ(image, (Bytes{9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}));
    ASSERT_TRUE(convertPixels(EPF_R8G8B8A8, image.data(), 0, EPF_R8G8B8A8, image.data(), 0, 1, 3, true, 0));
    // The second flip has restored the image, and the conversion below starts from these bytes.
    EXPECT_EQ(image, original);

    // Between formats of one size, in place, flipped: both rows converted.
    ASSERT_TRUE(convertPixels(EPF_R8G8B8A8, image.data(), 0, EPF_B8G8R8A8, image.data(), 0, 1, 3, true, 0));
    // The middle row stays where it is but still needs its components swapped: {5, 6, 7, 8}
    // becomes {7, 6, 5, 8}. Skipping it, as a flip within one format may, would leave it
    // unconverted.
    EXPECT_EQ(image, (Bytes{11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4}));
}

TEST(PixelConversion, WideImagesTakeTheVectorLoopsAndTheirTails)
{
    // 37 pixels a row: whatever the loops do in blocks, the last pixels too.
    const u32 width = 37;
    Bytes source(width * 4 * 2);
    for (u32 i = 0; i < source.size(); ++i) {
        // Since 7 is odd, the byte pattern repeats only after 256 bytes, or 64 pixels, which is
        // longer than a row. Pixels mixed up within a row therefore show.
        source[i] = static_cast<u8>(i * 7);
    }
    Bytes swapped(source.size());
    Bytes packed(width * 2 * 2);
    ASSERT_TRUE(convertPixels(EPF_R8G8B8A8, source.data(), 0, EPF_B8G8R8A8, swapped.data(), 0, width, 2, false, 0));
    ASSERT_TRUE(convertPixels(EPF_R8G8B8A8, source.data(), 0, EPF_R5G6B5, packed.data(), 0, width, 2, false, 0));
    // With natural pitches the rows follow each other without a gap, so one index covers both:
    // pixel 37 is the first of the second row.
    for (u32 p = 0; p < width * 2; ++p) {
        const u8* in = &source[p * 4];
        EXPECT_EQ(swapped[p * 4], in[2]);
        EXPECT_EQ(swapped[p * 4 + 2], in[0]);
        const u32 word = u32{packed[p * 2]} | (u32{packed[p * 2 + 1]} << 8);
        // Pixel 1 holds 28, 35 and 42 in its first three bytes. They narrow to 3, 8 and 5, and (3
        // << 11) | (8 << 5) | 5 = 0x1905, stored as {0x05, 0x19}.
        EXPECT_EQ(word, ((in[0] >> 3u) << 11) | ((in[1] >> 2u) << 5) | (in[2] >> 3u)) << p;
    }
}

TEST(PixelConversion, PaletteExpansion)
{
    // Seven entries of one byte each for L8, enough for the highest index read from it, 6.
    const u8 palette[] = {10, 20, 30, 40, 50, 60, 70};
    // 1 bit: the first pixel in the most significant bit.
    const u8 bits = 0xA5;
    Bytes out(8);
    // 0xA5 is 10100101 in binary, so the pixels pick entries 1, 0, 1, 0, 0, 1, 0, 1.
    ASSERT_TRUE(unpackPalettedPixels(&bits, 1, 1, EPF_L8, palette, out.data(), 0, 8, 1, false));
    EXPECT_EQ(out, (Bytes{20, 10, 20, 10, 10, 20, 10, 20}));

    // 4 bits, width 3: every row starts at the high nibble of its first byte.
    const u8 nibbles[] = {0x12, 0x30, 0x45, 0x60};
    Bytes rows(6);
    // Three indices take a byte and a half, so the source pitch is 2 and the low nibble of each
    // second byte is unused. The bytes 0x12, 0x30 give entries 1, 2, 3, and the next row starts
    // afresh at 0x45.
    ASSERT_TRUE(unpackPalettedPixels(nibbles, 2, 4, EPF_L8, palette, rows.data(), 0, 3, 2, false));
    EXPECT_EQ(rows, (Bytes{20, 30, 40, 50, 60, 70}));
    ASSERT_TRUE(unpackPalettedPixels(nibbles, 2, 4, EPF_L8, palette, rows.data(), 0, 3, 2, true));
    EXPECT_EQ(rows, (Bytes{50, 60, 70, 20, 30, 40}));

    // 0 bits: every pixel is entry 0; 2-byte entries are copied whole.
    const u8 wide[] = {1, 2, 3, 4};
    Bytes words(4);
    // The source bytes are not zero, which shows that they play no part in the result.
    ASSERT_TRUE(unpackPalettedPixels(nibbles, 1, 0, EPF_R5G6B5, wide, words.data(), 0, 2, 1, false));
    EXPECT_EQ(words, (Bytes{1, 2, 1, 2}));

    struct Refusal {
        u32 bitsPerIndex;
        u32 paletteFormat;
        bool inPlace;
        RecordingLogger::Message message;
    };
    // Each row breaks one rule only, so the expected message does not depend on the order in which
    // the rules are checked.
    const Refusal refusals[] = {
        {3, EPF_L8, false, {"invalid bpp value", "should be 1, 2, 4 or 8", ELL_ERROR}},
        {8, EPF_R8G8B8, false, {"palette format not supported", "R8G8B8", ELL_ERROR}},
        {8, EPF_L8, true, {"in-place unpacking of palettized image not supported", "", ELL_ERROR}},
    };
    for (const Refusal& r : refusals) {
        RecordingLogger logger;
        Bytes data(8, 0);
        Bytes target(24, 0);
        u8* to = r.inPlace ? data.data() : target.data();
        EXPECT_FALSE(
            unpackPalettedPixels(data.data(), 2, r.bitsPerIndex, r.paletteFormat, palette, to, 0, 2, 2, false));
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0], r.message);
    }
}

// The bytes are reversed within each component, not within each pixel: RGBA32F swaps groups of 4
// bytes, not of 16.
TEST(PixelConversion, ByteSwapping)
{
    Bytes shorts = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(swapPixelBytes(EPF_R5G6B5, shorts.data(), 6, false, shorts.data()));
    EXPECT_EQ(shorts, (Bytes{2, 1, 4, 3, 6, 5}));

    const Bytes floats = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes swapped(9, 0);
    ASSERT_TRUE(swapPixelBytes(EPF_RGBA32F, floats.data(), 9, false, swapped.data()));
    // The ninth byte does not fill a component and is copied as it is. The destination started at
    // zero, so the 9 must have been written.
    EXPECT_EQ(swapped, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 9}));

    Bytes bytes = {1, 2, 3, 4};
    // Three refusals in a row: a format of 8-bit components, R5G6B5 with the fourth argument true,
    // and a compressed format. The buffer is compared after the last one, so none of them may have
    // changed it.
    EXPECT_FALSE(swapPixelBytes(EPF_R8G8B8A8, bytes.data(), 4, false, bytes.data()));
    EXPECT_FALSE(swapPixelBytes(EPF_R5G6B5, bytes.data(), 4, true, bytes.data()));
    EXPECT_FALSE(swapPixelBytes(EPF_COMPRESSED_RGB8_ETC, bytes.data(), 4, false, bytes.data()));
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4}));
}

// The word type follows the size of the whole pixel, not of a component: L8A8 counts as 16 bits.
// R8G8B8 counts as 32 bits despite its 3 bytes, and RGBA16F has no word type.
TEST(PixelConversion, WordTypesAndPermutations)
{
    EXPECT_EQ(getPixelWordType(EPF_L8), EPWT_8BIT);
    EXPECT_EQ(getPixelWordType(EPF_R5G6B5), EPWT_16BIT);
    EXPECT_EQ(getPixelWordType(EPF_L8A8), EPWT_16BIT);
    EXPECT_EQ(getPixelWordType(EPF_R8G8B8), EPWT_32BIT);
    EXPECT_EQ(getPixelWordType(EPF_A2B10G10R10), EPWT_32BIT);
    EXPECT_EQ(getPixelWordType(EPF_RGBA16F), EPWT_NONE);

    u8 permutation[4];
    makeComponentPermutation(EPF_R8G8B8A8, EPF_B8G8R8A8, permutation);
    EXPECT_EQ(Bytes(permutation, permutation + 4), (Bytes{2, 1, 0, 3}));
    makeComponentPermutation(EPF_A8R8G8B8, EPF_R8G8B8A8, permutation);
    // Entry i names the source component that goes to destination place i: red, first in the
    // destination, comes from place 1 of A8R8G8B8. This pair fixes the direction of the mapping,
    // because the permutation {2, 1, 0, 3} above is its own inverse.
    EXPECT_EQ(Bytes(permutation, permutation + 4), (Bytes{1, 2, 3, 0}));
}

}  // namespace
}  // namespace tessel::video
