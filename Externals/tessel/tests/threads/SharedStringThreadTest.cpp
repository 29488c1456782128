#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/SSharedString.h"
#include "zkf/mem/MemoryImpl.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::core::CSharedStringHeap;
using tessel::core::SSharedString;

std::atomic<int> gAllocs{0};
std::atomic<int> gFrees{0};

void* countingAlloc(size_t size, uint32_t)
{
    gAllocs.fetch_add(1);
    return calloc(1, size);
}

void countingFree(void* block)
{
    gFrees.fetch_add(1);
    free(block);
}

// Several threads take and drop handles of the same few names, so that the
// counts keep falling to zero while other threads look the names up again.
// A lookup that revives an entry being removed must keep it alive; the
// sanitizers report any entry freed twice or used after it was freed.
TEST(SharedStringThreadTest, ConcurrentGetAndReleaseOfTheSameNames)
{
    MemoryImpl::SetHandlers(countingAlloc, countingFree);
    std::optional<zktest::tessel::SharedStringHeapScope> heap(std::in_place);

    static const char* const kNames[] = {"diffuse", "normal", "specular"};
    constexpr int kThreads = 8;
    constexpr int kRounds = 4000;
    std::barrier startLine(kThreads);
    std::atomic<int> wrongTexts{0};

    auto work = [&](int seed) {
        startLine.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
            const char* name = kNames[(round + seed) % 3];
            SSharedString handle(name);
            if (handle.isNull() || strcmp(handle.c_str(), name) != 0) {
                wrongTexts.fetch_add(1);
                continue;
            }
            SSharedString copy(handle);
            SSharedString lookup(name, false);
            if (!lookup.isNull() && !(lookup == handle)) {
                wrongTexts.fetch_add(1);
            }
            handle.reset();
            if ((round & 7) == 0) {
                std::this_thread::yield();
            }
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(work, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }

    EXPECT_EQ(wrongTexts.load(), 0);
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
    EXPECT_GT(gAllocs.load(), 0);
    EXPECT_EQ(gAllocs.load(), gFrees.load());

    heap.reset();
    MemoryImpl::SetHandlers(nullptr, nullptr);
}

// Threads that each hold a name for the whole run keep one entry alive while
// the rest come and go.
TEST(SharedStringThreadTest, HeldNameSurvivesChurn)
{
    zktest::tessel::SharedStringHeapScope heap;
    SSharedString held("held");
    const auto* entry = held.getEntry();
    constexpr int kThreads = 6;
    std::barrier startLine(kThreads);
    std::atomic<int> mismatches{0};

    auto work = [&](int seed) {
        startLine.arrive_and_wait();
        for (int round = 0; round < 3000; ++round) {
            SSharedString a("held");
            SSharedString b(round % 2 == 0 ? "churn-a" : "churn-b");
            if (a.getEntry() != entry) {
                mismatches.fetch_add(1);
            }
            SSharedString c(seed % 2 == 0 ? "churn-a" : "churn-b", false);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(work, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(entry->getReferenceCount(), 1);
    EXPECT_EQ(CSharedStringHeap::getCount(), 1u);
    held.reset();
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
}

// Readers look up names held for the whole run while writers intern and let
// go of batches of other names, so that the lookup table grows and moves
// entries about under the readers.
TEST(SharedStringThreadTest, HeldNamesStayFindableWhileOthersComeAndGo)
{
    zktest::tessel::SharedStringHeapScope heap;
    constexpr int kHeld = 64;
    std::vector<SSharedString> held;
    char name[48];
    for (int i = 0; i < kHeld; ++i) {
        snprintf(name, sizeof name, "held/name_%02d", i);
        held.emplace_back(name);
    }
    constexpr int kReaders = 4;
    constexpr int kWriters = 2;
    std::barrier startLine(kReaders + kWriters);
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> mismatches{0};

    auto read = [&]() {
        char text[48];
        startLine.arrive_and_wait();
        for (int round = 0; writersLeft.load() > 0 || round < 1000; ++round) {
            const int i = round % kHeld;
            snprintf(text, sizeof text, "held/name_%02d", i);
            if (SSharedString(text, false).getEntry() != held[i].getEntry()) {
                mismatches.fetch_add(1);
            }
        }
    };
    auto write = [&](int seed) {
        char text[48];
        startLine.arrive_and_wait();
        for (int batch = 0; batch < 20; ++batch) {
            std::vector<SSharedString> names;
            for (int i = 0; i < 150; ++i) {
                snprintf(text, sizeof text, "churn/%d/%d/%d", seed, batch, i);
                names.emplace_back(text);
            }
        }
        writersLeft.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kReaders; ++i) {
        threads.emplace_back(read);
    }
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back(write, i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(CSharedStringHeap::getCount(), size_t(kHeld));
    held.clear();
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
}

}  // namespace
