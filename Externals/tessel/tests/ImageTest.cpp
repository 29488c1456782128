/*
 * Checks the image class byte for byte: its level buffers, who owns its memory, and how it
 * converts, fills, copies and scales pixels. One helper builds an image from given bytes without
 * further levels and another returns an image's main buffer, so that expected results can be
 * written out in full. Further levels are read through their own pointer list, which starts at
 * level 1. The last test captures the screen through a driver whose read-back writes coordinates
 * in place of colours, so each captured pixel tells where it came from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "RenderTargetTestDriver.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {
namespace {

using Bytes = std::vector<u8>;
using core::dimension2du;
using core::recti;
using core::vector2di;

boost::intrusive_ptr<CImage> makeImage(u32 format, u32 width, u32 height, const Bytes& pixels)
{
    // A copy of exactly these bytes, with no further levels.
    Bytes copy = pixels;
    // The vector is gone once this returns, so the image must hold bytes of its own by then.
    return boost::intrusive_ptr<CImage>(
        new CImage(format, dimension2du(width, height), copy.data(), static_cast<u32>(copy.size()), 0, false, true));
}

Bytes bytesOf(const CImage& image)
{
    // For an image made with separate level buffers the data size covers level 0 alone, so its
    // further levels are not in the result.
    return Bytes(image.getData(), image.getData() + image.getDataSize());
}

TEST(Image, LevelBuffersOfAMipmappedImage)
{
    CImage image(EPF_R8G8B8A8, dimension2du(4, 4), true);
    EXPECT_EQ(image.getPitch(), 16u);
    EXPECT_EQ(image.getDataSize(), 64u);
    // The count leaves out the image itself: 4 x 4 has the further levels 2 x 2 and 1 x 1.
    ASSERT_EQ(image.getMipLevelCount(), 2u);
    EXPECT_TRUE(image.hasMipmaps());
    // Until written, level k holds 15 x (k - 1) in every byte.
    EXPECT_EQ(Bytes(image.getMipLevels()[0], image.getMipLevels()[0] + 16), Bytes(16, 0));
    EXPECT_EQ(Bytes(image.getMipLevels()[1], image.getMipLevels()[1] + 4), Bytes(4, 15));
    // The pointer list ends with a null entry after the last level.
    EXPECT_EQ(image.getMipLevels()[2], nullptr);

    // The longer side decides: 256 halves eight times before it reaches 1.
    EXPECT_EQ(CImage(EPF_L8, dimension2du(256, 64), true).getMipLevelCount(), 8u);
    EXPECT_EQ(CImage(EPF_L8, dimension2du(1, 1), true).getMipLevelCount(), 0u);
    // A zero side gives no levels (and no endless count).
    EXPECT_EQ(CImage(EPF_L8, dimension2du(0, 4), true).getMipLevelCount(), 0u);
    EXPECT_EQ(CImage(EPF_L8, dimension2du(8, 0), true).getMipLevelCount(), 0u);

    // Here level 0 would be the image itself. Sides stop at 1, however high the level, but a side
    // of zero stays zero.
    EXPECT_EQ(image.getMipLevelSize(1), dimension2du(2, 2));
    EXPECT_EQ(image.getMipLevelSize(9), dimension2du(1, 1));
    EXPECT_EQ(CImage(EPF_L8, dimension2du(0, 4)).getMipLevelSize(1), dimension2du(0, 2));
}

TEST(Image, ImagesOverCallerData)
{
    // The image takes this array over and frees it at the end of the block, so the test must not
    // delete it.
    u8* adopted = new u8[8]{1, 2, 3, 4, 5, 6, 7, 8};
    {
        CImage owner(EPF_R8G8B8A8, dimension2du(2, 1), adopted, true, true);
        EXPECT_EQ(owner.getData(), adopted);
        EXPECT_TRUE(owner.ownsData());
    }
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first flag makes the image use the caller's memory, the second hands over ownership.
    // Here the vector keeps its bytes and has to outlive the image; with the first flag off, the
    // image makes a copy.
    CImage borrowed(EPF_R8G8B8A8, dimension2du(2, 1), pixels.data(), true, false);
    EXPECT_EQ(borrowed.getData(), pixels.data());
    CImage copy(EPF_R8G8B8A8, dimension2du(2, 1), pixels.data(), false, false);
    EXPECT_NE(copy.getData(), pixels.data());
    EXPECT_EQ(bytesOf(copy), pixels);
}

TEST(Image, ALevelChainInOneBlockKeepsTheLevelsThatFit)
{
    // 4 x 4 R8G8B8A8: levels of 64, 16 and 4 bytes back to back.
    Bytes block(84);
    for (u32 i = 0; i < block.size(); ++i) {
        block[i] = static_cast<u8>(i);
    }
    struct ChainCase {
        u32 dataSize;
        u32 levelCount;
        u32 kept;
    };
    // All 84 bytes hold both levels, and asking for 9 gives no more than exist. 80 bytes end after
    // level 1 (64 + 16), and 70 cut level 1 short, so none is kept. The data size stays as passed
    // even when its tail belongs to no level.
    const ChainCase cases[] = {{84, 2, 2}, {84, 9, 2}, {80, 2, 1}, {70, 2, 0}, {84, 0, 0}};
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataSize << " bytes, " << c.levelCount << " levels");
        CImage image(EPF_R8G8B8A8, dimension2du(4, 4), block.data(), c.dataSize, c.levelCount, false, true);
        EXPECT_EQ(image.getDataSize(), c.dataSize);
        EXPECT_EQ(image.getMipLevelCount(), c.kept);
        EXPECT_EQ(image.hasMipmaps(), c.kept != 0);
        if (c.kept > 0) {
            EXPECT_EQ(image.getMipLevels()[0], image.getData() + 64);
            // Each byte holds its own offset, so a level that starts at byte 64 begins with the
            // value 64.
            EXPECT_EQ(image.getMipLevels()[0][0], 64);
            EXPECT_EQ(image.getMipLevels()[c.kept], nullptr);
        }
        if (c.kept > 1) {
            EXPECT_EQ(image.getMipLevels()[1], image.getData() + 80);
        }
    }
}

TEST(Image, ConvertedCopies)
{
    auto source = makeImage(EPF_R8G8B8A8, 2, 1, {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF});
    CImage packed(EPF_R5G6B5, *source);
    EXPECT_EQ(packed.getPixelFormat(), static_cast<u32>(EPF_R5G6B5));
    // Full red is 0xF800 and full green 0x07E0, each stored low byte first.
    EXPECT_EQ(bytesOf(packed), (Bytes{0x00, 0xF8, 0xE0, 0x07}));

    // A constructor cannot return a failure, so a format that cannot be converted to leaves an
    // empty image of unknown format.
    CImage refused(EPF_COMPRESSED_RGB8_ETC, *source);
    EXPECT_EQ(refused.getPixelFormat(), static_cast<u32>(EPF_UNKNOWN));
    EXPECT_EQ(refused.getData(), nullptr);
    EXPECT_EQ(refused.getWidth(), 0u);
    EXPECT_EQ(refused.getDataSize(), 0u);
    EXPECT_FALSE(refused.ownsData());
}

TEST(Image, GetPixelByFormat)
{
    struct PixelCase {
        u32 format;
        Bytes pixel;
        SColor colour;
    };
    // Colours are written alpha first. Narrow channels widen to the full range: 0x0400 is green 32
    // of 63 and gives 130, not 128. In A1R5G5B5 the top bit is alpha, so 0x7FFF is white with
    // alpha 0. L8 is not read as a colour and gives 0 whatever the byte.
    const PixelCase cases[] = {
        {EPF_R5G6B5, {0xE0, 0x07}, SColor(255, 0, 255, 0)},
        {EPF_R5G6B5, {0x00, 0x04}, SColor(255, 0, 130, 0)},
        {EPF_A1R5G5B5, {0xFF, 0xFF}, SColor(255, 255, 255, 255)},
        {EPF_A1R5G5B5, {0xFF, 0x7F}, SColor(0, 255, 255, 255)},
        {EPF_A8, {0x42}, SColor(0x42, 0, 0, 0)},
        {EPF_R8G8B8, {1, 2, 3}, SColor(255, 1, 2, 3)},
        {EPF_A8R8G8B8, {4, 1, 2, 3}, SColor(4, 1, 2, 3)},
        {EPF_B8G8R8A8, {3, 2, 1, 4}, SColor(4, 1, 2, 3)},
        {EPF_R8G8B8A8, {1, 2, 3, 4}, SColor(4, 1, 2, 3)},
        {EPF_L8, {0x42}, SColor(0)},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(getPixelFormatName(c.format));
        auto image = makeImage(c.format, 1, 1, c.pixel);
        EXPECT_EQ(image->getPixel(0, 0), c.colour);
        // A position just past the right or lower edge gives 0 and reads no memory.
        EXPECT_EQ(image->getPixel(1, 0), SColor(0));
        EXPECT_EQ(image->getPixel(0, 1), SColor(0));
    }
}

TEST(Image, FillWritesWholeWords)
{
    // 3 x 1 R5G6B5 is 6 bytes: one word, so pixel 2 keeps its value.
    auto packed = makeImage(EPF_R5G6B5, 3, 1, {1, 1, 1, 1, 1, 1});
    packed->fill(SColor(255, 0, 255, 0));
    EXPECT_EQ(bytesOf(*packed), (Bytes{0xE0, 0x07, 0xE0, 0x07, 1, 1}));

    auto alpha = makeImage(EPF_A1R5G5B5, 2, 1, {0, 0, 0, 0});
    alpha->fill(SColor(200, 255, 0, 0));
    // Alpha 200 becomes the single top bit and red fills the five below it: 0x8000 + 0x7C00 =
    // 0xFC00, low byte first.
    EXPECT_EQ(bytesOf(*alpha), (Bytes{0x00, 0xFC, 0x00, 0xFC}));

    auto argb = makeImage(EPF_A8R8G8B8, 1, 1, {0, 0, 0, 0});
    argb->fill(SColor(4, 1, 2, 3));
    EXPECT_EQ(bytesOf(*argb), (Bytes{4, 1, 2, 3}));

    // Filling does not support L8, so the pixels keep their 9.
    auto luminance = makeImage(EPF_L8, 4, 1, {9, 9, 9, 9});
    luminance->fill(SColor(4, 1, 2, 3));
    EXPECT_EQ(bytesOf(*luminance), (Bytes{9, 9, 9, 9}));
}

TEST(Image, CopyToClipsOnEverySide)
{
    // 4 x 2 L8 source, values 10 y + x.
    auto source = makeImage(EPF_L8, 4, 2, {0, 1, 2, 3, 10, 11, 12, 13});
    struct CopyCase {
        vector2di position;
        bool withClip;
        recti clip;
        Bytes out;  // the 4 x 2 L8 target, from all 0xEE
    };
    // No source pixel has this value, so each target pixel left alone can be told apart.
    const u8 e = 0xEE;
    // The position is where the source's upper left corner lands. At (2, 1) the first source row
    // falls on the target's last row, with room for columns 0 and 1 alone. The clip rectangle
    // excludes its right and lower edges: (0, 0, 3, 1) admits columns 0 to 2 of row 0. Positions
    // past the right or lower edge copy nothing.
    const CopyCase cases[] = {
        {{0, 0}, false, {}, {0, 1, 2, 3, 10, 11, 12, 13}},
        // Left of the target: the source from column 3 on, at column 0.
        {{-3, 0}, false, {}, {3, e, e, e, 13, e, e, e}},
        {{2, 1}, false, {}, {e, e, e, e, e, e, 0, 1}},
        {{1, 0}, true, recti(0, 0, 3, 1), {e, 0, 1, e, e, e, e, e}},
        {{4, 0}, false, {}, {e, e, e, e, e, e, e, e}},
        {{0, 5}, false, {}, {e, e, e, e, e, e, e, e}},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.X << "," << c.position.Y);
        auto target = makeImage(EPF_L8, 4, 2, Bytes(8, e));
        source->copyTo(target.get(), c.position, recti(0, 0, 4, 2), c.withClip ? &c.clip : nullptr);
        EXPECT_EQ(bytesOf(*target), c.out);
    }

    // Into a level of the target, converting; a level it lacks gets nothing.
    CImage levels(EPF_R8G8B8A8, dimension2du(4, 4), true);
    // The last argument picks level 1, the first buffer in the list. Luminance 10 becomes 10, 10,
    // 10 with alpha 255.
    source->copyTo(&levels, vector2di(0, 0), recti(0, 0, 2, 2), nullptr, 1);
    EXPECT_EQ(Bytes(levels.getMipLevels()[0], levels.getMipLevels()[0] + 16),
              (Bytes{0, 0, 0, 255, 1, 1, 1, 255, 10, 10, 10, 255, 11, 11, 11, 255}));
    source->copyTo(&levels, vector2di(0, 0), 3);
    // Level 2 still has the 15s it started with, as the copy to level 3 went nowhere.
    EXPECT_EQ(Bytes(levels.getMipLevels()[1], levels.getMipLevels()[1] + 4), Bytes(4, 15));
}

TEST(Image, PVRTCCopiesMoveTwiddledBlocks)
{
    // 16 x 16 PVRTC 4 bpp: 4 x 4 blocks of 8 bytes, each filled with its
    // own twiddled position.
    Bytes blocks(128);
    for (u32 i = 0; i < blocks.size(); ++i) {
        blocks[i] = static_cast<u8>(i / 8);
    }
    auto source = makeImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 16, 16, blocks);
    auto target = makeImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 16, 16, Bytes(128, 0xEE));
    // Pixels (5, 5) to (7, 7) widen to block (1, 1), which lands on block
    // (2, 0) of the target: twiddled 3 to twiddled 8.
    source->copyTo(target.get(), vector2di(9, 2), recti(5, 5, 7, 7), nullptr);
    // The twiddled position interleaves the bits of column and row, the column's above the row's:
    // (1, 1) is binary 11, or 3, and (2, 0) is binary 1000, or 8. Position (9, 2) lies in block
    // (2, 0), as 9 / 4 = 2 and 2 / 4 = 0.
    Bytes expected(128, 0xEE);
    std::memset(&expected[8 * 8], 3, 8);
    EXPECT_EQ(bytesOf(*target), expected);

    // Compressed blocks are not decoded for a target of another format, so it stays as it was.
    auto other = makeImage(EPF_R8G8B8A8, 16, 16, Bytes(1024, 0xEE));
    source->copyTo(other.get());
    EXPECT_EQ(bytesOf(*other), Bytes(1024, 0xEE));
}

// Expected values come from tests/models/pixel_rules.py.
TEST(Image, AreaAveragingScaler)
{
    struct ScaleCase {
        u32 width;
        u32 height;
        Bytes pixels;
        u32 targetWidth;
        u32 targetHeight;
        Bytes scaled;
    };
    // Results are cut off, not rounded: 200 and 255 average to 227.5 and give 227. From three
    // pixels to two, each target pixel covers one and a half: (0 + 100 / 2) / 1.5 gives 33.
    const Bytes row = {0, 1, 2, 3, 100, 101, 102, 103, 200, 201, 202, 203, 255, 254, 253, 252};
    Bytes grid;
    for (u32 y = 0; y < 3; ++y) {
        for (u32 x = 0; x < 5; ++x) {
            // The third channel changes by column alone and the fourth by row alone, so weights
            // applied along the wrong axis would show.
            grid.push_back(static_cast<u8>((x * 37 + y * 11) & 255));
            grid.push_back(static_cast<u8>((x * 5 + y * 71) & 255));
            grid.push_back(static_cast<u8>((x * 13) & 255));
            grid.push_back(static_cast<u8>((y * 29) & 255));
        }
    }
    const ScaleCase cases[] = {
        {4, 1, row, 2, 1, {50, 51, 52, 53, 227, 227, 227, 227}},
        {3, 1, Bytes(row.begin(), row.begin() + 12), 2, 1, {33, 34, 35, 36, 166, 167, 168, 169}},
        {5, 3, grid, 2, 2, {33, 27, 10, 9, 122, 39, 41, 9, 47, 122, 10, 48, 136, 134, 41, 48}},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto source = makeImage(EPF_R8G8B8A8, c.width, c.height, c.pixels);
        CImage target(EPF_R8G8B8A8, dimension2du(c.targetWidth, c.targetHeight));
        source->copyToScaled(&target);
        EXPECT_EQ(bytesOf(target), c.scaled);
    }

    // Upscaling: row 1 of 5 x 3 to 7 x 4, first three pixels.
    auto source = makeImage(EPF_R8G8B8A8, 5, 3, grid);
    CImage large(EPF_R8G8B8A8, dimension2du(7, 4));
    source->copyToScaled(&large);
    // A row of the target is 7 x 4 = 28 bytes. Target row 1 spans source rows 0.75 to 1.5, one
    // third row 0 and two thirds row 1, so its alpha is 29 x 2 / 3, cut off to 19.
    EXPECT_EQ(Bytes(large.getData() + 28, large.getData() + 40), (Bytes{7, 47, 0, 19, 29, 50, 7, 19, 51, 53, 15, 19}));

    // Other target orders through the permutation, other formats through a
    // temporary; equal sizes copy.
    auto wide = makeImage(EPF_R8G8B8A8, 4, 1, row);
    CImage swapped(EPF_B8G8R8A8, dimension2du(2, 1));
    wide->copyToScaled(&swapped);
    EXPECT_EQ(bytesOf(swapped), (Bytes{52, 51, 50, 53, 227, 227, 227, 227}));
    CImage packed(EPF_R5G6B5, dimension2du(2, 1));
    wide->copyToScaled(&packed);
    // 50, 51, 52 shrink to 6, 12, 6, which pack to 0x3186 and are stored low byte first.
    EXPECT_EQ(bytesOf(packed), (Bytes{0x86, 0x31, 0x1C, 0xE7}));
    CImage same(EPF_R8G8B8A8, dimension2du(4, 1));
    wide->copyToScaled(&same);
    EXPECT_EQ(bytesOf(same), row);
}

// A driver whose read-back writes each pixel's column and row.
class PatternDriver : public tesseltest::RenderTargetTestDriver {
protected:
    bool readPixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, u32 rotation,
                    void* destination) override
    {
        // The base class goes first because the pitch and rotation that the test inspects are not
        // recorded here. Whatever it leaves in the buffer is then overwritten, and its result is
        // ignored in favour of the one returned below.
        RenderTargetTestDriver::readPixels(rect, pixelFormat, pitch, rowOrder, rotation, destination);
        for (s32 y = 0; y < rect.getHeight(); ++y) {
            for (s32 x = 0; x < rect.getWidth(); ++x) {
                // Rows are found through the pitch passed in, and four bytes per pixel are assumed
                // whatever the format asked for.
                u8* pixel = static_cast<u8*>(destination) + y * pitch + x * 4;
                // The corner is added, so the colour holds the position in the whole target, not
                // in the rectangle.
                pixel[0] = static_cast<u8>(rect.UpperLeftCorner.X + x);
                pixel[1] = static_cast<u8>(rect.UpperLeftCorner.Y + y);
                pixel[2] = 0;
                pixel[3] = 255;
            }
        }
        return readResult;
    }
};

TEST(Image, CaptureScreenReadsTheRectangleOrTheWholeTarget)
{
    PatternDriver driver;
    boost::intrusive_ptr<CScreenRenderTarget> window(new CScreenRenderTarget(&driver, core::dimension2di(8, 4)));
    driver.pushRenderTarget(window);

    // The right and lower edges are excluded: 5 - 2 = 3 columns and 3 - 1 = 2 rows, at 3 x 4 = 12
    // bytes a row.
    boost::intrusive_ptr<CImage> part = driver.captureScreen(recti(2, 1, 5, 3));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->getPixelFormat(), static_cast<u32>(EPF_R8G8B8A8));
    EXPECT_EQ(part->getDimension(), dimension2du(3, 2));
    EXPECT_EQ(driver.lastPitch, 12u);
    EXPECT_EQ(driver.lastRotation, 1u) << "rotation 0 undoes the window's orientation";
    EXPECT_EQ(part->getPixel(0, 0), SColor(255, 2, 1, 0));
    // Pixel (2, 1) of the part is column 2 + 2 = 4 and row 1 + 1 = 2 of the window.
    EXPECT_EQ(part->getPixel(2, 1), SColor(255, 4, 2, 0));

    // An empty rectangle stands for the whole target.
    boost::intrusive_ptr<CImage> whole = driver.captureScreen(recti());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getDimension(), dimension2du(8, 4));
    EXPECT_EQ(whole->getPixel(7, 3), SColor(255, 7, 3, 0));
    EXPECT_TRUE(driver.captureScreen(recti(5, 5, 2, 2))) << "an inverted rectangle is empty too";

    // The setting stays on the driver, so this check comes last. The rectangle itself is valid;
    // the null image comes from the failed read.
    driver.readResult = false;
    EXPECT_FALSE(driver.captureScreen(recti(0, 0, 2, 2)));
}

}  // namespace
}  // namespace tessel::video
