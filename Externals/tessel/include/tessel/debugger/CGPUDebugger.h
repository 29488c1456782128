#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/matrix4.h"
#include "tessel/core/rect.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/video/ITextureFwd.h"
#include "zkf/core/Mutex.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"

namespace tessel {
class IDevice;
}

namespace tessel::collada {
class IColladaSceneNodeAnimator;
}

namespace tessel::io {
class IAttributeExchangingObject;
class IAttributes;
}  // namespace tessel::io

namespace tessel::scene {
class CSceneManager;
class ISceneNode;
}  // namespace tessel::scene

namespace tessel::video {
class IVideoDriver;
class CTextureManager;
class CVertexStreams;
class IBuffer;
class ITexture;
struct SIndexStream;
}  // namespace tessel::video

namespace tessel::debugger {

class CGPUAnalyzer;

// What the draw scope passes: the draw's vertex streams (null for a draw
// without them) and its index stream.
struct SDrawInfo {
    const video::CVertexStreams* streams;
    const video::SIndexStream* primitives;
};

// One opening of a profiling scope as the engine debugger receives it, and
// one record of the frame's scope trace. Times are microseconds of the real
// clock.
struct SScopeRecord {
    uint32_t id;
    const char* name;
    int64_t begin;
    int64_t end;
    // The trace depth when the scope began.
    int32_t depth;
    // The entry of the frame's draw-information stack, -1 for a scope that
    // belongs to no draw.
    int32_t drawIndex;
};

// The frame's draw-information stack: what the trace tells of each draw.
struct SScopeDrawInfo {
    int32_t vertexCount;
    int32_t indexCount;
    uint32_t primitiveType;
};

// One entry of the draw filter list the tool sends: a material renderer id
// in the high half, a technique index and a third byte below it. The first
// value is not masked, so its bits above bit 15 reach the top byte; the
// driver builds (renderer id, technique, 0) before a draw and leaves the
// draw out when that key is listed.
struct SDrawFilterKey {
    constexpr SDrawFilterKey(int32_t a, int32_t b, int32_t c)
        : value((static_cast<uint32_t>(a) << 16) | ((static_cast<uint32_t>(b) & 0xFFu) << 8) |
                (static_cast<uint32_t>(c) & 0xFFu))
    {
    }
    constexpr bool operator==(const SDrawFilterKey&) const = default;

