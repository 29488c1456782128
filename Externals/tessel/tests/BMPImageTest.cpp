// The BMP loader over files built byte by byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/STextureDesc.h"

namespace bmp_image_test {

using namespace tessel;
using namespace tessel::video;
using Bytes = std::vector<u8>;

// Writes the lowest byte first, as BMP headers store numbers. The bytes must already exist in the
// string, and size may be at most 4, since a larger shift is undefined for a u32.
void putWord(std::string& bytes, std::size_t at, u32 value, u32 size)
{
    for (u32 i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// `extra` (palette or masks) goes between the headers and `pixels`.
std::string bmpFile(u16 bits, u32 compression, s32 width, s32 height, const Bytes& extra, const Bytes& pixels)
{
    // The two headers take 14 and 40 bytes. Starting from zeros leaves the fields not set below at
    // 0.
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putWord(bytes, 2, static_cast<u32>(54 + extra.size() + pixels.size()), 4);
    // Pixels start after the palette or masks, so this offset grows with `extra`.
    putWord(bytes, 10, static_cast<u32>(54 + extra.size()), 4);
    putWord(bytes, 14, 40, 4);
    putWord(bytes, 18, static_cast<u32>(width), 4);
    // A negative height marks rows stored from the top down. The cast keeps its bits, so -2 is
    // written as 0xFFFFFFFE.
    putWord(bytes, 22, static_cast<u32>(height), 4);
    putWord(bytes, 26, 1, 2);
    putWord(bytes, 28, bits, 2);
    putWord(bytes, 30, compression, 4);
    bytes.append(extra.begin(), extra.end());
    // Nothing is padded here: callers must fill each uncompressed row up to a multiple of four
    // bytes themselves.
    bytes.append(pixels.begin(), pixels.end());
    return bytes;
}

// Palette entries are blue, green, red, reserved: black, red, blue, green.
const Bytes PALETTE = {0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0};
// The same colours in EPF_R5G5B5A1, low byte first.
constexpr u16 BLACK = 0x0001;
// Red takes the top five bits, green the next five, blue the next five, and the lowest bit is
// alpha, set in each of these colours.
constexpr u16 RED = 0xF801;
constexpr u16 BLUE = 0x003F;
constexpr u16 GREEN = 0x07C1;

// Expected pixels are compared as bytes, so RED, 0xF801, becomes 01 F8.
Bytes words(std::initializer_list<u16> values)
{
    Bytes bytes;
    for (u16 v : values) {
        bytes.push_back(static_cast<u8>(v));
        bytes.push_back(static_cast<u8>(v >> 8));
    }
    return bytes;
}

// Each mask takes four bytes, which makes three of them 12 bytes of `extra`.
Bytes masks(std::initializer_list<u32> values)
{
    Bytes bytes;
    for (u32 v : values) {
        for (u32 i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<u8>(v >> (8 * i)));
        }
    }
    return bytes;
}

// The name matters to the failure test, whose expected messages begin with it. A temporary passed
// as `bytes` lives until the end of the full expression, which covers the loader call made there.
boost::intrusive_ptr<io::IReadFile> memoryFile(const std::string& bytes, const char* name = "x.bmp")
{
    return new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), name, false);
}

// One input file with the format and the exact bytes that loading it must give, top row first.
struct LoadCase {
    const char* what;
    std::string file;
    u32 format;
    Bytes pixels;
};

// Built on the first call and shared by both loading tests, so image and texture are held to the
// same bytes. In the first case a row of 9 bytes is padded to 12, the bottom row comes first, and
// blue, green, red turns into red, green, blue: 1, 2, 3 ends up as 3, 2, 1 in the second row.
const std::vector<LoadCase>& loadCases()
{
    // In the run-length cases a pair is a count and a value. "3, 1, 1, 2" gives three red pixels
    // and a blue one, "0, 0" ends the row, "0, 2, 2, 0" skips two pixels, and "0, 1" ends the
    // picture; skipped pixels stay black. In the last of them "0, 3" starts three literal pixels
    // plus a padding byte, and of the 255 blue pixels that follow only one still fits the row.
    static const std::vector<LoadCase> cases = {
        {"24-bit rows of 3 pixels",
         bmpFile(24, 0, 3, 2, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0}),
         EPF_R8G8B8,
         {13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}},
        {"top-down 24-bit", bmpFile(24, 0, 1, -2, {}, {1, 2, 3, 0, 4, 5, 6, 0}), EPF_R8G8B8, {3, 2, 1, 6, 5, 4}},
        {"8-bit rows of 5 pixels", bmpFile(8, 0, 5, 2, PALETTE, {0, 1, 2, 3, 0, 0, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0}),
         EPF_R5G5B5A1, words({GREEN, GREEN, GREEN, GREEN, GREEN, BLACK, RED, BLUE, GREEN, BLACK})},
        {"1-bit ignores its palette", bmpFile(1, 0, 3, 1, PALETTE, {0xA0, 0, 0, 0}), EPF_R5G5B5A1,
         words({0xFFFF, BLACK, 0xFFFF})},
        {"4-bit", bmpFile(4, 0, 3, 1, PALETTE, {0x12, 0x30, 0, 0}), EPF_R5G5B5A1, words({RED, BLUE, GREEN})},
        {"run-length 8-bit", bmpFile(8, 1, 4, 2, PALETTE, {3, 1, 1, 2, 0, 0, 0, 2, 2, 0, 0, 1}), EPF_R5G5B5A1,
         words({BLACK, BLACK, BLACK, BLACK, RED, RED, RED, BLUE})},
        {"run-length 4-bit from an odd pixel", bmpFile(4, 2, 4, 1, PALETTE, {1, 0x00, 3, 0x12, 0, 1}), EPF_R5G5B5A1,
         words({BLACK, RED, BLUE, RED})},
        {"run-length literals and a run past the row", bmpFile(8, 1, 4, 1, PALETTE, {0, 3, 1, 2, 3, 0, 255, 2, 0, 1}),
         EPF_R5G5B5A1, words({RED, BLUE, GREEN, BLUE})},
        {"16-bit 565 masks",
         bmpFile(16, 3, 1, 1, masks({0xF800, 0x07E0, 0x001F}), {0xE0, 0x07, 0, 0}),
         EPF_R5G6B5,
         {0xE0, 0x07}},
        {"16-bit without masks", bmpFile(16, 0, 1, 1, {}, {0x1F, 0x00, 0, 0}), EPF_R5G5B5A1, words({0x003F})},
        {"32-bit transparent", bmpFile(32, 0, 1, 1, {}, {1, 2, 3, 0}), EPF_B8G8R8A8, {1, 2, 3, 0}},
        {"32-bit masks give uncovered alpha",
         bmpFile(32, 3, 1, 1, masks({0xFF0000, 0xFF00, 0xFF}), {1, 2, 3, 0}),
         EPF_B8G8R8A8,
         {1, 2, 3, 255}},
    };
    return cases;
}

