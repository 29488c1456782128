/*
 * Owns the GL storage of a renderbuffer, which is created on first demand and can be dropped and
 * created again. A name of 0 means there is no storage, and both getOrCreateStorage() and
 * releaseStorage() decide by it.
 */
#include "tessel/video/opengl/CGLRenderBuffer.h"

#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/SGLRenderBufferMemory.h"

namespace tessel::video {

CGLRenderBuffer::CGLRenderBuffer(CCommonGLDriver* driver, u32 pixelFormat, u32 requestedPixelFormat,
                                 const core::dimension2di& size, bool internal)
    : IRenderBuffer(driver, pixelFormat, requestedPixelFormat, size, internal)
{
}

CGLRenderBuffer::~CGLRenderBuffer()
{
    releaseStorage();
    driver().forgetRenderBuffer(this);
}

CCommonGLDriver& CGLRenderBuffer::driver() const
{
    return *static_cast<CCommonGLDriver*>(getDriver());
}

u32 CGLRenderBuffer::getOrCreateStorage()
{
    if (getName() == 0) {
        // Internal buffers are debug memory, which has no requested share.
        setName(driver().createRenderBufferStorage(getPixelFormat(), getSize(), 0,
                                                   isInternal() ? EPF_UNKNOWN : getRequestedPixelFormat()));
    }
    return getName();
}

void CGLRenderBuffer::releaseStorage()
{
    const u32 name = getName();
    // Nothing was allocated, so nothing may be taken off the memory count; this also covers the
    // destructor after an earlier release.
    if (name == 0) {
        return;
    }
    const u32 width = static_cast<u32>(getSize().Width);
    const u32 height = static_cast<u32>(getSize().Height);
    // The sizes are worked out again from the formats and dimensions, since the object doesn't
    // store them.
    SGLRenderBufferMemory memory;
    memory.add(computeImageSize(getPixelFormat(), width, height),
               computeImageSize(getRequestedPixelFormat(), width, height), 0, isInternal());
    driver().deleteRenderBuffers(1, &name, memory);
    // Lets the next getOrCreateStorage() allocate afresh.
    setName(0);
}

}  // namespace tessel::video
