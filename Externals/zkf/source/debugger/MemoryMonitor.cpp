#include "zkf/debugger/MemoryMonitor.h"

#include <deque>
#include <mutex>
#include <new>
#include <string>

namespace zkf::debugger {

struct MemoryMonitor::State {
    std::mutex lock;
    // A deque keeps every name where it is while the list grows.
    std::deque<std::string> tags;
};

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
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->tags.emplace_back(name != nullptr ? name : "");
    return int32_t(mState->tags.size() - 1);
}

}  // namespace zkf::debugger
