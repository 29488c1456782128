#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "Task.h"
#include "WorkerPool.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/NonCopyable.h"
#include "zkwebtools/TaskGroupSettings.h"

namespace zkwebtools {

class Wakeup;

// A queue of tasks, highest priority first and first come first served among
// equals, and the worker pool that runs them. The core's update drives it.
class TaskGroup : public NonCopyable {
public:
    TaskGroup() = default;
    // Stops and joins the workers and drops the queue.
    ~TaskGroup() override;

    // The pool's answer; on success the queue is emptied and identifiers start
    // again at 1.
    int32_t Configure(const TaskGroupSettings& settings);
    int32_t Enqueue(uint32_t* identifier, Task::Function function, void* user, int32_t argument, int32_t priority);
    bool Contains(uint32_t identifier);
    int32_t Withdraw(uint32_t identifier);
    bool HasStartedWorker();
    // Trims the pool, then hands queued tasks to workers; a task no worker
    // takes goes back to the front.
    int32_t Update(uint64_t elapsedMs);
    // Stops and removes every worker and queued task.
    void Clear();
    // Raised when a task is queued and when a worker comes free: the core's
    // thread then updates at once instead of at its next period. Set before
    // the group is configured; it must outlive the group.
    void SetWakeup(Wakeup* wakeup);

    size_t GetWorkerCount();
    // Workers in the given state (see Worker::State).
    size_t CountWorkers(int32_t state);
    size_t GetQueueLength();

private:
    std::list<Task> mQueue;
    WorkerPool mPool;
    Mutex mMutex;
    uint32_t mCounter = 0;
    Wakeup* mWakeup = nullptr;
};

}  // namespace zkwebtools
