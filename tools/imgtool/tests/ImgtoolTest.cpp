#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// Debian's ImageMagick, the reference reader and writer of these checks (a
// stand-in of another name may come first in PATH).
constexpr const char* REFERENCE_CONVERT = "/usr/bin/convert";

// A 7x5 picture whose every pixel differs, with alpha from opaque to clear.
std::string SourcePixels()
{
    std::string pixels;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            pixels += static_cast<char>(x * 36 + 3);
            pixels += static_cast<char>(y * 60 + 7);
            pixels += static_cast<char>((x * 5 + y * 11) * 7);
            pixels += static_cast<char>(255 - (x + y * 7) * 7);
        }
    }
    return pixels;
}

// The largest difference between two pixel blocks; -1 when their sizes differ.
int PeakDifference(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return -1;
    }
    int peak = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]));
        peak = d > peak ? d : peak;
    }
    return peak;
}

class ImgtoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        folder.Write("src.rgba", SourcePixels());
    }

    bool HasReference() const { return zktest::RunProgram({REFERENCE_CONVERT, "-version"}, folder.Path()) == 0; }

    // ImageMagick's 8-bit RGBA decode of `name`, top row first. Without
    // -auto-orient it hands out a TGA's rows in stored order, whatever the
    // row order its header gives.
    std::string ReferencePixels(const std::string& name) const
    {
        const std::string out = name + ".ref.rgba";
        if (zktest::RunProgram({REFERENCE_CONVERT, name, "-auto-orient", "-depth", "8", "rgba:" + out},
                               folder.Path()) != 0) {
            return "(ImageMagick could not read " + name + ")";
        }
        return folder.Read(out);
    }

    // Our decode of `name`, through imgtool's PNG output (a name without
    // ".tga" in it: the TGA writer takes any such name).
    std::string OurPixels(const std::string& name) const
    {
        if (zktest::RunProgram({IMGTOOL_PROGRAM, "topng", name, "ours.png"}, folder.Path()) != 0) {
            return "(imgtool could not read " + name + ")";
        }
        return ReferencePixels("ours.png");
    }

    zktest::TempFolder folder{"imgtool"};
};

