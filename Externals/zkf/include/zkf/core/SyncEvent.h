#pragma once

#include <condition_variable>
#include <mutex>

namespace zkf {

// An event pair: Set releases one waiter (auto-reset: the next one to wait
// when nobody waits yet); SetAll releases every waiter until ResetAll.
class SyncEvent {
public:
    struct NoInit {};

    SyncEvent();
    // Leaves the event unusable until Init (tasks initialise on first wait).
    explicit SyncEvent(NoInit);
    ~SyncEvent() = default;

    SyncEvent(const SyncEvent&) = delete;
    SyncEvent& operator=(const SyncEvent&) = delete;

    void Init();
    bool IsInitialized() const { return m_Initialized; }

    void Set();
    void SetAll();
    void ResetAll();
    // Timeout in milliseconds, 0 = no limit. True when a Set ended the wait
    // (consuming it); false on time-out or when SetAll ended it.
    bool Wait(unsigned int timeoutMs = 0);

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mAutoSignalled = false;
    bool mManualSignalled = false;
    bool m_Initialized = false;
};

}  // namespace zkf
