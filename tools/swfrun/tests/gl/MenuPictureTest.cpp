#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../ShellQuote.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using swfruntest::quoted;

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

bool read_rgba(const std::string& path, Rgba& out)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

// The sample menu (a title, two labelled buttons and a bordered input
// field, all edit text in DejaVu Sans) drawn by swfrun matches the picture
// kept beside this test: at least 99% of the pixels within 24/255.
TEST(SwfRunMenu, TheSampleMenuMatchesItsPicture)
{
    zktest::TempFolder folder{"swfrun_menu"};
    const std::string swf = folder / "menu.swf";
    const std::string png = folder / "menu.png";
    const std::string sources = SWFRUN_SOURCE_DIR;
    zktest::CommandOutcome outcome =
        zktest::RunCommand(quoted(SWF_BUILD_PROGRAM) + " " + quoted(sources + "/../menu.json") + " " + quoted(swf));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    outcome = zktest::RunCommand(quoted(SWFRUN_PROGRAM) + " --render " + quoted(png) +
                                 " --font Sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf " + quoted(swf));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    Rgba ours;
    Rgba kept;
    ASSERT_TRUE(read_rgba(png, ours));
    ASSERT_TRUE(read_rgba(sources + "/tests/gl/menu_reference.png", kept));
    ASSERT_EQ(ours.width, kept.width);
    ASSERT_EQ(ours.height, kept.height);
    size_t close = 0;
    const size_t count = size_t(ours.width) * size_t(ours.height);
    for (size_t i = 0; i < count; ++i) {
        bool same = true;
        for (int k = 0; k < 3; ++k) {
            same = same && std::abs(int(ours.pixels[i * 4 + k]) - int(kept.pixels[i * 4 + k])) <= 24;
        }
        close += same ? 1 : 0;
    }
    EXPECT_GE(close * 100, count * 99) << (count - close) << " pixels differ";
}

}  // namespace
