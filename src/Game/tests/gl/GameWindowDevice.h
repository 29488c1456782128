#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IDevice.h"
#include "tessel/video/CImage.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/RgbFrame.h"
#include "zktest/WindowApp.h"
#include "zktest/tessel/WindowDevice.h"

namespace gamewindowtest {

// The framework's globals, a window of its own and the engine's device on
// it, working in the test's folder (the engine's file system and the
// player's effects read from there) from Open to Close, for the tests that
// draw through the game and read the window back.
struct GameWindowDevice : zktest::tessel::WindowDevice {
    GameWindowDevice() = default;
    ~GameWindowDevice() { Close(); }

    // Whether the window and its device started; says why not otherwise.
    bool Open(const std::filesystem::path& folder, int windowWidth, int windowHeight)
    {
        width = windowWidth;
        height = windowHeight;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        zktest::WindowSettings settings;
        settings.size = width;
        settings.height = height;
        std::string error;
        if (!WindowDevice::Open(settings, "game_gl_tests", error)) {
            ADD_FAILURE() << error;
            return false;
        }
        return true;
    }
    // Takes the device, the window and the globals down in that order and
    // goes back to the folder Open found; what uses the device goes first.
    void Close()
    {
        WindowDevice::Close();
        if (!previous.empty()) {
            std::filesystem::current_path(previous);
            previous.clear();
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

    // The same as an RGB frame of the window's size.
    zktest::RgbFrame DrawRgb(tessel::video::SColor clear, const std::function<void()>& draw) const
    {
        zktest::RgbFrame frame;
        frame.width = width;
        frame.height = height;
        frame.rgb = DrawFrame(clear, draw, 3);
        return frame;
    }

    int width = 0;
    int height = 0;
    std::filesystem::path previous;
};

}  // namespace gamewindowtest
