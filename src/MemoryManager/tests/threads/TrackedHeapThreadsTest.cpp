/*
 * Several threads allocate and free through the tracked entry points at once, passing their thread
 * index where a source line is expected. The records are then counted by that index, so a lost
 * record or one credited to the wrong thread shows as a wrong total.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MemoryManager/MemoryImpl.h"
#include "MemoryRecorder.h"
#include "zkf/mem/MemoryImpl.h"

namespace {

// The entry points are called from audio threads, web workers and the main
// thread at once; the C heap and the monitor are the only shared parts.
TEST(TrackedHeapThreadsTest, FourThreadsAllocateAndFreeAtOnce)
{
    InstallTrackedHeap();
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    gametest::MemoryRecorder recorder("TrackedHeapThreadsTest.cpp");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i) {
                // Sizes go from 16 to 215 bytes in the first call and are 1, 9, 17 or 25 by thread
                // in the second.
                void* blocks[3] = {
                    TrackedAlloc(16 + i, __FILE__, t),
                    MemoryImpl::AllocNamed(8 * t + 1, __FILE__, "worker", t),
                    MemoryImpl::AllocAligned(48, 64, __FILE__, "worker", t),
                };
                for (void* block : blocks) {
                    ASSERT_NE(block, nullptr);
                    static_cast<unsigned char*>(block)[0] = 1;
                    MemoryImpl::Free(block);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Done after the joins, when no worker can still allocate, and before the records are read.
    MemoryImpl::SetHandlers(nullptr, nullptr);
    int perThread[kThreads] = {};
    for (int i = 0; i < recorder.Count(); ++i) {
        const gametest::MemoryRecorder::Record& record = recorder.At(i);
        if (!record.isFree) {
            // The line indexes perThread below, so a value out of range must end the test first.
            ASSERT_GE(record.line, 0);
            ASSERT_LT(record.line, kThreads);
            ++perThread[record.line];
        }
    }
    for (int count : perThread) {
        EXPECT_EQ(count, 3 * kRounds);
    }
}

}  // namespace
