// A window with a GL context on the GL the display offers (Mesa's llvmpipe
// under Xvfb), and the engine's device with its GL driver on it, for one
// benchmark run. The framework's globals it makes are one per process and
// the engine's first device leaves its per-thread state on the main thread,
// so the window takes both down again when the run ends: the other files of
// the program run as they would in a process of their own.
#pragma once

#include <cstdlib>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/video/opengl/CWin32GLDriver.h"
#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Platform.h"

#include "EngineThreadStateScope.h"

namespace zkbench {

class GLBenchWindow {
public:
    // `program` stands for the process's name; it must outlive the window.
    GLBenchWindow(char* program, int width, int height) : mArgv{program, nullptr}
    {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        mGlobals = std::make_unique<zkf::AppGlobals>();
        mGlobals->SetArguments(1, mArgv);
        zkf::SetDeviceProfileName(nullptr);
        mApp = std::make_unique<App>(width, height);
        if (!mApp->Prepare()) {
            return;
        }
        mDevice = tessel::createDevice(mApp.get());
        mDriver = mDevice ? dynamic_cast<tessel::video::CWin32GLDriver*>(mDevice->getVideoDriver()) : nullptr;
    }
    ~GLBenchWindow()
    {
        mDriver = nullptr;
        mDevice = nullptr;
        mApp.reset();
        mGlobals.reset();
    }
    GLBenchWindow(const GLBenchWindow&) = delete;
    GLBenchWindow& operator=(const GLBenchWindow&) = delete;

    // Null without a display, or when the window or its driver did not start.
    tessel::video::CWin32GLDriver* driver() const { return mDriver; }
    // The engine's device on the window (its file system and driver), null
    // as the driver is.
    const boost::intrusive_ptr<tessel::IDevice>& device() const { return mDevice; }

private:
    class App : public zkf::App {
    public:
        App(int width, int height) : zkf::App(zkf::Platform::KEEP_WORKING_DIR), mWidth(width), mHeight(height) {}
        bool Init(zkf::CreationSettings& settings) override
        {
            settings.createWindow = true;
            settings.renderer = 8;
            settings.width = mWidth;
            settings.height = mHeight;
            settings.colorBits = 24;
            settings.startDebugger = false;
            return zkf::App::Init(settings);
        }
        bool OnEvent(const zkf::CoreEvent&) override { return false; }

    private:
        int mWidth;
        int mHeight;
    };

    char* mArgv[2];
    // Made before the device and gone after it: it sees the thread as it was.
    EngineThreadStateScope mThreadState;
    std::unique_ptr<zkf::AppGlobals> mGlobals;
    std::unique_ptr<App> mApp;
    boost::intrusive_ptr<tessel::IDevice> mDevice;
    tessel::video::CWin32GLDriver* mDriver = nullptr;
};

}  // namespace zkbench
