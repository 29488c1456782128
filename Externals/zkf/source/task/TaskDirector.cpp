/*
 * Lets a worker sleep while its managers have no work. WaitForWork polls, may spin, then sleeps on
 * mCondition until Wake clears mSleeping under the same mutex. TaskManager::PushTask calls Wake
 * after counting its task, which the second look in WaitForWork relies on.
 */
#include "zkf/task/TaskDirector.h"

#include <algorithm>

#include "zkf/core/Clock.h"
#include "zkf/task/TaskManager.h"

namespace zkf {

TaskDirector::TaskDirector() : mMutex(true), mCondition(mMutex) {}

TaskDirector::~TaskDirector() = default;

bool TaskDirector::AnyManagerHasWork() const
{
    for (TaskManager* manager : mManagers) {
        if (manager->HasWork()) {
            return true;
        }
    }
    return false;
}

void TaskDirector::AddAwake(int32_t delta)
{
    for (TaskManager* manager : mManagers) {
        manager->AddAwakeWorkers(delta);
    }
}

// False does not prove there is no work: it also follows a sleep, or a second look that found
// some.
bool TaskDirector::WaitForWork()
{
    if (!IsRunning()) {
        return false;
    }
    if (AnyManagerHasWork()) {
        return true;
    }
    if (mIdleSpinTime != 0) {
        // The window runs from the last wake, not from this call: with a spin time of 200 and a
        // wake 150 microseconds ago, about 50 remain.
        while (static_cast<int64_t>(GetMicroseconds()) - mLastWakeTime < mIdleSpinTime) {
            if (AnyManagerHasWork()) {
                return true;
            }
        }
    }
    AddAwake(-1);
    {
        Mutex::ScopedLock lock(mMutex);
        // Looked at again under the mutex: a push that came after the polls
        // above either shows here or finds this director asleep and wakes it.
        if (IsRunning() && !AnyManagerHasWork()) {
            mSleeping = true;
            // The flag ends the sleep, not the return of Wait.
            while (mSleeping) {
                mCondition.Wait(0);
            }
        }
    }
    if (mIdleSpinTime != 0) {
        mLastWakeTime = static_cast<int64_t>(GetMicroseconds());
    }
    AddAwake(1);
    return false;
}

bool TaskDirector::Wake()
{
    Mutex::ScopedLock lock(mMutex);
    if (!mSleeping) {
        return false;
    }
    mSleeping = false;
    mCondition.Signal();
    return true;
}

void TaskDirector::Stop()
{
    // Cleared before Wake takes the mutex: a waiter either sees it in its second look or is
    // already asleep and gets woken.
    mRunning.store(false, std::memory_order_release);
    Wake();
}

bool TaskDirector::IsSleeping()
{
    Mutex::ScopedLock lock(mMutex);
    return mSleeping;
}

void TaskDirector::AddManager(TaskManager* manager)
{
    mManagers.push_back(manager);
    manager->AddAwakeWorkers(1);
}

void TaskDirector::RemoveManager(TaskManager* manager)
{
    const auto end = std::remove(mManagers.begin(), mManagers.end(), manager);
    // Undoes AddManager exactly: a manager added twice loses 2, one never added loses 0.
    const int32_t removed = static_cast<int32_t>(mManagers.end() - end);
    mManagers.erase(end, mManagers.end());
    manager->AddAwakeWorkers(-removed);
}

}  // namespace zkf
