#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../SwfTestSupport.h"
#include "bdae/SwfcoreEffects.h"
#include "bdae/Writer.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/CImage.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zktest/Picture.h"
#include "zktest/TempFolder.h"
#include "zktest/WindowApp.h"
#include "zktest/XWindows.h"

namespace swftest {

// The window, the engine on it, and the player library with the engine's
// handler over the effect file written from the repository's shaders; the
// library asks `Host` for files and prints.
template <class Host = RecordingHost>
class EngineWindowTest : public ::testing::Test {
protected:
    EngineWindowTest(int side, const std::string& folderPrefix) : canvas(side), folder(folderPrefix) {}

    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override { start(bdae::swfcoreEffects(SWFCORE_EFFECTS_DIR)); }
    void start(const bdae::Scene& effects)
    {
        const std::vector<uint8_t> bytes = bdae::writePackage(bdae::buildResource(effects));
        std::ofstream(folder / "swfcore_effects.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        previous = std::filesystem::current_path();
        // The engine's file system reads from the working folder.
        std::filesystem::current_path(folder.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        // A stencil buffer, as the player's masks need.
        zktest::WindowSettings window;
        window.size = canvas;
        window.stencil = true;
        app = std::make_unique<zktest::WindowApp>(window);
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        driver = dynamic_cast<tessel::video::CWin32GLDriver*>(device->getVideoDriver());
        ASSERT_NE(driver, nullptr);
        swfcore::InitParams params;
        params.driver = driver;
        params.host = &host;
        swfcore::init_library(params);
        handler = static_cast<swfcore::EngineRenderHandler*>(swfcore::get_render_handler());
        ASSERT_NE(handler, nullptr);
    }
    void TearDown() override
    {
        swfcore::shutdown_library();
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
        std::filesystem::current_path(previous);
    }

    // Starts a frame over the whole window, cleared to black.
    void beginFrame()
    {
        ASSERT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        handler->setPerspective(90, canvas, canvas);
        handler->beginDisplay(swfcore::RGBA(), 0, 0, canvas, canvas, 0, canvas, 0, canvas);
    }

    // Ends the frame and reads the window back.
    zktest::Picture endFrame()
    {
        handler->endDisplay();
        return readBack();
    }

    // Draws the whole movie of `fx` over a black window and reads it back.
    zktest::Picture showMovie(swfcore::RenderFX& fx)
    {
        EXPECT_TRUE(driver->beginScene());
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        fx.getRoot()->display();
        return readBack();
    }

    // Reads the window back and ends the scene; a black picture, and a
    // failure, when the driver captured nothing.
    zktest::Picture readBack()
    {
        boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
        driver->endScene();
        zktest::Picture out(canvas, canvas, 0, 0, 0);
        if (!image) {
            ADD_FAILURE() << "no capture";
            return out;
        }
        for (int y = 0; y < canvas; ++y) {
            const uint8_t* row = image->getData() + size_t(y) * image->getPitch();
            std::copy(row, row + canvas * 4, out.at(0, y));
        }
        return out;
    }

    // The whole window in stage pixels.
    swfcore::Rect canvasRect() const
    {
        swfcore::Rect r;
        r.xMax = float(canvas);
        r.yMax = float(canvas);
        return r;
    }

    const int canvas;
    zktest::TempFolder folder;
    // The working folder before the test moved into `folder`.
    std::filesystem::path previous;
    char name[32] = "swfcore_gl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<zktest::WindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::CWin32GLDriver* driver = nullptr;
    Host host;
    swfcore::EngineRenderHandler* handler = nullptr;
};

// 0xRRGGBB of a window pixel.
inline uint32_t window_rgb(const zktest::Picture& picture, int x, int y)
{
    const uint8_t* p = picture.at(x, y);
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

// Every byte of two 0xAARRGGBB (or 0xRRGGBB) numbers within 8 of each other.
inline bool near_color(uint32_t got, uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(int((got >> shift) & 255) - int((expected >> shift) & 255)) > 8) {
            return false;
        }
    }
    return true;
}

}  // namespace swftest
