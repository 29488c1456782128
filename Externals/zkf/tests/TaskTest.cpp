/*
 * Tests the task queue, the life of a task and the grouping of tasks, mostly on one thread so that
 * the order of execution is fixed. Tasks are pushed or posted to a local manager and then popped
 * or run by hand, with a shared log and a destruction counter recording what happened. Ownership
 * depends on the managed flag: the executor deletes managed tasks, while the test deletes the
 * others. Group tests push scopes around the posts and watch the current group and the count of
 * live groups. Misuse is observed through an assertion recorder that has to exist before the
 * faulty call.
 */
#include "zkf/task/Task.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralTypedAllocator.h"
#include "zkf/task/TaskGroup.h"
#include "zkf/task/TaskGroupScope.h"
#include "zkf/task/TaskManager.h"
#include "zktest/AssertRecorder.h"

namespace {

using zkf::Task;
using zkf::TaskGroup;
using zkf::TaskGroupScope;
using zkf::TaskManager;

using AssertCapture = zktest::AssertRecorder;

// Appends its number to a log when run; counts its own destruction.
class LoggingTask : public Task {
public:
    LoggingTask(int number, std::vector<int>* log, int* destroyed = nullptr, bool managed = false)
        : Task(managed), mNumber(number), mLog(log), mDestroyed(destroyed)
    {
    }
    ~LoggingTask() override
    {
        if (mDestroyed != nullptr) {
            ++*mDestroyed;
        }
    }
    void Run() override
    {
        if (mLog != nullptr) {
            mLog->push_back(mNumber);
        }
    }

private:
    int mNumber;
    std::vector<int>* mLog;
    int* mDestroyed;
};

// Also runs tasks that are added while it works, since it stops only when nothing is left to run.
void Drain(TaskManager& manager)
{
    while (manager.RunOneTask()) {}
}

TEST(TaskManager, OneThreadGetsTasksBackInPushOrder)
{
    TaskManager manager;
    std::vector<Task*> tasks;
    // Twenty tasks are more than the sixteen lanes, so the last four share a lane with earlier
    // ones.
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(new LoggingTask(i, nullptr));
        manager.PushTask(tasks.back(), false);
    }
    EXPECT_EQ(manager.GetSize(), 20);
    for (int i = 0; i < 20; ++i) {
        Task* task = manager.PopTask();
        ASSERT_EQ(task, tasks[i]);
        // The task was popped but not run and is unmanaged, so nobody else deletes it.
        delete task;
    }
    EXPECT_EQ(manager.PopTask(), nullptr);
    EXPECT_EQ(manager.GetSize(), 0);
}

// The n-th pop goes to the lane of the n-th push and each lane is first-in
// first-out, so operations that do not overlap in time see one queue in push
// order, however pushes and pops interleave, across the wrap of the lanes and
// whichever thread pushed.
TEST(TaskManager, NonOverlappingPushesAndPopsKeepPushOrder)
{
    struct Case {
        const char* name;
        // Tasks pushed before each round of pops, and pops per round.
        int pushes;
        int pops;
        int rounds;
    };
    // The figures are chosen around the sixteen lanes: 16 fills each once, and 17 puts a second
    // task into the first. With 3 pushes and 1 pop over 30 rounds the queue grows by 2 a round, so
    // 60 of 90 tasks are still queued at the end.
    const Case cases[] = {
        {"one lane-round at a time", 16, 16, 3}, {"wrapping past the lanes", 17, 17, 2},
        {"queue grows between pops", 3, 1, 30},  {"queue of one", 1, 1, 40},
        {"many laps queued", 50, 10, 5},
    };
    for (const Case& c : cases) {
        TaskManager manager;
        std::vector<Task*> pushed;
        std::vector<Task*> popped;
        for (int round = 0; round < c.rounds; ++round) {
            for (int i = 0; i < c.pushes; ++i) {
                pushed.push_back(new LoggingTask(static_cast<int>(pushed.size()), nullptr));
                manager.PushTask(pushed.back(), false);
            }
            for (int i = 0; i < c.pops; ++i) {
                popped.push_back(manager.PopTask());
            }
        }
        // Takes out what the rounds left behind, so the comparison covers all the tasks and the
        // manager is empty when destroyed.
        while (Task* task = manager.PopTask()) {
            popped.push_back(task);
        }
        // The comparison is by address, so deletion waits until after it; a task freed earlier
        // could lend its address to a later one and hide a wrong order.
        EXPECT_EQ(popped, pushed) << c.name;
        for (Task* task : pushed) {
            delete task;
        }
    }

    // Pushes made one thread after another come out in that order, whatever
    // thread pops them.
    TaskManager manager;
    std::vector<Task*> pushed;
    for (int thread = 0; thread < 3; ++thread) {
        std::thread pusher([&] {
            for (int i = 0; i < 7; ++i) {
                pushed.push_back(new LoggingTask(static_cast<int>(pushed.size()), nullptr));
                manager.PushTask(pushed.back(), false);
            }
        });
        // Joining inside the loop keeps the pushing threads from overlapping, which the order
        // guarantee needs and which also lets them share the vector without a lock.
        pusher.join();
    }
    std::vector<Task*> popped;
    std::thread popper([&] {
        // Ten of the 21 tasks leave through this thread and the other eleven through the main one,
        // so the order must hold across both.
        for (int i = 0; i < 10; ++i) {
            popped.push_back(manager.PopTask());
        }
    });
    popper.join();
    while (Task* task = manager.PopTask()) {
        popped.push_back(task);
    }
    EXPECT_EQ(popped, pushed);
    for (Task* task : pushed) {
        delete task;
    }
}

