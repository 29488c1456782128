/*
 * Opens more streams than the manager keeps active and checks that reads still deliver the right
 * bytes. Each of four threads opens its own range of files, then reads every stream in turn:
 * sequentially, at computed offsets and, in one round, asynchronously. Mismatches are only counted
 * in atomics on the workers and judged after the joins, when the manager must also hold no stream.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FsTestDir.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace zkf {
namespace {

constexpr int kThreads = 4;
constexpr int kStreamsPerThread = 64;  // 256 streams: past the limit of 224
constexpr uint32_t kFileSize = 4096;

// Byte i of file `index` is (i * 13 + index * 7) mod 256: for file 1, byte 20 is 267 & 0xFF = 11.
// As 7 is odd, indices 0 to 255 give different bytes at the same offset, so data from a wrong file
// shows up.
std::string FileContent(int index)
{
    std::string bytes(kFileSize, '\0');
    for (uint32_t i = 0; i < kFileSize; ++i) {
        bytes[i] = static_cast<char>((i * 13 + static_cast<uint32_t>(index) * 7) & 0xFF);
    }
    return bytes;
}

struct AsyncCheck {
    std::atomic<int> served{0};
    std::atomic<int> wrong{0};
    static void Done(int32_t result, Stream*, void* user)
    {
        auto* self = static_cast<AsyncCheck*>(user);
        if (result != 512) {
            self->wrong.fetch_add(1);
        }
        self->served.fetch_add(1);
    }
};

// Streams are opened, read, suspended by other threads' opens and reopened,
// while the file-reading thread reads through them: every byte must still
// come from the right file at the right place.
TEST(FileStreamConcurrencyTest, TransfersSurviveSuspensionByOtherThreads)
{
    test::FsTestDir dir;
    Fs fs;
    fs.SetDataDir(dir.Path().c_str());
    FileStreamManager manager;
    for (int i = 0; i < kThreads * kStreamsPerThread; ++i) {
        dir.Write("f" + std::to_string(i), FileContent(i));
    }

    // The resume report goes to the standard output; keep the test's quiet.
    std::fflush(stdout);
    testing::internal::CaptureStdout();

    std::atomic<int> mismatches{0};
    AsyncCheck asyncCheck;
    std::atomic<int> asyncIssued{0};
    auto worker = [&](int first) {
        std::vector<std::unique_ptr<FileStream>> streams;
        std::vector<std::string> expected;
        // Sized before the first request and left alone until WaitAsync, because pending reads
        // hold pointers into these strings.
        std::vector<std::string> asyncBuffers(kStreamsPerThread, std::string(512, '\0'));
        for (int i = 0; i < kStreamsPerThread; ++i) {
            const int index = first + i;
            streams.push_back(std::make_unique<FileStream>());
            if (!streams.back()->Open(("f" + std::to_string(index)).c_str(), FsFlag::Read)) {
                mismatches.fetch_add(1);
                return;
            }
            expected.push_back(FileContent(index));
        }
        for (int round = 0; round < 8; ++round) {
            for (int i = 0; i < kStreamsPerThread; ++i) {
                FileStream& stream = *streams[i];
                if (round == 2) {
                    stream.ReadASync(asyncBuffers[i].data(), 512, 1024, &AsyncCheck::Done, &asyncCheck);
                    asyncIssued.fetch_add(1);
                }
                char buffer[256];
                // Taken before the read, which moves the position. Eight rounds of 256 bytes reach
                // 2048, so no read meets the end of the 4096-byte file.
                const uint32_t position = stream.Tell();
                const int32_t read = stream.Read(buffer, sizeof(buffer));
                if (read != 256 || expected[i].compare(position, 256, buffer, 256) != 0) {
                    mismatches.fetch_add(1);
                }
                // Scatters the offsets: round 7 with i = 63 gives 3388 % 3000 = 388. The largest,
                // 2999, plus 64 bytes still lies inside the file.
                const uint32_t at = static_cast<uint32_t>((round * 331 + i * 17) % 3000);
                if (stream.ReadAt(buffer, 64, at) != 64 || expected[i].compare(at, 64, buffer, 64) != 0) {
                    mismatches.fetch_add(1);
                }
            }
        }
        for (int i = 0; i < kStreamsPerThread; ++i) {
            // The buffer may be compared only once the request has finished.
            streams[i]->WaitAsync(-1);
            if (asyncBuffers[i] != expected[i].substr(1024, 512)) {
                mismatches.fetch_add(1);
            }
            streams[i]->Close();
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Thread 1 starts at 64 and takes files 64 to 127, so no two threads open the same file.
        threads.emplace_back(worker, t * kStreamsPerThread);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(asyncCheck.served.load(), asyncIssued.load());
    EXPECT_EQ(asyncCheck.wrong.load(), 0);
    EXPECT_EQ(manager.GetActiveCount(), 0u);
    EXPECT_EQ(manager.GetInactiveCount(), 0u);
}

}  // namespace
}  // namespace zkf
