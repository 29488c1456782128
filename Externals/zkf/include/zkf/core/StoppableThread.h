#pragma once

#include <atomic>

#include "zkf/core/Thread.h"

namespace zkf {

class SyncEvent;

// A thread with a keep-running flag that its Run polls, and an optional event
// that Stop sets to wake it.
class StoppableThread : public Thread {
public:
    StoppableThread() : Thread(65536) {}

    virtual void Stop();
    bool IsRunning() const { return mKeepRunning.load(); }
    void SetWakeEvent(SyncEvent* event) { mWakeEvent.store(event); }

private:
    std::atomic<bool> mKeepRunning{true};
    std::atomic<SyncEvent*> mWakeEvent{nullptr};
};

}  // namespace zkf
