/*
 * Translates the engine's driver interface into GL calls, all made through the m_gl table that
 * loadEntryPoints fills, so that call has to come before any GL work on those entries. Viewport
 * and scissor rectangles pass through toWindowRectangle, which turns engine coordinates into GL's,
 * and are then compared with cached values so that unchanged state costs no GL call. Clear values
 * and write masks are compared with a shadow copy in the same way, and clearImpl opens masks for
 * the clear and puts them back. Buffers share the m_resources record with the driver, and its
 * detach in the destructor cuts them loose from a driver that is going away.
 */
#include "tessel/video/opengl/CCommonGLDriver.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "CGLDriverResources.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ImageFormats.h"
#include "tessel/video/opengl/CCommonGLDriverBuffer.h"
#include "tessel/video/opengl/CGLQuery.h"
#include "tessel/video/opengl/CGLScreenRenderTarget.h"
#include "tessel/video/opengl/CGLSync.h"
#include "zkf/app/App.h"

namespace tessel::video {

namespace {

// The framework knows which threads hold one of its GL contexts.
bool frameworkContextIsCurrent()
{
    // Without an application object no context can be confirmed, so the answer is false.
    zkf::App* application = zkf::App::GetInstance();
    return application != nullptr && application->IsContextCurrent();
}

}  // namespace

// The resource record is a shared pointer because buffers hold on to it and may be destroyed after
// the driver.
CCommonGLDriver::CCommonGLDriver(CZkfDevice* device, const gl::SDispatch& entries)
    : CGLDriverBase(device, entries),
      m_resources(std::make_shared<CGLDriverResources>(*this)),
      m_ownTextureManager(std::make_unique<CTextureManager>(this)),
      m_contextQuery(&frameworkContextIsCurrent)
{
    // The base is handed a plain pointer; ownership stays with m_ownTextureManager, which is why
    // the destructor has to clear this pointer itself.
    setTextureManager(m_ownTextureManager.get());
    // The image files the engine reads and writes.
    addImageFormats(*m_ownTextureManager);
}

CCommonGLDriver::~CCommonGLDriver()
{
    // The base's pointer is cleared before the manager is destroyed, so nothing can reach a
    // half-destroyed manager through it.
    setTextureManager(nullptr);
    // The textures only the manager held go the ordinary way first.
    m_ownTextureManager.reset();
    // Buffers and textures that others still hold, and deletions still
    // queued, lose their GL objects while the context exists and never
    // reach this driver again.
    m_resources->detach();
}

boost::intrusive_ptr<IBuffer> CCommonGLDriver::createBuffer(const SBufferDesc& desc)
{
    // Inside this class CBuffer names the nested CCommonGLDriver::CBuffer, not the video::CBuffer
    // it derives from. The returned intrusive pointer takes the first reference.
    return new CBuffer(this, desc);
}

boost::intrusive_ptr<IQuery> CCommonGLDriver::createQuery(u32 type)
{
    return new CGLQuery(this, type);
}

void CCommonGLDriver::beginQueryImpl(IQuery* query)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_BEGIN_QUERY);
    // The cast is unchecked: the query has to be one that createQuery made.
    const CGLQuery* glQuery = static_cast<const CGLQuery*>(query);
    gl::call(m_gl.glBeginQuery, glQuery->getTarget(), glQuery->getName());
}

void CCommonGLDriver::endQueryImpl(IQuery* query)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_END_QUERY);
    // GL allows one active query per target, so ending needs the target but not the query's name.
    gl::call(m_gl.glEndQuery, static_cast<const CGLQuery*>(query)->getTarget());
}

boost::intrusive_ptr<ISync> CCommonGLDriver::createSync(u32 argument)
{
    return new CGLSync(this, argument);
}

void CCommonGLDriver::insertFence(ISync* sync)
{
    if (sync != nullptr) {
        static_cast<CGLSync*>(sync)->insertFence();
    }
}

// Clears every matching entry, since one texture can sit in several units. Only the driver's
// record changes, no GL call is made, and the pointer is compared but not dereferenced.
void CCommonGLDriver::forgetBoundTexture(const void* texture)
{
    for (ITexture*& entry : m_boundTextures) {
        entry = entry == texture ? nullptr : entry;
    }
}

