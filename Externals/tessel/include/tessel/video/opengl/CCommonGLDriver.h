#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tessel/video/SRenderState.h"
#include "tessel/video/opengl/CGLDriverBase.h"
#include "tessel/video/opengl/SGLFramebufferShadow.h"
#include "tessel/video/opengl/SGLWindowHandles.h"

namespace tessel::debugger {
class CGPUAnalyzer;
struct SCaptureDrawRecord;
struct SCaptureFrame;
}  // namespace tessel::debugger

namespace tessel::video {

class CGLDriverResources;
class CGLQuery;
class CGLScreenRenderTarget;
class CGLSync;
struct SGLRenderBufferMemory;

// The GL implementation of the driver operations that need no GLSL: entry
// point loading, clears, viewport and scissor, the window target and the
// frame.
class CCommonGLDriver : public CGLDriverBase {
public:
    // The GL hardware buffer (CCommonGLDriverBuffer.h).
    class CBuffer;
    // The GL texture (CCommonGLDriverTexture.h).
    class CTexture;

    CCommonGLDriver(CZkfDevice* device, const gl::SDispatch& entries);
    ~CCommonGLDriver() override;

    // Keeps the window's handles and reads its colour format.
    virtual bool initFromWindow(const SGLWindowHandles& handles) = 0;

    // Fills the table's loaded entries through `lookup`, choosing core names
    // or vendor variants by the version, the extensions and the driver type.
    // Support is never read from a non-null answer: some GL libraries answer
    // every name.
    void loadEntryPoints(gl::ProcAddressLookup lookup);

    bool beginScene(s32 window = 0) override;
    bool endScene() override;
    bool flush(u32 flags) override;

    // ---- GL textures (CCommonGLDriverTextures.cpp) ----
    // A GL texture (CCommonGLDriverTexture.h) of the description this GL
    // can hold; null, with the reason logged, when there is none.
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override;
    bool resetTexture(ITexture* texture, const STextureDesc& desc) override;
    // Copies `in` to `out` with the format and layout this GL can hold in
    // place of those asked for; false (and an error logged) when it cannot.
    bool validateGLTextureDescription(STextureDesc& out, const char* name, const STextureDesc& in) const;
    // Sets `texture` (a GL texture of this driver, or null) on `unit` for
    // texture type `type`, through the bound-texture cache; a texture
    // without GL storage is created and uploaded. False for a unit the
    // driver does not have.
    bool setTexture(u32 unit, ITexture* texture, u32 type);
    // The frame the textures set now are stamped with.
    u32 getFrameStamp() const { return m_frameStamp; }
    // ---- end of GL textures ----
    // A GL buffer (CCommonGLDriverBuffer.h).
    boost::intrusive_ptr<IBuffer> createBuffer(const SBufferDesc& desc) override;
    // The record through which the buffers and textures this driver made,
    // and the GL deletions it queued, reach it; it lets go of them all when
    // the driver goes.
    const std::shared_ptr<CGLDriverResources>& getResources() const { return m_resources; }

    // ---- The 2D drawer's rectangle ----
    // A strip of four scratch vertices through the draw path.
    void draw2DImageImpl(const core::recti& destination, const core::recti& source, const SColor* colors,
                         const core::recti* clip) override
    {
        drawScratch2DImage(destination, source, colors, clip);
    }
    // ---- end of the 2D drawer's rectangle ----

    // Binds the window's frame buffer and sends its viewport and scissor;
    // leaves render-to-texture orientation.
    void bindWindowTarget(CGLScreenRenderTarget& target);

    // The window's rectangle `rect` in GL window coordinates (origin at the
    // bottom left). False for an empty rectangle unless `allowEmpty`.
    bool toWindowRectangle(const core::recti& rect, bool allowEmpty, bool force, s32 out[4]) const;

