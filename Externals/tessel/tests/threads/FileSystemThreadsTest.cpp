/*
 * Four threads open and read entries of one stored zip through a shared file system while a fifth
 * checks for a file and resolves paths. Workers only bump atomic counters, and the main thread
 * asserts on them after joining.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FileTestFolder.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"

namespace tessel::io {
namespace {

using boost::intrusive_ptr;

TEST(FileSystemThreadsTest, ThreadsOpenEntriesOfOneArchiveWhileOthersLookUp)
{
    tesseltest::FileTestFolder folder;
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 8; ++i) {
        // Every entry has its own length, from 1000 to 1259 bytes, so a read served from the wrong
        // entry shows up.
        entries.emplace_back("entry" + std::to_string(i) + ".bin",
                             tesseltest::patternBytes(static_cast<size_t>(1000 + i * 37)));
    }
    folder.write("pack.zip", tesseltest::makeStoredZip(entries));
    intrusive_ptr<CFileSystem> fileSystem(new CFileSystem(&folder.fs()));
    ASSERT_TRUE(fileSystem->addFileArchive("pack.zip", true, true, 2));

    constexpr int kOpeners = 4;
    constexpr int kRounds = 100;
    std::atomic<int> mismatches{0};
    std::atomic<int> lookupsMissed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kOpeners; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Neighbouring threads are one entry apart: round 0 opens entries 0 to 3, and in
                // round 5 thread 3 wraps to entry 0.
                const auto& [name, data] = entries[static_cast<size_t>((t + round) % 8)];
                intrusive_ptr<IReadFile> file = fileSystem->createAndOpenFile(name.c_str());
                std::string read(data.size(), '\0');
                // The null test comes first so that a failed open counts as a mismatch instead of
                // being read from.
                if (!file || file->read(read.data(), static_cast<u32>(read.size())) != static_cast<s32>(data.size()) ||
                    read != data) {
                    ++mismatches;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
            // The path check expects "dir/.." to cancel out, leaving the bare entry name.
            if (!fileSystem->existFile("entry3.bin") ||
                fileSystem->getAbsolutePath("dir/../entry5.bin") != "entry5.bin") {
                ++lookupsMissed;
            }
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(lookupsMissed.load(), 0);
    EXPECT_GE(fileSystem->releaseIdleHandles(), 0);
}

}  // namespace
}  // namespace tessel::io
