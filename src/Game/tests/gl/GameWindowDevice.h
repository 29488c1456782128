#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GameWindowApp.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/CImage.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"

namespace gamewindowtest {

// The framework's globals, a window of its own and the engine's device on
// it, working in the test's folder (the engine's file system and the
// player's effects read from there) from Open to Close, for the tests that
// draw the UI host's movies and read the window back.
struct GameWindowDevice {
    // Whether the window and its device started; says why not otherwise.
    bool Open(const std::filesystem::path& folder, int windowWidth, int windowHeight)
    {
        width = windowWidth;
        height = windowHeight;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<GameWindowApp>(width, height);
        if (!app->Prepare()) {
            ADD_FAILURE() << "the window did not open";
            return false;
        }
        device = tessel::createDevice(app.get());
        if (!device) {
            ADD_FAILURE() << "no device on the window";
            return false;
        }
        driver = device->getVideoDriver();
        return true;
    }
    // Takes the device, the window and the globals down in that order and
    // goes back to the folder Open found; what uses the device goes first.
    void Close()
    {
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
        if (!previous.empty()) {
            std::filesystem::current_path(previous);
        }
    }

    // Clears to `clear`, calls `draw` and reads the window back, top row
    // first: RGB pixels with `channels` 3, RGBA with 4.
    std::vector<uint8_t> DrawFrame(tessel::video::SColor clear, const std::function<void()>& draw, int channels) const
    {
        std::vector<uint8_t> pixels;
        if (!driver->beginScene()) {
            ADD_FAILURE() << "no scene";
            return pixels;
        }
        driver->setClearColor(clear);
        driver->clearBuffers(7);
        draw();
        boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
        driver->endScene();
        if (!image) {
            ADD_FAILURE() << "no capture";
            return pixels;
        }
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = image->getData() + size_t(y) * image->getPitch();
            for (int x = 0; x < width; ++x) {
                pixels.insert(pixels.end(), row + x * 4, row + x * 4 + channels);
            }
        }
        return pixels;
    }

    int width = 0;
    int height = 0;
    std::filesystem::path previous;
    char name[32] = "game_gl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<GameWindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::IVideoDriver* driver = nullptr;
};

}  // namespace gamewindowtest
