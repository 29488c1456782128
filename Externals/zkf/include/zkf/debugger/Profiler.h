#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/core/SpinLock.h"
#include "zkf/debugger/DebugArray.h"
#include "zkf/debugger/Module.h"
#include "zkf/debugger/ProfilerThread.h"

namespace zkf::debugger {

class ProfilerCategory;
struct ProfilerEventDesc;

// What the profiler needs from the layers above it, installed by the
// application layer: the framework properties and files in the home
// location. Without them a capture carries no properties and writes no file.
struct ProfilerExportHooks {
    // Calls `visit` for every framework property in the property map's
    // order, with the value as text.
    void (*forEachProperty)(void (*visit)(const char* name, const char* value, void* user), void* user);
    // A file of the home location opened for writing, emptied or created;
    // null when it cannot be opened.
    void* (*openFile)(const char* path);
    void (*writeFile)(void* file, const char* data, uint32_t size);
    // Flushes and closes.
    void (*closeFile)(void* file);
};

// Thread slots of the profiler, indexed by sequential thread id - 1.
inline constexpr uint32_t ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT = 32;

// The framework profiler, the debugger module "PROFILER": the registry of
// categories and the recorder of nested, timed events on every thread during
// a capture that the tool (or a recorded macro) starts and stops. Once a
// capture stops it goes to the tool in one burst of messages, or into an XML
// file in the home location.
//
// Events of a thread go to its slot's stack; the main thread's go to one
// stack per frame (frame record) instead. Label copies of a thread always go
// to its slot's store. Every thread counts the events it has begun and not
// ended, recorded or not, so a capture started in the middle of nested
// scopes gets placeholders for the scopes already open.
class Profiler : public Module {
public:
    // Messages from the tool, then to the tool.
    enum : int32_t {
        kStartCapture = 0,
        kStopCapture = 1,
        kSetCategories = 2,
        kCaptureHead = 3,
        kFrameEvents = 4,
        kThreadEvents = 5,
        kCaptureEnd = 6,
        kCategoryList = 7,
    };
    // The flag bit of an instant (zero-length) event.
    static constexpr uint8_t kInstantFlag = 1;
    // Formatted labels and XML lines are cut at this size.
    static constexpr int32_t kTextBufferSize = 1024;
    // The label recorded for scopes that were open before the stack began.
    static constexpr const char* kPlaceholderLabel = "Event begin not catched";

    using BeginHook = void (*)(const char* label);
    using EndHook = void (*)();

    Profiler();
    ~Profiler() override;

    // The process's profiler, created on first use by any thread; never null
    // and never destroyed, so scopes stay safe during static destruction.
    static Profiler* GetInstance();
    static Profiler* Create() { return GetInstance(); }

    // Under the debugger's lock. A name seen before gives the category the id
    // and enabled state of the first category of that name; a new name gets
    // the next id (0, 1, 2, ...). A category that cannot be listed (no
    // debugger memory) is reported and keeps id -1.
    void RegisterCategory(ProfilerCategory* category);
    // Switches the first category of the id and all its namesakes. False for
    // an unknown id.
    bool SetCategoryEnabled(int32_t id, bool enabled);
    void SetAllCategoriesEnabled(bool enabled);
    // Distinct names registered; ids run from 0 to this - 1.
    int32_t GetCategoryCount();
    // The first category registered under the id, or null.
    ProfilerCategory* GetCategory(int32_t id);
    // True when a category was added since the last call.
    bool TakeCategoriesChanged();

    // Opens an event on the calling thread. Records only while a capture
    // runs and the thread has a slot. The label is kept as given unless
    // copied; the description is always copied.
    void BeginEvent(const ProfilerEventDesc& desc);
    void BeginEvent(const char* label, const char* detail, uint8_t flags, bool copyLabel);
    // Closes the calling thread's innermost open event.
    void EndEvent();
    // A zero-length marker, when the category is enabled.
    void AddInstantEvent(const ProfilerEventDesc& desc, const ProfilerCategory& category);
    // Begins an event labelled printf-style while a tool is connected (an
    // empty label otherwise); the caller ends it.
    void BeginEventF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Called with every begin's label and at every end, capture or not.
    void SetEventHooks(BeginHook begin, EndHook end);
    // 0 off, 1 once per update, 2 at every begin and end. The platform has no
    // heap-consistency check, so the check always passes.
    void SetHeapCheckMode(int32_t mode);
    int32_t GetHeapCheckMode() const { return mHeapCheckMode.load(std::memory_order_relaxed); }

