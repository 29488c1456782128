#include "platform/posix/MutexImpl.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace zkf {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the kernel waits on the word itself");

// Sleeps while the word holds `value`, at most `timeout` when one is given.
// Returns at once when the word already changed; may return spuriously.
void WaitOnWord(std::atomic<uint32_t>& word, uint32_t value, const timespec* timeout)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, timeout, nullptr, 0);
}

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

void MutexImpl::LockContended()
{
    // No spinning first: a waiter that sleeps leaves the holder's core to
    // take the mutex again and again without the line moving, which serves
    // short critical sections under contention better than handing the
    // mutex to a spinning waiter each time. From here the word says that someone may sleep, so the unlock that
    // frees it wakes one sleeper; taking it this way keeps that mark, since
    // other sleepers may remain.
    while (mWord.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree) {
        WaitOnWord(mWord, kTakenWithSleepers, nullptr);
    }
}

void MutexImpl::WakeOne()
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&mWord), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool MutexImpl::TryLock()
{
    const void* me = CurrentThread();
    if (IsOwnedBy(me)) {
        ++mDepth;
        return true;
    }
    uint32_t expected = kFree;
    if (!mWord.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed)) {
        // The monotonic clock: a step of the wall clock cannot stretch or cut
        // the wait.
        const int64_t deadline = MonotonicNanoseconds() + 1000000;
        while (mWord.exchange(kTakenWithSleepers, std::memory_order_acquire) != kFree) {
            const int64_t left = deadline - MonotonicNanoseconds();
            if (left <= 0) {
                // The mark stays: at worst the holder's unlock wakes nobody
                // or a thread that finds the word taken and sleeps again.
                return false;
            }
            const timespec timeout{static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
            WaitOnWord(mWord, kTakenWithSleepers, &timeout);
        }
    }
    mOwner.store(me, std::memory_order_relaxed);
    mDepth = 1;
    return true;
}

int MutexImpl::ReleaseAll()
{
    if (!IsOwnedBy(CurrentThread())) {
        return 0;
    }
    const int depth = mDepth;
    mDepth = 0;
    Release();
    return depth;
}

void MutexImpl::Reacquire(int depth)
{
    if (depth <= 0) {
        return;
    }
    uint32_t expected = kFree;
    if (!mWord.compare_exchange_strong(expected, kTaken, std::memory_order_acquire, std::memory_order_relaxed)) {
        LockContended();
    }
    mOwner.store(CurrentThread(), std::memory_order_relaxed);
    mDepth = depth;
}

}  // namespace zkf
