#pragma once

namespace zkf {

class MutexImpl;

// A blocking lock over an operating-system mutex. Always re-entrant: callers
// rely on the owner being able to take it again, whatever the flag says.
// Lock, a successful TryLock and Unlock are reported to the profiler category
// "zkf/Synchronization/Mutex" (switched off by default).
class Mutex {
public:
    explicit Mutex(bool recursive = true);
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    // Waits up to 1 millisecond for the mutex.
    bool TryLock();
    void Unlock();

    class ScopedLock {
    public:
        explicit ScopedLock(Mutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
        ~ScopedLock() { mMutex.Unlock(); }

        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        Mutex& mMutex;
    };

private:
    friend class Condition;

    // Lock and Unlock inside the profiler's timed scope.
    [[gnu::noinline]] void LockProfiled();
    [[gnu::noinline]] void UnlockProfiled();

    MutexImpl* mImpl;
};

}  // namespace zkf
