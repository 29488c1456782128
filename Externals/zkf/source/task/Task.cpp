#include "zkf/task/Task.h"

#include <chrono>

#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralAllocator.h"
#include "zkf/mem/EphemeralTypedAllocator.h"
#include "zkf/task/TaskGroup.h"

namespace zkf {

namespace {

const debugger::ProfilerCategory& ThreadCategory()
{
    static const debugger::ProfilerCategory category("zkf/Thread", false);
    return category;
}

// Looks at a state that another thread is about to change, giving the time
// slice away after the first few looks.
template <typename Predicate>
void SpinUntil(Predicate done)
{
    for (int tries = 0; !done(); ++tries) {
        if (tries >= 64) {
            Thread::Sleep(0);
        }
    }
}

}  // namespace

Task::Task(bool managed) : mManaged(managed) {}

Task::Task(Runnable* runnable, bool managed) : mManaged(managed), mRunnable(runnable) {}

Task::~Task()
{
    EphemeralDelete(mRunnable);
}

void* Task::operator new(size_t size) noexcept
{
    return EphemeralAllocator::Alloc(size);
}

void Task::operator delete(void* pointer)
{
    EphemeralAllocator::Free(pointer);
}

void Task::Run()
{
    ZKF_ASSERT_MSG(mRunnable != nullptr, "m_Runnable");
    if (mRunnable != nullptr) {
        mRunnable->Run();
    }
}

void Task::Execute(Task* task)
{
    debugger::ProfilerScope scope("[zkf] Task", nullptr, ThreadCategory());
    TaskGroup* group = task->mGroup;
    TaskGroup* previous = TaskGroup::SetCurrentGroup(group);
    task->Run();
    TaskGroup::SetCurrentGroup(previous);
    task->mGroup = nullptr;
    // The group learns of the completion before any waiter of the task does,
    // so a thread that waited for the task never finds its group still busy
    // with it.
    TaskGroup::TaskDone(group);
    task->SignalDone();
}

void Task::SignalDone()
{
    int32_t expected = STATE_IDLE;
    if (mState.compare_exchange_strong(expected, STATE_FINISHING, std::memory_order_acq_rel)) {
        // Nobody waits: this store is the last touch of the task.
        mState.store(STATE_DONE, std::memory_order_release);
        return;
    }
    if (expected != STATE_ARMED) {
        return;  // executed twice: nothing more to signal
    }
    // Waiters sleep on the condition. Storing the final state under the
    // mutex means none of them (nor a late one, see WaitForSignaller) can
    // return and delete the task before this thread has unlocked.
    std::lock_guard<std::mutex> lock(mCompletionMutex);
    mState.store(STATE_DONE, std::memory_order_release);
    mCompletion.notify_all();
}

void Task::WaitForSignaller() const
{
    std::lock_guard<std::mutex> lock(mCompletionMutex);
}

bool Task::Wait(uint32_t timeoutMs)
{
    ZKF_ASSERT_MSG(!IsManaged(), "!IsManaged()");
    int32_t state = STATE_IDLE;
    mState.compare_exchange_strong(state, STATE_ARMED, std::memory_order_acq_rel);
    switch (state) {
    case STATE_FINISHING:
        SpinUntil([this] { return mState.load(std::memory_order_acquire) == STATE_DONE; });
        return true;
    case STATE_DONE:
        WaitForSignaller();
        return true;
    default:
        break;
    }
    // Idle (now armed by this call) or already armed by another waiter:
    // every waiter sleeps on the same condition, and the completion wakes
    // them all.
    std::unique_lock<std::mutex> lock(mCompletionMutex);
    auto done = [this] { return mState.load(std::memory_order_acquire) == STATE_DONE; };
    if (timeoutMs == 0) {
        mCompletion.wait(lock, done);
        return true;
    }
    return mCompletion.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

bool Task::IsDone() const
{
    ZKF_ASSERT_MSG(!IsManaged(), "!IsManaged()");
    if (mState.load(std::memory_order_acquire) != STATE_DONE) {
        return false;
    }
    WaitForSignaller();
    return true;
}

}  // namespace zkf
