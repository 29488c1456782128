#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/core/SpinLock.h"
#include "zkf/debugger/DebugArray.h"
#include "zkf/debugger/ProfilerThread.h"

namespace zkf::debugger {

class ProfilerCategory;

// Thread slots of the profiler, indexed by sequential thread id - 1.
inline constexpr uint32_t ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT = 32;

// The framework profiler: the registry of categories and the recorder of
// nested, timed events on every thread during a capture. The debugger's
// profiler module drives it once per frame (Update) and sends what it
// captured to the tool.
//
// Events of a thread go to its slot's list; the main thread's go to one list
// per captured frame instead. Label copies of a thread always go to its
// slot's store.
class Profiler {
public:
    Profiler();
    ~Profiler();

    Profiler(const Profiler&) = delete;
    Profiler& operator=(const Profiler&) = delete;

    // The process's profiler, created on first use by any thread; never null
    // and never destroyed, so scopes stay safe during static destruction.
    static Profiler* GetInstance();

    // Under the debugger's lock. A name seen before gives the category the id
    // and enabled state of the first category of that name; a new name gets
    // the next id (0, 1, 2, ...). A category that cannot be listed (no
    // debugger memory) is reported and keeps id -1.
    void RegisterCategory(ProfilerCategory* category);
    // Switches the first category of the id and all its namesakes. False for
    // an unknown id.
    bool SetCategoryEnabled(int32_t id, bool enabled);
    // Distinct names registered; ids run from 0 to this - 1.
    int32_t GetCategoryCount();
    // The first category registered under the id, or null.
    ProfilerCategory* GetCategory(int32_t id);
    // True when a category was added since the last call.
    bool TakeCategoriesChanged();

    // Opens an event on the calling thread. Records only while a capture
    // runs and the thread has a slot. The label is kept as given unless
    // `copyLabel`; the detail is always copied.
    void BeginEvent(const char* label, const char* detail, uint8_t flags, bool copyLabel);
    // Closes the calling thread's innermost open event.
    void EndEvent();

    // Clears what the last capture stored and starts a new one. False when
    // one is running.
    bool StartCapture();
    // Stops recording, samples every held slot once more and keeps the
    // capture under `name` (null: unnamed) until the next StartCapture or
    // Reset. Events still open at this point keep end == begin. False when
    // no capture runs.
    bool EndCapture(const char* name);
    bool IsCapturing() const { return mActiveCapture.load(std::memory_order_acquire) != 0; }

    // The frame step, on the main thread: while a capture runs, samples every
    // held slot and starts the next frame's event list.
    void Update();

    // Drops the stored capture. False while a capture runs.
    bool Reset();

    // A finished capture, read on the thread that ended it (or after any
    // synchronisation with it) until the next StartCapture or Reset. Slots
    // that recorded nothing hold empty lists.
    bool HasCapture() const { return mHasCapture; }
    const char* GetCaptureName() const { return mCaptureName; }
    uint32_t GetFrameCount() const { return mFrames.GetCount(); }
    const ProfilerEventList* GetFrameEvents(uint32_t frame) const;
    const ProfilerThread* GetThread(uint32_t slot) const;

    // Events that could not be recorded in the running or last capture for
    // want of debugger memory.
    uint32_t GetDroppedEventCount() const { return mDropped.load(std::memory_order_relaxed); }

private:
    ProfilerThread* GetCallerSlot();
    // Under the slot's lock. Null when nothing could be recorded.
    ProfilerEvent* Record(ProfilerThread& slot, const char* label, const char* detail, uint8_t flags, bool copyLabel);
    void SampleSlots();
    bool AddFrame();
    void ClearCapture();
    void OnDropped();

    // Capture start, end, frame step and reset; never taken by recording threads.
    SpinLock mControlLock;
    // Guards the frame lists (the main thread records into the last one).
    SpinLock mFrameLock;
    // The running capture's process-wide unique id; 0 when none runs.
    std::atomic<uint32_t> mActiveCapture{0};
    std::atomic<uint32_t> mDropped{0};
    bool mHasCapture = false;
    char* mCaptureName = nullptr;

    DebugArray<ProfilerEventList*> mFrames;
    ProfilerThread mThreads[ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT];

    // Guarded by the debugger's lock.
    DebugArray<ProfilerCategory*> mCategories;
    DebugArray<ProfilerCategory*> mNamesakes;
    bool mCategoriesChanged = false;
};

}  // namespace zkf::debugger
