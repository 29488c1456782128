#pragma once

#include <memory>
#include <string>
#include <utility>

#include "RecordingLogger.h"
#include "tessel/IDevice.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zktest/WindowApp.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/WindowDevice.h"

namespace gltest {

using SWindowSettings = zktest::WindowSettings;
using GLWindowApp = zktest::WindowApp;

// The window and the engine device on it, with the OpenGL driver; a test
// fixture sets `window` in its constructor to change the window.
class GLWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(opened.Open(window, "tessel_gl_tests", error)) << error;
        app = opened.app.get();
        driver = dynamic_cast<tessel::video::CWin32GLDriver*>(opened.driver);
        // The fixture holds the only reference: a test lets the device go
        // before the window by dropping it.
        device = std::move(opened.device);
        opened.driver = nullptr;
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override
    {
        driver = nullptr;
        device = nullptr;
        app = nullptr;
        opened.Close();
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
    zktest::tessel::WindowDevice opened;
    // The window's application and device, for short.
    GLWindowApp* app = nullptr;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::CWin32GLDriver* driver = nullptr;
};

}  // namespace gltest
