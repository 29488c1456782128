/*
 * Records nested, timed events per thread while a capture runs, then sends them to a connected
 * tool or writes them as XML. BeginEvent and EndEvent find the caller's slot; the main thread
 * writes into the newest frame record, other threads into their slot's own list. Update, run on
 * the main thread for each frame, samples thread cycles and opens the next frame record.
 * StopRecording has to finish before SendCapture or ExportXml reads the data and Reset frees it.
 * Locks nest in one order: mControlLock, then a slot's lock, then mFrameLock.
 */
#include "zkf/debugger/Profiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/ThreadLocalBlock.h"
#include "platform/posix/ThreadCalls.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/StringUtils.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/Packet.h"
#include "zkf/debugger/ProfilerEventList.h"

namespace zkf::debugger {

// Counts profilers that have at least one busy reason, not the reasons themselves; SetBusyReason
// keeps it in step.
std::atomic<int32_t> gProfilerBusy{0};
// Scopes open on this thread, counted whether or not a capture runs. BeginEvent compares it with a
// stack's own open count to find scopes that the stack has not seen.
thread_local constinit int32_t tProfilerEventDepth = 0;

namespace {

constexpr int32_t kMaxOpenEvents = ProfilerEventList::kMaxOpenEvents;

// Unique over every profiler of the process, never 0.
std::atomic<uint32_t> sLastCaptureId{0};

// Zero means "no capture" in mActiveCapture, so the loop skips it when the counter wraps: after
// 0xFFFFFFFF the sum is 0, and the next turn returns 1.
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

// Counterpart of the placement new in AddFrame: the memory came from Alloc, so the destructor is
// called by hand and the block goes back through Free, not delete.
void DestroyEventList(ProfilerEventList* list)
{
    if (!list) {
        return;
    }
    list->~ProfilerEventList();
    Free(list);
}

// The first "cpu MHz" line of /proc/cpuinfo, whole megahertz; 1 when there
// is none (some virtual machines and ARM kernels leave it out).
int64_t ReadCpuMHz()
{
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file) {
        return 1;
    }
    int64_t mhz = 1;
    char line[256];
    while (std::fgets(line, sizeof(line), file)) {
        if (std::strncmp(line, "cpu MHz", 7) != 0) {
            continue;
        }
        const char* colon = std::strchr(line, ':');
        if (colon) {
            // strtoll skips the blanks after the colon and stops at the decimal point, so ":
            // 2399.998" gives 2399. A value that does not parse gives 0 and leaves the default of
            // 1.
            long long value = std::strtoll(colon + 1, nullptr, 10);
            if (value > 0) {
                mhz = value;
            }
        }
        break;
    }
    std::fclose(file);
    return mhz;
}

// The calling thread's framework name. Read without the thread manager's
// lock (the caller holds a profiler spin lock, and the manager's lock is
// profiled): the main thread's object, a framework thread's own object, or
// else the system's name of the thread.
void CallerThreadName(char* name, size_t size)
{
    name[0] = '\0';
    const Thread* thread = nullptr;
    if (Thread::IsMainThread()) {
        if (ThreadManager* manager = ThreadManager::GetInstance()) {
            thread = manager->GetMainThread();
        }
    } else {
        const detail::ThreadLocalBlock& block = detail::GetThreadLocalBlock();
        if (block.generation == 0) {
            thread = block.currentThread;
        }
    }
    if (thread) {
        FormatString(name, size, "%s", thread->GetName());
        return;
    }
    posix::GetCurrentThreadName(name, size);
}

// Carries the outcome of RegisterCategory out of its locked block, so that the report can be made
// after the lock is released.
enum class RegisterFailure { kNone, kCategory, kNamesake };

std::atomic<bool> sDefaultCategoryMade{false};

// Installed once at start-up by the application layer, read on the main
// thread.
ProfilerExportHooks sExportHooks = {};

}  // namespace

const ProfilerCategory& GetDefaultProfilerCategory()
{
    static const ProfilerCategory category("<default>", true);
    return category;
}

Profiler::Profiler() : Module("PROFILER", "")
{
    mCpuMHz = ReadCpuMHz();
}

