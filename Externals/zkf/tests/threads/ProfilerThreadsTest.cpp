#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/Profiler.h"
#include "zktest/AssertRecorder.h"

namespace {

using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;
using zkf::debugger::ProfilerEvent;
using zkf::debugger::ProfilerEventList;
using zkf::debugger::ProfilerScope;
using zkf::debugger::ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT;

ProfilerCategory sThreads("test/Threads", true);

// Every event lies inside the nearest earlier event one level up, and no
// event ends before it begins. Events left open by the capture's end have
// end == begin and are not held to their parent's end.
void ExpectProperlyNested(const ProfilerEventList& list)
{
    std::vector<const ProfilerEvent*> open;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const ProfilerEvent* event = list.Get(i);
        ASSERT_LE(event->begin, event->end);
        ASSERT_GE(event->depth, 0);
        ASSERT_LE(size_t(event->depth), open.size());
        open.resize(size_t(event->depth));
        if (!open.empty()) {
            const ProfilerEvent* parent = open.back();
            ASSERT_LE(parent->begin, event->begin);
            if (parent->end != parent->begin) {
                ASSERT_LE(event->end, parent->end);
            }
        }
        open.push_back(event);
    }
}

// Three levels of scopes, `rounds` times.
void OpenScopes(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        ProfilerScope outer("outer", nullptr, sThreads);
        ProfilerScope middle("middle", nullptr, sThreads);
        {
            ProfilerScope inner("inner", "first", sThreads);
        }
        ProfilerScope inner("inner", "second", sThreads);
    }
}

TEST(ProfilerThreads, EachThreadRecordsIntoItsOwnSlot)
{
    Profiler* profiler = Profiler::GetInstance();
    constexpr int kThreads = 2;
    constexpr int kRounds = 700;  // 2800 events: more than one block per thread
    std::latch started(kThreads + 1);
    std::latch captured(1);
    std::atomic<uint32_t> ids[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = zkf::Thread::GetSequentialId();
            started.arrive_and_wait();
            captured.wait();
            OpenScopes(kRounds);
        });
    }
    started.arrive_and_wait();
    ASSERT_TRUE(profiler->StartCapture());
    captured.count_down();
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(profiler->StopRecording());

    ASSERT_NE(ids[0].load(), ids[1].load());
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        uint32_t id = ids[t];
        ASSERT_GE(id, 1u);
        ASSERT_LE(id, ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT);
        const ProfilerEventList& list = profiler->GetThread(id - 1)->GetEvents();
        EXPECT_EQ(list.GetCount(), uint32_t(kRounds * 4));
        EXPECT_EQ(list.GetBlockCount(), 2u);
        ExpectProperlyNested(list);
        const int32_t depths[] = {0, 1, 2, 2};
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            ASSERT_EQ(list.Get(i)->depth, depths[i % 4]);
        }
        EXPECT_STREQ(list.Get(3)->detail, "second");
        EXPECT_NE(profiler->GetThread(id - 1)->GetHandle(), nullptr);
    }
    profiler->Reset();
}

TEST(ProfilerThreads, CapturesStartAndEndWhileThreadsRecord)
{
    Profiler* profiler = Profiler::GetInstance();
    constexpr int kThreads = 4;
    constexpr int kCaptures = 40;
    // Rounds a thread runs per capture, to keep every capture small; the
    // last ones still overlap the capture's end.
    constexpr uint32_t kRoundsPerCapture = 40;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> epoch{0};
    // Per thread: the epoch it works in (high half) and its rounds in it.
    std::atomic<uint64_t> progress[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint32_t current = 0;
            uint32_t done = 0;
            while (!stop.load()) {
                uint32_t e = epoch.load();
                if (e != current) {
                    current = e;
                    done = 0;
                }
                if (done >= kRoundsPerCapture) {
                    std::this_thread::yield();
                    continue;
                }
                OpenScopes(1);
                ++done;
                progress[t].store(uint64_t(current) << 32 | done);
            }
        });
    }
    uint32_t recorded = 0;
    for (uint32_t capture = 1; capture <= kCaptures; ++capture) {
        ASSERT_TRUE(profiler->StartCapture());
        epoch.store(capture);
        // Rounds counted under the new epoch began after the capture did.
        for (int t = 0; t < kThreads; ++t) {
            while (progress[t].load() < (uint64_t(capture) << 32 | 2)) {
                std::this_thread::yield();
            }
            profiler->Update();
        }
        ASSERT_TRUE(profiler->StopRecording());
        // The capture is complete once StopRecording returns, while the threads
        // may still be opening and closing scopes.
        for (uint32_t slot = 0; slot < ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT; ++slot) {
            const ProfilerEventList& list = profiler->GetThread(slot)->GetEvents();
            ExpectProperlyNested(list);
            recorded += list.GetCount();
        }
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    profiler->Reset();
    EXPECT_GE(recorded, uint32_t(kCaptures * kThreads * 2 * 4));
}

