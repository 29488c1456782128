/*
 * Tests the library's thread wrapper through its states, its restart and a refused start, and its
 * mutex under contention. Gate keeps a started thread inside its entry so that the running state
 * can be observed reliably. Refusal is forced through a start hook and observed through the
 * recorded log. Results are read only after Join or Release, which the tests rely on to wait for
 * the entry to end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingLogSink.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/Thread.h"

namespace {

using zkwebtools::Thread;

// A gate the thread's entry waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> arrived{0};

    static void Entry(void* self, void* counter)
    {
        Gate& gate = *static_cast<Gate*>(self);
        gate.arrived.fetch_add(1);
        std::unique_lock<std::mutex> lock(gate.mutex);
        // The condition is checked before sleeping, so an Open that came before the thread arrived
        // is not missed.
        gate.opened.wait(lock, [&] { return gate.open; });
        static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    }

    void Open()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        // `open` is never reset, so later runs through the same gate pass straight on.
        opened.notify_all();
    }
};

TEST(ThreadTest, LifeCycle)
{
    struct Case {
        const char* what;
        bool withEntry;
        uint32_t priority;
    };
    const Case cases[] = {
        {"no entry", false, Thread::kUnchanged},
        {"entry, priority left alone", true, Thread::kUnchanged},
        {"entry, lowest", true, Thread::kLowest},
        {"entry, code 7", true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gate gate;
        std::atomic<int> ran{0};
        Thread thread;
        thread.Init(c.withEntry ? &Gate::Entry : nullptr, &gate, &ran, "Worker Thread[1]");
        EXPECT_STREQ(thread.GetName(), "Worker Thread[1]");
        EXPECT_EQ(thread.GetState(), Thread::kReady);
        thread.Start(c.priority);
        // Only the gated entry gives a state that holds still; without an entry nothing is checked
        // between Start and Join.
        if (c.withEntry) {
            EXPECT_EQ(thread.GetState(), Thread::kRunning);
            gate.Open();
        }
        thread.Join();
        EXPECT_EQ(thread.GetState(), Thread::kReady);
        EXPECT_EQ(ran.load(), c.withEntry ? 1 : 0);
        // A finished thread joins at once, and starts again.
        thread.Join();
        // The gate is still open, so the second run needs no Open and brings the count to 2.
        thread.Start(c.priority);
        thread.Release();
        EXPECT_EQ(ran.load(), c.withEntry ? 2 : 0);
        EXPECT_EQ(thread.GetName(), nullptr);
    }
}

TEST(ThreadTest, NeverStartedAndRefusedThreads)
{
    Thread idle;
    // The null object is harmless because this thread is never started, so Entry never
    // dereferences it.
    idle.Init(&Gate::Entry, nullptr, nullptr, nullptr);
    idle.Join();
    idle.Release();
    EXPECT_EQ(idle.GetState(), Thread::kReady);

    zkwebtools::test::RecordingLogSink sink;
    // The hook's 11 makes Start fail, and the same number must appear in the logged text.
    Thread::SetStartHook([] { return 11; });
    Thread refused;
    refused.Init(&Gate::Entry, nullptr, nullptr, "ZkWebToolsThread");
    refused.Start(Thread::kAboveNormal);
    // The hook is shared by all threads, so it is removed before the checks, where a failed ASSERT
    // would leave the test early.
    Thread::SetStartHook(nullptr);
    EXPECT_EQ(refused.GetState(), Thread::kFailed);
    refused.Join();
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].level, 2u);
    EXPECT_EQ(sink.lines[0].format, "Error in Creating thread %d\n");
    EXPECT_EQ(sink.lines[0].text, "Error in Creating thread 11\n");
}

struct Counter {
    zkwebtools::Mutex mutex;
    int64_t value = 0;

    static void Add(void* self, void*)
    {
        Counter& counter = *static_cast<Counter*>(self);
        for (int i = 0; i < 10000; ++i) {
            // Locked anew for each increment, so the four threads contend throughout; a lost
            // update would leave the total below 4 * 10000 = 40000.
            zkwebtools::LockScope scope(&counter.mutex);
            ++counter.value;
        }
    }
};

TEST(ThreadTest, LockScopeExcludes)
{
    Counter counter;
    std::vector<Thread> threads(4);
    for (Thread& thread : threads) {
        thread.Init(&Counter::Add, &counter, nullptr, "Thread from ThreadManager");
        thread.Start(Thread::kUnchanged);
    }
    for (Thread& thread : threads) {
        thread.Join();
        EXPECT_EQ(thread.GetState(), Thread::kReady);
    }
    EXPECT_EQ(counter.value, 40000);
}

}  // namespace
