#include "zkf/debugger/Profiler.h"

#include <cstring>
#include <new>

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/ProfilerEventList.h"

namespace zkf::debugger {

namespace {

// Events nested deeper than this on one thread are not recorded; their
// begin and end are still paired.
constexpr int32_t kMaxOpenEvents = 128;

struct OpenEvent {
    Profiler* profiler;
    ProfilerThread* slot;
    ProfilerEvent* event;  // null when the begin recorded nothing
    uint32_t capture;
};

// The calling thread's open events. Thread-owned, so begin and end pair up
// without a lock whether or not a capture runs; an entry is only acted on
// while its capture is still the running one, so an end never writes into a
// finished or cleared capture.
struct ThreadState {
    int32_t nesting;  // begins not yet ended
    int32_t depth;    // recorded events open in depthCapture
    uint32_t depthCapture;
    OpenEvent open[kMaxOpenEvents];
};

thread_local ThreadState tState;

// Unique over every profiler of the process, never 0.
std::atomic<uint32_t> sLastCaptureId{0};

uint32_t NextCaptureId()
{
    uint32_t id;
    do {
        id = sLastCaptureId.fetch_add(1) + 1;
    } while (id == 0);
    return id;
}

int64_t Now()
{
    return static_cast<int64_t>(GetMicroseconds());
}

char* CopyText(const char* text)
{
    if (!text) {
        return nullptr;
    }
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Alloc(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

void DestroyEventList(ProfilerEventList* list)
{
    if (!list) {
        return;
    }
    list->~ProfilerEventList();
    Free(list);
}

enum class RegisterFailure { kNone, kCategory, kNamesake };

}  // namespace

Profiler::Profiler() = default;

Profiler::~Profiler()
{
    ClearCapture();
}

Profiler* Profiler::GetInstance()
{
    // Built in place and never destroyed: scopes may run in static
    // destructors of any unit, after this one's would have run.
    alignas(Profiler) static unsigned char storage[sizeof(Profiler)];
    static Profiler* instance = new (storage) Profiler();
    return instance;
}

void Profiler::RegisterCategory(ProfilerCategory* category)
{
    if (!category) {
        return;
    }
    const char* name = category->GetName();
    if (!name) {
        category->SetId(-1);
        return;
    }
    RegisterFailure failure = RegisterFailure::kNone;
    {
        ScopedLock lock;
        ProfilerCategory* first = nullptr;
        for (ProfilerCategory* known : mCategories) {
            // A category destroyed at process exit has no name any more.
            const char* knownName = known->GetName();
            if (knownName && std::strcmp(knownName, name) == 0) {
                first = known;
                break;
            }
        }
        if (first == category) {
            return;
        }
        if (first) {
            category->SetId(first->GetId());
            category->SetEnabled(first->IsEnabled());
            if (!mNamesakes.Append(category)) {
                failure = RegisterFailure::kNamesake;
            }
        } else {
            int32_t id = static_cast<int32_t>(mCategories.GetCount());
            if (mCategories.Append(category)) {
                category->SetId(id);
                mCategoriesChanged = true;
            } else {
                category->SetId(-1);
                failure = RegisterFailure::kCategory;
            }
        }
    }
    // Reported outside the lock: the report may take locks that profile.
    if (failure == RegisterFailure::kCategory) {
        Assert(__FILE__, __LINE__, "no debugger memory to register the profiler category \"%s\"", name);
    } else if (failure == RegisterFailure::kNamesake) {
        Assert(__FILE__, __LINE__,
               "no debugger memory to list the profiler category \"%s\"; it will not follow "
               "switches from the tool",
               name);
    }
}

bool Profiler::SetCategoryEnabled(int32_t id, bool enabled)
{
    ScopedLock lock;
    if (id < 0 || id >= static_cast<int32_t>(mCategories.GetCount())) {
        return false;
    }
    mCategories[uint32_t(id)]->SetEnabled(enabled);
    for (ProfilerCategory* namesake : mNamesakes) {
        if (namesake->GetId() == id) {
            namesake->SetEnabled(enabled);
        }
    }
    return true;
}

int32_t Profiler::GetCategoryCount()
{
    ScopedLock lock;
    return static_cast<int32_t>(mCategories.GetCount());
}

ProfilerCategory* Profiler::GetCategory(int32_t id)
{
    ScopedLock lock;
    if (id < 0 || id >= static_cast<int32_t>(mCategories.GetCount())) {
        return nullptr;
    }
    return mCategories[uint32_t(id)];
}

bool Profiler::TakeCategoriesChanged()
{
    ScopedLock lock;
    bool changed = mCategoriesChanged;
    mCategoriesChanged = false;
    return changed;
}

ProfilerThread* Profiler::GetCallerSlot()
{
    uint32_t id = Thread::GetSequentialId();
    if (id == 0 || id > ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT) {
        return nullptr;
    }
    return &mThreads[id - 1];
}

void Profiler::BeginEvent(const char* label, const char* detail, uint8_t flags, bool copyLabel)
{
    ThreadState& state = tState;
    int32_t level = state.nesting++;
    OpenEvent* open = level < kMaxOpenEvents ? &state.open[level] : nullptr;
    if (open) {
        *open = OpenEvent{};
    }
    if (!open || mActiveCapture.load(std::memory_order_acquire) == 0) {
        return;
    }
    ProfilerThread* slot = GetCallerSlot();
    if (!slot) {
        return;
    }
    bool dropped = false;
    {
        SpinLock::ScopedLock lock(slot->GetLock());
        // Read again under the slot's lock: capture end and reset take every
        // slot's lock after changing it, so nothing lands in a finished capture.
        uint32_t capture = mActiveCapture.load(std::memory_order_relaxed);
        if (capture == 0) {
            return;
        }
        if (state.depthCapture != capture) {
            state.depthCapture = capture;
            state.depth = 0;
        }
        ProfilerEvent* event = Record(*slot, label, detail, flags, copyLabel);
        if (event) {
            *open = OpenEvent{this, slot, event, capture};
            ++state.depth;
        } else {
            dropped = true;
        }
    }
    if (dropped) {
        OnDropped();
    }
}

ProfilerEvent* Profiler::Record(ProfilerThread& slot, const char* label, const char* detail, uint8_t flags,
                                bool copyLabel)
{
    if (!slot.IsHeldByCaller() && !slot.Attach()) {
        return nullptr;
    }
    if (!label) {
        label = "";
    }
    if (copyLabel) {
        label = slot.GetLabels().Store(label);
        if (!label) {
            return nullptr;
        }
    }
    if (detail) {
        detail = slot.GetLabels().Store(detail);
        if (!detail) {
            return nullptr;
        }
    }
    ProfilerEvent* event = nullptr;
    if (Thread::IsMainThread()) {
        SpinLock::ScopedLock frames(mFrameLock);
        if (!mFrames.IsEmpty()) {
            event = mFrames.Back()->Allocate();
        }
    } else {
        event = slot.GetEvents().Allocate();
    }
    if (!event) {
        return nullptr;
    }
    event->begin = Now();
    event->end = event->begin;
    event->depth = tState.depth;
    event->flags = flags;
    event->label = label;
    event->detail = detail;
    return event;
}

void Profiler::EndEvent()
{
    ThreadState& state = tState;
    if (state.nesting <= 0) {
        ZKF_ASSERT_MSG(state.nesting > 0, "profiler: an event was ended that was never begun");
        return;
    }
    int32_t level = --state.nesting;
    if (level >= kMaxOpenEvents) {
        return;
    }
    OpenEvent open = state.open[level];
    if (!open.event || open.profiler != this) {
        return;
    }
    if (open.capture == state.depthCapture && state.depth > 0) {
        --state.depth;
    }
    SpinLock::ScopedLock lock(open.slot->GetLock());
    if (mActiveCapture.load(std::memory_order_relaxed) == open.capture) {
        open.event->end = Now();
    }
}

bool Profiler::StartCapture()
{
    SpinLock::ScopedLock control(mControlLock);
    if (mActiveCapture.load() != 0) {
        return false;
    }
    ClearCapture();
    mDropped.store(0);
    if (!AddFrame()) {
        OnDropped();
    }
    mActiveCapture.store(NextCaptureId(), std::memory_order_release);
    return true;
}

bool Profiler::EndCapture(const char* name)
{
    SpinLock::ScopedLock control(mControlLock);
    if (mActiveCapture.load() == 0) {
        return false;
    }
    mActiveCapture.store(0, std::memory_order_release);
    // Takes every slot's lock, so every event begun or ended under the
    // capture is complete once this returns.
    SampleSlots();
    mCaptureName = CopyText(name);
    mHasCapture = true;
    return true;
}

void Profiler::Update()
{
    SpinLock::ScopedLock control(mControlLock);
    if (mActiveCapture.load() == 0) {
        return;
    }
    SampleSlots();
    // Without a new list the main thread's events go on into the previous
    // frame's.
    if (!AddFrame()) {
        OnDropped();
    }
}

bool Profiler::Reset()
{
    SpinLock::ScopedLock control(mControlLock);
    if (mActiveCapture.load() != 0) {
        return false;
    }
    ClearCapture();
    return true;
}

const ProfilerEventList* Profiler::GetFrameEvents(uint32_t frame) const
{
    return frame < mFrames.GetCount() ? mFrames[frame] : nullptr;
}

const ProfilerThread* Profiler::GetThread(uint32_t slot) const
{
    return slot < ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT ? &mThreads[slot] : nullptr;
}

void Profiler::SampleSlots()
{
    bool dropped = false;
    for (ProfilerThread& slot : mThreads) {
        SpinLock::ScopedLock lock(slot.GetLock());
        if (!slot.GetHandle()) {
            continue;
        }
        ProfilerCycleSample sample{};
        slot.SampleCycles(sample);
        if (!slot.GetSamples().Append(sample)) {
            dropped = true;
        }
    }
    if (dropped) {
        OnDropped();
    }
}

bool Profiler::AddFrame()
{
    void* memory = Alloc(sizeof(ProfilerEventList));
    if (!memory) {
        return false;
    }
    ProfilerEventList* list = new (memory) ProfilerEventList();
    SpinLock::ScopedLock frames(mFrameLock);
    if (!mFrames.Append(list)) {
        DestroyEventList(list);
        return false;
    }
    return true;
}

void Profiler::ClearCapture()
{
    for (ProfilerThread& slot : mThreads) {
        SpinLock::ScopedLock lock(slot.GetLock());
        slot.Clear();
    }
    {
        SpinLock::ScopedLock frames(mFrameLock);
        for (ProfilerEventList* list : mFrames) {
            DestroyEventList(list);
        }
        mFrames.Clear();
    }
    Free(mCaptureName);
    mCaptureName = nullptr;
    mHasCapture = false;
}

void Profiler::OnDropped()
{
    // Reported once per capture; the count tells the rest.
    if (mDropped.fetch_add(1) == 0) {
        Assert(__FILE__, __LINE__, "profiler: out of debugger memory; events of this capture are lost");
    }
}

}  // namespace zkf::debugger
