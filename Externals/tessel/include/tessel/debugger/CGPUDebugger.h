#pragma once

#include <atomic>
#include <cstdint>

namespace tessel {
class IDevice;
}

namespace tessel::debugger {

// What the video driver knows of a draw; defined with the GPU analyzer.
struct SDrawInfo;

// One opening of a profiling scope as the engine debugger receives it.
struct SScopeRecord {
    const char* name;
    uint32_t id;
    // Draw information; only draw scopes fill it.
    uint32_t drawInfo[5];
    // -1 for a scope that belongs to no draw.
    int32_t drawIndex;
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

// The engine debugger: the engine's module of the framework debugger, made
// by the device (one at a time) and deleted first when the device goes. It
// receives the engine's profiling scopes and forwards them to the framework
// profiler, which records them while a capture runs.
//
// Scopes may be opened on any thread; each thread has its own stack of open
// scopes. Recording needs both switches: a tool connection and no suspend.
class CGPUDebugger {
public:
    explicit CGPUDebugger(IDevice* device);
    ~CGPUDebugger();

    CGPUDebugger(const CGPUDebugger&) = delete;
    CGPUDebugger& operator=(const CGPUDebugger&) = delete;

    // The living engine debugger, or null.
    static CGPUDebugger* getInstance();

    IDevice* getDevice() const { return m_device; }

    // Told by the framework debugger when its tool connects or goes.
    void setConnected(bool connected) { m_connected.store(connected, std::memory_order_relaxed); }
    bool isConnected() const { return m_connected.load(std::memory_order_relaxed); }
    // Stops scope recording while the tool holds the frame.
    void setSuspended(bool suspended) { m_suspended.store(suspended, std::memory_order_relaxed); }
    bool isSuspended() const { return m_suspended.load(std::memory_order_relaxed); }
    bool isScopeRecordingEnabled() const { return isConnected() && !isSuspended(); }

    // The tool's view mode; in mode 4 (overdraw) the game keeps the colour
    // buffer between frames and clears depth only.
    static constexpr uint32_t kModeKeepColour = 4;
    void setMode(uint32_t mode) { m_mode.store(mode, std::memory_order_relaxed); }
    uint32_t getMode() const { return m_mode.load(std::memory_order_relaxed); }

    // Opens a scope on the calling thread. `draw` is null except for draws.
    void beginScope(const SScopeRecord& record, const SDrawInfo* draw = nullptr);
    // Closes the calling thread's innermost scope, which must be `id`. Closing
    // does not depend on the switches, so a scope opened before recording
    // stopped still closes.
    void endScope(uint32_t id);

    // The calling thread's open scopes, and the innermost one's id (255 when
    // none is open).
    uint32_t getOpenScopeCount() const;
    uint32_t getCurrentScopeId() const;
    // Scopes opened on every thread since construction.
    uint64_t getOpenedScopeTotal() const { return m_openedTotal.load(std::memory_order_relaxed); }

    // Capture filter modes 1 to 4 replace render states of the draws.
    static constexpr bool isOverrideMode(int32_t mode) { return mode >= 1 && mode <= 4; }

    // The developer tools' registry of animators and the nodes they drive;
    // the tools fill these in, the engine only reports.
    void registerAnimator(const void* /*animator*/, const void* /*node*/) {}
    void unregisterAnimator(const void* /*animator*/) {}
    void unregisterAnimatorTarget(const void* /*target*/) {}

private:
    IDevice* m_device;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_suspended{false};
    std::atomic<uint32_t> m_mode{0};
    std::atomic<uint64_t> m_openedTotal{0};
    // Tells this debugger's per-thread stacks from those an earlier one left.
    uint32_t m_generation;
};

}  // namespace tessel::debugger
