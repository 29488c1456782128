/*
 * Runs a Thread on a pthread, either one it starts in Create or the constructor's calling thread.
 * Create and Join work under mJoinLock, and mJoinable says whether a started pthread still has to
 * be collected. The handle and thread id go back to zero after a join, which SetName and
 * SetAffinity read as having no thread to act on.
 */
#include "platform/posix/ThreadImplPosix.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"

namespace zkf {

namespace {

constexpr size_t kMinimumStackSize = 64 * 1024;
// pthread_setname_np takes at most 15 characters and the terminator.
constexpr size_t kMaxOsNameLength = 15;

void ApplyOsName(uintptr_t handle, const char* name)
{
    char truncated[kMaxOsNameLength + 1];
    std::strncpy(truncated, name, kMaxOsNameLength);
    // strncpy adds no terminator when the name fills the 15 characters, and a longer name would
    // make pthread_setname_np fail.
    truncated[kMaxOsNameLength] = '\0';
    pthread_setname_np(pthread_t(handle), truncated);
}

}  // namespace

ThreadImpl* ThreadImpl::CreateForPlatform(Thread* owner, bool isMain, bool attachCaller)
{
    return new ThreadImplPosix(owner, isMain, attachCaller);
}

ThreadImplPosix::ThreadImplPosix(Thread* owner, bool isMain, bool attachCaller) : ThreadImpl(owner, isMain)
{
    // mJoinable stays false here, so Join returns at once for a thread this object did not start.
    if (attachCaller) {
        mHandle.store(uintptr_t(pthread_self()));
        mThreadId.store(Thread::GetCurrentThreadId());
    }
}

void ThreadImplPosix::SetName(const char* name)
{
    const uintptr_t handle = mHandle.load();
    if (handle != 0) {
        ApplyOsName(handle, name);
    }
    ThreadImpl::SetName(name);
}

void* ThreadImplPosix::GetHandle() const
{
    return reinterpret_cast<void*>(mHandle.load());
}

void ThreadImplPosix::SetAffinity(uint64_t mask)
{
    const uintptr_t handle = mHandle.load();
    // Without a thread there is nothing to bind, and an empty mask would name no processor to run
    // on.
    if (handle == 0 || mask == 0) {
        return;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu) {
        // Bit n stands for processor n: mask 5 selects processors 0 and 2.
        if (mask & (uint64_t(1) << cpu)) {
            CPU_SET(cpu, &set);
        }
    }
    const int error = pthread_setaffinity_np(pthread_t(handle), sizeof(set), &set);
    ZKF_ASSERT_MSG(error == 0, "pthread_setaffinity_np failed (%d)", error);
}

uint64_t ThreadImplPosix::GetAffinity() const
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) {
        return 0;
    }
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            mask |= uint64_t(1) << cpu;
        }
    }
    return mask;
}

bool ThreadImplPosix::Create(uint32_t stackSize, void* (*entry)(void*), void* arg)
{
    std::lock_guard<std::mutex> guard(mJoinLock);
    // An earlier run of this object has ended; collect it before starting anew.
    if (mJoinable) {
        pthread_join(pthread_t(mHandle.load()), nullptr);
        mJoinable = false;
        mHandle.store(0);
        mThreadId.store(0);
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Zero keeps the system's default size; a request of 16384 bytes is raised to at least 65536.
    if (stackSize != 0) {
        const size_t size = std::max({size_t(stackSize), size_t(PTHREAD_STACK_MIN), kMinimumStackSize});
        pthread_attr_setstacksize(&attributes, size);
    }
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, entry, arg);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        ZKF_ASSERT_MSG(false, "pthread_create failed (%d)", error);
        return false;
    }
    mHandle.store(uintptr_t(handle));
    mJoinable = true;
    return true;
}

void ThreadImplPosix::Join()
{
    // The lock is held while pthread_join blocks, so a second joiner waits here and then finds
    // mJoinable false; joining a pthread twice is undefined.
    std::lock_guard<std::mutex> guard(mJoinLock);
    if (!mJoinable) {
        return;
    }
    pthread_join(pthread_t(mHandle.load()), nullptr);
    mJoinable = false;
    mHandle.store(0);
    mThreadId.store(0);
}

void ThreadImplPosix::OnStarted()
{
    mHandle.store(uintptr_t(pthread_self()));
    mThreadId.store(Thread::GetCurrentThreadId());
}

}  // namespace zkf
