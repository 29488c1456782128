/*
 * Checks how the manager bounds the number of native files open at once. Opening one stream past
 * the limit suspends the least recently used, and its next transfer reopens it at the position it
 * had, perhaps suspending another. OpenMany fills the manager, then the tests compare states,
 * counts and contents. A reopening prints the counts to stdout, so the tests capture it around
 * such transfers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FsTestDir.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsChecksumVerifier.h"

namespace zkf {
namespace {

constexpr size_t kLimit = FileStreamManager::kMaxActive;

class FileStreamManagerTest : public ::testing::Test {
protected:
    void SetUp() override { fs.SetDataDir(dir.Path().c_str()); }

    // Opens `count` streams on files "f<i>" holding their own number.
    void OpenMany(size_t count, int flags = FsFlag::Read)
    {
        // Starts at the present size, so `count` is a total: OpenMany(1) followed by
        // OpenMany(kLimit + 1) adds kLimit streams.
        for (size_t i = streams.size(); i < count; ++i) {
            const std::string name = "f" + std::to_string(i);
            if (!(flags & FsFlag::Create)) {
                dir.Write(name, "content of " + name);
            }
            // Held by pointer so that a stream keeps its address when the vector grows.
            streams.push_back(std::make_unique<FileStream>());
            ASSERT_TRUE(streams.back()->Open(name.c_str(), flags)) << name;
        }
    }

    void TearDown() override
    {
        // Destroying the streams must take active and suspended ones out of the manager; both
        // counts are then checked after every test.
        streams.clear();
        EXPECT_EQ(manager.GetActiveCount(), 0u);
        EXPECT_EQ(manager.GetInactiveCount(), 0u);
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
    std::vector<std::unique_ptr<FileStream>> streams;
};

TEST_F(FileStreamManagerTest, IsTheOneProcessWideInstance)
{
    EXPECT_EQ(FileStreamManager::GetInstance(), &manager);
    test::AssertCounter asserts;
    {
        // A second instance raises one assertion; the counter is declared outside so that it
        // covers the whole life of that instance.
        FileStreamManager second;
        EXPECT_EQ(asserts.Count(), 1);
    }
}

TEST_F(FileStreamManagerTest, TheOpeningPastTheLimitSuspendsTheLeastRecentlyUsed)
{
    OpenMany(kLimit);
    EXPECT_EQ(manager.GetActiveCount(), kLimit);
    EXPECT_EQ(manager.GetInactiveCount(), 0u);

    // Stream 0 has been read from, so stream 1 is now the oldest.
    char buffer[32];
    ASSERT_EQ(streams[0]->Read(buffer, 4), 4);
    OpenMany(kLimit + 1);
    EXPECT_EQ(manager.GetActiveCount(), kLimit);
    EXPECT_EQ(manager.GetInactiveCount(), 1u);
    EXPECT_EQ(streams[1]->GetState(), FileStream::StateSuspended);
    // Suspension is hidden from the caller: the stream still counts as opened without a native
    // file.
    EXPECT_TRUE(streams[1]->IsOpened());
    EXPECT_EQ(streams[0]->GetState(), FileStream::StateOpen);
}

TEST_F(FileStreamManagerTest, ASuspendedStreamReopensAtItsPosition)
{
    OpenMany(1);
    char buffer[32] = {};
    ASSERT_EQ(streams[0]->Read(buffer, 8), 8);  // "content "
    // Stream 0 was used before all the new ones, so the opening past the limit picks it.
    OpenMany(kLimit + 1);
    ASSERT_EQ(streams[0]->GetState(), FileStream::StateSuspended);

    ::testing::internal::CaptureStdout();
    ASSERT_EQ(streams[0]->Read(buffer, 5), 5);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(buffer, 5), "of f0");
    // With 225 streams open, 224 are active, which is the limit, and one is suspended.
    EXPECT_EQ(printed, "A: 224, I: 1\n");
    EXPECT_EQ(streams[0]->GetState(), FileStream::StateOpen);
    // Reopening stream 0 needs a place, and stream 1 is now the oldest.
    EXPECT_EQ(streams[1]->GetState(), FileStream::StateSuspended);
    // "content of f0" has 11 + 2 = 13 characters.
    EXPECT_EQ(streams[0]->GetSize(), 13u);
}

TEST_F(FileStreamManagerTest, ASuspendedWriteStreamKeepsEverythingWritten)
{
    // Truncate belongs to the first opening. Applied again at the reopening, it would wipe out
    // "first;".
    OpenMany(1, FsFlag::Write | FsFlag::Create | FsFlag::Truncate);
    ASSERT_EQ(streams[0]->Write("first;", 6), 6);
    OpenMany(kLimit + 1, FsFlag::Write | FsFlag::Create | FsFlag::Truncate);
    ASSERT_EQ(streams[0]->GetState(), FileStream::StateSuspended);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(streams[0]->Write("second", 6), 6);
    ::testing::internal::GetCapturedStdout();
    streams[0]->Close();
    EXPECT_EQ(dir.Read("f0"), "first;second");

    // Append streams too: the position restored is the one left, not the end.
    dir.Write("log", "0123456789");
    FileStream log("log", FsFlag::Read | FsFlag::Write | FsFlag::Append);
    // An append stream starts at the end, here 10. The write after the suspension must land at 2,
    // which turns 0123456789 into 01ab456789.
    log.Seek(2, Stream::SeekBegin);
    manager.SuspendAll();
    ASSERT_EQ(log.GetState(), FileStream::StateSuspended);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(log.Write("ab", 2), 2);
    ::testing::internal::GetCapturedStdout();
    log.Close();
    EXPECT_EQ(dir.Read("log"), "01ab456789");
}

TEST_F(FileStreamManagerTest, ClosingASuspendedStreamUnregistersIt)
{
    OpenMany(kLimit + 1);
    ASSERT_EQ(streams[0]->GetState(), FileStream::StateSuspended);
    // Closing touches the inactive list alone, so the active count stays at the limit and no
    // reopening is needed.
    streams[0]->Close();
    EXPECT_FALSE(streams[0]->IsOpened());
    EXPECT_EQ(streams[0]->GetSize(), 0u);
    EXPECT_EQ(manager.GetInactiveCount(), 0u);
    EXPECT_EQ(manager.GetActiveCount(), kLimit);
}

TEST_F(FileStreamManagerTest, SuspendAllClosesEveryNativeFile)
{
    OpenMany(3);
    manager.SuspendAll();
    EXPECT_EQ(manager.GetActiveCount(), 0u);
    EXPECT_EQ(manager.GetInactiveCount(), 3u);
    char buffer[16] = {};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(streams[2]->Read(buffer, 10), 10);
    // The counts are taken after the reopening: one of the three streams is active again.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "A: 1, I: 2\n");
    EXPECT_EQ(std::string(buffer, 10), "content of");
}

TEST_F(FileStreamManagerTest, AFailedOpenRegistersNothing)
{
    FileStream stream;
    EXPECT_FALSE(stream.Open("missing", FsFlag::Read));
    EXPECT_EQ(manager.GetActiveCount(), 0u);
    EXPECT_FALSE(stream.IsOpened());
}

TEST_F(FileStreamManagerTest, AFailedReopenIsReportedAndTransfersFail)
{
    OpenMany(1);
    manager.SuspendAll();
    // Removed while suspended, so the reopening finds no file.
    std::remove((dir / "f0").c_str());
    test::AssertCounter asserts;
    char buffer[4];
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(streams[0]->Read(buffer, 4), -1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_EQ(asserts.Last().rfind("ret", 0), 0u);
    // The failed reopening does not close the stream; that remains up to its owner.
    EXPECT_TRUE(streams[0]->IsOpened());
}

// Knows every name and accepts the content "v1" alone, so a second check after the write would be
// refused.
class CountingChecksums : public FsChecksumVerifier {
public:
    bool Has(const char*) override { return true; }
    bool Check(const char*, const void* data, size_t size) override
    {
        ++checks;
        return std::string(static_cast<const char*>(data), size) == "v1";
    }
    int checks = 0;
};

TEST_F(FileStreamManagerTest, AVerifiedStreamIsNotCheckedAgainWhenReopened)
{
    CountingChecksums checksums;
    fs.SetChecksumVerifier(&checksums);
    dir.Write("saved", "v1");
    FileStream stream("saved", FsFlag::Read | FsFlag::Write | FsFlag::VerifyChecksum);
    ASSERT_TRUE(stream.IsOpened());
    ASSERT_EQ(stream.Write("v2", 2), 2);  // no longer what the table knows
    manager.SuspendAll();
    ::testing::internal::CaptureStdout();
    // Reopens at position 2, behind "v2", without asking the verifier again.
    EXPECT_EQ(stream.Write("+", 1), 1);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(checksums.checks, 1);
    stream.Close();
    EXPECT_EQ(dir.Read("saved"), "v2+");
    // The verifier is a local that dies before the fixture's Fs, so the pointer is taken back.
    fs.SetChecksumVerifier(nullptr);
}

}  // namespace
}  // namespace zkf