Profiler::~Profiler()
{
    // Busy reasons go first, so gProfilerBusy no longer counts this profiler while its frames and
    // slots are being freed.
    SetBusyReason(kBusyCapture | kBusyHooks | kBusyHeapCheck, false);
    Unregister();
    ClearCapture();
}

Profiler* Profiler::GetInstance()
{
    // Built in place and never destroyed: scopes may run in static
    // destructors of any unit, after this one's would have run.
    alignas(Profiler) static unsigned char storage[sizeof(Profiler)];
    static Profiler* instance = new (storage) Profiler();
    // The catch-all category exists as soon as the profiler does. Made here,
    // not in the constructor, because a category registers through this
    // function; the flag keeps that call from coming back in.
    if (!sDefaultCategoryMade.load(std::memory_order_acquire) && !sDefaultCategoryMade.exchange(true)) {
        GetDefaultProfilerCategory();
    }
    return instance;
}

// Gives each distinct name one id, which is also its index in mCategories; entries must therefore
// never be removed or reordered. A further object with a known name shares the id and goes into
// mNamesakes. For example, the third distinct name gets id 2, and a second object of that name
// gets id 2 as well.
void Profiler::RegisterCategory(ProfilerCategory* category)
{
    if (!category) {
        return;
    }
    const char* name = category->GetName();
    if (!name) {
        // An id of -1 fails the range checks of SetCategoryEnabled and GetCategory, so it never
        // selects another category.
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
        // Registering the listed object again changes nothing; without this test it would be added
        // as its own namesake.
        if (first == category) {
            return;
        }
        if (first) {
            category->SetId(first->GetId());
            // A late namesake takes over the current switch state, which may differ from the one
            // it was constructed with.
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

// Switches the listed category and its namesakes together, because each object holds its own
// enabled flag. Returns false for an id outside the list and changes nothing.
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
    // Read and cleared under one lock, so a category registered in between cannot have its change
    // lost.
    bool changed = mCategoriesChanged;
    mCategoriesChanged = false;
    return changed;
}

void Profiler::SetAllCategoriesEnabled(bool enabled)
{
    ScopedLock lock;
    for (ProfilerCategory* category : mCategories) {
        category->SetEnabled(enabled);
    }
    for (ProfilerCategory* namesake : mNamesakes) {
        namesake->SetEnabled(enabled);
    }
}

// Sequential ids start at 1 and slots at 0, so thread 1 uses mThreads[0]. Null means the thread
// has no id or lies beyond the table, and the caller then records nothing.
ProfilerThread* Profiler::GetCallerSlot()
{
    uint32_t id = Thread::GetSequentialId();
    if (id == 0) {
        return nullptr;
    }
    if (id > ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT) {
        ZKF_ASSERT_MSG(false, "threadID < ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT");
        return nullptr;
    }
    return &mThreads[id - 1];
}

ProfilerEventList* Profiler::GetCallerStack(ProfilerThread& slot)
{
    // The thread the framework runs the frames on; a process without a
    // thread manager has no frames, and all its threads keep their own
    // stacks.
    if (!Thread::IsMainThread()) {
        return &slot.GetEvents();
    }
    // mFrameLock covers the array itself, which AddFrame may grow while the main thread looks up
    // its last entry. Null comes back when no frame record could be made.
    SpinLock::ScopedLock frames(mFrameLock);
    return mFrames.IsEmpty() ? nullptr : mFrames.Back();
}

void Profiler::BeginEvent(const ProfilerEventDesc& desc)
{
    BeginEvent(desc.label, desc.description, desc.instant ? kInstantFlag : 0, desc.copyLabel);
}

// Counts the scope, runs the hook and the heap check, and only then looks for a capture. The first
// test of mActiveCapture is a cheap way out without a lock; the second, under the slot's lock,
// decides. The event is stored at the index of its depth in the open stack, where EndEvent finds
// it again.
void Profiler::BeginEvent(const char* label, const char* detail, uint8_t flags, bool copyLabel)
{
    // Raised before any early return, because EndEvent lowers it on every path.
    int32_t nesting = ++tProfilerEventDepth;
    if (BeginHook hook = mBeginHook.load(std::memory_order_relaxed)) {
        hook(label);
    }
    if (mHeapCheckMode.load(std::memory_order_relaxed) == 2) {
        CheckHeap();
    }
    if (mActiveCapture.load(std::memory_order_acquire) == 0) {
        return;
    }
    ProfilerThread* slot = GetCallerSlot();
    if (!slot) {
        return;
    }
    bool dropped = false;
    {
        SpinLock::ScopedLock lock(slot->GetLock());
        // Read again under the slot's lock: stopping and resetting take every
        // slot's lock after clearing it, so nothing lands in a capture that
        // is being sent, written or dropped.
        if (mActiveCapture.load(std::memory_order_relaxed) == 0) {
            return;
        }
        // First event of this thread in the capture: ClearCapture detached the slot, so it is
        // attached and named again here. If attaching fails, the event is left out, but the
        // thread's depth is already counted.
        if (!slot->IsHeldByCaller()) {
            if (!slot->Attach()) {
                return;
            }
            char name[ProfilerThread::kNameCapacity];
            CallerThreadName(name, sizeof(name));
            slot->SetName(name);
        }
        ProfilerEventList* stack = GetCallerStack(*slot);
        if (!stack) {
            return;
        }
        int32_t count = stack->GetOpenCount();
        // Ends without a recorded begin push the open count below 0; starting again from 0 lets
        // the placeholders below rebuild the real depth.
        if (count < 0) {
            count = 0;
        }
        int64_t now = Now();
        // Scopes opened before the capture (or before this frame record) and
        // still open: placeholders keep the depths of this stack right.
        while (nesting > count + 1) {
            // Beyond kMaxOpenEvents nothing is stored, but the count still rises so that the ends
            // pair up with their begins.
            if (count < kMaxOpenEvents) {
                ProfilerEvent* placeholder = Record(*slot, *stack, count, now, kPlaceholderLabel, nullptr, 0, false);
                stack->SetOpen(count, placeholder);
                dropped = dropped || !placeholder;
            }
            ++count;
        }
        if (count < kMaxOpenEvents) {
            ProfilerEvent* event = Record(*slot, *stack, count, now, label, detail, flags, copyLabel);
            stack->SetOpen(count, event);
            dropped = dropped || !event;
        }
        stack->SetOpenCount(count + 1);
    }
    // Reported after the slot's lock is released: the report may itself run profiled code on this
    // thread, which would need the same spin lock.
    if (dropped) {
        OnDropped();
    }
}

// Fills one event, or returns null when a string or the event cannot be allocated. The caller must
// hold the slot's lock. A label that is not copied is kept as a pointer and read again when the
// capture is sent or exported, so it has to outlive the capture; the detail text is interned
// whenever there is one.
ProfilerEvent* Profiler::Record(ProfilerThread& slot, ProfilerEventList& stack, int32_t depth, int64_t now,
                                const char* label, const char* detail, uint8_t flags, bool copyLabel)
{
    if (!label) {
        label = "";
    }
    if (copyLabel) {
        label = slot.GetLabels().InternString(label);
        if (!label) {
            return nullptr;
        }
    }
    if (detail) {
        detail = slot.GetLabels().InternString(detail);
        if (!detail) {
            return nullptr;
        }
    }
    ProfilerEvent* event = stack.AllocEvent();
    if (!event) {
        return nullptr;
    }
    event->begin = now;
    // Starting the end at the begin gives a zero length to an event whose EndEvent never reaches
    // this stack, such as one still open when its frame record is replaced.
    event->end = now;
    event->depth = depth;
    event->flags = flags;
    event->label = label;
    event->detail = detail;
    return event;
}

// Closes the newest open event of the caller's stack. The thread's depth drops and the hook runs
// even without a capture, mirroring BeginEvent.
void Profiler::EndEvent()
{
    if (tProfilerEventDepth <= 0) {
        // Reported, and counted anyway: the thread's later begins and ends
        // still pair up among themselves.
        ZKF_ASSERT_MSG(tProfilerEventDepth > 0, "sEventStackDepth.get() > 0");
    }
    --tProfilerEventDepth;
    if (EndHook hook = mEndHook.load(std::memory_order_relaxed)) {
        hook();
    }
    if (mHeapCheckMode.load(std::memory_order_relaxed) == 2) {
        CheckHeap();
    }
    if (mActiveCapture.load(std::memory_order_acquire) == 0) {
        return;
    }
    ProfilerThread* slot = GetCallerSlot();
    if (!slot) {
        return;
    }
    SpinLock::ScopedLock lock(slot->GetLock());
    if (mActiveCapture.load(std::memory_order_relaxed) == 0) {
        return;
    }
    ProfilerEventList* stack = GetCallerStack(*slot);
    if (!stack) {
        return;
    }
    int32_t count = stack->GetOpenCount() - 1;
    // The lowered count is stored even when it is negative. A scope begun in the last frame and
    // ended in a fresh one gives 0 - 1 = -1, which the next BeginEvent resets to 0.
    stack->SetOpenCount(count);
    // Below 0: the begin was not recorded in this stack (a scope opened in
    // the previous frame record, or before the capture).
    if (count < 0 || stack->GetBlockCount() == 0) {
        return;
    }
    // The open entry is null when the begin could not be recorded; its end is then counted but not
    // timed.
    if (ProfilerEvent* event = stack->GetOpen(count)) {
        event->end = Now();
    }
}

void Profiler::AddInstantEvent(const ProfilerEventDesc& desc, const ProfilerCategory& category)
{
    if (!category.IsEnabled()) {
        return;
    }
    // Works on a copy so the caller's description keeps its own flag. The event is closed at once,
    // which leaves the thread's depth as it was.
    ProfilerEventDesc instant = desc;
    instant.instant = true;
    BeginEvent(instant);
    EndEvent();
}

// Formatting is skipped while no tool is connected, but the event is still begun with an empty
// label, because the matching EndEvent will lower the depth in either case.
void Profiler::BeginEventF(const char* format, ...)
{
    char label[kTextBufferSize];
    label[0] = '\0';
    if (mToolConnected.load(std::memory_order_relaxed)) {
        va_list args;
        va_start(args, format);
        FormatStringV(label, sizeof(label), format, args);
        va_end(args);
    }
    BeginEvent(ProfilerEventDesc(label, nullptr, true));
}

// The two pointers are stored separately, and scopes may be open at that moment, so a hook has to
// cope with an end whose begin it never saw, and the reverse.
void Profiler::SetEventHooks(BeginHook begin, EndHook end)
{
    mBeginHook.store(begin, std::memory_order_relaxed);
    mEndHook.store(end, std::memory_order_relaxed);
    SetBusyReason(kBusyHooks, begin != nullptr || end != nullptr);
}

void Profiler::SetHeapCheckMode(int32_t mode)
{
    mHeapCheckMode.store(mode, std::memory_order_relaxed);
    // Only mode 2 checks at each begin and end and so counts as busy. Mode 1 is served by Update
    // once per frame.
    SetBusyReason(kBusyHeapCheck, mode == 2);
}

// The atomic operation returns the old mask, from which each caller works out its own transition.
// gProfilerBusy moves only between "no reason" and "some reason": turning hooks on during a
// capture leaves it unchanged, and ending the capture then does not lower it until the hooks go
// too.
void Profiler::SetBusyReason(uint32_t reasons, bool on)
{
    const uint32_t before = on ? mBusyReasons.fetch_or(reasons) : mBusyReasons.fetch_and(~reasons);
    const uint32_t after = on ? before | reasons : before & ~reasons;
    if ((before != 0) != (after != 0)) {
        gProfilerBusy.fetch_add(after != 0 ? 1 : -1);
    }
}

void Profiler::CheckHeap() const
{
    // No heap-consistency check exists on this platform: the check passes.
}

bool Profiler::IsToolConnected() const
{
    // Falls back to the global debugger when this module has no host yet.
    Debugger* host = GetDebugger();
    return (host ? host : Debugger::GetInstance())->IsConnected();
}

// Starts with empty slots and one frame record, or returns false if a capture is already running.
// A failed frame record is reported but does not stop the start; the main thread records nothing
// until Update manages to add one.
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
    // Published after the clearing and the first frame record, so a thread that sees the new id
    // also finds both done.
    mActiveCapture.store(NextCaptureId(), std::memory_order_release);
    SetBusyReason(kBusyCapture, true);
    return true;
}

// Ends the recording but keeps the data. The caller, or the next Update, has to send or drop it
// and then call Reset.
bool Profiler::StopRecording()
{
    SpinLock::ScopedLock control(mControlLock);
    if (mActiveCapture.load() == 0) {
        return false;
    }
    mActiveCapture.store(0, std::memory_order_release);
    SetBusyReason(kBusyCapture, false);
    // Every slot's lock once: a thread that saw the capture running before
    // the store finishes its write first, and every later one sees it
    // stopped. After this, nothing writes into the capture.
    for (ProfilerThread& slot : mThreads) {
        SpinLock::ScopedLock lock(slot.GetLock());
    }
    return true;
}

bool Profiler::StopCapture(const char* path)
{
    if (!StopRecording()) {
        return false;
    }
    // A path takes precedence over the tool. With neither, the capture is simply dropped by Reset.
    if (path) {
        ExportXml(path);
    } else if (IsToolConnected()) {
        SendCapture();
    }
    Reset();
    return true;
}

// Has to run on the main thread, since it stores the caller's id as the main thread's, which
// SendCapture later uses to pick the samples for the capture head.
void Profiler::Update()
{
    Debugger* host = GetDebugger() ? GetDebugger() : Debugger::GetInstance();
    const bool connected = host->IsConnected();
    mToolConnected.store(connected, std::memory_order_relaxed);
    mMainThreadId.store(Thread::GetSequentialId(), std::memory_order_relaxed);
    bool stopped = false;
    {
        SpinLock::ScopedLock control(mControlLock);
        if (mActiveCapture.load() != 0) {
            // Sampled before the new record is added, so the sample closes the frame that has just
            // ended.
            SampleSlots();
            // Without a new record the main thread's events go on into the
            // previous frame's.
            if (!AddFrame()) {
                OnDropped();
            }
        } else if (!mFrames.IsEmpty()) {
            SampleSlots();
            stopped = true;
        }
    }
    if (stopped) {
        if (connected) {
            SendCapture();
        }
        Reset();
    }
    if (connected) {
        SendCategories();
    }
    if (mHeapCheckMode.load(std::memory_order_relaxed) == 1) {
        CheckHeap();
    }
}

void Profiler::SendCategories()
{
    // The flag and the list are read under the lock that RegisterCategory holds, so the count
    // written first matches the entries that follow.
    ScopedLock lock;
    if (!mCategoriesChanged) {
        return;
    }
    mCategoriesChanged = false;
    PacketWriter& packet = GetPacket();
    packet.Begin(kCategoryList).WriteInt32(int32_t(mCategories.GetCount()));
    for (ProfilerCategory* category : mCategories) {
        const char* name = category->GetName();
        packet.WriteString(name ? name : "").WriteBool(category->IsEnabled()).WriteInt32(category->GetId());
    }
    Send(packet);
}

void Profiler::OnMessage(int32_t type, PacketReader& reader)
{
    switch (type) {
    case kStartCapture:
        StartCapture();
        break;
    case kStopCapture:
        // Only the recording stops here. The next Update finds the remaining frame records, sends
        // them and resets.
        StopRecording();
        break;
    case kSetCategories: {
        int32_t count = reader.ReadInt32();
        ScopedLock lock;
        // Five bytes per entry; a count beyond the payload stops at its end.
        for (int32_t i = 0; i < count && reader.Available() >= 5; ++i) {
            int32_t index = reader.ReadInt32();
            bool enabled = reader.ReadInt8() != 0;
            SetCategoryEnabled(index, enabled);
        }
        break;
    }
    default:
        break;
    }
}

void Profiler::OnConnect()
{
    ScopedLock lock;
    // A newly connected tool has no list yet, so the next Update sends all categories even if none
    // was added.
    mCategoriesChanged = true;
}

void Profiler::OnDisconnect()
{
    mToolConnected.store(false, std::memory_order_relaxed);
    // The capture is dropped at the next Update, with no tool to send it to.
    StopRecording();
}

// Refuses while a capture runs, because threads could still be writing into the lists that
// ClearCapture frees.
bool Profiler::Reset()
{
    SpinLock::ScopedLock control(mControlLock);
    if (mActiveCapture.load() != 0) {
        return false;
    }
    ClearCapture();
    return true;
}

// Takes no lock, and the list it returns is freed by the next Reset or StartCapture.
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
        // No handle means that no thread has attached to this slot in the current capture.
        if (!slot.GetHandle()) {
            continue;
        }
        ProfilerCycleSample sample{};
        slot.SampleThreadCycles(sample);
        if (!slot.GetSamples().Append(sample)) {
            dropped = true;
        }
    }
    if (dropped) {
        OnDropped();
    }
}

