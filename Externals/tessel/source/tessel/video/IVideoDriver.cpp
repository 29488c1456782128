/*
 * Keeps the state of a video driver that does not depend on a back end: option and feature bits, a
 * stack of render targets, up to two window targets, the dynamic batches, frame counters and
 * global shader parameters. A constructor builds the managers, init then stores the limits and
 * registers the parameters, and releaseResources gives targets, batches and parameters back. A
 * frame runs through beginScene, endScene and swapBuffers in that order, because all three work on
 * m_currentWindow and the last one resets it to 0. Changes of transforms or options draw the
 * pending batch first where it still depends on the old state. A GPU capture is merely noted when
 * requested and starts with the next beginScene.
 */
#include "tessel/video/IVideoDriver.h"

#include <cstdio>

#include "CForceCommitRequests.h"
#include "tessel/CZkfDevice.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/scene/CLightVolumeManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CFrameBufferRenderTarget.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/ITexture.h"
#include "zkf/app/App.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ThreadRegistry.h"

namespace tessel::video {

namespace {

// Four fog sets of three parameters each.
constexpr u32 kFogSetCount = 4;
// Comes to 12. releaseGlobalParameters drops this many ids, so it must match what the fog loop in
// registerGlobalParameters adds per set.
constexpr u32 kFogParameterCount = 3 * kFogSetCount;
// Buffer usage None: the batches live in client memory only.
constexpr u8 kUsageNone = 4;
constexpr u16 kIndexType16 = 1;

// Unbound dynamic lights read as no light at all: a black ambient light.
boost::intrusive_ptr<CLight> createDefaultLight()
{
    boost::intrusive_ptr<CLight> light = CLight::create();
    light->setAmbientColor(SColorf(0.f, 0.f, 0.f, 0.f));
    light->setDiffuseColor(SColorf(0.f, 0.f, 0.f, 0.f));
    light->setSpecularColor(SColorf(0.f, 0.f, 0.f, 0.f));
    light->setAttenuation(core::vector3df(1.f, 0.f, 0.f));
    light->setRadius(0.f);
    light->setInnerConeAngle(0.f);
    light->setOuterConeAngle(0.f);
    light->setFalloff(0.f);
    light->setType(3);
    light->setCastShadows(false);
    return light;
}

}  // namespace

// Only mipmapping starts switched on. It is written straight into m_options, so unlike a later
// setOption call it is not masked with supportedOptions.
IVideoDriver::IVideoDriver(u32 supportedOptions)
    : m_options(EDO_MIPMAPS),
      m_supportedOptions(supportedOptions),
      m_shaderManager(std::make_unique<IShaderManager>()),
      m_materialRendererManager(std::make_unique<CMaterialRendererManager>()),
      m_globalParameterManager(std::make_unique<CGlobalMaterialParameterManager>(this)),
      m_forceCommitRequests(std::make_shared<CForceCommitRequests>(*this))
{
    m_shaderManager->init(this, true);
    m_defaultLight = createDefaultLight();
}

IVideoDriver::IVideoDriver(CZkfDevice* device, u32 supportedOptions)
    : m_options(EDO_MIPMAPS),
      m_supportedOptions(supportedOptions),
      m_device(device),
      m_shaderManager(std::make_unique<IShaderManager>()),
      m_materialRendererManager(std::make_unique<CMaterialRendererManager>()),
      m_globalParameterManager(std::make_unique<CGlobalMaterialParameterManager>(this)),
      m_forceCommitRequests(std::make_shared<CForceCommitRequests>(*this))
{
    // What every driver of a device can do before its back end adds the
    // rest at start-up.
    setFeature(EVDF_TEXTURE_2D, true);
    setFeature(EVDF_SPARSE_VERTEX_BUFFER, true);
    setFeature(EVDF_BEST_WITH_FRONT_TO_BACK_SORTING, true);
    m_shaderManager->init(this, true);
    m_defaultLight = createDefaultLight();
}

IVideoDriver::~IVideoDriver()
{
    m_gpuAnalyzer.reset();
    // A driver that skipped releaseResources still must not be reached by
    // tasks it left in the graphics queue.
    m_forceCommitRequests->detach();
    // Parameter values may hold the default light and textures: they go
    // before the objects they point at.
    m_globalParameterManager->releaseAllValues();
}

// Features must be set before this call: the force-commit features are read once here and turned
// into options, so setting one of them later does not switch its option on.
void IVideoDriver::init(const boost::intrusive_ptr<IRenderTarget>& windowTarget, const SDriverLimits& limits)
{
    // Has to come first, since registerGlobalParameters takes its light and framebuffer texture
    // counts from m_limits.
    m_limits = limits;
    if (queryFeature(EVDF_FORCE_COMMIT_TEXTURE)) {
        // setOption masks with m_supportedOptions, so the feature alone is not enough: the option
        // stays off if the driver was not constructed with it.
        setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    }
    if (queryFeature(EVDF_FORCE_COMMIT_SHADER)) {
        setOption(EDO_FORCE_COMMIT_SHADERS, true);
    }
    registerGlobalParameters();
    pushRenderTarget(windowTarget);
    m_windowRenderTargets[0] = windowTarget;
    m_stateFlags |= EDSF_INITIALISED;
}

// Adds the parameters group by group and keeps just the first id of each group.
// releaseGlobalParameters later walks upwards from that id, so the order and number of the add
// calls here and the counts there must change together.
void IVideoDriver::registerGlobalParameters()
{
    CGlobalMaterialParameterManager& manager = *m_globalParameterManager;
    // The longest prefix, "FramebufferColor", has 16 characters. With at most ten digits and the
    // terminator that makes 27, so no name is cut off.
    char name[64];
    // Adds one parameter, keeps a reference to it and remembers the group's
    // first id; answers whether it was newly created.
    auto add = [&](const char* text, u8 semantic, u8 type, u8 index, u16& first) {
        const CGlobalMaterialParameterManager::SAddResult result = manager.addParameter(text, semantic, type, 1, index);
        // A refused parameter is neither grabbed nor taken as the first of its group, and added is
        // false so that the caller sets no default on an invalid id.
        if (result.id == CGlobalMaterialParameterManager::INVALID_ID) {
            return CGlobalMaterialParameterManager::SAddResult{result.id, false};
        }
        // 0xFFFF marks a group without a first id yet. The three fog calls pass the same variable,
        // so it keeps the id of "FogColor0" and ignores the later ones.
        if (first == 0xFFFF) {
            first = result.id;
        }
        // Taken even when the parameter already existed; the matching drop is in
        // releaseGlobalParameters.
        manager.grab(result.id);
        return result;
    };
    for (u32 i = 0; i < m_limits.MaxDynamicLights; ++i) {
        std::snprintf(name, sizeof(name), "%s%u", "DynamicLight", i);
        const auto result = add(name, ESPS_LIGHT, ESPT_LIGHT, static_cast<u8>(i), m_firstDynamicLightParameter);
        // Defaults go only to newly created parameters, so one that was already registered keeps
        // the value it has.
        if (result.added) {
            // All slots get the one default light that the constructor made before init could run.
            manager.setParameter(result.id, 0, m_defaultLight.get());
        }
    }
    add("SceneAmbientLight", ESPS_SCENE_AMBIENT_LIGHT, ESPT_COLORF, 255, m_sceneAmbientLightParameter);
    add("ColorMatrix", ESPS_COLOR_MATRIX, ESPT_FLOAT4X4, 255, m_colorMatrixParameter);
    // Each set adds colour, density and start/end in this order. With consecutive ids and a first
    // id of 20, set 0 takes 20 to 22 and set 1 takes 23 to 25.
    for (u32 s = 0; s < kFogSetCount; ++s) {
        std::snprintf(name, sizeof(name), "%s%u", "FogColor", s);
        auto result = add(name, ESPS_FOG_COLOR, ESPT_COLOR, 255, m_firstFogParameter);
        if (result.added) {
            manager.setParameter(result.id, 0, SColor(255, 255, 0, 128));
        }
        std::snprintf(name, sizeof(name), "%s%u", "FogDensity", s);
        result = add(name, ESPS_FOG_DENSITY, ESPT_FLOAT, 255, m_firstFogParameter);
        if (result.added) {
            manager.setParameter(result.id, 0, 1.0f);
        }
        std::snprintf(name, sizeof(name), "%s%u", "FogStartEnd", s);
        result = add(name, ESPS_FOG_START_END, ESPT_FLOAT3, 255, m_firstFogParameter);
        if (result.added) {
            manager.setParameter(result.id, 0, core::vector3df(0.f, 1.f, 1.f));
        }
    }
    // Colour and depth alternate, two ids for each k, which is why the release uses twice
    // FramebufferTextureCount.
    for (u32 k = 0; k < m_limits.FramebufferTextureCount; ++k) {
        std::snprintf(name, sizeof(name), "%s%u", "FramebufferColor", k);
        add(name, ESPS_FRAMEBUFFER_COLOR, ESPT_SAMPLER2D, 255, m_firstFramebufferParameter);
        std::snprintf(name, sizeof(name), "%s%u", "FramebufferDepth", k);
        add(name, ESPS_FRAMEBUFFER_DEPTH, ESPT_SAMPLER2D, 255, m_firstFramebufferParameter);
    }
}

// Drops the references that registerGlobalParameters took. The counts are computed again from
// m_limits, so the limits must still be those used for registering.
void IVideoDriver::releaseGlobalParameters()
{
    if (m_firstDynamicLightParameter == 0xFFFF) {
        return;
    }
    CGlobalMaterialParameterManager& manager = *m_globalParameterManager;
    // Relies on the ids of a group being consecutive: a first id of 20 and a count of 12 drops 20
    // to 31. Resetting first to 0xFFFF keeps a second call from dropping the same ids again.
    auto dropRun = [&](u16& first, u32 count) {
        if (first == 0xFFFF) {
            return;
        }
        for (u32 i = 0; i < count; ++i) {
            manager.drop(static_cast<u16>(first + i));
        }
        first = 0xFFFF;
    };
    dropRun(m_firstDynamicLightParameter, m_limits.MaxDynamicLights);
    dropRun(m_sceneAmbientLightParameter, 1);
    dropRun(m_colorMatrixParameter, 1);
    dropRun(m_firstFogParameter, kFogParameterCount);
    dropRun(m_firstFramebufferParameter, 2u * m_limits.FramebufferTextureCount);
    manager.releaseAllValues();
}

// Takes ownership and destroys the previous manager. The pointer must not be null, because
// onEndFrame and releaseResources use it unchecked.
void IVideoDriver::setShaderManager(std::unique_ptr<IShaderManager> manager)
{
    m_shaderManager = std::move(manager);
}

void IVideoDriver::releaseResources()
{
    // The analyzer's queries and buffers are objects of this driver.
    m_gpuAnalyzer.reset();
    // Queued requests hold textures and materials that only a whole driver
    // can release.
    m_forceCommitRequests->cancel();
    // The window targets are held both here and on the stack, so both places have to let go before
    // a target can be freed.
    m_windowRenderTargets[0] = nullptr;
    m_windowRenderTargets[1] = nullptr;
    while (m_renderTargets.getDepth() > 0) {
        m_renderTargets.pop();
    }
    releaseMaterialBindings();
    m_forceCommitStreams = nullptr;
    m_forceCommitMap = nullptr;
    m_bufferPool.clear();
    releaseDebugScratch();
    m_batches.clear();
    m_currentBatch = 0;
    releaseGlobalParameters();
    m_shaderManager->unloadAll();
    // Cleared last, so the driver still counts as initialised while its resources are being
    // released.
    m_stateFlags &= ~EDSF_INITIALISED;
}

// Appends to m_bufferPool and m_batches without clearing them, so a repeated call needs
// releaseResources in between or the batches would number four.
void IVideoDriver::createBatchesAndScratch()
{
    // Without a device both sizes stay 0 and the batches are created with no room asked for.
    u32 vertexBytes = 0;
    u32 indexBytes = 0;
    if (m_device != nullptr) {
        vertexBytes = m_device->getCreationParameters().dynamicVertexBytes;
        indexBytes = m_device->getCreationParameters().dynamicIndexBytes;
    }
    // A driver without a scratch buffer may return null; the pool then simply gets no entry.
    if (boost::intrusive_ptr<IBuffer> scratch = createScratchBuffer()) {
        m_bufferPool.push_back(scratch);
    }
    for (int i = 0; i < 2; ++i) {
        m_batches.emplace_back(
            new scene::CBatchMeshBuffer(vertexBytes, indexBytes, this, kUsageNone, 0xFFFFFFFFu, kIndexType16));
    }
    m_currentBatch = 0;
    createDebugScratch();
}

// Gives null for an index past the end, which includes any call before createBatchesAndScratch.
// The batch stays owned by m_batches, so the pointer is good only until releaseResources.
scene::CBatchMeshBuffer* IVideoDriver::getDynamicBatch(u32 index) const
{
    return index < m_batches.size() ? m_batches[index].get() : nullptr;
}

// Accepts window 0 or 1. Both refusals come before any state is touched, so after false the driver
// is not in a scene and the counters of the last frame are intact.
bool IVideoDriver::beginScene(s32 window)
{
    if (window < 0 || window > 1) {
        return false;
    }
    if (window > 0 && (m_secondWindowSize.Width == 0 || m_secondWindowSize.Height == 0)) {
        return false;
    }
    m_stateFlags |= EDSF_IN_SCENE;
    // Counting restarts here and endScene samples the result, so whatever is counted between two
    // scenes is lost.
    for (u32& counter : m_frameCounters) {
        counter = 0;
    }
    beginSceneCapture(window);
    zkf::App* application = zkf::App::GetInstance();
    if (window > 0) {
        // The target of window 1 is created on first use and kept for later frames. If creation
        // fails it is tried again at the next beginScene for that window.
        if (!m_windowRenderTargets[window]) {
            const s32 surface = application != nullptr ? application->GetWindowSurface(window) : -1;
            m_windowRenderTargets[window] = createScreenRenderTarget(m_secondWindowSize, surface);
        }
        if (m_windowRenderTargets[window] && m_renderTargets.getDepth() > 0) {
            // Only the bottom entry is exchanged, so targets pushed above it stay bound.
            // swapBuffers puts the target of window 0 back.
            m_renderTargets.setBottom(m_windowRenderTargets[window]);
        }
        if (application != nullptr) {
            application->MakeContextCurrent(window);
        }
        m_currentWindow = window;
    } else if (m_previousWindow > 0 && application != nullptr) {
        // The context is switched back only after a frame for window 1. After windows 1, 0, 0 the
        // first 0 finds m_previousWindow at 1 and switches; its swapBuffers stores 0, so the
        // second does not.
        application->MakeContextCurrent(0);
    }
    return true;
}

// Must run before swapBuffers, which resets m_currentWindow; otherwise the statistics of a window
// 1 frame would be booked on window 0.
bool IVideoDriver::endScene()
{
    // The batch still filling belongs to this frame.
    if (m_isBatching) {
        // Drawn before the capture ends and the counters are sampled, so that both still include
        // this batch.
        flush(EFF_DRAW_PENDING_BATCH);
    }
    if (m_gpuAnalyzer && m_gpuAnalyzer->isFrameCaptureActive()) {
        m_gpuAnalyzer->endFrame();
    }
    const u64 now = getRealTime();
    // The 64-bit time is passed as a low and a high half: 0x100000005 becomes 5 and 1.
    m_windowStatistics[m_currentWindow].sample(static_cast<u32>(now), static_cast<u32>(now >> 32), m_frameCounters);
    m_stateFlags &= ~EDSF_IN_SCENE;
    return true;
}

// ---- GPU analyzer ----

bool IVideoDriver::requestGpuCapture(u32 flags)
{
    // Only leaves a note that beginSceneCapture picks up, so a request made inside a scene takes
    // effect with the next one. A second request before that replaces the flags.
    m_gpuCaptureRequested = true;
    m_gpuCaptureFlags = flags;
    return true;
}

// The reference stays valid until releaseResources or the destructor resets the analyzer.
debugger::CGPUAnalyzer& IVideoDriver::getOrCreateGPUAnalyzer()
{
    if (!m_gpuAnalyzer) {
        m_gpuAnalyzer = std::make_unique<debugger::CGPUAnalyzer>(this);
    }
    return *m_gpuAnalyzer;
}

void IVideoDriver::setAnalyzerDrawFilter(const u32* first, const u32* last)
{
    // Setting a filter creates the analyzer if needed, so its existence does not mean that a
    // capture is running; isFrameCaptureActive tells that.
    getOrCreateGPUAnalyzer().setDrawUidFilter(first, last);
}

void IVideoDriver::setAnalyzerMaterialFilter(const u32* first, const u32* last)
{
    getOrCreateGPUAnalyzer().setMaterialKeyFilter(first, last);
}

bool IVideoDriver::isFrameCaptureActive() const
{
    return m_gpuAnalyzer && m_gpuAnalyzer->isFrameCaptureActive();
}

void IVideoDriver::beginSceneCapture(s32 window)
{
    if (m_gpuAnalyzer) {
        // Done for every scene once an analyzer exists, whether or not a capture was requested.
        m_gpuAnalyzer->resetUidHistory();
    }
    if (!m_gpuCaptureRequested) {
        return;
    }
    debugger::CGPUAnalyzer& analyzer = getOrCreateGPUAnalyzer();
    debugger::CGPUAnalyzer::SFrameDesc desc;
    desc.Name = "FB";
    if (const IRenderTarget* target = getCurrentRenderTarget()) {
        desc.Width = target->getSize().Width;
        desc.Height = target->getSize().Height;
    }
    desc.SubId = window;
    analyzer.beginCapture(desc, m_captureStencilMethod > 2 ? 3 : 2, m_gpuCaptureFlags);
    // One request captures one scene; without this reset every later scene would start a capture
    // too.
    m_gpuCaptureRequested = false;
}

// Tells a running capture which target is drawn to next. The name depends on the first attachment
// in use: "RTT" for a texture, "RTB" for a render buffer, and "RT" for other kinds or when no
// record is filled.
void IVideoDriver::onRenderTargetBound(IRenderTarget* target)
{
    if (!isFrameCaptureActive() || !getOption(EDO_MULTISAMPLING_OFF) || target == nullptr) {
        return;
    }
    debugger::CGPUAnalyzer::SFrameDesc desc;
    desc.Name = "RT";
    if (const auto* frameBuffer = dynamic_cast<const CFrameBufferRenderTarget*>(target)) {
        // The index wraps round so that every record is seen once. If the first colour record were
        // 2 of 6, the order would be 2, 3, 4, 5, 0, 1.
        for (u32 index = 0; index < CFrameBufferRenderTarget::RECORD_COUNT; ++index) {
            // Colour attachments first, then depth and stencil.
            const u8 kind = frameBuffer
                                ->getRecord((index + CFrameBufferRenderTarget::FIRST_COLOR_RECORD) %
                                            CFrameBufferRenderTarget::RECORD_COUNT)
                                .Kind;
            if (kind != SRenderTargetAttachment::EK_EMPTY) {
                desc.Name = kind == SRenderTargetAttachment::EK_TEXTURE         ? "RTT"
                            : kind == SRenderTargetAttachment::EK_RENDER_BUFFER ? "RTB"
                                                                                : "RT";
                break;
            }
        }
    }
    desc.Width = target->getSize().Width;
    desc.Height = target->getSize().Height;
    // The analyzer cannot be null here, because isFrameCaptureActive has already checked it.
    desc.SubId = m_gpuAnalyzer->getObjectId("RT", target);
    m_gpuAnalyzer->setFrameBuffer(desc, 2);
}

void IVideoDriver::onRenderTargetUnbound(IRenderTarget* /*target*/)
{
    if (!isFrameCaptureActive()) {
        return;
    }
    debugger::CGPUAnalyzer::SFrameDesc back;
    // No target stands behind this description, so it carries -1 instead of an object id.
    back.SubId = -1;
    m_gpuAnalyzer->setFrameBuffer(back, 2);
}

// ---- end of GPU analyzer ----

void IVideoDriver::swapBuffers(u32 clearFlags)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_SWAP);
    // Has to run before the window is reset below, since it presents m_currentWindow.
    swapBuffersImpl(clearFlags);
    // Remembered for the next beginScene, which decides from it whether the context must go back
    // to window 0.
    m_previousWindow = m_currentWindow;
    if (m_currentWindow != 0) {
        if (m_renderTargets.getDepth() > 0 && m_windowRenderTargets[0]) {
            m_renderTargets.setBottom(m_windowRenderTargets[0]);
        }
        m_currentWindow = 0;
    }
}

