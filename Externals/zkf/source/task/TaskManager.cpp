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

// Rounds over the lanes before a pop gives its time slice away: a push that
// was counted links its node a few instructions later.
constexpr int kLinkRounds = 16;

struct TaskNode {
    std::atomic<TaskNode*> mNext{nullptr};
    Task* mTask = nullptr;
};

}  // namespace

// A first-in first-out list with a permanent dummy head. Pushers append
// with one exchange of the tail and then link the node behind the old tail;
// poppers take the head under the pop lock. A push that has exchanged but not
// yet linked hides the nodes after it for a moment, which a popper sees as
// an empty lane and looks again.
struct TaskManager::Lane {
    alignas(64) std::atomic<TaskNode*> mTail{nullptr};
    alignas(64) TicketLock mPopLock;
    TaskNode* mHead = nullptr;

    bool Init()
    {
        mHead = EphemeralNew<TaskNode>();
        mTail.store(mHead, std::memory_order_relaxed);
        return mHead != nullptr;
    }

    void Push(TaskNode* node)
    {
        // The old tail cannot be freed before it is linked: a popper frees a
        // node only after moving the head past it, which needs its link.
        TaskNode* previous = mTail.exchange(node, std::memory_order_acq_rel);
        // Release: a popper that sees the link sees the node's contents.
        previous->mNext.store(node, std::memory_order_release);
    }

    // The first task of the lane, or null when the lane shows none or,
    // without `wait`, another pop holds it.
    Task* TryPop(bool wait)
    {
        // The head is only read under the lock: another pop may free it.
        if (wait) {
            mPopLock.Lock();
        } else if (!mPopLock.TryLock()) {
            return nullptr;
        }
        TaskNode* first = mHead->mNext.load(std::memory_order_acquire);
        if (first == nullptr) {
            mPopLock.Unlock();
            return nullptr;
        }
        // The first node becomes the dummy head; its task pointer is left as
        // it is, since a write would take the line from the pusher that links
        // the next node to it.
        Task* task = first->mTask;
        TaskNode* oldHead = mHead;
        mHead = first;
        mPopLock.Unlock();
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
        mTail.store(nullptr, std::memory_order_relaxed);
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
    // Counting the task draws its push ticket in the same step: every push
    // so far has either been reserved by a pop (the high half) or is still
    // counted (the low half), so their sum is this push's number. A pop that
    // reserves it before it is linked takes a task from another lane.
    const uint64_t word = mSizeAndPopTicket.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t ticket = static_cast<uint32_t>(word >> 32) + static_cast<uint32_t>(word);
    mLanes[ticket % kLaneCount].Push(node);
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
    // The n-th pop goes to the lane of the n-th push. That push may not have
    // linked its node yet, or another pop may hold the lane while its thread
    // is switched out: rather than wait for either, the pop goes on to the
    // next lane it can enter with a task in it. Every reservation has its
    // task in some lane or on its way to one, so a full round finds nothing
    // only while a push is between being counted and being linked.
    const uint32_t first = static_cast<uint32_t>(word >> 32) % kLaneCount;
    if (Task* task = mLanes[first].TryPop(true)) {
        return task;
    }
    for (int round = 0;; ++round) {
        for (uint32_t i = 0; i < kLaneCount; ++i) {
            if (Task* task = mLanes[(first + i) % kLaneCount].TryPop(false)) {
                return task;
            }
        }
        if (round < kLinkRounds) {
            __builtin_ia32_pause();
        } else {
            Thread::Yield();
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
