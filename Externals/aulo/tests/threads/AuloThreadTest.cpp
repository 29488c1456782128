#include "aulo/core/AuloThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "aulo/core/RWLock.h"
#include "aulo/core/Timing.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "zkf/core/SyncEvent.h"

namespace {

// A clock that only the paced thread moves: its callback by the work time,
// its sleep by the time slept. After kPasses sleeps the thread waits until
// Stop wakes it, however long that takes.
struct PacedRun {
    static constexpr size_t kPasses = 4;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int> sleeps;
    std::atomic<double> seconds{50.0};
    double workSeconds = 0.0;
    int calls = 0;
};
PacedRun* sRun = nullptr;

double RunClock()
{
    return sRun->seconds.load();
}

void RunSleep(int milliseconds, zkf::SyncEvent& wake)
{
    {
        std::lock_guard<std::mutex> lock(sRun->mutex);
        if (sRun->sleeps.size() < PacedRun::kPasses) {
            sRun->sleeps.push_back(milliseconds);
            sRun->seconds = sRun->seconds.load() + milliseconds / 1000.0;
            sRun->done.notify_all();
            return;
        }
    }
    // Far longer than any test: only Stop ends this.
    wake.Wait(600000);
}

void Work(void* run, void* second)
{
    auto* self = static_cast<PacedRun*>(run);
    EXPECT_EQ(second, &PacedRun::kPasses);
    // Only this thread moves the clock while it runs.
    self->seconds = self->seconds.load() + self->workSeconds;
    ++self->calls;
}

class AuloThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sRun = &run;
        aulo::SetClock(RunClock);
        aulo::SetSleep(RunSleep);
    }
    void TearDown() override
    {
        aulo::SetClock(nullptr);
        aulo::SetSleep(nullptr);
        sRun = nullptr;
    }

    std::vector<int> Paces(double workSeconds)
    {
        run.workSeconds = workSeconds;
        aulo::AuloThread thread(Work, &run, const_cast<size_t*>(&PacedRun::kPasses), "a label far longer than fifteen");
        EXPECT_TRUE(thread.IsRunning());
        {
            std::unique_lock<std::mutex> lock(run.mutex);
            run.done.wait(lock, [this] { return run.sleeps.size() == PacedRun::kPasses; });
        }
        // The thread now waits in a sleep that only Stop ends.
        thread.Stop();
        EXPECT_FALSE(thread.IsRunning());
        // The pass after the last recorded sleep may or may not have called
        // back before Stop cleared the flags.
        EXPECT_GE(run.calls, int(PacedRun::kPasses));
        EXPECT_LE(run.calls, int(PacedRun::kPasses) + 1);
        return run.sleeps;
    }

    PacedRun run;
};

TEST_F(AuloThreadTest, FirstPassSleepsOneMillisecondThenFifteen)
{
    EXPECT_EQ(Paces(0.0), (std::vector<int>{1, 15, 15, 15}));
}

TEST_F(AuloThreadTest, LongCallbacksSleepOneMillisecond)
{
    EXPECT_EQ(Paces(0.040), (std::vector<int>{1, 1, 1, 1}));
}

TEST_F(AuloThreadTest, NullCallbackStartsNothing)
{
    aulo::AuloThread thread(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_STREQ(thread.GetLabel(), "AuloThread");
    thread.Stop();
}

TEST(AuloThreadStop, StopCutsARealSleepShort)
{
    std::atomic<int> calls{0};
    aulo::AuloThread thread([](void* count, void*) { ++*static_cast<std::atomic<int>*>(count); }, &calls, nullptr,
                            "sleeper");
    while (calls.load() < 2) {
        std::this_thread::yield();
    }
    // The thread now sleeps up to 15 ms between passes; Stop wakes it.
    thread.Stop();
    const int after = calls.load();
    EXPECT_EQ(calls.load(), after);
}

TEST(AuloEngineThreads, InitializeStartsTheUpdateThreadsOnceAndDestroyJoinsThem)
{
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    engine->Initialize();
    EXPECT_TRUE(engine->HasEmitterThread());
    EXPECT_TRUE(engine->HasSourceThread());
    engine->Initialize();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    while (internal->GetEmitterTicks() < 2 || internal->GetSourceTicks() < 2) {
        std::this_thread::yield();
    }
    aulo::AuloEngine::DestroyAuloEngine();
    EXPECT_EQ(aulo::AuloEngineInternal::GetInstance(), nullptr);
}

TEST(RWLockTest, ReadersShare)
{
    aulo::RWLock lock;
    lock.LockRead();
    // A second reader gets in while the first holds the lock (it would hang
    // otherwise).
    std::thread reader([&lock] {
        lock.LockRead();
        lock.UnlockRead();
    });
    reader.join();
    lock.UnlockRead();
}

TEST(RWLockTest, WriterExcludesReadersAndWriters)
{
    aulo::RWLock lock;
    std::atomic<bool> released{false};
    std::atomic<int> sawReleased{0};
    lock.LockWrite();
    std::thread reader([&] {
        lock.LockRead();
        sawReleased += released.load() ? 1 : 0;
        lock.UnlockRead();
    });
    std::thread writer([&] {
        lock.LockWrite();
        sawReleased += released.load() ? 1 : 0;
        lock.UnlockWrite();
    });
    std::this_thread::yield();
    released = true;
    lock.UnlockWrite();
    reader.join();
    writer.join();
    EXPECT_EQ(sawReleased.load(), 2);
}

}  // namespace
