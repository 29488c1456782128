/*
 * Checks the locks, events, atomics and thread basics from a single thread: no test starts a
 * second one. Contention is therefore shown through re-entry, try calls and very short timeouts
 * instead of real races. Where misuse is expected, an assertion recorder is created first, so that
 * reports are counted and the test can go on to check the state left behind. Acquisitions are
 * counted by the re-entrant locks, so each extra success needs its own release.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "zkf/core/Assert.h"
#include "zkf/core/Atomic.h"
#include "zkf/core/Condition.h"
#include "zkf/core/Console.h"
#include "zkf/core/InplaceMutex.h"
#include "zkf/core/Mutex.h"
#include "zkf/core/ReadWriteMutexLock.h"
#include "zkf/core/ReadWriteSpinLock.h"
#include "zkf/core/RecursiveMutex.h"
#include "zkf/core/SpinLock.h"
#include "zkf/core/SyncEvent.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadImpl.h"
#include "zktest/AssertRecorder.h"

namespace {

using AssertCapture = zktest::AssertRecorder;

TEST(SpinLockTest, TryLockFailsWhileTakenAndScopedLockReleases)
{
    zkf::SpinLock lock;
    {
        zkf::SpinLock::ScopedLock scoped(lock);
        // The lock is not re-entrant: even the thread that holds it is refused.
        EXPECT_FALSE(lock.TryLock());
    }
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST(RecursiveMutexTest, OwnerReentersAndReleasesAtOutermostScope)
{
    zkf::RecursiveMutex mutex;
    EXPECT_FALSE(mutex.IsOwnedByMe());
    {
        zkf::RecursiveMutex::ScopedLock outer(mutex);
        {
            zkf::RecursiveMutex::ScopedLock inner(mutex);
            EXPECT_TRUE(mutex.IsOwnedByMe());
        }
        // Leaving the inner scope gives back one level only; ownership ends with the outer one.
        EXPECT_TRUE(mutex.IsOwnedByMe());
    }
    EXPECT_FALSE(mutex.IsOwnedByMe());
}

TEST(MutexTest, OwnerMayLockAgainWhateverTheFlag)
{
    // The constructor flag makes no difference to re-entry. Lock and TryLock each add a level,
    // hence the two Unlock calls; the scoped lock in between balances itself.
    for (bool recursive : {true, false}) {
        zkf::Mutex mutex(recursive);
        mutex.Lock();
        EXPECT_TRUE(mutex.TryLock());
        {
            zkf::Mutex::ScopedLock scoped(mutex);
        }
        mutex.Unlock();
        mutex.Unlock();
    }
    zkf::InplaceMutex inplace;
    inplace.Lock();
    EXPECT_TRUE(inplace.TryLock());
    inplace.Unlock();
    inplace.Unlock();
}

TEST(ConditionTest, BroadcastAndSignalWithoutWaiter)
{
    zkf::Mutex mutex;
    zkf::Condition condition(mutex);
    // The mutex is held for the Wait below, and being declared last it is released before the
    // condition and the mutex are destroyed.
    zkf::Mutex::ScopedLock lock(mutex);
    EXPECT_FALSE(condition.Broadcast());
    // The true result does not mean that a thread was woken, as nobody is waiting here.
    EXPECT_TRUE(condition.Signal());
    // The signal found no waiter, so it is not remembered.
    EXPECT_FALSE(condition.Wait(1));
}

TEST(SyncEventTest, SetIsKeptForTheNextWaiterAndConsumedOnce)
{
    zkf::SyncEvent event;
    EXPECT_FALSE(event.Wait(1));
    event.Set();
    // A second Set before any wait adds nothing: one wait succeeds and the next times out.
    event.Set();
    EXPECT_TRUE(event.Wait(1));
    EXPECT_FALSE(event.Wait(1));
}

TEST(SyncEventTest, SetAllReleasesEveryWaitUntilReset)
{
    zkf::SyncEvent event;
    event.SetAll();
    // After SetAll alone both waits answer false; the true result at the end of this test needs
    // the Set as well. A caller therefore cannot take false to mean that nothing was signalled.
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.ResetAll();
    event.Set();
    event.SetAll();
    // The auto-reset event wins when both are signalled.
    EXPECT_TRUE(event.Wait(0));
}

TEST(SyncEventTest, UninitialisedEventIsReportedAndInitialisedOnce)
{
    AssertCapture capture;
    // Made without its system objects, so Init has to run before use. Set before that is reported
    // once, and so is a second Init later, which brings the count to 2.
    zkf::SyncEvent event{zkf::SyncEvent::NoInit{}};
    EXPECT_FALSE(event.IsInitialized());
    event.Set();
    EXPECT_EQ(capture.Count(), 1);
    event.Init();
    EXPECT_TRUE(event.IsInitialized());
    event.Set();
    EXPECT_TRUE(event.Wait(1));
    event.Init();
    EXPECT_EQ(capture.Count(), 2);
}

TEST(ReadWriteMutexLockTest, WriteOwnerReacquiresReadAndWrite)
{
    zkf::ReadWriteMutexLock lock;
    ASSERT_TRUE(lock.AcquireWrite(0));
    EXPECT_TRUE(lock.AcquireWrite(0));
    EXPECT_TRUE(lock.TryAcquireWrite());
    // The write owner may also read. The calls add up to three writes and two reads, and the
    // releases below match them one for one.
    EXPECT_TRUE(lock.AcquireRead(0));
    EXPECT_TRUE(lock.TryAcquireRead());
    EXPECT_TRUE(lock.ReleaseRead());
    EXPECT_TRUE(lock.ReleaseRead());
    EXPECT_TRUE(lock.ReleaseWrite());
    EXPECT_TRUE(lock.ReleaseWrite());
    EXPECT_TRUE(lock.ReleaseWrite());
    {
        zkf::ReadWriteMutexLock::ScopedReadLock first(lock);
        zkf::ReadWriteMutexLock::ScopedReadLock second(lock);
        // Readers keep a (non-owner) writer out.
        EXPECT_TRUE(lock.TryAcquireRead());
        // This gives back the read taken by hand; the two scopes release their own at the closing
        // brace.
        EXPECT_TRUE(lock.ReleaseRead());
    }
    // A read left over from above would keep this writer out.
    zkf::ReadWriteMutexLock::ScopedWriteLock write(lock);
}

TEST(ReadWriteMutexLockTest, ReleasingWhatIsNotHeldIsReportedAndIgnored)
{
    AssertCapture capture;
    zkf::ReadWriteMutexLock lock;
    // Releasing an unheld lock still returns true, so the result cannot reveal the mistake; only
    // the assertion does.
    EXPECT_TRUE(lock.ReleaseRead());
    EXPECT_TRUE(lock.ReleaseWrite());
    EXPECT_GE(capture.Count(), 2);
    // Still usable.
    EXPECT_TRUE(lock.TryAcquireWrite());
    EXPECT_TRUE(lock.ReleaseWrite());
}

TEST(ReadWriteSpinLockTest, ReaderUpgradesAndGetsItsCountBack)
{
    zkf::ReadWriteSpinLock lock;
    // GetWriter uses 0 for no writer, so a thread with id 0 could not be told apart from a free
    // lock.
    ASSERT_NE(zkf::Thread::GetSequentialId(), 0u);
    EXPECT_FALSE(lock.IsLockedByMe());
    ASSERT_TRUE(lock.LockRead());
    ASSERT_TRUE(lock.LockRead());
    // The upgrade succeeds without waiting because both reads belong to this thread.
    ASSERT_TRUE(lock.LockWrite(0));
    EXPECT_TRUE(lock.IsWriteLockedByMe());
    EXPECT_EQ(lock.GetWriter(), zkf::Thread::GetSequentialId());
    EXPECT_TRUE(lock.LockWrite(0));
    EXPECT_TRUE(lock.UnlockWrite());
    // Writes nest as well: of two acquisitions, the first release leaves one.
    EXPECT_TRUE(lock.IsWriteLockedByMe());
    EXPECT_TRUE(lock.UnlockWrite());
    EXPECT_FALSE(lock.IsWriteLockedByMe());
    EXPECT_EQ(lock.GetWriter(), 0u);
    // Two reads were parked during the write: both come back.
    EXPECT_TRUE(lock.IsLockedByMe());
    EXPECT_TRUE(lock.UnlockRead());
    EXPECT_TRUE(lock.IsLockedByMe());
    EXPECT_TRUE(lock.UnlockRead());
    EXPECT_FALSE(lock.IsLockedByMe());
}

TEST(ReadWriteSpinLockTest, ReadCountOverflowIsRefused)
{
    AssertCapture capture;
    zkf::ReadWriteSpinLock lock;
    // 255 reads are the most the lock counts. The refused one adds nothing, so 255 releases free
    // it again.
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(lock.LockRead());
    }
    EXPECT_FALSE(lock.LockRead());
    EXPECT_EQ(capture.Count(), 1);
    for (int i = 0; i < 255; ++i) {
        lock.UnlockRead();
    }
    EXPECT_FALSE(lock.IsLockedByMe());
}

TEST(AtomicTest, OperationsReturnTheDocumentedValue)
{
    std::atomic<int32_t> value{5};
    // The new value comes before the expected one, the reverse of the order in std::atomic. The
    // value held before the call is returned, so success means that the result equals the expected
    // value.
    EXPECT_EQ(zkf::AtomicCompareExchange(value, 9, 4), 5);  // no match: unchanged
    EXPECT_EQ(value.load(), 5);
    EXPECT_EQ(zkf::AtomicCompareExchange(value, 9, 5), 5);
    EXPECT_EQ(value.load(), 9);
    EXPECT_EQ(zkf::AtomicIncrement(value), 10);
    EXPECT_EQ(zkf::AtomicDecrement(value), 9);
    // Returns the old 9 and leaves 10, which the exchange below hands back; AtomicIncrement above
    // returns the new value instead.
    EXPECT_EQ(zkf::AtomicFetchAndIncrement(value), 9);
    EXPECT_EQ(zkf::AtomicExchange(value, 1), 10);
    EXPECT_EQ(zkf::AtomicRead(value), 1);
}

TEST(ThreadImplTest, SchedulingPolicyNames)
{
    AssertCapture capture;
    // 5 is the named unknown policy, and values outside the range fall back to the same text.
    const struct {
        int32_t mode;
        const char* name;
    } cases[] = {{0, "fifo"},  {1, "roundrobin"}, {2, "batch"},   {3, "idle"},
                 {4, "other"}, {5, "unknown"},    {6, "unknown"}, {-1, "unknown"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(zkf::ThreadImpl::GetSchedulingPolicyName(c.mode), c.name) << c.mode;
    }
    EXPECT_GE(capture.Count(), 1);
}

// A message may arrive in several pieces, so they are appended to the string behind user.
void CollectConsole(const char* piece, void* user)
{
    *static_cast<std::string*>(user) += piece;
}

TEST(ThreadImplTest, BaseSuspendAndResumePrintAndDoNothing)
{
    std::string output;
    const bool wasEnabled = zkf::Console::SetEnabled(true);
    zkf::Console::SetSink(&CollectConsole, &output);
    zkf::Thread thread;
    zkf::ThreadImpl base(&thread, false);
    base.Suspend();
    EXPECT_FALSE(base.IsSuspended());
    base.Resume();
    // The sink holds a pointer to the local string, so it is removed before the string goes out of
    // scope; then the earlier enabled state is restored.
    zkf::Console::SetSink(nullptr, nullptr);
    zkf::Console::SetEnabled(wasEnabled);
    EXPECT_EQ(output, "[zkf] Thread::Suspend not supported\n[zkf] Thread::Resume not supported\n");
    EXPECT_STREQ(base.GetName(), "thread");
    // 5 is the policy whose name is "unknown".
    EXPECT_EQ(base.GetSchedulingPolicy(), 5);
    EXPECT_FALSE(base.Create(0, nullptr, nullptr));
}

TEST(ThreadTest, StaticsWithoutManager)
{
    EXPECT_NE(zkf::Thread::GetCurrentThreadId(), 0u);
    EXPECT_FALSE(zkf::Thread::IsMainThread());
    zkf::Thread::Sleep(0);
    zkf::Thread::Sleep(1);
    zkf::Thread::Yield();
    // Constructing a thread does not start it: it stays stopped with no handle, yet its priority
    // can already be set.
    zkf::Thread thread(4096);
    EXPECT_EQ(thread.GetStatus(), zkf::Thread::STATUS_STOPPED);
    EXPECT_EQ(thread.GetHandle(), nullptr);
    EXPECT_STREQ(thread.GetName(), "thread");
    thread.SetPriority(7);
    EXPECT_EQ(thread.GetPriority(), 7);
    EXPECT_NE(thread.GetAffinity(), 0u);
    thread.Join();  // never started: returns at once
}

}  // namespace