void IVideoDriver::swapBuffersImpl(u32 clearFlags)
{
    // The frames of a capture sequence are measured, not shown.
    zkf::App* application = debugger::getCaptureFilter().capturing ? nullptr : zkf::App::GetInstance();
    if (application != nullptr) {
        application->SwapBuffers(m_currentWindow);
    }
    // Clearing follows the swap so that the finished image is not wiped before it is shown. It
    // also happens when a capture sequence suppresses the swap.
    if (clearFlags != 0) {
        clearBuffers(clearFlags);
    }
}

// The order runs from holders to what they hold: drawer and bindings let go first, otherwise the
// sweeps would find their objects still in use and leave them for a later frame.
void IVideoDriver::onEndFrame()
{
    // The 2D materials let go of their textures before the sweeps.
    if (m_2DDrawer != nullptr) {
        m_2DDrawer->onEndFrame();
    }
    // Material copies and batching objects nobody else holds go in the
    // sweeps below; the bindings must not keep them.
    releaseMaterialBindings();
    m_shaderManager->releaseUnusedInstances();
    m_materialRendererManager->releaseUnusedSharedMaterials();
    m_materialRendererManager->releaseMaterialCopies();
    m_materialRendererManager->removeUnusedRenderers(false);
    m_shaderManager->removeUnusedPrograms();
    // Lookup tables are textures of the texture manager's registry and
    // leave it with their last holder: there is no separate cache to sweep.
    // Changed texture files are reloaded here, once per frame.
    if (m_textureManager) {
        m_textureManager->update();
    }
    if (zkf::ThreadRegistry* threads = zkf::ThreadRegistry::GetInstance()) {
        threads->ReapThreads();
    }
}

