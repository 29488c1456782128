/*
 * Tracks profiled scopes on per-thread stacks, forwards them to the profiler and, for a connected
 * debugging tool, keeps a trace of the render thread's frame. OnMessage stores the tool's
 * switches, watches and modes; beginScope and endScope test them on the render thread, and a match
 * leads to breakAt, which sends the trace and the frame buffers and then holds the thread in
 * waitForContinue until m_running is true again. Update closes each frame by publishing counters
 * and emptying the trace. The open and close calls must pair on the same thread, because each
 * thread has its own stack.
 */
#include "tessel/debugger/CGPUDebugger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tessel/IDevice.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/debugger/CGPUAnalyzer.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/SShaderParameterDef.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/CallStackModule.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/PerfCounters.h"
#include "zkf/debugger/Profiler.h"

namespace tessel::debugger {

namespace {

// Fixed report texts. Callers and tests match them word for word, so they
// keep the wording they were first written with, even where it quotes the
// expressions of another platform.
constexpr char kSecondDebuggerText[] = "sThis == 0";

// Deeper scopes are still forwarded and counted; only their ids go unchecked.
constexpr uint32_t kMaxCheckedDepth = 64;

// The calling thread's open scopes as the profiler sees them: the id and
// whether a profiler event was begun for it, so that closing pairs it.
struct ScopeStack {
    // Zero on a fresh thread. Debuggers are numbered from 1, so a new thread's stack fails the
    // comparison in callerStack and is reset on first use.
    uint32_t generation;
    // Counts deeper scopes too, so it can pass kMaxCheckedDepth; test it before indexing ids.
    uint32_t depth;
    uint32_t ids[kMaxCheckedDepth];
    // Bit n belongs to the scope at depth n. The 64 bits match kMaxCheckedDepth, so raising that
    // limit needs a wider field here.
    uint64_t profiled;
};

// Constant-initialised, so the first access on a thread runs no constructor.
constinit thread_local ScopeStack tStack{};

// Goes from null to a debugger only by compare-exchange, and back to null only when the registered
// debugger itself is destroyed.
std::atomic<CGPUDebugger*> sThis{nullptr};
// Relaxed increments are enough: the number only has to differ between debuggers and orders no
// other memory.
std::atomic<uint32_t> sGenerations{0};

// The calling thread's stack for the debugger of `generation`; a stack left by
// an earlier debugger starts empty.
ScopeStack& callerStack(uint32_t generation)
{
    ScopeStack& stack = tStack;
    if (stack.generation != generation) {
        stack.generation = generation;
        // The ids need no clearing, since only entries below depth are read.
        stack.depth = 0;
        stack.profiled = 0;
    }
    return stack;
}

// The profiler category of each scope id; ids past the table count as
// labelled scopes.
E_PROFILER_CATEGORY categoryOf(uint32_t id)
{
    switch (id) {
    case EPS_RUN:
    case EPS_SWAP:
    case EPS_BEGIN_QUERY:
    case EPS_END_QUERY:
    case EPS_PUSH_SYNC:
        return EPC_DRIVER;
    case EPS_TEX_BIND:
    case EPS_TEX_LOCK:
    case EPS_TEX_UNLOCK:
    case EPS_MAP_IMPL:
    case EPS_UNMAP_IMPL:
    case EPS_FLUSH_MAPPED_RANGE_IMPL:
        return EPC_DRIVER_RESOURCE;
    case EPS_PS_APPLY_FORCES:
        return EPC_SCENE_PARTICLE_SYSTEM;
    // Draws (EPS_DRAW, EPS_REDRAW) have no case of their own and land here as well.
    default:
        return EPC_DRIVER_RENDER;
    }
}

// The index is the watch kind that isDrawWatched compares: 0 for a texture, 1 for a material
// renderer. sendScopeTable writes the count as a literal 2, so a new entry has to change that too.
constexpr const char* kWatchKindNames[] = {"Texture", "Material Renderer"};

// The 21 counters, in the order they are set every frame.
struct SMemoryCounter {
    const char* name;
    // Bits to sum in one getVideoMemory call. Total.Actual, for example, is 1 + 4 + 32 + 64 = 101,
    // the sum of the four Actual masks above it.
    u32 mask;
};
// These ten are part of the 21; publishStatistics sets seven more from the driver, three from the
// scene manager and one from the particle system.
constexpr SMemoryCounter kMemoryCounters[] = {
    {"VRAM.Buffer.Actual", 1},
    {"VRAM.Texture.Actual", 4},
    {"VRAM.Texture.Requested", 8},
    {"VRAM.Renderbuffer.Actual", 32},
    {"VRAM.Renderbuffer.Requested", 128},
    {"VRAM.Renderbuffer.MSAA.Actual", 64},
    {"VRAM.Renderbuffer.MSAA.Requested", 256},
    {"VRAM.Total.Actual", 1 + 4 + 32 + 64},
    {"VRAM.Total.Requested", 1 + 8 + 128 + 256},
    {"VRAM.Total.Debug", 2 + 16 + 512 + 1024},
};

// Counters are signed, so a value above 2147483647 wraps to a negative one: 0x80000000 becomes
// -2147483648.
int32_t asInt(u32 value)
{
    return static_cast<int32_t>(value);
}

}  // namespace

// One set for the whole process: the counts carry on when a debugger is destroyed and another is
// built.
CGPUDebugger::SCallCounts& CGPUDebugger::getCallCounts()
{
    static SCallCounts counts;
    return counts;
}

// The constructing thread becomes the render thread for good, so build the debugger on the thread
// that draws. A second debugger trips the assertion and leaves sThis pointing at the first.
CGPUDebugger::CGPUDebugger()
    : zkf::debugger::Module("TESSEL", ""),
      m_renderThread(zkf::Thread::GetCurrentThreadId()),
      m_generation(sGenerations.fetch_add(1, std::memory_order_relaxed) + 1)
{
    m_trace.reserve(kReservedRecords);
    CGPUDebugger* expected = nullptr;
    const bool first = sThis.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
    ZKF_ASSERT_MSG(first, kSecondDebuggerText);
}

CGPUDebugger::~CGPUDebugger()
{
    Unregister();
    // The driver must not read a filter of this module any more.
    setCaptureFilter(nullptr);
    // Clears the pointer only if it is this object; destroying a second debugger must not
    // unregister the first.
    CGPUDebugger* self = this;
    sThis.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    m_device = nullptr;
}

CGPUDebugger* CGPUDebugger::getInstance()
{
    return sThis.load(std::memory_order_acquire);
}

// Registration with the host happens here, not in the constructor. A null device is accepted: the
// code here tests m_device, or a driver obtained through it, before use.
void CGPUDebugger::setDevice(IDevice* device)
{
    zkf::debugger::Debugger::GetInstance()->RegisterModule(this);
    m_device = device;
}

// The gate for opening scopes: not suspended, and a tool connected. readFrameBuffer suspends it
// around its own pixel read.
bool CGPUDebugger::isScopeRecordingEnabled() const
{
    if (isSuspended()) {
        return false;
    }
    const zkf::debugger::Debugger* host = GetDebugger();
    return host != nullptr && host->IsConnected();
}

bool CGPUDebugger::isRenderThread() const
{
    return zkf::Thread::GetCurrentThreadId() == m_renderThread;
}

// The user count rises before the lock is taken and falls after it is released, so it includes
// threads still waiting. beginScope and endScope hold the lock across breakAt, so another thread
// calling this waits for as long as the tool keeps the frame halted.
void CGPUDebugger::lockTrace()
{
    m_traceLockUsers.fetch_add(1, std::memory_order_acq_rel);
    m_traceLock.Lock();
}

void CGPUDebugger::unlockTrace()
{
    m_traceLock.Unlock();
    m_traceLockUsers.fetch_sub(1, std::memory_order_acq_rel);
}

// Works in three layers: the caller's stack and the profiler on any thread, the capture filter on
// the render thread, and the trace on the render thread while recording is on. A draw with
// primitives also gets an entry in m_drawInfos. The call may block for a long time, since a
// matching scope can halt in breakAt.
void CGPUDebugger::beginScope(const SScopeRecord& record, const SDrawInfo* draw)
{
    // Nothing is pushed while the gate is shut, so endScope must not be called for such a scope:
    // it would find an empty stack or close the wrong scope.
    if (!isScopeRecordingEnabled()) {
        return;
    }
    getCallCounts().profiled.fetch_add(1, std::memory_order_relaxed);
    ScopeStack& stack = callerStack(m_generation);
    const uint32_t at = stack.depth;
    if (at < kMaxCheckedDepth) {
        stack.ids[at] = record.id;
    }
    ++stack.depth;
    m_openedTotal.fetch_add(1, std::memory_order_relaxed);

    const bool rendering = isRenderThread();
    // Filter scopes are followed even when recording is off, so this stands before the m_recording
    // test further down.
    if (rendering) {
        beginFilterScope(record);
    }
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    uint32_t primitiveType = 0;
    char text[256];
    const char* detail = nullptr;
    if (draw != nullptr && draw->primitives != nullptr) {
        if (draw->streams != nullptr) {
            // A draw without streams takes the vertex count of the previous recorded draw of the
            // frame: after one with 24 vertices it reports 24 as well, and 0 if there was none.
            // Only the render thread may look, because it alone fills m_drawInfos.
            vertexCount = asInt(draw->streams->getVertexCount());
        } else if (rendering && !m_drawInfos.empty()) {
            vertexCount = m_drawInfos.back().vertexCount;
        }
        indexCount = asInt(draw->primitives->IndexCount);
        primitiveType = draw->primitives->PrimitiveType;
        video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
        const video::CMaterial* material = driver != nullptr ? driver->getCurrentMaterial() : nullptr;
        const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
        if (renderer != nullptr) {
            // Cut off at 255 characters plus the terminator if the renderer's name is long.
            std::snprintf(text, sizeof text, "Renderer: {%s}\nVertices: %d\nIndices: %d", renderer->getName(),
                          vertexCount, indexCount);
            detail = text;
        }
    }
    // Asked once and remembered in the stack, so that a category switched on or off while the
    // scope is open cannot unpair the profiler's begin and end.
    const bool profiled = getProfilerCategory(categoryOf(record.id)).IsEnabled();
    // Shifting a 64-bit value by 64 or more is undefined, hence the limit. The bit is written both
    // ways because a depth is reused: at depth 3 the mask is 8, and a profiled scope followed by
    // an unprofiled one there must take the 8 out again.
    if (at < 64) {
        const uint64_t bit = uint64_t(1) << at;
        stack.profiled = profiled ? (stack.profiled | bit) : (stack.profiled & ~bit);
    }
    if (profiled) {
        // The names are the table's literals: the profiler may keep them as they are.
        zkf::debugger::Profiler::GetInstance()->BeginEvent(record.name, detail, 1, false);
    }
    if (!rendering || m_recording == 0) {
        return;
    }

    lockTrace();
    getCallCounts().traced.fetch_add(1, std::memory_order_relaxed);
    const uint32_t index = static_cast<uint32_t>(m_trace.size());
    SScopeRecord event = record;
    // The end equals the begin until endScope stamps it, so a scope that is still open when the
    // trace is sent shows a duration of zero.
    event.begin = event.end = static_cast<int64_t>(os::Timer::getRealTimeMicroseconds());
    event.depth = m_depth;
    event.drawIndex = -1;
    if (draw != nullptr && draw->primitives != nullptr) {
        // Taken before the push, so it is the position of the entry added next; -1 stays for
        // scopes that draw nothing.
        event.drawIndex = static_cast<int32_t>(m_drawInfos.size());
        m_drawInfos.push_back({vertexCount, indexCount, primitiveType});
    }
    // Remembers which trace record is open at this depth, for endScope to find. Scopes beyond
    // kMaxOpenScopes are still traced, but their end time is never stamped.
    if (m_depth >= 0 && m_depth < static_cast<int32_t>(kMaxOpenScopes)) {
        m_openScopes[m_depth] = static_cast<uint16_t>(index);
    }
    m_trace.push_back(event);
    ++m_depth;

    // The switch is tested first; the watch list, which has to inspect the current material, is
    // searched only if that fails.
    bool hit = record.id < kSwitchCount && m_scopeSwitches[record.id] != 0;
    if (!hit && !m_watchList.empty()) {
        hit = isDrawWatched(record.id);
    }
    // Mode 1 sends on a hit only, mode 2 for each traced scope, any other value not at all.
    // Without a hit and with neither mode at 2 there is nothing left to do.
    if (!hit && m_drawStateMode != 2 && m_attributeMode != 2) {
        unlockTrace();
        return;
    }
    // Update arms this once a frame, so the marker goes out ahead of the frame's first scope that
    // gets this far, and frames without one send no marker.
    if (m_frameMarkerPending) {
        m_frameMarkerPending = 0;
        m_packet.Begin(EOM_FRAME_MARKER);
        Send(m_packet);
    }
    const bool hasStreams = draw != nullptr && draw->primitives != nullptr && draw->streams != nullptr;
    if (((hit && m_drawStateMode == 1) || m_drawStateMode == 2) && hasStreams) {
        sendDrawState(index, *draw);
    }
    if ((hit && m_attributeMode == 1) || m_attributeMode == 2) {
        // Names the trace record before the four attribute calls, so this packet has to stay in
        // front of them.
        m_packet.Begin(EOM_RECORD_INDEX).WriteInt32(static_cast<int32_t>(index));
        Send(m_packet);
        sendDriverAttributes();
        sendTechniqueAttributes();
        sendMaterialAttributes();
        sendLightAttributes();
    }
    // With m_breakAtEnd set, the halt is left to endScope, once the scope's work is done.
    if (hit && m_breakAtEnd == 0) {
        breakAt(index);
    }
    unlockTrace();
}

void CGPUDebugger::endScope(uint32_t id)
{
    // Closing pairs what opening did, whatever the gate says now: a scope
    // opened while a tool was connected closes its profiler event after the
    // tool went.
    ScopeStack& stack = callerStack(m_generation);
    if (stack.depth == 0) {
        ZKF_ASSERT_MSG(false, "endScope(%u) without an open scope", id);
        return;
    }
    --stack.depth;
    bool profiled = true;
    if (stack.depth < kMaxCheckedDepth) {
        // A mismatch is reported, but the innermost scope is closed all the
        // same, so that the profiler's events stay paired.
        ZKF_ASSERT_MSG(stack.ids[stack.depth] == id, "endScope(%u) while scope %u is innermost", id,
                       stack.ids[stack.depth]);
        profiled = (stack.profiled >> stack.depth & 1u) != 0;
    }
    // Uses the flag stored at opening, not the category's present state.
    if (profiled) {
        zkf::debugger::Profiler::GetInstance()->EndEvent();
    }
    // Stands before the gate below, so that a filter scope opened while a tool was connected is
    // still closed after it has gone.
    if (isRenderThread()) {
        endFilterScope();
    }
    // Other threads stop before reading anything the render thread writes.
    if (!isRenderThread() || !isScopeRecordingEnabled() || m_recording == 0) {
        // If recording went off while the scope was open, m_depth stays raised here until the next
        // Update sets it back to 0.
        return;
    }
    lockTrace();
    --m_depth;
    // The depth can drop below zero: when recording starts inside an open scope, or Update runs
    // inside one, closing it takes m_depth from 0 to -1. No record belongs to it then.
    if (m_depth >= 0 && m_depth < static_cast<int32_t>(kMaxOpenScopes)) {
        const uint32_t index = m_openScopes[m_depth];
        if (index < m_trace.size()) {
            SScopeRecord& record = m_trace[index];
            // Stamped before breakAt, so the trace sent from there has the scope's real duration,
            // without the time spent halted.
            record.end = static_cast<int64_t>(os::Timer::getRealTimeMicroseconds());
            if (m_recording == 1 && m_breakAtEnd != 0 && record.id < kSwitchCount && m_scopeSwitches[record.id] != 0) {
                breakAt(index);
            }
        }
    }
    unlockTrace();
}

// Counts the calling thread's scopes only. Although const, it may reset a stack left over from an
// earlier debugger, through callerStack.
uint32_t CGPUDebugger::getOpenScopeCount() const
{
    return callerStack(m_generation).depth;
}

uint32_t CGPUDebugger::getCurrentScopeId() const
{
    const ScopeStack& stack = callerStack(m_generation);
    // Ids are kept for 64 levels: at depth 64 the answer is ids[63], at depth 65 it is EPS_NONE
    // although a scope is open.
    if (stack.depth == 0 || stack.depth > kMaxCheckedDepth) {
        return EPS_NONE;
    }
    return stack.ids[stack.depth - 1];
}

// Meant to run between frames with no traced scope open, because it drops the records and sets the
// depth to 0.
void CGPUDebugger::Update()
{
    startFilterFrame();
    publishStatistics(m_device != nullptr ? m_device->getVideoDriver() : nullptr,
                      m_device != nullptr ? m_device->getSceneManager() : nullptr);
    m_trace.clear();
    m_depth = 0;
    m_drawInfos.clear();
    m_frameMarkerPending = 1;
    sendAnimatorState();
    // A requested GPU analyzer capture leaves once its frame has ended.
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    if (m_analyzerCaptureRequested && driver != nullptr && driver->getGPUAnalyzer() != nullptr &&
        driver->getGPUAnalyzer()->getState() == CGPUAnalyzer::ES_COMPLETE) {
        sendAnalyzerCapture(*driver->getGPUAnalyzer());
        driver->getGPUAnalyzer()->reset();
        // Until the analyzer reports ES_COMPLETE the request stays set, and each later Update
        // tests it again.
        m_analyzerCaptureRequested = 0;
    }
}

// Either pointer may be null; its counters are then not set in this frame, while the particle
// counter is set regardless.
void CGPUDebugger::publishStatistics(const video::IVideoDriver* driver, const scene::CSceneManager* scene)
{
    using zkf::debugger::SetPerfCounter;
    if (driver != nullptr) {
        SetPerfCounter("FPS", asInt(driver->getFPS(0)));
        SetPerfCounter("Primitives", asInt(driver->getPrimitiveCount(0, 0)));
        SetPerfCounter("DrawCalls.2D_SOL", asInt(driver->getDrawCallCount(0, 1)));
        SetPerfCounter("DrawCalls.2D_TRP", asInt(driver->getDrawCallCount(0, 2)));
        SetPerfCounter("DrawCalls.3D_SOL", asInt(driver->getDrawCallCount(0, 4)));
        SetPerfCounter("DrawCalls.3D_TRP", asInt(driver->getDrawCallCount(0, 8)));
        SetPerfCounter("TextureBindings", asInt(driver->getTextureBindingCount(0)));
        for (const SMemoryCounter& counter : kMemoryCounters) {
            SetPerfCounter(counter.name, asInt(driver->getVideoMemory(counter.mask)));
        }
    }
    if (scene != nullptr) {
        SetPerfCounter("Culling Test", asInt(scene->getStatistic(scene::CSceneManager::ES_TESTED)));
        SetPerfCounter("Culled Nodes", asInt(scene->getStatistic(scene::CSceneManager::ES_CULLED)));
        SetPerfCounter("Traversed Nodes", asInt(scene->getStatistic(scene::CSceneManager::ES_VISITED)));
    }
    collada::ps::CParticleSystemManager& particles = collada::ps::CParticleSystemManager::getInstance();
    SetPerfCounter("ParticleSystem.BufferResize", particles.getBufferResize());
    // Must follow the read above: the value is published first and then put back to 1, not 0.
    particles.setBufferResize(1);
}

// The reads in each case consume the payload in order, so their sequence is the message's layout
// and must match what the tool writes.
void CGPUDebugger::OnMessage(int32_t type, zkf::debugger::PacketReader& reader)
{
    switch (type) {
    case EIM_TEXTURES:
        sendTextureList(reader.ReadInt32() != 0);
        break;
    case EIM_SCENE:
        sendSceneGraph();
        break;
    case EIM_NODE: {
        const zkf::debugger::DebugString uid = reader.ReadString();
        sendSceneNode(uid.c_str());
        break;
    }
    case EIM_BUFFERS:
        sendBufferList();
        break;
    case EIM_TEXTURE_LEVEL: {
        const int32_t id = reader.ReadInt32();
        const int32_t level = reader.ReadInt32();
        sendTextureLevel(id, level);
        break;
    }
    case EIM_ALLOCATIONS:
        sendAllocationRecords();
        break;
    case EIM_RES_FILES:
        sendResourceFiles();
        break;
    case EIM_SHARED_STRINGS:
        sendSharedStrings();
        break;
    case EIM_PROGRAMS:
        sendProgramList();
        break;
    case EIM_PROGRAM:
        sendProgram(reader.ReadInt32());
        break;
    case EIM_RENDERERS:
        sendRendererList();
        break;
    case EIM_RENDERER:
        sendRenderer(reader.ReadInt32());
        break;
    case EIM_PASSES:
        sendPassAttributes(reader);
        break;
    case EIM_RECORDING:
        // The two flags are reduced to 0 or 1, but the modes are kept as sent, because beginScope
        // tells 1 from 2.
        m_recording = reader.ReadInt32() != 0 ? 1 : 0;
        m_breakAtEnd = reader.ReadInt32() != 0 ? 1 : 0;
        m_drawStateMode = reader.ReadInt32();
        m_attributeMode = reader.ReadInt32();
        break;
    case EIM_SCOPE_SWITCHES: {
        // Limited by the table and by the payload. A short message changes only the first
        // switches: 3 bytes set ids 0 to 2 and leave the rest as they were.
        const size_t count = std::min<size_t>(kSwitchCount, reader.Available());
        reader.Read(m_scopeSwitches, count);
        break;
    }
    case EIM_CONTINUE:
        // Ends the loop in waitForContinue, which acquires this flag after pumping the network.
        m_running.store(true, std::memory_order_release);
        break;
    case EIM_STOP:
    case EIM_STOP_TOO:
        m_running.store(false, std::memory_order_release);
        break;
    case EIM_SCOPE_TABLE:
        sendScopeTable();
        break;
    case EIM_WATCH_LIST: {
        // The list is replaced, not extended, so a count of zero removes the watches.
        m_watchList.clear();
        const int32_t count = reader.ReadInt32();
        // Each entry takes 8 bytes: a count past the payload stops there.
        for (int32_t i = 0; i < count && reader.Available() >= 8; ++i) {
            const int32_t kind = reader.ReadInt32();
            const int32_t id = reader.ReadInt32();
            // Keeps the low 16 bits of the id: 0x10002 becomes 2.
            m_watchList.push_back({kind, static_cast<uint16_t>(id & 0xFFFF)});
        }
        break;
    }
    case EIM_DEFAULT_FILTER:
        setDefaultFilter(reader);
        break;
    case EIM_NAMED_SCOPES:
        sendNamedScopes();
        break;
    case EIM_CAPTURE_SEQUENCE:
        startCaptureSequence(reader.ReadInt32());
        break;
    case EIM_COLOUR_IMAGE:
        sendFrameBuffer(EIK_COLOUR, EOM_COLOUR_REPLY);
        break;
    case EIM_ANIMATORS:
        sendAnimatorList();
        break;
    case EIM_WATCH_ANIMATOR: {
        // The name is not used: the id alone picks the animator.
        static_cast<void>(reader.ReadString());
        watchAnimator(static_cast<uint32_t>(reader.ReadInt32()));
        break;
    }
    case EIM_ANIMATOR_FRAMES: {
        const int32_t frames = reader.ReadInt32();
        zkf::Mutex::ScopedLock lock(m_animatorLock);
        // The count is dropped when no animator is watched, so the watch has to be set up first.
        if (m_watchedAnimator != nullptr) {
            m_animatorFrames = frames;
        }
        break;
    }
    case EIM_VIEW_MATRIX: {
        m_customMatrixFlag = reader.ReadOptionalInt32() != 0 ? 1 : 0;
        // The tool leaves the matrix out when it clears the flag.
        f32 elements[16];
        for (f32& element : elements) {
            const int32_t bits = reader.ReadOptionalInt32();
            // The floats travel as their bit patterns, so they are copied and not converted:
            // 0x3F800000 arrives as 1.0f.
            std::memcpy(&element, &bits, sizeof element);
        }
        m_customMatrix.setM(elements);
        // Called for a cleared flag as well, since that is how an earlier override is switched
        // off.
        scene::CCameraSceneNode::setViewOverride(m_customMatrixFlag != 0, m_customMatrix);
        break;
    }
    case EIM_SUBSTITUTE_TEXTURE:
    case EIM_PROGRAM_OVERRIDE:
    case EIM_REPLACE_PROGRAM:
    case EIM_RELOAD_TEXTURE:
    case EIM_TEST_SHADER:
    case EIM_ANALYZER_CAPTURE:
    case EIM_ANALYZER_DRAW_FILTER:
    case EIM_ANALYZER_MATERIAL_FILTER:
        onSubstitutionMessage(type, reader);
        break;
    default:
        // Types past the table, and requests this engine does not serve,
        // change nothing.
        break;
    }
}

// Undoes what the tool had set, so the engine runs on unobserved. Setting m_running frees a render
// thread halted in waitForContinue, and mode 1 sends nothing while no scope can hit.
void CGPUDebugger::OnDisconnect()
{
    std::fill(std::begin(m_scopeSwitches), std::end(m_scopeSwitches), uint8_t(0));
    m_watchList.clear();
    m_breakAtEnd = 0;
    m_recording = 0;
    m_drawStateMode = 1;
    m_attributeMode = 1;
    m_running.store(true, std::memory_order_release);
    resetCaptureFilters();
    {
        zkf::Mutex::ScopedLock lock(m_animatorLock);
        clearAnimatorWatch();
    }
}

void CGPUDebugger::sendScopeTable()
{
    // The count comes first, then a name and a switch byte for each id, in the id order that
    // EIM_SCOPE_SWITCHES uses when it sends the bytes back.
    m_packet.Begin(EOM_SCOPE_TABLE).WriteInt32(static_cast<int32_t>(kSwitchCount));
    for (uint32_t id = 0; id < kSwitchCount; ++id) {
        m_packet.WriteString(CScopedProfileEvent::getScopeName(id)).WriteUInt8(m_scopeSwitches[id]);
    }
    m_packet.WriteInt32(2);
    for (const char* name : kWatchKindNames) {
        m_packet.WriteString(name);
    }
    Send(m_packet);
}

// The draw entries go before the scope records, whose drawIndex points into them.
void CGPUDebugger::sendTrace(uint32_t recordIndex)
{
    m_packet.Begin(EOM_TRACE).WriteInt32(static_cast<int32_t>(recordIndex));
    m_packet.WriteInt32(static_cast<int32_t>(m_drawInfos.size()));
    for (const SScopeDrawInfo& info : m_drawInfos) {
        // The primitive type goes between the two counts, unlike the order in which beginScope
        // fills the entry.
        m_packet.WriteInt32(info.vertexCount).WriteUInt32(info.primitiveType).WriteInt32(info.indexCount);
    }
    m_packet.WriteInt32(static_cast<int32_t>(m_trace.size()));
    // Times are sent relative to the first record: with a first begin of 5000, a scope begun at
    // 5120 is sent as 120. The test for an empty trace keeps front() from being called on it.
    const int64_t origin = m_trace.empty() ? 0 : m_trace.front().begin;
    for (const SScopeRecord& record : m_trace) {
        m_packet.WriteUInt32(record.id)
            .WriteString(record.name != nullptr ? record.name : "")
            .WriteInt64(record.begin - origin)
            .WriteInt64(record.end - origin)
            .WriteInt32(record.depth)
            .WriteInt32(record.drawIndex);
    }
    Send(m_packet);
}

void CGPUDebugger::breakAt(uint32_t recordIndex)
{
    // Cleared before anything is sent. Clearing it afterwards could wipe out a continue handled in
    // the meantime and leave the thread waiting.
    m_running.store(false, std::memory_order_release);
    sendTrace(recordIndex);
    sendFrameBuffer(EIK_COLOUR, EOM_COLOUR);
    sendFrameBuffer(EIK_DEPTH, EOM_DEPTH);
    sendFrameBuffer(EIK_STENCIL, EOM_STENCIL);
    if (zkf::debugger::CallStackModule* common = zkf::debugger::CallStackModule::GetInstance()) {
        uintptr_t frames[32] = {};
        const int count = zkf::debugger::CallStackModule::CaptureCallStack(frames, 32, nullptr);
        common->SendCallStack("TESSEL", "", count, frames);
    }
    waitForContinue();
}

// Blocks the calling thread but keeps pumping the network, since the continue message can only
// arrive that way. A lost connection also ends the wait; otherwise nobody could release the
// thread.
void CGPUDebugger::waitForContinue()
{
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    while (!m_running.load(std::memory_order_acquire)) {
        host->PumpNetwork();
        // Tested again right after the pump, so that a continue takes effect without another
        // sleep.
        if (m_running.load(std::memory_order_acquire)) {
            break;
        }
        if (!host->IsConnected()) {
            // The disconnection reset the switches; nothing holds the frame.
            m_running.store(true, std::memory_order_release);
            break;
        }
        if (m_device != nullptr) {
            m_device->sleep(5, false);
        }
    }
}

// Judges a draw by the driver's current material: a watch of kind 1 with id 7 matches when the
// renderer's id is 7, one of kind 0 when a sampler parameter of the material holds the watched
// texture. Other scopes never match.
bool CGPUDebugger::isDrawWatched(uint32_t id) const
{
    if (id != EPS_DRAW && id != EPS_REDRAW) {
        return false;
    }
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    const video::CMaterial* material = driver != nullptr ? driver->getCurrentMaterial() : nullptr;
    const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    if (renderer == nullptr) {
        return false;
    }
    for (const SWatch& watch : m_watchList) {
        if (watch.kind == 1) {
            if (renderer->getId() == watch.id) {
                return true;
            }
        } else if (watch.kind == 0) {
            video::CTextureManager* textures = driver->getTextureManager();
            const boost::intrusive_ptr<video::ITexture> watched =
                textures != nullptr ? textures->getTextureByIndex(watch.id) : nullptr;
            if (!watched) {
                return false;
            }
            for (u16 id = 0; id < renderer->getParameterCount(); ++id) {
                const video::SShaderParameterDef* def = renderer->getParameterDef(id);
                // The range test relies on the sampler types lying together between these two
                // enumerators.
                if (def == nullptr || def->valueType < video::ESPT_SAMPLER1D ||
                    def->valueType > video::ESPT_SAMPLERRECT) {
                    continue;
                }
                video::ITexture* texture = nullptr;
                if (material->getParameter(id, 0, texture) && texture == watched.get()) {
                    return true;
                }
            }
        }
    }
    return false;
}

void CGPUDebugger::sendFrameBuffer(int32_t kind, int32_t type)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    const video::IRenderTarget* target = driver != nullptr ? driver->getCurrentRenderTarget() : nullptr;
    // Without a render target the size is 0 by 0; readFrameBuffer then returns 0, and the packet
    // carries a header with no pixels.
    const core::dimension2di size = target != nullptr ? target->getSize() : core::dimension2di(0, 0);
    const core::recti rect(0, 0, size.Width, size.Height);
    const u32 width = static_cast<u32>(std::max(size.Width, 0));
    const u32 height = static_cast<u32>(std::max(size.Height, 0));
    const u32 bytes = readFrameBuffer(rect, kind);
    switch (kind) {
    case EIK_COLOUR:
        // The third number is the bytes per pixel: 4 for colour and depth, 1 for stencil, in line
        // with the formats readFrameBuffer picks.
        m_packet.Begin(type).WriteUInt32(width).WriteUInt32(height).WriteUInt32(4u);
        break;
    case EIK_DEPTH: {
        if (driver == nullptr) {
            return;
        }
        core::matrix4 inverse;
        // A projection that cannot be inverted means no depth packet at all; the inverse itself is
        // not sent.
        if (!driver->getTransform(video::ETS_PROJECTION).getInverse(inverse)) {
            return;
        }
        // Without an active camera these go out unchanged, with near above far.
        f32 nearValue = 1000000.0f;
        f32 farValue = -10000000.0f;
        scene::CSceneManager* scene = m_device->getSceneManager();
        if (scene != nullptr && scene->getActiveCamera()) {
            nearValue = scene->getActiveCamera()->getNearValue();
            farValue = scene->getActiveCamera()->getFarValue();
        }
        int32_t nearBits = 0;
        int32_t farBits = 0;
        std::memcpy(&nearBits, &nearValue, 4);
        std::memcpy(&farBits, &farValue, 4);
        m_packet.Begin(type).WriteUInt32(width).WriteUInt32(height).WriteUInt32(4u).WriteInt32(nearBits).WriteInt32(
            farBits);
        break;
    }
    case EIK_STENCIL:
        m_packet.Begin(type).WriteUInt32(width).WriteUInt32(height).WriteUInt32(1u);
        break;
    default:
        return;
    }
    m_packet.WriteBytes(m_pixels.data(), bytes);
    Send(m_packet);
}