// Appends an empty record, which becomes the main thread's stack from its next event on. On
// failure the list is released again and mFrames stays as it was.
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

// Frees all recorded data. Detaching the slots makes each thread attach and name itself again in
// the next capture. Except in the destructor, callers hold mControlLock and have checked that no
// capture is active.
void Profiler::ClearCapture()
{
    for (ProfilerThread& slot : mThreads) {
        SpinLock::ScopedLock lock(slot.GetLock());
        slot.Clear();
        slot.Detach();
    }
    SpinLock::ScopedLock frames(mFrameLock);
    for (ProfilerEventList* list : mFrames) {
        DestroyEventList(list);
    }
    mFrames.Clear();
}

void Profiler::OnDropped()
{
    // Reported once per capture; the count tells the rest.
    if (mDropped.fetch_add(1) == 0) {
        Assert(__FILE__, __LINE__, "profiler: out of debugger memory; events of this capture are lost");
    }
}

// The first event of the first frame is time zero for the whole export. Another thread's event
// that began earlier gets a negative time; without any such first event the base is 0 and times
// stay absolute.
int64_t Profiler::GetTimeBase() const
{
    const ProfilerEvent* first = mFrames.IsEmpty() ? nullptr : mFrames[0]->Get(0);
    return first ? first->begin : 0;
}

