/*
 * Stress tests for the task queue, its groups and its sleeping worker, using real threads. Tasks
 * count their runs in atomics owned by the test, which then checks that the counts are exact once
 * threads are joined or waits have returned. Tasks built as managed are left to the task system
 * after posting, while the others are deleted by the test or live on its stack. Several tests have
 * no time limit, so a lost wake-up or a forgotten waiter shows up as a hang rather than a failed
 * check.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zkf/task/Task.h"
#include "zkf/task/TaskDirector.h"
#include "zkf/task/TaskGroup.h"
#include "zkf/task/TaskGroupScope.h"
#include "zkf/task/TaskManager.h"

namespace {

using zkf::Task;
using zkf::TaskDirector;
using zkf::TaskGroupScope;
using zkf::TaskManager;

// Counts its runs in a shared table and records the thread that ran it.
class CountingTask : public Task {
public:
    CountingTask(std::atomic<int>* runs, bool managed) : Task(managed), mRuns(runs) {}
    void Run() override
    {
        // Relaxed order is enough for a pure count; the tests read the totals after a join or a
        // wait.
        mRuns->fetch_add(1, std::memory_order_relaxed);
        // A plain field, so it may be read only once the running thread has been joined.
        mRunner = std::this_thread::get_id();
    }
    std::thread::id mRunner;

private:
    // Not owned: the counter has to outlive the task's run.
    std::atomic<int>* mRuns;
};

TEST(TaskQueueThreads, FourProducersFourConsumersLoseAndDuplicateNothing)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 5000;
    constexpr int kTotal = kProducers * kPerProducer;

    TaskManager manager;
    std::unique_ptr<std::atomic<int>[]> runs(new std::atomic<int>[kTotal]);
    for (int i = 0; i < kTotal; ++i) {
        runs[i].store(0);
    }
    std::atomic<int> consumed{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // Each task has its own slot, so a loss shows as 0 and a duplicate as 2. Producer
                // 3 with i = 4999 uses slot 3 * 5000 + 4999 = 19999, the last one.
                manager.PushTask(new CountingTask(&runs[p * kPerProducer + i], true), false);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            // Consumers stop on the total and not on an empty queue, since the queue can be empty
            // for a moment while producers are still pushing.
            while (consumed.load() < kTotal) {
                if (manager.RunOneTask()) {
                    consumed.fetch_add(1);
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(consumed.load(), kTotal);
    EXPECT_EQ(manager.GetSize(), 0);
    EXPECT_EQ(manager.PopTask(), nullptr);
    int wrong = 0;
    for (int i = 0; i < kTotal; ++i) {
        // The comparison adds 1 for each slot that did not run exactly once, giving one check
        // instead of 20000.
        wrong += runs[i].load() != 1;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(TaskQueueThreads, TasksRunOnTheThreadThatPumpsTheQueue)
{
    TaskManager manager;
    std::atomic<int> runs{0};
    std::vector<CountingTask*> tasks;
    for (int i = 0; i < 8; ++i) {
        tasks.push_back(new CountingTask(&runs, false));
        manager.PostTask(tasks.back(), false);
    }
    std::thread::id pumper;
    std::thread worker([&] {
        pumper = std::this_thread::get_id();
        // All eight tasks are queued before this thread starts, so the first false means the queue
        // is drained.
        while (manager.RunOneTask()) {}
    });
    worker.join();
    EXPECT_EQ(runs.load(), 8);
    for (CountingTask* task : tasks) {
        EXPECT_TRUE(task->IsDone());
        EXPECT_EQ(task->mRunner, pumper);
        delete task;
    }
}

TEST(TaskQueueThreads, EveryWaiterOfATaskIsReleased)
{
    constexpr int kWaiters = 3;
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> runs{0};
        CountingTask* task = new CountingTask(&runs, false);
        std::atomic<int> arrived{0};
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int w = 0; w < kWaiters; ++w) {
            waiters.emplace_back([&] {
                // Counted before the wait begins, so an arrived waiter may still be on its way
                // into Wait when the task is executed.
                arrived.fetch_add(1);
                if (task->Wait(0)) {
                    released.fetch_add(1);
                }
            });
        }
        // Execute while the waiters arm, sleep or have not started waiting:
        // with no time limit, every one of them must come back.
        while (arrived.load() < (round % 2 == 0 ? kWaiters : 1)) {
            std::this_thread::yield();
        }
        Task::Execute(task);
        for (std::thread& t : waiters) {
            t.join();
        }
        EXPECT_EQ(released.load(), kWaiters);
        EXPECT_EQ(runs.load(), 1);
        // Safe only after the joins, because each waiter still uses the task inside Wait.
        delete task;
    }
}

TEST(TaskQueueThreads, WaiterMayDeleteTheTaskAsSoonAsItIsReleased)
{
    // The completing thread must be done with the task before the waiter
    // returns (the address and thread sanitizers watch the delete).
    TaskManager manager;
    for (int round = 0; round < 500; ++round) {
        std::atomic<int> runs{0};
        CountingTask* task = new CountingTask(&runs, false);
        manager.PushTask(task, false);
        std::thread pump([&] {
            while (!manager.RunOneTask()) {
                std::this_thread::yield();
            }
        });
        EXPECT_TRUE(task->Wait(0));
        // Deleted before the pump thread is joined, which is the overlap this test is after;
        // joining first would hide it.
        delete task;
        pump.join();
    }
}

TEST(TaskQueueThreads, GroupIsWaitedOnByMoreThanOneWaiter)
{
    TaskManager manager;
    constexpr int kTasks = 400;
    std::atomic<int> runs{0};
    TaskGroupScope scope;
    TaskGroupScope child;
    scope.Push();
    for (int i = 0; i < kTasks / 2; ++i) {
        manager.PostTask(new CountingTask(&runs, true), false);
    }
    // Pushed while the outer scope is still open, which makes this group a child: its 200 tasks
    // keep the outer one busy too.
    child.Push();
    for (int i = 0; i < kTasks / 2; ++i) {
        manager.PostTask(new CountingTask(&runs, true), false);
    }
    child.Pop();
    scope.Pop();
    // Nothing has pumped the queue yet, so all 400 tasks are still outstanding.
    EXPECT_TRUE(scope.IsBusy());

    std::vector<std::thread> waiters;
    std::atomic<int> sawBusyAfter{0};
    for (int w = 0; w < 3; ++w) {
        waiters.emplace_back([&] {
            // No other thread pumps this manager, so the waiters have to run the queued tasks
            // themselves while they wait.
            scope.WaitUntilDone(manager);
            // Done means every task of the group and its child has run.
            if (runs.load() != kTasks) {
                sawBusyAfter.fetch_add(1);
            }
        });
    }
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(sawBusyAfter.load(), 0);
    EXPECT_EQ(runs.load(), kTasks);
    EXPECT_FALSE(scope.IsBusy());
    EXPECT_FALSE(child.IsBusy());
}

TEST(TaskQueueThreads, TasksPostedFromTasksCountInTheirGroup)
{
    // A task that posts more work inside its group keeps the group busy
    // until the new work has run too.
    struct Spawner : Task {
        Spawner(TaskManager* manager, std::atomic<int>* runs, int depth)
            : Task(true), mManager(manager), mRuns(runs), mDepth(depth)
        {
        }
        void Run() override
        {
            mRuns->fetch_add(1);
            if (mDepth > 0) {
                // Posted from inside Run, before this task counts as finished, so the group cannot
                // fall idle between parent and children.
                mManager->PostTask(new Spawner(mManager, mRuns, mDepth - 1), false);
                mManager->PostTask(new Spawner(mManager, mRuns, mDepth - 1), false);
            }
        }
        TaskManager* mManager;
        std::atomic<int>* mRuns;
        int mDepth;
    };
    TaskManager manager;
    std::atomic<int> runs{0};
    TaskGroupScope scope;
    scope.Push();
    manager.PostTask(new Spawner(&manager, &runs, 6), false);
    // The scope is closed before this test starts pumping, so the tasks spawned later must be
    // counted in the group although its scope is no longer pushed.
    scope.Pop();
    std::vector<std::thread> helpers;
    for (int h = 0; h < 3; ++h) {
        helpers.emplace_back([&] { scope.WaitUntilDone(manager); });
    }
    scope.WaitUntilDone(manager);
    for (std::thread& t : helpers) {
        t.join();
    }
    // The root has depth 6 and each level doubles: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 127.
    EXPECT_EQ(runs.load(), 127);  // 2^7 - 1
}

TEST(TaskQueueThreads, DirectorSleepsUntilAPushWakesIt)
{
    TaskManager manager;
    TaskDirector director;
    director.AddManager(&manager);
    // The link is made in both directions here and undone in both directions at the end, while
    // both objects are still alive.
    manager.AddWorker(&director);
    EXPECT_EQ(manager.GetAwakeWorkerCount(), 1);

    std::atomic<int> runs{0};
    std::thread worker([&] {
        while (director.IsRunning()) {
            director.WaitForWork();
            // Drains the queue after each wake-up, so one wake-up is enough however many tasks
            // were pushed.
            while (manager.RunOneTask()) {}
        }
    });
    // One task at a time, each pushed while the worker is probably asleep
    // or about to sleep: a lost wake-up would hang here.
    constexpr int kRounds = 2000;
    for (int i = 0; i < kRounds; ++i) {
        // Lives on the stack, hence not managed. The Wait below must return before the task goes
        // out of scope.
        CountingTask task(&runs, false);
        manager.PostTask(&task, true);
        task.Wait(0);
    }
    // Has to wake a worker that is asleep in WaitForWork, or the join below would never return.
    director.Stop();
    worker.join();
    EXPECT_EQ(runs.load(), kRounds);
    // After Stop the call returns false instead of sleeping, so it cannot block the test thread.
    EXPECT_FALSE(director.WaitForWork());
    manager.RemoveWorker(&director);
    director.RemoveManager(&manager);
    EXPECT_EQ(manager.GetAwakeWorkerCount(), 0);
}

}  // namespace
