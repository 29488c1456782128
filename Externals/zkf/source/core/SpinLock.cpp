#include "zkf/core/SpinLock.h"

#include "zkf/core/Thread.h"

namespace zkf {

void SpinLock::Lock()
{
    for (;;) {
        uint32_t expected = 0;
        if (mWord.compare_exchange_weak(expected, 1)) {
            return;
        }
        // Yield rather than Sleep(0): Sleep opens a profiler scope, and the
        // profiler guards itself with a SpinLock.
        do {
            Thread::Yield();
        } while (mWord.load(std::memory_order_relaxed) != 0);
    }
}

bool SpinLock::TryLock()
{
    uint32_t expected = 0;
    return mWord.compare_exchange_strong(expected, 1);
}

void SpinLock::Unlock()
{
    mWord.exchange(0);
}

}  // namespace zkf
