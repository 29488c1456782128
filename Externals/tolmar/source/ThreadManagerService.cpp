#include "tolmar/ThreadManagerService.h"

#include <algorithm>
#include <cstddef>
#include <thread>

#include "UpdateWakeup.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Thread.h"

namespace tolmar {

namespace {

const char* const kWorkerName = "Thread from ThreadManager";

void Worker(void* queue, void* raw)
{
    auto* entry = static_cast<QueueEntry*>(raw);
    if (entry->kind == QueueEntry::kTyped) {
        RunTypedRequest(static_cast<ThreadManagerService*>(queue), entry->typed);
    } else {
        RunRequestByCode(static_cast<ThreadManagerService*>(queue), entry->handle);
    }
    // The next entry of the queue starts at the update this wakes.
    entry->finished.store(true, std::memory_order_release);
    WakeUpdateThread();
}

}  // namespace

ThreadManagerService::ThreadManagerService(int32_t limit)
    : mLimit(limit > 0 ? limit : 1),
      mWorkers(static_cast<size_t>(mLimit), nullptr),
      mWorkerEntries(static_cast<size_t>(mLimit), nullptr),
      mThreadObjects(new zkwebtools::Thread[static_cast<size_t>(mLimit)])
{
    mQueue.reserve(100);
    mSpareThreads.reserve(static_cast<size_t>(mLimit));
    // Each worker object gets its handle and name now, once: a start then
    // only sets its job and starts it.
    for (int32_t index = mLimit; index-- > 0;) {
        zkwebtools::Thread* thread = &mThreadObjects[static_cast<size_t>(index)];
        thread->Init(&Worker, this, nullptr, kWorkerName);
        mSpareThreads.push_back(thread);
    }
}

ThreadManagerService::~ThreadManagerService()
{
    for (;;) {
        CancelAll();
        ReapThreads();
        if (GetRunning() <= 0) {
            break;
        }
        std::this_thread::yield();
    }
    // Entries whose threads failed came back to the queue in the last reap.
    CancelAll();
}

void ThreadManagerService::PopFront()
{
    // Taking the first entry only moves the head: the entries behind it keep
    // their places and order. The taken places are given back once they
    // make up half of the array, so the array stays within twice the queue.
    mQueue[mHead] = nullptr;
    ++mHead;
    if (mHead == mQueue.size()) {
        mQueue.clear();
        mHead = 0;
    } else if (mHead >= 64 && mHead * 2 >= mQueue.size()) {
        mQueue.erase(mQueue.begin(), mQueue.begin() + static_cast<std::ptrdiff_t>(mHead));
        mHead = 0;
    }
}

void ThreadManagerService::AddTypedRequest(TypedRequest* request)
{
    auto* entry = new QueueEntry{QueueEntry::kTyped, request, nullptr};
    {
        const zkwebtools::LockScope lock(&mMutex);
        mQueue.push_back(entry);
        mArrivals = true;
    }
    WakeUpdateThread();
}

void ThreadManagerService::AddRequest(TolmarRequest* copy)
{
    auto* entry = new QueueEntry{QueueEntry::kHandle, nullptr, copy};
    {
        const zkwebtools::LockScope lock(&mMutex);
        mQueue.push_back(entry);
        mArrivals = true;
    }
    WakeUpdateThread();
}

void ThreadManagerService::Update()
{
    ReapThreads();
    ScheduleRequests();
}

void ThreadManagerService::ScheduleRequests()
{
    // Cancelled entries met at the front are ended with the mutex released
    // (their callbacks may queue more work), before the next entry starts.
    std::vector<QueueEntry*> dropped;
    for (;;) {
        {
            const zkwebtools::LockScope lock(&mMutex);
            ScheduleLocked(dropped);
        }
        if (dropped.empty()) {
            return;
        }
        EndAll(dropped);
    }
}

void ThreadManagerService::ScheduleLocked(std::vector<QueueEntry*>& dropped)
{
    // A worker object being joined by a reap on another thread comes back
    // to the spares a moment later.
    if (mQueue.empty() || mRunning >= mLimit || mSpareThreads.empty()) {
        return;
    }
    // A stable sort leaves a sorted array as it is, so only an array that
    // is out of order (new arrivals, changed priorities) is sorted again;
    // with neither since the last check it is in order without a look. The
    // count is read before the check, so a change during it is seen next
    // time.
    const uint32_t priorityChanges = TolmarRequest::PriorityChanges();
    if (mArrivals || priorityChanges != mCheckedPriorityChanges) {
        // Each priority is read once (it sits two pointers away), then the
        // pairs are sorted stably by it: the same order as sorting the
        // entries by CompareRequestPriority.
        mKeyed.clear();
        for (size_t place = mHead; place < mQueue.size(); ++place) {
            mKeyed.emplace_back(EntryPriority(mQueue[place]), mQueue[place]);
        }
        const auto runsFirst = [](const KeyedEntry& a, const KeyedEntry& b) { return a.first > b.first; };
        if (!std::is_sorted(mKeyed.begin(), mKeyed.end(), runsFirst)) {
            std::stable_sort(mKeyed.begin(), mKeyed.end(), runsFirst);
            for (size_t place = 0; place < mKeyed.size(); ++place) {
                mQueue[mHead + place] = mKeyed[place].second;
            }
        }
        mArrivals = false;
        mCheckedPriorityChanges = priorityChanges;
    }
    while (!mQueue.empty()) {
        QueueEntry* front = mQueue[mHead];
        if (front->kind != QueueEntry::kHandle || front->handle == nullptr || !front->handle->IsCancelled()) {
            break;
        }
        PopFront();
        dropped.push_back(front);
    }
    if (!dropped.empty() || mQueue.empty()) {
        return;
    }
    QueueEntry* entry = mQueue[mHead];
    PopFront();
    const auto slot =
        std::find(mWorkers.begin() + static_cast<std::ptrdiff_t>(mFirstFreeSlot), mWorkers.end(), nullptr);
    const size_t index = static_cast<size_t>(slot - mWorkers.begin());
    mFirstFreeSlot = index + 1;
    // The worker objects are made with the queue and used again once their
    // threads were joined: a start allocates nothing.
    zkwebtools::Thread* thread = mSpareThreads.back();
    mSpareThreads.pop_back();
    thread->Init(&Worker, this, entry, kWorkerName);
    thread->Start(zkwebtools::Thread::kUnchanged);
    mWorkers[index] = thread;
    mWorkerEntries[index] = entry;
    ++mRunning;
}

void ThreadManagerService::ReapThreads()
{
    std::vector<zkwebtools::Thread*> finished;
    {
        const zkwebtools::LockScope lock(&mMutex);
        for (size_t index = 0; index < mWorkers.size(); ++index) {
            zkwebtools::Thread* thread = mWorkers[index];
            if (thread == nullptr) {
                continue;
            }
            const int32_t state = thread->GetState();
            if (state == zkwebtools::Thread::kRunning &&
                !mWorkerEntries[index]->finished.load(std::memory_order_acquire)) {
                continue;
            }
            if (state == zkwebtools::Thread::kFailed) {
                mQueue.push_back(mWorkerEntries[index]);
                mArrivals = true;
            } else {
                // The job has already released or freed its request.
                delete mWorkerEntries[index];
            }
            finished.push_back(thread);
            mWorkers[index] = nullptr;
            mWorkerEntries[index] = nullptr;
            mFirstFreeSlot = std::min(mFirstFreeSlot, index);
            --mRunning;
        }
    }
    if (finished.empty()) {
        return;
    }
    for (zkwebtools::Thread* thread : finished) {
        thread->Join();
    }
    const zkwebtools::LockScope lock(&mMutex);
    mSpareThreads.insert(mSpareThreads.end(), finished.begin(), finished.end());
}

void ThreadManagerService::CancelAll()
{
    std::vector<QueueEntry*> entries;
    {
        const zkwebtools::LockScope lock(&mMutex);
        entries.assign(mQueue.begin() + static_cast<std::ptrdiff_t>(mHead), mQueue.end());
        mQueue.clear();
        mHead = 0;
    }
    EndAll(entries);
}

void ThreadManagerService::EndAll(std::vector<QueueEntry*>& entries)
{
    for (QueueEntry* entry : entries) {
        EndDroppedRequest(entry);
        delete entry;
    }
    entries.clear();
}

int32_t ThreadManagerService::GetRunning()
{
    const zkwebtools::LockScope lock(&mMutex);
    return mRunning;
}

size_t ThreadManagerService::GetQueued()
{
    const zkwebtools::LockScope lock(&mMutex);
    return mQueue.size() - mHead;
}

}  // namespace tolmar
