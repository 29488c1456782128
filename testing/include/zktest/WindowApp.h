#pragma once

#include "zkf/app/App.h"
#include "zkf/app/Platform.h"

namespace zktest {

// What the window of a window test is like.
struct WindowSettings {
    int size = 64;
    int extraContexts = 0;
    bool presentFrames = false;
    // Whether the window has a stencil buffer.
    bool stencil = false;
    // A window that is not square: its height, when above 0 (`size` is then
    // the width).
    int height = 0;
};

// A small square hidden window with an OpenGL context over Mesa, as the
// engine's OpenGL driver needs.
class WindowApp : public zkf::App {
public:
    explicit WindowApp(const WindowSettings& window) : zkf::App(zkf::Platform::KEEP_WORKING_DIR), mWindow(window) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = mWindow.size;
        settings.height = mWindow.height > 0 ? mWindow.height : mWindow.size;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.presentFrames = mWindow.presentFrames;
        settings.startDebugger = false;
        settings.extraContexts = mWindow.extraContexts;
        settings.stencil = mWindow.stencil;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }

private:
    WindowSettings mWindow;
};

}  // namespace zktest
