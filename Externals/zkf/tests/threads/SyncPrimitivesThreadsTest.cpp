/*
 * Puts each lock and wait primitive under contention from several threads and checks exclusion,
 * re-entry, timeouts and wake-ups. Shared values are mostly plain variables guarded only by the
 * primitive under test, so a broken lock shows as a lost increment or a value that changes under a
 * reader. Where a lock's state has to be seen from outside, a short-lived thread tries it and is
 * joined before its answer is read. Where a test must know that another thread has got far enough,
 * it polls with YieldUntil instead of sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zkf/core/Condition.h"
#include "zkf/core/Mutex.h"
#include "zkf/core/ReadWriteMutexLock.h"
#include "zkf/core/ReadWriteSpinLock.h"
#include "zkf/core/RecursiveMutex.h"
#include "zkf/core/SpinLock.h"
#include "zkf/core/SyncEvent.h"
#include "zkf/core/Thread.h"

namespace {

// Keep this even: the ReadWriteMutexLock test makes half of the threads writers and expects
// kThreads / 2 * 150 increments.
constexpr int kThreads = 4;
// Small: spinning waiters yield, and a yield on a loaded machine can cost a
// whole time slice.
constexpr int kRounds = 400;

// Waits, yielding, until `predicate` holds. Used where the other side has no
// way to signal (it is blocked inside the primitive under test).
template <typename Predicate>
void YieldUntil(Predicate predicate)
{
    // The predicate may take a lock itself: its scope ends before the yield, so the other side can
    // get in between two checks.
    while (!predicate()) {
        std::this_thread::yield();
    }
}

// Passes each thread its index and joins them all before returning. Bodies can therefore capture
// the caller's locals by reference, and the caller can read the results without a lock.
template <typename Body>
void RunThreads(int count, Body body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back(body, i);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(SpinLockThreadsTest, ExcludesOtherThreads)
{
    zkf::SpinLock lock;
    // Deliberately not atomic: if two threads were inside at once, increments could be lost and
    // the total fall short of 4 * 400 = 1600.
    int counter = 0;
    RunThreads(kThreads, [&](int) {
        for (int i = 0; i < kRounds; ++i) {
            zkf::SpinLock::ScopedLock scoped(lock);
            ++counter;
        }
    });
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(RecursiveMutexThreadsTest, NestedScopesExcludeOtherThreads)
{
    zkf::RecursiveMutex mutex;
    int counter = 0;
    RunThreads(kThreads, [&](int) {
        for (int i = 0; i < kRounds; ++i) {
            zkf::RecursiveMutex::ScopedLock outer(mutex);
            // Taken by the thread that already holds the mutex; without re-entry it would block on
            // itself here.
            zkf::RecursiveMutex::ScopedLock inner(mutex);
            ++counter;
        }
    });
    EXPECT_EQ(counter, kThreads * kRounds);
}

TEST(MutexThreadsTest, ExcludesOtherThreadsAndReentersForTheOwner)
{
    zkf::Mutex mutex;
    int counter = 0;
    RunThreads(kThreads, [&](int) {
        // A quarter of the rounds: 4 threads * 100 = 400 increments.
        for (int i = 0; i < kRounds / 4; ++i) {
            zkf::Mutex::ScopedLock outer(mutex);
            zkf::Mutex::ScopedLock inner(mutex);
            ++counter;
        }
    });
    EXPECT_EQ(counter, kThreads * kRounds / 4);
}

TEST(MutexThreadsTest, TryLockFromAnotherThreadFailsUntilFullyReleased)
{
    zkf::Mutex mutex;
    // The try needs a thread of its own, because the owner could simply re-enter. A successful try
    // is undone at once, so the probe leaves the mutex as it found it.
    const auto tryFromOtherThread = [&] {
        bool got = false;
        std::thread other([&] {
            got = mutex.TryLock();
            if (got) {
                mutex.Unlock();
            }
        });
        other.join();
        return got;
    };
    mutex.Lock();
    mutex.Lock();
    EXPECT_FALSE(tryFromOtherThread());
    // Two locks need two unlocks: after this one the depth is still one and others stay shut out.
    mutex.Unlock();
    EXPECT_FALSE(tryFromOtherThread());
    mutex.Unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(ConditionThreadsTest, BroadcastReturnsAfterEveryWaiterLeftAndBeforeAnyRetakesTheMutex)
{
    zkf::Mutex mutex;
    zkf::Condition condition(mutex);
    int waiting = 0;
    bool broadcastReturned = false;
    std::atomic<int> sawBroadcastReturned{0};
    std::atomic<int> woken{0};

    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            zkf::Mutex::ScopedLock lock(mutex);
            ++waiting;
            // A timeout of 0 serves here as a wait without limit, unlike LockRead(0) on the
            // ReadWriteSpinLock below, which must not wait at all.
            const bool signalled = condition.Wait(0);
            // The broadcaster held the mutex until after Broadcast returned.
            if (broadcastReturned) {
                sawBroadcastReturned.fetch_add(1);
            }
            if (signalled) {
                woken.fetch_add(1);
            }
        });
    }
    // A waiter counts itself under the mutex, and Wait releases the mutex only
    // once the waiter is registered: three counted means three registered.
    YieldUntil([&] {
        zkf::Mutex::ScopedLock lock(mutex);
        return waiting == 3;
    });
    {
        zkf::Mutex::ScopedLock lock(mutex);
        EXPECT_TRUE(condition.Broadcast());
        // Written under the mutex that the waiters need to return from Wait, so each of them must
        // find it true.
        broadcastReturned = true;
        // Every waiter has left its wait: nobody is left for a second broadcast.
        EXPECT_FALSE(condition.Broadcast());
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(sawBroadcastReturned.load(), 3);
}

TEST(ConditionThreadsTest, SignalWakesOneWaiterAtATime)
{
    zkf::Mutex mutex;
    zkf::Condition condition(mutex);
    int waiting = 0;
    int tokens = 0;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            zkf::Mutex::ScopedLock lock(mutex);
            ++waiting;
            // The token, not the wake-up, lets a waiter go: one that wakes and finds none left
            // waits again.
            while (tokens == 0) {
                condition.Wait(0);
            }
            --tokens;
            woken.fetch_add(1);
        });
    }
    YieldUntil([&] {
        zkf::Mutex::ScopedLock lock(mutex);
        return waiting == 3;
    });
    for (int i = 1; i <= 3; ++i) {
        {
            zkf::Mutex::ScopedLock lock(mutex);
            ++tokens;
            condition.Signal();
        }
        // Holds back the next token until this one is used. A waiter takes its token before it
        // adds to `woken`, so `tokens` is 0 again once the count reaches i.
        YieldUntil([&] { return woken.load() == i; });
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(woken.load(), 3);
}

TEST(ConditionThreadsTest, TimedOutWaitHoldsTheMutexAgainToItsFormerDepth)
{
    zkf::Mutex mutex;
    zkf::Condition condition(mutex);
    const auto tryFromOtherThread = [&] {
        bool got = false;
        std::thread other([&] {
            got = mutex.TryLock();
            if (got) {
                mutex.Unlock();
            }
        });
        other.join();
        return got;
    };
    mutex.Lock();
    mutex.Lock();
    // Nobody signals, so the wait must time out and return false. It gave up both levels and has
    // to take both back, which the two unlocks below check one at a time.
    EXPECT_FALSE(condition.Wait(2));
    EXPECT_FALSE(tryFromOtherThread());
    mutex.Unlock();
    EXPECT_FALSE(tryFromOtherThread());
    mutex.Unlock();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(ConditionThreadsTest, WaitReleasesARecursivelyHeldMutex)
{
    zkf::Mutex mutex;
    zkf::Condition condition(mutex);
    bool inside = false;
    bool ready = false;
    std::thread waiter([&] {
        zkf::Mutex::ScopedLock outer(mutex);
        zkf::Mutex::ScopedLock inner(mutex);
        // Set under both levels, so the main thread can see it only after the wait has let go of
        // both.
        inside = true;
        // Checked again after each wake-up, so the waiter leaves only once `ready` is set.
        while (!ready) {
            condition.Wait(0);
        }
    });
    // Taking the mutex here would block for good if the wait kept a level.
    YieldUntil([&] {
        zkf::Mutex::ScopedLock lock(mutex);
        return inside;
    });
    {
        zkf::Mutex::ScopedLock lock(mutex);
        ready = true;
        condition.Signal();
    }
    waiter.join();
}

TEST(SyncEventThreadsTest, OneSetReleasesExactlyOneWaiter)
{
    zkf::SyncEvent event;
    std::atomic<int> released{0};
    std::atomic<int> releasedBySetAll{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            // The result tells the two releases apart: true after Set, false after SetAll.
            if (event.Wait(0)) {
                released.fetch_add(1);
            } else {
                releasedBySetAll.fetch_add(1);
            }
        });
    }
    // May run before any waiter has arrived; the event must then stay set for the first one that
    // comes.
    event.Set();
    YieldUntil([&] { return released.load() == 1; });
    // Sent only after the first release was counted, so that each Set can be matched to one
    // waiter.
    event.Set();
    YieldUntil([&] { return released.load() == 2; });
    event.SetAll();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(releasedBySetAll.load(), 1);
}

TEST(ReadWriteMutexLockThreadsTest, TimeoutsWhileAnotherThreadHoldsTheLock)
{
    zkf::ReadWriteMutexLock lock;
    const auto fromOtherThread = [&](auto body) {
        bool result = false;
        std::thread other([&] { result = body(); });
        other.join();
        return result;
    };

    // The lock is held by the main thread while other threads try it, with a short timeout and
    // without one.
    ASSERT_TRUE(lock.AcquireWrite(0));
    EXPECT_FALSE(fromOtherThread([&] { return lock.AcquireRead(2); }));
    EXPECT_FALSE(fromOtherThread([&] { return lock.AcquireWrite(2); }));
    EXPECT_FALSE(fromOtherThread([&] { return lock.TryAcquireRead(); }));
    EXPECT_FALSE(fromOtherThread([&] { return lock.TryAcquireWrite(); }));
    lock.ReleaseWrite();

    ASSERT_TRUE(lock.AcquireRead(0));
    EXPECT_FALSE(fromOtherThread([&] { return lock.AcquireWrite(2); }));
    EXPECT_FALSE(fromOtherThread([&] { return lock.TryAcquireWrite(); }));
    // Readers share the lock. The thread that acquired it also releases it, or the write attempt
    // at the end would time out.
    EXPECT_TRUE(fromOtherThread([&] { return lock.AcquireRead(2) && lock.ReleaseRead(); }));
    lock.ReleaseRead();
    EXPECT_TRUE(fromOtherThread([&] { return lock.AcquireWrite(2) && lock.ReleaseWrite(); }));
}

TEST(ReadWriteMutexLockThreadsTest, WritersExcludeReadersAndEachOther)
{
    zkf::ReadWriteMutexLock lock;
    int value = 0;
    std::atomic<int> torn{0};
    RunThreads(kThreads, [&](int index) {
        for (int i = 0; i < 150; ++i) {
            // Threads 0 and 2 write and threads 1 and 3 read, which gives 2 * 150 = 300
            // increments.
            if (index % 2 == 0) {
                zkf::ReadWriteMutexLock::ScopedWriteLock write(lock);
                ++value;
            } else {
                zkf::ReadWriteMutexLock::ScopedReadLock read(lock);
                const int seen = value;
                // Gives a writer the chance to run between the two reads; with a working lock
                // `value` can't change there.
                std::this_thread::yield();
                if (seen != value) {
                    torn.fetch_add(1);
                }
            }
        }
    });
    EXPECT_EQ(value, kThreads / 2 * 150);
    EXPECT_EQ(torn.load(), 0);
}

TEST(ReadWriteMutexLockThreadsTest, ReleasedWriteWakesBlockedReaderAndWriter)
{
    zkf::ReadWriteMutexLock lock;
    ASSERT_TRUE(lock.AcquireWrite(0));
    std::atomic<int> acquired{0};
    std::thread reader([&] {
        if (lock.AcquireRead(0)) {
            acquired.fetch_add(1);
            lock.ReleaseRead();
        }
    });
    std::thread writer([&] {
        if (lock.AcquireWrite(0)) {
            acquired.fetch_add(1);
            lock.ReleaseWrite();
        }
    });
    // The threads may or may not be blocked yet. In either order both must get the lock in turn,
    // as a timeout of 0 means no limit here.
    lock.ReleaseWrite();
    reader.join();
    writer.join();
    EXPECT_EQ(acquired.load(), 2);
}

TEST(ReadWriteSpinLockThreadsTest, ReadersOnDifferentThreadsNeverBlockEachOther)
{
    zkf::ReadWriteSpinLock lock;
    ASSERT_TRUE(lock.LockRead());
    bool otherRead = false;
    bool otherSeesItself = false;
    std::thread other([&] {
        // Timeout 0: any wait at all would fail.
        otherRead = lock.LockRead(0);
        // Ownership is kept per thread: this asks about the other thread's own read hold while the
        // main thread has one too.
        otherSeesItself = lock.IsLockedByMe();
        if (otherRead) {
            lock.UnlockRead();
        }
    });
    other.join();
    EXPECT_TRUE(otherRead);
    EXPECT_TRUE(otherSeesItself);
    EXPECT_TRUE(lock.IsLockedByMe());
    lock.UnlockRead();
}

TEST(ReadWriteSpinLockThreadsTest, WriterAndReaderTimeOutAgainstEachOther)
{
    zkf::ReadWriteSpinLock lock;
    const auto fromOtherThread = [&](auto body) {
        bool result = false;
        std::thread other([&] { result = body(); });
        other.join();
        return result;
    };
    ASSERT_TRUE(lock.LockWrite());
    EXPECT_FALSE(fromOtherThread([&] { return lock.LockRead(2); }));
    EXPECT_FALSE(fromOtherThread([&] { return lock.LockWrite(2); }));
    // The lock is taken, but not by the asking thread.
    EXPECT_FALSE(fromOtherThread([&] { return lock.IsLockedByMe(); }));
    lock.UnlockWrite();

    ASSERT_TRUE(lock.LockRead());
    // The waiting writer gives up and withdraws: readers get in again.
    EXPECT_FALSE(fromOtherThread([&] { return lock.LockWrite(2); }));
    // A writer id of 0 means that none is registered; one left behind by the timed-out attempt
    // would keep readers out.
    EXPECT_EQ(lock.GetWriter(), 0u);
    EXPECT_TRUE(fromOtherThread([&] { return lock.LockRead(0) && lock.UnlockRead(); }));
    lock.UnlockRead();
}

TEST(ReadWriteSpinLockThreadsTest, WriterExcludesReaders)
{
    zkf::ReadWriteSpinLock lock;
    int value = 0;
    std::atomic<int> torn{0};
    RunThreads(kThreads, [&](int index) {
        for (int i = 0; i < 160; ++i) {
            // Thread 0 writes in all 160 rounds and thread 1 in every fourth, 40 in total. The
            // other rounds read.
            if (index == 0 || (index == 1 && i % 4 == 0)) {
                ASSERT_TRUE(lock.LockWrite());
                const int before = value;
                // Splitting the increment around a yield makes a second writer inside the lock
                // likely to lose an update.
                std::this_thread::yield();
                value = before + 1;
                lock.UnlockWrite();
            } else {
                ASSERT_TRUE(lock.LockRead());
                const int seen = value;
                std::this_thread::yield();
                if (seen != value) {
                    torn.fetch_add(1);
                }
                // Sometimes upgrade: the write sees no other reader.
                if (i % 8 == 0) {
                    // Taken on top of the read hold, which stays until UnlockRead. It comes after
                    // the comparison above because it changes `value` itself.
                    ASSERT_TRUE(lock.LockWrite());
                    ++value;
                    lock.UnlockWrite();
                }
                lock.UnlockRead();
            }
        }
    });
    EXPECT_EQ(torn.load(), 0);
    // Only threads 2 and 3 upgrade, 160 / 8 = 20 times each: the rounds divisible by 8 are also
    // divisible by 4, so thread 1 spends them writing. The sum is 160 + 40 + 40 = 240.
    EXPECT_EQ(value, 160 + 40 + 2 * (160 / 8));
}

}  // namespace
