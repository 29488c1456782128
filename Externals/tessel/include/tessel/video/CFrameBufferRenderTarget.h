#pragma once

#include "tessel/video/E_ATTACHMENT_TYPE.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/SRenderTargetAttachment.h"

namespace tessel::video {

class IRenderBuffer;
class ITexture;

// A render target made of textures and render buffers: one depth, one
// stencil and up to four colour attachments, all of one size, which the
// first attachment decides. Building and binding the graphics interface's
// frame buffer is the concrete driver's; this class keeps the attachments
// and the rules that decide whether one may be added. Every refusal logs one
// error and leaves the target as it was.
class CFrameBufferRenderTarget : public IRenderTarget {
public:
    // Colour slot argument: take the next free one.
    static constexpr u32 NEXT_COLOR_SLOT = 255;
    static constexpr u32 MAX_COLOR_ATTACHMENTS = 4;
    // What getAttachmentPixelFormat answers without an attachment.
    static constexpr u32 NO_ATTACHMENT_FORMAT = 255;

    // Without attachments the size is (-1, -1).
    CFrameBufferRenderTarget(IVideoDriver* driver, u32 antialiasingMode);

    // Attaches level `level` of face `face` of `texture`.
    bool setTexture(E_ATTACHMENT_TYPE type, ITexture* texture, u32 face, u32 level, u32 colorSlot);
    // Level `level` of a texture's first face, in the next free colour slot
    // when `type` is EAT_COLOR.
    bool attachTexture(E_ATTACHMENT_TYPE type, ITexture* texture, u32 level)
    {
        return setTexture(type, texture, 0, level, NEXT_COLOR_SLOT);
    }
    // Attaches a render buffer; `discardable` when its contents need not
    // survive the end of rendering.
    bool setRenderBuffer(E_ATTACHMENT_TYPE type, IRenderBuffer* buffer, u32 colorSlot, bool discardable);

    // The record that an object of `pixelFormat` and `size` goes into, cleared,
    // once every rule allows it; null after logging why not. `object` is
    // compared only, never used.
    SRenderTargetAttachment* addAttachment(u32 type, u32 pixelFormat, const core::dimension2di& size,
                                           const void* object, u32 colorSlot);

    // EAT_COLOR: the colour attachment `colorSlot` if it is in use.
    // EAT_DEPTH_STENCIL: the depth record when it is set and shared with the
    // stencil or the stencil is empty, the stencil record when only it is set.
    // Null for anything else.
    const SRenderTargetAttachment* getAttachment(u32 type, u32 colorSlot) const;
    // The stored format of that attachment; NO_ATTACHMENT_FORMAT without one.
    u32 getAttachmentPixelFormat(u32 type, u32 colorSlot) const;
    u32 getColorAttachmentCount() const { return m_colorCount; }

    // The graphics interface's frame buffer; 0 until the driver builds it.
    u32 getFrameBufferName() const { return m_frameBufferName; }

    // Record `index` in storage order: 0 depth, 1 stencil, 2 to 5 the
    // colour attachments 0 to 3.
    static constexpr u32 RECORD_COUNT = 2 + MAX_COLOR_ATTACHMENTS;
    static constexpr u32 FIRST_COLOR_RECORD = 2;
    const SRenderTargetAttachment& getRecord(u32 index) const { return m_attachments[index]; }

protected:
    void setFrameBufferName(u32 name) { m_frameBufferName = name; }
    // Drops every attachment; the size stays.
    void clearRecords()
    {
        for (SRenderTargetAttachment& record : m_attachments) {
            record.clear();
        }
    }

private:
    bool checkDepthOrStencil(u32 type, u32 pixelFormat, const void* object, u32 colorSlot) const;
    // A packed depth-stencil object sits in both records.
    void shareDepthWithStencil(u32 type, u32 pixelFormat);

    // 0 depth, 1 stencil, 2 to 5 colour attachments 0 to 3.
    SRenderTargetAttachment m_attachments[RECORD_COUNT];
    u32 m_colorCount = 0;
    u32 m_frameBufferName = 0;
};

}  // namespace tessel::video
