/*
 * Checks byte streams of three kinds: over the caller's memory, buffered on top of another stream,
 * and opened as files through the host. The first two are walked through tables of steps, where
 * each step starts at the position the last one left and is checked for its result and the new
 * position. A buffered stream leaves its inner stream open, so the tests close the two separately.
 * The library is set up before a stream is made and outlives the streams in each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "SwfTestSupport.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/MemBuf.h"
#include "zkf/io/MemoryStream.h"

namespace {

using swfcore::FileStream;
using swfcore::MemBuf;
using swftest::ScopedLibrary;

// Byte i holds i * 7 modulo 256, so the pattern repeats only after 256 bytes and a read from a
// slightly wrong offset shows up.
std::vector<uint8_t> counting(int n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[size_t(i)] = uint8_t(i * 7);
    }
    return bytes;
}

TEST(FileStream, MemoryStreamSteps)
{
    ScopedLibrary library;
    std::vector<uint8_t> bytes = counting(10);
    FileStream s = swfcore::create_memory_stream(10, bytes.data());
    ASSERT_FALSE(s.error);
    uint8_t out[16] = {};
    const uint8_t data[4] = {1, 2, 3, 4};
    enum Op { Seek, Read, Write, SeekToEnd };
    // On ten bytes, seek answers 0 for a position in range and 4 for one outside, which it also
    // clamps: 12 lands at 10 and -1 at 0. The end flag follows the position, so seeking to 10 sets
    // it without a read. Writing 4 bytes at 8 would reach 12 and is refused with 0, while 2 bytes
    // fit. Reading 16 from 3 gives the 7 that are left.
    const struct {
        Op op;
        int32_t arg;
        int32_t result;
        int32_t tell;
        bool end;
    } steps[] = {
        {Seek, 12, 4, 10, true},     {Read, 4, 0, 10, true}, {Seek, -1, 4, 0, false}, {Read, 4, 4, 4, false},
        {Seek, 10, 0, 10, true},     {Seek, 8, 0, 8, false}, {Write, 4, 0, 8, false}, {Write, 2, 2, 10, true},
        {SeekToEnd, 0, 0, 10, true}, {Seek, 3, 0, 3, false}, {Read, 16, 7, 10, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "op " << step.op << " arg " << step.arg);
        int32_t result = 0;
        switch (step.op) {
        case Seek:
            result = s.seek(step.arg);
            break;
        case Read:
            result = s.read(out, step.arg);
            break;
        case Write:
            result = s.write(data, step.arg);
            break;
        case SeekToEnd:
            result = s.seekToEnd();
            break;
        }
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(s.tell(), step.tell);
        EXPECT_EQ(s.endOfFile(), step.end);
    }
    // The refused write changed nothing; the one inside the bytes wrote them.
    EXPECT_EQ(bytes[8], 1);
    EXPECT_EQ(bytes[9], 2);
    // Closing succeeds with 0 and yet leaves error set, so a closed stream looks like one that
    // failed to open.
    EXPECT_EQ(s.close(), 0);
    EXPECT_TRUE(s.error);
    EXPECT_EQ(s.closeFn, nullptr);
}

// Counts the fills a buffered stream asks of its inner stream.
struct CountingInner {
    FileStream memory;
    std::vector<int32_t> fillPositions;
};

// The inner object travels as the user pointer that the callbacks cast back, so it must outlive
// the returned stream and must not move.
FileStream countingStream(CountingInner& inner)
{
    return FileStream(
        &inner,
        [](void* buffer, int32_t count, void* user) {
            auto* c = static_cast<CountingInner*>(user);
            // Noted before the read moves the position, so the entry is where the fill starts.
            c->fillPositions.push_back(c->memory.tell());
            return c->memory.read(buffer, count);
        },
        nullptr, [](int32_t position, void* user) { return static_cast<CountingInner*>(user)->memory.seek(position); },
        [](void* user) { return static_cast<CountingInner*>(user)->memory.seekToEnd(); },
        [](void* user) { return static_cast<CountingInner*>(user)->memory.tell(); },
        [](void* user) { return static_cast<CountingInner*>(user)->memory.endOfFile(); }, nullptr);
}

TEST(FileStream, BufferedStreamFillsOnlyWhenItMust)
{
    ScopedLibrary library;
    std::vector<uint8_t> bytes = counting(5000);
    CountingInner inner{swfcore::create_memory_stream(5000, bytes.data()), {}};
    FileStream s = swfcore::create_buffered_stream(countingStream(inner));
    std::vector<uint8_t> out(4096);
    enum Op { Read, Seek };
    // The second fill, at 4096, brings in the remaining 904 bytes, so going to 4100 and reading
    // there needs no new one. Seeking back to 100 does not fill by itself; the read after it does.
    // A read at the end still asks the inner stream once, at 5000, and gets nothing.
    const struct {
        Op op;
        int32_t arg;
        int32_t result;
        int32_t tell;
        std::vector<int32_t> fills;  // the positions of every fill so far
    } steps[] = {
        {Read, 4096, 4096, 4096, {0}},
        {Read, 10, 10, 4106, {0, 4096}},
        {Seek, 4100, 4100, 4100, {0, 4096}},
        {Read, 1, 1, 4101, {0, 4096}},
        {Seek, 100, 100, 100, {0, 4096}},
        {Read, 1, 1, 101, {0, 4096, 100}},
        {Seek, 5000, 5000, 5000, {0, 4096, 100}},
        {Read, 10, 0, 5000, {0, 4096, 100, 5000}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "op " << step.op << " arg " << step.arg);
        // Seek on a buffered stream answers the new position, where a memory stream answers 0.
        const int32_t result = step.op == Read ? s.read(out.data(), step.arg) : s.seek(step.arg);
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(s.tell(), step.tell);
        EXPECT_EQ(inner.fillPositions, step.fills);
        if (step.op == Read && step.result > 0) {
            // The last byte read must be the one just before the new position: after 10 bytes from
            // 4096, out[9] is compared with bytes[4105].
            EXPECT_EQ(out[size_t(step.result - 1)], bytes[size_t(step.tell - 1)]);
        }
    }
    EXPECT_TRUE(s.endOfFile());
    // A buffered stream over this inner one takes no writes.
    EXPECT_EQ(s.write(out.data(), 1), 0);
    s.close();
    // The inner stream is still open and its creator's.
    EXPECT_FALSE(inner.memory.error);
    inner.memory.close();
}

// A movie's reader counts positions from the buffer's first answer, given
// after the header was read from the inner stream.
TEST(FileStream, BufferedStreamStartsWhereItsInnerStands)
{
    ScopedLibrary library;
    std::vector<uint8_t> bytes = counting(100);
    FileStream inner = swfcore::create_memory_stream(100, bytes.data());
    inner.seek(8);
    FileStream s = swfcore::create_buffered_stream(inner);
    EXPECT_EQ(s.tell(), 8);
    uint8_t byte = 0;
    EXPECT_EQ(s.read(&byte, 1), 1);
    EXPECT_EQ(byte, bytes[8]);
    EXPECT_EQ(s.tell(), 9);
    s.close();
    inner.close();
}

TEST(FileStream, WholeBufferReadsAndWrites)
{
    ScopedLibrary library;
    std::vector<uint8_t> bytes = counting(4096);
    FileStream s = swfcore::create_memory_stream(4096, bytes.data());
    MemBuf all;
    s.readAll(all);
    EXPECT_EQ(all.size(), 4096);
    EXPECT_EQ(all.capacity(), 4096);
    EXPECT_EQ(std::memcmp(all.data(), bytes.data(), 4096), 0);
    // The second call adds nothing and also does not clear what the buffer already holds.
    s.readAll(all);  // at the end: nothing
    EXPECT_EQ(all.size(), 4096);

    s.seek(4090);
    uint8_t six[8] = {};
    // Only 6 of the 4096 bytes are left from 4090, so a request for 8 is cut short and not
    // refused.
    EXPECT_EQ(s.readBytes(six, 8), 6);
    s.close();

    std::vector<uint8_t> target(100);
    FileStream w = swfcore::create_memory_stream(100, target.data());
    // The count limits the write to the first 5 bytes of the buffer; without it the whole 4096 are
    // meant.
    EXPECT_EQ(w.writeBuffer(all, 5), 5);
    EXPECT_EQ(std::memcmp(target.data(), bytes.data(), 5), 0);
    // A write past the caller's bytes is refused whole.
    EXPECT_EQ(w.writeBuffer(all), 0);
    EXPECT_EQ(target[5], 0);
    w.close();
}

class FileHost : public swftest::RecordingHost {
public:
    // The mode is ignored, so the test's "wb" opens the same six bytes as any other mode would.
    zkf::Stream* openFile(const char* path, const char* /*mode*/) override
    {
        if (std::strcmp(path, "present") != 0) {
            return nullptr;
        }
        return new zkf::MemoryStream(bytes, sizeof bytes, false);
    }
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
};

TEST(FileStream, HostFiles)
{
    FileHost host;
    // The library gets a pointer to this host, which therefore has to live until shutdown_library
    // at the end.
    swfcore::init_library(&host);
    FileStream missing;
    EXPECT_FALSE(missing.open("absent", "rb"));
    EXPECT_TRUE(missing.error);
    // A failed open leaves no read callback behind, only the error mark.
    EXPECT_EQ(missing.readFn, nullptr);

    FileStream s;
    ASSERT_TRUE(s.open("present", "wb"));
    EXPECT_FALSE(s.error);
    // Refused with 0 although the file was opened for writing.
    EXPECT_EQ(s.write(host.bytes, 1), 0);
    EXPECT_EQ(s.seek(4), 0);
    s.seek(4);
    MemBuf rest;
    s.readAll(rest);
    // Two of the six bytes are left from position 4, the values 5 and 6.
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest.data()[1], 6);
    EXPECT_TRUE(s.endOfFile());
    EXPECT_EQ(s.close(), 0);
    swfcore::shutdown_library();
}

}  // namespace