void Profiler::WriteEvents(PacketWriter& packet, const ProfilerEventList& events, int64_t t0) const
{
    uint32_t count = events.GetCount();
    packet.WriteInt32(int32_t(count));
    for (uint32_t i = 0; i < count; ++i) {
        const ProfilerEvent* event = events.Get(i);
        packet.WriteString(event->label)
            .WriteInt64(event->begin - t0)
            .WriteInt64(event->end - t0)
            .WriteInt32(event->depth)
            .WriteBool((event->flags & kInstantFlag) != 0)
            .WriteString(event->detail ? event->detail : "");
    }
}

// For example, 2,000,000 ns at 3000 MHz is written as 6,000,000 cycles, which the tool divides by
// 3000 to get 2000 microseconds. Multiplying before dividing by 1000 keeps the fraction that
// dividing first would lose.
void Profiler::WriteSamples(PacketWriter& packet, const ProfilerThread& slot, int64_t t0) const
{
    const DebugArray<ProfilerCycleSample>& samples = slot.GetSamples();
    packet.WriteUInt32(samples.GetCount());
    for (const ProfilerCycleSample& sample : samples) {
        // CPU nanoseconds as cycles of the reported clock: cycles / MHz gives
        // microseconds again on the tool's side.
        packet.WriteInt64(sample.time - t0)
            .WriteInt64(int64_t(sample.cycles) * mCpuMHz / 1000)
            .WriteInt64(int64_t(sample.reserved));
    }
}