    uint32_t value;
};

// Makes `substitute` (null for none) the texture the driver samples in
// `texture`'s place, holding a reference to it and letting go of the old one.
// The texture itself as its own substitute means none.
void setTextureSubstitute(video::ITexture& texture, const boost::intrusive_ptr<video::ITexture>& substitute);

// The developer tools' lock around the engine registries their reports read
// (the buffer registry among them). Recursive, made on first use and never
// destroyed, so buffers released during shutdown still find it.
zkf::Mutex& getDebuggerLock();
// How many threads hold or wait for it.
std::atomic<int32_t>& getDebuggerLockUsers();

// Holds the debugger lock for its scope, counting its user.
class SDebuggerLock {
public:
    SDebuggerLock();
    ~SDebuggerLock();
    SDebuggerLock(const SDebuggerLock&) = delete;
    SDebuggerLock& operator=(const SDebuggerLock&) = delete;
};

// The registry of allocation records the tool can list (message 62). No
// code of this engine adds records; the registry exists so that the report
// is made under its lock like any other.
class CAllocationRecords {
public:
    static CAllocationRecords& getInstance();
    zkf::Mutex& getMutex() { return m_mutex; }

private:
    CAllocationRecords() = default;
    zkf::Mutex m_mutex{false};
};

// The engine debugger: the engine's module "TESSEL" of the framework
// debugger, made by the device (one at a time), registered with the host by
// setDevice and deleted first when the device goes. Once per frame it
// publishes the renderer's statistics as performance counters. It receives
// the engine's profiling scopes, forwards them to the framework profiler and,
// while the tool asks, records them in a per-frame trace and stops the
// renderer at the scopes or draws the tool chose.
//
// Scopes may be opened on any thread; each thread has its own stack of open
// scopes for the profiler. Only the render thread (the one that made the
// module) records into the trace. Scopes are handled only while a tool is
// connected to the host and the module is not suspended.
class CGPUDebugger : public zkf::debugger::Module {
public:
    // Tool to module.
    enum EInMessage : int32_t {
        EIM_TEXTURES = 0,
        EIM_SCENE = 1,
        EIM_NODE = 2,
        EIM_RECORDING = 3,
        EIM_SCOPE_SWITCHES = 4,
        EIM_CONTINUE = 5,
        EIM_STOP = 6,
        EIM_STOP_TOO = 7,
        EIM_RES_FILES = 8,
        EIM_SHARED_STRINGS = 9,
        EIM_BUFFERS = 10,
        EIM_SCOPE_TABLE = 11,
        EIM_TEXTURE_LEVEL = 12,
        EIM_RENDERERS = 13,
        EIM_RENDERER = 14,
        EIM_PROGRAMS = 15,
        EIM_PROGRAM = 16,
        EIM_WATCH_LIST = 17,
        EIM_DEFAULT_FILTER = 20,
        EIM_NAMED_SCOPES = 21,
        EIM_CAPTURE_SEQUENCE = 22,
        // Substitutions, test shaders and analyzer control.
        EIM_SUBSTITUTE_TEXTURE = 18,
        EIM_PROGRAM_OVERRIDE = 19,
        EIM_REPLACE_PROGRAM = 26,
        EIM_RELOAD_TEXTURE = 27,
        EIM_TEST_SHADER = 28,
        EIM_ANALYZER_CAPTURE = 32,
        EIM_ANALYZER_DRAW_FILTER = 34,
        EIM_ANALYZER_MATERIAL_FILTER = 35,
        EIM_ALLOCATIONS = 23,
        EIM_VIEW_MATRIX = 24,
        EIM_COLOUR_IMAGE = 25,
        EIM_ANIMATORS = 29,
        EIM_WATCH_ANIMATOR = 30,
        EIM_ANIMATOR_FRAMES = 31,
        EIM_PASSES = 33,
        EIM_LAST = 35,
    };
    // Module to tool.
    enum EOutMessage : int32_t {
        EOM_TEXTURES_BEGIN = 36,
        EOM_TEXTURE = 37,
        EOM_SCENE = 38,
        EOM_NODE = 39,
        EOM_TRACE = 40,
        EOM_FRAME_MARKER = 41,
        EOM_DRAW_STATE = 42,
        EOM_COLOUR = 43,
        EOM_DEPTH = 44,
        EOM_STENCIL = 45,
        EOM_DRIVER = 46,
        EOM_TECHNIQUE = 47,
        EOM_MATERIAL = 48,
        EOM_RES_FILES = 49,
        EOM_SHARED_STRINGS = 50,
        EOM_BUFFERS = 51,
        EOM_LIGHTS = 52,
        EOM_RECORD_INDEX = 53,
        EOM_SCOPE_TABLE = 54,
        EOM_TEXTURE_TILE = 55,
        EOM_RENDERERS = 56,
        EOM_RENDERER = 57,
        EOM_PROGRAMS = 58,
        EOM_PROGRAM = 59,
        EOM_NAMED_SCOPES = 60,
        EOM_CAPTURE_RESULTS = 61,
        EOM_ALLOCATIONS = 62,
        EOM_COLOUR_REPLY = 63,
        EOM_TEST_SHADER_LOG = 64,
        EOM_ANIMATORS = 65,
        EOM_ANIMATOR = 66,
        EOM_ANIMATOR_STATE = 67,
        EOM_ANALYZER_CAPTURE = 68,
        EOM_PASSES = 69,
        EOM_ANALYZER_PROGRESS = 70,
    };

    // The scopes the tool can switch (the engine's table without the ids
    // past it, which reach the profiler and the trace only).
    static constexpr uint32_t kSwitchCount = 22;
    // The most scopes open at once that the trace records; deeper ones are
    // left out of it.
    static constexpr uint32_t kMaxOpenScopes = 256;
    static constexpr uint32_t kReservedRecords = 1024;

    CGPUDebugger();
    ~CGPUDebugger() override;

    CGPUDebugger(const CGPUDebugger&) = delete;
    CGPUDebugger& operator=(const CGPUDebugger&) = delete;

    // The living engine debugger, or null.
    static CGPUDebugger* getInstance();

    // Registers the module with the debugger host, then keeps the device,
    // whose driver and scene manager the statistics and reports read.
    void setDevice(IDevice* device);
    IDevice* getDevice() const { return m_device; }

