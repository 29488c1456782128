#pragma once

#include "tessel/video/opengl/CGLFrameBufferRenderTarget.h"
#include "tessel/video/opengl/SGLRenderBufferMemory.h"

namespace tessel::video {

// A frame-buffer target rendered with several samples per pixel. Its
// frame-buffer object holds multisampled render buffers (or textures
// multisampled by GL itself where the driver renders to them directly); a
// second frame-buffer object holds the real attachments, and the unbind
// resolves into it. Driver option EDO_MULTISAMPLING_OFF makes it a plain
// target until the option is cleared again.
class CGLMultisampleRenderTarget final : public CGLFrameBufferRenderTarget {
public:
    CGLMultisampleRenderTarget(CCommonGLDriver* driver, u32 antialiasingMode);
    ~CGLMultisampleRenderTarget() override;

    void bind() override;
    void unbind() override;
    void attach(u32 framebufferTarget, u32 attachmentPoint, u32 recordIndex, u32 flags) override;

    // The samples asked for, capped by the driver's maximum.
    u32 getSampleCount() const;
    // The multisampled render buffer of record `recordIndex`; 0 without.
    u32 getMultisampleBufferName(u32 recordIndex) const
    {
        return recordIndex < RECORD_COUNT ? m_multisampleNames[recordIndex] : 0;
    }
    u32 getResolveFrameBufferName() const { return m_resolveName; }
    bool isMultisamplingOff() const { return m_multisamplingOff; }

protected:
    // The multisampled render buffers keep the size they were made with:
    // they go, and the next build makes them at the new size.
    void onAttachmentsResized() override;

private:
    // Deletes the multisampled render buffers and takes their bytes off.
    void releaseMultisampleBuffers();
    // Binds the resolve frame buffer for drawing, building it when needed,
    // and blits the samples into it.
    void resolveByBlit();

    u32 m_resolveName = 0;
    u32 m_multisampleNames[RECORD_COUNT] = {};
    bool m_multisamplingOff = false;
    // What the multisampled render buffers were charged with.
    SGLRenderBufferMemory m_multisampleMemory;
    // The resolve frame buffer is built again after every rebuild.
    bool m_resolveNeedsBuild = true;
};

}  // namespace tessel::video
