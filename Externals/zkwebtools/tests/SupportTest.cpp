/*
 * Checks the small services under the web tools: log routing, the growing byte buffer, the mutex
 * wrapper, allocation and time calls, and the file adapter. The log sink and threshold are shared
 * by the whole process, so the log test puts both back before it ends. The buffer tests replace
 * the allocation step or go to the edge of 32 bits to reach the refusals. The file tests work in a
 * temporary folder with separate data and home directories, which shows where each flag leads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingLogSink.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/DataPacket.h"
#include "zkwebtools/FileAdapter.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Memory.h"
#include "zkwebtools/Mutex.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/Time.h"

namespace {

using zkwebtools::DataPacket;
using zkwebtools::FileAdapter;

TEST(SupportTest, LogGoesToTheSinkOrNowhere)
{
    // Holds only while every earlier test in the process has put the threshold back to 0.
    EXPECT_EQ(zkwebtools::GetLogThreshold(), 0u);
    const char* names[] = {"", "FATAL", "MAJOR", "MINOR", "INFO", "VERBOSE", "VERBOSE", "VERBOSE"};
    for (uint32_t level = 0; level < 8; ++level) {
        EXPECT_STREQ(zkwebtools::LogLevelName(level), names[level]) << level;
    }
    // Every level tested from 5 up shares one name, so a level far past the table must not index
    // beyond it.
    EXPECT_STREQ(zkwebtools::LogLevelName(0xFFFFFFFFu), "VERBOSE");

    testing::internal::CaptureStdout();
    // No sink is installed and the threshold is 0, so these six lines must vanish. The comparison
    // of the captured output at the end of the test proves it.
    for (uint32_t level = 1; level <= 6; ++level) {
        zkwebtools::Log(level, "quiet %u", level);
    }
    {
        // While the sink is installed it takes the line instead of standard output, even at
        // threshold 9. Its scope ends before the printing check, which needs no sink.
        zkwebtools::test::RecordingLogSink sink;
        zkwebtools::SetLogThreshold(9);
        zkwebtools::Log(4, "value %d of %s\n", 7, "x");
        zkwebtools::SetLogThreshold(0);
        ASSERT_EQ(sink.lines.size(), 1u);
        EXPECT_EQ(sink.lines[0].level, 4u);
        EXPECT_EQ(sink.lines[0].format, "value %d of %s\n");
        EXPECT_EQ(sink.lines[0].text, "value 7 of x\n");
    }
    // Printing needs a threshold no one in the program sets.
    zkwebtools::SetLogThreshold(9);
    zkwebtools::Log(7, "loud %d\n", 1);
    zkwebtools::SetLogThreshold(0);
    // The first line end belongs to the message and the second is added by the printing. Neither
    // the quiet lines nor the line sent to the sink appear.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ZKWEBTOOLS_VERBOSE] loud 1\n\n");
}

// A packet whose allocation can be made to fail on demand. With `fail` set, any growth gets null,
// while calls that stay within the capacity do not notice.
class FailingPacket : public DataPacket {
public:
    using DataPacket::DataPacket;
    bool fail = false;

protected:
    void* Reallocate(void* block, size_t size) override { return fail ? nullptr : DataPacket::Reallocate(block, size); }
};

TEST(SupportTest, DataPacketGrowth)
{
    struct Case {
        uint32_t hint;
        uint32_t granularity;
    };
    // The hint is rounded up to a power of two: 5 gives 8 and 17 gives 32. Zero gives 4, and
    // 0x80000001, which has no higher power in 32 bits, gives 0x80000000.
    for (const Case c : {Case{0, 4}, Case{5, 8}, Case{16, 16}, Case{17, 32}, Case{0x80000001u, 0x80000000u}}) {
        EXPECT_EQ(DataPacket(c.hint).GetGranularity(), c.granularity) << c.hint;
    }

    FailingPacket packet(16);
    const std::string bytes(64, 'b');
    struct Step {
        uint32_t count;
        uint32_t capacity;
    };
    uint32_t size = 0;
    // Capacity grows to the next multiple of 16, not by doubling: sizes 1, 17 and 33 need 16, 32
    // and 48.
    for (const Step step : {Step{1, 16}, Step{16, 32}, Step{16, 48}}) {
        size += step.count;
        ASSERT_TRUE(packet.Append(bytes.data(), step.count));
        EXPECT_EQ(packet.GetSize(), size);
        EXPECT_EQ(packet.GetCapacity(), step.capacity);
    }
    // Empty and null appends are refused and leave the size at 33, which the later 15-byte append
    // relies on.
    EXPECT_FALSE(packet.Append(bytes.data(), 0));
    EXPECT_FALSE(packet.Append(nullptr, 4));
    EXPECT_TRUE(packet.Reserve(48));

    packet.fail = true;
    // 33 + 16 = 49 needs a larger block than 48, so the failing allocation is reached. The three
    // refusals must leave the old block, size and bytes as they were.
    EXPECT_FALSE(packet.Append(bytes.data(), 16));
    EXPECT_FALSE(packet.Resize(100));
    EXPECT_FALSE(packet.Reserve(49));
    EXPECT_TRUE(packet.Append(bytes.data(), 15));  // fits the capacity
    EXPECT_EQ(packet.GetSize(), 48u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.GetData()), 48), std::string(48, 'b'));

    packet.fail = false;
    // Shrinking changes only the size; the block of 48 bytes is kept.
    EXPECT_TRUE(packet.Resize(20));
    EXPECT_EQ(packet.GetSize(), 20u);
    EXPECT_EQ(packet.GetCapacity(), 48u);
    // The argument is 64 bits wide, so 2^32 arrives whole and is refused instead of being cut to
    // 0.
    EXPECT_FALSE(packet.Reserve(uint64_t{1} << 32));
}

// A body of 4 GiB - 4 bytes: the block is reserved, never touched, so the
// system only maps it.
TEST(SupportTest, DataPacketRefusesSizesPast32Bits)
{
    DataPacket packet(16);
    ASSERT_TRUE(packet.Resize(0xFFFFFFFCu));
    // Rounding 0xFFFFFFFC up to a multiple of 16 would give 2^32, so the capacity stops at the
    // largest 32-bit value.
    EXPECT_EQ(packet.GetCapacity(), 0xFFFFFFFFu);
    const char tail[16] = "tail";
    // 0xFFFFFFFC + 4 wraps to 0 in 32 bits, and adding 0xFFFFFFFF wraps to 0xFFFFFFFB. Either sum
    // would seem to fit, so the refusal has to come before any copy; the second would read far
    // beyond the 16 bytes of `tail`.
    EXPECT_FALSE(packet.Append(tail, 4));
    EXPECT_FALSE(packet.Append(tail, 0xFFFFFFFFu));
    EXPECT_EQ(packet.GetSize(), 0xFFFFFFFCu);
    // Three bytes fill the packet to exactly 0xFFFFFFFF, after which even one more byte is
    // refused.
    EXPECT_TRUE(packet.Append(tail, 3));
    EXPECT_EQ(packet.GetSize(), 0xFFFFFFFFu);
    EXPECT_EQ(std::memcmp(packet.GetData() + 0xFFFFFFFCu, "tai", 3), 0);
    EXPECT_FALSE(packet.Append(tail, 1));
}

TEST(SupportTest, MutexWithoutFrameworkMutexDoesNothing)
{
    zkwebtools::Mutex none(nullptr);
    EXPECT_EQ(none.GetFrameworkMutex(), nullptr);
    {
        // Both scopes lock the same wrapper on one thread. Without a framework mutex this cannot
        // block, and the extra unlock below has nothing to release.
        zkwebtools::LockScope outer(&none);
        zkwebtools::LockScope inner(&none);
    }
    none.Unlock();
    zkwebtools::Mutex real;
    EXPECT_NE(real.GetFrameworkMutex(), nullptr);
    zkwebtools::LockScope scope(&real);
}

TEST(SupportTest, SmallServices)
{
    EXPECT_TRUE(zkwebtools::IsOperationSuccess(0));
    EXPECT_FALSE(zkwebtools::IsOperationSuccess(zkwebtools::kResultError));
    EXPECT_FALSE(zkwebtools::IsOperationSuccess(1));

    void* block = zkwebtools::Alloc(32, 1, __FILE__, __LINE__, 0);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0, 32);
    zkwebtools::Free(block);

    // 1 January 2024 has passed; the clock does not run backwards.
    EXPECT_GT(zkwebtools::GetUtcTime(), int64_t{1704067200});
    const uint64_t before = zkwebtools::GetTimeMs();
    zkwebtools::Sleep(0);
    EXPECT_GE(zkwebtools::GetTimeMs(), before);
}

// Points the data and home directories at two subfolders of one temporary folder, so a file's
// place tells which directory the flags chose. Members are destroyed in reverse order: the stream
// manager goes first and the folder last.
class FileAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.MakeDir("data");
        folder.MakeDir("home");
        fs.SetDataDir((folder / "data").c_str());
        fs.SetHomeDir((folder / "home").c_str());
    }

    zktest::TempFolder folder{"zkwebtools"};
    zkf::Fs fs;
    zkf::FileStreamManager manager;
};

TEST_F(FileAdapterTest, FlagsGiveTheFrameworkModes)
{
    using zkf::FsFlag;
    const int32_t writing = FsFlag::Write | FsFlag::Truncate | FsFlag::Create;
    struct Case {
        uint32_t flags;
        int32_t mode;
    };
    const Case cases[] = {
        {0x1, FsFlag::Read},
        {0x2, writing},
        {0x3, FsFlag::Read | writing},
        {0x201, FsFlag::Read | zkf::FsLocation::Home},
        {0x202, writing | zkf::FsLocation::Home},
        {0x302, writing},
        {0x100, 0},
    };
    // 0x2 brings truncate and create along with write. 0x200 selects the home directory, but 0x100
    // cancels it: 0x302 gives the same mode as 0x2. Without a read or write flag the mode is 0.
    for (const Case& c : cases) {
        EXPECT_EQ(FileAdapter::FrameworkMode(c.flags), c.mode) << std::hex << c.flags;
    }
    // The adapter counts position, end, start as 0, 1, 2, while the framework uses 1, 2, 0 for
    // them. Any other origin maps to -1.
    const int32_t origins[][2] = {{0, 1}, {1, 2}, {2, 0}, {3, -1}, {-1, -1}};
    for (const auto& origin : origins) {
        EXPECT_EQ(FileAdapter::FrameworkOrigin(origin[0]), origin[1]) << origin[0];
    }
}

TEST_F(FileAdapterTest, WritesAndReadsThroughTheFramework)
{
    {
        // The file sink of downloads: home directory.
        FileAdapter sink;
        ASSERT_TRUE(sink.Open("body.bin", 0x202));
        EXPECT_EQ(sink.Write("0123456789", 10), 10);
        EXPECT_TRUE(sink.Close());
        // The first close already ended the stream, so a second one reports false.
        EXPECT_FALSE(sink.Close());
    }
    EXPECT_TRUE(folder.Has("home/body.bin"));
    EXPECT_FALSE(folder.Has("data/body.bin"));
    // The same name with other content in the data directory: what a read returns shows which of
    // the two files was opened.
    folder.Write("data/body.bin", "abcdef");

    struct Case {
        uint32_t flags;
        std::string content;
    };
    for (const Case& c : {Case{0x201, "0123456789"}, Case{0x301, "abcdef"}, Case{0x1, "abcdef"}}) {
        FileAdapter file;
        ASSERT_TRUE(file.Open("body.bin", c.flags));
        EXPECT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetSize(), c.content.size());
        char buffer[16] = {};
        EXPECT_EQ(file.Read(buffer, 2), 2);
        // Origins: 0 from the position, 1 from the end, 2 from the start.
        EXPECT_EQ(file.Seek(1, 0), 0);
        // Two bytes read plus one skipped.
        EXPECT_EQ(file.Tell(), 3);
        EXPECT_EQ(file.Seek(-2, 1), 0);
        EXPECT_EQ(file.Tell(), static_cast<int32_t>(c.content.size()) - 2);
        EXPECT_EQ(file.Seek(1, 2), 0);
        EXPECT_EQ(file.Read(buffer, 3), 3);
        EXPECT_EQ(std::string(buffer, 3), c.content.substr(1, 3));
        // An unknown origin is refused and leaves the position at 4, where the read of three bytes
        // from offset 1 ended.
        EXPECT_EQ(file.Seek(0, 3), -1);
        EXPECT_EQ(file.Tell(), 4);
        EXPECT_TRUE(file.IsAvailable());
    }

    FileAdapter missing;
    EXPECT_FALSE(missing.Open("absent.bin", 0x1));
    EXPECT_FALSE(missing.Open(nullptr, 0x1));
    FileAdapter noStream(nullptr);
    EXPECT_FALSE(noStream.Open("body.bin", 0x1));
    // A failed open and an adapter without a stream answer alike: nothing is read or written, the
    // size is 0, and position calls give -1.
    for (FileAdapter* closed : {&missing, &noStream}) {
        char buffer[4];
        EXPECT_FALSE(closed->IsOpen());
        EXPECT_EQ(closed->Read(buffer, 4), 0);
        EXPECT_EQ(closed->Write(buffer, 4), 0);
        EXPECT_EQ(closed->Seek(0, 2), -1);
        EXPECT_EQ(closed->Tell(), -1);
        EXPECT_EQ(closed->GetSize(), 0u);
        EXPECT_FALSE(closed->Close());
    }
}

}  // namespace
