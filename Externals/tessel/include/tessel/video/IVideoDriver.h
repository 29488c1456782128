#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/triangle3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CRenderTargetStack.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/IBatcher.h"
#include "tessel/video/IIrradianceProvider.h"
#include "tessel/video/IQuery.h"
#include "tessel/video/IRenderBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ISync.h"
#include "tessel/video/SClearRecord.h"
#include "tessel/video/SColor.h"
#include "tessel/video/SDriverLimits.h"
#include "tessel/video/SFrameStatistics.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderState.h"

namespace tessel {
class CZkfDevice;
}

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::scene {
class CBatchMeshBuffer;
class CLightVolumeManager;
class CMeshBuffer;
}  // namespace tessel::scene

namespace tessel::debugger {
class CGPUAnalyzer;
struct SCaptureFrame;
}  // namespace tessel::debugger

namespace tessel::gui {
class CGUIEnvironment;
}

namespace tessel::video {

class C2DDrawer;
class CForceCommitRequests;
class CGlobalMaterialParameterManager;
class CImage;
class CMaterial;
class CMaterialRendererManager;
class CMaterialVertexAttributeMap;
class CTextureManager;
class CVertexProcessor;
class IBuffer;
class IDrawCache;
class IBatcher;
class IRenderTarget;
class IShaderManager;
class IShaderProgram;
class ITexture;
struct SBufferDesc;
struct STextureDesc;

// Bits of the driver's option word.
enum E_DRIVER_OPTION : u32 {
    EDO_MIPMAPS = 1,
    EDO_DYNAMIC_BATCHING = 2,
    // A draw that cannot join the batch is drawn on its own and the batch
    // goes on filling around it.
    EDO_BATCH_AROUND_UNBATCHED = 4,
    EDO_FORCE_COMMIT_TEXTURES = 0x40,
    EDO_FORCE_COMMIT_SHADERS = 0x80,
    // Multisampled render targets are bound without samples.
    EDO_MULTISAMPLING_OFF = 0x100,
};

// Bits of the driver's state word.
enum E_DRIVER_STATE_FLAG : u32 {
    EDSF_INITIALISED = 0x1,
    EDSF_IN_SCENE = 0x4,
    EDSF_IN_COMMIT = 0x8,
    // The batch now filling is laid out unlike the one just drawn: the
    // batching object must begin it again.
    EDSF_BATCH_LAYOUT_CHANGED = 0x10,
    // A material was set since the last draw that went straight through.
    EDSF_MATERIAL_SET = 0x400,
};

// Arguments of IVideoDriver::flush.
enum E_FLUSH_FLAG : u32 {
    EFF_DRAW_PENDING_BATCH = 1,
    EFF_FLUSH_COMMANDS = 2,
};

// Slots of the transforms the driver keeps.
enum E_TRANSFORMATION_STATE : u32 {
    ETS_PROJECTION = 0,
    ETS_VIEW = 1,
    ETS_WORLD = 2,
    ETS_COUNT = 3,
};

// The state every video driver shares: its option word, the transforms,
// the clear colour and whether a batch is being collected. Back ends override
// the hooks that reach the graphics API.
class IVideoDriver : public io::IAttributeExchangingObject {
public:
    // `supportedOptions` limits what setOption can switch on. A driver
    // without a device (a stand-in of tests and tools) starts with no
    // feature at all.
    explicit IVideoDriver(u32 supportedOptions);
    // A driver made by `device`, which outlives it; it starts with
    // texture_2d, sparse_vertex_buffer and best_with_front_to_back_sorting.
    IVideoDriver(CZkfDevice* device, u32 supportedOptions);
    ~IVideoDriver() override;

    // The driver family as bit flags (null 0, desktop OpenGL 16).
    virtual u32 getDriverType() const = 0;

    CZkfDevice* getDevice() const { return m_device; }
    const char* getDriverName() const { return DriverName.c_str(); }
    const char* getRendererName() const { return RendererName.c_str(); }
    const char* getVendorName() const { return VendorName.c_str(); }

    // The window's new size: the window area keeps its margin and takes the
    // rest.
    virtual void onResize(const core::dimension2di& size);
    // The whole window: the area's size plus its margin.
    core::vector2di getScreenSize() const { return m_screenAreaSize + m_screenAreaMargin; }

    // Quarter turns (0 to 3) of the picture on the screen.
    u32 getScreenRotation() const { return m_screenRotation; }
    void setScreenRotation(u32 rotation) { m_screenRotation = rotation & 3; }

    // The whole option word.
    u32 getOptions() const { return m_options; }

    // True when any bit of `mask` is set.
    bool getOption(u32 mask) const { return (m_options & mask) != 0; }

    // Switching on sets only the supported bits of `mask`. Switching dynamic
    // batching off while a batch is collected draws that batch first, so no
    // geometry is lost between the two modes.
    virtual void setOption(u32 mask, bool on);

    // E_FLUSH_FLAG bits; answers whether a pending batch was drawn.
    virtual bool flush(u32 flags);

    // Flushes with `flags` when a batch is being collected (setting a
    // material calls this before the state changes).
    bool flushIfBatching(u32 flags) { return m_isBatching && flush(flags); }
    bool isBatching() const { return m_isBatching; }

    // Changing the projection or view transform draws the pending batch
    // first: the batch was collected under the old one.
    void setTransform(E_TRANSFORMATION_STATE slot, const core::matrix4& matrix);
    const core::matrix4& getTransform(E_TRANSFORMATION_STATE slot) const
    {
        return m_transforms[slot < ETS_COUNT ? slot : ETS_WORLD];
    }

