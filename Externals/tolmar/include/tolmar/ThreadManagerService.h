#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tolmar/QueueEntry.h"
#include "zkwebtools/Mutex.h"

namespace zkwebtools {
class Thread;
}

namespace tolmar {

class TolmarRequest;
struct TypedRequest;

// The queue of one service: entries in order of arrival, run by priority on
// worker threads "Thread from ThreadManager", at most `limit` at once. The
// client's update pass reaps finished workers and starts the next entry.
class ThreadManagerService {
public:
    explicit ThreadManagerService(int32_t limit);
    // Cancels the queue and reaps until no worker runs, yielding between polls.
    virtual ~ThreadManagerService();
    ThreadManagerService(const ThreadManagerService&) = delete;
    ThreadManagerService& operator=(const ThreadManagerService&) = delete;

    // The queue owns the record from now on.
    void AddTypedRequest(TypedRequest* request);
    // `copy` is a heap copy of a handle holding its own reference.
    void AddRequest(TolmarRequest* copy);

    // Reaps, then starts one entry when a worker may start.
    void Update();
    // Starts the first entry by priority when below the limit; cancelled
    // handles met at the front end with 606 and the next one is tried.
    void ScheduleRequests();
    // Frees finished workers; an entry whose thread could not be made goes
    // back to the queue for a later pass.
    void ReapThreads();
    // Ends every queued entry with 606; running workers go on.
    void CancelAll();

    int32_t GetRunning();
    size_t GetQueued();
    zkwebtools::Mutex& GetMutex() { return mMutex; }

private:
    // Under the mutex: takes the cancelled entries off the front into
    // `dropped` (to be ended once the mutex is released), or else starts the
    // first entry.
    void ScheduleLocked(std::vector<QueueEntry*>& dropped);
    static void EndAll(std::vector<QueueEntry*>& entries);
    // Under the mutex: takes the entry at the head off the queue.
    void PopFront();

    zkwebtools::Mutex mMutex;
    int32_t mRunning = 0;
    // The waiting entries are mQueue[mHead..]: the places before the head
    // were taken from the front and are given back in one move now and then.
    std::vector<QueueEntry*> mQueue;
    size_t mHead = 0;
    // The waiting entries with their priorities while they are put in order
    // (kept for its memory).
    using KeyedEntry = std::pair<int32_t, QueueEntry*>;
    std::vector<KeyedEntry> mKeyed;
    // The queue is known to be in order when no entry arrived and no
    // priority changed since it was last checked (taking entries off the
    // front keeps it in order): the check, a walk over every entry, is then
    // skipped.
    bool mArrivals = false;
    uint32_t mCheckedPriorityChanges = 0;
    int32_t mLimit;
    std::vector<zkwebtools::Thread*> mWorkers;
    std::vector<QueueEntry*> mWorkerEntries;
    // One worker object per slot, made with the queue; the spares are those
    // whose threads have been joined, ready to start again.
    std::unique_ptr<zkwebtools::Thread[]> mThreadObjects;
    std::vector<zkwebtools::Thread*> mSpareThreads;
    // Every worker slot below this one is taken: a start looks for the
    // first free slot from here.
    size_t mFirstFreeSlot = 0;
};

}  // namespace tolmar