    // Stops scope handling while the module renders or reads back itself,
    // so that its own work is not recorded.
    void setSuspended(bool suspended) { m_suspended.store(suspended, std::memory_order_relaxed); }
    bool isSuspended() const { return m_suspended.load(std::memory_order_relaxed); }
    // Whether scopes are handled now: a tool is connected and the module is
    // not suspended.
    bool isScopeRecordingEnabled() const;

    // The capture filters: the default filter the tool sets, the one in
    // force this frame (the default or a record of the capture sequence),
    // the sequence's position (-1 when none runs) and the catalogue of named
    // scopes, in the order first seen. Render thread.
    const SCaptureFilter& getDefaultFilter() const { return m_defaultFilter; }
    const SCaptureFilter& getCurrentFilter() const { return *m_currentFilter; }
    int32_t getSequenceIndex() const { return m_sequenceIndex; }
    size_t getSequenceSize() const { return m_sequence.size(); }
    const std::deque<std::string>& getNamedScopes() const { return m_namedScopes; }

    // Opens a scope on the calling thread. `draw` is null except for draws.
    void beginScope(const SScopeRecord& record, const SDrawInfo* draw = nullptr);
    // Closes the calling thread's innermost scope, which must be `id`.
    void endScope(uint32_t id);

    // The calling thread's open scopes, and the innermost one's id (255 when
    // none is open).
    uint32_t getOpenScopeCount() const;
    uint32_t getCurrentScopeId() const;
    // Scopes opened on every thread since construction.
    uint64_t getOpenedScopeTotal() const { return m_openedTotal.load(std::memory_order_relaxed); }

    // The frame's 21 performance counters of the renderer, in their fixed
    // order; either source may be null. Sets the particle manager's buffer
    // resize value to 1 after publishing it.
    static void publishStatistics(const video::IVideoDriver* driver, const scene::CSceneManager* scene);

    // Tells the tool how many draws the GPU analyzer has recorded so far in
    // the running capture; nothing without a living module.
    static void sendAnalyzerProgress(uint32_t recordedDraws);
    // Message 68: the analyzer's finished capture (its columns, frames,
    // draws and coverages), sent once.
    void sendAnalyzerCapture(const CGPUAnalyzer& analyzer);

    // The module's frame step: statistics, then a fresh trace.
    void Update() override;
    void OnMessage(int32_t type, zkf::debugger::PacketReader& reader) override;
    // Resets everything the tool had set; a renderer stopped at a break
    // goes on.
    void OnDisconnect() override;

    // The break loop: pumps the host's network until the tool lets the
    // frame go on (message 5 or a disconnection).
    void waitForContinue();

    // The registry of live hardware buffers: every buffer made while the
    // debugger exists, until its destructor. Any thread.
    void registerBuffer(const video::IBuffer* buffer);
    void unregisterBuffer(const video::IBuffer* buffer);
    size_t getBufferCount() const;

    // The tool's settings, for the engine and the tests.
    bool isRunning() const { return m_running.load(std::memory_order_acquire); }
    bool isRecording() const { return m_recording != 0; }
    uint8_t getScopeSwitch(uint32_t id) const { return id < kSwitchCount ? m_scopeSwitches[id] : 0; }
    int32_t getDrawStateMode() const { return m_drawStateMode; }
    int32_t getAttributeMode() const { return m_attributeMode; }
    bool isBreakAtEnd() const { return m_breakAtEnd != 0; }
    size_t getWatchCount() const { return m_watchList.size(); }
    bool hasCustomMatrix() const { return m_customMatrixFlag != 0; }
    const core::matrix4& getCustomMatrix() const { return m_customMatrix; }

    // The frame's trace so far; for the render thread and the tests.
    const std::vector<SScopeRecord>& getTrace() const { return m_trace; }
    const std::vector<SScopeDrawInfo>& getDrawInfos() const { return m_drawInfos; }

    // Capture filter modes 1 to 4 replace render states of the draws.
    static constexpr bool isOverrideMode(int32_t mode) { return debugger::isOverrideMode(mode); }

