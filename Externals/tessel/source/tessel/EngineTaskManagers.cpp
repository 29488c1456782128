#include "tessel/EngineTaskManagers.h"

#include <atomic>
#include <mutex>

#include "zkf/task/TaskManager.h"

namespace tessel {

namespace {

// Never deleted: tasks may be pushed from any thread until the process ends,
// and a manager's destructor insists on an empty queue.
std::atomic<zkf::TaskManager*> sManagers[EETK_COUNT] = {};
std::mutex sCreateMutex;

}  // namespace

zkf::TaskManager& getEngineTaskManager(E_ENGINE_TASK_KIND kind)
{
    const int index = kind >= EETK_GRAPHICS && kind < EETK_COUNT ? kind : EETK_BACKGROUND;
    if (zkf::TaskManager* manager = sManagers[index].load(std::memory_order_acquire)) {
        return *manager;
    }
    std::lock_guard<std::mutex> lock(sCreateMutex);
    zkf::TaskManager* manager = sManagers[index].load(std::memory_order_relaxed);
    if (manager == nullptr) {
        manager = new zkf::TaskManager();
        sManagers[index].store(manager, std::memory_order_release);
    }
    return *manager;
}

}  // namespace tessel
