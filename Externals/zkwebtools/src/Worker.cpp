/*
 * Carries one task at a time from a pool to a thread. Start launches the thread, Loop reports idle
 * and waits, Assign stores a task and signals the condition, and Loop runs it and turns idle
 * again. Stop ends the loop from any state, but first waits for a task that is already running.
 * The task slot is guarded by the worker's mutex.
 */
#include "Worker.h"

#include <new>
#include <string>

#include "Wakeup.h"
#include "zkf/core/Condition.h"
#include "zkf/core/Mutex.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"

namespace zkwebtools {

namespace {

std::atomic<Worker::LoopHook> gLoopHook{nullptr};

}  // namespace

void Worker::SetLoopHook(LoopHook hook)
{
    gLoopHook.store(hook);
}

Worker::Worker(uint32_t number)
{
    // Without a framework mutex there is no condition, and Start then reports kResultNotRunning.
    if (zkf::Mutex* mutex = mMutex.GetFrameworkMutex()) {
        mCondition.reset(new (std::nothrow) zkf::Condition(*mutex));
    }
    const std::string name = "Worker Thread[" + std::to_string(number) + "]";
    mThread.Init(&Worker::Loop, this, nullptr, name.c_str());
}

Worker::~Worker()
{
    Stop();
}

// Success only means the thread was launched: the state stays kNotStarted until Loop sets it to
// idle, and Assign refuses tasks until then.
int32_t Worker::Start(uint32_t priority)
{
    if (GetState() != kNotStarted) {
        return kResultInvalidState;
    }
    if (mCondition == nullptr || mThread.GetState() == Thread::kFailed) {
        return kResultNotRunning;
    }
    mNotStartedMs = 0;
    mThread.Start(priority);
    if (mThread.GetState() == Thread::kFailed) {
        return kResultNotRunning;
    }
    Sleep(0);
    return kResultOk;
}

int32_t Worker::Assign(const Task& task)
{
    LockScope lock(&mMutex);
    if (GetState() != kIdle) {
        return kResultInvalidState;
    }
    if (task.function == nullptr) {
        return kResultOk;
    }
    mTask = task;
    SetState(kBusy);
    if (!mCondition->Signal()) {
        mTask = Task();
        SetState(kIdle);
        return kResultError;
    }
    return kResultOk;
}

void Worker::Stop()
{
    {
        LockScope lock(&mMutex);
        mTask = Task();
        mNotStartedMs = 0;
        const bool wasIdle = GetState() == kIdle;
        SetState(kStopping);
        // Only an idle worker waits with no signal due. A busy one either has Assign's signal
        // coming, finds the task cleared and ends, or checks the state after its task.
        if (wasIdle && mCondition != nullptr) {
            mCondition->Signal();
        }
    }
    mThread.Join();
    SetState(kNotStarted);
}

void Worker::Loop(void* self, void* /*unused*/)
{
    Worker* worker = static_cast<Worker*>(self);
    const LoopHook hook = gLoopHook.load();
    if (hook != nullptr && !hook(worker)) {
        return;
    }
    LockScope lock(&worker->mMutex);
    while (worker->GetState() != kStopping) {
        worker->SetState(kIdle);
        if (worker->mWakeup != nullptr) {
            worker->mWakeup->Raise();
        }
        worker->mCondition->Wait();
        if (worker->mTask.function != nullptr) {
            // The task runs without the worker's lock: a transfer takes its
            // connection's lock, which is held while tasks are queued, and
            // queueing may wait for a worker's lock.
            const Task task = worker->mTask;
            // Running from the copy keeps the task intact when Stop clears mTask meanwhile.
            worker->mMutex.Unlock();
            task.function(task.user, task.argument);
            worker->mMutex.Lock();
            worker->mTask = Task();
        }
    }
}

}  // namespace zkwebtools