    // The colour of the next buffer clear; the clear state becomes dirty
    // only when the colour changes.
    void setClearColor(SColor color)
    {
        if (color == m_clearColor) {
            return;
        }
        m_clearColor = color;
        m_clearColorDirty = true;
    }
    SColor getClearColor() const { return m_clearColor; }
    bool isClearColorDirty() const { return m_clearColorDirty; }
    // ---- Frame-buffer state beside the clear values ----
    // Each setter makes the frame-buffer state dirty only when the value
    // changes; the concrete driver sends it with its next clear or draw.
    f32 getDepthRangeNear() const { return m_depthRangeNear; }
    f32 getDepthRangeFar() const { return m_depthRangeFar; }
    void setDepthRange(f32 nearValue, f32 farValue)
    {
        if (nearValue == m_depthRangeNear && farValue == m_depthRangeFar) {
            return;
        }
        m_depthRangeNear = nearValue;
        m_depthRangeFar = farValue;
        m_clearColorDirty = true;
    }
    u8 getStencilMask() const { return m_stencilMask; }
    void setStencilMask(u8 mask)
    {
        if (mask == m_stencilMask) {
            return;
        }
        m_stencilMask = mask;
        m_clearColorDirty = true;
    }
    bool getDitherEnable() const { return m_ditherEnable; }
    void setDitherEnable(bool enable)
    {
        if (enable == m_ditherEnable) {
            return;
        }
        m_ditherEnable = enable;
        m_clearColorDirty = true;
    }
    // Which colour channels draws and clears write.
    void setColorMask(bool red, bool green, bool blue, bool alpha)
    {
        const u8 mask[4] = {red, green, blue, alpha};
        if (mask[0] == m_colorMask[0] && mask[1] == m_colorMask[1] && mask[2] == m_colorMask[2] &&
            mask[3] == m_colorMask[3]) {
            return;
        }
        for (u32 i = 0; i < 4; ++i) {
            m_colorMask[i] = mask[i];
        }
        m_clearColorDirty = true;
    }
    void setClearStencil(u8 value)
    {
        if (value == m_clearStencil) {
            return;
        }
        m_clearStencil = value;
        m_clearColorDirty = true;
    }
    // ---- Frame-buffer state read back (GPU capture passes keep it) ----
    bool getColorMask(u32 channel) const { return channel < 4 && m_colorMask[channel] != 0; }
    u8 getClearStencil() const { return m_clearStencil; }
    // ---- end of frame-buffer state ----

    // Whether the driver has `feature` (an E_VIDEO_DRIVER_FEATURE). A bit
    // past the last feature is reported and answers false.
    bool queryFeature(u32 feature) const;
    // Switches one feature on or off; a bit past the last feature is
    // reported and ignored.
    void setFeature(u32 feature, bool on);
    // Feature n is bit n % 32 of word n / 32.
    u32 getFeatureWord(u32 word) const { return word < 2 ? m_features[word] : 0; }

    CTextureManager* getTextureManager() const { return m_textureManager; }

    // A new texture of this driver for `desc`, named `name`; null when the
    // driver refuses the description.
    virtual boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc);
    // A new buffer of this driver for `desc`; null when the driver makes none.
    virtual boost::intrusive_ptr<IBuffer> createBuffer(const SBufferDesc& desc);

    // --- Driver core: start-up, frames, statistics and managers ---

    // Called once by the concrete driver after it made its window target:
    // takes the limits, registers the global parameters and pushes the
    // window target.
    void init(const boost::intrusive_ptr<IRenderTarget>& windowTarget, const SDriverLimits& limits);
    // Undoes init and drops what the driver made at start-up; the concrete
    // driver calls it while its graphics context still exists.
    void releaseResources();

    // Window 0, or window 1 once its size is known; false for any other.
    virtual bool beginScene(s32 window = 0);
    virtual bool endScene();
    // Presents the current window and returns to window 0; clears with
    // `clearFlags` afterwards when they are not 0.
    void swapBuffers(u32 clearFlags = 0);
    // The managers' sweeps, once per frame after the swap.
    virtual void onEndFrame();

    u32 getStateFlags() const { return m_stateFlags; }
    bool isInScene() const { return (m_stateFlags & EDSF_IN_SCENE) != 0; }
    s32 getCurrentWindow() const { return m_currentWindow; }
    const core::dimension2di& getSecondWindowSize() const { return m_secondWindowSize; }
    // Records window 1's size. onResize learns it only while window 1 is
    // current, and beginScene(1) needs it before that: whoever makes the
    // second window reports its size here.
    void setSecondWindowSize(const core::dimension2di& size) { m_secondWindowSize = size; }
    const SDriverLimits& getLimits() const { return m_limits; }
    virtual void setMaxTextureSize(const core::dimension2du& size)
    {
        m_limits.MaxTextureWidth = size.Width;
        m_limits.MaxTextureHeight = size.Height;
    }
    u32 getDetectedFeatureWord(u32 word) const { return word < 2 ? m_detectedFeatures[word] : 0; }

    // Statistics of `window` (0 or 1; others read window 0). Until the first
    // sample window has passed, getFPS answers 60.
    u32 getFPS(s32 window = 0) const { return statistics(window).FramesPerSecond; }
    // `kind` 0 the last frame, 1 per second, 2 since start.
    u32 getPrimitiveCount(u32 kind = 0, s32 window = 0) const;
    // Sum of the last frame's draw calls chosen by mask bits 0-3: 2D solid,
    // 2D transparent, 3D solid, 3D transparent.
    u32 getDrawCallCount(s32 window = 0, u32 mask = 0xF) const { return statistics(window).sumLastFrame(mask); }
    u32 getTextureBindingCount(s32 window = 0) const { return statistics(window).LastFrame[EFC_TEXTURE_BINDINGS]; }
    // The last frame's draw calls made while particle draws were being
    // counted (SParticleDrawScope).
    u32 getParticleDrawCallCount(s32 window = 0) const { return statistics(window).LastFrame[EFC_PARTICLE_DRAW_CALLS]; }
    // While on, every draw call the driver counts is a particle draw call
    // too. Particle code switches it through SParticleDrawScope.
    void setCountingParticleDraws(bool on) { m_countingParticleDraws = on; }
    bool isCountingParticleDraws() const { return m_countingParticleDraws; }
    // Sum of the video-memory counters chosen by mask bits 0-10.
    u32 getVideoMemory(u32 mask) const;
    // The draw and texture code counts here during a scene.
    void addFrameCount(E_FRAME_COUNTER counter, u32 count)
    {
        if (counter < EFC_COUNT) {
            m_frameCounters[counter] += count;
        }
    }
    // Buffers and textures are released from other threads too, so the
    // byte counts change atomically; `delta` may be negative.
    void addVideoMemory(u32 counter, s32 delta)
    {
        if (counter < MEMORY_COUNTER_COUNT) {
            m_memoryCounters[counter].fetch_add(static_cast<u32>(delta), std::memory_order_relaxed);
        }
    }
    static constexpr u32 MEMORY_COUNTER_COUNT = 11;