    // Drops what the last capture stored and starts a new one. False when
    // one is running.
    bool StartCapture();
    // Stops the running capture and then drops it: with a path, after
    // writing it as XML into that file of the home location; without, after
    // sending it to a connected tool. False when no capture runs.
    bool StopCapture(const char* path);
    // Stops recording and keeps the capture for the next Update, which sends
    // it to a connected tool (or drops it) and resets. Events still open
    // keep end == begin. False when no capture runs.
    bool StopRecording();
    bool IsCapturing() const { return mActiveCapture.load(std::memory_order_acquire) != 0; }

    // The frame step, on the main thread: while a capture runs, samples every
    // held slot and starts the next frame record; once a capture stopped,
    // sends it and resets; then the category list when it changed.
    void Update() override;
    void OnMessage(int32_t type, PacketReader& reader) override;
    void OnConnect() override;
    void OnDisconnect() override;

    // Drops the stored capture. False while a capture runs.
    bool Reset();
    void ResetCapture() { Reset(); }

    // The capture as stored: between a stop and the next Update or Reset it
    // is complete and no thread writes into it any more.
    bool HasCapture() const { return !IsCapturing() && mFrames.GetCount() != 0; }
    uint32_t GetFrameCount() const { return mFrames.GetCount(); }
    const ProfilerEventList* GetFrameEvents(uint32_t frame) const;
    const ProfilerThread* GetThread(uint32_t slot) const;

    // Events that could not be recorded in the running or last capture for
    // want of debugger memory.
    uint32_t GetDroppedEventCount() const { return mDropped.load(std::memory_order_relaxed); }

    // The processor's clock in MHz ("cpu MHz" of /proc/cpuinfo), 1 when
    // unknown; cycle samples travel as CPU nanoseconds x MHz / 1000.
    int64_t GetCpuFrequency() const { return mCpuMHz; }

    // The capture to the tool (messages 3 to 6) or as XML. Nothing for a
    // capture of fewer than two frame records.
    void SendCapture();
    void ExportXml(const char* path);
    // Copies `source` into `out` (of `size` bytes, terminated) with the
    // XML-sensitive bytes replaced by entities. A text that does not fit is
    // reported and cut before the first replacement that would not fit.
    static void EscapeXml(const char* source, char* out, int32_t size);
    // Copied; null removes them.
    static void SetExportHooks(const ProfilerExportHooks* hooks);

private:
    // Why this profiler needs every scope's begin and end (gProfilerBusy
    // counts the profilers with any reason).
    enum : uint32_t { kBusyCapture = 1, kBusyHooks = 2, kBusyHeapCheck = 4 };
    void SetBusyReason(uint32_t reasons, bool on);

    ProfilerThread* GetCallerSlot();
    // Under the slot's lock: the stack the calling thread records into, null
    // when there is none.
    ProfilerEventList* GetCallerStack(ProfilerThread& slot);
    // Under the slot's lock. Null when nothing could be recorded.
    ProfilerEvent* Record(ProfilerThread& slot, ProfilerEventList& stack, int32_t depth, int64_t now, const char* label,
                          const char* detail, uint8_t flags, bool copyLabel);
    void SampleSlots();
    bool AddFrame();
    void ClearCapture();
    void OnDropped();
    void CheckHeap() const;
    bool IsToolConnected() const;
    void SendCategories();
    // t0: the first event of frame record 0, 0 when it has none.
    int64_t GetTimeBase() const;
    void WriteEvents(PacketWriter& packet, const ProfilerEventList& events, int64_t t0) const;
    void WriteSamples(PacketWriter& packet, const ProfilerThread& slot, int64_t t0) const;
    static void WriteXmlLine(void* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteXmlEvents(void* file, const ProfilerEventList& events, int64_t t0) const;

    // Capture start, stop, frame step and reset; never taken by recording threads.
    SpinLock mControlLock;
    // Guards the frame list (the main thread records into the last record).
    SpinLock mFrameLock;
    // The running capture's process-wide unique id; 0 when none runs.
    std::atomic<uint32_t> mActiveCapture{0};
    std::atomic<uint32_t> mDropped{0};
    // The sequential id of the thread that runs Update; 0 before the first.
    std::atomic<uint32_t> mMainThreadId{0};
    std::atomic<int32_t> mHeapCheckMode{0};
    std::atomic<uint32_t> mBusyReasons{0};
    std::atomic<BeginHook> mBeginHook{nullptr};
    std::atomic<EndHook> mEndHook{nullptr};
    // Whether a tool was connected at the last Update (read on any thread).
    std::atomic<bool> mToolConnected{false};
    int64_t mCpuMHz = 1;

    DebugArray<ProfilerEventList*> mFrames;
    ProfilerThread mThreads[ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT];

    // Guarded by the debugger's lock.
    DebugArray<ProfilerCategory*> mCategories;
    DebugArray<ProfilerCategory*> mNamesakes;
    bool mCategoriesChanged = true;
};

}  // namespace zkf::debugger