// Sends a head packet, one packet per finished frame, one per thread with events, and an end
// packet. Five frame records give four frames; with fewer than two there is no finished frame and
// nothing is sent.
void Profiler::SendCapture()
{
    // The tool expects the transfer a little after the stop. Safety does not
    // rest on the pause: the stop took every slot's lock, so no writer is
    // left in the capture.
    Thread::Sleep(10);
    ScopedLock lock;
    if (mFrames.GetCount() < 2) {
        return;
    }
    // The last record is the frame still open when the capture stopped.
    const uint32_t frames = mFrames.GetCount() - 1;
    const int64_t t0 = GetTimeBase();
    uint32_t threads = 0;
    for (const ProfilerThread& slot : mThreads) {
        // Has to use the same test as the thread loop below, or the announced number would differ
        // from the packets sent.
        threads += slot.GetEvents().GetBlockCount() != 0 ? 1 : 0;
    }
    PacketWriter& packet = GetPacket();
    packet.Begin(kCaptureHead).WriteInt32(0).WriteInt32(int32_t(frames)).WriteUInt32(threads);
    // The count goes first: one pass counts, the next writes.
    int32_t propertyCount = 0;
    if (sExportHooks.forEachProperty) {
        // The hook runs twice and has to list the same number of properties both times, since the
        // count is already in the packet when the values follow.
        sExportHooks.forEachProperty([](const char*, const char*, void* user) { ++*static_cast<int32_t*>(user); },
                                     &propertyCount);
    }
    packet.WriteInt32(propertyCount);
    if (propertyCount != 0) {
        sExportHooks.forEachProperty(
            [](const char* name, const char* value, void* user) {
                static_cast<PacketWriter*>(user)->WriteString(name).WriteString(value);
            },
            &packet);
    }
    packet.WriteInt64(mCpuMHz);
    uint32_t mainId = mMainThreadId.load(std::memory_order_relaxed);
    if (mainId != 0 && mainId <= ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT) {
        // The main thread's events lie in the frame records, so its slot gets no thread packet and
        // its samples travel in the head.
        WriteSamples(packet, mThreads[mainId - 1], t0);
    } else {
        // An explicit zero count keeps the packet layout the same when the main thread's id is
        // unknown.
        packet.WriteUInt32(0u);
    }
    Send(packet);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        packet.Begin(kFrameEvents);
        WriteEvents(packet, *mFrames[frame], t0);
        Send(packet);
    }
    for (const ProfilerThread& slot : mThreads) {
        if (slot.GetEvents().GetBlockCount() == 0) {
            continue;
        }
        packet.Begin(kThreadEvents).WriteUInt32(0u).WriteString(slot.GetName());
        WriteEvents(packet, slot.GetEvents(), t0);
        WriteSamples(packet, slot, t0);
        Send(packet);
    }
    packet.Begin(kCaptureEnd);
    Send(packet);
}

