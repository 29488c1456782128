#pragma once

#include "zkf/app/App.h"

namespace gamewindowtest {

// A framework application with a window of `width` x `height` pixels on the
// GL renderer (24-bit colour and depth, no debugger), for the tests that
// draw and read pixels back. It handles no events.
class GameWindowApp : public zkf::App {
public:
    GameWindowApp(int width, int height) : zkf::App(zkf::Platform::KEEP_WORKING_DIR), m_width(width), m_height(height)
    {
    }
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = m_width;
        settings.height = m_height;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }

private:
    int m_width;
    int m_height;
};

}  // namespace gamewindowtest