u64 IVideoDriver::getRealTime() const
{
    return os::Timer::getRealTime();
}

// Kind 0 gives the last sampled frame, 1 the count per second, and any other value the running
// total. The numbers move on only when endScene samples.
u32 IVideoDriver::getPrimitiveCount(u32 kind, s32 window) const
{
    const SFrameStatistics& record = statistics(window);
    switch (kind) {
    case 0:
        return record.LastFrame[EFC_PRIMITIVES];
    case 1:
        return record.CountPerSecond;
    default:
        return record.CountTotal;
    }
}

// Bit i of the mask selects counter i, so a mask of 5 adds counters 0 and 2. The relaxed loads
// read each counter whole, but the sum is no snapshot if other threads change counters meanwhile.
u32 IVideoDriver::getVideoMemory(u32 mask) const
{
    u32 sum = 0;
    for (u32 i = 0; i < MEMORY_COUNTER_COUNT; ++i) {
        if ((mask & (1u << i)) != 0) {
            sum += m_memoryCounters[i].load(std::memory_order_relaxed);
        }
    }
    return sum;
}

core::recti IVideoDriver::getCurrentRenderTargetArea() const
{
    const IRenderTarget* target = getCurrentRenderTarget();
    // With no target bound the caller gets a default-constructed rectangle rather than an error.
    return target != nullptr ? target->getArea() : core::recti();
}

