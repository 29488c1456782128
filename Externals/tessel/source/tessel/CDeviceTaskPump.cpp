#include "tessel/CDeviceTaskPump.h"

#include "zkf/core/Clock.h"
#include "zkf/core/Thread.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace tessel {

CDeviceTaskPump::CDeviceTaskPump(zkf::TaskManager* manager, uint64_t budgetMicroseconds)
    : mManager(manager), mBudget(budgetMicroseconds)
{
}

CDeviceTaskPump::~CDeviceTaskPump()
{
    unregister();
}

bool CDeviceTaskPump::update()
{
    if (mManager == nullptr) {
        return false;
    }
    const int64_t deadline = static_cast<int64_t>(zkf::GetMicroseconds() + mBudget);
    do {
        zkf::Task* task = mManager->PopTask();
        if (task == nullptr) {
            return false;
        }
        zkf::Task::Execute(task);
        if (task->IsManaged()) {
            delete task;
        }
    } while (static_cast<int64_t>(zkf::GetMicroseconds()) < deadline);
    return true;
}

bool CDeviceTaskPump::accepts(const zkf::ThreadRegistry::Handler* other) const
{
    const auto* pump = dynamic_cast<const CDeviceTaskPump*>(other);
    return pump != nullptr && pump->getTaskManager() == mManager;
}

void CDeviceTaskPump::registerForCallingThread()
{
    unregister();
    mThreadId = zkf::Thread::GetCurrentThreadId();
    zkf::ThreadRegistry::GetInstance()->AddHandler(this, mThreadId);
}

void CDeviceTaskPump::unregister()
{
    if (mThreadId == 0) {
        return;
    }
    zkf::ThreadRegistry::GetInstance()->RemoveHandler(this, mThreadId);
    mThreadId = 0;
}

}  // namespace tessel
