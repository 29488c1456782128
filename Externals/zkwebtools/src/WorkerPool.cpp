/*
 * Keeps a list of workers and hands each task to the first idle one, making a new worker when
 * there is none and the maximum allows it. Update, fed with elapsed time, trims idle workers and
 * drops those whose thread did not reach its loop in time. The pool has no lock of its own and
 * reads worker states without theirs, which relies on its callers taking turns under the group's
 * mutex.
 */
#include "WorkerPool.h"

#include <new>

#include "zkwebtools/Result.h"

namespace zkwebtools {

WorkerPool::WorkerPool() : mSettings{0, 3, 2, 1000, 1000} {}

WorkerPool::~WorkerPool()
{
    DestroyAll();
}

int32_t WorkerPool::Configure(const TaskGroupSettings& settings)
{
    if (settings.minWorkers == 0 && settings.maxWorkers == 0) {
        return kResultBadWorkerConfiguration;
    }
    // DestroyAll zeroes both counts in mSettings, so the new settings can only be stored after it.
    DestroyAll();
    // Stored first, so the first workers start with the new priority.
    mSettings = settings;
    mConfigured = true;
    for (uint32_t i = 0; i < settings.minWorkers; ++i) {
        AddWorker();
    }
    mIdleMs = 0;
    return kResultOk;
}

int32_t WorkerPool::AddWorker()
{
    const size_t before = mWorkers.size();
    std::unique_ptr<Worker> worker(new (std::nothrow) Worker(static_cast<uint32_t>(before)));
    if (worker == nullptr) {
        return kResultOutOfMemory;
    }
    worker->SetWakeup(mWakeup);
    const int32_t result = worker->Start(static_cast<uint32_t>(mSettings.workerPriority));
    if (result != kResultOk) {
        return result;
    }
    try {
        mWorkers.push_back(std::move(worker));
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    }
    return mWorkers.size() == before + 1 ? kResultOk : kResultOutOfMemory;
}

uint32_t WorkerPool::Available() const
{
    if (!IsConfigured()) {
        return 0;
    }
    uint32_t idle = 0;
    for (const auto& worker : mWorkers) {
        // A worker still starting counts neither as idle nor as room: with a maximum of 3 and two
        // workers, one idle and one starting, the result is 1 + 1 = 2.
        idle += worker->GetState() == Worker::kIdle ? 1 : 0;
    }
    const uint64_t count = mWorkers.size();
    const uint64_t room = count < mSettings.maxWorkers ? mSettings.maxWorkers - count : 0;
    const uint64_t total = idle + room;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

int32_t WorkerPool::Assign(const Task& task)
{
    if (!IsConfigured()) {
        return kResultInvalidState;
    }
    for (const auto& worker : mWorkers) {
        if (worker->GetState() == Worker::kIdle) {
            return worker->Assign(task);
        }
    }
    if (mWorkers.size() >= mSettings.maxWorkers) {
        return kResultCannotProceed;
    }
    const int32_t result = AddWorker();
    if (result != kResultOk) {
        return result;
    }
    // The new thread may not be idle yet; this then returns kResultInvalidState, the task is not
    // taken and the worker stays for a later call.
    return mWorkers.back()->Assign(task);
}

void WorkerPool::Update(uint64_t elapsedMs, bool queueEmpty)
{
    if (mWorkers.size() > mSettings.minWorkers && queueEmpty) {
        if (mIdleMs == 0) {
            mIdleMs = elapsedMs;
        } else {
            mIdleMs += elapsedMs;
            // With a delay of 1000 and updates of 400 ms the sum runs 400, 800, 1200, and the
            // third update trims one idle worker and starts over. A delay of 0 removes all idle
            // workers in one pass.
            if (mIdleMs > mSettings.idleTrimDelayMs) {
                for (auto it = mWorkers.begin(); it != mWorkers.end();) {
                    if ((*it)->GetState() != Worker::kIdle) {
                        ++it;
                        continue;
                    }
                    (*it)->Stop();
                    it = mWorkers.erase(it);
                    mIdleMs = 0;
                    if (mSettings.idleTrimDelayMs != 0) {
                        break;
                    }
                }
            }
        }
    }
    for (auto it = mWorkers.begin(); it != mWorkers.end();) {
        Worker& worker = **it;
        if (worker.GetState() != Worker::kNotStarted) {
            worker.mNotStartedMs = 0;
            ++it;
            continue;
        }
        worker.mNotStartedMs += elapsedMs;
        // With a limit of 1000, updates of 600 ms make 600, then 1200, and the second one removes
        // the worker.
        if (worker.mNotStartedMs > mSettings.startTimeoutMs) {
            worker.Stop();
            it = mWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

void WorkerPool::DestroyAll()
{
    for (auto& worker : mWorkers) {
        worker->Stop();
    }
    mWorkers.clear();
    mIdleMs = 0;
    mSettings.minWorkers = 0;
    mSettings.maxWorkers = 0;
    mConfigured = false;
}

bool WorkerPool::HasStartedWorker() const
{
    if (!IsConfigured()) {
        return false;
    }
    for (const auto& worker : mWorkers) {
        if (worker->GetState() != Worker::kNotStarted) {
            return true;
        }
    }
    return false;
}

}  // namespace zkwebtools
