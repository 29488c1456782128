#pragma once

#include <atomic>
#include <cstdint>

namespace zkf {

// A re-entrant lock over one futex word. The owner and its depth are kept
// beside the word: re-entry then costs no atomic operation, the first lock
// is a single compare-exchange and the last unlock a single exchange, with no
// call into the C library unless a thread has to sleep or be woken. A
// condition wait releases every level with one unlock. Lock and Unlock are
// inline because they are the framework mutex's whole fast path.
class MutexImpl {
public:
    MutexImpl() = default;
    ~MutexImpl() = default;

    MutexImpl(const MutexImpl&) = delete;
    MutexImpl& operator=(const MutexImpl&) = delete;

    void Lock()
    {
        const void* me = CurrentThread();
        if (IsOwnedBy(me)) {
            ++mDepth;
            return;
        }
        uint32_t expected = kFree;
        if (!mWord.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed)) {
            LockContended();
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
        Release();
    }

    // For the holder only: unlocks every level and returns how many there
    // were (0 when the caller does not hold the mutex).
    int ReleaseAll();
    // Takes the mutex back to the depth ReleaseAll returned.
    void Reacquire(int depth);

private:
    // The word: free, taken, or taken with threads that may sleep on it (an
    // unlock that finds this wakes one).
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kTaken = 1;
    static constexpr uint32_t kTakenWithSleepers = 2;

    // Only the holder stores its own id here and clears it before unlocking,
    // so a thread reads its own id only while it holds the mutex; a relaxed
    // load suffices.
    bool IsOwnedBy(const void* thread) const { return mOwner.load(std::memory_order_relaxed) == thread; }

    void Release()
    {
        mOwner.store(nullptr, std::memory_order_relaxed);
        if (mWord.exchange(kFree, std::memory_order_release) == kTakenWithSleepers) {
            WakeOne();
        }
    }

    // A per-thread address that names the calling thread: reading it is a
    // single instruction, where pthread_self is a call into the C library.
    static const void* CurrentThread()
    {
        static thread_local const char tIdentity = 0;
        return &tIdentity;
    }

    // Sleeps on the word until this thread takes it.
    void LockContended();
    void WakeOne();

    std::atomic<uint32_t> mWord{kFree};
    std::atomic<const void*> mOwner{nullptr};
    // Written only by the holder while it holds the mutex.
    int mDepth = 0;
};

}  // namespace zkf