// Empties the record for firstUnit and the units above it. The table holds eight units per texture
// type, so type 2, unit 3 is entry 2 * 8 + 3 = 19; the cap of 8 units keeps an index from running
// into the next type's row.
void CCommonGLDriver::forgetTextureUnits(u32 firstUnit)
{
    const u32 units = std::min<u32>(getLimits().MaxTextureUnits, 8);
    for (u32 type = 0; type < 8; ++type) {
        // Relies on the feature values of the eight texture types following each other from
        // EVDF_TEXTURE_1D.
        if (!queryFeature(EVDF_TEXTURE_1D + type)) {
            continue;
        }
        for (u32 unit = firstUnit; unit < units; ++unit) {
            m_boundTextures[type * 8 + unit] = nullptr;
        }
    }
}

// Chooses each function's name from the driver type, GL version and extensions, so all three have
// to be known before this runs. Core and suffixed variants land in the same table entry, which
// lets callers ignore where a function came from. Version numbers are major * 100 + minor, as in
// 302 for GL 3.2.
void CCommonGLDriver::loadEntryPoints(gl::ProcAddressLookup lookup)
{
    gl::SDispatch& d = m_gl;
    auto load = [lookup](auto& entry, const char* name) { gl::loadEntry(entry, lookup, name); };
    const u32 type = getDriverType();
    const bool es = isES();
    // True when the type has a bit of 0xF5 set. Types 0, 2, 8 and 10 therefore give false.
    const bool nonES = (type & 0xF5) != 0;
    const u32 version = m_glVersion;

    load(d.glGenBuffers, "glGenBuffers");
    load(d.glDeleteBuffers, "glDeleteBuffers");
    load(d.glBindBuffer, "glBindBuffer");
    load(d.glBindBufferBase, "glBindBufferBase");
    load(d.glBufferData, "glBufferData");
    load(d.glBufferSubData, "glBufferSubData");
    load(d.glMapBuffer, "glMapBuffer");
    load(d.glUnmapBuffer, "glUnmapBuffer");
    load(d.glGetBufferPointerv, "glGetBufferPointerv");
    load(d.glMapBufferRange, "glMapBufferRange");
    load(d.glFlushMappedBufferRange, "glFlushMappedBufferRange");

    // Frame-buffer objects are core from GL 3.0; before, the EXT names.
    const char* fbo = ((type & 8) != 0 || (nonES && version >= 300)) ? "" : "EXT";
    // One buffer serves all the suffixed names and is overwritten by each call. The longest,
    // glFramebufferRenderbufferEXT, has 28 characters and fits easily.
    char name[64];
    // Joins base and suffix: glBindFramebuffer with EXT loads glBindFramebufferEXT, and with an
    // empty suffix the core name.
    auto loadSuffixed = [&](auto& entry, const char* base, const char* suffix) {
        std::snprintf(name, sizeof(name), "%s%s", base, suffix);
        load(entry, name);
    };
    loadSuffixed(d.glBindFramebuffer, "glBindFramebuffer", fbo);
    loadSuffixed(d.glDeleteFramebuffers, "glDeleteFramebuffers", fbo);
    loadSuffixed(d.glGenFramebuffers, "glGenFramebuffers", fbo);
    loadSuffixed(d.glCheckFramebufferStatus, "glCheckFramebufferStatus", fbo);
    loadSuffixed(d.glFramebufferTexture2D, "glFramebufferTexture2D", fbo);
    loadSuffixed(d.glBindRenderbuffer, "glBindRenderbuffer", fbo);
    loadSuffixed(d.glDeleteRenderbuffers, "glDeleteRenderbuffers", fbo);
    loadSuffixed(d.glGenRenderbuffers, "glGenRenderbuffers", fbo);
    loadSuffixed(d.glRenderbufferStorage, "glRenderbufferStorage", fbo);
    loadSuffixed(d.glFramebufferRenderbuffer, "glFramebufferRenderbuffer", fbo);
    loadSuffixed(d.glGenerateMipmap, "glGenerateMipmap", fbo);

    // Cleared first because each branch below loads only some of the three. A null entry
    // afterwards tells that this way of multisampling is not available.
    d.glRenderbufferStorageMultisample = nullptr;
    d.glFramebufferTexture2DMultisample = nullptr;
    d.glResolveMultisampleFramebuffer = nullptr;
    if (!es && version >= 300) {
        load(d.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    } else if (hasExtension(EGLE_EXT_FRAMEBUFFER_MULTISAMPLE)) {
        load(d.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
    } else if (hasExtension(EGLE_EXT_MULTISAMPLED_RENDER_TO_TEXTURE)) {
        // With these render-to-texture extensions GL resolves the samples implicitly, so a second
        // entry for attaching the texture is needed but none for resolving.
        load(d.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
        load(d.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    } else if (hasExtension(EGLE_IMG_MULTISAMPLED_RENDER_TO_TEXTURE)) {
        load(d.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
        load(d.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    } else if (hasExtension(EGLE_ANGLE_FRAMEBUFFER_MULTISAMPLE)) {
        load(d.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleANGLE");
    } else if (hasExtension(EGLE_APPLE_FRAMEBUFFER_MULTISAMPLE)) {
        load(d.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        // Here the resolve is an explicit call of its own, unlike in the render-to-texture
        // branches.
        load(d.glResolveMultisampleFramebuffer, "glResolveMultisampleFramebufferAPPLE");
    }

    if (es || version < 300) {
        load(d.glBlitFramebuffer,
             hasExtension(EGLE_ANGLE_FRAMEBUFFER_BLIT) ? "glBlitFramebufferANGLE" : "glBlitFramebufferEXT");
    } else {
        load(d.glBlitFramebuffer, "glBlitFramebuffer");
    }

    load(d.glDiscardFramebufferEXT, "glDiscardFramebufferEXT");
    // Writing pixels places them with the window position of GL 1.4.
    load(d.glWindowPos2i, "glWindowPos2i");
    load(d.glBlendEquation, "glBlendEquation");
    load(d.glBlendColor, "glBlendColor");
    load(d.glBlendEquationSeparate, "glBlendEquationSeparate");
    load(d.glBlendFuncSeparate, "glBlendFuncSeparate");
    load(d.glStencilFuncSeparate, "glStencilFuncSeparate");
    load(d.glStencilOpSeparate, "glStencilOpSeparate");
    load(d.glStencilMaskSeparate, "glStencilMaskSeparate");
    load(d.glSampleCoverage, "glSampleCoverage");
    load(d.glActiveTexture, "glActiveTexture");
    load(d.glCompressedTexImage2D, "glCompressedTexImage2D");
    load(d.glCompressedTexSubImage2D, "glCompressedTexSubImage2D");
    load(d.glTexImage3D, "glTexImage3D");
    load(d.glTexSubImage3D, "glTexSubImage3D");
    load(d.glCompressedTexImage3D, "glCompressedTexImage3D");
    load(d.glCompressedTexSubImage3D, "glCompressedTexSubImage3D");
    load(d.glDrawBuffers, "glDrawBuffers");
    load(d.glTexStorage1D, "glTexStorage1D");
    load(d.glTexStorage2D, "glTexStorage2D");
    load(d.glTexStorage3D, "glTexStorage3D");
    load(d.glGenQueries, "glGenQueries");
    load(d.glDeleteQueries, "glDeleteQueries");
    load(d.glBeginQuery, "glBeginQuery");
    load(d.glEndQuery, "glEndQuery");
    load(d.glGetQueryObjectuiv, "glGetQueryObjectuiv");

    // Sync objects are core from GL 3.2 (version number 302).
    if ((type != 0 && version >= 302) || (es && version >= 300) || hasExtension(EGLE_ARB_SYNC)) {
        load(d.glFenceSync, "glFenceSync");
        load(d.glDeleteSync, "glDeleteSync");
        load(d.glClientWaitSync, "glClientWaitSync");
        load(d.glGetSynciv, "glGetSynciv");
    } else if (hasExtension(EGLE_APPLE_SYNC)) {
        // Apple's variants take the same arguments as the core functions, so they can share the
        // four entries.
        load(d.glFenceSync, "glFenceSyncAPPLE");
        load(d.glDeleteSync, "glDeleteSyncAPPLE");
        load(d.glClientWaitSync, "glClientWaitSyncAPPLE");
        load(d.glGetSynciv, "glGetSyncivAPPLE");
    } else {
        // All four are cleared together, so a null glFenceSync also means there is nothing to wait
        // on or delete with.
        d.glFenceSync = nullptr;
        d.glDeleteSync = nullptr;
        d.glClientWaitSync = nullptr;
        d.glGetSynciv = nullptr;
    }

    // The two ways of setting a fence have separate entries because their arguments differ: NV
    // takes a condition, Apple only the fence. Both start as null and at most one is loaded, so
    // the non-null one shows which form to call.
    d.glSetFenceWithCondition = nullptr;
    d.glSetFence = nullptr;
    if (hasExtension(EGLE_NV_FENCE)) {
        load(d.glGenFences, "glGenFencesNV");
        load(d.glDeleteFences, "glDeleteFencesNV");
        load(d.glSetFenceWithCondition, "glSetFenceNV");
        load(d.glTestFence, "glTestFenceNV");
        load(d.glFinishFence, "glFinishFenceNV");
    } else if (hasExtension(EGLE_APPLE_FENCE)) {
        load(d.glGenFences, "glGenFencesAPPLE");
        load(d.glDeleteFences, "glDeleteFencesAPPLE");
        load(d.glSetFence, "glSetFenceAPPLE");
        load(d.glTestFence, "glTestFenceAPPLE");
        load(d.glFinishFence, "glFinishFenceAPPLE");
    } else {
        d.glGenFences = nullptr;
        d.glDeleteFences = nullptr;
        d.glTestFence = nullptr;
        d.glFinishFence = nullptr;
    }

    // Begin and end exist from GL 3.0, transform feedback objects only from 4.0. On version 303,
    // say, the gen, delete and bind entries stay null while begin and end are loaded.
    d.glGenTransformFeedbacks = nullptr;
    d.glDeleteTransformFeedbacks = nullptr;
    d.glBindTransformFeedback = nullptr;
    d.glBeginTransformFeedback = nullptr;
    d.glEndTransformFeedback = nullptr;
    if (nonES && version >= 300) {
        load(d.glBeginTransformFeedback, "glBeginTransformFeedback");
        load(d.glEndTransformFeedback, "glEndTransformFeedback");
        if (version >= 400) {
            load(d.glGenTransformFeedbacks, "glGenTransformFeedbacks");
            load(d.glDeleteTransformFeedbacks, "glDeleteTransformFeedbacks");
            load(d.glBindTransformFeedback, "glBindTransformFeedback");
        }
    }
}

bool CCommonGLDriver::beginScene(s32 window)
{
    IVideoDriver::beginScene(window);
    return true;
}

bool CCommonGLDriver::endScene()
{
    // The batch still waiting belongs to this scene, so it is drawn before the base closes the
    // scene.
    if (isInScene()) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
    IVideoDriver::endScene();
    // Advances on each call, even when no scene was open.
    ++m_frameStamp;
    return true;
}

// Draws the waiting batch before glFlush, so that with both flags set the batch's commands are
// pushed out too. The result tells only whether a batch was drawn; glFlush does not affect it.
bool CCommonGLDriver::flush(u32 flags)
{
    bool drawn = false;
    if ((flags & EFF_DRAW_PENDING_BATCH) != 0) {
        drawn = IVideoDriver::flush(EFF_DRAW_PENDING_BATCH);
    }
    if ((flags & EFF_FLUSH_COMMANDS) != 0) {
        gl::call(m_gl.glFlush);
    }
    return drawn;
}

void CCommonGLDriver::flushCommands()
{
    gl::call(m_gl.glFlush);
}

// A null current target gives false even if the window has no target either. Callers rely on this:
// after true, the window's target can be dereferenced without a check.
bool CCommonGLDriver::isWindowTargetCurrent() const
{
    const IRenderTarget* current = getCurrentRenderTarget();
    return current != nullptr && current == getWindowRenderTarget(getCurrentWindow());
}

// Turns an engine rectangle, with rows counted from the top, into x, y, width and height for GL.
// For a target other than the window the values pass through unchanged, unless force asks for the
// window conversion anyway, which then ignores the window's orientation. When it returns false,
// out is left untouched.
bool CCommonGLDriver::toWindowRectangle(const core::recti& rect, bool allowEmpty, bool force, s32 out[4]) const
{
    s32 width = rect.LowerRightCorner.X - rect.UpperLeftCorner.X;
    s32 height = rect.LowerRightCorner.Y - rect.UpperLeftCorner.Y;
    // Inverted rectangles count as empty as well, since a negative width or height fails the same
    // test.
    if (!allowEmpty && (width <= 0 || height <= 0)) {
        return false;
    }
    const bool windowCurrent = isWindowTargetCurrent();
    if (!windowCurrent && !force) {
        out[0] = rect.UpperLeftCorner.X;
        out[1] = rect.UpperLeftCorner.Y;
        out[2] = width;
        out[3] = height;
        return true;
    }
    const IRenderTarget* window = getWindowRenderTarget(getCurrentWindow());
    if (window == nullptr) {
        return false;
    }
    const core::recti device = window->toDeviceSpace(rect);
    const u32 orientation = windowCurrent ? window->getOrientation() : 0;
    const core::dimension2di surface = window->getSurfaceSize();
    s32 surfaceHeight = surface.Height;
    // An odd orientation exchanges the sides, so the flip below needs the surface's width as its
    // height. On a 1080x1920 surface a 200x300 rectangle becomes 300x200, and with a device top of
    // 100 it starts at row 1080 - 200 - 100 = 780.
    if ((orientation & 1) != 0) {
        std::swap(width, height);
        surfaceHeight = surface.Width;
    }
    // GL counts rows from the bottom of the window.
    out[0] = device.UpperLeftCorner.X;
    // For an upright surface 1920 high, a rectangle 300 high with its top at 100 starts at 1920 -
    // 300 - 100 = 1520.
    out[1] = surfaceHeight - height - device.UpperLeftCorner.Y;
    out[2] = width;
    out[3] = height;
    return true;
}

void CCommonGLDriver::setViewportImpl(const core::recti& viewport)
{
    // The cache holds the GL rectangle, which depends on the bound target as
    // much as on the engine rectangle: the same rectangle on the window and
    // on a frame buffer are different GL viewports.
    s32 rect[4];
    // With rasterisation off every viewport is its upper-left pixel.
    const core::vector2di& corner = viewport.UpperLeftCorner;
    const core::recti area =
        debugger::getCaptureFilter().rasterOff ? core::recti(corner.X, corner.Y, corner.X + 1, corner.Y + 1) : viewport;
    // An empty viewport is ignored: GL and the cache both keep the previous rectangle.
    if (!toWindowRectangle(area, false, false, rect)) {
        return;
    }
    // Orientation is part of the cache key, so a turned window sends its viewport again even if
    // the four numbers happen to match.
    const u32 rotation = isWindowTargetCurrent() ? getWindowRenderTarget(getCurrentWindow())->getOrientation() : 0;
    if (m_viewportCacheValid && rotation == m_viewportRotation && rect[0] == m_viewportCache[0] &&
        rect[1] == m_viewportCache[1] && rect[2] == m_viewportCache[2] && rect[3] == m_viewportCache[3]) {
        return;
    }
    gl::call(m_gl.glViewport, rect[0], rect[1], rect[2], rect[3]);
    for (u32 i = 0; i < 4; ++i) {
        m_viewportCache[i] = rect[i];
    }
    m_viewportRotation = rotation;
    m_viewportCacheValid = true;
}

// Keeps GL's scissor test and rectangle in step with the engine. Switching off touches only the
// test; the cached rectangle stays but is not relied on until the test has been on for a whole
// call.
void CCommonGLDriver::setScissorImpl(bool enabled, const core::recti& scissor)
{
    if (!enabled) {
        if (m_scissorTestOn) {
            gl::call(m_gl.glDisable, gl::SCISSOR_TEST);
            m_scissorTestOn = false;
        }
        return;
    }
    // Remembered before the test is switched on, because the cache may skip glScissor only if the
    // test was already on. Re-enabling therefore sends the rectangle again even when it is equal.
    const bool wasOn = m_scissorTestOn;
    if (!m_scissorTestOn) {
        gl::call(m_gl.glEnable, gl::SCISSOR_TEST);
        m_scissorTestOn = true;
    }
    s32 rect[4];
    if (!toWindowRectangle(scissor, false, false, rect)) {
        return;
    }
    const u32 rotation = isWindowTargetCurrent() ? getWindowRenderTarget(getCurrentWindow())->getOrientation() : 0;
    if (wasOn && m_scissorCacheValid && rotation == m_scissorRotation && rect[0] == m_scissorCache[0] &&
        rect[1] == m_scissorCache[1] && rect[2] == m_scissorCache[2] && rect[3] == m_scissorCache[3]) {
        return;
    }
    gl::call(m_gl.glScissor, rect[0], rect[1], rect[2], rect[3]);
    for (u32 i = 0; i < 4; ++i) {
        m_scissorCache[i] = rect[i];
    }
    m_scissorRotation = rotation;
    m_scissorCacheValid = true;
}

// Sends only those values that differ from the shadow copy and updates the shadow with each one.
// This works only while the shadow equals GL's real state, so code that sets one of these directly
// has to restore it, as clearImpl does with the stencil mask.
void CCommonGLDriver::commitFramebufferState()
{
    SGLFramebufferShadow& s = m_shadowFramebufferState;
    const SClearValues wanted = getClearValues();
    const SColor color = getClearColor();
    const f32 nearValue = getDepthRangeNear();
    const f32 farValue = getDepthRangeFar();
    if (nearValue != s.DepthRangeNear || farValue != s.DepthRangeFar) {
        gl::call(m_gl.glDepthRange, static_cast<gl::GLdouble>(nearValue), static_cast<gl::GLdouble>(farValue));
        s.DepthRangeNear = nearValue;
        s.DepthRangeFar = farValue;
    }
    if (getStencilMask() != s.StencilMask) {
        gl::call(m_gl.glStencilMask, static_cast<gl::GLuint>(getStencilMask()));
        s.StencilMask = getStencilMask();
    }
    const u8* mask = wanted.ColorMask;
    if (mask[0] != s.ColorMask[0] || mask[1] != s.ColorMask[1] || mask[2] != s.ColorMask[2] ||
        mask[3] != s.ColorMask[3]) {
        gl::call(m_gl.glColorMask, mask[0], mask[1], mask[2], mask[3]);
        for (u32 i = 0; i < 4; ++i) {
            s.ColorMask[i] = mask[i];
        }
    }
    if (color != s.ClearColor) {
        // GL wants colour channels from 0 to 1: a byte of 51 becomes 0.2 and 255 becomes 1.
        constexpr f32 kByte = 1.0f / 255.0f;
        gl::call(m_gl.glClearColor, color.getRed() * kByte, color.getGreen() * kByte, color.getBlue() * kByte,
                 color.getAlpha() * kByte);
        s.ClearColor = color;
    }
    if (wanted.ClearDepth != s.ClearDepth) {
        gl::call(m_gl.glClearDepth, static_cast<gl::GLdouble>(wanted.ClearDepth));
        s.ClearDepth = wanted.ClearDepth;
    }
    if (getDitherEnable() != s.DitherEnable) {
        gl::call(getDitherEnable() ? m_gl.glEnable : m_gl.glDisable, gl::DITHER);
        s.DitherEnable = getDitherEnable();
    }
    if (wanted.ClearStencil != s.ClearStencil) {
        gl::call(m_gl.glClearStencil, static_cast<gl::GLint>(wanted.ClearStencil));
        s.ClearStencil = wanted.ClearStencil;
    }
    // The dirty mark goes last, once the values have all been compared and sent.
    clearClearColorDirty();
}

// Bit 1 of flags clears colour, 2 depth and 4 stencil, so 7 clears all three. glClear obeys the
// write masks and the scissor, which is why both are adjusted before the call and put back after
// it.
void CCommonGLDriver::clearImpl(u32 flags)
{
    commitFramebufferState();
    gl::GLbitfield mask = 0;
    const IRenderTarget* target = getCurrentRenderTarget();
    const bool onWindow = target != nullptr && isWindowTargetCurrent();
    if ((flags & 1) != 0) {
        mask |= gl::COLOR_BUFFER_BIT;
        if (queryFeature(EVDF_NV_COVERAGE_SAMPLE_AA) && onWindow) {
            mask |= gl::COVERAGE_BUFFER_BIT_NV;
        }
    }
    // Depth counts as writable only with both the test and the mask on. If it is not, the mask is
    // opened for a depth clear and set to off afterwards.
    const bool depthWritable = m_shadowRenderState.getDepthTestEnable() && m_shadowRenderState.getDepthMask();
    if ((flags & 2) != 0) {
        if (!depthWritable) {
            gl::call(m_gl.glDepthMask, static_cast<gl::GLboolean>(1));
        }
        mask |= gl::DEPTH_BUFFER_BIT;
    }
    // Taken from the shadow, which commitFramebufferState has just brought up to date, so this is
    // the mask GL really has. Any value but 255 would leave some stencil bits uncleared.
    const u8 stencilMask = m_shadowFramebufferState.StencilMask;
    if ((flags & 4) != 0) {
        if (stencilMask != 255) {
            gl::call(m_gl.glStencilMask, 255u);
        }
        mask |= gl::STENCIL_BUFFER_BIT;
    }
    // A window with a margin clears only its area.
    const bool clipToArea = onWindow && (target->getMargin().X != 0 || target->getMargin().Y != 0);
    if (clipToArea) {
        setScissorImpl(true, target->getViewport());
    }
    gl::call(m_gl.glClear, mask);
    // The target's own scissor is put back unless it is enabled and equal to the viewport, in
    // which case the clear has already left the right state behind.
    if (clipToArea && (!target->isScissorEnabled() || target->getScissor() != target->getViewport())) {
        setScissorImpl(target->isScissorEnabled(), target->getScissor());
    }
    if (!depthWritable) {
        gl::call(m_gl.glDepthMask, static_cast<gl::GLboolean>(0));
    }
    if (stencilMask != 255) {
        gl::call(m_gl.glStencilMask, static_cast<gl::GLuint>(stencilMask));
    }
}

// Makes the window the place GL draws to and sends the state that depends on it. The frame buffer
// is bound before the viewport and scissor are sent.
void CCommonGLDriver::bindWindowTarget(CGLScreenRenderTarget& target)
{
    if (queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        gl::call(m_gl.glBindFramebuffer, gl::FRAMEBUFFER, target.getFrameBufferName());
    } else {
        // Without frame-buffer objects there is nothing to bind; instead colour, depth and stencil
        // are all cleared.
        clearImpl(7);
    }
    setViewportImpl(target.getViewport());
    setScissorImpl(target.isScissorEnabled(), target.getScissor());
    // Coming from a flipped target, the front face is sent again just as the shadow state has it,
    // and the projection is applied again. The flag is cleared before both.
    if (m_flipped) {
        m_flipped = false;
        const bool clockwise = m_shadowRenderState.getFrontFace() == EFF_CW;
        gl::call(m_gl.glFrontFace, clockwise ? gl::CW : gl::CCW);
        applyTransform(ETS_PROJECTION, getTransform(ETS_PROJECTION));
    }
}

boost::intrusive_ptr<IRenderTarget> CCommonGLDriver::createScreenRenderTarget(const core::dimension2di& size,
                                                                              s32 frameBufferName)
{
    boost::intrusive_ptr<CGLScreenRenderTarget> target = new CGLScreenRenderTarget(this, size);
    if (queryFeature(EVDF_FRAMEBUFFER_OBJECT)) {
        // A name of 0 asks the application for its window surface. With no application it stays 0,
        // which is GL's default frame buffer; any other name from the caller is used as given.
        s32 name = frameBufferName;
        if (name == 0) {
            zkf::App* application = zkf::App::GetInstance();
            name = application != nullptr ? application->GetWindowSurface(0) : 0;
        }
        target->setFrameBufferName(static_cast<u32>(name));
    }
    return target;
}

void CCommonGLDriver::swapBuffersImpl(u32 clearFlags)
{
    // The render target is committed before the swap, so that the base does not swap with a target
    // change still waiting.
    commitRenderTarget();
    IVideoDriver::swapBuffersImpl(clearFlags);
}

}  // namespace tessel::video
