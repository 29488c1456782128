#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/video/CDirtyRangeSet.h"

namespace tessel::video {
namespace {

// Every thread takes and gives back pooled nodes at once; each must end with
// exactly its own ranges (the thread sanitizer run checks the pool's lock).
TEST(DirtyRangePoolThreads, SetsOnSeveralThreadsShareThePool)
{
    constexpr int kThreads = 4;
    constexpr u32 kRanges = 2000;
    std::vector<u32> counts(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &counts]() {
            for (int round = 0; round < 20; ++round) {
                IBuffer::CDirtyRangeSet set;
                for (u32 i = 0; i < kRanges; ++i) {
                    // Apart from each other, so every add takes a node.
                    set.add((kRanges - i) * 100 + static_cast<u32>(t), 10, 0);
                }
                IBuffer::CDirtyRangeSet other;
                other.add(5, 1, 0);
                set.normalize(0);
                set.merge(0, other);
                counts[t] = set.getRangeCount();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(counts[t], kRanges + 1) << t;
    }
}

}  // namespace
}  // namespace tessel::video
