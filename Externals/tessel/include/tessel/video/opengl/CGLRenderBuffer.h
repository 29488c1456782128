#pragma once

#include "tessel/video/IRenderBuffer.h"

namespace tessel::video {

class CCommonGLDriver;

// The GL driver's render buffer: its GL storage is made when a frame-buffer
// target first attaches it, and deleted on the main thread when it goes. The
// driver keeps a list of the live ones.
class CGLRenderBuffer final : public IRenderBuffer {
public:
    CGLRenderBuffer(CCommonGLDriver* driver, u32 pixelFormat, u32 requestedPixelFormat, const core::dimension2di& size,
                    bool internal);
    ~CGLRenderBuffer() override;

    // The GL name, making single-sample storage first when there is none.
    u32 getOrCreateStorage();
    // Takes the storage's bytes off the counters and deletes it, at once on
    // a thread with a GL context, else by a task on the main thread.
    void releaseStorage() override;

private:
    CCommonGLDriver& driver() const;
};

}  // namespace tessel::video
