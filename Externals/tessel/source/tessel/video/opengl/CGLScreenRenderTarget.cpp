/*
 * Binds the window's target through the GL driver and then clears the rebind flag; the driver must
 * be a CCommonGLDriver.
 */
#include "tessel/video/opengl/CGLScreenRenderTarget.h"

#include "tessel/video/opengl/CCommonGLDriver.h"

namespace tessel::video {

CGLScreenRenderTarget::CGLScreenRenderTarget(CCommonGLDriver* driver, const core::dimension2di& size)
    : CScreenRenderTarget(driver, size)
{
}

void CGLScreenRenderTarget::bind()
{
    static_cast<CCommonGLDriver*>(getDriver())->bindWindowTarget(*this);
    setNeedsRebind(false);
}

}  // namespace tessel::video
