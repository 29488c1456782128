/*
 * Checks that lock, signal and sleep calls on a foreign thread reach the profiler as events only
 * while their categories are on. A helper starts a capture, runs the given work on a new thread,
 * joins it, stops recording and copies that thread's events into strings. The test runs the same
 * work twice, first with the categories off and then on, and compares labels, object addresses and
 * order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "zkf/core/Condition.h"
#include "zkf/core/Mutex.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/Profiler.h"
#include "zkf/debugger/ProfilerEvent.h"
#include "zkf/debugger/ProfilerEventList.h"
#include "zkf/debugger/ProfilerThread.h"

namespace {

struct Recorded {
    std::string label;
    std::string detail;
};

// Runs `body` on a foreign thread during a capture and returns that thread's events.
template <typename Body>
std::vector<Recorded> CaptureOnThread(Body body)
{
    zkf::debugger::Profiler* profiler = zkf::debugger::Profiler::GetInstance();
    EXPECT_TRUE(profiler->StartCapture());
    uint32_t id = 0;
    // Both the id and the events are read after the join, so the plain id variable needs no lock.
    std::thread thread([&] {
        id = zkf::Thread::GetSequentialId();
        body();
    });
    thread.join();
    EXPECT_TRUE(profiler->StopRecording());
    std::vector<Recorded> events;
    // Zero means the thread got no sequential id; going on would wrap id - 1 to 4294967295.
    if (id == 0) {
        return events;
    }
    // Sequential ids start at 1 and profiler threads are indexed from 0, so id 3 is found at index
    // 2.
    const zkf::debugger::ProfilerEventList& list = profiler->GetThread(id - 1)->GetEvents();
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const zkf::debugger::ProfilerEvent* event = list.Get(i);
        events.push_back({event->label, event->detail != nullptr ? event->detail : ""});
    }
    return events;
}

std::string AddressText(const void* object)
{
    char text[64];
    std::snprintf(text, sizeof(text), "0x%llx", (unsigned long long)(uintptr_t)object);
    return text;
}

TEST(SyncProfilerThreadsTest, ScopesAreSilentUntilTheirCategoryIsSwitchedOn)
{
    zkf::Mutex mutex;
    zkf::Condition condition(mutex);
    const auto work = [&] {
        mutex.Lock();
        // The mutex is already held by this thread, so success here shows it is recursive. Two
        // Unlock calls must follow, and the event is expected under the Lock label.
        EXPECT_TRUE(mutex.TryLock());
        condition.Signal();
        condition.Broadcast();
        mutex.Unlock();
        mutex.Unlock();
        zkf::Thread::Sleep(0);
    };
    EXPECT_TRUE(CaptureOnThread(work).empty());

    zkf::debugger::Profiler* profiler = zkf::debugger::Profiler::GetInstance();
    // Namesakes share one switch.
    zkf::debugger::ProfilerCategory mutexCategory("zkf/Synchronization/Mutex", false);
    zkf::debugger::ProfilerCategory conditionCategory("zkf/Synchronization/Condition", false);
    zkf::debugger::ProfilerCategory threadCategory("zkf/Thread", false);
    ASSERT_TRUE(profiler->SetCategoryEnabled(mutexCategory.GetId(), true));
    ASSERT_TRUE(profiler->SetCategoryEnabled(conditionCategory.GetId(), true));
    ASSERT_TRUE(profiler->SetCategoryEnabled(threadCategory.GetId(), true));

    const std::vector<Recorded> events = CaptureOnThread(work);
    // The switches live in the shared profiler, not in this test, so they are turned off again for
    // whatever runs later in the process.
    profiler->SetCategoryEnabled(mutexCategory.GetId(), false);
    profiler->SetCategoryEnabled(conditionCategory.GetId(), false);
    profiler->SetCategoryEnabled(threadCategory.GetId(), false);

    const std::string mutexAddress = AddressText(&mutex);
    const std::string conditionAddress = AddressText(&condition);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"[zkf] Mutex::Lock", mutexAddress},
        {"[zkf] Mutex::Lock", mutexAddress},
        {"[zkf] Condition::Signal", conditionAddress},
        {"[zkf] Condition::Broadcast", conditionAddress},
        {"[zkf] Mutex::Unlock", mutexAddress},
        {"[zkf] Mutex::Unlock", mutexAddress},
        {"[zkf] Sleep", ""},
    };
    // A fatal check, because the loop below indexes events by the expected size.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].label, expected[i].first) << i;
        EXPECT_EQ(events[i].detail, expected[i].second) << i;
    }
}

}  // namespace
