/*
 * Checks asynchronous file reads: the pieces they are split into, the thread that serves them, and
 * what waiting, cancelling and closing do while requests are pending. A test queues a read with
 * Outcome::Record as the callback, waits on the outcome's latch or on WaitAsync, and then compares
 * results and bytes with a known 50000-byte file. ProbedStream can stop the reader inside a piece,
 * which gives the cancel test a fixed order of events instead of a race. Buffers and outcomes are
 * written by the reader thread, so they must outlive their requests.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FsTestDir.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace zkf {
namespace {

// A one-shot flag another thread can wait for.
class Latch {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers wake-ups without cause and an Open that came before the Wait; once
        // open, the latch stays open.
        mChanged.wait(lock, [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

// Records every piece the reader asks for, and can hold the reader inside
// its first piece until released.
class ProbedStream : public FileStream {
public:
    int32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override
    {
        {
            // The lock ends with this block, before the hold below, so the mutex is not kept while
            // the reader is stopped.
            std::lock_guard<std::mutex> lock(mutex);
            pieces.emplace_back(count, offset);
            readerThread = std::this_thread::get_id();
        }
        if (hold) {
            // Cleared before blocking, so only one piece is held. The flag has no lock, so a test
            // has to set it before it queues the read.
            hold = false;
            entered.Open();
            release.Wait();
        }
        return FileStream::ReadAt(buffer, count, offset);
    }

    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    std::thread::id readerThread;
    bool hold = false;
    Latch entered;
    Latch release;
};

// What a callback saw.
struct Outcome {
    std::mutex mutex;
    std::vector<int32_t> results;
    std::thread::id thread;
    Latch done;

    static void Record(int32_t result, Stream*, void* user)
    {
        auto* self = static_cast<Outcome*>(user);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->results.push_back(result);
            self->thread = std::this_thread::get_id();
        }
        // Opened last, so whoever returns from the wait finds the result and thread already
        // stored.
        self->done.Open();
    }
    std::vector<int32_t> Results()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
};

class AsyncReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs.SetDataDir(dir.Path().c_str());
        content = test::Pattern(50000);
        dir.Write("big.bin", content);
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
    std::string content;
};

TEST_F(AsyncReadTest, ReadsInPiecesOnTheFileReadingThread)
{
    ProbedStream stream;
    ASSERT_TRUE(stream.Open("big.bin", FsFlag::Read));
    std::string buffer(40000, '\0');
    Outcome outcome;
    ASSERT_TRUE(stream.ReadASync(buffer.data(), 40000, 100, &Outcome::Record, &outcome));
    outcome.done.Wait();
    ASSERT_TRUE(stream.WaitAsync(-1));

    EXPECT_EQ(outcome.Results(), std::vector<int32_t>{40000});
    // Pieces are at most 16384 bytes: 16384 + 16384 + 7232 = 40000, and each offset is the
    // previous one plus the previous size, as in 100 + 16384 = 16484.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{16384, 100}, {16384, 16484}, {7232, 32868}};
    EXPECT_EQ(stream.pieces, expected);
    EXPECT_EQ(buffer, content.substr(100, 40000));
    // The callback runs on the thread that read the pieces, not on the one that made the request.
    EXPECT_NE(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.thread, stream.readerThread);
    // The owner's position is untouched.
    EXPECT_EQ(stream.Tell(), 0u);

    // Every request is served by the same single thread.
    Outcome second;
    stream.ReadASync(buffer.data(), 10, 0, &Outcome::Record, &second);
    second.done.Wait();
    EXPECT_EQ(second.thread, outcome.thread);
}

TEST_F(AsyncReadTest, AReadPastTheEndCallsBackWithFailure)
{
    FileStream stream("big.bin", FsFlag::Read);
    std::string buffer(20000, '\0');
    Outcome outcome;
    // The range ends at 60000, but the file has 50000 bytes. The result is -1 and not the 10000
    // bytes that could be read.
    stream.ReadASync(buffer.data(), 20000, 40000, &Outcome::Record, &outcome);
    outcome.done.Wait();
    stream.WaitAsync(-1);
    EXPECT_EQ(outcome.Results(), std::vector<int32_t>{-1});
    // The bytes that were there did arrive.
    EXPECT_EQ(buffer.substr(0, 10000), content.substr(40000));

    Outcome closed;
    FileStream never;
    // A stream that was never opened must still call back, with -1; otherwise code waiting for the
    // callback would hang.
    never.ReadASync(buffer.data(), 4, 0, &Outcome::Record, &closed);
    closed.done.Wait();
    EXPECT_EQ(closed.Results(), std::vector<int32_t>{-1});
}

TEST_F(AsyncReadTest, AsyncReadsUnmaskAMaskedHeader)
{
    dir.Write("masked.bin", std::string({1, 2, 3, 4, 9}));
    FileStream stream("masked.bin", FsFlag::Read | FsFlag::MaskedHeader);
    char buffer[5];
    Outcome outcome;
    stream.ReadASync(buffer, 5, 0, &Outcome::Record, &outcome);
    ASSERT_TRUE(stream.WaitAsync(-1));
    // The first four bytes come back changed to zero and the fifth as stored, so only the header
    // is unmasked.
    EXPECT_EQ(std::string(buffer, 5), std::string({0, 0, 0, 0, 9}));
}

TEST_F(AsyncReadTest, WaitAndCancelAreSafeWhileAPieceIsBeingRead)
{
    ProbedStream gate;
    ASSERT_TRUE(gate.Open("big.bin", FsFlag::Read));
    FileStream other("big.bin", FsFlag::Read);
    std::string gateBuffer(100, '\0');
    char first[8];
    char second[8];
    Outcome gateOutcome;
    Outcome otherOutcome;
    Outcome cancelled;

    // Must be set before the request is queued, because the reader may start on it at once.
    gate.hold = true;
    gate.ReadASync(gateBuffer.data(), 100, 0, &Outcome::Record, &gateOutcome);
    gate.entered.Wait();  // the reader is inside the gate's piece now

    // One thread serves all streams, so both requests stay queued for as long as the gate is held.
    other.ReadASync(first, 8, 0, &Outcome::Record, &otherOutcome);
    other.ReadASync(second, 8, 8, &Outcome::Record, &cancelled);
    // A timeout of 0 only asks: it returns false at once while requests are pending, whether
    // queued or being served.
    EXPECT_FALSE(other.WaitAsync(0));
    EXPECT_FALSE(gate.WaitAsync(0));

    // The request being served is not in the queue any more: it cannot be
    // cancelled, and its callback still runs.
    EXPECT_FALSE(gate.CancelAsync(&Outcome::Record, &gateOutcome));
    // The request is picked out by callback and user pointer together, so the distinct outcomes
    // tell the two reads apart. A second try finds nothing and returns false.
    EXPECT_TRUE(other.CancelAsync(&Outcome::Record, &cancelled));
    EXPECT_FALSE(other.CancelAsync(&Outcome::Record, &cancelled));

    gate.release.Open();
    EXPECT_TRUE(gate.WaitAsync(-1));
    EXPECT_TRUE(other.WaitAsync(-1));
    EXPECT_EQ(gateOutcome.Results(), std::vector<int32_t>{100});
    EXPECT_EQ(otherOutcome.Results(), std::vector<int32_t>{8});
    // A cancelled request gets no callback at all, not even one that reports failure.
    EXPECT_TRUE(cancelled.Results().empty());
    EXPECT_EQ(std::string(first, 8), content.substr(0, 8));
    // Closing does not wait for the cancelled request.
    other.Close();
    gate.Close();
}

TEST_F(AsyncReadTest, ACallbackMayCloseItsOwnStream)
{
    struct SelfClosing {
        static void Done(int32_t result, Stream* stream, void* user)
        {
            // Runs while this very request is being served, so a Close that waited for it here
            // would never return. Recording comes second, so the test wakes only after Close is
            // done.
            stream->Close();
            Outcome::Record(result, stream, user);
        }
    };
    auto* stream = new FileStream("big.bin", FsFlag::Read);
    char buffer[16];
    Outcome outcome;
    stream->ReadASync(buffer, 16, 0, &SelfClosing::Done, &outcome);
    outcome.done.Wait();
    EXPECT_EQ(outcome.Results(), std::vector<int32_t>{16});
    // The latch opens while the callback is still running, so the stream may be deleted only after
    // this wait.
    EXPECT_TRUE(stream->WaitAsync(-1));
    EXPECT_FALSE(stream->IsOpened());
    delete stream;
}

TEST_F(AsyncReadTest, CloseWaitsForQueuedReads)
{
    // Buffers and outcomes are declared outside the inner block so that they outlive the stream.
    // The last read covers 7000 to 27000, well inside the file.
    std::vector<std::string> buffers(8, std::string(20000, '\0'));
    Outcome outcomes[8];
    {
        FileStream stream("big.bin", FsFlag::Read);
        for (int i = 0; i < 8; ++i) {
            stream.ReadASync(buffers[i].data(), 20000, static_cast<uint32_t>(i * 1000), &Outcome::Record, &outcomes[i]);
        }
    }  // the destructor closes, after the last callback
    for (int i = 0; i < 8; ++i) {
        // Read without waiting on any latch: the results must already be there once the destructor
        // has returned.
        EXPECT_EQ(outcomes[i].Results(), std::vector<int32_t>{20000});
        EXPECT_EQ(buffers[i], content.substr(static_cast<size_t>(i) * 1000, 20000));
    }
}

}  // namespace
}  // namespace zkf