    CMaterialRendererManager* getMaterialRendererManager() const { return m_materialRendererManager.get(); }

    // ---- Renderer registry and global parameter resolution ----
    // The registry by name in which the game looks a renderer up before
    // creating one from shader files: the renderer manager itself.
    CMaterialRendererManager* getRendererCollection() const { return m_materialRendererManager.get(); }
    // The global parameter that program parameter `index` of `stage` reads,
    // 0xFFFF when it is not global. The first `lightsInInstance` lights of
    // the program are the material's own; the next go to the dynamic
    // lights, and a light beyond those is left unbound.
    u16 resolveGlobalParameter(const IShaderProgram* program, u16 index, u32 stage, u32 lightsInInstance);
    // ---- end of renderer registry and global parameter resolution ----
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const
    {
        return m_globalParameterManager.get();
    }
    IShaderManager* getShaderManager() const { return m_shaderManager.get(); }
    // The value unbound dynamic-light parameters take: a black ambient light.
    CLight* getDefaultLight() const { return m_defaultLight.get(); }

    // First ids of the driver's global parameter groups; 0xFFFF before init.
    u16 getFirstDynamicLightParameter() const { return m_firstDynamicLightParameter; }
    u16 getSceneAmbientLightParameter() const { return m_sceneAmbientLightParameter; }
    u16 getColorMatrixParameter() const { return m_colorMatrixParameter; }
    u16 getFirstFogParameter() const { return m_firstFogParameter; }
    u16 getFirstFramebufferParameter() const { return m_firstFramebufferParameter; }

    // The two buffers that dynamic batching fills in turn; made by the
    // concrete driver at the end of its start-up.
    u32 getDynamicBatchCount() const { return static_cast<u32>(m_batches.size()); }
    scene::CBatchMeshBuffer* getDynamicBatch(u32 index) const;

    // The rectangle of the top target; empty without one.
    core::recti getCurrentRenderTargetArea() const;
    IRenderTarget* getWindowRenderTarget(s32 window) const;

    // Graphics slots every concrete driver answers; see the null driver.
    // The window's pixel format; 0 until a concrete driver knows it.
    virtual u32 getColorFormat() const { return 0; }
    // ---- Render-target factories ----
    // A frame-buffer target without attachments, multisampled for a mode
    // other than EAAM_NONE; null on a driver without render targets.
    virtual boost::intrusive_ptr<IRenderTarget> createRenderTarget(u32 /*antialiasingMode*/ = 0) { return nullptr; }
    // A frame-buffer target rendering into level `level` of `texture`; null
    // when the texture's format cannot be rendered into.
    virtual boost::intrusive_ptr<IRenderTarget> createTextureRenderTarget(ITexture* /*texture*/ = nullptr,
                                                                          u32 /*level*/ = 0,
                                                                          u32 /*antialiasingMode*/ = 0)
    {
        return nullptr;
    }
    // The factories behind checkRenderTargetMultisampling.
    boost::intrusive_ptr<IRenderTarget> createRenderTargetChecked(u32 antialiasingMode)
    {
        return createRenderTarget(checkRenderTargetMultisampling(antialiasingMode));
    }
    boost::intrusive_ptr<IRenderTarget> createTextureRenderTargetChecked(ITexture* texture, u32 level,
                                                                         u32 antialiasingMode)
    {
        return createTextureRenderTarget(texture, level, checkRenderTargetMultisampling(antialiasingMode));
    }
    // ---- end of render-target factories ----
    virtual void restoreShadowState() {}
    // ---- Stencil shadows ----
    // Darkens the stencil-marked pixels: a quad over the whole screen with
    // identity transforms, corners in the order top left, top right, bottom
    // right, bottom left. Drivers without a stencil draw nothing.
    virtual void drawStencilShadow(const SColor (&/*corners*/)[4]) {}
    // ---- end of stencil shadows ----