TEST(TaskManager, EmptyAndStoppingManagersGiveNothing)
{
    TaskManager manager;
    EXPECT_EQ(manager.PopTask(), nullptr);
    EXPECT_FALSE(manager.HasWork());

    std::vector<int> log;
    manager.PushTask(new LoggingTask(1, &log, nullptr, true), false);
    // Stopping hides the queued work but does not drop it: the size stays 1, and the task runs
    // once stopping is cleared. Leaving it queued would trip the check in the manager's
    // destructor.
    manager.SetStopping(true);
    EXPECT_EQ(manager.PopTask(), nullptr);
    EXPECT_FALSE(manager.HasWork());
    EXPECT_EQ(manager.GetSize(), 1);

    manager.SetStopping(false);
    EXPECT_TRUE(manager.RunOneTask());
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(TaskManager, ManagedTasksAreDeletedByTheirExecutor)
{
    TaskManager manager;
    std::vector<int> log;
    int destroyed = 0;
    for (int i = 0; i < 3; ++i) {
        manager.PostTask(new LoggingTask(i, &log, &destroyed, true), false);
    }
    Drain(manager);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(destroyed, 3);
}

TEST(TaskManager, SynchronousManagerRunsPostedTasksAtOnce)
{
    TaskManager manager;
    manager.SetSynchronous(true);
    std::vector<int> log;
    int destroyed = 0;
    // Nothing is queued: the task has run and been deleted by the time PostTask returns, so a
    // managed task must not be touched after posting.
    manager.PostTask(new LoggingTask(7, &log, &destroyed, true));
    EXPECT_EQ(log, std::vector<int>{7});
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager.GetSize(), 0);
}

TEST(TaskManager, DestroyingAManagerWithQueuedTasksIsReported)
{
    AssertCapture capture;
    Task* task = new LoggingTask(0, nullptr);
    {
        TaskManager manager;
        manager.PushTask(task, false);
    }
    // The text is the asserted expression itself, so changing that expression means changing this
    // string too.
    EXPECT_TRUE(capture.Saw("m_ConcurrentTasksQueue.Size() == 0"));
    delete task;  // queued tasks are not the manager's to delete
}

TEST(Task, RunsItsOwnedRunnable)
{
    struct Counter : zkf::Runnable {
        explicit Counter(int& runs) : mRuns(runs) {}
        void Run() override { ++mRuns; }
        int& mRuns;
    };
    int runs = 0;
    // Unmanaged, so that IsDone can still be read after the run. The runnable belongs to the task,
    // and the test deletes the task alone.
    Task* task = new Task(zkf::EphemeralNew<Counter>(runs), false);
    Task::Execute(task);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(task->IsDone());
    delete task;

    AssertCapture capture;
    // A task without a runnable, and with Run not overridden, has nothing to execute and is
    // reported.
    Task empty;
    Task::Execute(&empty);
    EXPECT_TRUE(capture.Saw("m_Runnable"));
}

