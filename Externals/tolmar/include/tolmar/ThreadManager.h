#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tolmar/ThreadManagerService.h"
#include "zkwebtools/Mutex.h"

namespace tolmar {

class TolmarRequest;
struct TypedRequest;

// The front of the per-service queues: one queue per service slot, each
// running one worker at a time; work goes to the queue of its request
// code's slot. One per process, made on first use and deleted with its last
// reference.
class ThreadManager {
public:
    static constexpr int32_t kQueueCount = 15;

    // What shutdown runs while a worker is still busy, so that work blocked
    // on the services completes (the client's service shutdown by default).
    using ServiceShutdown = void (*)();

    static ThreadManager* GetInstance();
    // Drops a reference; the last one deletes the manager and its queues.
    void Release();
    void AddReference();

    // Both always answer 0; the work's own result reaches only its callback.
    int32_t AddTypedRequest(TypedRequest* request);
    // Queues a heap copy of the handle (one more reference) and drops the
    // reference of the handle passed in.
    int32_t AddRequest(TolmarRequest request);
    // One pass over the queues: reap, then start what may start.
    void Update();
    // Passes over the queues until none has a running worker; between passes
    // that found one, the manager's lock is released and the services are
    // shut down.
    void Shutdown();

    ThreadManagerService& GetQueue(int32_t slot) { return *mQueues[static_cast<size_t>(slot)]; }
    zkwebtools::Mutex& GetMutex() { return mMutex; }

    // Tests: null restores the client's service shutdown.
    static void SetServiceShutdown(ServiceShutdown shutdown);

protected:
    ThreadManager();
    virtual ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

private:
    int32_t mReferenceCount = 1;
    // Recursive: a callback ending dropped work during a pass may queue more.
    zkwebtools::Mutex mMutex;
    std::array<std::unique_ptr<ThreadManagerService>, kQueueCount> mQueues;
};

}  // namespace tolmar