// Always ends the output with a terminator if size is above 0; a null source gives an empty
// string. "a<b" becomes "a&lt;b" and needs 7 bytes. With a size of 5, three bytes remain after the
// "a", the four-byte replacement does not fit, and the result is "a".
void Profiler::EscapeXml(const char* source, char* out, int32_t size)
{
    if (size <= 0) {
        return;
    }
    char* dst = out;
    // Room for the terminator stays.
    char* outEnd = out + size - 1;
    for (const char* at = source ? source : ""; *at; ++at) {
        const char* replacement = nullptr;
        // The cast is needed where char is signed: 0xA0 would otherwise be negative and match none
        // of the high cases.
        switch (static_cast<unsigned char>(*at)) {
        case 0x3C:
            replacement = "&lt;";
            break;
        case 0x3E:
            replacement = "&gt;";
            break;
        case 0xA0:
            replacement = "&nbsp;";
            break;
        case 0x22:
            replacement = "&#34;";
            break;
        case 0x26:
            replacement = "&#38;";
            break;
        case 0x2F:
            replacement = "&#47;";
            break;
        case 0x80:
            replacement = "&#128;";
            break;
        case 0xA3:
            replacement = "&#163;";
            break;
        case 0xA5:
            replacement = "&#165;";
            break;
        default:
            break;
        }
        size_t length = replacement ? std::strlen(replacement) : 1;
        if (size_t(outEnd - dst) < length) {
            // Cut before the replacement that does not fit, never inside it.
            ZKF_ASSERT_MSG(false, "dst <= outEnd");
            break;
        }
        if (replacement) {
            std::memcpy(dst, replacement, length);
        } else {
            *dst = *at;
        }
        dst += length;
    }
    *dst = '\0';
}

