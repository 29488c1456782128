// The GL driver's render-target and render-buffer factories, the storage of
// render buffers and the render-to-texture orientation.
#include <algorithm>
#include <cstdio>

#include "tessel/os/Printer.h"
#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CGLFrameBufferRenderTarget.h"
#include "tessel/video/opengl/CGLMainThreadRequest.h"
#include "tessel/video/opengl/CGLMultisampleRenderTarget.h"
#include "tessel/video/opengl/CGLRenderBuffer.h"
#include "tessel/video/opengl/GLFramebufferValues.h"
#include "tessel/video/opengl/SGLRenderBufferMemory.h"

namespace tessel::video {

// Adds the recorded sizes to the driver's counters when sign is 1 and takes them back when it is
// -1. createRenderBufferStorage charges with 1 and deleteRenderBuffers with -1, so the record
// handed to the delete has to hold the bytes charged at creation, or the totals drift.
void SGLRenderBufferMemory::charge(IVideoDriver& driver, s32 sign) const
{
    for (u32 i = 0; i < COUNTER_COUNT; ++i) {
        if (Bytes[i] != 0) {
            driver.addVideoMemory(FIRST_COUNTER + i, sign * Bytes[i]);
        }
    }
}

boost::intrusive_ptr<IRenderTarget> CCommonGLDriver::createRenderTarget(u32 antialiasingMode)
{
    // The mode alone picks the class here; createTextureRenderTarget instead passes its mode on to
    // the frame-buffer target.
    if (antialiasingMode != EAAM_NONE) {
        return new CGLMultisampleRenderTarget(this, antialiasingMode);
    }
    return new CGLFrameBufferRenderTarget(this, EAAM_NONE);
}

boost::intrusive_ptr<IRenderTarget> CCommonGLDriver::createTextureRenderTarget(ITexture* texture, u32 level,
                                                                               u32 antialiasingMode)
{
    if (texture == nullptr) {
        return nullptr;
    }
    const u32 format = texture->getPixelFormat();
    const u32 renderFormat = getFormatRecord(format).RenderTargetFormat;
    // The texture already exists in its format, so a substitute can't be chosen here as
    // createRenderBuffer does. The texture has to be in a format that the table names as its own
    // render-target format.
    if (format != renderFormat) {
        os::Printer::logf(ELL_ERROR,
                          "Texture has an unsupported render target pixel format: %s (%s is suggested instead)",
                          getPixelFormatName(format), getPixelFormatName(renderFormat));
        return nullptr;
    }
    boost::intrusive_ptr<CGLFrameBufferRenderTarget> target = new CGLFrameBufferRenderTarget(this, antialiasingMode);
    target->setTexture(EAT_COLOR, texture, 0, level, CFrameBufferRenderTarget::NEXT_COLOR_SLOT);
    return target;
}

boost::intrusive_ptr<IRenderBuffer> CCommonGLDriver::createRenderBuffer(u32 pixelFormat, const core::dimension2di& size,
                                                                        u32 internal)
{
    if (!queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        return nullptr;
    }
    // The range check comes before the lookup, so a format at or past EPF_COUNT never indexes the
    // records. A table answer outside the range ends in a null result below.
    const u32 substitute =
        pixelFormat < EPF_COUNT ? static_cast<u32>(getFormatRecord(pixelFormat).RenderTargetFormat) : EPF_UNKNOWN;
    if (substitute >= EPF_COUNT) {
        os::Printer::log("Render buffer format not supported", getPixelFormatName(pixelFormat), ELL_ERROR);
        return nullptr;
    }
    // A substitute is logged as an error but does not fail the call. The buffer is given both
    // formats, the one used and the one asked for.
    if (substitute != pixelFormat) {
        char hint[128];
        std::snprintf(hint, sizeof(hint), "using %s instead of %s", getPixelFormatName(substitute),
                      getPixelFormatName(pixelFormat));
        os::Printer::log("Render buffer format not supported", hint, ELL_ERROR);
    }
    boost::intrusive_ptr<CGLRenderBuffer> buffer =
        new CGLRenderBuffer(this, substitute, pixelFormat, size, internal != 0);
    // The buffer is built before the lock is taken, so its constructor does not run under
    // m_renderBufferLock. std::mutex is not recursive: code holding it must not call
    // getRenderBufferCount or forgetRenderBuffer.
    std::lock_guard<std::mutex> lock(m_renderBufferLock);
    m_renderBuffers.push_back(buffer.get());
    return buffer;
}

u32 CCommonGLDriver::getRenderBufferCount() const
{
    std::lock_guard<std::mutex> lock(m_renderBufferLock);
    return static_cast<u32>(m_renderBuffers.size());
}

// Takes out the entry createRenderBuffer added. A pointer that is not in the list is ignored, so a
// repeated call does no harm to the other entries.
void CCommonGLDriver::forgetRenderBuffer(const IRenderBuffer* buffer)
{
    std::lock_guard<std::mutex> lock(m_renderBufferLock);
    auto found = std::find(m_renderBuffers.begin(), m_renderBuffers.end(), buffer);
    if (found != m_renderBuffers.end()) {
        m_renderBuffers.erase(found);
    }
}

u32 CCommonGLDriver::createRenderBufferStorage(u32 pixelFormat, const core::dimension2di& size, u32 samples,
                                               u32 requestedPixelFormat)
{
    gl::GLuint name = 0;
    gl::call(m_gl.glGenRenderbuffers, 1, &name);
    // The storage calls below act on the bound render buffer, so the bind has to come first. The
    // new buffer is still bound on return.
    gl::call(m_gl.glBindRenderbuffer, gl::RENDERBUFFER, name);
    const u32 internalFormat = getFormatRecord(pixelFormat).RenderBufferFormat;
    // These unsigned copies feed the memory count: a width of -1 cast without the clamp would
    // become 4294967295 and swamp the byte total.
    const u32 width = static_cast<u32>(std::max(size.Width, 0));
    const u32 height = static_cast<u32>(std::max(size.Height, 0));
    if (samples < 2) {
        gl::call(m_gl.glRenderbufferStorage, gl::RENDERBUFFER, internalFormat, size.Width, size.Height);
    } else {
        gl::call(m_gl.glRenderbufferStorageMultisample, gl::RENDERBUFFER, static_cast<gl::GLsizei>(samples),
                 internalFormat, size.Width, size.Height);
    }
    // A requested format outside the table marks the memory as debug. There is then no format to
    // compute a requested size from, so 0 is passed.
    const bool debug = requestedPixelFormat >= EPF_COUNT;
    SGLRenderBufferMemory memory;
    memory.add(computeImageSize(pixelFormat, width, height),
               debug ? 0 : computeImageSize(requestedPixelFormat, width, height), samples, debug);
    memory.charge(*this, 1);
    return name;
}

void CCommonGLDriver::deleteRenderBuffers(u32 count, const u32* names, const SGLRenderBufferMemory& memory)
{
    struct SNames {
        gl::GLuint Values[6];
    } copied{};
    // The request captures this copy and the memory record by value, so it does not depend on the
    // caller's array when it runs. The clamp keeps the copy inside the six slots.
    count = std::min<u32>(count, 6);
    std::copy(names, names + count, copied.Values);
    CGLMainThreadRequest::run(
        *this,
        [this, count, copied, memory] {
            memory.charge(*this, -1);
            gl::call(m_gl.glDeleteRenderbuffers, static_cast<gl::GLsizei>(count), copied.Values);
        },
        false, 0);
}

void CCommonGLDriver::deleteFramebuffer(u32 name)
{
    // Name 0 is GL's default framebuffer, not an object that can be deleted, so no request is
    // made.
    if (name == 0) {
        return;
    }
    CGLMainThreadRequest::run(
        *this,
        [this, name] {
            const gl::GLuint glName = name;
            gl::call(m_gl.glDeleteFramebuffers, 1, &glName);
        },
        false, 0);
}

void CCommonGLDriver::sendTargetRectangles(const IRenderTarget& target)
{
    setViewportImpl(target.getViewport());
    setScissorImpl(target.isScissorEnabled(), target.getScissor());
}

void CCommonGLDriver::enterFlippedRendering()
{
    if (m_flipped) {
        return;
    }
    // Set before the projection is applied again, so that applyTransform runs with the flag
    // already on. The shadow state keeps the unmirrored front face: EFF_CW there goes to GL as
    // CCW.
    m_flipped = true;
    // Mirroring Y turns every triangle's winding around.
    gl::call(m_gl.glFrontFace, m_shadowRenderState.getFrontFace() == EFF_CW ? gl::CCW : gl::CW);
    applyTransform(ETS_PROJECTION, getTransform(ETS_PROJECTION));
}

}  // namespace tessel::video
