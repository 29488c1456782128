#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zkf {

class Runnable;
class TaskGroup;

// Work that may run on any thread: whichever thread pumps the task manager
// the task was pushed to executes it. Other threads can wait for its
// completion. Tasks live in ephemeral memory (operator new and delete below),
// since they are usually made on one thread and destroyed on another.
class Task {
public:
    enum State : int32_t {
        STATE_IDLE = 0,       // created or queued
        STATE_ARMED = 2,      // at least one waiter sleeps on the completion
        STATE_FINISHING = 3,  // execution ended while nobody waited
        STATE_DONE = 4,
    };

    // A managed task is deleted by the code that executes it; nobody may wait
    // on it.
    explicit Task(bool managed = false);
    // Runs `runnable`, which the task owns: it must come from EphemeralNew.
    Task(Runnable* runnable, bool managed);
    virtual ~Task();

    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // The work. The base runs the owned runnable.
    virtual void Run();

    // Runs `task` on the calling thread inside its group and signals its
    // completion. The caller deletes a managed task afterwards.
    static void Execute(Task* task);

    // Waits for completion; timeout in milliseconds, 0 = no limit. True once
    // the task is done. Any number of threads may wait at once.
    bool Wait(uint32_t timeoutMs = 0);
    bool IsDone() const;

    bool IsManaged() const { return mManaged; }
    int32_t GetState() const { return mState.load(std::memory_order_acquire); }
    TaskGroup* GetGroup() const { return mGroup; }
    void SetGroup(TaskGroup* group) { mGroup = group; }

    // Null when no memory could be had (the new-expression then yields null).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);

private:
    void SignalDone();
    // Lets a completion that is still waking waiters leave the task's
    // members before a caller that saw it done may delete the task.
    void WaitForSignaller() const;

    // Guards nothing but the hand-over between the completing thread and the
    // waiters; only tasks that are actually waited on ever take it.
    mutable std::mutex mCompletionMutex;
    std::condition_variable mCompletion;
    std::atomic<int32_t> mState{STATE_IDLE};
    const bool mManaged;
    Runnable* mRunnable = nullptr;
    TaskGroup* mGroup = nullptr;
};

}  // namespace zkf
