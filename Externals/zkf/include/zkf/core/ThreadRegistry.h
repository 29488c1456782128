#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "zkf/core/SpinLock.h"

namespace zkf {

class Thread;
class StoppableThread;

// Per-thread lists of handler objects, keyed by operating-system thread id,
// and a list of finished threads to join and delete. The lists are not
// locked: a thread's handlers are added, removed and run by that thread, and
// the reap list is used from one thread at a time.
class ThreadRegistry {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // True when it did work.
        virtual bool Update() = 0;
        // True when it consumed the argument.
        virtual bool HandleEvent(void* argument) = 0;
    };

    // Created on first use; lives until the process ends.
    static ThreadRegistry* GetInstance();

    void AddHandler(Handler* handler, uint32_t threadId);
    void RemoveHandler(Handler* handler, uint32_t threadId);
    bool UpdateHandlers();
    bool DispatchToHandlers(void* argument);

    // Hands a thread over for joining and deletion.
    void AddToReap(Thread* thread);
    // Joins and deletes every stopped thread of the reap list; true when the
    // list is then empty.
    bool ReapThreads();
    // Stops each thread and hands it over; clears `count`. Reaps once, or
    // until the list is empty when `wait` is true.
    void StopAndReap(StoppableThread** threads, int32_t& count, bool wait);

    size_t GetReapCount() const { return mReapList.size(); }

private:
    ThreadRegistry() = default;

    std::vector<Thread*> mReapList;
    // Guards the map's structure only; each list belongs to its thread. Map
    // nodes never move, so a thread keeps using its list without the lock.
    SpinLock mHandlersLock;
    std::map<uint32_t, std::vector<Handler*>> mHandlers;
};

}  // namespace zkf