    // The registry of animators and the nodes they drive, which the tool
    // lists and watches. Any thread; an animator keeps the first node it was
    // registered with. Unregistering the watched animator (directly or with
    // its node) ends the watch and sends the tool a fresh list.
    void registerAnimator(const collada::IColladaSceneNodeAnimator* animator, const scene::ISceneNode* node);
    void unregisterAnimator(const collada::IColladaSceneNodeAnimator* animator);
    void unregisterAnimatorTarget(const scene::ISceneNode* node);
    size_t getAnimatorCount() const;
    const collada::IColladaSceneNodeAnimator* getWatchedAnimator() const;

    // Texture substitutions. The 1 x 1 placeholder of a texture type (0 to
    // 7), made on first use and kept for the module's life; null when the
    // driver cannot make it.
    boost::intrusive_ptr<video::ITexture> getPlaceholderTexture(u32 type);
    // The mip-level picture texture "lod_tex_WxH" of a 2D size: every level
    // tiled with its own template picture from the engine tools' folder,
    // made on first use and kept. Null for other types and when the level-0
    // template cannot be loaded (nothing is kept then).
    boost::intrusive_ptr<video::ITexture> getLodTemplateTexture(u32 type, u32 width, u32 height);
    // Whether the tool's last capture request (message 32) was taken.
    bool isAnalyzerCaptureRequested() const { return m_analyzerCaptureRequested != 0; }
    void clearAnalyzerCaptureRequest() { m_analyzerCaptureRequested = 0; }

    // Counts the calls that reached beginScope past its gate, and those that
    // reached the trace; the tests read them to prove a closed gate costs
    // nothing.
    struct SCallCounts {
        std::atomic<uint64_t> profiled{0};
        std::atomic<uint64_t> traced{0};
    };
    static SCallCounts& getCallCounts();

private:
    struct SWatch {
        int32_t kind;
        uint16_t id;
    };

    // Render-target image kinds.
    enum EImageKind : int32_t {
        EIK_COLOUR = 1,
        EIK_DEPTH = 2,
        EIK_STENCIL = 4,
    };

    struct SDriverStateGuard;

    // Resource reports.
    void writeBufferRecord(const video::IBuffer* buffer, bool contents);
    void sendBufferList();
    void sendTextureList(bool thumbnails);
    void sendTexture(video::CTextureManager& textures, video::ITexture& texture, bool thumbnail);
    // Draws the texture into a 128 x 128 corner of the current render
    // target and reads it into m_pixels; false when it could not.
    bool drawThumbnail(video::ITexture& texture);
    void sendTextureLevel(int32_t textureId, int32_t level);
    void sendSceneGraph();
    void sendSceneNode(const char* uid);
    void sendAllocationRecords();
    void sendRendererList();
    void sendResourceFiles();
    void sendSharedStrings();
    void sendProgramList();
    void sendProgram(int32_t programId);
    void sendRenderer(int32_t rendererId);
    // Message 33's entries, read from `reader`; message 69 when one fits.
    void sendPassAttributes(zkf::debugger::PacketReader& reader);
    // An XML message: the object's attributes, written with the module's
    // attribute options.
    void sendAttributesXML(int32_t type, const io::IAttributeExchangingObject& object);
    void sendAttributes(int32_t type, io::IAttributes& attributes);
    // Break reports: the draw state (42) and the attributes of the driver
    // (46), the current technique (47) and material (48) and the lights (52).
    void sendDrawState(uint32_t recordIndex, const SDrawInfo& draw);
    void sendDriverAttributes();
    void sendTechniqueAttributes();
    void sendMaterialAttributes();
    void sendLightAttributes();
    // Messages 43, 44, 45 (and 63): an image of the whole current render
    // target; after a failed read the header without pixels.
    void sendFrameBuffer(int32_t kind, int32_t type);
    // Reads `rect` of the current render target into m_pixels; the byte
    // count, 0 when the read fails.
    u32 readFrameBuffer(const core::recti& rect, int32_t kind);
    void sendScopeTable();
    // Capture filters: the bookkeeping at scope begin and end and at frame
    // start, and messages 20 to 22.
    void beginFilterScope(const SScopeRecord& record);
    void endFilterScope();
    void startFilterFrame();
    void clearForVisualisation();
    void setDefaultFilter(zkf::debugger::PacketReader& reader);
    void sendNamedScopes();
    void startCaptureSequence(int32_t perScope);
    void sendCaptureResults();
    void resetCaptureFilters();
    // Substitutions, test shaders and analyzer control (18, 19, 26, 27, 28,
    // 32, 34 and 35).
    void onSubstitutionMessage(int32_t type, zkf::debugger::PacketReader& reader);
    void substituteTexture(int32_t textureId, int32_t mode);
    void replaceProgram(const char* programName, const char* xml);
    void compileTestShader(uint32_t requestId, const char* target, const char* source);
    void setAnalyzerFilter(int32_t type, zkf::debugger::PacketReader& reader);
    // Animator reports (65, 66, 67) and the watch, under m_animatorLock.
    void sendAnimatorList();
    // Message 65 now on the render thread, else with the next frame.
    void sendAnimatorListFromAnyThread();
    void sendAnimatorDetails(const collada::IColladaSceneNodeAnimator& animator);
    void sendAnimatorState();
    void watchAnimator(uint32_t id);
    void clearAnimatorWatch();
    // Message 40, 43 to 45 and COMMON's call stack, then the break loop.
    void breakAt(uint32_t recordIndex);
    void sendTrace(uint32_t recordIndex);
    bool isDrawWatched(uint32_t id) const;
    bool isRenderThread() const;
    void lockTrace();
    void unlockTrace();

