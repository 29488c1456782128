#include "platform/posix/MutexImpl.h"

#include <cerrno>
#include <ctime>

#include "zkf/core/Assert.h"

namespace zkf {

MutexImpl::MutexImpl()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int error = pthread_mutex_init(&mMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    ZKF_ASSERT_MSG(error == 0, "pthread_mutex_init failed (%d)", error);
}

MutexImpl::~MutexImpl()
{
    pthread_mutex_destroy(&mMutex);
}

void MutexImpl::Lock()
{
    const int error = pthread_mutex_lock(&mMutex);
    ZKF_ASSERT_MSG(error == 0, "pthread_mutex_lock failed (%d)", error);
    ++mDepth;
}

bool MutexImpl::TryLock()
{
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
    ++mDepth;
    return true;
}

void MutexImpl::Unlock()
{
    --mDepth;
    pthread_mutex_unlock(&mMutex);
}

int MutexImpl::ReleaseAll()
{
    const int depth = mDepth;
    mDepth = 0;
    for (int i = 0; i < depth; ++i) {
        pthread_mutex_unlock(&mMutex);
    }
    return depth;
}

void MutexImpl::Reacquire(int depth)
{
    for (int i = 0; i < depth; ++i) {
        pthread_mutex_lock(&mMutex);
    }
    mDepth = depth;
}

}  // namespace zkf
