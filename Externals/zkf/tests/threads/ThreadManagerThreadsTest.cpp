/*
 * Tests thread objects, the manager that tracks them, sequential ids, per-thread storage, start
 * and exit handlers and the thread registry. Foreign threads, started with std::thread, get a
 * mirror object when they first ask the manager for their current thread and lose it when they
 * end. Most checks run a job on another thread, hold it at a known point with events or atomics,
 * and read its results after a join. The manager, the registry and the id pool are shared by the
 * whole process, so tests give back what they take and rely on earlier ones having done so.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zkf/core/Assert.h"
#include "zkf/core/Console.h"
#include "zkf/core/ReadWriteSpinLock.h"
#include "zkf/core/StoppableThread.h"
#include "zkf/core/SyncEvent.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadLocalStorage.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/core/ThreadRegistry.h"
#include "zktest/AssertRecorder.h"

namespace {

// Has no time limit: a predicate that never turns true hangs the test.
template <typename Predicate>
void YieldUntilTrue(Predicate predicate)
{
    while (!predicate()) {
        std::this_thread::yield();
    }
}

// Runs `body` on a plain (foreign) thread and waits for it.
template <typename Body>
void OnForeignThread(Body body)
{
    // The callable is copied into the thread, but the tests' lambdas capture by reference, so
    // their results land in the caller's locals and can be read after the join.
    std::thread thread(body);
    thread.join();
}

using AssertCounter = zktest::AssertRecorder;

// A log that several threads may append to. Get returns a copy made under the lock, so the caller
// can compare it without holding anything.
class Recorder {
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(entry);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mEntries;
};

class CountingThread : public zkf::Thread {
public:
    void Run() override { runs.fetch_add(1); }
    std::atomic<int> runs{0};
};

class BlockingRunnable : public zkf::Runnable {
public:
    void Run() override
    {
        // Stored before current, because the test polls current and then reads this value;
        // swapping the two stores could let it see -1.
        statusInside.store(zkf::ThreadManager::GetInstance()->GetCurrentThread()->GetStatus());
        current.store(zkf::ThreadManager::GetInstance()->GetCurrentThread());
        // Keeps the thread running until the test sets the event, so its running state can be
        // inspected at leisure.
        go.Wait(0);
    }
    zkf::SyncEvent go;
    std::atomic<int32_t> statusInside{-1};
    std::atomic<zkf::Thread*> current{nullptr};
};

TEST(ThreadManagerThreadsTest, InstanceIsSetByTheConstructorOnly)
{
    EXPECT_EQ(zkf::ThreadManager::GetInstance(), nullptr);
    {
        zkf::ThreadManager manager;
        EXPECT_EQ(zkf::ThreadManager::GetInstance(), &manager);
        AssertCounter asserts;
        {
            // Constructed while the first manager is alive, which is reported through one assert
            // instead of being refused outright.
            zkf::ThreadManager second;
            EXPECT_EQ(asserts.Count(), 1);
        }
    }
    EXPECT_EQ(zkf::ThreadManager::GetInstance(), nullptr);
}

TEST(ThreadManagerThreadsTest, InitMakesTheCallerTheMainThread)
{
    zkf::ThreadManager manager;
    manager.Init();
    EXPECT_TRUE(zkf::Thread::IsMainThread());
    EXPECT_EQ(manager.GetCurrentThread(), manager.GetMainThread());
    EXPECT_STREQ(manager.GetMainThread()->GetName(), "main");
    EXPECT_EQ(manager.GetMainThread()->GetStatus(), zkf::Thread::STATUS_RUNNING);
    EXPECT_NE(manager.GetMainThread()->GetHandle(), nullptr);
    // Starts as the wrong answer, so the check fails if the lambda never writes it.
    bool otherIsMain = true;
    OnForeignThread([&] { otherIsMain = zkf::Thread::IsMainThread(); });
    EXPECT_FALSE(otherIsMain);
    int32_t all = -1;
    int32_t framework = -1;
    manager.GetThreadCounts(all, framework);
    // The main thread is counted in the second number but not in the first.
    EXPECT_EQ(all, 0);
    EXPECT_EQ(framework, 1);
    // Returns at once for the main-thread object.
    manager.GetMainThread()->Join();
    manager.Shutdown();
    EXPECT_FALSE(zkf::Thread::IsMainThread());
}

TEST(ThreadManagerThreadsTest, ThreadSubclassAndRunnableRunTheirJob)
{
    zkf::ThreadManager manager;
    manager.Init();

    CountingThread subclass;
    subclass.SetName("counting worker");
    ASSERT_TRUE(subclass.Start());
    subclass.Join();
    EXPECT_EQ(subclass.runs.load(), 1);
    EXPECT_STREQ(subclass.GetName(), "counting worker");
    // rfind with start position 0 can match only at the beginning, so this tests for the prefix
    // "thread".
    EXPECT_EQ(std::string(subclass.GetLabel()).rfind("thread", 0), 0u);
    EXPECT_EQ(subclass.GetHandle(), nullptr);

    // Base Run does nothing: the thread ends at once.
    zkf::Thread plain;
    ASSERT_TRUE(plain.Start(3));
    plain.Join();
    EXPECT_EQ(plain.GetStatus(), zkf::Thread::STATUS_STOPPED);
    EXPECT_EQ(plain.GetPriority(), 3);

    // A stopped thread object may be started again.
    ASSERT_TRUE(subclass.Start());
    subclass.Join();
    EXPECT_EQ(subclass.runs.load(), 2);
}

TEST(ThreadManagerThreadsTest, StatusGoesStoppedWaitingRunningStopped)
{
    zkf::ThreadManager manager;
    manager.Init();
    zkf::Thread thread(16 * 1024);
    BlockingRunnable job;
    EXPECT_EQ(thread.GetStatus(), zkf::Thread::STATUS_STOPPED);
    ASSERT_TRUE(thread.Start(&job, 0));
    // Waiting to start until the new thread runs, then running.
    const int32_t afterStart = thread.GetStatus();
    EXPECT_TRUE(afterStart == zkf::Thread::STATUS_WAITINGTOSTART || afterStart == zkf::Thread::STATUS_RUNNING);
    // Once current is set, statusInside is set as well, so the checks below need no further
    // waiting.
    YieldUntilTrue([&] { return job.current.load() != nullptr; });
    EXPECT_EQ(job.statusInside.load(), zkf::Thread::STATUS_RUNNING);
    EXPECT_EQ(job.current.load(), &thread);
    EXPECT_NE(thread.GetHandle(), nullptr);
    int32_t all = 0;
    int32_t framework = 0;
    manager.GetThreadCounts(all, framework);
    // The main thread plus the one just started.
    EXPECT_EQ(framework, 2);

    AssertCounter asserts;
    // Refused with one assert, and the running job is left undisturbed.
    EXPECT_FALSE(thread.Start(&job, 0));  // still running
    EXPECT_EQ(asserts.Count(), 1);

    job.go.Set();
    // The job is declared after the thread object and so is destroyed first; the thread must have
    // left Run before that happens.
    thread.Join();
    EXPECT_EQ(thread.GetStatus(), zkf::Thread::STATUS_STOPPED);
    manager.GetThreadCounts(all, framework);
    EXPECT_EQ(framework, 1);
}

TEST(ThreadManagerThreadsTest, ForeignThreadGetsOneMirrorReleasedWhenItEnds)
{
    zkf::ThreadManager manager;
    manager.Init();
    std::string firstName;
    std::string secondName;
    bool same = false;
    bool mirror = false;
    int32_t status = -1;
    OnForeignThread([&] {
        zkf::Thread* first = manager.GetCurrentThread();
        same = manager.GetCurrentThread() == first;
        mirror = first->IsMirror();
        status = first->GetStatus();
        // Copied into a string, as the mirror is released when this foreign thread ends.
        firstName = first->GetName();
        first->Join();  // returns at once for a mirror
        EXPECT_EQ(manager.GetMirrorThreadCount(), 1);
    });
    EXPECT_TRUE(same);
    EXPECT_TRUE(mirror);
    EXPECT_EQ(status, zkf::Thread::STATUS_RUNNING);
    EXPECT_EQ(firstName, "[zkf] mirror thread 0");
    EXPECT_EQ(manager.GetMirrorThreadCount(), 0);
    int32_t all = 0;
    int32_t framework = 0;
    manager.GetThreadCounts(all, framework);
    EXPECT_EQ(framework, 1);

    OnForeignThread([&] { secondName = manager.GetCurrentThread()->GetName(); });
    // Mirror numbers keep counting up: the second mirror is number 1 although number 0 has already
    // been released.
    EXPECT_EQ(secondName, "[zkf] mirror thread 1");
}

TEST(ThreadManagerThreadsTest, SixteenMirrorsComeAndGoRepeatedly)
{
    zkf::ThreadManager manager;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        std::atomic<int> registered{0};
        zkf::SyncEvent release;
        // Fills the manager to its limit in every round, so a mirror that was not released in one
        // round would upset the counts of the next.
        for (int i = 0; i < ZKF_MAX_THREADS; ++i) {
            threads.emplace_back([&] {
                manager.GetCurrentThread();
                // Counted only after the mirror exists, so reaching the maximum means that all
                // mirrors are registered at the same time.
                registered.fetch_add(1);
                release.Wait(0);
            });
        }
        YieldUntilTrue([&] { return registered.load() == ZKF_MAX_THREADS; });
        EXPECT_EQ(manager.GetMirrorThreadCount(), ZKF_MAX_THREADS);
        // Wakes all waiters of the one event. Some threads may have counted themselves without
        // having reached Wait yet, and they must get through too or the joins would hang.
        release.SetAll();
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(manager.GetMirrorThreadCount(), 0);
    }
}

TEST(ThreadManagerThreadsTest, MirrorsOfADestroyedManagerAreNotReused)
{
    zkf::SyncEvent haveMirror;
    zkf::SyncEvent managerReplaced;
    zkf::Thread* firstMirror = nullptr;
    zkf::Thread* secondMirror = nullptr;
    auto first = std::make_unique<zkf::ThreadManager>();
    std::thread foreign([&] {
        firstMirror = zkf::ThreadManager::GetInstance()->GetCurrentThread();
        // Publishes firstMirror: the test thread reads this plain pointer only after its wait on
        // the event returns.
        haveMirror.Set();
        managerReplaced.Wait(0);
        secondMirror = zkf::ThreadManager::GetInstance()->GetCurrentThread();
    });
    haveMirror.Wait(0);
    EXPECT_NE(firstMirror, nullptr);
    // Destroys the manager while the foreign thread is still alive and has used its mirror. From
    // here on firstMirror may only be treated as a stale address.
    first.reset();
    zkf::ThreadManager second;
    managerReplaced.Set();
    foreign.join();
    ASSERT_NE(secondMirror, nullptr);
    // The foreign thread has ended, so the mirror it got from the second manager must be gone. The
    // two addresses are not compared, since memory can be reused.
    EXPECT_EQ(second.GetMirrorThreadCount(), 0);
}

// A foreign thread that takes a sequential id and keeps it until released.
class IdHolder {
public:
    IdHolder()
        : mThread([this] {
              mId.store(zkf::Thread::GetSequentialId());
              mHasId.Set();
              mRelease.Wait(0);
          })
    {
        // Returns only when the id is taken, so GetId is valid at once and holders built one after
        // the other ask for their ids in that order.
        mHasId.Wait(0);
    }
    ~IdHolder() { End(); }

    uint32_t GetId() const { return mId.load(); }
    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing.
    void End()
    {
        if (mThread.joinable()) {
            mRelease.Set();
            mThread.join();
        }
    }

private:
    std::atomic<uint32_t> mId{0};
    zkf::SyncEvent mHasId;
    zkf::SyncEvent mRelease;
    // Declared last because members are built in order: the thread starts at once and uses the id
    // and both events.
    std::thread mThread;
};

TEST(SequentialIdThreadsTest, LowestFreeFirstAndReusedAfterTheThreadEnds)
{
    // If this thread still held id 1, the first holder would get 2 and the exact values below
    // would not match.
    zkf::Thread::ReleaseSequentialId();  // the test thread keeps none
    IdHolder a;
    IdHolder b;
    EXPECT_EQ(a.GetId(), 1u);
    EXPECT_EQ(b.GetId(), 2u);
    a.End();
    // Started one after the other once A ended: the first reuses A's id.
    IdHolder c;
    IdHolder d;
    // Ending a frees 1 while b keeps 2, so c takes 1 and the next lowest free id for d is 3.
    EXPECT_EQ(c.GetId(), 1u);
    EXPECT_EQ(d.GetId(), 3u);
}

TEST(SequentialIdThreadsTest, RunningOutGivesZeroOnceReportedAndRefusesTheSpinLock)
{
    zkf::Thread::ReleaseSequentialId();
    std::vector<std::unique_ptr<IdHolder>> holders;
    for (int i = 0; i < ZKF_MAX_THREADS; ++i) {
        holders.push_back(std::make_unique<IdHolder>());
    }
    std::vector<uint32_t> ids;
    for (const auto& holder : holders) {
        ids.push_back(holder->GetId());
    }
    // Only the set of ids matters here: sorted, they must be 1 up to the maximum with no gap or
    // duplicate.
    std::sort(ids.begin(), ids.end());
    for (uint32_t i = 0; i < ZKF_MAX_THREADS; ++i) {
        EXPECT_EQ(ids[i], i + 1);
    }

    AssertCounter asserts;
    zkf::ReadWriteSpinLock lock;
    // Preset to a value other than 0, so that the zeros checked below must come from the calls.
    uint32_t overflowId = 99;
    uint32_t secondTry = 99;
    bool read = true;
    bool write = true;
    // Every id is held at this point, so this extra thread gets none, and both lock calls fail
    // because the spin lock needs an id.
    OnForeignThread([&] {
        overflowId = zkf::Thread::GetSequentialId();
        secondTry = zkf::Thread::GetSequentialId();
        read = lock.LockRead(0);
        write = lock.LockWrite(0);
    });
    EXPECT_EQ(overflowId, 0u);
    EXPECT_EQ(secondTry, 0u);
    EXPECT_FALSE(read);
    EXPECT_FALSE(write);
    // Running out once is reported once; each refused lock is reported.
    EXPECT_EQ(asserts.Count(), 3);

    // Gives one id back, which is enough for the next new thread to get a valid one.
    holders[5]->End();
    uint32_t later = 0;
    OnForeignThread([&] { later = zkf::Thread::GetSequentialId(); });
    EXPECT_NE(later, 0u);
    EXPECT_LE(later, uint32_t(ZKF_MAX_THREADS));
}

// Global because the storage callbacks receive only the value and have no way to reach the test's
// locals.
std::atomic<int> sTlsConstructed{0};
std::atomic<int> sTlsDestroyed{0};

struct PerThreadValue {
    int marker;
    int counter;
};

void ConstructValue(void* value)
{
    // The marker lets DestroyValue check that it is handed a value this function has set up;
    // counter is not written here.
    static_cast<PerThreadValue*>(value)->marker = 42;
    sTlsConstructed.fetch_add(1);
}

void DestroyValue(void* value)
{
    EXPECT_EQ(static_cast<PerThreadValue*>(value)->marker, 42);
    sTlsDestroyed.fetch_add(1);
}

TEST(ThreadManagerThreadsTest, ThreadLocalValuesMadeAndFreedPerThread)
{
    // Static, so it outlives the storage object that is given its address.
    static const PerThreadValue initial{7, 0};
    // Both storages exist before the manager does, and Get returns null until the calling thread
    // has been set up by one.
    zkf::ThreadLocalStorage withConstructor(sizeof(PerThreadValue), nullptr, &ConstructValue, &DestroyValue);
    zkf::ThreadLocalStorage withInitial(sizeof(PerThreadValue), &initial);
    sTlsConstructed = 0;
    sTlsDestroyed = 0;
    EXPECT_EQ(withInitial.Get(), nullptr);
    {
        zkf::ThreadManager manager;
        manager.Init();
        ASSERT_NE(withInitial.Get(), nullptr);
        EXPECT_EQ(static_cast<PerThreadValue*>(withInitial.Get())->marker, 7);
        EXPECT_EQ(sTlsConstructed.load(), 1);

        // A framework thread and a mirror each get and lose their own values.
        struct Job : zkf::Runnable {
            zkf::ThreadLocalStorage* storage;
            void* seen = nullptr;
            void Run() override { seen = storage->Get(); }
        } job;
        job.storage = &withConstructor;
        zkf::Thread thread;
        ASSERT_TRUE(thread.Start(&job, 0));
        thread.Join();
        EXPECT_NE(job.seen, nullptr);
        // The main thread's value is still alive, so a different address proves a separate copy.
        // The pointer is only compared, because its value was destroyed with the thread.
        EXPECT_NE(job.seen, withConstructor.Get());
        EXPECT_EQ(sTlsConstructed.load(), 2);
        EXPECT_EQ(sTlsDestroyed.load(), 1);

        OnForeignThread([&] {
            // A foreign thread has no values until asking for its current thread gives it a
            // mirror.
            EXPECT_EQ(withConstructor.Get(), nullptr);
            manager.GetCurrentThread();
            EXPECT_NE(withConstructor.Get(), nullptr);
        });
        // Three made, for the main thread, the framework thread and the mirror; two destroyed,
        // because the main thread keeps its value until Shutdown.
        EXPECT_EQ(sTlsConstructed.load(), 3);
        EXPECT_EQ(sTlsDestroyed.load(), 2);

        manager.Shutdown();
        EXPECT_EQ(sTlsDestroyed.load(), 3);
    }
    EXPECT_EQ(withInitial.Get(), nullptr);
}

// Points at the running test's local log, since the handlers are plain functions. It must be set
// before a thread with these handlers starts.
Recorder* sHandlerLog = nullptr;

void LogStart(void* user)
{
    // The user pointer carries a small slot number rather than an address and is never
    // dereferenced.
    sHandlerLog->Add("start " + std::to_string(reinterpret_cast<intptr_t>(user)));
}

void LogExit(void* user)
{
    sHandlerLog->Add("exit " + std::to_string(reinterpret_cast<intptr_t>(user)));
}

std::atomic<int> sExtraContextReleases{0};

void CountExtraContextRelease()
{
    sExtraContextReleases.fetch_add(1);
}

TEST(ThreadManagerThreadsTest, StartAndExitHandlersRunOnEveryThreadExitInReverse)
{
    Recorder log;
    sHandlerLog = &log;
    zkf::ThreadManager manager;
    // Fills all 16 slots, and the returned handle equals the slot index.
    for (intptr_t i = 0; i < 16; ++i) {
        EXPECT_EQ(manager.AddStartExitHandlers(&LogStart, &LogExit, reinterpret_cast<void*>(i)), i);
    }
    // With every slot taken the call returns -1.
    EXPECT_EQ(manager.AddStartExitHandlers(&LogStart, &LogExit, nullptr), -1);
    // Removing hands back the user pointer given when the handlers were added.
    for (intptr_t i = 2; i < 16; ++i) {
        EXPECT_EQ(manager.RemoveStartExitHandlers(int32_t(i)), reinterpret_cast<void*>(i));
    }
    AssertCounter asserts;
    // Handles run from 0 to 15, so 16 is just out of range: it returns null and raises one assert.
    EXPECT_EQ(manager.RemoveStartExitHandlers(16), nullptr);
    EXPECT_EQ(asserts.Count(), 1);
    // Slot 1 has no exit function: the freed slot 2 is reused.
    EXPECT_EQ(manager.RemoveStartExitHandlers(1), reinterpret_cast<void*>(1));
    EXPECT_EQ(manager.AddStartExitHandlers(&LogStart, nullptr, reinterpret_cast<void*>(1)), 1);
    EXPECT_EQ(manager.AddStartExitHandlers(&LogStart, &LogExit, reinterpret_cast<void*>(2)), 2);

    // The hook is static and outlasts this manager, so it is cleared again after the join.
    zkf::ThreadManager::SetReleaseExtraContextHook(&CountExtraContextRelease);
    sExtraContextReleases = 0;
    zkf::Thread thread;
    ASSERT_TRUE(thread.Start());
    thread.Join();
    zkf::ThreadManager::SetReleaseExtraContextHook(nullptr);

    // Starts run from slot 0 upwards and exits from the last slot down; slot 1 was added without
    // an exit function, so "exit 1" is absent.
    const std::vector<std::string> expected = {"start 0", "start 1", "start 2", "exit 2", "exit 0"};
    EXPECT_EQ(log.Get(), expected);
    EXPECT_EQ(sExtraContextReleases.load(), 1);
    sHandlerLog = nullptr;
}

TEST(ThreadManagerThreadsTest, ForeignThreadRunsExitHandlersWhenItEnds)
{
    Recorder log;
    sHandlerLog = &log;
    zkf::ThreadManager manager;
    EXPECT_EQ(manager.AddStartExitHandlers(&LogStart, &LogExit, reinterpret_cast<void*>(0)), 0);
    EXPECT_EQ(manager.AddStartExitHandlers(&LogStart, &LogExit, reinterpret_cast<void*>(1)), 1);
    OnForeignThread([&] { manager.GetCurrentThread(); });
    // The mirror's start handlers ran when it was made; its exit handlers run
    // when the foreign thread ends, last slot first.
    const std::vector<std::string> expected = {"start 0", "start 1", "exit 1", "exit 0"};
    EXPECT_EQ(log.Get(), expected);
    sHandlerLog = nullptr;
}

TEST(ThreadManagerThreadsTest, DestroyingTheManagerJoinsRunningThreads)
{
    auto manager = std::make_unique<zkf::ThreadManager>();
    struct Job : zkf::Runnable {
        zkf::SyncEvent started;
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        void Run() override
        {
            started.Set();
            while (!stop.load()) {
                zkf::Thread::Yield();
            }
            finished.store(true);
        }
    } job;
    zkf::Thread thread;
    ASSERT_TRUE(thread.Start(&job, 0));
    job.started.Wait(0);
    std::thread stopper([&] {
        // Stops the job only once the manager has begun to wait for it.
        YieldUntilTrue([] { return zkf::ThreadManager::GetInstance() == nullptr; });
        job.stop.store(true);
    });
    manager.reset();
    // Checked before the stopper is joined: the flag can be set this early only if the destructor
    // waited for the job.
    EXPECT_TRUE(job.finished.load());
    stopper.join();
}

// Returns fixed answers and counts its calls. Plain integers will do, because the calls come from
// one thread and the test reads the counts after joining it.
class CountingHandler : public zkf::ThreadRegistry::Handler {
public:
    CountingHandler(bool works, bool consumes) : mWorks(works), mConsumes(consumes) {}
    bool Update() override
    {
        ++updates;
        return mWorks;
    }
    bool HandleEvent(void*) override
    {
        ++events;
        return mConsumes;
    }
    int updates = 0;
    int events = 0;

private:
    bool mWorks;
    bool mConsumes;
};

TEST(ThreadRegistryThreadsTest, HandlersRunOnTheirOwnThreadOnly)
{
    zkf::ThreadRegistry* registry = zkf::ThreadRegistry::GetInstance();
    ASSERT_EQ(registry, zkf::ThreadRegistry::GetInstance());
    CountingHandler idle(false, false);
    CountingHandler busy(true, true);
    CountingHandler late(false, true);
    bool updated = true;
    bool dispatched = true;
    bool updatedAfterRemoval = true;
    OnForeignThread([&] {
        const uint32_t me = zkf::Thread::GetCurrentThreadId();
        // No handler is registered for this thread yet, so both calls report that nothing was
        // done.
        EXPECT_FALSE(registry->UpdateHandlers());
        EXPECT_FALSE(registry->DispatchToHandlers(nullptr));
        registry->AddHandler(&idle, me);
        registry->AddHandler(&busy, me);
        registry->AddHandler(&late, me);
        // One working handler makes the result true. The rest are still updated, as the count of 2
        // for late shows.
        updated = registry->UpdateHandlers();
        dispatched = registry->DispatchToHandlers(nullptr);
        // Without busy no remaining handler reports work, so the next update returns false.
        registry->RemoveHandler(&busy, me);
        updatedAfterRemoval = registry->UpdateHandlers();
        registry->RemoveHandler(&idle, me);
        registry->RemoveHandler(&late, me);
    });
    EXPECT_TRUE(updated);
    EXPECT_TRUE(dispatched);
    EXPECT_FALSE(updatedAfterRemoval);
    EXPECT_EQ(idle.updates, 2);
    EXPECT_EQ(busy.updates, 1);
    EXPECT_EQ(late.updates, 2);
    // Offered in order until the first that consumes it.
    EXPECT_EQ(idle.events, 1);
    EXPECT_EQ(busy.events, 1);
    // It would consume the event as well, but busy comes before it and ends the dispatch.
    EXPECT_EQ(late.events, 0);
    // Other threads see none of them.
    EXPECT_FALSE(registry->UpdateHandlers());
}

// Sleeps without a time limit between checks of IsRunning, so stopping it also needs its wake
// event to be set. That is why the test registers the event before each Start.
class WorkerThread : public zkf::StoppableThread {
public:
    void Run() override
    {
        started.Set();
        while (IsRunning()) {
            wake.Wait(0);
        }
    }
    zkf::SyncEvent started;
    zkf::SyncEvent wake;
};

TEST(ThreadRegistryThreadsTest, ReapJoinsStoppedThreadsAndKeepsRunningOnes)
{
    zkf::ThreadRegistry* registry = zkf::ThreadRegistry::GetInstance();
    // The registry is shared by the process, so the test first makes sure no thread is left over
    // that would change its counts.
    ASSERT_TRUE(registry->ReapThreads());

    auto* worker = new WorkerThread;
    worker->SetWakeEvent(&worker->wake);
    ASSERT_TRUE(worker->Start());
    worker->started.Wait(0);
    // Hands the worker over: the test does not delete it, and may still call Stop on it below only
    // because it has not been reaped yet.
    registry->AddToReap(worker);
    EXPECT_FALSE(registry->ReapThreads());  // still running
    EXPECT_EQ(registry->GetReapCount(), 1u);

    zkf::StoppableThread* list[2] = {new WorkerThread, new WorkerThread};
    for (zkf::StoppableThread* thread : list) {
        auto* w = static_cast<WorkerThread*>(thread);
        w->SetWakeEvent(&w->wake);
        ASSERT_TRUE(w->Start());
        w->started.Wait(0);
    }
    // Stopped but not yet reaped, so the call below has this earlier thread to collect besides the
    // two in the list.
    worker->Stop();
    // Passed as a variable because the call changes it: 2 threads go in and 0 are left.
    int32_t count = 2;
    registry->StopAndReap(list, count, true);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(registry->GetReapCount(), 0u);
}

}  // namespace