    // ---- Render targets: the stack, deferred clears and read-back ----
    // Pushing and popping change only the stack; the top target is bound
    // when something draws, clears, reads or presents. A push onto a full
    // stack is refused with a message.
    bool pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target) { return m_renderTargets.push(target); }
    boost::intrusive_ptr<IRenderTarget> popRenderTarget() { return m_renderTargets.pop(); }
    IRenderTarget* getCurrentRenderTarget() const { return m_renderTargets.getTop(); }
    const CRenderTargetStack& getRenderTargetStack() const { return m_renderTargets; }
    // Binds the top target when needed and runs the clears recorded for it.
    void commitRenderTarget() { m_renderTargets.commitIfNeeded(); }
    // Records a clear of the top target with the clear values of now.
    void clearBuffers(u32 flags) { m_renderTargets.clearBuffers(flags); }
    // The values a clear writes (the clear colour is setClearColor's).
    SClearValues getClearValues() const;
    void setClearValues(const SClearValues& values);

    // Copies `rect` of the top target, clipped to its area, into
    // `destination`. A `pitch` of 0 packs the rows; `rotation` 0 undoes the
    // window's orientation. False when nothing is left after clipping.
    bool readPixelsChecked(const core::recti& rect, u32 pixelFormat, u32 pitch, void* destination, u32 rowOrder,
                           u32 rotation, bool skipCommit)
    {
        return m_renderTargets.readPixels(rect, pixelFormat, pitch, destination, rowOrder, rotation, skipCommit);
    }
    bool writePixelsChecked(const core::recti& rect, u32 pixelFormat, u32 pitch, const void* source, u32 rowOrder)
    {
        return m_renderTargets.writePixels(rect, pixelFormat, pitch, source, rowOrder);
    }
    // ---- Screen capture ----
    // An R8G8B8A8 image of `rect` of the top target (the whole target for an
    // empty rectangle), upright whatever the window's orientation; null when
    // nothing could be read.
    boost::intrusive_ptr<CImage> captureScreen(const core::recti& rect);
    // ---- End of screen capture ----

    // Turns a projection by the window's orientation while the window is the
    // target on top.
    void applyOrientationToMatrix(core::matrix4& matrix) const { m_renderTargets.applyOrientationToMatrix(matrix); }
    // The antialiasing mode a new render target gets: `mode`, with
    // EAAM_INHERITED taken from the application's settings, or EAAM_NONE with
    // a warning when the driver cannot multisample render targets.
    u32 checkRenderTargetMultisampling(u32 mode) const;
    // Clips a textured rectangle to `clip`, moving its texture coordinates
    // and, when given, its four corner colours (upper left, lower left, lower
    // right, upper right) with it. False when nothing is left.
    static bool clipTexturedRectangle(core::recti& destination, core::rectf& source, const core::recti& clip,
                                      SColor* colors);
    // Frame-buffer limits of the driver's limits, which init takes from the
    // concrete driver; tests set them directly.
    u8 getMaxColorAttachments() const { return m_limits.MaxColorAttachments; }
    u8 getMaxSamples() const { return m_limits.MaxSamples; }
    void setFramebufferLimits(u8 maxColorAttachments, u8 maxSamples)
    {
        m_limits.MaxColorAttachments = maxColorAttachments;
        m_limits.MaxSamples = maxSamples;
    }
    // ---- end of render targets ----

    // ---- Texture creation checks, queries, syncs and render buffers ----
    // Logs why a texture of `desc` cannot exist on this driver (the first
    // failing check) and answers whether it can.
    bool validateTextureDescription(const char* name, const STextureDesc& desc) const;
    // createTexture and resetTexture behind validateTextureDescription.
    boost::intrusive_ptr<ITexture> createTextureChecked(const char* name, const STextureDesc& desc);
    bool resetTextureChecked(ITexture* texture, const STextureDesc& desc);
    // A query of `type` (E_QUERY_TYPE), or of the weaker type the driver has,
    // with a logged fallback; null when the driver has neither.
    boost::intrusive_ptr<IQuery> createQueryChecked(u32 type);

    // Re-creates `texture` in place for `desc`; false when the driver cannot.
    virtual bool resetTexture(ITexture* texture, const STextureDesc& desc);
    // `internal` buffers count as debug memory; null when the driver has
    // no render buffers or none of `pixelFormat`.
    virtual boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(u32 /*pixelFormat*/,
                                                                   const core::dimension2di& /*size*/, u32 /*internal*/)
    {
        return nullptr;
    }
    virtual boost::intrusive_ptr<IQuery> createQuery(u32 /*type*/) { return nullptr; }
    // `argument` is kept by the sync, not interpreted.
    virtual boost::intrusive_ptr<ISync> createSync(u32 /*argument*/ = 0) { return nullptr; }
    void beginQuery(IQuery* query)
    {
        if (query) {
            query->State = 1;
            beginQueryImpl(query);
        }
    }
    void endQuery(IQuery* query)
    {
        if (query) {
            endQueryImpl(query);
        }
    }
    virtual void insertFence(ISync* /*sync*/) {}
    // ---- end of texture checks, queries, syncs and render buffers ----

    // ---- GPU analyzer ----
    // The next beginScene captures its frame with `flags` (capture flags of
    // the analyzer). Always true.
    bool requestGpuCapture(u32 flags);
    bool isGpuCaptureRequested() const { return m_gpuCaptureRequested; }
    // The driver's analyzer; null until a capture or a filter needed it.
    debugger::CGPUAnalyzer* getGPUAnalyzer() const { return m_gpuAnalyzer.get(); }
    debugger::CGPUAnalyzer& getOrCreateGPUAnalyzer();
    // Replace the analyzer's draw-uid or material-key filter (an empty
    // range clears it); filtered draws are skipped, also outside captures.
    void setAnalyzerDrawFilter(const u32* first, const u32* last);
    void setAnalyzerMaterialFilter(const u32* first, const u32* last);
    // Above 2, captures measure pixels with the stencil method.
    void setCaptureStencilMethod(u8 method) { m_captureStencilMethod = method; }
    // Whether the analyzer captures this frame now.
    bool isFrameCaptureActive() const;
    // Render-target hooks of the analyzer: a target other than the window
    // became the bound one, or stopped being it.
    void onRenderTargetBound(IRenderTarget* target);
    void onRenderTargetUnbound(IRenderTarget* target);
    // ---- end of GPU analyzer ----

    // The current technique map of the material renderer manager; -1 none.
    s32 getTechniqueMapIndex() const { return m_techniqueMapIndex; }
    // ---- materials: choosing the technique map ----
    void setTechniqueMapIndex(s32 index) { m_techniqueMapIndex = index < 0 ? -1 : index; }
    // ---- end of materials ----

    // ---- Material binding and the draw entry ----
    // Makes `material` current for the next draws with the technique it
    // holds, reading vertices through `map`. Its first pass's render state
    // becomes the requested one and the back end re-applies the pass only
    // when something changed. With dynamic batching on, a batchable
    // material is remembered and the batch material is bound in its place.
    // No material unbinds (technique 255). Virtual so that a test driver
    // can watch what its callers bind.
    virtual void setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                             const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map = nullptr);
    // Binds without the batching decision.
    void setMaterialInternal(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                             const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map);
    // Records what draws use; a null material unbinds everything.
    void bindDrawMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                          const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map);
    // Replaces the attribute map only while a draw material is set.
    void setDrawAttributeMap(const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map);
    CMaterial* getCurrentMaterial() const { return m_currentMaterial.get(); }
    u8 getCurrentTechnique() const { return m_currentTechnique; }
    CMaterialVertexAttributeMap* getCurrentAttributeMap() const { return m_currentAttributeMap.get(); }
    CMaterial* getDrawMaterial() const { return m_drawMaterial.get(); }
    u8 getDrawTechnique() const { return m_drawTechnique; }
    // A render state set directly, outside material binding: the next
    // setMaterial puts the pass's state back even for the same material.
    void setRequestedRenderState(const SRenderState& state);
    const SRenderState& getRequestedRenderState() const { return m_requestedRenderState; }
    bool isRenderStateDirty() const { return m_renderStateDirty; }

    // Draws `primitives` of `streams` with the bound material: small
    // client-memory triangle draws join the dynamic batch while batching
    // is on, everything else goes to the back end at once. `argument` goes
    // to the back end unread.
    void draw(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives, u32 argument = 0);
    // ---- Mesh buffers ----
    // Draws `buffer` (nothing for null) with the bound material, keeping
    // the draw cache that drawCached hands back in the buffer.
    void drawMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer);
    // Draws like draw and answers the cache to keep for `buffer`: by
    // default the one it was given.
    virtual IDrawCache* drawCached(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                                   IDrawCache* cache, scene::CMeshBuffer* buffer);
    // ---- end of mesh buffers ----
    // The batching half of draw; true once the draw is batched or drawn.
    bool drawBatched(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives, u32 argument);
    // The batching object of technique `technique`'s first pass, and the
    // material it draws batches with; none without a material.
    void selectBatcher(const boost::intrusive_ptr<CMaterial>& material, u8 technique);
    IBatcher* getBatcher() const { return m_batcher.get(); }
    CMaterial* getBatchMaterial() const { return m_batchMaterial.get(); }
    CMaterial* getBatchMaterialInstance() const { return m_batchMaterialInstance.get(); }
    u32 getCurrentBatchIndex() const { return m_currentBatch; }
    // Vertices a draw may have and still join a batch.
    static constexpr u32 BATCH_MAX_VERTICES = 16;

    // Vertex processing into scratch buffers. `processor` is made on first
    // use. Mode 1 works through the processor's own buffer; mode 0 lends a
    // buffer of the driver's pool over process-heap scratch memory, laid
    // out interleaved for the attributes of `attributeMask`. Results: 4
    // done, 8 nothing to attach (mask or count 0), 16 the processor still
    // holds a buffer; mode 1 answers what the processor answers.
    u32 processVertices(u32 vertexCount, u32 attributeMask, CVertexStreams* streams,
                        boost::intrusive_ptr<CVertexProcessor>& processor, u8 usage, u8 hostBufferCount,
                        bool keepClientData);
    virtual boost::intrusive_ptr<CVertexProcessor> createVertexProcessor();
    u32 acquireProcessedBuffer(u32 mode, u32 first, u32 last, u32 attributeMask, CVertexStreams& streams,
                               boost::intrusive_ptr<CVertexProcessor>& processor);
    // Gives back what acquireProcessedBuffer lent `streams`.
    void releaseProcessedBuffer(u32 mode, CVertexStreams& streams, u32 attributeMask, CVertexProcessor* processor);
    u32 getProcessedBufferPoolSize() const { return static_cast<u32>(m_bufferPool.size()); }

    // Dynamic lights: the scene binds the lights that reach a pass into the
    // dynamic-light global parameters, in order, up to the driver's limit
    // (further lights are ignored); unbinding puts the default light back.
    void unbindDynamicLights();
    void bindDynamicLight(CLight* light);
    // The light bound to dynamic-light parameter `index`; null past the
    // bound ones.
    CLight* getDynamicLight(u32 index) const;
    u32 getBoundDynamicLightCount() const { return m_boundDynamicLights; }

    // Builds and binds the program of every technique variant of
    // `material` (each base technique with each modifier combination) by
    // drawing an empty triangle with it, so that no variant compiles in the
    // middle of a frame. Only with the force_commit_shader feature and
    // option, and on a driver with a graphics interface; off the main
    // thread it only queues itself for the graphics queue.
    void forceCommitShader(const boost::intrusive_ptr<CMaterial>& material);
    // Makes `texture` resident on the graphics interface now rather than at
    // its first real draw: one point is drawn through the "Force Commit
    // Texture" default effect with the texture bound. Returns whether the
    // option is on; shadow and projection textures are left alone, and off
    // the main thread the request is queued for the graphics queue. A
    // texture calls it right after its bind when the driver has the feature.
    virtual bool forceCommitTexture(ITexture* texture);
    // ---- end of material binding and the draw entry ----

    // ---- Immediate 2D drawing (overlays and debug text) ----
    // Drivers that draw override these; the defaults draw nothing.
    virtual bool begin2DMode() { return true; }
    virtual bool end2DMode() { return true; }
    // Fills `rectangle` with `color`, clipped to `clip` when one is given:
    // through the 2D drawer when there is one.
    virtual void draw2DRectangle(const core::recti& rectangle, SColor color, const core::recti* clip = nullptr);
    // The GUI environment 2D text takes its default font from (the skin's
    // font 3); null until the device gives one.
    gui::CGUIEnvironment* get2DGUIEnvironment() const { return m_2DGUIEnvironment; }
    void set2DGUIEnvironment(gui::CGUIEnvironment* environment) { m_2DGUIEnvironment = environment; }
    // ---- end of immediate 2D drawing ----

    // ---- The 2D drawer ----
    // The drawer of the driver's engine device; a drawer registers itself
    // with its driver when made and leaves when destroyed.
    C2DDrawer* get2DDrawer() const { return m_2DDrawer; }
    void set2DDrawer(C2DDrawer* drawer) { m_2DDrawer = drawer; }
    // These forward to the drawer unchanged; without one they draw nothing.
    void draw2DImage(ITexture* texture, const core::recti& destination, const core::recti& source,
                     const core::recti* clip = nullptr, const SColor* colors = nullptr, bool useAlphaChannel = false);
    void draw2DImage(ITexture* texture, const core::vector2di& position, const core::recti& source,
                     const core::recti* clip = nullptr, SColor color = SColor(0xFFFFFFFFu),
                     bool useAlphaChannel = false);
    void draw2DImage(ITexture* texture, const core::vector2di& position);
    void draw2DRectangle(SColor color, const core::recti& rectangle, const core::recti* clip = nullptr);
    void draw2DRectangle(const core::recti& rectangle, SColor upperLeft, SColor lowerLeft, SColor lowerRight,
                         SColor upperRight, const core::recti* clip = nullptr);
    // Draws `source` (texels) of the current material's texture into
    // `destination`, clipped to `clip` when given; `colors` are the corners
    // upper left, lower left, lower right, upper right. Only a driver with
    // a draw path draws.
    virtual void draw2DImageImpl(const core::recti& /*destination*/, const core::recti& /*source*/,
                                 const SColor* /*colors*/, const core::recti* /*clip*/)
    {
    }
    // ---- end of the 2D drawer ----

    // ---- Debug primitives and the full-screen quad ----
    // Lines, triangles and boxes drawn with whatever material is bound,
    // through three scratch buffers that the GPU never sees: the draw path
    // reads their data, which only has to live until draw returns.
    virtual void draw3DLine(const core::vector3df& start, const core::vector3df& end, SColor color);
    // `indices` hold two per line, `colors` one per vertex.
    virtual void draw3DLines(const core::vector3df* positions, const u16* indices, const SColor* colors,
                             u32 vertexCount, u32 lineCount);
    // An outline is three lines over the same positions.
    virtual void draw3DTriangle(const core::triangle3df& triangle, SColor color, bool filled);
    // The twelve edges, also of a box whose corners coincide.
    virtual void draw3DBox(const core::aabbox3df& box, SColor color);
    // Screen points at depth 0.
    virtual void draw2DLine(const core::vector2di& start, const core::vector2di& end, SColor color);
    virtual void draw2DLines(const core::vector2di* points, const u16* indices, const SColor* colors, u32 pointCount,
                             u32 lineCount);
    // A quad over the whole target of a screen pass: colors[0] at (-1, -1),
    // [1] at (-1, 1), [2] at (1, -1) and [3] at (1, 1). With
    // `identityTransforms` it draws with identity world, view and projection
    // and puts the three transforms back afterwards.
    void drawFullScreenQuad(const SColor* colors, bool identityTransforms);
    // The scratch objects; null before the concrete driver's start-up.
    IBuffer* getDebugPositionBuffer() const { return m_debugPositionBuffer.get(); }
    IBuffer* getDebugColorBuffer() const { return m_debugColorBuffer.get(); }
    IBuffer* getDebugIndexBuffer() const { return m_debugIndexBuffer.get(); }
    // ---- end of debug primitives ----

    // The driver's state for the debugger: the technique map, the global
    // parameters, the frame-buffer state and the transforms, then what the
    // concrete driver adds.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // The dump is for the debugger only: nothing is read back.
    void deserializeAttributes(io::IAttributes* /*in*/, io::SAttributeReadWriteOptions* /*options*/ = nullptr) override
    {
    }