IRenderTarget* IVideoDriver::getWindowRenderTarget(s32 window) const
{
    // Window 1 also gives null until a beginScene for it has created its target.
    return window == 0 || window == 1 ? m_windowRenderTargets[window].get() : nullptr;
}

// Switching on is limited to supported options and drops the others silently: with 0101 supported,
// a mask of 0011 sets only 0001. Callers that depend on an option should ask getOption afterwards.
void IVideoDriver::setOption(u32 mask, bool on)
{
    if (on) {
        m_options |= mask & m_supportedOptions;
        return;
    }
    // Inside a scene the pending batch belongs to the frame being drawn.
    if ((mask & EDO_DYNAMIC_BATCHING) != 0 && getOption(EDO_DYNAMIC_BATCHING) && (m_isBatching || isInScene())) {
        // Must happen while the batching bit is still set, as the bit is cleared right after.
        flush(EFF_DRAW_PENDING_BATCH);
    }
    m_options &= ~mask;
}

// The pending batch is drawn before the commands are flushed, so with both flags its draw is part
// of that flush. The result speaks only of the batch: flushing commands alone gives false.
bool IVideoDriver::flush(u32 flags)
{
    bool drawn = false;
    if ((flags & EFF_DRAW_PENDING_BATCH) != 0) {
        drawn = drawPendingBatch();
    }
    if ((flags & EFF_FLUSH_COMMANDS) != 0) {
        flushCommands();
    }
    return drawn;
}

