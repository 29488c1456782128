#pragma once

#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IDevice.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/WindowApp.h"

namespace tessel::video {
class IVideoDriver;
}

namespace zktest::tessel {

// The framework's globals, a hidden window of its own and the engine's
// device on it, from Open to Close: what every window test draws into.
struct WindowDevice {
    WindowDevice() = default;
    WindowDevice(const WindowDevice&) = delete;
    WindowDevice& operator=(const WindowDevice&) = delete;
    ~WindowDevice() { Close(); }

    // Whether the window and its device started; `error` says why not
    // otherwise. `program` is the name the framework is given as the
    // program's.
    bool Open(const WindowSettings& settings, const std::string& program, std::string& error);
    // Takes the device, the window and the globals down in that order; what
    // uses the device goes first.
    void Close();

    std::unique_ptr<zkf::AppGlobals> globals;
    std::unique_ptr<WindowApp> app;
    boost::intrusive_ptr<::tessel::IDevice> device;
    ::tessel::video::IVideoDriver* driver = nullptr;

private:
    std::string mProgram;
    char* mArgv[2] = {nullptr, nullptr};
};

}  // namespace zktest::tessel
