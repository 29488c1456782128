#include "zkf/debugger/ProfilerThread.h"

#include <pthread.h>
#include <time.h>

#include <type_traits>

#include "zkf/core/Clock.h"

namespace zkf::debugger {

static_assert(std::is_same_v<clockid_t, int32_t> || sizeof(clockid_t) == sizeof(int32_t),
              "the slot keeps the clock id in an int32_t");

namespace {

void* CallerHandle()
{
    // The same value zkf::Thread::GetHandle gives for the thread's object,
    // taken directly so that a foreign thread gets no mirror object just
    // because it was profiled.
    return reinterpret_cast<void*>(pthread_self());
}

}  // namespace

bool ProfilerThread::Attach()
{
    clockid_t clock;
    // The clock is taken on the thread itself: a pthread_t must not be used
    // once its thread may have ended, while a CPU-time clock id merely
    // stops working (clock_gettime fails) when its thread is gone.
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) {
        return false;
    }
    mHandle = CallerHandle();
    mClock = static_cast<int32_t>(clock);
    return true;
}

void ProfilerThread::Detach()
{
    mHandle = nullptr;
    mClock = 0;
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
    timespec cpu;
    if (clock_gettime(static_cast<clockid_t>(mClock), &cpu) != 0) {
        return;
    }
    sample.time = static_cast<int64_t>(GetMicroseconds());
    sample.cycles = uint64_t(cpu.tv_sec) * 1000000000u + uint64_t(cpu.tv_nsec);
    sample.reserved = 0;
}

void ProfilerThread::Clear()
{
    mLabels.Clear();
    mEvents.Clear();
    mSamples.Clear();
}

}  // namespace zkf::debugger