void Profiler::SetExportHooks(const ProfilerExportHooks* hooks)
{
    sExportHooks = hooks ? *hooks : ProfilerExportHooks{};
}

// Needs writeFile to be set; ExportXml checks that before its first line.
void Profiler::WriteXmlLine(void* file, const char* format, ...)
{
    char line[kTextBufferSize];
    va_list args;
    va_start(args, format);
    FormatStringV(line, sizeof(line), format, args);
    va_end(args);
    sExportHooks.writeFile(file, line, uint32_t(std::strlen(line)));
    sExportHooks.writeFile(file, "\n", 1);
}

void Profiler::WriteXmlEvents(void* file, const ProfilerEventList& events, int64_t t0) const
{
    char label[kTextBufferSize];
    char description[kTextBufferSize];
    uint32_t count = events.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        const ProfilerEvent* event = events.Get(i);
        EscapeXml(event->label, label, sizeof(label));
        EscapeXml(event->detail, description, sizeof(description));
        WriteXmlLine(file, "      <group name=\"%s\">", label);
        // Keeps the low 32 bits, read as signed: an event 5 microseconds before the base is
        // written as -5. Differences up to about 35 minutes either way come out unchanged.
        WriteXmlLine(file, "        <int name=\"begin\" value=\"%d\"/>", int32_t(uint32_t(event->begin - t0)));
        WriteXmlLine(file, "        <int name=\"end\" value=\"%d\"/>", int32_t(uint32_t(event->end - t0)));
        WriteXmlLine(file, "        <int name=\"depth\" value=\"%d\"/>", event->depth);
        WriteXmlLine(file, "        <string name=\"desc\" value=\"%s\"/>", description);
        WriteXmlLine(file, "        <int name=\"timeevent\" value=\"%d\"/>", (event->flags & kInstantFlag) ? 1 : 0);
        WriteXmlLine(file, "      </group>");
    }
}

