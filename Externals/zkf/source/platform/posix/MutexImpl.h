#pragma once

#include <pthread.h>

#include <atomic>

namespace zkf {

// A re-entrant lock over a plain pthread mutex. The owner and its depth are
// kept here rather than in a recursive pthread mutex: re-entry then costs no
// call into the C library, the first lock is the plain mutex's single
// compare-exchange, and a condition wait releases every level with one
// unlock. Lock and Unlock are inline because they are the framework mutex's
// whole fast path.
class MutexImpl {
public:
    MutexImpl();
    ~MutexImpl();

    MutexImpl(const MutexImpl&) = delete;
    MutexImpl& operator=(const MutexImpl&) = delete;

    void Lock()
    {
        const void* me = CurrentThread();
        if (IsOwnedBy(me)) {
            ++mDepth;
            return;
        }
        const int error = pthread_mutex_lock(&mMutex);
        if (error != 0) {
            ReportLockFailure(error);
            return;
        }
        mOwner.store(me, std::memory_order_relaxed);
        mDepth = 1;
    }

    // Waits up to 1 millisecond.
    bool TryLock();

    void Unlock()
    {
        // Unlocking for a thread that does not hold the mutex would release
        // another thread's lock: it is ignored.
        if (!IsOwnedBy(CurrentThread())) {
            return;
        }
        if (--mDepth > 0) {
            return;
        }
        mOwner.store(nullptr, std::memory_order_relaxed);
        pthread_mutex_unlock(&mMutex);
    }

    // For the holder only: unlocks every level and returns how many there
    // were (0 when the caller does not hold the mutex).
    int ReleaseAll();
    // Takes the mutex back to the depth ReleaseAll returned.
    void Reacquire(int depth);

private:
    // Only the holder stores its own id here and clears it before unlocking,
    // so a thread reads its own id only while it holds the mutex; a relaxed
    // load suffices.
    bool IsOwnedBy(const void* thread) const { return mOwner.load(std::memory_order_relaxed) == thread; }

    // A per-thread address that names the calling thread: reading it is a
    // single instruction, where pthread_self is a call into the C library.
    static const void* CurrentThread()
    {
        static thread_local const char tIdentity = 0;
        return &tIdentity;
    }

    static void ReportLockFailure(int error);

    pthread_mutex_t mMutex;
    std::atomic<const void*> mOwner{nullptr};
    // Written only by the holder while it holds the mutex.
    int mDepth = 0;
};

}  // namespace zkf
