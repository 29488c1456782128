#include <gtest/gtest.h>

#include "tessel/EngineTaskManagers.h"
#include "tessel/scene/SceneTaskQueues.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace {

// A load that finishes by posting its completion to another queue.
class ChainedLoadTask : public zkf::Task {
public:
    ChainedLoadTask(int* runs, zkf::TaskManager* next) : Task(true), mRuns(runs), mNext(next) {}
    void Run() override
    {
        ++*mRuns;
        if (mNext != nullptr) {
            mNext->PushTask(new ChainedLoadTask(mRuns, nullptr));
        }
    }

private:
    int* mRuns;
    zkf::TaskManager* mNext;
};

TEST(RunPendingTasks, RunsTheFrameworkAndEngineQueues)
{
    int runs = 0;
    zkf::TaskManager& framework = zkf::TaskManager::GetInstance();
    framework.PushTask(new ChainedLoadTask(&runs, &tessel::scene::getTextureLoadingTaskManager()));
    // Flag 0 runs what was queued on entry: the completion posted by it
    // waits for the next call.
    const int left = tessel::scene::run_pending_tasks(0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(tessel::scene::run_pending_tasks(0), 0);
    EXPECT_EQ(runs, 2);

    framework.PushTask(new ChainedLoadTask(&runs, &tessel::scene::getSceneEditTaskManager()));
    EXPECT_EQ(tessel::scene::run_pending_tasks(1), 0);
    EXPECT_EQ(runs, 4);
    EXPECT_EQ(tessel::scene::run_pending_tasks(0), 0);
}

}  // namespace
