#pragma once

#include <atomic>
#include <cstdint>

namespace zkf {

// A busy-waiting lock over one atomic word (0 free, 1 taken). A waiter gives
// up its time slice between attempts. Not re-entrant; reports nothing to the
// profiler. Trivially destructible, so a namespace-scope SpinLock stays usable
// during static destruction.
class SpinLock {
public:
    constexpr SpinLock() = default;

    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

    class ScopedLock {
    public:
        explicit ScopedLock(SpinLock& lock) : mLock(lock) { mLock.Lock(); }
        ~ScopedLock() { mLock.Unlock(); }

        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        SpinLock& mLock;
    };

private:
    std::atomic<uint32_t> mWord{0};
};

}  // namespace zkf
