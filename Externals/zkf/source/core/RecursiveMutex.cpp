#include "zkf/core/RecursiveMutex.h"

#include "zkf/core/Thread.h"

namespace zkf {

bool RecursiveMutex::IsOwnedByMe() const
{
    return mOwner.load(std::memory_order_relaxed) == Thread::GetCurrentThreadId();
}

void RecursiveMutex::Lock()
{
    const uint32_t me = Thread::GetCurrentThreadId();
    // Only this thread ever stores its own id here, so seeing it means we hold the lock.
    if (mOwner.load(std::memory_order_relaxed) == me) {
        ++mCount;
        return;
    }
    mLock.Lock();
    mOwner.store(me, std::memory_order_relaxed);
    mCount = 1;
}

void RecursiveMutex::Unlock()
{
    if (--mCount > 0) {
        return;
    }
    mOwner.store(0, std::memory_order_relaxed);
    mLock.Unlock();
}

}  // namespace zkf
