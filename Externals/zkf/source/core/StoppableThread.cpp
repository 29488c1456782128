/*
 * Clears the run flag first, so a thread woken by the event finds it cleared.
 */
#include "zkf/core/StoppableThread.h"

#include "zkf/core/SyncEvent.h"

namespace zkf {

void StoppableThread::Stop()
{
    mKeepRunning.store(false);
    if (SyncEvent* event = mWakeEvent.load()) {
        event->Set();
    }
}

}  // namespace zkf