protected:
    // --- Shader manager of a back end ---
    // A driver with a shading language replaces the plain manager with its
    // own, which it initialises; the old one is destroyed.
    void setShaderManager(std::unique_ptr<IShaderManager> manager);

    // What a concrete driver adds to the attribute dump, after the
    // transforms and inside their group.
    virtual void serializeDriverAttributes(io::IAttributes* /*out*/) const {}

    // --- Driver core hooks ---
    // A window target for window 1 of `size`; `surface` is the framework's
    // answer for that window (-1 when it has none).
    virtual boost::intrusive_ptr<IRenderTarget> createScreenRenderTarget(const core::dimension2di& /*size*/,
                                                                         s32 /*surface*/)
    {
        return nullptr;
    }
    // Presents window CurrentWindow, then clears with `clearFlags`.
    virtual void swapBuffersImpl(u32 clearFlags);
    // The milliseconds the frame statistics are sampled with; tests inject
    // their own clock here.
    virtual u64 getRealTime() const;
    // Called by the concrete driver at the end of its start-up: the two
    // dynamic batches, sized by the device's dynamic geometry bytes, and the
    // scratch objects of the debug primitives.
    void createBatchesAndScratch();
    // ---- Debug primitives and the full-screen quad ----
    // The textured rectangle of draw2DImageImpl for a driver that draws:
    // `source` in texels of the current material's texture, clipped with
    // `clip` when given, drawn as a strip of four scratch vertices.
    void drawScratch2DImage(const core::recti& destination, const core::recti& source, const SColor* colors,
                            const core::recti* clip);
    // ---- end of debug primitives ----
    // The concrete driver's final feature set becomes the detected one.
    void saveDetectedFeatures()
    {
        m_detectedFeatures[0] = m_features[0];
        m_detectedFeatures[1] = m_features[1];
    }

    // ---- Back-end hooks of material binding and drawing ----
    // Re-applies pass 0 of the current material and technique: program and
    // per-material values.
    virtual void rebindMaterialPass() {}
    // The material is unbound: the back end lets go of its program.
    virtual void onMaterialUnbound() {}
    // Draws with the bound material; false, and nothing drawn, without one.
    // This one counts the draw and its primitives and reaches no graphics
    // interface.
    virtual bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                          u32 argument = 0);
    // Counts one draw call of the bound material and its primitives.
    void countDraw(const SIndexStream& primitives, bool twoD);
    // The render state is the back end's from here on.
    void clearRenderStateDirty() { m_renderStateDirty = false; }
    // A later pass's state replaces the requested one for its draw.
    void requestPassRenderState(const SRenderState& state)
    {
        m_requestedRenderState = state;
        m_renderStateDirty = true;
    }
    // ---- end of back-end hooks of material binding and drawing ----

    // Back-end hooks. drawPendingBatch answers whether anything was drawn:
    // the current batch goes to drawImpl with the identity world transform,
    // and the next batch becomes current.
    virtual bool drawPendingBatch();
    // Drops the pending dynamic batch unsent, answering whether it held a
    // vertex and an index: what a driver without a draw path does with it.
    bool discardPendingBatch();
    virtual void flushCommands() {}
    virtual void applyTransform(E_TRANSFORMATION_STATE /*slot*/, const core::matrix4& /*matrix*/) {}

    // ---- Render-target hooks of the graphics interface ----
    // Clears the bound target with the driver's clear values.
    virtual void clearImpl(u32 /*flags*/) {}
    // Reads or writes a device-space rectangle of the bound target.
    virtual bool readPixels(const core::recti& /*rect*/, u32 /*pixelFormat*/, u32 /*pitch*/, u32 /*rowOrder*/,
                            u32 /*rotation*/, void* /*destination*/)
    {
        return false;
    }
    virtual bool writePixels(const core::recti& /*rect*/, u32 /*pixelFormat*/, u32 /*pitch*/, u32 /*rowOrder*/,
                             const void* /*source*/)
    {
        return false;
    }
    virtual void setViewportImpl(const core::recti& /*viewport*/) {}
    virtual void setScissorImpl(bool /*enabled*/, const core::recti& /*scissor*/) {}
    // ---- end of render-target hooks ----

    // ---- Query hooks of the graphics interface ----
    virtual void beginQueryImpl(IQuery* /*query*/) {}
    virtual void endQueryImpl(IQuery* /*query*/) {}
    // ---- end of query hooks ----

    void setBatching(bool batching) { m_isBatching = batching; }
    void clearClearColorDirty() { m_clearColorDirty = false; }
    void setTextureManager(CTextureManager* manager) { m_textureManager = manager; }
    // The window area a concrete driver starts with.
    void setScreenArea(const core::vector2di& size, const core::vector2di& margin)
    {
        m_screenAreaSize = size;
        m_screenAreaMargin = margin;
    }

    // Filled by the concrete driver.
    std::string DriverName;
    std::string RendererName;
    std::string VendorName;

