#pragma once

#include <memory>
#include <string>

#include "RecordingLogger.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/XWindows.h"

namespace gltest {

// What the window of a GL test is like.
struct SWindowSettings {
    int size = 64;
    int extraContexts = 0;
    bool presentFrames = false;
    // Whether the window has a stencil buffer.
    bool stencil = false;
};

// A small square window with an OpenGL context over Mesa, as the engine's
// OpenGL driver needs.
class GLWindowApp : public zkf::App {
public:
    explicit GLWindowApp(const SWindowSettings& window) : zkf::App(zkf::Platform::KEEP_WORKING_DIR), m_window(window) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = m_window.size;
        settings.height = m_window.size;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.presentFrames = m_window.presentFrames;
        settings.startDebugger = false;
        settings.extraContexts = m_window.extraContexts;
        settings.stencil = m_window.stencil;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }

private:
    SWindowSettings m_window;
};

// The window and the engine device on it, with the OpenGL driver; a test
// fixture sets `window` in its constructor to change the window.
class GLWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<GLWindowApp>(window);
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        driver = dynamic_cast<tessel::video::CWin32GLDriver*>(device->getVideoDriver());
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override
    {
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
    }

    // The first logged message starting with `prefix`; null when none.
    const tesseltest::RecordingLogger::Message* findLogged(const std::string& prefix) const
    {
        for (const auto& message : log->messages) {
            if (message.text.compare(0, prefix.size(), prefix) == 0) {
                return &message;
            }
        }
        return nullptr;
    }

    SWindowSettings window;
    // The device keeps a reference to the logger it finds, so it lives on the
    // heap.
    boost::intrusive_ptr<tesseltest::RecordingLogger> log = new tesseltest::RecordingLogger;
    char name[32] = "tessel_gl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<GLWindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::CWin32GLDriver* driver = nullptr;
};

}  // namespace gltest
