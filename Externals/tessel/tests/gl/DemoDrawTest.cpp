#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bdae/DefaultEffects.h"
#include "bdae/Writer.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#ifdef ZK_DEMO_PROGRAM

namespace {

// A binary PPM image as the demo writes it: RGB rows, top row first.
struct SCapture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;

    bool read(const std::string& bytes)
    {
        std::istringstream in(bytes);
        std::string magic;
        uint32_t maximum = 0;
        if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
            return false;
        }
        in.get();
        pixels = bytes.substr(static_cast<size_t>(in.tellg()));
        return pixels.size() == static_cast<size_t>(width) * height * 3;
    }
    // The pixel under normalised device coordinates (x, y).
    const uint8_t* at(float x, float y) const
    {
        const auto column = static_cast<uint32_t>((x + 1.0f) * 0.5f * static_cast<float>(width));
        const auto row = static_cast<uint32_t>((1.0f - y) * 0.5f * static_cast<float>(height));
        return reinterpret_cast<const uint8_t*>(pixels.data()) + (static_cast<size_t>(row) * width + column) * 3;
    }
};

// The demo's frame after a few frames on Mesa: the clear colour around a
// shaded cube on the left and a checkerboard quad on the right, texel for
// texel. The expected colours are the demo's own constants, written out.
TEST(DemoDrawTest, ThreeFramesShowTheShadedCubeAndTheTexturedQuad)
{
    zktest::TempFolder folder("demo_draw");
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("env -u DEVICE " ZK_DEMO_PROGRAM " -frames 3 -capture " + (folder / "frame.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 3 frames"), std::string::npos) << outcome.output;
    SCapture capture;
    ASSERT_TRUE(capture.read(folder.Read("frame.ppm"))) << outcome.output;

    // Corners keep the clear colour (0.2, 0.4, 0.8).
    for (const float corner : {-0.98f, 0.98f}) {
        const uint8_t* p = capture.at(corner, corner);
        EXPECT_EQ(p[0], 51);
        EXPECT_EQ(p[1], 102);
        EXPECT_EQ(p[2], 204);
    }
    // The quad spans x 0.2 to 0.8 and y -0.3 to 0.3 with 8 x 8 texels,
    // texel row 0 at the top; dark texels where x + y is even.
    int wrong = 0;
    for (int ty = 0; ty < 8; ++ty) {
        for (int tx = 0; tx < 8; ++tx) {
            const bool light = ((tx + ty) & 1) != 0;
            const uint8_t expected[3] = {static_cast<uint8_t>(light ? 250 : 20), static_cast<uint8_t>(light ? 240 : 30),
                                         static_cast<uint8_t>(light ? 20 : 200)};
            const uint8_t* p = capture.at(0.2f + 0.6f * (static_cast<float>(tx) + 0.5f) / 8.0f,
                                          0.3f - 0.6f * (static_cast<float>(ty) + 0.5f) / 8.0f);
            wrong += p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // The cube's centre is lit orange (0.9, 0.6, 0.3) scaled by its shading:
    // the channels keep their order and stay within the material's colour.
    const uint8_t* cube = capture.at(-0.5f, 0.0f);
    EXPECT_GT(cube[0], cube[1]);
    EXPECT_GT(cube[1], cube[2]);
    EXPECT_LE(cube[0], 230);
    EXPECT_GE(cube[0], 46);
}

#ifdef ZK_DEMO_ELEMENTS

// The pixel at (x, y) of the window, top row 0.
const uint8_t* pixelAt(const SCapture& capture, uint32_t x, uint32_t y)
{
    return reinterpret_cast<const uint8_t*>(capture.pixels.data()) + (static_cast<size_t>(y) * capture.width + x) * 3;
}

// Pixels of the rectangle (x1, y1)-(x2, y2) darker than `limit` in every
// channel.
int darkPixels(const SCapture& capture, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2, int limit)
{
    int count = 0;
    for (uint32_t y = y1; y < y2; ++y) {
        for (uint32_t x = x1; x < x2; ++x) {
            const uint8_t* p = pixelAt(capture, x, y);
            count += p[0] < limit && p[1] < limit && p[2] < limit ? 1 : 0;
        }
    }
    return count;
}

// The checked-in elements file over the demo's scene: its window at
// (20, 20)-(320, 220) with its title bar from (22, 22), the static text's
// black glyphs in (30, 50)-(310, 110) and the check mark at (119, 132), the
// centre of the checked box's square (110, 123)-(128, 141).
TEST(DemoDrawTest, TheElementsFileShowsItsWindowTextAndCheckMark)
{
    // The 2D drawer's effects, written by our own package writer.
    zktest::TempFolder folder("demo_gui");
    const std::vector<uint8_t> effects =
        bdae::writePackage(bdae::buildResource(bdae::defaultEffects(BDAE_EFFECTS_DIR)));
    folder.Write("DefaultEffects.bdae", std::string(effects.begin(), effects.end()));
    const zktest::CommandOutcome outcome = zktest::RunCommand(
        "env -u DEVICE " ZK_DEMO_PROGRAM " -gui " ZK_DEMO_ELEMENTS " -effects " + (folder / "DefaultEffects.bdae") +
        " -frames 3 -capture " + (folder / "frame.ppm") + " 2>&1");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: 3 frames"), std::string::npos) << outcome.output;
    SCapture capture;
    ASSERT_TRUE(capture.read(folder.Read("frame.ppm"))) << outcome.output;
    ASSERT_GE(capture.width, 320u);
    ASSERT_GE(capture.height, 220u);

    // The title bar's reddish title colour over the window's light body:
    // far less blue than the body just below the bar.
    const uint8_t* title = pixelAt(capture, 24, 24);
    const uint8_t* body = pixelAt(capture, 24, 45);
    EXPECT_LT(title[2] + 40, body[2]) << int(title[0]) << "," << int(title[1]) << "," << int(title[2]);
    // The text's glyphs, and nothing as dark just above the text.
    EXPECT_GT(darkPixels(capture, 30, 50, 310, 110, 40), 60) << outcome.output;
    EXPECT_EQ(darkPixels(capture, 30, 42, 310, 49, 40), 0);
    // The check mark in the box's whitish square.
    EXPECT_GT(darkPixels(capture, 111, 124, 127, 140, 60), 5);
}

TEST(DemoDrawTest, AGUIFileThatCannotBeReadEndsTheDemoWithAMessage)
{
    zktest::TempFolder folder("demo_gui_missing");
    const zktest::CommandOutcome outcome =
        zktest::RunCommand("env -u DEVICE " ZK_DEMO_PROGRAM " -gui " + (folder / "none.xml") + " -frames 3 2>&1");
    EXPECT_NE(outcome.exitCode, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("DemoApp: cannot load the GUI file"), std::string::npos) << outcome.output;
}

#endif

}  // namespace

#endif
