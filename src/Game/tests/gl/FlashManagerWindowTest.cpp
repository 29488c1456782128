#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/FlashManager.h"
#include "GameWindowDevice.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "tessel/IDevice.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"

namespace flashmanagerwindowtest {

constexpr int kSide = 128;

// A 100 x 100 stage with a green square over its top-left quarter.
constexpr const char* kMovie = R"({
  "version": 8, "width": 100, "height": 100, "rate": 10, "as3": false,
  "tags": [
    {"type": "shape", "code": 22, "id": 10, "fills": [{"color": [0, 255, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[50, 0], [50, 50], [0, 50], [0, 0]]}]},
    {"type": "place", "depth": 1, "id": 10, "name": "square"},
    {"type": "frame"}
  ]
})";

class FlashManagerWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        std::ofstream(folder / "square.json") << kMovie;
        ASSERT_EQ(zktest::RunProgram({SWF_BUILD_PROGRAM, "square.json", "square.swf"}, folder.Path()), 0);
        const std::vector<uint8_t> effects =
            bdae::writePackage(bdae::buildResource(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)));
        std::ofstream(folder / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(effects.data()), std::streamsize(effects.size()));
        // The engine's file system and the player's effects read from here.
        ASSERT_TRUE(window.Open(folder.Path(), kSide, kSide));
        manager = std::make_unique<FlashManager>();
        manager->Init(window.device, nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        window.Close();
    }

    // Clears to blue, draws the movies and reads the window back (RGBA rows,
    // top row first).
    std::vector<uint8_t> DrawFrame()
    {
        return window.DrawFrame(
            tessel::video::SColor(255, 0, 0, 255), [&] { manager->Render(); }, 4);
    }
    static bool Near(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b)
    {
        const uint8_t* p = pixels.data() + (size_t(y) * kSide + size_t(x)) * 4;
        return std::abs(p[0] - r) <= 8 && std::abs(p[1] - g) <= 8 && std::abs(p[2] - b) <= 8;
    }

    zktest::TempFolder folder{"flash_manager_window"};
    gamewindowtest::GameWindowDevice window;
    std::unique_ptr<FlashManager> manager;
};

// The stage is stretched over the window: the square fills the top-left
// quarter of the window, the rest keeps the clear colour.
TEST_F(FlashManagerWindowTest, ALoadedMovieIsDrawnOverTheClearedWindow)
{
    ASSERT_TRUE(manager->LoadMovie("square.swf", 1, 0));
    manager->Update(16);
    const std::vector<uint8_t> pixels = DrawFrame();
    ASSERT_EQ(pixels.size(), size_t(kSide) * kSide * 4);
    EXPECT_TRUE(Near(pixels, 16, 16, 0, 255, 0));
    EXPECT_TRUE(Near(pixels, 60, 60, 0, 255, 0));
    EXPECT_TRUE(Near(pixels, 100, 100, 0, 0, 255));
    EXPECT_TRUE(Near(pixels, 100, 16, 0, 0, 255));
}

// A hidden movie, a hidden clip and a movie that could not be read (kept
// all the same, empty) draw nothing.
TEST_F(FlashManagerWindowTest, HiddenAndUnreadableMoviesDrawNothing)
{
    ASSERT_NE(manager->LoadMovie("missing.swf", 1, 0), nullptr);
    EXPECT_EQ(manager->GetMovie("missing.swf")->getRoot(), nullptr);
    ASSERT_TRUE(manager->LoadMovie("square.swf", 1, 0));
    manager->HideMovie("square.swf");
    std::vector<uint8_t> pixels = DrawFrame();
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(Near(pixels, 16, 16, 0, 0, 255));
    manager->ShowMovie("square.swf");
    manager->SetVisible("square.swf", "square", false);
    pixels = DrawFrame();
    EXPECT_TRUE(Near(pixels, 16, 16, 0, 0, 255));
    manager->SetVisible("square.swf", "square", true);
    pixels = DrawFrame();
    EXPECT_TRUE(Near(pixels, 16, 16, 0, 255, 0));
}

}  // namespace flashmanagerwindowtest
