/*
 * Routes each request to a worker queue chosen by its code and keeps the shared manager that owns
 * the queues. Adding a request only queues it; Update has to be called for work to start. Shutdown
 * repeats the service shutdown until it finds no running worker. mMutex guards the queues and the
 * reference count, a separate mutex guards the global pointer, and Release takes them in that
 * order.
 */
#include "tolmar/ThreadManager.h"

#include <atomic>
#include <thread>

#include "tolmar/RequestCodes.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/Mutex.h"
#include "zkwebtools/LockScope.h"

namespace tolmar {

namespace {

ThreadManager* gManager = nullptr;
std::atomic<ThreadManager::ServiceShutdown> gServiceShutdown{nullptr};

zkwebtools::Mutex& ManagerPointerMutex()
{
    static zkwebtools::Mutex mutex;
    return mutex;
}

}  // namespace

ThreadManager* ThreadManager::GetInstance()
{
    const zkwebtools::LockScope lock(&ManagerPointerMutex());
    if (gManager == nullptr) {
        gManager = new ThreadManager();
    }
    return gManager;
}

ThreadManager::ThreadManager() : mMutex(new zkf::Mutex(true))
{
    for (auto& queue : mQueues) {
        // A limit of one worker means that the requests within a queue run one at a time.
        queue = std::make_unique<ThreadManagerService>(1);
    }
}

ThreadManager::~ThreadManager() = default;

void ThreadManager::AddReference()
{
    const zkwebtools::LockScope lock(&mMutex);
    ++mReferenceCount;
}

void ThreadManager::Release()
{
    bool last = false;
    {
        const zkwebtools::LockScope lock(&mMutex);
        --mReferenceCount;
        if (mReferenceCount <= 0) {
            last = true;
            // The global pointer is cleared before the deletion, so a later GetInstance makes a
            // new manager instead of returning this one.
            const zkwebtools::LockScope pointer(&ManagerPointerMutex());
            if (gManager == this) {
                gManager = nullptr;
            }
        }
    }
    if (last) {
        delete this;
    }
}

int32_t ThreadManager::AddTypedRequest(TypedRequest* request)
{
    const zkwebtools::LockScope lock(&mMutex);
    GetQueue(GetServiceIndexForRequestCode(request->requestCode)).AddTypedRequest(request);
    return 0;
}

int32_t ThreadManager::AddRequest(TolmarRequest request)
{
    auto* copy = new TolmarRequest(request);
    {
        const zkwebtools::LockScope lock(&mMutex);
        GetQueue(GetServiceIndexForRequestCode(copy->GetRequestCode())).AddRequest(copy);
    }
    // From the unlock on, copy belongs to the queue and must not be used here.
    request.Release();
    return 0;
}

void ThreadManager::Update()
{
    const zkwebtools::LockScope lock(&mMutex);
    for (auto& queue : mQueues) {
        queue->Update();
    }
}

void ThreadManager::Shutdown()
{
    mMutex.Lock();
    bool busy = true;
    while (busy) {
        busy = false;
        for (auto& queue : mQueues) {
            // Finished workers are collected but nothing is scheduled, so this loop itself starts
            // no entry that is still queued.
            queue->ReapThreads();
            if (queue->GetRunning() > 0) {
                // Unlocked during the shutdown call, so that other threads that need the manager
                // can go on while the services stop.
                mMutex.Unlock();
                const ServiceShutdown shutdown = gServiceShutdown.load();
                if (shutdown != nullptr) {
                    shutdown();
                } else {
                    Tolmar::ShutdownServices();
                }
                mMutex.Lock();
                busy = true;
            }
        }
        if (busy) {
            // Let the busy workers move before the next pass.
            mMutex.Unlock();
            std::this_thread::yield();
            mMutex.Lock();
        }
    }
    mMutex.Unlock();
}

void ThreadManager::SetServiceShutdown(ServiceShutdown shutdown)
{
    gServiceShutdown.store(shutdown);
}

}  // namespace tolmar
