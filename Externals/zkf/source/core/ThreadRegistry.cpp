/*
 * Keeps event handlers by thread id and a list of threads waiting to be deleted, in one instance
 * made on first use. Updating and dispatching run only the calling thread's handlers. Threads
 * handed over for reaping belong to the registry, which joins and deletes them once they have
 * stopped. A spin lock guards the handler map but not the reap list, so reaping calls must not
 * overlap.
 */
#include "zkf/core/ThreadRegistry.h"

#include <algorithm>
#include <atomic>

#include "zkf/core/StoppableThread.h"
#include "zkf/core/Thread.h"

namespace zkf {

namespace {

std::atomic<ThreadRegistry*> sInstance{nullptr};
std::atomic<int32_t> sCreating{0};

}  // namespace

ThreadRegistry* ThreadRegistry::GetInstance()
{
    ThreadRegistry* registry = sInstance.load();
    if (registry != nullptr) {
        return registry;
    }
    for (;;) {
        // Reset on each pass, because a failed exchange overwrites it with the value it found.
        int32_t expected = 0;
        if (sCreating.compare_exchange_strong(expected, 1)) {
            break;
        }
        Thread::Sleep(1);
    }
    // Looked up again, as another thread may have created the instance during the wait.
    registry = sInstance.load();
    if (registry == nullptr) {
        registry = new ThreadRegistry;
        sInstance.store(registry);
    }
    sCreating.store(0);
    return registry;
}

void ThreadRegistry::AddHandler(Handler* handler, uint32_t threadId)
{
    SpinLock::ScopedLock guard(mHandlersLock);
    mHandlers[threadId].push_back(handler);
}

void ThreadRegistry::RemoveHandler(Handler* handler, uint32_t threadId)
{
    SpinLock::ScopedLock guard(mHandlersLock);
    const auto found = mHandlers.find(threadId);
    if (found == mHandlers.end()) {
        return;
    }
    std::vector<Handler*>& list = found->second;
    // An emptied list stays in the map, because a running UpdateHandlers or DispatchToHandlers may
    // still point to it.
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
}

bool ThreadRegistry::UpdateHandlers()
{
    std::vector<Handler*>* list = nullptr;
    {
        SpinLock::ScopedLock guard(mHandlersLock);
        const auto found = mHandlers.find(Thread::GetCurrentThreadId());
        if (found == mHandlers.end()) {
            return false;
        }
        // Used after the lock is dropped, so that a handler can add or remove handlers without
        // spinning on a lock its own thread holds. Other threads must not change this list
        // meanwhile.
        list = &found->second;
    }
    bool worked = false;
    // By index: a handler may add or remove handlers of its own thread.
    for (size_t i = 0; i < list->size(); ++i) {
        // Update stands on the left so that it runs for every handler; the other way round, the
        // first success would skip the rest.
        worked = (*list)[i]->Update() || worked;
    }
    return worked;
}

bool ThreadRegistry::DispatchToHandlers(void* argument)
{
    std::vector<Handler*>* list = nullptr;
    {
        SpinLock::ScopedLock guard(mHandlersLock);
        const auto found = mHandlers.find(Thread::GetCurrentThreadId());
        if (found == mHandlers.end()) {
            return false;
        }
        list = &found->second;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i]->HandleEvent(argument)) {
            return true;
        }
    }
    return false;
}

void ThreadRegistry::AddToReap(Thread* thread)
{
    mReapList.push_back(thread);
}

bool ThreadRegistry::ReapThreads()
{
    for (size_t i = 0; i < mReapList.size();) {
        Thread* thread = mReapList[i];
        if (thread->GetStatus() != Thread::STATUS_STOPPED) {
            ++i;
            continue;
        }
        thread->Join();
        delete thread;
        // The next entry slides into index i, so i does not advance.
        mReapList.erase(mReapList.begin() + std::ptrdiff_t(i));
    }
    return mReapList.empty();
}

void ThreadRegistry::StopAndReap(StoppableThread** threads, int32_t& count, bool wait)
{
    for (int32_t i = 0; i < count && i < ZKF_MAX_THREADS; ++i) {
        threads[i]->Stop();
        mReapList.push_back(threads[i]);
    }
    count = 0;
    if (!wait) {
        ReapThreads();
        return;
    }
    // Waits for the whole reap list, including threads that AddToReap put there earlier.
    while (!ReapThreads()) {
        Thread::Yield();
    }
}

}  // namespace zkf
