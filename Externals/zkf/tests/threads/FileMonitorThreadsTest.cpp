/*
 * Runs a worker that adds watches, writes to the watched files and removes the watches, round
 * after round, while the main thread moves a clock on by hand and calls Update on the same
 * monitor. One file stays watched throughout and is rewritten once, so its listener shows whether
 * the churn loses or repeats an event.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FsTestDir.h"
#include "zkf/io/FileMonitor.h"
#include "zkf/io/FileMonitorListener.h"

namespace zkf {
namespace {

class CountingListener : public FileMonitorListener {
public:
    void OnFileChanged(int32_t, const std::string&, const std::string& fileName, uint8_t event) override
    {
        if (fileName == "steady.txt" && event == kModified) {
            ++steadyModified;
        }
        ++calls;
    }

    int steadyModified = 0;
    int calls = 0;
};

// `user` is the address of the test's atomic counter, so time moves only when the test adds to it.
uint64_t ReadClock(void* user)
{
    return static_cast<std::atomic<uint64_t>*>(user)->load();
}

// Textures are loaded (and their files watched) on other threads than the
// one that updates the monitor.
TEST(FileMonitorThreadsTest, WatchesComeAndGoWhileTheOwnerUpdates)
{
    test::FsTestDir dir;
    constexpr int kFiles = 16;
    for (int i = 0; i < kFiles; ++i) {
        dir.Write("f" + std::to_string(i) + ".txt", "x");
    }
    dir.Write("steady.txt", "s");

    std::atomic<uint64_t> now{1000};
    FileMonitor monitor(&ReadClock, &now);
    CountingListener steady;
    ASSERT_NE(monitor.WatchFile((dir / "steady.txt").c_str(), &steady), 0);

    std::atomic<bool> done{false};
    CountingListener churn;
    std::thread worker([&] {
        for (int round = 0; round < 20; ++round) {
            std::vector<int32_t> ids;
            for (int i = 0; i < kFiles; ++i) {
                const std::string path = dir / ("f" + std::to_string(i) + ".txt");
                ids.push_back(monitor.WatchFile(path.c_str(), &churn));
                dir.Write("f" + std::to_string(i) + ".txt", std::to_string(round));
            }
            for (int32_t id : ids) {
                monitor.Unwatch(id);
            }
        }
        done = true;
    });

    int updates = 0;
    // Runs at least three updates even if the worker finishes early: the steady file is rewritten
    // after the second, and a further Update must follow.
    while (!done.load() || updates < 3) {
        now += 400;
        monitor.Update();
        ++updates;
        if (updates == 2) {
            dir.Write("steady.txt", "changed");
        }
    }
    worker.join();
    for (int i = 0; i < 4; ++i) {
        now += 1001;
        monitor.Update();
    }

    EXPECT_EQ(steady.steadyModified, 1);
    // Each round unwatches the ids it collected, so no watch may remain here.
    EXPECT_TRUE(churn.GetWatchIds().empty());
}

}  // namespace
}  // namespace zkf
