#pragma once

#include "tessel/video/IRenderTarget.h"

namespace tessel::video {

// The null driver's window: it has a size and an area like any window
// target, and binding it reaches nothing.
class CNullWindowRenderTarget : public IRenderTarget {
public:
    CNullWindowRenderTarget(IVideoDriver* driver, const core::dimension2di& size, u32 antialiasing = 0)
        : IRenderTarget(driver, size), m_antialiasing(antialiasing)
    {
    }

    bool bind() override { return true; }
    void unbind() override {}
    u32 getAntialiasingMode() const { return m_antialiasing; }

private:
    u32 m_antialiasing;
};

}  // namespace tessel::video
