/*
 * Keeps a priority-ordered list of tasks and feeds it to a pool of workers. Enqueue inserts a task
 * and raises the wakeup; a later Update moves tasks from the front of the list to available
 * workers, and until then Withdraw can take one back by its identifier. Queue operations are
 * refused until the pool has been configured. The list, the counter and the pool are used under
 * the one mutex, so they change together.
 */
#include "TaskGroup.h"

#include <new>

#include "Wakeup.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

TaskGroup::~TaskGroup()
{
    Clear();
}

void TaskGroup::Clear()
{
    // The workers are joined with the mutex held, so a task function must not call into its own
    // group.
    LockScope lock(&mMutex);
    mPool.DestroyAll();
    mQueue.clear();
}

void TaskGroup::SetWakeup(Wakeup* wakeup)
{
    LockScope lock(&mMutex);
    mWakeup = wakeup;
    mPool.SetWakeup(wakeup);
}

int32_t TaskGroup::Configure(const TaskGroupSettings& settings)
{
    LockScope lock(&mMutex);
    const int32_t result = mPool.Configure(settings);
    if (result == kResultOk) {
        mQueue.clear();
        mCounter = 0;
    }
    return result;
}

int32_t TaskGroup::Enqueue(uint32_t* identifier, Task::Function function, void* user, int32_t argument,
                           int32_t priority)
{
    LockScope lock(&mMutex);
    if (!mPool.IsConfigured()) {
        return kResultNotRunning;
    }
    if (identifier == nullptr) {
        return kResultInvalidArgument;
    }
    // The counter itself advances after the insertion, so a failed insertion uses up no
    // identifier.
    const Task task{function, user, argument, mCounter + 1, priority};
    auto it = mQueue.begin();
    // Passing equal priorities keeps arrival order: with 5, 3, 3, 1 queued, a new 3 lands just
    // before the 1.
    while (it != mQueue.end() && it->priority >= priority) {
        ++it;
    }
    try {
        mQueue.insert(it, task);
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    }
    ++mCounter;
    *identifier = task.identifier;
    if (mWakeup != nullptr) {
        mWakeup->Raise();
    }
    return kResultOk;
}

bool TaskGroup::Contains(uint32_t identifier)
{
    LockScope lock(&mMutex);
    if (!mPool.IsConfigured()) {
        return false;
    }
    for (const Task& task : mQueue) {
        if (task.identifier == identifier) {
            return true;
        }
    }
    return false;
}

int32_t TaskGroup::Withdraw(uint32_t identifier)
{
    LockScope lock(&mMutex);
    if (!mPool.IsConfigured()) {
        return kResultNotRunning;
    }
    // Only queued tasks are searched; one already handed to a worker is reported as not found.
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
        if (it->identifier == identifier) {
            mQueue.erase(it);
            return kResultOk;
        }
    }
    return kResultTaskNotFound;
}

bool TaskGroup::HasStartedWorker()
{
    LockScope lock(&mMutex);
    return mPool.HasStartedWorker();
}

int32_t TaskGroup::Update(uint64_t elapsedMs)
{
    LockScope lock(&mMutex);
    if (!mPool.IsConfigured()) {
        return kResultNotRunning;
    }
    mPool.Update(elapsedMs, mQueue.empty());
    if (mQueue.empty()) {
        return kResultOk;
    }
    std::list<Task> setApart;
    // The number of available workers is read once, so each task is tried at most once per update.
    for (uint32_t n = mPool.Available(); n > 0 && !mQueue.empty(); --n) {
        // Spliced rather than copied, so setting a task apart cannot fail.
        setApart.splice(setApart.end(), mQueue, mQueue.begin());
        const Task& task = setApart.back();
        // A task without a function is dropped here without taking a worker.
        if (task.function == nullptr || mPool.Assign(task) == kResultOk) {
            setApart.pop_back();
        }
    }
    // Refused tasks were taken from the front in order, so putting them back there restores the
    // priority order.
    mQueue.splice(mQueue.begin(), setApart);
    return kResultOk;
}

size_t TaskGroup::GetWorkerCount()
{
    LockScope lock(&mMutex);
    return mPool.GetWorkerCount();
}

size_t TaskGroup::CountWorkers(int32_t state)
{
    LockScope lock(&mMutex);
    size_t count = 0;
    for (const auto& worker : mPool.GetWorkers()) {
        count += worker->GetState() == state ? 1 : 0;
    }
    return count;
}

size_t TaskGroup::GetQueueLength()
{
    LockScope lock(&mMutex);
    return mQueue.size();
}

}  // namespace zkwebtools
