#pragma once

#include <cstdint>

#include "zkf/core/ThreadRegistry.h"

namespace zkf {
class TaskManager;
}

namespace tessel {

// Runs the tasks of one engine task manager on the thread it is registered
// for, within a time budget per call. The device registers its pumps for its
// own thread, so framework code waiting on that thread can drive them through
// the thread registry.
class CDeviceTaskPump : public zkf::ThreadRegistry::Handler {
public:
    CDeviceTaskPump(zkf::TaskManager* manager, uint64_t budgetMicroseconds);
    // Leaves the registry list it is in.
    ~CDeviceTaskPump() override;

    CDeviceTaskPump(const CDeviceTaskPump&) = delete;
    CDeviceTaskPump& operator=(const CDeviceTaskPump&) = delete;

    // Runs queued tasks until the budget is spent or the queue is empty; at
    // least one task runs when one is queued, however long it takes. True
    // when the budget ran out while tasks were still being found.
    virtual bool update();
    // True when `other` is a pump of the same task manager.
    virtual bool accepts(const zkf::ThreadRegistry::Handler* other) const;
    virtual zkf::TaskManager* getTaskManager() const { return m_manager; }

    // Moves the pump into the registry list of the calling thread.
    void registerForCallingThread();
    // Leaves the registry list of its thread; nothing when not registered.
    void unregister();
    uint32_t getThreadId() const { return m_threadId; }
    uint64_t getBudget() const { return m_budget; }

    bool Update() override { return update(); }
    // `argument` is another registry handler.
    bool HandleEvent(void* argument) override
    {
        return accepts(static_cast<const zkf::ThreadRegistry::Handler*>(argument));
    }

private:
    zkf::TaskManager* m_manager;
    uint32_t m_threadId = 0;
    uint64_t m_budget;
};

}  // namespace tessel
