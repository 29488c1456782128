/*
 * Binds a render target through a GL framebuffer object or, when the driver has none, lets the
 * picture be drawn into the window and copies it into the colour texture afterwards. Binding first
 * matches the target's size to its attachments, then sends its rectangles to the driver, then
 * either rebuilds the framebuffer or just binds it. The rebind flag links these steps: a changed
 * size or an attachment without storage sets it, and a rebuild clears it. Unbinding must come
 * while the target is still bound, because it discards attachments or copies the picture.
 */
#include "tessel/video/opengl/CGLFrameBufferRenderTarget.h"

#include <algorithm>

#include "tessel/os/Printer.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"
#include "tessel/video/opengl/CGLRenderBuffer.h"
#include "tessel/video/opengl/GLFramebufferValues.h"

namespace tessel::video {

namespace {

struct SFramebufferStatusText {
    u32 Status;
    const char* Text;
};

// A status that is not listed, such as the complete one, yields no text, and buildOrBind then logs
// nothing.
constexpr SFramebufferStatusText kFramebufferStatusTexts[] = {
    {gl::FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "Some attachments are incomplete"},
    {gl::FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "Some attachments are missing"},
    {gl::FRAMEBUFFER_INCOMPLETE_DIMENSIONS, "Dimensions are not the same"},
    {gl::FRAMEBUFFER_INCOMPLETE_FORMATS, "Some attachments formats are not legal"},
    {gl::FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "Draw buffer is not set"},
    {gl::FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "Read buffer is not set"},
    {gl::FRAMEBUFFER_UNSUPPORTED, "Unsupported framebuffer configuration"},
    {gl::FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "The number of samples is not the same for all attachments"},
    {gl::FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_IMG, "The number of samples is not the same for all attachments"},
};

constexpr u32 DEPTH_RECORD_INDEX = 0;
constexpr u32 STENCIL_RECORD_INDEX = 1;

// A record whose object has no GL storage yet.
bool lacksStorage(const SRenderTargetAttachment& record)
{
    if (record.Kind == SRenderTargetAttachment::EK_RENDER_BUFFER) {
        return record.RenderBuffer->getName() == 0;
    }
    // An empty record counts as not lacking storage, so a target without depth or stencil is not
    // rebuilt because of them.
    return record.Kind == SRenderTargetAttachment::EK_TEXTURE && (record.Texture->getFlags() & ITexture::EF_BOUND) == 0;
}

}  // namespace

CGLFrameBufferRenderTarget::CGLFrameBufferRenderTarget(CCommonGLDriver* driver, u32 antialiasingMode)
    : CFrameBufferRenderTarget(driver, antialiasingMode)
{
}

// The driver must still exist here, since the framebuffer name is deleted through it.
CGLFrameBufferRenderTarget::~CGLFrameBufferRenderTarget()
{
    deleteFramebuffer(getFrameBufferName());
    clearRecords();
}

CCommonGLDriver& CGLFrameBufferRenderTarget::driver() const
{
    // The constructor accepts nothing but a CCommonGLDriver, which is what makes this unchecked
    // cast valid.
    return *static_cast<CCommonGLDriver*>(getDriver());
}

void CGLFrameBufferRenderTarget::deleteFramebuffer(u32 name)
{
    driver().deleteFramebuffer(name);
}

const char* CGLFrameBufferRenderTarget::getStatusText(u32 status)
{
    for (const SFramebufferStatusText& entry : kFramebufferStatusTexts) {
        if (entry.Status == status) {
            return entry.Text;
        }
    }
    return nullptr;
}

// Returns the flag rather than the local result, so a rebind requested earlier, for example by
// followAttachmentSize, also leads to a rebuild. An empty colour slot forces one too.
bool CGLFrameBufferRenderTarget::needsRebuild()
{
    bool rebuild = false;
    for (u32 slot = 0; slot < getColorAttachmentCount() && !rebuild; ++slot) {
        const SRenderTargetAttachment& record = getRecord(FIRST_COLOR_RECORD + slot);
        rebuild = record.isEmpty() || lacksStorage(record);
    }
    rebuild = rebuild || lacksStorage(getRecord(DEPTH_RECORD_INDEX)) || lacksStorage(getRecord(STENCIL_RECORD_INDEX));
    if (rebuild) {
        setNeedsRebind(true);
    }
    return needsRebind();
}

// Returns the name that the caller has to store, since a rebuild with name 0 creates a new
// framebuffer. Without a rebuild the name is bound as it is, and 0 would select the window's
// framebuffer.
u32 CGLFrameBufferRenderTarget::buildOrBind(u32 framebufferTarget, u32 name, u32 flags, bool rebuild)
{
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = d.gl();
    if (!rebuild) {
        gl::call(g.glBindFramebuffer, framebufferTarget, name);
        return name;
    }
    // Attaching uploads textures on a spare unit; forcing them current on
    // the draw units meanwhile would undo the driver's unit cache.
    const bool forceCommit = d.getOption(EDO_FORCE_COMMIT_TEXTURES);
    if (forceCommit) {
        d.setOption(EDO_FORCE_COMMIT_TEXTURES, false);
    }
    gl::GLuint glName = name;
    if (glName == 0) {
        gl::call(g.glGenFramebuffers, 1, &glName);
    }
    gl::call(g.glBindFramebuffer, framebufferTarget, glName);
    const u32 colorCount = getColorAttachmentCount();
    for (u32 slot = 0; slot < colorCount; ++slot) {
        attach(framebufferTarget, gl::COLOR_ATTACHMENT0 + slot, FIRST_COLOR_RECORD + slot, flags);
    }
    // With no colour image, as in a depth-only target, the draw and read buffers must be switched
    // off, or GL can report the framebuffer as incomplete.
    if (colorCount == 0) {
        const gl::GLenum none[4] = {gl::NONE, gl::NONE, gl::NONE, gl::NONE};
        gl::call(g.glDrawBuffers, 4, none);
        gl::call(g.glReadBuffer, gl::NONE);
    } else {
        // The array limits colorCount to MAX_COLOR_ATTACHMENTS. Shader output n goes to colour
        // attachment n: two slots give COLOR_ATTACHMENT0 and COLOR_ATTACHMENT1.
        gl::GLenum buffers[MAX_COLOR_ATTACHMENTS];
        for (u32 slot = 0; slot < colorCount; ++slot) {
            buffers[slot] = gl::COLOR_ATTACHMENT0 + slot;
        }
        gl::call(g.glDrawBuffers, static_cast<gl::GLsizei>(colorCount), buffers);
    }
    if (!getRecord(DEPTH_RECORD_INDEX).isEmpty()) {
        attach(framebufferTarget, gl::DEPTH_ATTACHMENT, DEPTH_RECORD_INDEX, flags);
    }
    if (!getRecord(STENCIL_RECORD_INDEX).isEmpty()) {
        attach(framebufferTarget, gl::STENCIL_ATTACHMENT, STENCIL_RECORD_INDEX, flags);
    }
    // An incomplete frame buffer is used all the same; the message comes
    // once, as the rebuild is done.
    const char* text = getStatusText(gl::call(g.glCheckFramebufferStatus, framebufferTarget));
    if (text != nullptr) {
        os::Printer::logf(ELL_ERROR, "error binding render target: %s", text);
    }
    setNeedsRebind(false);
    // A return added between the two option changes would leave the option switched off for the
    // rest of the driver's work.
    if (forceCommit) {
        d.setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    }
    return glName;
}

// Tells GL that the contents of the marked attachments need not be kept. The points are packed
// without gaps: if colour slot 1 and depth are discardable, count is 2 and slot 0 is kept. The
// caller checks for the extension first.
void CGLFrameBufferRenderTarget::discardAttachments()
{
    gl::GLenum points[RECORD_COUNT];
    gl::GLsizei count = 0;
    for (u32 slot = 0; slot < getColorAttachmentCount(); ++slot) {
        if (getRecord(FIRST_COLOR_RECORD + slot).Discardable) {
            points[count++] = gl::COLOR_ATTACHMENT0 + slot;
        }
    }
    if (getRecord(DEPTH_RECORD_INDEX).Discardable) {
        points[count++] = gl::DEPTH_ATTACHMENT;
    }
    if (getRecord(STENCIL_RECORD_INDEX).Discardable) {
        points[count++] = gl::STENCIL_ATTACHMENT;
    }
    if (count > 0) {
        // The read binding point: the target is still bound at both.
        gl::call(driver().gl().glDiscardFramebufferEXT, gl::READ_FRAMEBUFFER, count, points);
    }
}

void CGLFrameBufferRenderTarget::bind()
{
    bindWithFlags(0);
}

// The first record that holds an object decides the size, and depth has index 0, so it comes
// before the others. With no attachment the target keeps its present size.
void CGLFrameBufferRenderTarget::followAttachmentSize()
{
    core::dimension2di size = getSize();
    for (u32 index = 0; index < RECORD_COUNT; ++index) {
        const SRenderTargetAttachment& record = getRecord(index);
        if (record.Kind == SRenderTargetAttachment::EK_TEXTURE && record.Texture) {
            size = record.Texture->getSize();
            break;
        }
        if (record.Kind == SRenderTargetAttachment::EK_RENDER_BUFFER && record.RenderBuffer) {
            size = record.RenderBuffer->getSize();
            break;
        }
    }
    const core::dimension2di old = getSize();
    if (size == old) {
        return;
    }
    const core::recti whole(0, 0, old.Width, old.Height);
    // A rectangle that covered the whole old size grows or shrinks with the target, and another
    // one stays. When 512x512 becomes 1024x1024, a viewport of 0,0,512,512 becomes 0,0,1024,1024,
    // but 0,0,256,256 is kept.
    const bool wholeViewport = getViewport() == whole;
    const bool wholeScissor = getScissor() == whole;
    setSize(size);
    const core::recti resized(0, 0, size.Width, size.Height);
    setViewport(wholeViewport ? resized : getViewport());
    setScissor(wholeScissor ? resized : getScissor());
    onAttachmentsResized();
    setNeedsRebind(true);
}

void CGLFrameBufferRenderTarget::bindWithFlags(u32 flags)
{
    CCommonGLDriver& d = driver();
    // The size comes first: it may change the rectangles sent next, and it may set the flag that
    // needsRebuild reads.
    followAttachmentSize();
    d.sendTargetRectangles(*this);
    if (d.queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        const bool rebuild = needsRebuild();
        setFrameBufferName(buildOrBind(gl::FRAMEBUFFER, getFrameBufferName(), flags, rebuild));
    }
    d.enterFlippedRendering();
    // Needed for the path without framebuffer objects, where buildOrBind does not run and a resize
    // would leave the flag set.
    setNeedsRebind(false);
}

void CGLFrameBufferRenderTarget::unbind()
{
    CCommonGLDriver& d = driver();
    if (!d.queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        // The picture was drawn into the window: it goes into the texture.
        const SRenderTargetAttachment& color = getRecord(FIRST_COLOR_RECORD);
        if (color.Kind == SRenderTargetAttachment::EK_TEXTURE) {
            // The last usable unit: a limit of 16 gives unit 7, and a limit of 4 gives unit 3.
            const u32 unit = std::min<u32>(d.getLimits().MaxTextureUnits, 8) - 1;
            d.setTexture(unit, color.Texture.get(), color.Texture->getType());
            // setTexture can return early on a cache hit without switching units, so the unit is
            // made active here; the copy writes to the texture bound on the active unit.
            d.setActiveTextureUnit(unit);
            gl::call(d.gl().glCopyTexSubImage2D, gl::TEXTURE_2D, 0, 0, 0, 0, 0, getSize().Width, getSize().Height);
        }
        return;
    }
    if (d.hasExtension(EGLE_EXT_DISCARD_FRAMEBUFFER)) {
        discardAttachments();
    }
}

void CGLFrameBufferRenderTarget::attach(u32 framebufferTarget, u32 attachmentPoint, u32 recordIndex, u32 /*flags*/)
{
    attachPlain(framebufferTarget, attachmentPoint, getRecord(recordIndex));
}

// An empty record attaches nothing. Storage that is still missing is made here, before the attach
// call, which needs an existing GL name.
void CGLFrameBufferRenderTarget::attachPlain(u32 framebufferTarget, u32 attachmentPoint,
                                             const SRenderTargetAttachment& record)
{
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = d.gl();
    if (record.Kind == SRenderTargetAttachment::EK_RENDER_BUFFER) {
        const u32 name = static_cast<CGLRenderBuffer*>(record.RenderBuffer.get())->getOrCreateStorage();
        gl::call(g.glFramebufferRenderbuffer, framebufferTarget, attachmentPoint, gl::RENDERBUFFER, name);
        return;
    }
    if (record.Kind != SRenderTargetAttachment::EK_TEXTURE) {
        return;
    }
    auto* texture = static_cast<CCommonGLDriver::CTexture*>(record.Texture.get());
    // Besides missing storage, pending sampler or data changes are also sent now, before the
    // texture is drawn into.
    const bool uploadNeeded =
        (texture->getFlags() & ITexture::EF_BOUND) == 0 ||
        (texture->getDirtyFlags() & (CCommonGLDriver::CTexture::SAMPLER_DIRTY | ITexture::ED_UPLOAD)) != 0;
    if (uploadNeeded) {
        // A spare unit: the draw units keep what the materials set.
        const u32 unit = std::min<u32>(d.getLimits().MaxTextureUnits, 8) - 1;
        d.setTexture(unit, texture, texture->getType());
    }
    // The cube face targets are consecutive GL values in the order +X, -X, +Y, -Y, +Z, -Z, so Face
    // 3 selects -Y. Face must stay within 0 to 5.
    const u32 textureTarget = texture->getType() == ETT_CUBE_MAP
                                  ? gl::TEXTURE_CUBE_MAP_POSITIVE_X + record.Face
                                  : CCommonGLDriver::CTexture::glTarget(texture->getType());
    gl::call(g.glFramebufferTexture2D, framebufferTarget, attachmentPoint, textureTarget, texture->getGLName(),
             static_cast<gl::GLint>(record.Level));
}

}  // namespace tessel::video