private:
    // ---- Immediate 2D drawing ----
    gui::CGUIEnvironment* m_2DGUIEnvironment = nullptr;
    // ---- end of immediate 2D drawing ----
    // ---- The 2D drawer ----
    C2DDrawer* m_2DDrawer = nullptr;
    // ---- end of the 2D drawer ----
    // ---- Debug primitives and the full-screen quad ----
    void createDebugScratch();
    void releaseDebugScratch();
    // Hands `size` bytes at `data` to `buffer` without copying.
    static void lendScratch(IBuffer* buffer, u32 size, const void* data);
    boost::intrusive_ptr<IBuffer> m_debugPositionBuffer;
    boost::intrusive_ptr<IBuffer> m_debugColorBuffer;
    boost::intrusive_ptr<IBuffer> m_debugIndexBuffer;
    boost::intrusive_ptr<CVertexStreams> m_lineStreams;
    boost::intrusive_ptr<CVertexStreams> m_arrayStreams;
    boost::intrusive_ptr<CVertexStreams> m_quadStreams;
    // ---- end of debug primitives ----
    u32 m_options = 0;
    u32 m_supportedOptions;
    bool m_isBatching = false;
    bool m_countingParticleDraws = false;
    bool m_clearColorDirty = false;
    SColor m_clearColor;
    // Owned by the concrete driver, which creates it with its back end.
    CTextureManager* m_textureManager = nullptr;
    core::matrix4 m_transforms[ETS_COUNT];
    CZkfDevice* m_device = nullptr;
    // The part of the window the driver draws into, and the rest of the
    // window beside it.
    core::vector2di m_screenAreaSize;
    core::vector2di m_screenAreaMargin;
    u32 m_screenRotation = 0;
    // No feature until the concrete driver states what it has.
    u32 m_features[2] = {0, 0};

    // --- Driver core state ---
    const SFrameStatistics& statistics(s32 window) const { return m_windowStatistics[window == 1 ? 1 : 0]; }
    void registerGlobalParameters();
    void releaseGlobalParameters();

    SDriverLimits m_limits;
    u32 m_stateFlags = 0;
    u32 m_detectedFeatures[2] = {0, 0};
    u32 m_frameCounters[EFC_COUNT] = {};
    std::atomic<u32> m_memoryCounters[MEMORY_COUNTER_COUNT] = {};
    SFrameStatistics m_windowStatistics[2];
    s32 m_currentWindow = 0;
    s32 m_previousWindow = 0;
    core::dimension2di m_secondWindowSize{0, 0};
    boost::intrusive_ptr<IRenderTarget> m_windowRenderTargets[2];
    std::unique_ptr<IShaderManager> m_shaderManager;
    std::unique_ptr<CMaterialRendererManager> m_materialRendererManager;
    std::unique_ptr<CGlobalMaterialParameterManager> m_globalParameterManager;
    boost::intrusive_ptr<CLight> m_defaultLight;
    u16 m_firstDynamicLightParameter = 0xFFFF;
    u16 m_sceneAmbientLightParameter = 0xFFFF;
    u16 m_colorMatrixParameter = 0xFFFF;
    u16 m_firstFogParameter = 0xFFFF;
    u16 m_firstFramebufferParameter = 0xFFFF;
    std::vector<boost::intrusive_ptr<scene::CBatchMeshBuffer>> m_batches;
    u32 m_currentBatch = 0;

    // ---- Render-target state ----
    friend class CRenderTargetStack;
    // The analyzer reads and writes the bound target's pixels and rebinds
    // the material while it measures a captured draw.
    friend class debugger::CGPUAnalyzer;
    friend struct debugger::SCaptureFrame;
    friend class IRenderTarget;
    CRenderTargetStack m_renderTargets{*this};
    // The clear values beside the clear colour.
    f32 m_clearDepth = 1.0f;
    u8 m_colorMask[4] = {1, 1, 1, 1};
    u8 m_clearStencil = 0;
    // The rest of the frame-buffer state.
    f32 m_depthRangeNear = 0.0f;
    f32 m_depthRangeFar = 1.0f;
    u8 m_stencilMask = 255;
    bool m_ditherEnable = true;
    // ---- end of render-target state ----
    s32 m_techniqueMapIndex = -1;

    // ---- Material binding and dynamic batching state ----
    bool isBatchableDraw(const CMaterial* material, u8 technique) const;
    void flushBeforeStateChange();
    void beginBatchIfLayoutChanged();
    // Lets go of every material, batch material and batching object.
    void releaseMaterialBindings();
    boost::intrusive_ptr<CMaterial> m_currentMaterial;
    boost::intrusive_ptr<CMaterialVertexAttributeMap> m_currentAttributeMap;
    boost::intrusive_ptr<CMaterial> m_drawMaterial;
    SRenderState m_requestedRenderState;
    u8 m_currentTechnique = 255;
    u8 m_drawTechnique = 255;
    bool m_renderStateDirty = false;
    bool m_renderStateOverridden = false;
    boost::intrusive_ptr<IBatcher> m_batcher;
    boost::intrusive_ptr<CMaterial> m_batchMaterial;
    boost::intrusive_ptr<CMaterial> m_batchSourceMaterial;
    boost::intrusive_ptr<CMaterial> m_batchMaterialInstance;
    boost::intrusive_ptr<CMaterialVertexAttributeMap> m_batchAttributeMap;
    u8 m_batchTechnique = 255;
    u32 m_boundDynamicLights = 0;
    // Scratch vertex buffers lent by acquireProcessedBuffer.
    std::vector<boost::intrusive_ptr<IBuffer>> m_bufferPool;
    boost::intrusive_ptr<IBuffer> createScratchBuffer();
    // The one-point draw of forceCommitTexture, made at its first use; the
    // texture parameter ids by texture type (1D, 2D, 3D, cube, rectangle).
    boost::intrusive_ptr<CVertexStreams> m_forceCommitStreams;
    boost::intrusive_ptr<CMaterialVertexAttributeMap> m_forceCommitMap;
    u16 m_forceCommitTextureParameters[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Requests queued for the graphics queue, shared with their tasks so
    // that the driver can cancel them when it goes.
    std::shared_ptr<CForceCommitRequests> m_forceCommitRequests;
    // ---- GPU analyzer ----
    std::unique_ptr<debugger::CGPUAnalyzer> m_gpuAnalyzer;
    // Starts the requested capture at the scene start of `window`.
    void beginSceneCapture(s32 window);
    bool m_gpuCaptureRequested = false;
    u32 m_gpuCaptureFlags = 0;
    u8 m_captureStencilMethod = 0;
    // ---- end of GPU analyzer ----
    // ---- end of material binding and dynamic batching state ----

    // ---- Irradiance and global illumination for shaders ----
public:
    // The scene's lighting at the centre of the world bounding box: from
    // the light volumes while there are any, else from the provider; `out`
    // is left as it is while there is neither.
    void computeIrradiance(SIrradianceValues& out);
    // The baked global illumination at the same point, zeroed first, while
    // a provider is set; `out` is left as it is otherwise.
    void computeGlobalIllumination(SGlobalIlluminationValues& out) const;
    // The scene sets its probe evaluator here; null removes it.
    void setIrradianceProvider(boost::intrusive_ptr<IIrradianceProvider> provider);
    IIrradianceProvider* getIrradianceProvider() const { return m_irradianceProvider.get(); }
    // The scene attaches its global-illumination baker here; null removes it.
    void setGlobalIlluminationProvider(boost::intrusive_ptr<IGlobalIlluminationProvider> provider);
    IGlobalIlluminationProvider* getGlobalIlluminationProvider() const { return m_globalIlluminationProvider.get(); }
    // The world's light volumes: drivers of the programmable pipeline make
    // the manager; null for the others.
    scene::CLightVolumeManager* getLightVolumeManager() const { return m_lightVolumeManager.get(); }
    // Empty (minimum edge at +max, maximum edge at -max) until set.
    const core::aabbox3df& getWorldBoundingBox() const { return m_worldBoundingBox; }
    void setWorldBoundingBox(const core::aabbox3df& box) { m_worldBoundingBox = box; }

protected:
    void createLightVolumeManager();

private:
    boost::intrusive_ptr<IIrradianceProvider> m_irradianceProvider;
    boost::intrusive_ptr<IGlobalIlluminationProvider> m_globalIlluminationProvider;
    boost::intrusive_ptr<scene::CLightVolumeManager> m_lightVolumeManager;
    core::aabbox3df m_worldBoundingBox{3.4028235e38f,  3.4028235e38f,  3.4028235e38f,
                                       -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    // ---- end of irradiance and global illumination ----

    // ---- Repeated draws ----
public:
    // Draws `primitives` again with the state the previous draw left, for a
    // caller that repeats a draw without any material or parameter work.
    // Drivers without that path draw nothing and answer false.
    virtual bool redrawImpl(const SIndexStream& /*primitives*/, u32 /*argument*/ = 0) { return false; }
    // ---- end of repeated draws ----
};

}  // namespace tessel::video