TEST(Task, WaitAfterCompletionReturnsAtOnceWithoutArming)
{
    LoggingTask task(0, nullptr);
    EXPECT_FALSE(task.IsDone());
    EXPECT_EQ(task.GetState(), Task::STATE_IDLE);
    Task::Execute(&task);
    EXPECT_EQ(task.GetState(), Task::STATE_DONE);
    // A finished task satisfies any timeout, even 0, and the state stays done; going back to armed
    // would lose the completion.
    EXPECT_TRUE(task.Wait(0));
    EXPECT_TRUE(task.Wait(5));
    EXPECT_EQ(task.GetState(), Task::STATE_DONE);
}

TEST(Task, TimedWaitOnAnUnrunTaskFails)
{
    LoggingTask task(0, nullptr);
    // Nobody runs the task, so the wait has to time out. It leaves the task armed, and there is no
    // way back to idle in this sequence.
    EXPECT_FALSE(task.Wait(1));
    EXPECT_EQ(task.GetState(), Task::STATE_ARMED);
    // The armed task still completes and releases later waiters.
    Task::Execute(&task);
    EXPECT_TRUE(task.Wait(0));
    EXPECT_TRUE(task.IsDone());
}

TEST(Task, WaitingOnAManagedTaskIsReported)
{
    AssertCapture capture;
    // Task::Execute does not delete a managed task, otherwise this stack object would be destroyed
    // twice. Waiting is reported because a managed task may already be gone once it has run.
    LoggingTask task(0, nullptr, nullptr, true);
    Task::Execute(&task);
    EXPECT_TRUE(task.Wait(0));
    EXPECT_TRUE(capture.Saw("!IsManaged()"));
}

