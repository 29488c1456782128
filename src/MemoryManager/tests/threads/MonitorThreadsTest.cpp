#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MemoryManager/MemoryImpl.h"
#include "zkf/debugger/MemoryMonitor.h"

namespace {

using zkf::debugger::MemoryMonitor;

// Worker threads allocate and free through the tracked heap while the main
// thread steps the monitor's frame and builds snapshots and tag lists, as
// the game's frame does while its loaders and audio threads run. Run again
// under the thread sanitizer (label "threads").
TEST(MonitorThreadsTest, WorkersAllocateWhileTheMainThreadSnapshots)
{
    MemoryMonitor* monitor = MemoryMonitor::GetInstance();
    const int32_t liveBefore = monitor->TagLiveBytes(0);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &running] {
            void* kept[8] = {};
            for (int i = 0; i < kRounds; ++i) {
                void*& slot = kept[i % 8];
                TrackedFree(slot);
                slot = TrackedAlloc(size_t(16 + (i % 64)), __FILE__, __LINE__ + t);
                ASSERT_NE(slot, nullptr);
                static_cast<unsigned char*>(slot)[0] = 1;
            }
            for (void* block : kept)
                TrackedFree(block);
            --running;
        });
    }
    int frames = 0;
    while (running.load() > 0 || frames < 3) {
        monitor->Update();
        monitor->SendSnapshot("Unnamed", true);
        monitor->SendTags();
        ++frames;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(monitor->TagLiveBytes(0), liveBefore);
}

}  // namespace
