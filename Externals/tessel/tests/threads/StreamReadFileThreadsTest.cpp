/*
 * Tests asynchronous reads on a file made by createReadFile, using a 40000-byte pattern file that
 * the fixture writes before each test. Every request carries a slot as its user value, so the
 * callback can store the outcome in that request's own record. The test thread issues reads,
 * blocks until the expected number of callbacks has run, and only then looks at records and
 * buffers. The cases cover full, short and positioned reads, a window over the file, and clones
 * used from several threads.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileTestFolder.h"
#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CStreamReadFile.h"

namespace tessel::io {
namespace {

using boost::intrusive_ptr;

// Counts completions reported on the file-reading thread; the test thread
// waits until the expected number has arrived.
class Completions {
public:
    struct Record {
        s32 bytesRead;
        bool failed;
        // Not owned; the tests only compare this pointer for identity.
        IReadFile* file;
        bool onOtherThread;
    };

    // The user value of one request: where its completion is recorded.
    struct Slot {
        Completions* owner;
        size_t index;
    };

    // Both vectors get their final size here, so the slot addresses handed out by user() stay
    // valid. The object must outlive its requests, because each slot points back to it.
    explicit Completions(size_t count) : m_records(count), m_slots(count), m_caller(std::this_thread::get_id())
    {
        for (size_t i = 0; i < count; ++i) {
            m_slots[i] = Slot{this, i};
        }
    }

    void* user(size_t index) { return &m_slots[index]; }

    static void callback(s32 bytesRead, bool failed, IReadFile* file, void* userData)
    {
        Slot* slot = static_cast<Slot*>(userData);
        Completions& self = *slot->owner;
        std::lock_guard<std::mutex> lock(self.m_mutex);
        self.m_records[slot->index] = Record{bytesRead, failed, file, std::this_thread::get_id() != self.m_caller};
        ++self.m_done;
        // Notifying under the lock keeps the waiter from returning, and this object from being
        // destroyed, before notify_all has finished.
        self.m_changed.notify_all();
    }

    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers completions that arrived before the wait began, as well as spurious
        // wake-ups.
        m_changed.wait(lock, [this] { return m_done == m_records.size(); });
    }

    // Takes no lock, so call it only after waitForAll, when no callback writes records any more.
    const Record& operator[](size_t index) const { return m_records[index]; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_done = 0;
    std::vector<Record> m_records;
    std::vector<Slot> m_slots;
    std::thread::id m_caller;
};

constexpr size_t kFileSize = 40000;

class StreamReadFileThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { folder.write("big.bin", tesseltest::patternBytes(kFileSize)); }

    tesseltest::FileTestFolder folder;
    const std::string expected = tesseltest::patternBytes(kFileSize);
};

TEST_F(StreamReadFileThreadsTest, CompletesOnTheReadingThreadAndReportsShortReads)
{
    intrusive_ptr<IReadFile> file = createReadFile("big.bin");
    ASSERT_TRUE(file);
    std::string whole(kFileSize, '\0');
    std::string tail(100, '\0');
    std::string atPosition(10, '\0');
    Completions completions(3);
    ASSERT_TRUE(file->readAsync(whole.data(), kFileSize, 0, &Completions::callback, completions.user(0)));
    // 50 bytes are left at this offset: the read is short, so it failed.
    ASSERT_TRUE(file->readAsync(tail.data(), 100, kFileSize - 50, &Completions::callback, completions.user(1)));
    // The next read passes no offset and starts at this position, so it must deliver bytes 1000 to
    // 1009.
    ASSERT_TRUE(file->seek(1000));
    ASSERT_TRUE(file->readAsync(atPosition.data(), 10, &Completions::callback, completions.user(2)));
    completions.waitForAll();

    EXPECT_EQ(completions[0].bytesRead, static_cast<s32>(kFileSize));
    EXPECT_FALSE(completions[0].failed);
    EXPECT_EQ(completions[0].file, file.get());
    EXPECT_TRUE(completions[0].onOtherThread);
    EXPECT_EQ(whole, expected);

    EXPECT_TRUE(completions[1].failed);
    EXPECT_EQ(tail.substr(0, 50), expected.substr(kFileSize - 50));

    EXPECT_FALSE(completions[2].failed);
    EXPECT_EQ(atPosition, expected.substr(1000, 10));
}

TEST_F(StreamReadFileThreadsTest, WindowOverAStreamReportsTheStream)
{
    intrusive_ptr<IReadFile> file = createReadFile("big.bin");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->seek(500));
    intrusive_ptr<IReadFile> window = createLimitReadFile("part", file, 64);
    const IReadFile* underlying = static_cast<CLimitReadFile*>(window.get())->getUnderlyingFile();
    std::string buffer(100, '\0');
    Completions completions(1);
    // The window starts at the file's position, 500, and spans 64 bytes. Offset 4 is therefore
    // byte 504 of the file, with 60 of the 100 requested bytes left. Unlike the short read on the
    // stream itself, this one must not be reported as failed.
    ASSERT_TRUE(window->readAsync(buffer.data(), 100, 4, &Completions::callback, completions.user(0)));
    completions.waitForAll();
    EXPECT_EQ(completions[0].bytesRead, 60);
    EXPECT_FALSE(completions[0].failed);
    EXPECT_EQ(completions[0].file, underlying);
    EXPECT_EQ(buffer.substr(0, 60), expected.substr(504, 60));
}

TEST_F(StreamReadFileThreadsTest, RequestsFromManyThreadsShareThePool)
{
    constexpr size_t kThreads = 4;
    constexpr size_t kRequests = 64;
    constexpr u32 kPiece = 600;
    intrusive_ptr<IReadFile> original = createReadFile("big.bin");
    ASSERT_TRUE(original);
    std::vector<intrusive_ptr<IReadFile>> files;
    for (size_t t = 0; t < kThreads; ++t) {
        files.push_back(original->clone(false));
        ASSERT_TRUE(files.back());
    }
    // Sized before any thread starts, so the data pointers given to pending reads do not move.
    std::vector<std::string> buffers(kThreads * kRequests, std::string(kPiece, '\0'));
    Completions completions(kThreads * kRequests);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t r = 0; r < kRequests; ++r) {
                const size_t index = t * kRequests + r;
                // The modulus keeps each piece inside the file: index 66 gives 39600 % 39400 =
                // 200.
                const s32 offset = static_cast<s32>(index * kPiece % (kFileSize - kPiece));
                files[t]->readAsync(buffers[index].data(), kPiece, offset, &Completions::callback,
                                    completions.user(index));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Joining only proves that the requests were issued; their reads may still be running.
    completions.waitForAll();
    for (size_t index = 0; index < kThreads * kRequests; ++index) {
        const size_t offset = index * kPiece % (kFileSize - kPiece);
        EXPECT_FALSE(completions[index].failed) << index;
        EXPECT_EQ(buffers[index], expected.substr(offset, kPiece)) << index;
    }
}

}  // namespace
}  // namespace tessel::io
