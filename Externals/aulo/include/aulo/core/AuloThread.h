#pragma once

#include "aulo/core/Mutex.h"
#include "zkf/core/SyncEvent.h"
#include "zkf/core/Thread.h"

namespace aulo {

// One of the engine's paced threads: calls its callback, then sleeps so that
// a pass of work plus the previous interval aims at 30 ms, between 1 and
// 15 ms (about every 15 ms with short callbacks). The thread starts at
// construction; Stop wakes a sleep at once and joins.
class AuloThread : private zkf::Runnable {
public:
    using Callback = void (*)(void* first, void* second);

    static constexpr int kLabelSize = 64;
    static constexpr int kMinSleepMs = 1;
    static constexpr int kMaxSleepMs = 15;
    static constexpr int kBudgetMs = 30;

    // A null callback starts nothing (the thread counts as not running); a
    // null label gives "AuloThread". A thread that cannot be made leaves the
    // object without one.
    AuloThread(Callback callback, void* first, void* second, const char* label);
    ~AuloThread() override;
    AuloThread(const AuloThread&) = delete;
    AuloThread& operator=(const AuloThread&) = delete;

    // Clears both run flags, wakes the sleep and waits for the thread.
    void Stop();

    bool IsRunning();
    bool HasThread() const { return mThread != nullptr; }
    const char* GetLabel() const { return mLabel; }

    // The sleep after a pass that started at `start` and ended at `end`, the
    // previous pass having started at `previousStart`.
    static int PaceMilliseconds(double start, double end, double previousStart);

private:
    void Run() override;

    Callback mCallback;
    void* mFirst;
    void* mSecond;
    Mutex mMutex;
    bool mCallEnabled = true;
    bool mKeepRunning = true;
    double mPreviousStart = 0.0;
    char mLabel[kLabelSize] = {};
    zkf::SyncEvent mWake;
    zkf::Thread* mThread = nullptr;
};

}  // namespace aulo