    const SRenderState& getShadowRenderState() const { return m_shadowRenderState; }
    // Sends what differs between `requested` and what GL holds, group by
    // group (blend, cull, depth, polygon offset, sample coverage, stencil,
    // the rest), and takes `requested` as what GL holds.
    void commitRenderState(const SRenderState& requested);
    // glActiveTexture only when `unit` is not the active one.
    void setActiveTextureUnit(u32 unit);
    u32 getActiveTextureUnit() const { return m_activeTextureUnit; }
    // The texture last set on `unit` for texture type `type`
    // (E_TEXTURE_TYPE); the cache holds no reference.
    ITexture* getBoundTexture(u32 type, u32 unit) const
    {
        return type < 8 && unit < 8 ? m_boundTextures[type * 8 + unit] : nullptr;
    }
    // Empties the bound-texture cache from `firstUnit` on for every texture
    // type the driver has, without GL calls: the next set binds again.
    void forgetTextureUnits(u32 firstUnit);
    // Main thread: empties every cache entry holding `texture`. The address
    // is only compared, so a texture already destroyed elsewhere is fine.
    void forgetBoundTexture(const void* texture);
    // Binds GL buffer `name` to cache slot `target` (array, element array,
    // pixel pack, pixel unpack) unless the slot holds it already and bit 0
    // of `flags` (force) is clear; answers `flags` without bit 0.
    u32 bindBuffer(u32 target, u32 name, u32 flags);
    u32 getBoundBuffer(u32 target) const { return target < 6 ? m_boundBuffers[target] : 0; }
    // Queries of type 0 to 5 (CGLQuery) and syncs (CGLSync); the queries
    // and syncs handed back in are this driver's.
    boost::intrusive_ptr<IQuery> createQuery(u32 type) override;
    boost::intrusive_ptr<ISync> createSync(u32 argument = 0) override;
    void insertFence(ISync* sync) override;

    // Byte distance under which two changed buffer ranges upload as one.
    u32 getRangeMergeGap() const { return m_rangeMergeGap; }
    void setRangeMergeGap(u32 gap) { m_rangeMergeGap = gap; }
    // The thread that made the driver owns its context and binding caches.
    bool isMainThread() const { return std::this_thread::get_id() == m_mainThread; }

    // Whether the calling thread may call GL: it has a current context.
    // Tests put their own answer in.
    bool callerHasContext() const { return m_contextQuery(); }
    void setContextQuery(bool (*query)()) { m_contextQuery = query; }

    // Render-to-texture orientation: Y mirrored, winding inverted.
    void setFlipped(bool flipped) { m_flipped = flipped; }
    const SGLFramebufferShadow& getShadowFramebufferState() const { return m_shadowFramebufferState; }
    // Sends the clear values, masks and ranges that differ from what GL holds.
    void commitFramebufferState();

    boost::intrusive_ptr<IRenderTarget> createScreenRenderTarget(const core::dimension2di& size,
                                                                 s32 frameBufferName) override;

    // ---- GL render targets and render buffers (CCommonGLDriverFramebuffers.cpp) ----
    // A GL frame-buffer target, the multisampled one for a mode other than
    // EAAM_NONE.
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(u32 antialiasingMode) override;
    // A single-sample GL target on `texture`; null, with the format GL would
    // render into suggested, when that is not the texture's own.
    boost::intrusive_ptr<IRenderTarget> createTextureRenderTarget(ITexture* texture, u32 level,
                                                                  u32 antialiasingMode) override;
    // A GL render buffer of the format GL renders into for `pixelFormat`;
    // null, logged, without frame-buffer objects or such a format.
    boost::intrusive_ptr<IRenderBuffer> createRenderBuffer(u32 pixelFormat, const core::dimension2di& size,
                                                           u32 internal) override;
    // GL render-buffer storage of `pixelFormat` with `samples` (0 or 1: a
    // plain one), charged to the memory counters as `requestedPixelFormat`
    // (EPF_NONE: debug memory); answers its name.
    u32 createRenderBufferStorage(u32 pixelFormat, const core::dimension2di& size, u32 samples,
                                  u32 requestedPixelFormat);
    // Deletes up to six render-buffer names and takes `memory` off the
    // counters; on a thread without a GL context the main thread does it.
    void deleteRenderBuffers(u32 count, const u32* names, const SGLRenderBufferMemory& memory);
    // Deletes a frame-buffer name the same way.
    void deleteFramebuffer(u32 name);
    // Sends the viewport and scissor of `target`, which is being bound.
    void sendTargetRectangles(const IRenderTarget& target);
    // Render-to-texture orientation: Y mirrored through the projection and
    // the winding inverted; the window's bind leaves it.
    void enterFlippedRendering();
    // The live render buffers; each removes itself when it goes.
    u32 getRenderBufferCount() const;
    void forgetRenderBuffer(const IRenderBuffer* buffer);
    // ---- end of GL render targets and render buffers ----

