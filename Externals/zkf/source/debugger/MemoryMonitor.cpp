#include "zkf/debugger/MemoryMonitor.h"

#include "zkf/debugger/DebuggerLock.h"

#include <atomic>
#include <deque>
#include <new>
#include <string>

namespace zkf::debugger {

struct MemoryMonitor::State {
    // A deque keeps every name where it is while the list grows.
    std::deque<std::string> tags;
    std::atomic<Recorder*> recorder{nullptr};
    std::atomic<uint64_t> allocs{0};
    std::atomic<uint64_t> frees{0};
};

namespace {

// Set while a recorder runs on this thread, so that what it frees or
// allocates meanwhile does not call it again.
thread_local bool tInRecorder = false;

}  // namespace

MemoryMonitor* MemoryMonitor::GetInstance()
{
    // Built in place and never destroyed: heaps register from static
    // constructors and destructors of any unit.
    alignas(MemoryMonitor) static unsigned char storage[sizeof(MemoryMonitor)];
    alignas(State) static unsigned char stateStorage[sizeof(State)];
    static MemoryMonitor* instance = [] {
        MemoryMonitor* monitor = new (storage) MemoryMonitor();
        monitor->mState = new (stateStorage) State();
        return monitor;
    }();
    return instance;
}

int32_t MemoryMonitor::AddTag(const char* name)
{
    ScopedLock lock;
    mState->tags.emplace_back(name != nullptr ? name : "");
    return int32_t(mState->tags.size() - 1);
}

}  // namespace zkf::debugger

namespace zkf::debugger {

void MemoryMonitor::RecordAlloc(void* block, size_t size, const char* file, int line, int tag)
{
    mState->allocs.fetch_add(1, std::memory_order_relaxed);
    Recorder* recorder = mState->recorder.load(std::memory_order_acquire);
    if (recorder && !tInRecorder) {
        tInRecorder = true;
        recorder->OnAlloc(block, size, file, line, tag);
        tInRecorder = false;
    }
}

void MemoryMonitor::RecordFree(void* block)
{
    mState->frees.fetch_add(1, std::memory_order_relaxed);
    Recorder* recorder = mState->recorder.load(std::memory_order_acquire);
    if (recorder && !tInRecorder) {
        tInRecorder = true;
        recorder->OnFree(block);
        tInRecorder = false;
    }
}

MemoryMonitor::Recorder* MemoryMonitor::SetRecorder(Recorder* recorder)
{
    return mState->recorder.exchange(recorder, std::memory_order_acq_rel);
}

uint64_t MemoryMonitor::GetAllocCount() const
{
    return mState->allocs.load(std::memory_order_relaxed);
}

uint64_t MemoryMonitor::GetFreeCount() const
{
    return mState->frees.load(std::memory_order_relaxed);
}

}  // namespace zkf::debugger
