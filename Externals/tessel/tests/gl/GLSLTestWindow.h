/*
 * Gives GLSL tests a fresh application, window, device and OpenGL driver for each test, and a
 * logger that records what the engine says. SetUp builds them in order of dependence and stops at
 * the first that fails; TearDown releases them in reverse.
 */
#pragma once

#include <memory>

#include "RecordingLogger.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"
#include "zktest/XWindows.h"

namespace glsltest {

// A small window with an OpenGL context over Mesa and the engine device on
// it, for the GLSL tests.
class GLSLWindowApp : public zkf::App {
public:
    GLSLWindowApp() : zkf::App(zkf::Platform::KEEP_WORKING_DIR) {}
    bool Init(zkf::CreationSettings& settings) override
    {
        settings.createWindow = true;
        settings.renderer = 8;
        settings.width = 64;
        settings.height = 64;
        settings.colorBits = 24;
        settings.depthBits = 24;
        settings.startDebugger = false;
        return zkf::App::Init(settings);
    }
    bool OnEvent(const zkf::CoreEvent&) override { return false; }
};

class GLSLWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        zkf::SetDeviceProfileName(nullptr);
        app = std::make_unique<GLSLWindowApp>();
        ASSERT_TRUE(app->Prepare());
        device = tessel::createDevice(app.get());
        ASSERT_TRUE(device);
        // The cast gives null for any other driver class, so a wrong renderer stops the test here.
        driver = dynamic_cast<tessel::video::CWin32GLDriver*>(device->getVideoDriver());
        ASSERT_NE(driver, nullptr);
    }
    void TearDown() override
    {
        // The driver is a plain pointer obtained from the device, and the device was created on
        // the app, so neither may outlive what it rests on.
        driver = nullptr;
        device = nullptr;
        app.reset();
        globals.reset();
    }

    // Returns the first message that starts with the prefix, or null. The pointer leads into the
    // log's own list, so use it before more is logged.
    const tesseltest::RecordingLogger::Message* findLogged(const std::string& prefix) const
    {
        for (const auto& message : log->messages) {
            if (message.text.compare(0, prefix.size(), prefix) == 0) {
                return &message;
            }
        }
        return nullptr;
    }

    // The device keeps a reference to the logger it finds.
    boost::intrusive_ptr<tesseltest::RecordingLogger> log = new tesseltest::RecordingLogger;
    char name[32] = "tessel_glsl_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<GLSLWindowApp> app;
    boost::intrusive_ptr<tessel::IDevice> device;
    tessel::video::CWin32GLDriver* driver = nullptr;
};

}  // namespace glsltest
