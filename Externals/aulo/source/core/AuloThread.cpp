/*
 * Calls one callback over and over on a thread of its own, with a paced pause on the wake event
 * between passes. The constructor starts the thread and Stop ends it. The mutex covers the two
 * flags and the thread pointer, while the callback and the pause run outside it.
 */
#include "aulo/core/AuloThread.h"

#include <cmath>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/core/Timing.h"

namespace aulo {

AuloThread::AuloThread(Callback callback, void* first, void* second, const char* label)
    : mCallback(callback), mFirst(first), mSecond(second)
{
    std::strncpy(mLabel, label ? label : "AuloThread", kLabelSize - 1);
    if (!mCallback) {
        mKeepRunning = false;
        return;
    }
    mThread = AULO_NEW(zkf::Thread);
    if (!mThread) {
        return;
    }
    if (!mThread->Start(this)) {
        Delete(mThread);
        mThread = nullptr;
        return;
    }
    // The system keeps the first 15 characters.
    mThread->SetName(mLabel);
}

AuloThread::~AuloThread()
{
    Stop();
}

void AuloThread::Stop()
{
    {
        ScopedLock lock(mMutex);
        mCallEnabled = false;
        mKeepRunning = false;
    }
    // The flags are cleared before this wake, so a loop roused from its pause reads mKeepRunning
    // as false and returns instead of pausing again.
    mWake.SetAll();
    zkf::Thread* thread;
    {
        // Taking the pointer under the lock lets the destructor call Stop after an explicit Stop:
        // the second call finds null. The join stays outside the lock because Run needs the mutex
        // to see the flag.
        ScopedLock lock(mMutex);
        thread = mThread;
        mThread = nullptr;
    }
    if (thread) {
        thread->Join();
        Delete(thread);
    }
}

bool AuloThread::IsRunning()
{
    ScopedLock lock(mMutex);
    return mThread != nullptr && mKeepRunning;
}

int AuloThread::PaceMilliseconds(double start, double end, double previousStart)
{
    // Each product is truncated towards zero on its own.
    const double work = std::trunc(1000.0 * (end - start));
    // Starting at 10.0 s, ending at 10.25 s, with the previous start at 9.5 s, work is 250 and
    // interval 500, leaving the budget less 750.
    const double interval = std::trunc(1000.0 * (start - previousStart));
    const double sleep = kBudgetMs - work - interval;
    // Written as a negation so that a NaN also gives the minimum.
    if (!(sleep >= kMinSleepMs)) {
        return kMinSleepMs;
    }
    return sleep > kMaxSleepMs ? kMaxSleepMs : static_cast<int>(sleep);
}

void AuloThread::Run()
{
    for (;;) {
        bool callEnabled;
        {
            ScopedLock lock(mMutex);
            if (!mKeepRunning) {
                return;
            }
            callEnabled = mCallEnabled;
        }
        const double start = GetTimeSeconds();
        if (callEnabled) {
            mCallback(mFirst, mSecond);
        }
        const double end = GetTimeSeconds();
        const int sleep = PaceMilliseconds(start, end, mPreviousStart);
        mPreviousStart = start;
        SleepFor(sleep, mWake);
    }
}

}  // namespace aulo