TEST(TaskGroup, GroupWithAChildStaysBusyUntilAllThreeTasksRan)
{
    TaskManager manager;
    std::vector<int> log;
    TaskGroupScope outer;
    TaskGroupScope inner;
    outer.Push();
    // The task joins the group that is current when it is posted, so tasks 1 and 3 belong to the
    // outer group and task 2 to the inner one.
    manager.PostTask(new LoggingTask(1, &log, nullptr, true), false);
    inner.Push();
    manager.PostTask(new LoggingTask(2, &log, nullptr, true), false);
    inner.Pop();
    manager.PostTask(new LoggingTask(3, &log, nullptr, true), false);
    outer.Pop();
    EXPECT_EQ(TaskGroup::GetCurrentGroup(), nullptr);
    // Pushing one scope inside another is what links the groups, and the link remains after both
    // pops.
    EXPECT_EQ(inner.GetGroup()->GetParent(), outer.GetGroup());
    EXPECT_EQ(outer.GetGroup()->GetFirstChild(), inner.GetGroup());

    // Pops follow push order on one thread: 1, 2 (the child's), then 3.
    for (int ran = 0; ran < 3; ++ran) {
        EXPECT_TRUE(outer.IsBusy()) << ran;
        // The inner group is busy until task 2 has run, so for ran = 0 and 1. The outer one also
        // waits for its child and for task 3, and is free only after all three.
        EXPECT_EQ(inner.IsBusy(), ran < 2) << ran;
        ASSERT_TRUE(manager.RunOneTask());
    }
    EXPECT_FALSE(outer.IsBusy());
    EXPECT_FALSE(inner.IsBusy());
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST(TaskGroup, TasksRunInsideTheirGroup)
{
    struct Probe : Task {
        void Run() override { seen = TaskGroup::GetCurrentGroup(); }
        TaskGroup* seen = nullptr;
    };
    TaskManager manager;
    TaskGroupScope scope;
    Probe* probe = new Probe;
    scope.Push();
    manager.PostTask(probe, false);
    scope.Pop();
    // The scope is already popped, so the group seen in Run comes from the task itself. Afterwards
    // the task has left its group and the thread is back outside any group.
    ASSERT_TRUE(manager.RunOneTask());
    EXPECT_EQ(probe->seen, scope.GetGroup());
    EXPECT_EQ(probe->GetGroup(), nullptr);
    EXPECT_EQ(TaskGroup::GetCurrentGroup(), nullptr);
    delete probe;
}

TEST(TaskGroup, ScopesWithoutTasksLeaveNoGroupBehind)
{
    // The live count covers the whole process, so the group tests compare it with its value at the
    // start instead of with 0.
    const int32_t before = TaskGroup::GetLiveCount();
    {
        TaskGroupScope scope;
        scope.Push();
        EXPECT_EQ(TaskGroup::GetLiveCount(), before + 1);
        scope.Pop();
    }
    EXPECT_EQ(TaskGroup::GetLiveCount(), before);
    {
        // The parent links to the child's group, so this also shows that the link does not keep
        // either group alive once both scopes are gone.
        TaskGroupScope parent;
        TaskGroupScope child;
        parent.Push();
        child.Push();
        child.Pop();
        parent.Pop();
    }
    EXPECT_EQ(TaskGroup::GetLiveCount(), before);
}

TEST(TaskGroup, GroupOutlivesItsScopeWhileTasksArePending)
{
    const int32_t before = TaskGroup::GetLiveCount();
    TaskManager manager;
    std::vector<int> log;
    {
        TaskGroupScope scope;
        scope.Push();
        manager.PostTask(new LoggingTask(1, &log, nullptr, true), false);
        scope.Pop();
    }
    // The scope is gone, but the pending task still holds the group; running the task releases it.
    EXPECT_EQ(TaskGroup::GetLiveCount(), before + 1);
    Drain(manager);
    EXPECT_EQ(TaskGroup::GetLiveCount(), before);
}

TEST(TaskGroup, RepushInTheSameContextReusesTheGroupAndLinksOnce)
{
    const int32_t before = TaskGroup::GetLiveCount();
    AssertCapture capture;
    {
        TaskGroupScope parent;
        TaskGroupScope child;
        parent.Push();
        // Three rounds must end with the same single child. A second link would show as another
        // sibling, a reference count above 2 or a reported assertion.
        for (int round = 0; round < 3; ++round) {
            child.Push();
            child.Pop();
        }
        parent.Pop();
        EXPECT_EQ(parent.GetGroup()->GetFirstChild(), child.GetGroup());
        EXPECT_EQ(child.GetGroup()->GetNextSibling(), nullptr);
        // The scope's reference and the parent's link.
        EXPECT_EQ(child.GetGroup()->GetReferenceCount(), 2);
    }
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(TaskGroup::GetLiveCount(), before);
}

TEST(TaskGroup, MisusedScopesAreReportedAndLeaveTheCurrentGroupAlone)
{
    const int32_t before = TaskGroup::GetLiveCount();
    {
        AssertCapture capture;
        TaskGroupScope scope;
        scope.Push();
        scope.Push();  // inside itself: refused
        EXPECT_TRUE(capture.Saw("pushed more than one time"));
        EXPECT_EQ(TaskGroup::GetCurrentGroup(), scope.GetGroup());
        // A refused push still counts and needs its own Pop; the group remains current until the
        // second one.
        scope.Pop();  // pops the refused push
        EXPECT_EQ(TaskGroup::GetCurrentGroup(), scope.GetGroup());
        scope.Pop();
        EXPECT_EQ(TaskGroup::GetCurrentGroup(), nullptr);
        EXPECT_EQ(capture.messages.size(), 1u);
    }
    {
        AssertCapture capture;
        TaskGroupScope first;
        TaskGroupScope second;
        first.Push();
        second.Push();
        // The wrong Pop is reported and changes nothing, so the active group stays current and
        // second.Pop later returns to the first group as usual.
        first.Pop();  // not the active one
        EXPECT_TRUE(capture.Saw("not the active one"));
        EXPECT_EQ(TaskGroup::GetCurrentGroup(), second.GetGroup());
        second.Pop();
        EXPECT_EQ(TaskGroup::GetCurrentGroup(), first.GetGroup());
        // The misused Pop left the thread in the first group; leave it by hand.
        TaskGroup::SetCurrentGroup(nullptr)->Release();
    }
    // Equal counts show that the release by hand gave back the reference which the refused Pop had
    // left in place.
    EXPECT_EQ(TaskGroup::GetLiveCount(), before);
}

}  // namespace