TEST(BMPImage, LoadsEachKindOfFile)
{
    boost::intrusive_ptr<IImageLoader> loader(createBMPImageLoader());
    for (const LoadCase& c : loadCases()) {
        boost::intrusive_ptr<CImage> image = loader->loadImage(memoryFile(c.file).get());
        // Stops the test on a null image, which the next lines would dereference.
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->getPixelFormat(), c.format) << c.what;
        // Takes the image's own size, so surplus bytes fail as well as wrong ones.
        EXPECT_EQ(Bytes(image->getData(), image->getData() + image->getDataSize()), c.pixels) << c.what;
    }
}

// loadHeader fills the description that the texture is made from, so it must come before loadData.
// Each call gets a fresh file and so starts at its first byte.
TEST(BMPImage, StreamsTheSamePixelsIntoTextures)
{
    boost::intrusive_ptr<IImageLoader> loader(createBMPImageLoader());
    for (const LoadCase& c : loadCases()) {
        STextureDesc desc;
        ASSERT_TRUE(loader->loadHeader(memoryFile(c.file).get(), desc)) << c.what;
        // The texture stores what the image holds.
        desc.pixelFormat = c.format;
        const auto texture = createNullTexture("t", nullptr, desc);
        tesseltest::RecordingLogger log;
        ASSERT_TRUE(loader->loadData(memoryFile(c.file).get(), desc, texture)) << c.what;
        const u8* data = static_cast<const u8*>(texture->getData(0, 0));
        // The length comes from the expected bytes, because the texture hands out only a pointer.
        EXPECT_EQ(Bytes(data, data + c.pixels.size()), c.pixels) << c.what;
    }
}

TEST(BMPImage, BadFilesFailWithTheirMessage)
{
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    // Two pixels take 6 bytes, padded to 8, so two rows need 16 bytes and the file ends after 12.
    std::string truncated = bmpFile(24, 0, 2, 2, {}, Bytes(12, 1));
    // The large width would overflow 32 bits when multiplied by four bytes per pixel. The mask
    // case supplies 8 bytes where three masks need 12.
    const Case cases[] = {
        {"compression 4", bmpFile(24, 4, 1, 1, {}, {0, 0, 0, 0}), "loading x.bmp: compression 4 mode not supported"},
        {"run-length 8 with 24 bits", bmpFile(24, 1, 1, 1, {}, {0, 1}),
         "loading x.bmp: compression 1 mode not supported"},
        {"truncated rows", truncated, "loading x.bmp: read error"},
        {"hostile size", bmpFile(32, 0, 0x7FFFFFFF, 2, {}, {1, 2, 3, 4}), "loading x.bmp: corrupt BMP header"},
        {"hostile run-length size", bmpFile(8, 1, 16000, 16000, PALETTE, {0, 1}), "loading x.bmp: read error"},
        {"corrupt mask count", bmpFile(16, 3, 1, 1, masks({0xF800, 0x07E0}), {0, 0, 0, 0}),
         "loading x.bmp: corrupt BMP header"},
        {"7 bits", bmpFile(7, 0, 1, 1, {}, {0, 0, 0, 0}), "loading x.bmp: invalid BMP BPP - 7"},
    };
    boost::intrusive_ptr<IImageLoader> loader(createBMPImageLoader());
    for (const Case& c : cases) {
        // A new logger for each case, so the first message belongs to this file.
        tesseltest::RecordingLogger log;
        STextureDesc desc;
        // The header call must already fail when only the pixel data is short, not just when a
        // header field is wrong.
        EXPECT_FALSE(loader->loadHeader(memoryFile(c.file).get(), desc)) << c.what;
        // Reading the front of an empty list is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(log.messages.empty()) << c.what;
        EXPECT_EQ(log.messages.front().text, c.message) << c.what;
        EXPECT_FALSE(loader->loadImage(memoryFile(c.file).get())) << c.what;
    }
}

// The signature is the two letters in the order "BM". The name test finds the extension anywhere
// in the name, and takes it in all capitals or all small letters but not mixed.
TEST(BMPImage, FoundBySignatureOrName)
{
    boost::intrusive_ptr<IImageLoader> loader(createBMPImageLoader());
    EXPECT_TRUE(loader->isALoadableFileFormat(memoryFile(bmpFile(24, 0, 1, 1, {}, {0, 0, 0, 0})).get()));
    EXPECT_FALSE(loader->isALoadableFileFormat(memoryFile("MB").get()));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.BMP"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.bmp.old"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.Bmp"));
}

}  // namespace bmp_image_test
