#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Task.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/NonCopyable.h"
#include "zkwebtools/Thread.h"

namespace zkf {
class Condition;
}

namespace zkwebtools {

class Wakeup;

// One thread of a worker pool: waits on its condition, runs the task it is
// handed while holding its own mutex, and waits again.
class Worker : public NonCopyable {
public:
    enum State : int32_t { kNotStarted = 0, kIdle = 1, kBusy = 2, kStopping = 3 };

    explicit Worker(uint32_t number);
    // Stops and joins the thread.
    ~Worker() override;

    // kResultInvalidState unless not started; kResultNotRunning when the thread
    // cannot be made.
    int32_t Start(uint32_t priority);
    // Hands over a task; kResultInvalidState unless idle.
    int32_t Assign(const Task& task);
    // Clears the task, asks the loop to end and joins the thread.
    void Stop();

    // Written under the worker's mutex and read by the pool without it, so
    // atomic (release stores, acquire loads).
    int32_t GetState() const { return mState.load(std::memory_order_acquire); }
    const char* GetName() const { return mThread.GetName(); }

    uint64_t mNotStartedMs = 0;  // kept by the pool

    // Tests: called on the worker's thread before its loop; false ends the
    // thread there, as a thread that never reaches its loop.
    using LoopHook = bool (*)(Worker* worker);
    static void SetLoopHook(LoopHook hook);

    // Raised each time the worker comes free, so whoever hands out tasks
    // need not wait for its next round. Set before the start.
    void SetWakeup(Wakeup* wakeup) { mWakeup = wakeup; }

private:
    static void Loop(void* self, void* unused);
    void SetState(int32_t state) { mState.store(state, std::memory_order_release); }

    Task mTask;
    Thread mThread;
    std::atomic<int32_t> mState{kNotStarted};
    Mutex mMutex;
    std::unique_ptr<zkf::Condition> mCondition;
    Wakeup* mWakeup = nullptr;
};

}  // namespace zkwebtools
