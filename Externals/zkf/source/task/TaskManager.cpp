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
// The element count is kept as two halves, each under the lock of its end,
// so that neither end writes a line the other end owns.
struct TaskManager::Lane {
    alignas(64) TicketLock mPushLock;
    TaskNode* mTail = nullptr;
    uint32_t mPushed = 0;
    alignas(64) TicketLock mPopLock;
    TaskNode* mHead = nullptr;
    uint32_t mPopped = 0;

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
        ++mPushed;
    }

    // Null when the lane stays empty for a few looks.
    Task* Pop()
    {
        TaskNode* oldHead;
        Task* task;
        {
            TicketLock::ScopedLock lock(mPopLock);
            // The push this pop was matched with has drawn its lane and is
            // linking its node: it usually shows within a few looks, which
            // costs less than giving the turn up and queueing for it again.
            TaskNode* first = mHead->mNext.load(std::memory_order_acquire);
            for (int look = 0; first == nullptr && look < kLinkLooks; ++look) {
                __builtin_ia32_pause();
                first = mHead->mNext.load(std::memory_order_acquire);
            }
            if (first == nullptr) {
                return nullptr;
            }
            // The first node becomes the dummy head; its task pointer is left
            // as it is, since a write would take the line from the pusher
            // that links the next node to it.
            task = first->mTask;
            oldHead = mHead;
            mHead = first;
            ++mPopped;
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

    static constexpr int kLinkLooks = 32;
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

TaskManager& TaskManager::GetInstance()
{
    // Never destroyed: tasks may still be posted while statics go down.
    static TaskManager* const instance = new TaskManager();
    return *instance;
}

TaskManager::~TaskManager()
{
    ZKF_ASSERT_MSG(GetSize() == 0, "m_ConcurrentTasksQueue.Size() == 0");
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
    // Counted once linked; the size is the low half of the word.
    mSizeAndPopTicket.fetch_add(1, std::memory_order_release);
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
    // One compare-exchange both takes a task off the size and draws the pop
    // ticket: the two counters share a word.
    uint64_t word = mSizeAndPopTicket.load(std::memory_order_acquire);
    do {
        if (static_cast<int32_t>(static_cast<uint32_t>(word)) <= 0) {
            return nullptr;
        }
    } while (!mSizeAndPopTicket.compare_exchange_weak(word, word + kPopTicketOne - 1, std::memory_order_acq_rel));
    // The n-th pop goes to the lane of the n-th push; that push may not have
    // linked its node yet.
    Lane& lane = mLanes[static_cast<uint32_t>(word >> 32) % kLaneCount];
    for (;;) {
        if (Task* task = lane.Pop()) {
            return task;
        }
        Thread::Sleep(0);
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
