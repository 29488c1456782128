#pragma once

#include <pthread.h>

namespace zkf {

class MutexImpl;

// A condition with broadcast hand-shake, over pthreads: a counting semaphore
// (count + condition variable), a "waiters done" event and one internal lock
// that plays the critical section guarding the counts.
class ConditionImpl {
public:
    explicit ConditionImpl(MutexImpl& mutex);
    ~ConditionImpl();

    ConditionImpl(const ConditionImpl&) = delete;
    ConditionImpl& operator=(const ConditionImpl&) = delete;

    bool Wait(unsigned int timeoutMs);
    bool Signal();
    bool Broadcast();

private:
    MutexImpl& mMutex;
    pthread_mutex_t mLock;
    pthread_cond_t mSemaphoreChanged;
    pthread_cond_t mWaitersDoneChanged;
    int mSemaphore = 0;
    bool mWaitersDone = false;
    int mWaiters = 0;
    int mBroadcast = 0;
};

}  // namespace zkf