// Writes the properties and the same frames and threads as SendCapture, but no cycle samples.
// Returns without creating a file when there is no finished frame, no path, or one of the three
// file hooks is unset.
void Profiler::ExportXml(const char* path)
{
    Thread::Sleep(10);
    ScopedLock lock;
    if (mFrames.GetCount() < 2 || !path || !sExportHooks.openFile || !sExportHooks.writeFile ||
        !sExportHooks.closeFile) {
        return;
    }
    void* file = sExportHooks.openFile(path);
    if (!file) {
        return;
    }
    const uint32_t frames = mFrames.GetCount() - 1;
    const int64_t t0 = GetTimeBase();
    WriteXmlLine(file, "<?xml version=\"1.0\"?>\n");
    WriteXmlLine(file, "<profiler>");
    WriteXmlLine(file, "  <group name=\"properties\">");
    if (sExportHooks.forEachProperty) {
        sExportHooks.forEachProperty(
            [](const char* name, const char* value, void* user) {
                // The name as it is, the value escaped.
                char escaped[kTextBufferSize];
                EscapeXml(value, escaped, sizeof(escaped));
                WriteXmlLine(user, "    <string name=\"%s\" value=\"%s\"/>", name, escaped);
            },
            file);
    }
    WriteXmlLine(file, "  </group>");
    WriteXmlLine(file, "  <group name=\"profilerEvents\">");
    for (uint32_t frame = 0; frame < frames; ++frame) {
        WriteXmlLine(file, "    <group name=\"frame\">");
        WriteXmlEvents(file, *mFrames[frame], t0);
        WriteXmlLine(file, "    </group>");
    }
    for (const ProfilerThread& slot : mThreads) {
        // Skips unused slots and also the main thread's, whose events were written with the
        // frames.
        if (slot.GetEvents().GetBlockCount() == 0) {
            continue;
        }
        WriteXmlLine(file, "    <group name=\"thread\">");
        WriteXmlEvents(file, slot.GetEvents(), t0);
        WriteXmlLine(file, "    </group>");
    }
    WriteXmlLine(file, "  </group>");
    WriteXmlLine(file, "</profiler>");
    sExportHooks.closeFile(file);
}

}  // namespace zkf::debugger
