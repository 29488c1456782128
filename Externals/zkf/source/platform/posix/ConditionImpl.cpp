#include "platform/posix/ConditionImpl.h"

#include <cerrno>
#include <ctime>

#include "platform/posix/MutexImpl.h"
#include "zkf/core/Assert.h"

namespace zkf {

namespace {

// Fixed report texts. Callers and tests match them word for word, so they
// keep the wording they were first written with, even where it quotes the
// expressions of another platform.
constexpr char kWaitFailedText[] = "waitResult == WAIT_OBJECT_0 (%d)";
constexpr char kTimedWaitFailedText[] = "waitResult == WAIT_OBJECT_0 || waitResult == WAIT_TIMEOUT (%d)";
constexpr char kBroadcastWithoutSignalText[] = "mBroadcast == 0 || waitResult == WAIT_OBJECT_0";

timespec DeadlineAfter(unsigned int timeoutMs)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    return deadline;
}

}  // namespace

ConditionImpl::ConditionImpl(MutexImpl& mutex) : mMutex(mutex)
{
    pthread_mutex_init(&mLock, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&mSemaphoreChanged, &attributes);
    pthread_cond_init(&mWaitersDoneChanged, &attributes);
    pthread_condattr_destroy(&attributes);
}

ConditionImpl::~ConditionImpl()
{
    pthread_cond_destroy(&mWaitersDoneChanged);
    pthread_cond_destroy(&mSemaphoreChanged);
    pthread_mutex_destroy(&mLock);
}

bool ConditionImpl::Signal()
{
    pthread_mutex_lock(&mLock);
    if (mWaiters > 0) {
        ++mSemaphore;
        --mWaiters;
        pthread_cond_signal(&mSemaphoreChanged);
    }
    pthread_mutex_unlock(&mLock);
    return true;
}

bool ConditionImpl::Broadcast()
{
    pthread_mutex_lock(&mLock);
    const int waiters = mWaiters;
    if (waiters == 0) {
        pthread_mutex_unlock(&mLock);
        return false;
    }
    mBroadcast += waiters;
    mSemaphore += waiters;
    mWaiters = 0;
    pthread_cond_broadcast(&mSemaphoreChanged);
    // The caller keeps the bound mutex, so the woken waiters leave their
    // semaphore wait here but cannot return before the caller unlocks.
    while (!mWaitersDone) {
        pthread_cond_wait(&mWaitersDoneChanged, &mLock);
    }
    mWaitersDone = false;
    pthread_mutex_unlock(&mLock);
    return true;
}

bool ConditionImpl::Wait(unsigned int timeoutMs)
{
    pthread_mutex_lock(&mLock);
    ++mWaiters;
    // Released while the internal lock is held: a Signal needs that lock, so
    // none can slip in between the release and the wait.
    const int depth = mMutex.ReleaseAll();
    ZKF_ASSERT_MSG(depth > 0, "Condition::Wait: the caller does not hold the bound mutex");

    bool timedOut = false;
    if (timeoutMs == 0) {
        while (mSemaphore == 0) {
            const int error = pthread_cond_wait(&mSemaphoreChanged, &mLock);
            ZKF_ASSERT_MSG(error == 0, kWaitFailedText, error);
        }
    } else {
        const timespec deadline = DeadlineAfter(timeoutMs);
        while (mSemaphore == 0 && !timedOut) {
            const int error = pthread_cond_timedwait(&mSemaphoreChanged, &mLock, &deadline);
            ZKF_ASSERT_MSG(error == 0 || error == ETIMEDOUT, kTimedWaitFailedText, error);
            timedOut = error == ETIMEDOUT;
        }
    }

    // After a time-out this is the second poll: a signal that arrived since is
    // still taken, so that it is not lost for the other waiters.
    const bool signalled = mSemaphore > 0;
    if (signalled) {
        --mSemaphore;
    } else {
        --mWaiters;
    }
    ZKF_ASSERT_MSG(mBroadcast == 0 || signalled, kBroadcastWithoutSignalText);
    bool lastOfBroadcast = false;
    if (signalled && mBroadcast > 0) {
        lastOfBroadcast = --mBroadcast == 0;
    }
    if (lastOfBroadcast) {
        mWaitersDone = true;
        pthread_cond_signal(&mWaitersDoneChanged);
    }
    pthread_mutex_unlock(&mLock);

    mMutex.Reacquire(depth);
    return signalled;
}

}  // namespace zkf
