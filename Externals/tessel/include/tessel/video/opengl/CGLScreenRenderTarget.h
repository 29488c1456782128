#pragma once

#include "tessel/video/CScreenRenderTarget.h"

namespace tessel::video {

class CCommonGLDriver;

// The window as the GL driver's render target: binding makes the window's
// frame buffer GL's output and sends the target's viewport and scissor.
class CGLScreenRenderTarget : public CScreenRenderTarget {
public:
    CGLScreenRenderTarget(CCommonGLDriver* driver, const core::dimension2di& size);

    void bind() override;
};

}  // namespace tessel::video
