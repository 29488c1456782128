/*
 * Opens a window with its device and driver, and takes them down in the reverse order. Open begins
 * with Close, so one object can be opened again.
 */
#include "zktest/tessel/WindowDevice.h"

#include "tessel/createDevice.h"
#include "zkf/app/DeviceSpec.h"

namespace zktest::tessel {

bool WindowDevice::Open(const WindowSettings& settings, const std::string& program, std::string& error)
{
    Close();
    mProgram = program;
    // The argument points into `mProgram`, so that string must stay as it is while the globals are
    // in use.
    mArgv[0] = mProgram.data();
    globals = std::make_unique<zkf::AppGlobals>();
    globals->SetArguments(1, mArgv);
    zkf::SetDeviceProfileName(nullptr);
    app = std::make_unique<WindowApp>(settings);
    if (!app->Prepare()) {
        error = "the window did not open";
        return false;
    }
    device = ::tessel::createDevice(app.get());
    if (!device) {
        error = "no device on the window";
        return false;
    }
    driver = device->getVideoDriver();
    return true;
}

void WindowDevice::Close()
{
    // The device was made on the app and the driver came from the device, so they are let go
    // before it.
    driver = nullptr;
    device = nullptr;
    app.reset();
    globals.reset();
}

}  // namespace zktest::tessel
