/*
 * Four producers push counting tasks into the background queue while the main thread drains it
 * through a device task pump. The run counter links the two sides: the main thread pumps until it
 * reaches the number pushed, then joins the producers and checks that every thread was given the
 * same queue.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tessel/CDeviceTaskPump.h"
#include "tessel/EngineTaskManagers.h"
#include "zkf/core/Thread.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace {

// Holds the counter by reference, so the counter has to outlive every queued task.
class CountingTask : public zkf::Task {
public:
    explicit CountingTask(std::atomic<int>& runs) : zkf::Task(true), mRuns(runs) {}
    void Run() override { mRuns.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<int>& mRuns;
};

TEST(EngineTaskThreadsTest, TasksPushedFromAnyThreadRunInThePump)
{
    constexpr int kThreads = 4;
    constexpr int kTasksEach = 200;
    std::atomic<int> runs{0};
    std::atomic<zkf::TaskManager*> seen[kThreads] = {};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            // Every thread asks for the queue at once: all get the same one.
            zkf::TaskManager& queue = tessel::getEngineTaskManager(tessel::EETK_BACKGROUND);
            seen[t].store(&queue);
            for (int i = 0; i < kTasksEach; ++i) {
                queue.PushTask(new CountingTask(runs));
            }
        });
    }
    tessel::CDeviceTaskPump pump(&tessel::getEngineTaskManager(tessel::EETK_BACKGROUND), 500);
    // Ends only at 4 * 200 = 800 runs, which also means every push has happened. An update that
    // returns false just yields, since producers may still be pushing.
    while (runs.load(std::memory_order_relaxed) < kThreads * kTasksEach) {
        if (!pump.update()) {
            zkf::Thread::Yield();
        }
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    // With all 800 tasks run, the pump must find nothing left.
    EXPECT_FALSE(pump.update());
    EXPECT_EQ(runs.load(), kThreads * kTasksEach);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t].load(), &tessel::getEngineTaskManager(tessel::EETK_BACKGROUND));
    }
}

}  // namespace
