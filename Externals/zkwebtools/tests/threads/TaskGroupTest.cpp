/*
 * Tests how queued tasks reach worker threads, first through a task group or its worker pool
 * alone, then through a whole core under load. In the group and pool tests the test thread drives
 * everything by calling Update with an elapsed time, so limits and delays are checked without
 * sleeping. LoopGate stops workers before their loop to make refusals repeatable, and Recorder
 * collects what ran under a lock, since tasks run on worker threads. The last test leaves the
 * updates to the core's own thread while sixteen others queue and withdraw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoreTestObject.h"
#include "TaskGroup.h"
#include "WebToolsCore.h"
#include "Worker.h"
#include "WorkerPool.h"
#include "zkwebtools/Handle.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/WebTools.h"

namespace {

using zkwebtools::TaskGroup;
using zkwebtools::TaskGroupSettings;
using zkwebtools::Worker;
using zkwebtools::WorkerPool;

// One worker from the start and never a second, so tasks run one after another and the recorded
// order is the order they were handed out.
constexpr TaskGroupSettings kOneWorker{1, 1, 2, 0, 1000};

// Spins without a time limit: a condition that never comes true hangs the test instead of failing
// it.
template <typename Done>
void WaitUntil(Done done)
{
    while (!done()) {
        std::this_thread::yield();
    }
}

// The count must match exactly, so the wait also goes on while more workers than `count` are idle.
void WaitIdle(WorkerPool& pool, size_t count)
{
    WaitUntil([&] {
        size_t idle = 0;
        for (const auto& worker : pool.GetWorkers()) {
            idle += worker->GetState() == Worker::kIdle ? 1 : 0;
        }
        return idle == count;
    });
}

// Holds workers before their loop while closed; a refusing gate ends them
// there, as threads that never reach their loop.
struct LoopGate {
    static std::atomic<int>& Mode()  // 0 open, 1 held, 2 refuse
    {
        static std::atomic<int> mode{0};
        return mode;
    }
    static bool Hook(Worker* /*worker*/)
    {
        // A held worker spins here until the mode changes. The mode is then read again: 0 lets it
        // into its loop, 2 turns it away.
        while (Mode().load() == 1) {
            std::this_thread::yield();
        }
        return Mode().load() == 0;
    }
    explicit LoopGate(int mode)
    {
        // The mode is set before the hook is installed, so no worker can enter the hook and find
        // the previous mode.
        Mode() = mode;
        Worker::SetLoopHook(&LoopGate::Hook);
    }
    ~LoopGate()
    {
        // Opening the gate is what frees workers spinning in Hook; removing the hook alone would
        // leave them there, as they have already entered it.
        Mode() = 0;
        Worker::SetLoopHook(nullptr);
    }
};

// Tasks append from worker threads while the test polls Size, so both take the mutex. `order` is
// read without it only once the expected tasks are in.
struct Recorder {
    std::mutex mutex;
    std::vector<int32_t> order;

    static void Run(void* self, int32_t argument)
    {
        Recorder& recorder = *static_cast<Recorder*>(self);
        const std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.order.push_back(argument);
    }
    size_t Size()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return order.size();
    }
};

TEST(TaskGroupTest, HandsOutByPriorityThenArrival)
{
    TaskGroup group;
    ASSERT_EQ(group.Configure(kOneWorker), zkwebtools::kResultOk);
    Recorder recorder;
    // All four are queued before the first Update. Arguments 1 and 2 share priority 5 and keep
    // their arrival order, then comes 3 with priority 1 and last 0 with priority 0, giving 1, 2,
    // 3, 0.
    const int32_t priorities[] = {0, 5, 5, 1};
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t identifier = 0;
        ASSERT_EQ(group.Enqueue(&identifier, &Recorder::Run, &recorder, i, priorities[i]), zkwebtools::kResultOk);
        EXPECT_EQ(identifier, static_cast<uint32_t>(i + 1));
    }
    while (recorder.Size() < 4) {
        // Repeated because the only worker may still be busy with the previous task when an update
        // comes.
        EXPECT_EQ(group.Update(1), zkwebtools::kResultOk);
        std::this_thread::yield();
    }
    EXPECT_EQ(recorder.order, (std::vector<int32_t>{1, 2, 3, 0}));
}