void IVideoDriver::setTransform(E_TRANSFORMATION_STATE slot, const core::matrix4& matrix)
{
    ZKF_ASSERT_MSG(slot < ETS_COUNT, "setTransform: no transform slot %u", static_cast<unsigned>(slot));
    if (slot >= ETS_COUNT) {
        return;
    }
    // Geometry already in the batch was collected under the old matrix and has to be drawn with
    // it. A change of the world slot leaves the batch pending.
    if (slot != ETS_WORLD && (m_isBatching || isInScene())) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
    // While this runs, m_transforms still holds the previous matrix of the slot.
    applyTransform(slot, matrix);
    m_transforms[slot] = matrix;
}

void IVideoDriver::onResize(const core::dimension2di& size)
{
    // A size of 1280 by 720 with a margin of 0 and 40 leaves a screen area of 1280 by 680.
    m_screenAreaSize.set(size.Width - m_screenAreaMargin.X, size.Height - m_screenAreaMargin.Y);
    if (m_currentWindow > 0) {
        // Window 1's size only becomes known this way.
        m_secondWindowSize = size;
    }
    // The resized window's target follows, with its viewport and scissor.
    if (IRenderTarget* target = m_windowRenderTargets[m_currentWindow > 0 ? 1 : 0].get()) {
        target->resizeSurface(size);
    }
}

