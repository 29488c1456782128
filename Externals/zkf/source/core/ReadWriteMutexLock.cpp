/*
 * Admits several readers or one writing thread, using plain counters and an owner id guarded by
 * one mutex. Blocked callers sleep on two conditions tied to that mutex and test the counters
 * again after each wake-up. The writing thread may nest further read and write locks without
 * waiting. A thread that holds only a read lock must release it before AcquireWrite, because its
 * own count would keep the wait going.
 */
#include "zkf/core/ReadWriteMutexLock.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/core/Thread.h"

namespace zkf {

namespace {

// What is left of a timeout that started at `start` (0 = no limit); false
// once it has run out.
bool Remaining(unsigned int timeoutMs, uint64_t start, unsigned int& remaining)
{
    if (timeoutMs == 0) {
        remaining = 0;
        return true;
    }
    // With timeoutMs 100 and start 5000, a call at 5030 leaves 70 and one at 5100 fails. A limited
    // wait never yields 0 here, which would mean no limit.
    const uint64_t elapsed = GetMilliseconds() - start;
    if (elapsed >= timeoutMs) {
        return false;
    }
    remaining = unsigned(timeoutMs - elapsed);
    return true;
}

}  // namespace

ReadWriteMutexLock::ReadWriteMutexLock() : mReadersCondition(mMutex), mWritersCondition(mMutex) {}

ReadWriteMutexLock::~ReadWriteMutexLock()
{
    ZKF_ASSERT(Readers == 0);
    ZKF_ASSERT(Writers == 0);
}

bool ReadWriteMutexLock::AcquireRead(unsigned int timeoutMs)
{
    Mutex::ScopedLock lock(mMutex);
    // The owner skips the wait: it would be waiting for its own Writers count to drop.
    if (WriteAccessOwner == Thread::GetCurrentThreadId()) {
        ++Readers;
        return true;
    }
    const uint64_t start = timeoutMs != 0 ? GetMilliseconds() : 0;
    while (Writers != 0) {
        unsigned int remaining;
        if (!Remaining(timeoutMs, start, remaining) || !mReadersCondition.Wait(remaining)) {
            return false;
        }
    }
    ++Readers;
    return true;
}

bool ReadWriteMutexLock::AcquireWrite(unsigned int timeoutMs)
{
    Mutex::ScopedLock lock(mMutex);
    const uint32_t me = Thread::GetCurrentThreadId();
    if (WriteAccessOwner == me) {
        ++Writers;
        return true;
    }
    const uint64_t start = timeoutMs != 0 ? GetMilliseconds() : 0;
    while (Readers != 0 || Writers != 0) {
        unsigned int remaining;
        if (!Remaining(timeoutMs, start, remaining) || !mWritersCondition.Wait(remaining)) {
            return false;
        }
    }
    WriteAccessOwner = me;
    ++Writers;
    return true;
}

bool ReadWriteMutexLock::TryAcquireRead()
{
    Mutex::ScopedLock lock(mMutex);
    if (WriteAccessOwner != Thread::GetCurrentThreadId() && Writers != 0) {
        return false;
    }
    ++Readers;
    return true;
}

bool ReadWriteMutexLock::TryAcquireWrite()
{
    Mutex::ScopedLock lock(mMutex);
    const uint32_t me = Thread::GetCurrentThreadId();
    if (WriteAccessOwner == me) {
        ++Writers;
        return true;
    }
    if (Readers != 0 || Writers != 0) {
        return false;
    }
    WriteAccessOwner = me;
    ++Writers;
    return true;
}

bool ReadWriteMutexLock::ReleaseRead()
{
    Mutex::ScopedLock lock(mMutex);
    ZKF_ASSERT(Readers > 0);
    if (Readers <= 0) {
        return true;
    }
    --Readers;
    // Reads nested inside a write can drop to zero while the write goes on, so both counts are
    // checked before a writer is woken.
    if (Readers == 0 && Writers == 0) {
        mWritersCondition.Signal();
    }
    return true;
}

bool ReadWriteMutexLock::ReleaseWrite()
{
    Mutex::ScopedLock lock(mMutex);
    ZKF_ASSERT(Writers > 0);
    ZKF_ASSERT(WriteAccessOwner == Thread::GetCurrentThreadId());
    if (Writers <= 0 || WriteAccessOwner != Thread::GetCurrentThreadId()) {
        return true;
    }
    if (--Writers == 0) {
        // 0 marks that nobody owns the lock. One writer is woken because only one can enter, but
        // all readers because they can enter together.
        WriteAccessOwner = 0;
        mWritersCondition.Signal();
        mReadersCondition.Broadcast();
    }
    return true;
}

}  // namespace zkf
