/*
 * Exercises the IReadFile implementations: a file over a memory block, a window onto part of
 * another file, and files opened through streams. Most memory and window tests read the ten
 * digits, where the digit at an offset equals that offset, so the text read shows where the read
 * took place. Helpers create the file or window, readString turns a read into text, and
 * recordCompletion stores what an asynchronous read reports. The stream tests add a fixture with a
 * folder on disk and a recording logger. The kinds differ on purpose in how they treat seeks past
 * the end, clones and refused asynchronous reads, and the tests pin those differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CNamedStreamReadFile.h"
#include "tessel/io/CStreamReadFile.h"

namespace tessel::io {
namespace {

using boost::intrusive_ptr;

constexpr char kDigits[] = "0123456789";

// Passes false for ownership because kDigits is a static array that must not be deleted. The size
// of 10 leaves out the terminating null.
intrusive_ptr<IReadFile> digitsFile(const char* name = "mem")
{
    return createMemoryReadFile(kDigits, 10, name, false);
}

// Returns just the bytes delivered, so a short read gives a shorter string. A read at the end and
// a failed read both give an empty one.
std::string readString(IReadFile& file, u32 size)
{
    std::string out(size, '\0');
    const s32 read = file.read(out.data(), size);
    out.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return out;
}

// The starting value of -2 is no result the tests expect, so a callback that never ran cannot pass
// for one that read 0 bytes.
struct Completion {
    int calls = 0;
    s32 bytesRead = -2;
    bool failed = false;
    IReadFile* file = nullptr;
    void* userData = nullptr;
};

// userData must point to a Completion that is still alive when the callback runs; it is written to
// without a null check.
void recordCompletion(s32 bytesRead, bool failed, IReadFile* file, void* userData)
{
    Completion* completion = static_cast<Completion*>(userData);
    ++completion->calls;
    completion->bytesRead = bytesRead;
    completion->failed = failed;
    completion->file = file;
    completion->userData = userData;
}

TEST(MemoryReadFileTest, ReadsAreCutAtTheEnd)
{
    intrusive_ptr<IReadFile> file = digitsFile();
    ASSERT_TRUE(file->seek(8));
    EXPECT_EQ(readString(*file, 5), "89");
    // At the end there is nothing to copy, so a null buffer is accepted and the position stays at
    // 10.
    EXPECT_EQ(file->read(nullptr, 5), 0);
    EXPECT_EQ(file->getPos(), 10);
}

TEST(MemoryReadFileTest, SeekStaysWithinTheFile)
{
    struct Case {
        s32 start;
        s32 offset;
        bool relative;
        bool succeeds;
        s32 positionAfter;
    };
    // The end itself, 10, is a valid position, but 11 is not. A refused seek leaves the position
    // alone, relative or not: from 4, moves of 7 and -5 would reach 11 and -1, and both stay at 4.
    const Case cases[] = {
        {0, 10, false, true, 10}, {0, 11, false, false, 0}, {4, -1, false, false, 4}, {4, 3, true, true, 7},
        {4, 7, true, false, 4},   {4, -5, true, false, 4},  {4, -4, true, true, 0},
    };
    for (const Case& c : cases) {
        intrusive_ptr<IReadFile> file = digitsFile();
        ASSERT_TRUE(file->seek(c.start));
        EXPECT_EQ(file->seek(c.offset, c.relative), c.succeeds) << c.start << " " << c.offset << " " << c.relative;
        EXPECT_EQ(file->getPos(), c.positionAfter) << c.start << " " << c.offset << " " << c.relative;
    }
}

TEST(MemoryReadFileTest, AsyncReadCompletesBeforeReturning)
{
    intrusive_ptr<IReadFile> file = digitsFile();
    char buffer[4] = {};
    Completion completion;
    // The offset of 3 is absolute, and the read moves the position on to 7, from where the
    // overload without an offset continues below.
    EXPECT_TRUE(file->readAsync(buffer, 4, 3, &recordCompletion, &completion));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.bytesRead, 4);
    EXPECT_FALSE(completion.failed);
    EXPECT_EQ(completion.file, file.get());
    EXPECT_EQ(std::string(buffer, 4), "3456");

    // At the current position (7): three bytes are left.
    Completion tail;
    EXPECT_TRUE(file->readAsync(buffer, 4, &recordCompletion, &tail));
    EXPECT_EQ(tail.bytesRead, 3);
    EXPECT_FALSE(tail.failed);

    // An offset beyond the file reads nothing instead of reading elsewhere.
    ASSERT_TRUE(file->seek(0));
    Completion beyond;
    // The request still counts as accepted: the call returns true and the callback runs once with
    // 0 bytes and the failed flag set. A window refuses such a request without any callback.
    EXPECT_TRUE(file->readAsync(buffer, 4, 11, &recordCompletion, &beyond));
    EXPECT_EQ(beyond.calls, 1);
    EXPECT_EQ(beyond.bytesRead, 0);
    EXPECT_TRUE(beyond.failed);
    EXPECT_EQ(file->getPos(), 0);
}

TEST(MemoryReadFileTest, ClonesShareTheBlock)
{
    // Comes from new[] because the final true hands the block over to the file, which then sees to
    // its deletion.
    u8* block = new u8[10];
    std::memcpy(block, kDigits, 10);
    intrusive_ptr<IReadFile> file = createMemoryReadFile(block, 10, "owned", true);
    ASSERT_TRUE(file->seek(6));
    intrusive_ptr<IReadFile> fromStart = file->clone(false);
    intrusive_ptr<IReadFile> kept = file->clone(true);
    EXPECT_EQ(fromStart->getPos(), 0);
    EXPECT_EQ(kept->getPos(), 6);
    EXPECT_EQ(kept->getData(), block);
    EXPECT_STREQ(kept->getFileName(), "owned");

    // The block outlives the file that took it while a clone still uses it.
    file.reset();
    // With the first file and one clone gone, kept is the last user of the block and still reads
    // from its own position of 6.
    fromStart.reset();
    EXPECT_EQ(readString(*kept, 10), "6789");
}

TEST(MemoryReadFileTest, DescribesItself)
{
    intrusive_ptr<IReadFile> file = digitsFile("level.xml");
    ASSERT_TRUE(file->seek(3));
    s32 position = -1;
    EXPECT_EQ(file->getData(&position), kDigits);
    EXPECT_EQ(position, 3);
    EXPECT_STREQ(file->getFullPath(), "level.xml");
    EXPECT_TRUE(file->isMemoryFile());
    EXPECT_EQ(file->getMappedRegion(0, 10), 0);
    file->setFileName("other.xml");
    EXPECT_STREQ(file->getFileName(), "other.xml");
}

TEST(MemoryReadFileTest, NegativeSizeIsEmpty)
{
    // A negative size is taken as 0, so no read can run past the block.
    intrusive_ptr<IReadFile> file = createMemoryReadFile(kDigits, -5, "neg", false);
    EXPECT_EQ(file->getSize(), 0);
    char buffer[4];
    EXPECT_EQ(file->read(buffer, 4), 0);
}

// A window "23456" onto the digits.
intrusive_ptr<IReadFile> digitsWindow(intrusive_ptr<IReadFile>& underlying, bool cloneFile = true,
                                      const char* fullPath = nullptr)
{
    // The window starts wherever the underlying file stands, here at 2, and covers 5 bytes. The
    // file goes back to the caller so that tests can move it or check that it stayed put; with
    // cloneFile false both share one position.
    underlying = digitsFile();
    underlying->seek(2);
    return intrusive_ptr<IReadFile>(new CLimitReadFile(underlying, 5, "win", fullPath, cloneFile));
}

// Every piece size around the sizes copied inline, read from every place
// where it ends inside the block or at its end, through a memory file and a
// window onto one, gives exactly the block's bytes and nothing beyond.
TEST(MemoryReadFileTest, EveryPieceSizeReadsTheExactBytes)
{
    std::string block(160, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Since 7 is odd, the 160 positions all get different byte values, so a read from the
        // wrong place shows up.
        block[i] = static_cast<char>(i * 7 + 1);
    }
    const auto memory = createMemoryReadFile(block.data(), static_cast<s32>(block.size()), "block", false);
    memory->seek(8);
    // The window covers bytes 8 to 151 of the block, leaving 8 bytes on either side that must
    // never appear in its reads.
    const auto window = createLimitReadFile("window", memory, 144);
    struct Source {
        IReadFile* file;
        std::size_t start;
    };
    for (const Source source : {Source{memory.get(), 0}, Source{window.get(), 8}}) {
        const std::size_t size = static_cast<std::size_t>(source.file->getSize());
        for (u32 piece = 0; piece <= 80; ++piece) {
            for (std::size_t at = 0; at <= size; at += 13) {
                ASSERT_TRUE(source.file->seek(static_cast<s32>(at)));
                // Larger than the biggest piece of 80, so that out[expected] below is still inside
                // the array. The '#' there shows that the read wrote nothing past its last byte.
                char out[96];
                std::memset(out, '#', sizeof out);
                const s32 read = source.file->read(out, piece);
                // At 156, the last start in the 160-byte file, a piece of 80 is cut to 4 bytes; at
                // 143 in the window it is cut to 1.
                const std::size_t expected = std::min<std::size_t>(piece, size - at);
                ASSERT_EQ(read, static_cast<s32>(expected)) << piece << " at " << at;
                EXPECT_EQ(std::string(out, expected), block.substr(source.start + at, expected))
                    << piece << " at " << at;
                EXPECT_EQ(out[expected], '#') << piece << " at " << at;
                EXPECT_EQ(source.file->getPos(), static_cast<s32>(at + expected));
            }
        }
    }
}

TEST(LimitReadFileTest, ReadsOnlyItsWindow)
{
    intrusive_ptr<IReadFile> underlying;
    intrusive_ptr<IReadFile> window = digitsWindow(underlying);
    EXPECT_EQ(window->getSize(), 5);
    EXPECT_EQ(window->getPos(), 0);
    EXPECT_EQ(readString(*window, 10), "23456");
    EXPECT_EQ(window->getPos(), 5);
    EXPECT_EQ(readString(*window, 10), "");
    // The window does not pass on the memory block beneath it, even though the underlying file is
    // a memory file.
    EXPECT_FALSE(window->isMemoryFile());
    EXPECT_EQ(window->getData(), nullptr);
    // It read through a clone: the file it was made from did not move.
    EXPECT_EQ(underlying->getPos(), 2);
}

TEST(LimitReadFileTest, SeekStopsAtTheWindow)
{
    struct Case {
        s32 start;
        s32 offset;
        bool relative;
        bool succeeds;
        s32 positionAfter;
    };
    // A relative move from 1 by 10 succeeds and stops at 5, where a memory file would refuse it.
    // The absolute seek to 6 is refused as usual.
    const Case cases[] = {
        {1, 10, true, true, 5},  // a relative move past the end stops there
        {1, 6, false, false, 1},  {1, 5, false, true, 5},
        {3, -1, false, false, 3}, {3, -4, true, false, 3},  // never before the start
        {3, -3, true, true, 0},
    };
    for (const Case& c : cases) {
        intrusive_ptr<IReadFile> underlying;
        intrusive_ptr<IReadFile> window = digitsWindow(underlying);
        ASSERT_TRUE(window->seek(c.start));
        EXPECT_EQ(window->seek(c.offset, c.relative), c.succeeds) << c.start << " " << c.offset << " " << c.relative;
        EXPECT_EQ(window->getPos(), c.positionAfter) << c.start << " " << c.offset << " " << c.relative;
    }
}

TEST(LimitReadFileTest, ReadFindsItsPlaceWhenTheUnderlyingFileMoved)
{
    intrusive_ptr<IReadFile> underlying;
    intrusive_ptr<IReadFile> window = digitsWindow(underlying, false);
    EXPECT_EQ(readString(*window, 2), "23");
    // After "23" the window stands at 2, which is byte 4 of the file. The next read must go back
    // there itself, as continuing from 9 would give "9".
    underlying->seek(9);
    EXPECT_EQ(readString(*window, 2), "45");
}

TEST(LimitReadFileTest, FullPathDefaultsToTheUnderlyingFileAndName)
{
    intrusive_ptr<IReadFile> underlying;
    EXPECT_STREQ(digitsWindow(underlying)->getFullPath(), "mem/win");
    EXPECT_STREQ(digitsWindow(underlying, true, "pack.zip/win")->getFullPath(), "pack.zip/win");
    EXPECT_STREQ(digitsWindow(underlying)->getFileName(), "win");
}

TEST(LimitReadFileTest, NullFileGivesAnEmptyWindow)
{
    // The requested size of 5 is dropped without a file. Even seek(0) fails, and the default path
    // is an empty parent path, a slash and the name.
    intrusive_ptr<IReadFile> window(new CLimitReadFile(nullptr, 5, "none", nullptr, true));
    char buffer[4];
    EXPECT_EQ(window->getSize(), 0);
    EXPECT_EQ(window->read(buffer, 4), 0);
    EXPECT_FALSE(window->seek(0));
    EXPECT_STREQ(window->getFullPath(), "/none");
}

TEST(LimitReadFileTest, AsyncReadIsCutToTheWindowAndNamesTheUnderlyingFile)
{
    intrusive_ptr<IReadFile> underlying;
    // Sharing the file instead of cloning it lets the test compare the pointer handed to the
    // callback with underlying.
    intrusive_ptr<IReadFile> window = digitsWindow(underlying, false);
    char buffer[8] = {};
    Completion completion;
    // Offset 3 in a window of 5 leaves 2 bytes, so the request for 8 is cut to "56".
    EXPECT_TRUE(window->readAsync(buffer, 8, 3, &recordCompletion, &completion));
    EXPECT_EQ(completion.calls, 1);
    EXPECT_EQ(completion.bytesRead, 2);
    EXPECT_EQ(completion.file, underlying.get());
    EXPECT_EQ(std::string(buffer, 2), "56");
    EXPECT_EQ(window->getPos(), 5);

    Completion beyond;
    // The end of the window and a negative offset are both refused: false comes back and the
    // callback does not run.
    EXPECT_FALSE(window->readAsync(buffer, 1, 5, &recordCompletion, &beyond));
    EXPECT_FALSE(window->readAsync(buffer, 1, -1, &recordCompletion, &beyond));
    EXPECT_EQ(beyond.calls, 0);

    ASSERT_TRUE(window->seek(1));
    Completion here;
    EXPECT_TRUE(window->readAsync(buffer, 1, &recordCompletion, &here));
    EXPECT_EQ(std::string(buffer, 1), "3");
}

TEST(LimitReadFileTest, CloneKeepsThePositionEitherWay)
{
    intrusive_ptr<IReadFile> underlying;
    intrusive_ptr<IReadFile> window = digitsWindow(underlying);
    ASSERT_TRUE(window->seek(3));
    // Unlike a memory file, a window clone stays at 3 even when keepPosition is false. Its reads
    // move neither the other clone nor the window, which still reads "5" afterwards.
    for (const bool keepPosition : {false, true}) {
        intrusive_ptr<IReadFile> copy = window->clone(keepPosition);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getPos(), 3);
        EXPECT_EQ(copy->getSize(), 5);
        EXPECT_STREQ(copy->getFullPath(), "mem/win");
        EXPECT_EQ(readString(*copy, 10), "56");
    }
    EXPECT_EQ(readString(*window, 1), "5");
}

TEST(LimitReadFileTest, CreateStartsAtTheFilePosition)
{
    intrusive_ptr<IReadFile> file = digitsFile();
    file->seek(7);
    intrusive_ptr<IReadFile> window = createLimitReadFile("tail", file, 100);
    // The size stays at the requested 100 although just 3 bytes are left in the file; only the
    // read shows the real end.
    EXPECT_EQ(window->getSize(), 100);
    EXPECT_EQ(readString(*window, 100), "789");
    EXPECT_EQ(file->getPos(), 7);
}

// The test framework builds a new fixture for each test, so the message list starts empty and the
// logger is uninstalled again afterwards.
class StreamReadFileTest : public ::testing::Test {
protected:
    tesseltest::FileTestFolder folder;
    tesseltest::RecordingLogger logger;
};

TEST_F(StreamReadFileTest, ReadsAndSeeksThroughTheFramework)
{
    folder.makeDir("sub");
    folder.write("sub/a.bin", "abcdefgh");
    intrusive_ptr<IReadFile> file = createReadFile("sub/a.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSize(), 8);
    EXPECT_STREQ(file->getFileName(), "sub/a.bin");
    EXPECT_EQ(std::string(file->getFullPath()), folder / "sub/a.bin");
    EXPECT_EQ(readString(*file, 3), "abc");
    EXPECT_TRUE(file->seek(2, true));
    EXPECT_EQ(file->getPos(), 5);
    EXPECT_EQ(readString(*file, 10), "fgh");
    EXPECT_EQ(file->getData(), nullptr);
    EXPECT_FALSE(file->isMemoryFile());

    // Taken while the file stands at its end, yet it starts at 0; the clone made with true starts
    // at 1 like its source. Each reads on from its own position.
    intrusive_ptr<IReadFile> fromStart = file->clone(false);
    ASSERT_TRUE(file->seek(1));
    intrusive_ptr<IReadFile> kept = file->clone(true);
    ASSERT_TRUE(fromStart && kept);
    EXPECT_EQ(readString(*fromStart, 2), "ab");
    EXPECT_EQ(readString(*kept, 2), "bc");
}

TEST_F(StreamReadFileTest, MissingFileIsNullAndReported)
{
    EXPECT_FALSE(createReadFile("missing.bin"));
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text, "Cannot open file missing.bin");
    EXPECT_EQ(logger.messages[0].level, ELL_ERROR);
}

TEST_F(StreamReadFileTest, FileWithoutStreamRefusesEverything)
{
    // Constructing the class directly gives an object even when the file cannot be opened, whereas
    // createReadFile returns null.
    intrusive_ptr<CStreamReadFile> file(new CStreamReadFile("missing.bin"));
    char buffer[4];
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(file->read(buffer, 4), 0);
    EXPECT_FALSE(file->seek(0));
    EXPECT_EQ(file->getSize(), 0);
    EXPECT_EQ(file->getPos(), 0);
    // The null userData would be dereferenced by recordCompletion, so the refusal must come
    // without a callback.
    EXPECT_FALSE(file->readAsync(buffer, 4, 0, &recordCompletion, nullptr));
    EXPECT_FALSE(file->clone(true));
}

TEST_F(StreamReadFileTest, NamedFileReportsItsOwnName)
{
    folder.write("data.bin", "xyz");
    intrusive_ptr<IReadFile> file(new CNamedStreamReadFile("data.bin", "shown.bin"));
    EXPECT_STREQ(file->getFileName(), "shown.bin");
    // The shown name is fixed at construction, so setFileName has no effect here, unlike on a
    // memory file.
    file->setFileName("renamed.bin");
    EXPECT_STREQ(file->getFileName(), "shown.bin");
    EXPECT_EQ(readString(*file, 3), "xyz");
}

}  // namespace
}  // namespace tessel::io
