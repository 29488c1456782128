#pragma once

#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace zkf {
class App;
}

namespace tessel::video {

// The GL driver over the framework's window, the only level that is ever
// made. It keeps the name of the window-system level of the driver family;
// here the window is SDL's with a GLX context.
class CWin32GLDriver : public CProgrammableGLDriver {
public:
    // `lookup` answers the entry points beyond `entries` by name.
    CWin32GLDriver(CZkfDevice* device, const gl::SDispatch& entries, gl::ProcAddressLookup lookup);
    ~CWin32GLDriver() override;

    u32 getDriverType() const override { return 16; }

    // Binds the window and starts up over it.
    bool init(const SGLWindowHandles& handles, const core::dimension2di& windowSize);

    // Keeps the handles; with a context, the colour format follows the
    // frame buffer's red and alpha bits.
    bool initFromWindow(const SGLWindowHandles& handles) override;
    const SGLWindowHandles& getWindowHandles() const { return m_window; }

private:
    gl::ProcAddressLookup m_lookup;
};

// The OpenGL driver over the application's current GL context; null when
// GL is too old or start-up fails.
boost::intrusive_ptr<IVideoDriver> createOpenGLDriver(CZkfDevice* device, zkf::App* application);

}  // namespace tessel::video
