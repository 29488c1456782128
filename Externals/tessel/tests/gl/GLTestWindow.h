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
#include "zktest/WindowApp.h"
#include "zktest/XWindows.h"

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
