#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/core/SpinLock.h"

namespace zkf {

// A re-entrant busy-waiting lock: a SpinLock plus the owning thread and its
// recursion count. Used through its scoped lock only.
class RecursiveMutex {
public:
    constexpr RecursiveMutex() = default;

    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    class ScopedLock {
    public:
        explicit ScopedLock(RecursiveMutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
        ~ScopedLock() { mMutex.Unlock(); }

        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        RecursiveMutex& mMutex;
    };

    // True when the calling thread holds the lock.
    bool IsOwnedByMe() const;

private:
    void Lock();
    void Unlock();

    // Read by other threads to decide whether they own the lock; only the
    // owner writes a value equal to its own id, so a relaxed read suffices.
    std::atomic<uint32_t> mOwner{0};
    int32_t mCount = 0;
    SpinLock mLock;
};

}  // namespace zkf
