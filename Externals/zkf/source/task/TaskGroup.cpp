#include "zkf/task/TaskGroup.h"

#include "zkf/core/Assert.h"
#include "zkf/mem/EphemeralAllocator.h"

namespace zkf {

namespace {

// The calling thread's current group. A plain pointer: it needs no
// construction and reads zero on every new thread.
thread_local TaskGroup* tCurrentGroup = nullptr;

std::atomic<int32_t> sLiveGroups{0};

}  // namespace

TaskGroup::TaskGroup(TaskGroupScope* tag) : mTag(tag)
{
    sLiveGroups.fetch_add(1, std::memory_order_relaxed);
}

TaskGroup::~TaskGroup()
{
    ZKF_ASSERT_MSG(m_ReferenceCounter.load(std::memory_order_relaxed) == 0, "m_ReferenceCounter == 0");
    TaskGroup* child = mFirstChild.exchange(nullptr, std::memory_order_acquire);
    while (child != nullptr) {
        // Read the link before the release: it may destroy the child.
        TaskGroup* next = child->mNextSibling;
        child->Release();
        child = next;
    }
    sLiveGroups.fetch_sub(1, std::memory_order_relaxed);
}

void* TaskGroup::operator new(size_t size) noexcept
{
    return EphemeralAllocator::Alloc(size);
}

void TaskGroup::operator delete(void* pointer)
{
    EphemeralAllocator::Free(pointer);
}

int32_t TaskGroup::GetLiveCount()
{
    return sLiveGroups.load(std::memory_order_relaxed);
}

TaskGroup* TaskGroup::GetCurrentGroup()
{
    return tCurrentGroup;
}

TaskGroup* TaskGroup::SetCurrentGroup(TaskGroup* group)
{
    TaskGroup* previous = tCurrentGroup;
    tCurrentGroup = group;
    return previous;
}

TaskGroup* TaskGroup::AddTaskToCurrentGroup()
{
    TaskGroup* group = tCurrentGroup;
    if (group != nullptr) {
        group->AddPending();
    }
    return group;
}

void TaskGroup::TaskDone(TaskGroup* group)
{
    if (group != nullptr) {
        group->RemovePending();
    }
}

void TaskGroup::AddReference()
{
    m_ReferenceCounter.fetch_add(1, std::memory_order_relaxed);
}

void TaskGroup::Release()
{
    // acq_rel: the thread that destroys the group sees every change the
    // other holders made to it (its child list included).
    if (m_ReferenceCounter.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

void TaskGroup::AddPending()
{
    AddReference();
    if (mPending.fetch_add(1, std::memory_order_acq_rel) == 0 && mParent != nullptr) {
        mParent->AddPending();
    }
}

void TaskGroup::RemovePending()
{
    if (mPending.fetch_sub(1, std::memory_order_acq_rel) == 1 && mParent != nullptr) {
        mParent->RemovePending();
    }
    Release();
}

void TaskGroup::LinkTo(TaskGroup* parent)
{
    mParent = parent;
    AddReference();
    TaskGroup* first = parent->mFirstChild.load(std::memory_order_relaxed);
    do {
        mNextSibling = first;
    } while (
        !parent->mFirstChild.compare_exchange_weak(first, this, std::memory_order_release, std::memory_order_relaxed));
}

}  // namespace zkf