bool IVideoDriver::queryFeature(u32 feature) const
{
    if (feature >= EVDF_COUNT) {
        ZKF_ASSERT_MSG(false, "queryFeature: no driver feature %u (there are %u)", feature,
                       static_cast<unsigned>(EVDF_COUNT));
        return false;
    }
    // Features are packed 32 to a word: feature 37 is bit 5 of word 1. The range check above keeps
    // the index inside the array.
    return (m_features[feature / 32] & (1u << (feature % 32))) != 0;
}

void IVideoDriver::setFeature(u32 feature, bool on)
{
    if (feature >= EVDF_COUNT) {
        ZKF_ASSERT_MSG(false, "setFeature: no driver feature %u (there are %u)", feature,
                       static_cast<unsigned>(EVDF_COUNT));
        return;
    }
    const u32 bit = 1u << (feature % 32);
    if (on) {
        m_features[feature / 32] |= bit;
    } else {
        m_features[feature / 32] &= ~bit;
    }
}

// Creates nothing and returns null for every description, so callers have to be ready for null.
boost::intrusive_ptr<IBuffer> IVideoDriver::createBuffer(const SBufferDesc& /*desc*/)
{
    return nullptr;
}

boost::intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* /*name*/, const STextureDesc& /*desc*/)
{
    return nullptr;
}

// Throws away what batch 0 has collected without drawing it. True means that at least one whole
// vertex and one whole index were dropped; false also covers the time before the batches exist.
bool IVideoDriver::discardPendingBatch()
{
    scene::CBatchMeshBuffer* batch = getDynamicBatch(0);
    if (batch == nullptr) {
        return false;
    }
    batch->resetPending();
    // The stride is tested first because it is the divisor that follows. With a stride of 32, 96
    // bytes count as 3 vertices, while 31 bytes count as none and give false.
    if (batch->VertexStride == 0 || batch->VertexBytesUsed / batch->VertexStride == 0 ||
        batch->IndexBytesUsed / batch->getIndexSize() == 0) {
        return false;
    }
    batch->resetUsage();
    return true;
}

}  // namespace tessel::video
