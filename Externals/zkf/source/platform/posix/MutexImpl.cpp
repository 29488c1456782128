#include "platform/posix/MutexImpl.h"

#include <cerrno>
#include <ctime>

#include "zkf/core/Assert.h"

namespace zkf {

MutexImpl::MutexImpl()
{
    const int error = pthread_mutex_init(&mMutex, nullptr);
    ZKF_ASSERT_MSG(error == 0, "pthread_mutex_init failed (%d)", error);
}

MutexImpl::~MutexImpl()
{
    pthread_mutex_destroy(&mMutex);
}

void MutexImpl::ReportLockFailure(int error)
{
    ZKF_ASSERT_MSG(false, "pthread_mutex_lock failed (%d)", error);
}

bool MutexImpl::TryLock()
{
    const void* me = CurrentThread();
    if (IsOwnedBy(me)) {
        ++mDepth;
        return true;
    }
    int error = pthread_mutex_trylock(&mMutex);
    if (error == EBUSY) {
        // The timed lock measures against the wall clock; over 1 ms a clock
        // step only shortens or lengthens this one attempt.
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_nsec += 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_nsec -= 1000000000;
            ++deadline.tv_sec;
        }
        error = pthread_mutex_timedlock(&mMutex, &deadline);
    }
    if (error != 0) {
        return false;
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
    mOwner.store(nullptr, std::memory_order_relaxed);
    pthread_mutex_unlock(&mMutex);
    return depth;
}

void MutexImpl::Reacquire(int depth)
{
    if (depth <= 0) {
        return;
    }
    pthread_mutex_lock(&mMutex);
    mOwner.store(CurrentThread(), std::memory_order_relaxed);
    mDepth = depth;
}

}  // namespace zkf
