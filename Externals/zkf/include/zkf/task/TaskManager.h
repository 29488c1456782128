#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "zkf/core/SpinLock.h"

namespace zkf {

class Task;
class TaskDirector;

// A multi-producer, multi-consumer task queue spread over 16 lanes, each end
// of a lane under its own ticket lock. Nothing here owns worker threads: any
// thread that wants work pops tasks and executes them. Task directors that
// serve the manager are woken when tasks are pushed.
class TaskManager {
public:
    static constexpr uint32_t kLaneCount = 16;

    TaskManager();
    // Asserts that the queue is empty. Tasks still queued are not deleted.
    ~TaskManager();

    // The framework's own queue, made on first use and kept for the
    // process: work posted for whichever thread pumps it (the main loop).
    static TaskManager& GetInstance();

    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Queues a task; with `wake`, wakes the first sleeping director.
    void PushTask(Task* task, bool wake = true);
    // The next task, or null when the queue is empty or the manager stops.
    // Order is first-in first-out within a lane, not across lanes.
    Task* PopTask();

    // How task sources hand work over: counts the task in the calling
    // thread's current group, then runs it at once when the manager is
    // synchronous (deleting it when managed) or queues it.
    void PostTask(Task* task, bool wake = true);
    // Pops one task and executes it on the calling thread, deleting it when
    // managed. False when there was none.
    bool RunOneTask();

    void WakeAllWorkers();
    void AddWorker(TaskDirector* director);
    void RemoveWorker(TaskDirector* director);

    int32_t GetSize() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(mSizeAndPopTicket.load(std::memory_order_acquire)));
    }
    // True when a pop would find a task.
    bool HasWork() const { return GetSize() != 0 && !IsStopping(); }

    bool IsSynchronous() const { return mSynchronous.load(std::memory_order_relaxed); }
    void SetSynchronous(bool synchronous) { mSynchronous.store(synchronous, std::memory_order_relaxed); }
    bool IsStopping() const { return mStopping.load(std::memory_order_acquire); }
    void SetStopping(bool stopping) { mStopping.store(stopping, std::memory_order_release); }

    // Attached directors that are not sleeping; directors keep it current.
    int32_t GetAwakeWorkerCount() const { return mAwakeWorkers.load(std::memory_order_relaxed); }
    void AddAwakeWorkers(int32_t delta) { mAwakeWorkers.fetch_add(delta, std::memory_order_relaxed); }

private:
    struct Lane;

    static constexpr uint64_t kPopTicketOne = uint64_t(1) << 32;

    // Counters written by different threads lie a cache line apart. The
    // size (low half) and the pop ticket (high half) share one word, so a
    // pop reserves a task and draws its lane in one step.
    alignas(64) std::atomic<uint32_t> mPushTicket{0};
    alignas(64) std::atomic<uint64_t> mSizeAndPopTicket{0};
    alignas(64) std::atomic<int32_t> mAwakeWorkers{0};
    Lane* mLanes;
    SpinLock mDirectorsLock;
    std::vector<TaskDirector*> mDirectors;
    std::atomic<bool> mSynchronous{false};
    std::atomic<bool> mStopping{false};
};

}  // namespace zkf
