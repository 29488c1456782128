/*
 * Draws into multisampled storage and resolves the samples into the attached textures and
 * renderbuffers. bind() picks the mode, attach() decides for a record and set of flags what GL
 * object goes on the framebuffer, and unbind() resolves or discards. Two framebuffers can be
 * involved: the multisampled one, whose buffers are named in m_multisampleNames, and a resolve
 * one, m_resolveName, built when a resolve first needs it. m_resolveNeedsBuild marks the second as
 * out of date, and is set on a resize or when the main one needs rebuilding.
 */
#include "tessel/video/opengl/CGLMultisampleRenderTarget.h"

#include <algorithm>

#include "tessel/video/E_ANTIALIASING_MODE.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/GLFramebufferValues.h"
#include "tessel/video/opengl/SGLRenderBufferMemory.h"

namespace tessel::video {

CGLMultisampleRenderTarget::CGLMultisampleRenderTarget(CCommonGLDriver* driver, u32 antialiasingMode)
    : CGLFrameBufferRenderTarget(driver, antialiasingMode)
{
}

CGLMultisampleRenderTarget::~CGLMultisampleRenderTarget()
{
    deleteFramebuffer(m_resolveName);
    releaseMultisampleBuffers();
}

void CGLMultisampleRenderTarget::releaseMultisampleBuffers()
{
    // Gathers the names in use at the front, so {7, 0, 9} is deleted as {7, 9} with a count of 2.
    // A packed depth-stencil buffer is stored in slot 0 only and so is passed once.
    u32 names[RECORD_COUNT];
    u32 count = 0;
    for (u32& name : m_multisampleNames) {
        if (name != 0) {
            names[count++] = name;
        }
        // A zero slot is what makes attach() create a new buffer.
        name = 0;
    }
    if (count > 0) {
        driver().deleteRenderBuffers(count, names, m_multisampleMemory);
    }
    m_multisampleMemory = SGLRenderBufferMemory();
}

void CGLMultisampleRenderTarget::onAttachmentsResized()
{
    // The buffers were created at the old size, so they go now and attach() makes new ones at the
    // new size.
    releaseMultisampleBuffers();
    m_resolveNeedsBuild = true;
}

u32 CGLMultisampleRenderTarget::getSampleCount() const
{
    // The mode's count is capped by the driver: a mode of 8 samples on a driver limited to 4 gives
    // 4.
    return std::min<u32>(getDriver()->getMaxSamples(), getAntialiasingModeSampleCount(getAntialiasingMode()));
}

void CGLMultisampleRenderTarget::bind()
{
    CCommonGLDriver& d = driver();
    const bool off = d.getOption(EDO_MULTISAMPLING_OFF);
    // The option can change between two binds. attach() takes another path for each setting, so a
    // change has to force the attachments to be set again.
    if (off != m_multisamplingOff) {
        m_multisamplingOff = off;
        setNeedsRebind(true);
    }
    // Both framebuffers are built from the same records, so the resolve one becomes stale along
    // with the main one. This is asked before the bind, while the need is still pending.
    if (needsRebuild()) {
        m_resolveNeedsBuild = true;
    }
    bindWithFlags(off ? 0 : d.getMultisampleMode());
}

void CGLMultisampleRenderTarget::attach(u32 framebufferTarget, u32 attachmentPoint, u32 recordIndex, u32 flags)
{
    const SRenderTargetAttachment& record = getRecord(recordIndex);
    if (m_multisamplingOff) {
        attachPlain(framebufferTarget, attachmentPoint, record);
        return;
    }
    if ((flags & EAF_RESOLVE_TARGET) != 0) {
        // A discardable record gets no place in the resolve framebuffer, since its contents aren't
        // kept.
        if (!record.Discardable) {
            attachPlain(framebufferTarget, attachmentPoint, record);
        }
        return;
    }
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = d.gl();
    const u32 samples = getSampleCount();
    if (record.Kind == SRenderTargetAttachment::EK_TEXTURE && (flags & EAF_EXPLICIT_RESOLVE) == 0) {
        // GL renders multisampled into the texture itself and resolves it
        // there.
        auto* texture = static_cast<CCommonGLDriver::CTexture*>(record.Texture.get());
        // The texture is bound first if it never was, or if sampler state or an upload is pending.
        // The unit is the last of the first eight at most: 16 units give unit 7, 4 units give unit
        // 3.
        if ((texture->getFlags() & ITexture::EF_BOUND) == 0 ||
            (texture->getDirtyFlags() & (CCommonGLDriver::CTexture::SAMPLER_DIRTY | ITexture::ED_UPLOAD)) != 0) {
            d.setTexture(std::min<u32>(d.getLimits().MaxTextureUnits, 8) - 1, texture, texture->getType());
        }
        // GL numbers the cube faces consecutively from positive X, so face 2 is positive Y.
        const u32 textureTarget = texture->getType() == ETT_CUBE_MAP
                                      ? gl::TEXTURE_CUBE_MAP_POSITIVE_X + record.Face
                                      : CCommonGLDriver::CTexture::glTarget(texture->getType());
        gl::call(g.glFramebufferTexture2DMultisample, framebufferTarget, attachmentPoint, textureTarget,
                 texture->getGLName(), static_cast<gl::GLint>(record.Level), static_cast<gl::GLsizei>(samples));
        return;
    }
    // A packed depth-stencil attachment is one buffer at both points.
    const bool sharedWithDepth = recordIndex == 1 && getRecord(0).getObject() == record.getObject();
    // With a shared object, record 1 finds the buffer record 0 created in slot 0, and one name
    // serves both the depth and the stencil point.
    u32& name = m_multisampleNames[sharedWithDepth ? 0 : recordIndex];
    if (name == 0 && !record.isEmpty()) {
        const bool debug =
            record.Kind == SRenderTargetAttachment::EK_RENDER_BUFFER && record.RenderBuffer->isInternal();
        const u32 format = record.getPixelFormat();
        const u32 requested = debug ? static_cast<u32>(EPF_UNKNOWN) : record.getRequestedPixelFormat();
        name = d.createRenderBufferStorage(format, getSize(), samples, requested);
        const u32 width = static_cast<u32>(getSize().Width);
        const u32 height = static_cast<u32>(getSize().Height);
        // Adds up what was allocated, so that releaseMultisampleBuffers() can hand the same total
        // back to the driver. Internal buffers count as debug memory with no requested share.
        m_multisampleMemory.add(computeImageSize(format, width, height),
                                debug ? 0 : computeImageSize(requested, width, height), samples, debug);
    }
    // An empty record leaves the name at 0, which detaches whatever was at this point.
    gl::call(g.glFramebufferRenderbuffer, framebufferTarget, attachmentPoint, gl::RENDERBUFFER, name);
}

void CGLMultisampleRenderTarget::resolveByBlit()
{
    CCommonGLDriver& d = driver();
    m_resolveName = buildOrBind(gl::DRAW_FRAMEBUFFER, m_resolveName, EAF_RESOLVE_TARGET, m_resolveNeedsBuild);
    m_resolveNeedsBuild = false;
    gl::GLbitfield mask = 0;
    for (u32 slot = 0; slot < getColorAttachmentCount(); ++slot) {
        // One colour slot worth keeping is enough to set the colour bit. Depth and stencil add
        // theirs only when present and not discardable.
        mask |= getRecord(FIRST_COLOR_RECORD + slot).Discardable ? 0 : gl::COLOR_BUFFER_BIT;
    }
    const SRenderTargetAttachment& depth = getRecord(0);
    const SRenderTargetAttachment& stencil = getRecord(1);
    mask |= !depth.isEmpty() && !depth.Discardable ? gl::DEPTH_BUFFER_BIT : 0;
    mask |= !stencil.isEmpty() && !stencil.Discardable ? gl::STENCIL_BUFFER_BIT : 0;
    const s32 width = getSize().Width;
    const s32 height = getSize().Height;
    // The source and destination rectangles are equal, as a multisampled blit requires, and
    // NEAREST is the only filter GL accepts with depth or stencil bits.
    gl::call(d.gl().glBlitFramebuffer, 0, 0, width, height, 0, 0, width, height, mask, gl::NEAREST);
}

void CGLMultisampleRenderTarget::unbind()
{
    if (m_multisamplingOff) {
        CGLFrameBufferRenderTarget::unbind();
        return;
    }
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = d.gl();
    if (!d.hasExtension(EGLE_EXT_DISCARD_FRAMEBUFFER)) {
        resolveByBlit();
        return;
    }
    // Without an explicit resolve, GL has already resolved into the textures, and only the
    // leftover contents need discarding.
    if ((d.getMultisampleMode() & EAF_EXPLICIT_RESOLVE) == 0) {
        discardAttachments();
        return;
    }
    if (g.glResolveMultisampleFramebuffer == nullptr) {
        // Explicit resolve without the APPLE entry point: the blit does
        // the same work where the entry is missing.
        resolveByBlit();
        discardAttachments();
        return;
    }
    m_resolveName = buildOrBind(gl::DRAW_FRAMEBUFFER, m_resolveName, EAF_RESOLVE_TARGET, m_resolveNeedsBuild);
    m_resolveNeedsBuild = false;
    gl::call(g.glResolveMultisampleFramebuffer);
    const gl::GLenum all[3] = {gl::COLOR_ATTACHMENT0, gl::DEPTH_ATTACHMENT, gl::STENCIL_ATTACHMENT};
    // Discarding must follow the resolve, which reads these samples, and precede the unbind,
    // because it acts on the framebuffer bound for reading.
    gl::call(g.glDiscardFramebufferEXT, gl::READ_FRAMEBUFFER, 3, all);
    gl::call(g.glBindFramebuffer, gl::READ_FRAMEBUFFER, 0u);
}

}  // namespace tessel::video
