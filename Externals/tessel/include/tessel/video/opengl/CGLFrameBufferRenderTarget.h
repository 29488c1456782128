#pragma once

#include "tessel/video/CFrameBufferRenderTarget.h"

namespace tessel::video {

class CCommonGLDriver;

// A frame-buffer target of the GL driver. Its frame-buffer object is made at
// the first bind and made again whenever an attachment changed or lost its
// GL storage. While it is bound the driver renders upside down (the
// render-to-texture orientation), so that texture row 0 holds the picture's
// top row. Without frame-buffer objects the window is drawn into and its
// pixels are copied into the colour texture at the unbind.
class CGLFrameBufferRenderTarget : public CFrameBufferRenderTarget {
public:
    // Bits of the attach flags: bit 0 the driver resolves multisampled
    // buffers explicitly, bit 1 the resolve frame buffer is being built.
    enum E_ATTACH_FLAG : u32 {
        EAF_EXPLICIT_RESOLVE = 1,
        EAF_RESOLVE_TARGET = 2,
    };

    CGLFrameBufferRenderTarget(CCommonGLDriver* driver, u32 antialiasingMode);
    ~CGLFrameBufferRenderTarget() override;

    void bind() override;
    void unbind() override;

    // Attaches record `recordIndex` at `attachmentPoint` of the frame buffer
    // bound at `framebufferTarget`.
    virtual void attach(u32 framebufferTarget, u32 attachmentPoint, u32 recordIndex, u32 flags);

    // Whether an attachment has no GL storage (a texture never bound, a
    // render buffer never attached), which raises NeedsRebind; else
    // NeedsRebind as it is.
    bool needsRebuild();
    // Binds frame buffer `name` (0: none yet) at `framebufferTarget`; with
    // `rebuild` attaches every record first and logs an incomplete result
    // once. Answers the name.
    u32 buildOrBind(u32 framebufferTarget, u32 name, u32 flags, bool rebuild);
    // Lets GL drop the contents of the discardable attachments.
    void discardAttachments();

    // The text logged for an incomplete frame-buffer status; null for a
    // status that logs nothing.
    static const char* getStatusText(u32 status);

protected:
    // The attachments were re-described at another size since the last
    // bind (a texture reset with the window, say): what the target made for
    // the old size goes, to be made again at the new one.
    virtual void onAttachmentsResized() {}

    CCommonGLDriver& driver() const;
    // The frame-buffer bind with `flags` for the attachments.
    void bindWithFlags(u32 flags);
    // The single-sample attach of textures and render buffers.
    void attachPlain(u32 framebufferTarget, u32 attachmentPoint, const SRenderTargetAttachment& record);
    // Deletes a frame-buffer name where a GL context allows it.
    void deleteFramebuffer(u32 name);

private:
    // Takes the size of the first attachment when it changed: a viewport
    // or scissor that covered the whole target covers the new size, another
    // is clamped to it, and the frame buffer is built again.
    void followAttachmentSize();
};

}  // namespace tessel::video
