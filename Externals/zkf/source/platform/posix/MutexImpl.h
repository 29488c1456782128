#pragma once

#include <pthread.h>

namespace zkf {

// A recursive pthread mutex that knows how deep its holder has taken it, so
// that a condition wait can release it fully and take it back to that depth.
class MutexImpl {
public:
    MutexImpl();
    ~MutexImpl();

    MutexImpl(const MutexImpl&) = delete;
    MutexImpl& operator=(const MutexImpl&) = delete;

    void Lock();
    // Waits up to 1 millisecond.
    bool TryLock();
    void Unlock();

    // For the holder only: unlocks every level and returns how many there were.
    int ReleaseAll();
    // Takes the mutex back to the depth ReleaseAll returned.
    void Reacquire(int depth);

private:
    pthread_mutex_t mMutex;
    // Written only by the holder while it holds the mutex.
    int mDepth = 0;
};

}  // namespace zkf