TEST(ProfilerThreads, AThreadWithoutASequentialIdRecordsNothing)
{
    // Running out of ids is reported once; the report is not this test's concern.
    auto asserts = std::make_unique<zktest::AssertRecorder>();
    Profiler* profiler = Profiler::GetInstance();
    ASSERT_NE(zkf::Thread::GetSequentialId(), 0u);
    // With this thread's id taken, one of these gets none.
    constexpr int kThreads = ZKF_MAX_THREADS;
    std::latch ready(kThreads + 1);
    std::latch go(1);
    std::latch done(kThreads + 1);
    std::latch release(1);
    std::atomic<uint32_t> ids[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t] = zkf::Thread::GetSequentialId();
            ready.arrive_and_wait();
            go.wait();
            OpenScopes(1);
            done.arrive_and_wait();
            release.wait();
        });
    }
    ready.arrive_and_wait();
    ASSERT_TRUE(profiler->StartCapture());
    go.count_down();
    done.arrive_and_wait();
    ASSERT_TRUE(profiler->StopRecording());
    release.count_down();
    for (std::thread& thread : threads) {
        thread.join();
    }
    asserts.reset();

    uint32_t withId = 0;
    for (const std::atomic<uint32_t>& id : ids) {
        withId += id.load() != 0 ? 1 : 0;
    }
    EXPECT_LT(withId, uint32_t(kThreads));
    uint32_t recorded = 0;
    for (uint32_t slot = 0; slot < ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT; ++slot) {
        recorded += profiler->GetThread(slot)->GetEvents().GetCount();
    }
    EXPECT_EQ(recorded, withId * 4);
    profiler->Reset();
}

// A writer that saw the capture running and then lost the processor (here:
// waits for its slot's lock) finds the capture stopped when it goes on, and
// writes nothing into it.
TEST(ProfilerThreads, APreemptedWriterStaysOutOfAStoppedCapture)
{
    Profiler* profiler = Profiler::GetInstance();
    static std::atomic<int> entered{0};
    entered = 0;
    std::atomic<uint32_t> workerId{0};
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};

    ASSERT_TRUE(profiler->StartCapture());
    std::thread worker([&] {
        {
            ProfilerScope first("first", nullptr, sThreads);
        }
        workerId = zkf::Thread::GetSequentialId();
        while (!go.load())
            std::this_thread::yield();
        {
            ProfilerScope late("late", nullptr, sThreads);
        }
        done = true;
    });
    while (workerId.load() == 0)
        std::this_thread::yield();
    const uint32_t id = workerId.load();
    ASSERT_NE(id, 0u);
    ASSERT_LE(id, ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT);
    auto* slot = const_cast<zkf::debugger::ProfilerThread*>(profiler->GetThread(id - 1));

    // The begin hook runs just before the capture test: once it has, the
    // worker is on its way to the slot's lock, which this thread holds.
    profiler->SetEventHooks([](const char*) { ++entered; }, nullptr);
    slot->GetLock().Lock();
    go = true;
    while (entered.load() == 0)
        std::this_thread::yield();
    std::thread stopper([&] { EXPECT_TRUE(profiler->StopRecording()); });
    while (profiler->IsCapturing())
        std::this_thread::yield();
    slot->GetLock().Unlock();
    stopper.join();
    worker.join();
    profiler->SetEventHooks(nullptr, nullptr);
    EXPECT_TRUE(done.load());

    const ProfilerEventList& events = profiler->GetThread(id - 1)->GetEvents();
    ASSERT_EQ(events.GetCount(), 1u);
    EXPECT_STREQ(events.Get(0)->label, "first");
    profiler->Reset();
}

// Thread-sanitizer food: workers open and close scopes without pause while
// the main thread starts, stops, transfers and resets captures. After each
// reset nothing lands in the profiler until the next start.
TEST(ProfilerThreads, TransfersAndResetsRaceNoWriter)
{
    Profiler* profiler = Profiler::GetInstance();
    constexpr int kThreads = 4;
    constexpr int kCaptures = 12;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                ProfilerScope outer("outer", nullptr, sThreads);
                ProfilerScope inner("inner", "detail", sThreads);
            }
        });
    }
    for (int capture = 0; capture < kCaptures; ++capture) {
        ASSERT_TRUE(profiler->StartCapture());
        profiler->Update();
        profiler->Update();
        ASSERT_TRUE(profiler->StopRecording());
        // No tool is connected: everything is read and nothing sent.
        profiler->SendCapture();
        ASSERT_TRUE(profiler->Reset());
        for (uint32_t slot = 0; slot < ZKF_DEBUGGER_MAXIMUM_THREAD_COUNT; ++slot) {
            auto* thread = const_cast<zkf::debugger::ProfilerThread*>(profiler->GetThread(slot));
            zkf::SpinLock::ScopedLock lock(thread->GetLock());
            EXPECT_EQ(thread->GetEvents().GetBlockCount(), 0u) << slot;
            EXPECT_EQ(thread->GetLabels().GetBlockCount(), 0u) << slot;
        }
        EXPECT_EQ(profiler->GetFrameCount(), 0u);
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace
