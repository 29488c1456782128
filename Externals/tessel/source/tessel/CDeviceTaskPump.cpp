/*
 * Runs tasks from a zkf task manager within a time budget per update, and registers itself as a
 * handler for the calling thread. A nonzero thread id marks a live registration, which is removed
 * before registering again and on destruction.
 */
#include "tessel/CDeviceTaskPump.h"

#include "zkf/core/Clock.h"
#include "zkf/core/Thread.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel {

CDeviceTaskPump::CDeviceTaskPump(zkf::TaskManager* manager, uint64_t budgetMicroseconds)
    : m_manager(manager), m_budget(budgetMicroseconds)
{
}

CDeviceTaskPump::~CDeviceTaskPump()
{
    unregister();
}

bool CDeviceTaskPump::update()
{
    if (m_manager == nullptr) {
        return false;
    }
    const int64_t deadline = static_cast<int64_t>(zkf::GetMicroseconds() + m_budget);
    do {
        zkf::Task* task = m_manager->PopTask();
        if (task == nullptr) {
            return false;
        }
        zkf::Task::Execute(task);
        // Asked after execution, so a task must still exist when Execute returns.
        if (task->IsManaged()) {
            delete task;
        }
    } while (static_cast<int64_t>(zkf::GetMicroseconds()) < deadline);
    // The clock is read after each task, so even a zero budget runs one; true means time ran out,
    // false an empty queue.
    return true;
}

bool CDeviceTaskPump::accepts(const zkf::ThreadRegistry::Handler* other) const
{
    const auto* pump = dynamic_cast<const CDeviceTaskPump*>(other);
    return pump != nullptr && pump->getTaskManager() == m_manager;
}

void CDeviceTaskPump::registerForCallingThread()
{
    unregister();
    m_threadId = zkf::Thread::GetCurrentThreadId();
    zkf::ThreadRegistry::GetInstance()->AddHandler(this, m_threadId);
}

void CDeviceTaskPump::unregister()
{
    if (m_threadId == 0) {
        return;
    }
    zkf::ThreadRegistry::GetInstance()->RemoveHandler(this, m_threadId);
    m_threadId = 0;
}

}  // namespace tessel
