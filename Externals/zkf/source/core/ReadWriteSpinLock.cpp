/*
 * Shares a lock between readers and one writing thread by spinning on atomics and yielding between
 * tries. Each thread counts its reads in its own slot of mReaders, at its sequential id minus one,
 * while mWriter holds the writer's id or 0. A reader announces itself and then looks for a writer;
 * a writer claims mWriter and then waits for the slots to drain, so at least one of them notices
 * the other. Threads without a sequential id are refused.
 */
#include "zkf/core/ReadWriteSpinLock.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"

namespace zkf {

namespace {

// Measures a timeout from the first moment a wait is needed.
class WaitClock {
public:
    explicit WaitClock(uint32_t timeoutMs) : mTimeout(timeoutMs) {}

    bool Expired()
    {
        const uint64_t now = GetMilliseconds();
        // The first call only starts the clock, so a wait gets at least one more try and an
        // uncontended lock never reads the time. A timeout of 0 is thus a very short wait, not an
        // endless one: it expires once the clock has moved on by 1 ms.
        if (!mStarted) {
            mStarted = true;
            mStart = now;
            return false;
        }
        return now - mStart > mTimeout;
    }

private:
    uint32_t mTimeout;
    uint64_t mStart = 0;
    bool mStarted = false;
};

// The caller's sequential id, or 0 (reported) when it has none.
uint32_t CallerId(const char* operation)
{
    const uint32_t id = Thread::GetSequentialId();
    ZKF_ASSERT_MSG(id != 0 && id <= ZKF_MAX_THREADS,
                   "ReadWriteSpinLock::%s refused: the calling thread has no sequential id", operation);
    return id <= ZKF_MAX_THREADS ? id : 0;
}

}  // namespace

bool ReadWriteSpinLock::LockRead(uint32_t timeoutMs)
{
    const uint32_t id = CallerId("LockRead");
    if (id == 0) {
        return false;
    }
    std::atomic<uint8_t>& count = mReaders[id - 1];
    // A nested read must not wait for a writer, since that writer may be waiting for this very
    // count to drain. The writer itself may also read.
    if (count.load() > 0 || mWriter.load() == id) {
        ZKF_ASSERT_MSG(count.load() != 255, "lock != 0");
        if (count.load() == 255) {
            return false;
        }
        count.fetch_add(1);
        return true;
    }
    WaitClock clock(timeoutMs);
    for (;;) {
        while (mWriter.load() != 0) {
            if (clock.Expired()) {
                return false;
            }
            Thread::Yield();
        }
        // Announce first, then look again: a writer that set itself in
        // between either sees this count or is seen here.
        count.fetch_add(1);
        if (mWriter.load() == 0) {
            return true;
        }
        // A writer got in between. Withdraw the count, or the writer would wait for this slot
        // while this thread waits for the writer.
        count.fetch_sub(1);
        if (clock.Expired()) {
            return false;
        }
    }
}

bool ReadWriteSpinLock::UnlockRead()
{
    const uint32_t id = CallerId("UnlockRead");
    if (id == 0) {
        return true;
    }
    std::atomic<uint8_t>& count = mReaders[id - 1];
    ZKF_ASSERT_MSG(count.load() > 0, "ReadWriteSpinLock::UnlockRead without a read lock");
    if (count.load() > 0) {
        count.fetch_sub(1);
    }
    return true;
}

bool ReadWriteSpinLock::LockWrite(uint32_t timeoutMs)
{
    const uint32_t id = CallerId("LockWrite");
    if (id == 0) {
        return false;
    }
    if (mWriter.load() == id) {
        ZKF_ASSERT_MSG(mWriteRecursion != 255, "lock != 0");
        if (mWriteRecursion == 255) {
            return false;
        }
        ++mWriteRecursion;
        return true;
    }
    // A reader that upgrades parks its count, so that it does not wait for
    // itself (nor deadlock with another upgrading reader).
    mSavedReaders[id - 1] = mReaders[id - 1].exchange(0);

    // One clock covers both phases, so claiming mWriter and draining the readers share a single
    // timeoutMs.
    WaitClock clock(timeoutMs);
    for (;;) {
        uint32_t expected = 0;
        if (mWriter.compare_exchange_strong(expected, id)) {
            break;
        }
        if (clock.Expired()) {
            // Puts the parked count back, so a failed upgrade leaves the thread's read count as it
            // was.
            mReaders[id - 1].fetch_add(mSavedReaders[id - 1]);
            mSavedReaders[id - 1] = 0;
            return false;
        }
        Thread::Yield();
    }
    mWriteRecursion = 1;

    // Slots are tested in fours, which needs ZKF_MAX_THREADS to be a multiple of four. A busy slot
    // sends the scan back to 0, so success takes one full pass that finds each slot empty.
    for (uint32_t first = 0; first < ZKF_MAX_THREADS;) {
        const bool drained = mReaders[first].load() == 0 && mReaders[first + 1].load() == 0 &&
                             mReaders[first + 2].load() == 0 && mReaders[first + 3].load() == 0;
        if (drained) {
            first += 4;
            continue;
        }
        if (clock.Expired()) {
            // The recursion count is 1 here, so this call frees mWriter and also restores the
            // parked reads.
            UnlockWrite();
            return false;
        }
        Thread::Yield();
        first = 0;
    }
    return true;
}

bool ReadWriteSpinLock::UnlockWrite()
{
    const uint32_t id = CallerId("UnlockWrite");
    if (id == 0) {
        return true;
    }
    ZKF_ASSERT_MSG(mWriter.load() == id && mWriteRecursion > 0,
                   "ReadWriteSpinLock::UnlockWrite by a thread that does not write");
    if (mWriter.load() != id || mWriteRecursion == 0) {
        return true;
    }
    if (--mWriteRecursion > 0) {
        return true;
    }
    // Added rather than stored: reads taken while writing stay counted.
    mReaders[id - 1].fetch_add(mSavedReaders[id - 1]);
    mSavedReaders[id - 1] = 0;
    // Cleared last: the restored reads must be in their slot before another writer can claim the
    // lock and scan it.
    mWriter.store(0);
    return true;
}

bool ReadWriteSpinLock::IsLockedByMe() const
{
    const uint32_t id = Thread::GetSequentialId();
    ZKF_ASSERT(id <= ZKF_MAX_THREADS);
    if (id == 0 || id > ZKF_MAX_THREADS) {
        return false;
    }
    return mReaders[id - 1].load() > 0 || mWriter.load() == id;
}

bool ReadWriteSpinLock::IsWriteLockedByMe() const
{
    const uint32_t id = Thread::GetSequentialId();
    ZKF_ASSERT(id <= ZKF_MAX_THREADS);
    return id != 0 && mWriter.load() == id;
}

}  // namespace zkf
