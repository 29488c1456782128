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

void postDeferredSceneEdit(zkf::Runnable* edit)
{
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
