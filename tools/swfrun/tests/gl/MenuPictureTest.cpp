#include <gtest/gtest.h>

#include <string>

#include "../ShellQuote.h"
#include "zktest/Picture.h"
#include "zktest/RunProgram.h"
#include "zktest/SystemFont.h"
#include "zktest/TempFolder.h"

namespace {

using swfruntest::quoted;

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
                                 " --font Sans=" + quoted(zktest::SystemFont("DejaVuSans.ttf")) + " " + quoted(swf));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    zktest::Picture ours;
    zktest::Picture kept;
    ASSERT_TRUE(zktest::ReadPng(png, ours));
    ASSERT_TRUE(zktest::ReadPng(sources + "/tests/gl/menu_reference.png", kept));
    ASSERT_EQ(ours.width, kept.width);
    ASSERT_EQ(ours.height, kept.height);
    const size_t count = size_t(ours.width) * size_t(ours.height);
    const size_t close = size_t(zktest::CountPixels(ours, [&](const uint8_t* pixel) {
        const size_t i = size_t(pixel - ours.rgba.data());
        return !zktest::ChannelsDiffer(pixel, kept.rgba.data() + i, 24);
    }));
    EXPECT_GE(close * 100, count * 99) << (count - close) << " pixels differ";
}

}  // namespace