// Fills m_pixels and returns the number of valid bytes, or 0 without a driver, for an empty
// rectangle or after a failed read.
u32 CGPUDebugger::readFrameBuffer(const core::recti& rect, int32_t kind)
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    if (driver == nullptr || rect.getWidth() <= 0 || rect.getHeight() <= 0) {
        return 0;
    }
    const u32 format = kind == EIK_DEPTH     ? video::EPF_DEPTH32F
                       : kind == EIK_STENCIL ? video::EPF_STENCIL8
                                             : video::EPF_R8G8B8A8;
    const u32 size =
        video::computeImageSize(format, static_cast<u32>(rect.getWidth()), static_cast<u32>(rect.getHeight()));
    // The buffer only grows, so it may be larger than this image; callers must use the returned
    // size and not m_pixels.size().
    if (m_pixels.size() < size) {
        m_pixels.resize(size);
    }
    // beginScope may be on the call stack with the trace locked, when breakAt asked for this read.
    // Suspending makes scopes opened by the read return at the gate, so they neither enter the
    // trace nor break again.
    setSuspended(true);
    const bool read = driver->readPixelsChecked(rect, format, 0, m_pixels.data(), 0, 0, false);
    setSuspended(false);
    return read ? size : 0;
}

}  // namespace tessel::debugger
