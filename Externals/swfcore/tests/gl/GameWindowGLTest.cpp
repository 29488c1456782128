/*
 * Runs a movie in a real window and checks that the script call Device.setWindowSize changes the
 * window's size and nothing else. The movie only exposes that one static method, and the test
 * calls it through the player with a list of sizes. After each call the size is read from the X
 * server and again from the platform object, while the position and the current context are
 * compared with values taken before the first call.
 */
#include <gtest/gtest.h>

#include "../FlashFXTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "zkf/app/Platform.h"
#include "zktest/XWindows.h"

namespace gamewindowgltest {

using swfcore::ASValue;

class GameWindowGL : public swftest::EngineWindowTest<> {
protected:
    GameWindowGL() : EngineWindowTest(64, "swfcore_game_window_gl") {}
};

// "Device.setWindowSize" of a movie resizes the main window's drawing
// area, as the X server reports it from outside, keeping its top-left
// corner and its OpenGL context; a size below 1 changes nothing.
TEST_F(GameWindowGL, SetWindowSizeResizesTheClientAreaInPlace)
{
    host.files["ui/device.swf"] =
        swftest::build_movie_bytes(swftest::extension_movie_json({{"zkuic.extensions", "Device", {"setWindowSize"}}}));
    swfcore::FlashFX fx;
    ASSERT_TRUE(fx.load("ui/device.swf"));
    fx.update(100);
    const zkf::NativeHandles& handles = app->GetNativeHandles();
    void* context = app->GetPlatform()->GetCurrentContext();
    ASSERT_NE(context, nullptr);
    int x0 = 0;
    int y0 = 0;
    ASSERT_TRUE(zktest::WindowScreenPosition(handles, x0, y0));
    // The rows run in order on one window, so a refused row expects the size the last accepted row
    // left. {0, 300} follows 800 x 600 and must leave the height at 600 too, although 300 alone is
    // in range. {1, 1} is the smallest size accepted.
    const struct {
        int width;
        int height;
        int expectedWidth;
        int expectedHeight;
    } cases[] = {
        {800, 600, 800, 600}, {0, 300, 800, 600}, {320, -1, 800, 600}, {320, 240, 320, 240}, {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ASValue result = swftest::call_static(*fx.getPlayer(), "zkuic.extensions", "Device", "setWindowSize",
                                                    {ASValue(c.width), ASValue(c.height)});
        EXPECT_TRUE(result.isUndefined());
        int width = 0;
        int height = 0;
        ASSERT_TRUE(zktest::WindowClientSize(handles, width, height));
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        int x = 0;
        int y = 0;
        ASSERT_TRUE(zktest::WindowScreenPosition(handles, x, y));
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0);
        int32_t rawWidth = 0;
        int32_t rawHeight = 0;
        app->GetPlatform()->GetRawWindowSize(rawWidth, rawHeight, 0);
        EXPECT_EQ(rawWidth, c.expectedWidth);
        EXPECT_EQ(rawHeight, c.expectedHeight);
        EXPECT_EQ(app->GetPlatform()->GetCurrentContext(), context);
    }
}

}  // namespace gamewindowgltest
