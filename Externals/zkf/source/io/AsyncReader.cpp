/*
 * Serves queued file reads on one thread and keeps each stream's pending count in step with them.
 * Queue starts the thread with the first request, Run takes requests one at a time, and Finish
 * lowers the count and wakes callers blocked in Wait. mMutex guards the queue, mInFlight and the
 * start flag, and is released while a read or its callback runs.
 */
#include "io/AsyncReader.h"

#include "zkf/core/Atomic.h"
#include "zkf/core/Clock.h"
#include "zkf/io/FileStream.h"

namespace zkf {

namespace {

thread_local bool tIsReaderThread = false;

}  // namespace

AsyncReader& AsyncReader::Instance()
{
    // Never destroyed: the reader may be waiting in its loop at exit.
    static AsyncReader* instance = new AsyncReader();
    return *instance;
}

AsyncReader::AsyncReader() : Thread(kStackSize), mMutex(false) {}

void AsyncReader::Queue(const Request& request)
{
    Mutex::ScopedLock lock(mMutex);
    mQueue.push_back(request);
    // The first request needs no signal: it is queued before the thread starts, and Run looks at
    // the queue before it waits.
    if (!mStarted) {
        mStarted = true;
        SetName("zkf file reader");
        Start(1);
        return;
    }
    mWork.Signal();
}

void AsyncReader::Run()
{
    tIsReaderThread = true;
    for (;;) {
        Request request;
        {
            Mutex::ScopedLock lock(mMutex);
            while (mQueue.empty()) {
                mWork.Wait(1000);
            }
            request = mQueue.front();
            mQueue.pop_front();
            // Points at this loop's local copy, so it must be cleared before the copy goes out of
            // scope.
            mInFlight = &request;
        }
        Serve(request);
        // Locked again only once the callback has returned, so a callback can call Queue, Wait or
        // Cancel without its own thread holding the mutex.
        Mutex::ScopedLock lock(mMutex);
        mInFlight = nullptr;
        Finish(*request.impl);
    }
}

void AsyncReader::Serve(const Request& request)
{
    int32_t total = 0;
    uint32_t done = 0;
    while (done < request.size) {
        uint32_t piece = request.size - done;
        if (piece > FileStreamImpl::kAsyncPieceSize) {
            piece = FileStreamImpl::kAsyncPieceSize;
        }
        const int32_t result = request.stream->ReadAt(request.buffer + done, piece, request.offset + done);
        // A short read only moves done forward and the rest is asked for again. A result of 0 or
        // less before the end makes the whole request report -1.
        if (result <= 0) {
            total = -1;
            break;
        }
        total += result;
        done += static_cast<uint32_t>(result);
    }
    if (request.callback) {
        request.callback(total, request.stream, request.user);
    }
}

void AsyncReader::Finish(FileStreamImpl& impl)
{
    // The last touch of the implementation: once its count drops, a waiting
    // Close may go on and destroy the stream.
    if (AtomicDecrement(impl.mPending) == 0) {
        mDone.Broadcast();
    }
}

bool AsyncReader::Wait(FileStreamImpl& impl, int timeoutMs)
{
    Mutex::ScopedLock lock(mMutex);
    if (tIsReaderThread) {
        // A callback cannot wait for requests only this thread can serve;
        // the one it is called for counts as done.
        const int32_t current = mInFlight && mInFlight->impl == &impl ? 1 : 0;
        return impl.mPending.load() <= current;
    }
    if (impl.mPending.load() == 0) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    const uint64_t start = GetMilliseconds();
    while (impl.mPending.load() > 0) {
        if (timeoutMs < 0) {
            mDone.Wait(0);
            continue;
        }
        const uint64_t elapsed = GetMilliseconds() - start;
        if (elapsed >= static_cast<uint64_t>(timeoutMs)) {
            return false;
        }
        // With a timeout of 500 and 200 already elapsed, this waits for the remaining 300, so
        // wake-ups for other streams do not extend the limit.
        mDone.Wait(static_cast<unsigned int>(static_cast<uint64_t>(timeoutMs) - elapsed));
    }
    return true;
}

bool AsyncReader::Cancel(Stream::ReadCallback callback, void* user)
{
    Mutex::ScopedLock lock(mMutex);
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
        if (it->callback == callback && it->user == user) {
            FileStreamImpl& impl = *it->impl;
            mQueue.erase(it);
            Finish(impl);
            return true;
        }
    }
    return false;
}

}  // namespace zkf
