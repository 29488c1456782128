#pragma once

#include <cstdint>

namespace zkf {

class TaskGroup;
class TaskManager;

// Owns one task group and makes it the calling thread's current group
// between Push and Pop, so that tasks posted in between count in it. The
// group is made on the first Push; a scope may be pushed again later in the
// same context (under the same current group) and then reuses it.
class TaskGroupScope {
public:
    TaskGroupScope() = default;
    // Asserts that every Push was popped, then releases the group.
    ~TaskGroupScope();

    TaskGroupScope(const TaskGroupScope&) = delete;
    TaskGroupScope& operator=(const TaskGroupScope&) = delete;

    void Push();
    void Pop();

    // True while the group has tasks (or busy child groups) not yet executed.
    bool IsBusy() const;
    // Helps until the group is idle: pops and executes tasks of `manager`
    // (deleting managed ones), yielding when none is queued.
    void WaitUntilDone(TaskManager& manager) const;

    TaskGroup* GetGroup() const { return mGroup; }
    int32_t GetPushPopCounter() const { return m_PushPopCounter; }

private:
    TaskGroup* mGroup = nullptr;
    int32_t m_PushPopCounter = 0;
    // Bit n set: the Push that made the counter n + 1 was refused (wrong
    // context) and entered nothing, so its Pop must leave nothing.
    uint64_t mRefusedPushes = 0;
};

}  // namespace zkf