    zkf::debugger::PacketWriter m_packet;
    uint32_t m_attributeOptions = 2;
    std::vector<uint8_t> m_pixels;
    std::set<const video::IBuffer*> m_buffers;
    IDevice* m_device = nullptr;
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_suspended{false};
    uint8_t m_scopeSwitches[kSwitchCount] = {};
    std::vector<SWatch> m_watchList;
    std::vector<SScopeDrawInfo> m_drawInfos;
    uint8_t m_breakAtEnd = 0;
    int32_t m_drawStateMode = 1;
    int32_t m_attributeMode = 1;
    uint8_t m_frameMarkerPending = 1;
    std::vector<SScopeRecord> m_trace;
    uint16_t m_openScopes[kMaxOpenScopes] = {};
    int32_t m_depth = 0;
    zkf::Mutex m_traceLock{false};
    std::atomic<int32_t> m_traceLockUsers{0};
    uint32_t m_renderThread;
    int32_t m_recording = 0;
    uint8_t m_customMatrixFlag = 0;
    core::matrix4 m_customMatrix;

    // The animator registry and watch, all under m_animatorLock (recursive:
    // a report may run while the same thread unregisters). The reports use
    // their own packet, as registration runs on any thread.
    mutable zkf::Mutex m_animatorLock{true};
    std::map<const collada::IColladaSceneNodeAnimator*, const scene::ISceneNode*> m_animators;
    std::multimap<const scene::ISceneNode*, const collada::IColladaSceneNodeAnimator*> m_animatorsByTarget;
    const collada::IColladaSceneNodeAnimator* m_watchedAnimator = nullptr;
    const scene::ISceneNode* m_watchedAnimatorTarget = nullptr;
    int32_t m_animatorFrames = 0;
    bool m_animatorListOwed = false;
    zkf::debugger::PacketWriter m_animatorPacket;

    // Substitution textures by texture type: the placeholders, and the LOD
    // picture textures by size.
    boost::intrusive_ptr<video::ITexture> m_placeholders[8];
    std::map<std::pair<u32, u32>, boost::intrusive_ptr<video::ITexture>> m_lodTemplates[8];
    // Set by message 32 with the driver's answer, cleared once message 68
    // went out.
    uint8_t m_analyzerCaptureRequested = 0;

    SCaptureFilter m_defaultFilter;
    SCaptureFilter* m_currentFilter = &m_defaultFilter;
    std::vector<SCaptureFilter> m_sequence;
    int32_t m_sequenceIndex = -1;
    std::deque<std::string> m_namedScopes;
    std::map<std::string_view, const std::string*> m_namedScopeIndex;
    // Per bound render target (the main one first): cleared to white before
    // its next draw while a visualisation mode is on.
    std::vector<uint8_t> m_targetClearPending{0};
    bool m_viewportResetPending = false;
    bool m_rasterWasOff = false;
    std::atomic<uint64_t> m_openedTotal{0};
    // Tells this debugger's per-thread stacks from those an earlier one left.
    uint32_t m_generation;
};

}  // namespace tessel::debugger
