#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "zkf/core/Condition.h"
#include "zkf/core/Mutex.h"

namespace zkf {

class TaskManager;

// Puts a thread that serves task managers to sleep while they are empty and
// wakes it when one of them gets a task.
class TaskDirector {
public:
    TaskDirector();
    virtual ~TaskDirector();

    TaskDirector(const TaskDirector&) = delete;
    TaskDirector& operator=(const TaskDirector&) = delete;

    // True at once when a served manager has work; otherwise sleeps until
    // woken and returns false. Returns false at once once stopped.
    bool WaitForWork();
    // Wakes the director when it sleeps; true when it did.
    bool Wake();
    // Makes every later WaitForWork return at once and wakes a sleeper.
    void Stop();

    void AddManager(TaskManager* manager);
    void RemoveManager(TaskManager* manager);

    bool IsRunning() const { return mRunning.load(std::memory_order_acquire); }
    bool IsSleeping();
    // Microseconds to keep polling after a wake before sleeping again.
    void SetIdleSpinTime(int64_t microseconds) { mIdleSpinTime = microseconds; }

private:
    bool AnyManagerHasWork() const;
    void AddAwake(int32_t delta);

    std::atomic<bool> mRunning{true};
    bool mSleeping = false;  // under mMutex
    Mutex mMutex;
    Condition mCondition;
    int64_t mLastWakeTime = 0;
    int64_t mIdleSpinTime = 0;
    // Changed only by the thread the director serves, before it waits.
    std::vector<TaskManager*> mManagers;
};

}  // namespace zkf
