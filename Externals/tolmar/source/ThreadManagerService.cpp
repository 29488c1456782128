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
      mWorkerEntries(static_cast<size_t>(mLimit), nullptr)
{
    mQueue.reserve(100);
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
    if (mQueue.empty() || mRunning >= mLimit) {
        return;
    }
    // A stable sort leaves a sorted array as it is, so only an array that
    // is out of order (new arrivals, changed priorities) is sorted again;
    // with neither since the last check it is in order without a look. The
    // count is read before the check, so a change during it is seen next
    // time.
    const uint32_t priorityChanges = TolmarRequest::PriorityChanges();
    if (mArrivals || priorityChanges != mCheckedPriorityChanges) {
        if (!std::is_sorted(mQueue.begin(), mQueue.end(), CompareRequestPriority)) {
            std::stable_sort(mQueue.begin(), mQueue.end(), CompareRequestPriority);
        }
        mArrivals = false;
        mCheckedPriorityChanges = priorityChanges;
    }
    while (!mQueue.empty()) {
        QueueEntry* front = mQueue.front();
        if (front->kind != QueueEntry::kHandle || front->handle == nullptr || !front->handle->IsCancelled()) {
            break;
        }
        mQueue.erase(mQueue.begin());
        dropped.push_back(front);
    }
    if (!dropped.empty() || mQueue.empty()) {
        return;
    }
    QueueEntry* entry = mQueue.front();
    mQueue.erase(mQueue.begin());
    const auto slot =
        std::find(mWorkers.begin() + static_cast<std::ptrdiff_t>(mFirstFreeSlot), mWorkers.end(), nullptr);
    const size_t index = static_cast<size_t>(slot - mWorkers.begin());
    mFirstFreeSlot = index + 1;
    auto* thread = new zkwebtools::Thread();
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
    for (zkwebtools::Thread* thread : finished) {
        thread->Release();
        delete thread;
    }
}

void ThreadManagerService::CancelAll()
{
    std::vector<QueueEntry*> entries;
    {
        const zkwebtools::LockScope lock(&mMutex);
        entries.swap(mQueue);
        mQueue.reserve(100);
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
    return mQueue.size();
}

}  // namespace tolmar
