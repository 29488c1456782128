#include "zkf/task/TaskGroupScope.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/task/TaskGroup.h"
#include "zkf/task/TaskManager.h"

namespace zkf {

TaskGroupScope::~TaskGroupScope()
{
    ZKF_ASSERT_MSG(m_PushPopCounter == 0, "m_PushPopCounter == 0");
    if (mGroup != nullptr) {
        mGroup->Release();
        mGroup = nullptr;
    }
}

void TaskGroupScope::Push()
{
    const int32_t depth = ++m_PushPopCounter;
    TaskGroup* current = TaskGroup::GetCurrentGroup();
    if (mGroup != nullptr) {
        // A group joins one parent's child list once, through one sibling
        // link: entering it in any other context would relink it and break
        // the list it is already in. Such a Push is reported and enters
        // nothing.
        if (mGroup->GetParent() != current || current == mGroup) {
            ZKF_ASSERT_MSG(false, "A task tag can be pushed more than one time as long as it's in the same context");
            if (depth >= 1 && depth <= 64) {
                mRefusedPushes |= uint64_t(1) << (depth - 1);
            }
            return;
        }
    } else {
        mGroup = new TaskGroup(this);
        ZKF_ASSERT_MSG(mGroup != nullptr, "group");
        if (mGroup == nullptr) {
            if (depth >= 1 && depth <= 64) {
                mRefusedPushes |= uint64_t(1) << (depth - 1);
            }
            return;
        }
        mGroup->AddReference();  // the scope's own
        if (current != nullptr) {
            mGroup->LinkTo(current);
        }
    }
    mGroup->AddReference();  // the thread's current-group pointer
    TaskGroup::SetCurrentGroup(mGroup);
}

void TaskGroupScope::Pop()
{
    const int32_t depth = m_PushPopCounter--;
    if (depth >= 1 && depth <= 64) {
        const uint64_t bit = uint64_t(1) << (depth - 1);
        if (mRefusedPushes & bit) {
            mRefusedPushes &= ~bit;
            return;
        }
    }
    if (mGroup == nullptr || TaskGroup::GetCurrentGroup() != mGroup) {
        // Leaving a group that is not current would drop a reference the
        // thread does not hold.
        ZKF_ASSERT_MSG(false, "TaskGroupScope::Pop can't be called if this one is not the active one");
        return;
    }
    TaskGroup::SetCurrentGroup(mGroup->GetParent());
    mGroup->Release();
}

bool TaskGroupScope::IsBusy() const
{
    return mGroup != nullptr && mGroup->IsBusy();
}

void TaskGroupScope::WaitUntilDone(TaskManager& manager) const
{
    while (IsBusy()) {
        if (!manager.RunOneTask()) {
            Thread::Sleep(0);
        }
    }
}

}  // namespace zkf
