/*
 * Stresses a zip reader whose entries are read through a pool of archive handles. A Python script
 * builds an archive of stored and deflated entries, and content() recomputes the bytes each entry
 * must hold. Eight workers then open three entries at a time and read them in turns while a ninth
 * thread keeps releasing idle handles. After the join, the failure counters must be zero and the
 * archive's own handle must be available again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixtures.h"
#include "tessel/io/CPooledLimitReadFile.h"
#include "tessel/io/CZipReader.h"

namespace {

using boost::intrusive_ptr;
using tessel::s32;
using tessel::io::CZipReader;
using tessel::io::IReadFile;

constexpr int kEntries = 24;
constexpr int kThreads = 8;
constexpr int kRounds = 60;

// Entry i: "entry <i> " repeated 40 + i times; every fourth entry deflated.
std::string content(int index)
{
    // Entry 0 has 40 times 8 characters, 320 bytes; entry 23 has 63 times 9, 567 bytes. The script
    // in buildArchive must follow the same formula.
    std::string out;
    for (int i = 0; i < 40 + index; ++i) {
        out += "entry " + std::to_string(index) + " ";
    }
    return out;
}

std::string buildArchive(const tesseltest::ArchiveTempDir& dir)
{
    const std::string script =
        "import zipfile\n"
        "with zipfile.ZipFile('pool.zip', 'w') as z:\n"
        "    for i in range(" +
        std::to_string(kEntries) +
        "):\n"
        "        data = ('entry %d ' % i).encode() * (40 + i)\n"
        "        method = zipfile.ZIP_DEFLATED if i % 4 == 3 else zipfile.ZIP_STORED\n"
        "        z.writestr('dir/e%d.bin' % i, data, compress_type=method)\n";
    // A fatal assertion cannot be used in a function that returns a value, so the caller stops the
    // test if the bytes are empty.
    EXPECT_EQ(zktest::RunProgram({"python3", "-c", script}, dir.Path()), 0);
    return tesseltest::readFileBytes(dir / "pool.zip");
}

// Several threads open entries of one reader, keep a few windows open at a
// time and read them in small interleaved chunks, while another gives idle
// handles back. Each window must see its own entry's bytes only: no two
// windows share a handle, and inflating never moves a lent handle.
TEST(ZipReaderPoolThreadsTest, PooledWindowsReadTheirOwnEntriesFromManyThreads)
{
    tesseltest::ArchiveTempDir dir;
    const std::string bytes = buildArchive(dir);
    ASSERT_FALSE(bytes.empty());
    // Up to 24 windows are open at once, more than either pool size.
    for (tessel::u32 poolSize : {1u, 4u}) {
        intrusive_ptr<CZipReader> reader(
            new CZipReader(tesseltest::memoryFile(bytes, "pool.zip"), true, true, poolSize, false));
        ASSERT_EQ(reader->getFileCount(), static_cast<tessel::u32>(kEntries));

        std::atomic<int> mismatches{0};
        std::atomic<int> failedOpens{0};
        // Starts at the full worker count, so the releasing thread cannot stop before the workers
        // have begun.
        std::atomic<int> workersLeft{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < kRounds; ++round) {
                    int indices[3];
                    intrusive_ptr<IReadFile> files[3];
                    std::string got[3];
                    for (int k = 0; k < 3; ++k) {
                        // Steps of 5 make the three entries of a round distinct: thread 1 in round
                        // 2 opens 13, 18 and 23. Different threads can still pick the same entry.
                        indices[k] = (t * 7 + round * 3 + k * 5) % kEntries;
                        // The archive stores the entry under "dir/", yet the reader is expected to
                        // find it by its bare name.
                        const std::string name = "e" + std::to_string(indices[k]) + ".bin";
                        files[k] = reader->createAndOpenFile(name.c_str());
                        if (!files[k]) {
                            ++failedOpens;
                        }
                    }
                    // Reads at most 7 bytes from each file in turn and ends after a pass in which
                    // none delivered data.
                    for (bool progress = true; progress;) {
                        progress = false;
                        for (int k = 0; k < 3; ++k) {
                            char chunk[7];
                            const s32 n = files[k] ? files[k]->read(chunk, sizeof chunk) : 0;
                            if (n > 0) {
                                got[k].append(chunk, static_cast<size_t>(n));
                                progress = true;
                            }
                        }
                    }
                    for (int k = 0; k < 3; ++k) {
                        if (files[k] && got[k] != content(indices[k])) {
                            ++mismatches;
                        }
                    }
                }
                --workersLeft;
            });
        }
        threads.emplace_back([&] {
            while (workersLeft.load() > 0) {
                reader->releaseIdleHandles();
                std::this_thread::yield();
            }
        });
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(failedOpens.load(), 0);
        EXPECT_EQ(mismatches.load(), 0);
        // Every window has given its handle back: the archive itself is free.
        reader->releaseIdleHandles();
        // Entry 0 is stored, not deflated, and is expected to open as a pooled window whose handle
        // number can be checked.
        intrusive_ptr<IReadFile> after = reader->createAndOpenFile("e0.bin");
        auto* window = dynamic_cast<tessel::io::CPooledLimitReadFile*>(after.get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getHandle(), 0);
    }
}

}  // namespace
