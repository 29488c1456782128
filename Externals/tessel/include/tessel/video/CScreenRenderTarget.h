#pragma once

#include "tessel/video/IRenderTarget.h"

namespace tessel::video {

// The window as a render target: the bottom entry of the driver's stack.
// Binding the window's own frame buffer belongs to the driver that has one;
// here bind only records that the target is up to date, and unbind has
// nothing to undo.
class CScreenRenderTarget : public IRenderTarget {
public:
    CScreenRenderTarget(IVideoDriver* driver, const core::dimension2di& size) : IRenderTarget(driver, size, 0) {}

    void bind() override { setNeedsRebind(false); }
    void unbind() override {}

    // The graphics interface's name of the window's frame buffer; 0 for the
    // default one.
    u32 getFrameBufferName() const { return m_frameBufferName; }
    void setFrameBufferName(u32 name) { m_frameBufferName = name; }

private:
    u32 m_frameBufferName = 0;
};

}  // namespace tessel::video
