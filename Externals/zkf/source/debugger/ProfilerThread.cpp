#include "zkf/debugger/ProfilerThread.h"

#include <cstring>

#include "platform/posix/ThreadCalls.h"
#include "zkf/core/Clock.h"

namespace zkf::debugger {

namespace {

void* CallerHandle()
{
    // The same value zkf::Thread::GetHandle gives for the thread's object,
    // taken directly so that a foreign thread gets no mirror object just
    // because it was profiled.
    return posix::GetCurrentThreadHandle();
}

}  // namespace

bool ProfilerThread::Attach()
{
    int32_t clock = 0;
    // The clock is taken on the thread itself: a thread handle must not be
    // used once its thread may have ended, while a CPU-time clock id merely
    // stops working (reading it fails) when its thread is gone.
    if (!posix::GetCurrentThreadCpuClock(clock)) {
        return false;
    }
    mHandle = CallerHandle();
    mClock = clock;
    return true;
}

void ProfilerThread::Detach()
{
    mHandle = nullptr;
    mClock = 0;
    mName[0] = '\0';
}

void ProfilerThread::SetName(const char* name)
{
    std::strncpy(mName, name ? name : "", kNameCapacity - 1);
    mName[kNameCapacity - 1] = '\0';
}

bool ProfilerThread::IsHeldByCaller() const
{
    return mHandle != nullptr && mHandle == CallerHandle();
}

void ProfilerThread::SampleCycles(ProfilerCycleSample& sample) const
{
    if (!mHandle) {
        return;
    }
    uint64_t cpuNanoseconds = 0;
    if (!posix::ReadCpuClock(mClock, cpuNanoseconds)) {
        return;
    }
    sample.time = static_cast<int64_t>(GetMicroseconds());
    sample.cycles = cpuNanoseconds;
    sample.reserved = 0;
}

void ProfilerThread::Clear()
{
    mLabels.Clear();
    mEvents.Clear();
    mSamples.Clear();
}

}  // namespace zkf::debugger
