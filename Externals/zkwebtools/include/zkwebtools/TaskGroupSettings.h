#pragma once

#include <cstdint>

namespace zkwebtools {

// How a task group's worker pool grows and shrinks.
struct TaskGroupSettings {
    static constexpr uint32_t kUnlimited = 0xFFFFFFFFu;

    // Workers made when the group is configured; trimming stops above it.
    uint32_t minWorkers = 0;
    // Upper bound on workers; kUnlimited for none.
    uint32_t maxWorkers = 3;
    // Thread priority code of the workers (see Thread::Priority).
    int32_t workerPriority = 2;
    // Time the queue must stay empty before idle workers go; 0 removes every
    // idle worker at once.
    uint32_t idleTrimDelayMs = 1000;
    // Time a worker may stay not started before it is removed.
    uint32_t startTimeoutMs = 1000;
};

}  // namespace zkwebtools
