#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>

#include "Task.h"
#include "Worker.h"
#include "zkwebtools/NonCopyable.h"
#include "zkwebtools/TaskGroupSettings.h"

namespace zkwebtools {

class Wakeup;

// The worker threads of a task group: grown on demand up to the maximum,
// trimmed once the queue stays empty, rid of workers that never start. Called
// under the group's mutex.
class WorkerPool : public NonCopyable {
public:
    WorkerPool();
    ~WorkerPool() override;

    // kResultBadWorkerConfiguration when both counts are 0; otherwise replaces
    // every worker with `minWorkers` new ones started with the new priority.
    int32_t Configure(const TaskGroupSettings& settings);
    int32_t AddWorker();
    // Idle workers plus the room left below the maximum; 0 when not configured.
    uint32_t Available() const;
    int32_t Assign(const Task& task);
    void Update(uint64_t elapsedMs, bool queueEmpty);
    // Stops, joins and deletes every worker; the pool is then not configured.
    void DestroyAll();
    // Given to every worker made from now on (see Worker::SetWakeup).
    void SetWakeup(Wakeup* wakeup) { mWakeup = wakeup; }

    // Only after a successful Configure (a pool keeps its construction
    // defaults until then) and until DestroyAll.
    bool IsConfigured() const { return mConfigured && (mSettings.minWorkers != 0 || mSettings.maxWorkers != 0); }
    bool HasStartedWorker() const;
    size_t GetWorkerCount() const { return mWorkers.size(); }
    const std::list<std::unique_ptr<Worker>>& GetWorkers() const { return mWorkers; }

private:
    std::list<std::unique_ptr<Worker>> mWorkers;
    TaskGroupSettings mSettings;
    uint64_t mIdleMs = 0;
    bool mConfigured = false;
    Wakeup* mWakeup = nullptr;
};

}  // namespace zkwebtools
