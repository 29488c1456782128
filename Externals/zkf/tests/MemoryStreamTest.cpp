/*
 * Checks a stream over a fixed block of memory: transfers are cut short at the end of the block,
 * positions may lie outside it, and null buffers move nothing. Depending on a flag the stream
 * borrows the caller's block or owns it. The last test fills a stream from a file stream, which
 * ties it to the file classes and needs a data directory of its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "FsTestDir.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/Fs.h"
#include "zkf/io/MemoryStream.h"

namespace zkf {
namespace {

TEST(MemoryStreamTest, TransfersStopAtTheEndAndTheBlockNeverGrows)
{
    uint8_t block[10];
    for (uint8_t i = 0; i < 10; ++i) {
        block[i] = i;
    }
    // The block lives on the stack, so the stream must not own it.
    MemoryStream stream(block, sizeof(block), false);
    EXPECT_TRUE(stream.IsOpened());
    EXPECT_TRUE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite());
    EXPECT_TRUE(stream.CanSeek());

    ASSERT_TRUE(stream.Seek(8, Stream::SeekBegin));
    uint8_t out[5] = {};
    // Five bytes are asked for at position 8 of 10, so two arrive and the result says so.
    EXPECT_EQ(stream.Read(out, 5), 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 9);
    EXPECT_TRUE(stream.IsEof());

    // The short read left the position at the end; without this step the write would have no room.
    stream.Seek(8, Stream::SeekBegin);
    const uint8_t in[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
    EXPECT_EQ(stream.Write(in, 5), 2);
    EXPECT_EQ(stream.GetSize(), 10u);
    EXPECT_EQ(block[8], 0xA0);
    EXPECT_EQ(block[9], 0xA1);
    EXPECT_EQ(stream.Read(out, 5), 0);
}

TEST(MemoryStreamTest, SeekKeepsThePositionWithoutBoundsChecks)
{
    uint8_t block[10] = {};
    MemoryStream stream(block, sizeof(block), false);
    EXPECT_TRUE(stream.Seek(-4, Stream::SeekEnd));
    EXPECT_EQ(stream.Tell(), 6u);
    EXPECT_TRUE(stream.Seek(3, Stream::SeekCurrent));
    EXPECT_EQ(stream.Tell(), 9u);
    // Outside the block the seek still succeeds; the transfers that follow are what answer 0. The
    // same holds for a position before the start.
    EXPECT_TRUE(stream.Seek(40, Stream::SeekBegin));
    uint8_t out[4];
    EXPECT_EQ(stream.Read(out, 4), 0);
    EXPECT_EQ(stream.Write(out, 4), 0);
    EXPECT_TRUE(stream.Seek(-20, Stream::SeekBegin));
    EXPECT_EQ(stream.Read(out, 4), 0);
}

TEST(MemoryStreamTest, NullBuffersTransferNothing)
{
    // Has to exist before the calls below, since it counts the asserts they raise.
    test::AssertCounter asserts;
    MemoryStream empty;
    EXPECT_FALSE(empty.IsOpened());
    uint8_t out[4];
    EXPECT_EQ(empty.Read(out, 4), 0);
    EXPECT_FALSE(empty.Open(nullptr, 4, true));
    EXPECT_EQ(empty.GetSize(), 0u);

    uint8_t block[4] = {};
    MemoryStream stream(block, sizeof(block), false);
    EXPECT_EQ(stream.Read(nullptr, 4), 0);
    EXPECT_EQ(stream.Write(nullptr, 4), 0);
    // A refused transfer leaves the position where it was.
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_GE(asserts.Count(), 3);
}

TEST(MemoryStreamTest, OwnedBlocksAreFreedOnClose)
{
    // Ownership passes to the stream with the last argument, so the test does not delete the
    // array.
    MemoryStream stream(new uint8_t[16], 16, true);
    EXPECT_TRUE(stream.OwnsBuffer());
    stream.Close();
    EXPECT_FALSE(stream.IsOpened());
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.Tell(), 0u);
}

TEST(MemoryStreamTest, ReadArrayCountsBytes)
{
    uint8_t block[10] = {};
    MemoryStream stream(block, sizeof(block), false);
    uint16_t words[4];
    // The result is in bytes, not elements: four words give 8. Of the 2 bytes then left one whole
    // word is read, which is short but raises no assert.
    EXPECT_EQ((stream.ReadArray<uint16_t, 4>(words)), 8);
    test::AssertCounter asserts;
    EXPECT_EQ((stream.ReadArray<uint16_t, 4>(words)), 2);
    EXPECT_EQ(asserts.Count(), 0);
    // One byte remains, half a word, and an element read in part does raise an assert.
    stream.Seek(9, Stream::SeekBegin);
    EXPECT_EQ((stream.ReadArray<uint16_t, 4>(words)), 1);
    EXPECT_EQ(asserts.Count(), 1);
}

TEST(MemoryStreamTest, CopiesAnOpenFileStream)
{
    test::FsTestDir dir;
    Fs fs;
    fs.SetDataDir(dir.Path().c_str());
    const std::string content = test::Pattern(100);
    dir.Write("hundred.bin", content);

    FileStream file("hundred.bin", FsFlag::Read);
    ASSERT_TRUE(file.IsOpened());
    MemoryStream copy(file);
    ASSERT_TRUE(copy.IsOpened());
    EXPECT_TRUE(copy.OwnsBuffer());
    ASSERT_EQ(copy.GetSize(), 100u);
    EXPECT_EQ(std::memcmp(copy.GetBuffer(), content.data(), 100), 0);

    // Only what is left to read becomes content.
    file.Seek(60, Stream::SeekBegin);
    // Copying starts at the file's position: 100 - 60 leaves 40 bytes.
    MemoryStream tail(file);
    ASSERT_EQ(tail.GetSize(), 40u);
    EXPECT_EQ(std::memcmp(tail.GetBuffer(), content.data() + 60, 40), 0);

    // A stream that cannot be read gives nothing to copy, so the memory stream stays closed.
    FileStream writeOnly("out.bin", FsFlag::Write | FsFlag::Create);
    MemoryStream none(writeOnly);
    EXPECT_FALSE(none.IsOpened());
}

}  // namespace
}  // namespace zkf
