/*
 * Maps kinds of scene work to engine task managers, runs their waiting tasks on request and queues
 * deferred scene edits. run_pending_tasks serves the shared TaskManager instance, texture loading
 * and scene edits, in that order; the scene update queue is not among them.
 */
#include "tessel/scene/SceneTaskQueues.h"

#include "tessel/EngineTaskManagers.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/mem/EphemeralTypedAllocator.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel::scene {

zkf::TaskManager& getSceneEditTaskManager()
{
    return getEngineTaskManager(EETK_MAIN);
}

zkf::TaskManager& getSceneUpdateTaskManager()
{
    return getEngineTaskManager(EETK_BACKGROUND);
}

zkf::TaskManager& getTextureLoadingTaskManager()
{
    return getEngineTaskManager(EETK_GRAPHICS);
}

namespace {

int pending_task_count(zkf::TaskManager* const (&queues)[3])
{
    int count = 0;
    for (zkf::TaskManager* queue : queues) {
        count += queue->GetSize();
    }
    return count;
}

}  // namespace

int run_pending_tasks(int flag)
{
    zkf::TaskManager* const queues[3] = {&zkf::TaskManager::GetInstance(), &getTextureLoadingTaskManager(),
                                         &getSceneEditTaskManager()};
    if (flag == 0) {
        // All sizes are taken before any task runs, so work posted meanwhile does not extend this
        // call: with 2 tasks queued, one of which posts another to the same queue, 2 run and 1 is
        // left.
        int queued[3];
        for (int i = 0; i < 3; ++i) {
            queued[i] = queues[i]->GetSize();
        }
        for (int i = 0; i < 3; ++i) {
            for (int n = queued[i]; n > 0 && queues[i]->RunOneTask(); --n) {}
        }
        return pending_task_count(queues);
    }
    // Rounds repeat until one runs nothing, because a task from a later queue may post to an
    // earlier one; the call returns only once tasks stop producing more.
    for (bool ran = true; ran;) {
        ran = false;
        for (zkf::TaskManager* queue : queues) {
            while (queue->RunOneTask()) {
                ran = true;
            }
        }
    }
    return pending_task_count(queues);
}

void postDeferredSceneEdit(zkf::Runnable* edit)
{
    // A null edit is taken as the caller's failed allocation, and nothing is posted.
    if (edit == nullptr) {
        ZKF_ASSERT_MSG(false, "no memory for a deferred scene edit");
        return;
    }
    zkf::Task* task = new zkf::Task(edit, true);
    if (task == nullptr) {
        ZKF_ASSERT_MSG(false, "no memory for a deferred scene edit");
        zkf::EphemeralDelete(edit);
        return;
    }
    getSceneEditTaskManager().PostTask(task, true);
}

}  // namespace tessel::scene