    // ---- GPU analyzer capture passes (CCommonGLDriverCapture.cpp) ----
    // Called by the draw path before run `pass` of its body (every material
    // pass); true lets the body run once more. Outside a capture only pass
    // 0 runs. In a capture the passes measure the draw as its capture mode
    // says: 1 runs it once inside the queries, 2 and 3 run it four times to
    // find the pixels it generates, that pass the depth test and that its
    // program writes (from colour or stencil read-backs), then for real
    // inside the queries; any other mode draws nothing.
    bool beginCapturePass(u32 pass) { return getGPUAnalyzer() == nullptr ? pass == 0 : runCapturePass(pass); }
    // Opens the analyzer's record of the draw over the current viewport;
    // false when the capture leaves the draw out (it is then skipped).
    // True, with nothing recorded, outside a capture.
    bool beginCapturedDraw(u32 uid, u32 key, bool transparent, const SIndexStream& primitives, u32 vertexCount);
    // A triangle draw of no counts, not hashed.
    bool beginCapturedDraw(u32 primitiveType);
    void endCapturedDraw();
    // ---- end of GPU analyzer capture passes ----

protected:
    void clearImpl(u32 flags) override;
    // glReadPixels of `rect` of the bound target, converted to `pixelFormat`
    // (CCommonGLDriverPixels.cpp).
    bool readPixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, u32 rotation,
                    void* destination) override;
    // glDrawPixels of R8G8B8A8 or STENCIL8 rows at `rect` of the bound
    // target, with every test and mask that could change them switched off
    // meanwhile (CCommonGLDriverPixels.cpp).
    bool writePixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, const void* source) override;
    // The GL row of `rect`'s lowest row and whether its rows run bottom up:
    // row order 1, or 0 on the window. False without a target.
    bool toGLRows(const core::recti& rect, u32 rowOrder, s32& y, bool& bottomUp) const;
    void setViewportImpl(const core::recti& viewport) override;
    void setScissorImpl(bool enabled, const core::recti& scissor) override;
    // Runs what was recorded for the window before presenting it.
    void swapBuffersImpl(u32 clearFlags) override;
    void flushCommands() override;
    void beginQueryImpl(IQuery* query) override;
    void endQueryImpl(IQuery* query) override;

    bool isWindowTargetCurrent() const;

    SGLWindowHandles m_window;
    SRenderState m_shadowRenderState;
    SGLFramebufferShadow m_shadowFramebufferState;
    u32 m_viewportRotation = 0;
    u32 m_scissorRotation = 0;
    // Texture type x 8 + unit.
    ITexture* m_boundTextures[64] = {};

private:
    std::shared_ptr<CGLDriverResources> m_resources;
    std::unique_ptr<CTextureManager> m_ownTextureManager;
    bool (*m_contextQuery)();
    u32 m_rangeMergeGap = 32;
    std::thread::id m_mainThread = std::this_thread::get_id();
    // Counts the scenes ended.
    u32 m_frameStamp = 0;

    // ---- GL render buffers ----
    mutable std::mutex m_renderBufferLock;
    std::vector<const IRenderBuffer*> m_renderBuffers;
    // ---- end of GL render buffers ----

    // ---- GPU analyzer capture passes ----
    bool runCapturePass(u32 pass);
    bool runColorCoveragePass(u32 pass, debugger::SCaptureFrame& frame, debugger::SCaptureDrawRecord& draw);
    bool runStencilCoveragePass(u32 pass, debugger::SCaptureFrame& frame, debugger::SCaptureDrawRecord& draw);
    void restoreKeptSubstituteMode();
    void beginMeasuredDraw(bool stencil, u32 drawBit, debugger::SCaptureFrame& frame,
                           debugger::SCaptureDrawRecord& draw);
    void endMeasuredDraw(debugger::SCaptureDrawRecord& draw);
    void pushPendingStates();
    void popPendingStates();
    // Replaces the process-wide substitute mode, binding the material's
    // first pass again when it changes.
    void switchSubstituteMode(s32 mode);
    void readCaptureCopy(u32 copy, bool stencil);
    void writeCaptureCopy(u32 copy, bool stencil);
    void beginQueries(debugger::SCaptureDrawRecord& draw);
    void beginCaptureTransformFeedback(debugger::SCaptureDrawRecord& draw);
    void endCaptureTransformFeedback();
    // Transform feedback was begun around the measured draw.
    bool m_captureFeedbackRunning = false;
    // ---- end of GPU analyzer capture passes ----
};

}  // namespace tessel::video
