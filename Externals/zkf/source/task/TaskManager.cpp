#include "zkf/task/TaskManager.h"

#include <algorithm>
#include <new>

#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralTypedAllocator.h"
#include "zkf/mem/TicketLock.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskDirector.h"
#include "zkf/task/TaskGroup.h"

namespace zkf {

namespace {

struct TaskNode {
    std::atomic<TaskNode*> mNext{nullptr};
    Task* mTask = nullptr;
};

}  // namespace

// A first-in first-out list with a permanent dummy head: pushers touch only
// the tail and poppers only the head, so one push and one pop run together.
struct TaskManager::Lane {
    alignas(64) TicketLock mPushLock;
    TaskNode* mTail = nullptr;
    alignas(64) TicketLock mPopLock;
    TaskNode* mHead = nullptr;
    std::atomic<int32_t> mCount{0};

    bool Init()
    {
        mHead = EphemeralNew<TaskNode>();
        mTail = mHead;
        return mHead != nullptr;
    }

    void Push(TaskNode* node)
    {
        TicketLock::ScopedLock lock(mPushLock);
        // Release: a popper that sees the link sees the node's contents.
        mTail->mNext.store(node, std::memory_order_release);
        mTail = node;
        mCount.fetch_add(1, std::memory_order_relaxed);
    }

    // Null when the lane is empty at this moment.
    Task* Pop()
    {
        TaskNode* oldHead;
        Task* task;
        {
            TicketLock::ScopedLock lock(mPopLock);
            TaskNode* first = mHead->mNext.load(std::memory_order_acquire);
            if (first == nullptr) {
                return nullptr;
            }
            task = first->mTask;
            first->mTask = nullptr;
            oldHead = mHead;
            mHead = first;
            mCount.fetch_sub(1, std::memory_order_relaxed);
        }
        EphemeralDelete(oldHead);
        return task;
    }

    void FreeNodes()
    {
        TaskNode* node = mHead;
        while (node != nullptr) {
            TaskNode* next = node->mNext.load(std::memory_order_relaxed);
            EphemeralDelete(node);
            node = next;
        }
        mHead = nullptr;
        mTail = nullptr;
    }
};

TaskManager::TaskManager() : mLanes(new Lane[kLaneCount])
{
    for (uint32_t i = 0; i < kLaneCount; ++i) {
        if (!mLanes[i].Init()) {
            ZKF_ASSERT_MSG(false, "TaskManager: no memory for the queue");
            // Without a dummy head a lane cannot work: refuse every task.
            mStopping.store(true);
        }
    }
}

TaskManager::~TaskManager()
{
    ZKF_ASSERT_MSG(mSize.load() == 0, "m_ConcurrentTasksQueue.Size() == 0");
    for (uint32_t i = 0; i < kLaneCount; ++i) {
        mLanes[i].FreeNodes();
    }
    delete[] mLanes;
}

void TaskManager::PushTask(Task* task, bool wake)
{
    // The node is made before a lane ticket is drawn: a drawn ticket must be
    // followed by a push, or the pop that draws the matching ticket would
    // wait for ever.
    TaskNode* node = EphemeralNew<TaskNode>();
    if (node == nullptr) {
        ZKF_ASSERT_MSG(false, "TaskManager::PushTask: no memory for a queue node; running the task at once");
        const bool managed = task->IsManaged();
        Task::Execute(task);
        if (managed) {
            delete task;
        }
        return;
    }
    node->mTask = task;
    mLanes[mPushTicket.fetch_add(1, std::memory_order_relaxed) % kLaneCount].Push(node);
    mSize.fetch_add(1, std::memory_order_release);
    if (!wake) {
        return;
    }
    SpinLock::ScopedLock lock(mDirectorsLock);
    for (TaskDirector* director : mDirectors) {
        if (director->Wake()) {
            break;
        }
    }
}

Task* TaskManager::PopTask()
{
    if (IsStopping()) {
        return nullptr;
    }
    int32_t size = mSize.load(std::memory_order_acquire);
    do {
        if (size <= 0) {
            return nullptr;
        }
    } while (!mSize.compare_exchange_weak(size, size - 1, std::memory_order_acq_rel));
    // The n-th pop goes to the lane of the n-th push; that push may not have
    // linked its node yet.
    Lane& lane = mLanes[mPopTicket.fetch_add(1, std::memory_order_relaxed) % kLaneCount];
    for (int tries = 0;; ++tries) {
        if (Task* task = lane.Pop()) {
            return task;
        }
        if (tries >= 16) {
            Thread::Sleep(0);
        }
    }
}

void TaskManager::PostTask(Task* task, bool wake)
{
    task->SetGroup(TaskGroup::AddTaskToCurrentGroup());
    if (!IsSynchronous()) {
        PushTask(task, wake);
        return;
    }
    const bool managed = task->IsManaged();
    Task::Execute(task);
    if (managed) {
        delete task;
    }
}

bool TaskManager::RunOneTask()
{
    Task* task = PopTask();
    if (task == nullptr) {
        return false;
    }
    // Read before executing: once done, an unmanaged task may be deleted by
    // a thread that waited for it.
    const bool managed = task->IsManaged();
    Task::Execute(task);
    if (managed) {
        delete task;
    }
    return true;
}

void TaskManager::WakeAllWorkers()
{
    SpinLock::ScopedLock lock(mDirectorsLock);
    for (TaskDirector* director : mDirectors) {
        director->Wake();
    }
}

void TaskManager::AddWorker(TaskDirector* director)
{
    SpinLock::ScopedLock lock(mDirectorsLock);
    mDirectors.push_back(director);
}

void TaskManager::RemoveWorker(TaskDirector* director)
{
    SpinLock::ScopedLock lock(mDirectorsLock);
    mDirectors.erase(std::remove(mDirectors.begin(), mDirectors.end(), director), mDirectors.end());
}

}  // namespace zkf
