#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zkf {

class TaskGroupScope;

// Counts the tasks made while it was a thread's current group, so that
// their creator can wait for all of them at once. Groups nest: a group
// pushed while another is current becomes its child, and a parent stays busy
// while any child has pending work. Reference counted; records live in
// ephemeral memory.
class TaskGroup {
public:
    explicit TaskGroup(TaskGroupScope* tag);
    ~TaskGroup();

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // The calling thread's current group (null at thread start).
    static TaskGroup* GetCurrentGroup();
    // Returns the previous current group of the calling thread.
    static TaskGroup* SetCurrentGroup(TaskGroup* group);
    // Counts a new task in the current group and returns that group (null
    // when the thread has none). The task must report TaskDone once run.
    static TaskGroup* AddTaskToCurrentGroup();
    static void TaskDone(TaskGroup* group);

    void AddReference();
    // Destroys the group when this was the last reference.
    void Release();
    void AddPending();
    void RemovePending();

    bool IsBusy() const { return mPending.load(std::memory_order_acquire) != 0; }
    int32_t GetPending() const { return mPending.load(std::memory_order_acquire); }
    int32_t GetReferenceCount() const { return m_ReferenceCounter.load(std::memory_order_acquire); }
    TaskGroupScope* GetTag() const { return mTag; }
    TaskGroup* GetParent() const { return mParent; }
    TaskGroup* GetFirstChild() const { return mFirstChild.load(std::memory_order_acquire); }
    TaskGroup* GetNextSibling() const { return mNextSibling; }

    // Makes this group the first child of `parent` and takes a reference for
    // the link. Only the thread that pushes this group changes its own links;
    // the parent's list head is atomic because tasks of one group running on
    // several threads may each push a scope under it.
    void LinkTo(TaskGroup* parent);

    // Groups alive in the process (test and leak checks).
    static int32_t GetLiveCount();

    // Null when no memory could be had (the new-expression then yields null).
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* pointer);

private:
    TaskGroupScope* mTag;
    std::atomic<int32_t> m_ReferenceCounter{0};
    std::atomic<int32_t> mPending{0};
    TaskGroup* mParent = nullptr;
    std::atomic<TaskGroup*> mFirstChild{nullptr};
    TaskGroup* mNextSibling = nullptr;
};

}  // namespace zkf