TEST_F(ImgtoolTest, DecodesWhatImageMagickWritesAsImageMagickReadsIt)
{
    if (!HasReference()) {
        GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh: imagemagick)";
    }
    const struct {
        const char* file;
        std::vector<std::string> options;
        // Largest difference allowed: BMP palettes expand into 5-bit fields,
        // and 16-bit samples keep their high byte where ImageMagick rounds.
        int peak;
    } cases[] = {
        {"rgba.tga", {}, 0},
        {"rle.tga", {"-compress", "RLE"}, 0},
        {"grey.tga", {"-alpha", "off", "-colorspace", "Gray"}, 0},
        {"rgb.bmp", {"-alpha", "off"}, 0},
        {"palette.bmp", {"-alpha", "off", "-colors", "16", "-type", "Palette"}, 7},
        {"rgba.png", {}, 0},
        {"rgba16.png", {"-depth", "16"}, 1},
        {"grey.png", {"-alpha", "off", "-colorspace", "Gray", "-define", "png:color-type=0"}, 0},
        {"palette.png", {"-alpha", "off", "-colors", "16", "-define", "png:color-type=3"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> command = {REFERENCE_CONVERT, "-size", "7x5", "-depth", "8", "rgba:src.rgba"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        command.push_back(std::string(c.file).find(".bmp") != std::string::npos ? std::string("BMP3:") + c.file
                                                                                : c.file);
        ASSERT_EQ(zktest::RunProgram(command, folder.Path()), 0);
        const std::string expected = ReferencePixels(c.file);
        ASSERT_EQ(expected.size(), 7u * 5u * 4u) << expected;
        const int peak = PeakDifference(OurPixels(c.file), expected);
        EXPECT_GE(peak, 0);
        EXPECT_LE(peak, c.peak);
    }
}

TEST_F(ImgtoolTest, WritesFilesImageMagickReadsBack)
{
    if (!HasReference()) {
        GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps.sh: imagemagick)";
    }
    ASSERT_EQ(zktest::RunProgram({REFERENCE_CONVERT, "-size", "7x5", "-depth", "8", "rgba:src.rgba", "src.png"},
                                 folder.Path()),
              0);
    const std::string source = ReferencePixels("src.png");
    const struct {
        const char* file;
        const char* format;
        // Largest difference from the source: narrow formats lose bits.
        int sourcePeak;
    } cases[] = {
        {"rgba32.tga", "15", 0},   // 32-bit with 8 alpha bits
        {"rgb24.tga", "11", 255},  // 24-bit: alpha gone
        {"argb16.tga", "9", 255},  // 16-bit A1R5G5B5
        {"rgba.png", "15", 0},
        {"bgr.png", "12", 255},
        {"grey.png", "0", 255},
        {"grey16.png", "1", 255},
        // Uncompressed DDS: whole images are read back from S3TC files only.
        {"bgra.dds", "14", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(
            zktest::RunProgram({IMGTOOL_PROGRAM, "convert", "src.png", c.file, "--format", c.format}, folder.Path()),
            0);
        const std::string theirs = ReferencePixels(c.file);
        // ImageMagick widens 5-bit fields by scaling and narrows 16-bit
        // samples by rounding; we repeat bits and keep the high byte.
        const bool rounds = std::string(c.format) == "9" || std::string(c.format) == "1";
        if (std::string(c.file).find(".dds") == std::string::npos) {
            EXPECT_LE(PeakDifference(OurPixels(c.file), theirs), rounds ? 1 : 0);
        }
        const int peak = PeakDifference(theirs, source);
        EXPECT_GE(peak, 0);
        EXPECT_LE(peak, c.sourcePeak);
    }
}

TEST_F(ImgtoolTest, ReportsBadRequests)
{
    folder.Write("junk.png", std::string("\x89PNG\r\n\x1a\n broken", 16));
    folder.Write("src.tga", std::string(18, '\0'));
    const struct {
        std::string command;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "usage: imgtool"},
        {"topng missing.png out.png", 1, "imgtool: cannot open missing.png"},
        {"topng junk.png out.png", 1, "imgtool: no loader decodes junk.png"},
        {"convert junk.png out.png --quality 3", 2, "usage: imgtool"},
        {"convert junk.png out.png --format x", 2, "usage: imgtool"},
        {"info src.rgba", 1, "imgtool: no loader decodes src.rgba"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("cd '" + folder.Path() + "' && " + IMGTOOL_PROGRAM + " " + c.command);
        EXPECT_EQ(outcome.exitCode, c.status);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
    }
}

TEST_F(ImgtoolTest, ConvertsBetweenTheWritersAndDescribesFiles)
{
    folder.Write("src.tga", [] {
        // A 2x1 24-bit TGA: blue, then red (stored B, G, R).
        std::string bytes(18, '\0');
        bytes[2] = 2;
        bytes[12] = 2;
        bytes[14] = 1;
        bytes[16] = 24;
        bytes[17] = 0x20;
        return bytes + std::string("\xff\0\0\0\0\xff", 6);
    }());
    const struct {
        std::string command;
        const char* output;
    } cases[] = {
        {"info src.tga", "2x1 "},
        {"convert src.tga out.png && " IMGTOOL_PROGRAM " info out.png", "2x1 "},
        {"convert src.tga out.jpg --parameter 90 && " IMGTOOL_PROGRAM " info out.jpg", "2x1 "},
        {"convert src.tga out.png --format 9 && " IMGTOOL_PROGRAM " info out.png", "levels 1"},
        {"convert src.tga out.bmp", "imgtool: no writer for out.bmp"},
        {"convert src.tga out.png --format 19", "imgtool: cannot convert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("cd '" + folder.Path() + "' && " + IMGTOOL_PROGRAM + " " + c.command);
        EXPECT_NE(outcome.output.find(c.output), std::string::npos) << outcome.output;
    }
}

// The mip-level pictures: 13 files of 32 x 32, each with an 8-pixel border
// of its own colour (so that any level tiled from one shows that colour in
// its corner) and black digits inside it. ImageMagick reads them.
TEST_F(ImgtoolTest, WritesTheMipLevelTemplatePictures)
{
    if (!HasReference()) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    ASSERT_EQ(zktest::RunProgram({IMGTOOL_PROGRAM, "lod-templates", "tools"}, folder.Path()), 0);
    std::vector<std::string> colours;
    for (int n = 0; n <= 13; ++n) {
        SCOPED_TRACE(n);
        const std::string name = "tools/media/DirivarUveruz/LodTemplates/lod_" + std::to_string(n) + "_32x32.tga";
        if (n == 13) {
            EXPECT_EQ(folder.Read(name), "");
            break;
        }
        const std::string pixels = ReferencePixels(name);
        ASSERT_EQ(pixels.size(), 32u * 32u * 4u) << pixels;
        const std::string corner = pixels.substr(0, 4);
        EXPECT_EQ(corner[3], '\xff');
        EXPECT_EQ(std::find(colours.begin(), colours.end(), corner), colours.end()) << "colour repeated";
        colours.push_back(corner);
        int ink = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const std::string pixel = pixels.substr(static_cast<size_t>(y * 32 + x) * 4, 4);
                const bool border = x < 8 || y < 8 || x >= 24 || y >= 24;
                if (border) {
                    ASSERT_EQ(pixel, corner) << x << "," << y;
                } else if (pixel == std::string("\0\0\0\xff", 4)) {
                    ++ink;
                } else {
                    ASSERT_EQ(pixel, corner) << x << "," << y;
                }
            }
        }
        // The digits' strokes: "1" has the fewest cells (7 of 2 x 2 pixels).
        EXPECT_GE(ink, 7 * 4);
    }
    EXPECT_NE(zktest::RunProgram({IMGTOOL_PROGRAM, "lod-templates"}, folder.Path()), 0);
}

}  // namespace
