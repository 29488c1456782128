/*
 * Creates the OpenGL driver for a window whose GL context is already current. createOpenGLDriver
 * settles the window size, builds the driver on the system's GL entry points and runs init, which
 * reads the window's colour format before starting the driver up. A failure at any of these steps
 * yields a null driver.
 */
#include "tessel/video/opengl/CWin32GLDriver.h"

#include "tessel/platform/GLSystem.h"
#include "zkf/app/App.h"
#include "zkf/app/CreationSettings.h"

namespace tessel::video {

CWin32GLDriver::CWin32GLDriver(CZkfDevice* device, const gl::SDispatch& entries, gl::ProcAddressLookup lookup)
    : CProgrammableGLDriver(device, entries), m_lookup(lookup)
{
}

CWin32GLDriver::~CWin32GLDriver()
{
    // Everything the driver made goes while the GL levels are still whole.
    releaseResources();
}

bool CWin32GLDriver::initFromWindow(const SGLWindowHandles& handles)
{
    m_window = handles;
    // Without a context the colour format is left as it was, and this still counts as success.
    if (handles.Context == nullptr) {
        return true;
    }
    // Anything but 8 red bits is taken as a 16-bit format: 5 red bits without alpha give
    // EPF_R5G6B5.
    if (handles.AlphaBits != 0) {
        m_colorFormat = handles.RedBits == 8 ? EPF_A8R8G8B8 : EPF_A1R5G5B5;
    } else {
        m_colorFormat = handles.RedBits == 8 ? EPF_R8G8B8 : EPF_R5G6B5;
    }
    return true;
}

bool CWin32GLDriver::init(const SGLWindowHandles& handles, const core::dimension2di& windowSize)
{
    if (!initFromWindow(handles)) {
        return false;
    }
    return startUp(windowSize, m_lookup);
}

boost::intrusive_ptr<IVideoDriver> createOpenGLDriver(CZkfDevice* device, zkf::App* application)
{
    if (application == nullptr || !application->IsContextCurrent()) {
        return nullptr;
    }
    const zkf::CreationSettings& settings = application->GetCreationSettings();
    s32 width = settings.width != zkf::CREATION_UNSET ? settings.width : 0;
    s32 height = settings.height != zkf::CREATION_UNSET ? settings.height : 0;
    // One unusable dimension is enough to ask for both, so a width of 800 with an unset height
    // does not stand by itself.
    if (width <= 0 || height <= 0) {
        application->GetRawWindowSize(width, height);
    }
    boost::intrusive_ptr<CWin32GLDriver> driver =
        new CWin32GLDriver(device, platform::systemGLDispatch(), platform::lookUpGLEntryPoint);
    if (!driver->init(platform::currentGLWindow(), core::dimension2di(width, height))) {
        return nullptr;
    }
    return driver;
}

}  // namespace tessel::video
