/*
 * Fails asserts on several threads at once and counts the reports that reach the hook. The hook
 * answers with the value its user pointer refers to, which lets one hook serve both the continue
 * and the ignore test. The counters are global, so a test resets those it checks before its
 * threads start, and the hook is removed only after all threads have been joined.
 */
#include "zkf/core/Assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kAssertingThreads = 8;
constexpr int kAssertRounds = 200;

std::atomic<int> gReports{0};
std::atomic<int> gBadReports{0};

int CountingHook(const zkf::AssertReport& report, void* user)
{
    gReports.fetch_add(1);
    if (report.line <= 0 || report.text == nullptr || report.message == nullptr) {
        gBadReports.fetch_add(1);
    }
    return *static_cast<const int*>(user);
}

void FailSharedSite(int round)
{
    // Rounds start at 0, so the condition fails on each call.
    ZKF_ASSERT_MSG(round < 0, "round %d", round);
}

void RunThreads(void (*body)(int))
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kAssertingThreads; ++t) {
        threads.emplace_back([&] {
            // Threads wait here until all have been created, so that their first failures come
            // close together.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kAssertRounds; ++i) {
                body(i);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(AssertThreads, ConcurrentReportsAreAllDelivered)
{
    static const int answer = zkf::ASSERT_CONTINUE;
    gReports = 0;
    gBadReports = 0;
    zkf::SetAssertHook(&CountingHook, const_cast<int*>(&answer));
    RunThreads([](int round) { ZKF_ASSERT_MSG(round < 0, "round %d", round); });
    zkf::SetAssertHook(nullptr, nullptr);
    // Answering continue must not silence the site: 8 threads times 200 rounds make 1600 reports.
    EXPECT_EQ(gReports.load(), kAssertingThreads * kAssertRounds);
    EXPECT_EQ(gBadReports.load(), 0);
}

TEST(AssertThreads, IgnoredSiteStaysSilentAcrossThreads)
{
    static const int answer = zkf::ASSERT_IGNORE;
    gReports = 0;
    zkf::SetAssertHook(&CountingHook, const_cast<int*>(&answer));
    RunThreads(FailSharedSite);
    zkf::SetAssertHook(nullptr, nullptr);
    // Threads that fail at the same moment may each report once at most.
    EXPECT_GE(gReports.load(), 1);
    EXPECT_LE(gReports.load(), kAssertingThreads);
}

}  // namespace