TEST(TaskGroupTest, QueueAndConfigurationAnswers)
{
    struct Case {
        const char* what;
        TaskGroupSettings settings;
        int32_t configure;
        int32_t enqueue;
        int32_t withdrawQueued;
        int32_t withdrawUnknown;
        int32_t update;
    };
    const Case cases[] = {
        {"configured",
         {0, 3, 2, 0, 1000},
         zkwebtools::kResultOk,
         zkwebtools::kResultOk,
         zkwebtools::kResultOk,
         zkwebtools::kResultTaskNotFound,
         zkwebtools::kResultOk},
        {"no workers allowed",
         {0, 0, 2, 0, 1000},
         zkwebtools::kResultBadWorkerConfiguration,
         zkwebtools::kResultNotRunning,
         zkwebtools::kResultNotRunning,
         zkwebtools::kResultNotRunning,
         zkwebtools::kResultNotRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskGroup group;
        EXPECT_EQ(group.Configure(c.settings), c.configure);
        uint32_t first = 0;
        uint32_t second = 0;
        // Recorder::Run would dereference this null object, so both tasks must be withdrawn before
        // the Update below.
        EXPECT_EQ(group.Enqueue(&first, &Recorder::Run, nullptr, 0, 0), c.enqueue);
        EXPECT_EQ(group.Enqueue(&second, &Recorder::Run, nullptr, 0, 0), c.enqueue);
        EXPECT_EQ(group.Contains(first), c.enqueue == zkwebtools::kResultOk);
        EXPECT_EQ(group.Withdraw(first), c.withdrawQueued);
        EXPECT_FALSE(group.Contains(first));
        EXPECT_EQ(group.Withdraw(first), c.withdrawUnknown);
        EXPECT_EQ(group.Withdraw(999), c.withdrawUnknown);
        // The null identifier is reported only by a configured group; an unconfigured one gives
        // its not-running answer first.
        EXPECT_EQ(group.Enqueue(nullptr, &Recorder::Run, nullptr, 0, 0),
                  c.enqueue == zkwebtools::kResultOk ? zkwebtools::kResultInvalidArgument : c.enqueue);
        EXPECT_EQ(group.Withdraw(second), c.withdrawQueued);
        EXPECT_EQ(group.Update(1), c.update);
        // The queue is empty again by the time of the Update and the settings ask for no initial
        // workers, so none is started.
        EXPECT_FALSE(group.HasStartedWorker());
    }
}

TEST(TaskGroupTest, WorkersAreNamedInOrder)
{
    WorkerPool pool;
    ASSERT_EQ(pool.Configure({2, 3, 2, 0, 1000}), zkwebtools::kResultOk);
    ASSERT_EQ(pool.GetWorkerCount(), 2u);
    EXPECT_STREQ(pool.GetWorkers().front()->GetName(), "Worker Thread[0]");
    EXPECT_STREQ(pool.GetWorkers().back()->GetName(), "Worker Thread[1]");
}

TEST(TaskGroupTest, TaskRefusedByUnstartedWorkerRunsLater)
{
    TaskGroup group;
    ASSERT_EQ(group.Configure({0, 3, 2, 0, 1000}), zkwebtools::kResultOk);
    Recorder recorder;
    {
        LoopGate gate(1);
        uint32_t identifier = 0;
        ASSERT_EQ(group.Enqueue(&identifier, &Recorder::Run, &recorder, 7, 0), zkwebtools::kResultOk);
        ASSERT_EQ(group.Update(1), zkwebtools::kResultOk);
        // The update made a worker for the task, but the gate holds it before its loop. It
        // refuses, and the task must stay queued instead of being lost.
        EXPECT_EQ(group.GetWorkerCount(), 1u);
        EXPECT_TRUE(group.Contains(identifier));
        EXPECT_EQ(group.GetQueueLength(), 1u);
    }
    // Once in its loop the same worker takes the task at a later update.
    WaitUntil([&] { return group.CountWorkers(Worker::kIdle) == 1; });
    while (recorder.Size() == 0) {
        ASSERT_EQ(group.Update(1), zkwebtools::kResultOk);
        std::this_thread::yield();
    }
    EXPECT_EQ(recorder.order, std::vector<int32_t>{7});
    // Still one: the retries reused the first worker and did not add another.
    EXPECT_EQ(group.GetWorkerCount(), 1u);
}

TEST(TaskGroupTest, IdleWorkersAreTrimmed)
{
    struct Case {
        uint32_t delayMs;
        uint64_t elapsedMs;
        size_t workers;
        std::vector<size_t> countsAfterUpdates;
    };
    // Without a delay all three workers go at the second update. With a delay of 1000 ms and steps
    // of 500 ms, one goes at each of the third, sixth and ninth updates.
    const Case cases[] = {
        {0, 10, 3, {3, 0}},
        {1000, 500, 3, {3, 3, 2, 2, 2, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayMs);
        WorkerPool pool;
        ASSERT_EQ(pool.Configure({0, 3, 2, c.delayMs, 1000}), zkwebtools::kResultOk);
        for (size_t i = 0; i < c.workers; ++i) {
            ASSERT_EQ(pool.AddWorker(), zkwebtools::kResultOk);
        }
        // Updates start only when all workers are idle, so the counts do not depend on how fast
        // the threads start.
        WaitIdle(pool, c.workers);
        std::vector<size_t> counts;
        for (size_t i = 0; i < c.countsAfterUpdates.size(); ++i) {
            pool.Update(c.elapsedMs, true);
            counts.push_back(pool.GetWorkerCount());
        }
        EXPECT_EQ(counts, c.countsAfterUpdates);
    }
}

TEST(TaskGroupTest, WorkerThatNeverStartsIsRemoved)
{
    WorkerPool pool;
    ASSERT_EQ(pool.Configure({0, 3, 2, 0, 1000}), zkwebtools::kResultOk);
    {
        LoopGate gate(2);
        ASSERT_EQ(pool.AddWorker(), zkwebtools::kResultOk);
    }
    // 600 + 400 reaches the configured 1000 ms exactly and the worker is still kept; one more
    // millisecond, 1001 in all, removes it.
    const struct {
        uint64_t elapsedMs;
        size_t workers;
    } steps[] = {{600, 1}, {400, 1}, {1, 0}};
    for (const auto& step : steps) {
        pool.Update(step.elapsedMs, false);
        EXPECT_EQ(pool.GetWorkerCount(), step.workers);
    }
}

TEST(TaskGroupTest, RoomForWorkers)
{
    struct Case {
        const char* what;
        uint32_t maxWorkers;
        int32_t assignBeyondThree;
    };
    const Case cases[] = {
        {"bounded", 3, zkwebtools::kResultCannotProceed},
        // The streaming group's pool: never short of room.
        {"unlimited", TaskGroupSettings::kUnlimited, zkwebtools::kResultInvalidState},
    };
    Recorder recorder;
    const zkwebtools::Task task{&Recorder::Run, &recorder, 0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerPool pool;
        ASSERT_EQ(pool.Configure({0, c.maxWorkers, 2, 0, 1000}), zkwebtools::kResultOk);
        // Declared after the pool, so it is destroyed first and held workers are let go before the
        // pool is, even if the test leaves early.
        LoopGate gate(1);
        for (int i = 0; i < 3; ++i) {
            // A worker held before its loop refuses.
            EXPECT_EQ(pool.Assign(task), zkwebtools::kResultInvalidState);
        }
        // Each refused Assign still left a worker in the pool, so the bounded pool has 3 - 3 = 0
        // places and the fourth call cannot proceed. The unlimited pool makes a fourth worker,
        // which refuses as well.
        EXPECT_EQ(pool.Available(), c.maxWorkers - 3);
        EXPECT_EQ(pool.Assign(task), c.assignBeyondThree);
        LoopGate::Mode() = 0;
    }
    EXPECT_EQ(recorder.Size(), 0u);
}

// Many threads make and drop handles and queue and withdraw tasks while the
// core thread updates every millisecond.
TEST(CoreThreadsTest, HandlesAndTasksFromManyThreads)
{
    zkwebtools::CreationSettings settings;
    settings.threadSleepMs = 1;
    zkwebtools::WebTools tools;
    ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
    zkwebtools::WebToolsCore& core = *tools.GetCore();
    TaskGroup* group = core.FindTaskGroup(zkwebtools::WebToolsCore::kDefaultTaskGroupName);
    ASSERT_NE(group, nullptr);

    std::atomic<int> ran{0};
    std::atomic<int> failures{0};
    // Captures nothing, so it converts to a plain function pointer; the counter travels as the
    // task's object instead.
    const auto count = [](void* counter, int32_t) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); };
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                zkwebtools::Handle handle;
                const auto kind =
                    (i + t) % 2 == 0 ? zkwebtools::WebToolsCore::kConnection : zkwebtools::WebToolsCore::kRequest;
                if (!core.CreateObject(kind, std::make_unique<zkwebtools::test::CoreTestObject>(), &handle)) {
                    failures.fetch_add(1);
                }
                zkwebtools::Handle copy = handle;
                copy.Release();
                uint32_t identifier = 0;
                if (group->Enqueue(&identifier, count, &ran, 0, i % 3) != zkwebtools::kResultOk) {
                    failures.fetch_add(1);
                }
                if (i % 2 == 0) {
                    const int32_t withdrawn = group->Withdraw(identifier);
                    // Not found is a fair answer here: the core thread may have handed the task
                    // out before the withdrawal.
                    if (withdrawn != zkwebtools::kResultOk && withdrawn != zkwebtools::kResultTaskNotFound) {
                        failures.fetch_add(1);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // Each thread withdraws only on even passes, so its 50 odd ones must run: at least 16 * 50 =
    // 800. An empty queue alone is not enough, since a task handed out may not have run yet.
    WaitUntil([&] { return group->GetQueueLength() == 0 && ran.load() >= 16 * 50; });
    // Called while `ran` still exists: it is declared after `tools`, so it would be destroyed
    // first, and the tasks hold its address.
    EXPECT_EQ(tools.Terminate(), zkwebtools::kResultOk);
    // 1600 is reached only if every withdrawal comes too late; more would mean a task ran twice.
    EXPECT_LE(ran.load(), 16 * 100);
}

}  // namespace
