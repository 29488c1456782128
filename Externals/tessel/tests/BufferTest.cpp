/*
 * Checks the bookkeeping that IBuffer does around its protected Impl hooks: bind and dirty state,
 * nested mappings, usage changes and ownership of client data. Two kinds of buffer serve as
 * subjects. Null buffers show what happens when no graphics work is done, and recording buffers
 * turn hook calls into text lines. A test calls the public methods and compares the recorded
 * lines, so a missing, extra or reordered hook call fails it. Several tests clear the list between
 * steps, so the order of statements inside a test matters.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SScopedBufferMap.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

// A buffer whose graphics operations are recorded. It binds by setting the
// bound bit and clearing the dirty bit, and maps host memory of its own.
class CRecordingBuffer final : public IBuffer {
public:
    // The list is borrowed, not owned, so it must outlive the buffer. The tests declare it before
    // the buffer, which destroys it afterwards.
    CRecordingBuffer(const SBufferDesc& desc, std::vector<std::string>* calls) : IBuffer(nullptr, desc), m_calls(calls)
    {
    }

    // The copy writes to the same list as its source, so the calls of both would appear
    // interleaved.
    boost::intrusive_ptr<IBuffer> clone(const SBufferDesc& desc) const override
    {
        return new CRecordingBuffer(desc, m_calls);
    }

    // Backs the driver mappings. Offset plus size of a mapping must stay within these 64 bytes;
    // the largest mapping made here ends at byte 32.
    u8 host[64] = {};

protected:
    // The bound bit has to be set here: a null buffer that is bound still reports isBound() as
    // false, so the base class does not set it.
    void bindImpl(u32 bindFlags, u32 extra) override
    {
        record("bind " + std::to_string(bindFlags) + " " + std::to_string(extra));
        setFlagBits(EBF_BOUND);
        clearFlagBits(EBF_DIRTY);
    }
    // Changes no flags, unlike bindImpl. The tests still see the buffer unbound and dirty after a
    // release, so the base class does that part.
    void unbindImpl(u32 a, u32 b) override { record("unbind " + std::to_string(a) + " " + std::to_string(b)); }
    void* mapImpl(u32 access, u32 offset, u32 size, u32 /*mapFlags*/) override
    {
        // The numbers are written in decimal as access, offset and size, so a write mapping of
        // bytes 16 to 31 reads "map 1 16 16". The map flags are left out.
        record("map " + std::to_string(access) + " " + std::to_string(offset) + " " + std::to_string(size));
        return host + offset;
    }
    void unmapImpl() override { record("unmap"); }
    void flushMappedRangeImpl(u32 /*offset*/, u32 /*size*/) override { record("flush"); }
    // Only offset, size and mode are noted. A test can tell which range was handed on and how, but
    // not which bytes.
    void updateRangeImpl(u32 offset, u32 size, const void* /*data*/, u32 mode, u32 /*extra*/) override
    {
        record("update " + std::to_string(offset) + " " + std::to_string(size) + " " + std::to_string(mode));
    }
    void addDirtyRangesImpl(const CDirtyRangeSet& /*ranges*/, u32 /*gap*/, u32 /*updateFlags*/) override
    {
        record("add ranges");
    }

private:
    void record(const std::string& call) { m_calls->push_back(call); }

    std::vector<std::string>* m_calls;
};

using Calls = std::vector<std::string>;
using BufferPtr = boost::intrusive_ptr<IBuffer>;

// Leaves ownership at the description's default, under which the buffer frees the block. Data
// passed here must therefore come from new[] and must not be deleted by the test.
BufferPtr makeNullBuffer(u32 size, void* data, u8 usage = EBU_STATIC)
{
    return createNullBuffer(nullptr, SBufferDesc(EBT_VERTEX, usage, size, data));
}

// Returns the concrete type rather than BufferPtr, so that a test can compare mapped pointers with
// the host array.
boost::intrusive_ptr<CRecordingBuffer> makeRecordingBuffer(u32 size, void* data, Calls* calls, u8 usage = EBU_STATIC)
{
    return new CRecordingBuffer(SBufferDesc(EBT_VERTEX, usage, size, data), calls);
}

TEST(Buffer, NullBufferKeepsItsDescription)
{
    u8* data = new u8[16];
    // An arbitrary non-null address that is only compared. Anything that dereferenced the driver
    // during this test would crash.
    IVideoDriver* driver = reinterpret_cast<IVideoDriver*>(0x1000);
    // The last two arguments are the ownership flag and the host buffer count, read back below as
    // true and 2.
    BufferPtr buffer = createNullBuffer(driver, SBufferDesc(EBT_INDEX, EBU_DYNAMIC | EBU_WRITE, 16, data, true, 2));
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    EXPECT_EQ(buffer->getDriver(), driver);
    EXPECT_EQ(buffer->getType(), EBT_INDEX);
    EXPECT_EQ(buffer->getUsage(), EBU_DYNAMIC | EBU_WRITE);
    EXPECT_EQ(buffer->getSize(), 16u);
    EXPECT_EQ(buffer->getClientData(), data);
    EXPECT_TRUE(buffer->ownsClientData());
    EXPECT_EQ(buffer->getHostBufferCount(), 2u);
    EXPECT_FALSE(buffer->isBound());
    EXPECT_TRUE(buffer->isDirty());

    // The clone takes its driver from the source but its size and data from the new description,
    // so nothing of the 16-byte block is shared.
    BufferPtr copy = buffer->clone(SBufferDesc(EBT_VERTEX, EBU_STATIC, 8, nullptr));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, buffer);
    EXPECT_EQ(copy->getDriver(), driver);
    EXPECT_EQ(copy->getSize(), 8u);
    EXPECT_EQ(copy->getClientData(), nullptr);
}

// A count outside 1 to 3 is moved to the nearer limit with one warning, so 0 becomes 1 and 5
// becomes 3. The limits themselves pass silently.
TEST(Buffer, HostBufferCountIsClampedWithAWarning)
{
    struct Case {
        u8 requested;
        u32 kept;
        const char* warning;
    };
    const Case cases[] = {
        {0, 1, "buffer count 0 clamped between 1 and TESSEL_MAX_HOST_BUFFER_COUNT (= 3)"},
        {1, 1, nullptr},
        {2, 2, nullptr},
        {3, 3, nullptr},
        {5, 3, "buffer count 5 clamped between 1 and TESSEL_MAX_HOST_BUFFER_COUNT (= 3)"},
    };
    for (const Case& c : cases) {
        // Cast to int because a u8 would be printed as a character.
        SCOPED_TRACE(static_cast<int>(c.requested));
        // A new logger for each case starts with no messages. It is built before the description
        // and the buffer, so it catches a warning raised by either.
        tesseltest::RecordingLogger logger;
        const SBufferDesc desc(EBT_VERTEX, EBU_STATIC, 4, nullptr, true, c.requested);
        BufferPtr buffer = createNullBuffer(nullptr, desc);
        EXPECT_EQ(buffer->getHostBufferCount(), c.kept);
        if (c.warning == nullptr) {
            EXPECT_TRUE(logger.messages.empty());
            // Without a warning the list is empty, and messages[0] below would read past its end.
            continue;
        }
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, c.warning);
        EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
    }
}

// The value combines a base usage in the low bits with access bits from 8 upwards: 9 is 8 + 1, 20
// is 16 + 4, and 60 is 32 + 16 + 8 + 4. The value 5 yields an empty name, while 64 and 255 yield
// "unknown".
TEST(Buffer, UsageNames)
{
    EXPECT_STREQ(getBufferUsageName(0), "Static");
    EXPECT_STREQ(getBufferUsageName(9), "Dynamic (R)");
    EXPECT_STREQ(getBufferUsageName(20), "None (W)");
    EXPECT_STREQ(getBufferUsageName(60), "None (R,W,W+)");
    EXPECT_STREQ(getBufferUsageName(5), "");
    EXPECT_STREQ(getBufferUsageName(255), "unknown");
    EXPECT_STREQ(getBufferUsageName(64), "unknown");
}

TEST(Buffer, NullBufferMapsItsClientDataOrNothing)
{
    u8* data = new u8[32];
    BufferPtr withData = makeNullBuffer(32, data);
    withData->bind(0, 0);
    // Binding leaves a null buffer unbound, yet the mapping below works because it is served from
    // client data.
    EXPECT_FALSE(withData->isBound());
    EXPECT_EQ(withData->map(EBMA_WRITE, 8, 8, 0), data + 8);
    // A nested map returns its offset inside the outer mapping, whatever
    // access it asks for; a range reaching past the outer mapping is refused.
    {
        zktest::AssertRecorder asserts;
        // The outer mapping covers bytes 8 to 15. Offset 12 with size 100 or 5 ends beyond byte
        // 16, while size 4 ends exactly there and is accepted further down.
        EXPECT_EQ(withData->map(EBMA_READ, 12, 100, 0), nullptr);
        EXPECT_EQ(withData->map(EBMA_READ, 12, 5, 0), nullptr);
        EXPECT_EQ(asserts.Count(), 2);
    }
    EXPECT_EQ(withData->map(EBMA_READ, 12, 4, 0), data + 12);
    EXPECT_EQ(withData->getMapDepth(), 2u);
    // The outermost mapping decides the access; the nested read did not replace it.
    EXPECT_EQ(withData->getMapAccess(), static_cast<u32>(EBMA_WRITE));
    // Two unmaps are enough, because the refused requests did not raise the depth.
    withData->unmap();
    EXPECT_TRUE(withData->isMapped());
    withData->unmap();
    EXPECT_FALSE(withData->isMapped());
    EXPECT_EQ(withData->getMapDepth(), 0u);
    EXPECT_EQ(withData->getMapOffset(), 0u);
    EXPECT_EQ(withData->getMapSize(), 0u);

    BufferPtr empty = makeNullBuffer(32, nullptr);
    empty->bind(0, 0);
    // With neither client data nor a driver mapping the result is null and the depth stays 0, so
    // the caller owes no unmap.
    EXPECT_EQ(empty->map(EBMA_READ, 0, 32, 0), nullptr);
    EXPECT_FALSE(empty->isMapped());
}

TEST(Buffer, MisusedMappingsAreReportedAndRefused)
{
    zktest::AssertRecorder asserts;
    u8* data = new u8[16];
    BufferPtr buffer = makeNullBuffer(16, data);
    // The end would be 8 + 9 = 17, one byte past the buffer. The next request starts past the end
    // and is refused although its size is 0.
    EXPECT_EQ(buffer->map(EBMA_READ, 8, 9, 0), nullptr);
    EXPECT_EQ(buffer->map(EBMA_READ, 17, 0, 0), nullptr);
    // In 32 bits this sum wraps to 0x10, which is 16 and would pass a plain test of offset plus
    // size. The range check has to allow for the overflow.
    EXPECT_EQ(buffer->map(EBMA_READ, 0xFFFFFFF0u, 0x20, 0), nullptr);
    EXPECT_EQ(asserts.count, 3);
    EXPECT_EQ(buffer->map(EBMA_READ, 0, 16, 0), data);
    // The mapping above is the first, so these thirty bring the depth to 31, the deepest that is
    // accepted.
    for (int i = 1; i < 31; ++i) {
        EXPECT_NE(buffer->map(EBMA_READ, 0, 16, 0), nullptr);
    }
    EXPECT_EQ(buffer->getMapDepth(), 31u);
    // The 32nd mapping is refused and reported, and it leaves depth and access as they were.
    EXPECT_EQ(buffer->map(EBMA_READ, 0, 16, 0), nullptr);
    EXPECT_EQ(buffer->getMapDepth(), 31u);
    EXPECT_EQ(buffer->getMapAccess(), static_cast<u32>(EBMA_READ));
    for (int i = 0; i < 31; ++i) {
        buffer->unmap();
    }
    EXPECT_FALSE(buffer->isMapped());
    // The 31 matching unmaps add no report; the fourth one came from the mapping that was too
    // deep.
    EXPECT_EQ(asserts.count, 4);
    buffer->unmap();
    EXPECT_EQ(asserts.count, 5);
}

// The update is sent once, at the last unmap, and only if the buffer is bound and the outer
// mapping allowed writing. In the expected lines the third number of an update is the mode, which
// follows the map flags: 0 for none, 16 for upload and 256 for recording.
TEST(Buffer, LastUnmapOfAWrittenClientDataMappingHandsTheRangeOn)
{
    struct Case {
        const char* name;
        bool bind;
        u32 access;
        u32 mapFlags;
        Calls expected;
    };
    const Case cases[] = {
        {"write, bound", true, EBMA_WRITE, 0, {"bind 0 0", "update 4 8 0"}},
        {"read-write, upload", true, EBMA_READ_WRITE, EBMF_UPLOAD_AT_UNMAP, {"bind 0 0", "update 4 8 16"}},
        {"write, record", true, EBMA_WRITE, EBMF_RECORD_RANGE, {"bind 0 0", "update 4 8 256"}},
        {"read, bound", true, EBMA_READ, EBMF_UPLOAD_AT_UNMAP, {"bind 0 0"}},
        {"write, unbound", false, EBMA_WRITE, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        u8* data = new u8[16];
        BufferPtr buffer = makeRecordingBuffer(16, data, &calls, EBU_DYNAMIC);
        if (c.bind) {
            buffer->bind(0, 0);
        }
        ASSERT_EQ(buffer->map(c.access, 4, 8, c.mapFlags), data + 4);
        // The nested range 6, 2 must not show up in the update, which covers the outer range 4, 8.
        // In the read case this nested write causes no update either.
        ASSERT_EQ(buffer->map(EBMA_WRITE, 6, 2, 0), data + 6);
        buffer->unmap();
        buffer->unmap();
        EXPECT_EQ(calls, c.expected);
        // The flags belong to one mapping. If they survived the last unmap, they would affect the
        // next one.
        EXPECT_EQ(buffer->getFlags() & (EBF_UPLOAD_AT_UNMAP | EBF_RECORD_RANGE | EBF_EXPLICIT_FLUSH), 0);
    }
}

TEST(Buffer, WithoutClientDataTheDriverMapsOncePerNest)
{
    Calls calls;
    boost::intrusive_ptr<CRecordingBuffer> buffer = makeRecordingBuffer(32, nullptr, &calls);
    // Not bound yet, so the driver hook is not reached: the list below begins with the bind.
    EXPECT_EQ(buffer->map(EBMA_READ, 0, 32, 0), nullptr);
    buffer->bind(0, 0);
    ASSERT_EQ(buffer->map(EBMA_WRITE, 16, 16, 0), buffer->host + 16);
    EXPECT_TRUE((buffer->getFlags() & EBF_DRIVER_MAPPING) != 0);
    // Offset 20 is counted from the start of the buffer, not of the mapping: it lies 4 bytes into
    // the outer range, and no second driver map is recorded.
    EXPECT_EQ(buffer->map(EBMA_WRITE, 20, 4, 0), buffer->host + 20);
    buffer->unmap();
    buffer->unmap();
    EXPECT_EQ(calls, (Calls{"bind 0 0", "map 1 16 16", "unmap"}));
    EXPECT_EQ(buffer->getFlags() & EBF_DRIVER_MAPPING, 0);
}

TEST(Buffer, BindUnbindResetAndUsage)
{
    Calls calls;
    BufferPtr buffer = makeRecordingBuffer(16, new u8[16], &calls);
    buffer->bind(1, 2);
    buffer->bind(1, 2);  // bound and clean: nothing to do
    EXPECT_EQ(calls, (Calls{"bind 1 2"}));
    // Marks the buffer dirty with no extra flags. Being bound is then not enough to skip the next
    // bind.
    buffer->setDirty(0);
    EXPECT_TRUE(buffer->isDirty());
    buffer->bind(1, 2);
    EXPECT_EQ(calls.size(), 2u);

    calls.clear();
    // Same size: only the client data changes.
    EXPECT_FALSE(buffer->reset(16, new u8[16], true));
    EXPECT_TRUE(buffer->isBound());
    // Leaves the buffer bound and clean before the resize. Whatever this records is dropped by the
    // clear below.
    buffer->bind(0, 0);
    calls.clear();
    // A new size makes the existing host buffer unusable, so it is released at once and the result
    // is true.
    EXPECT_TRUE(buffer->reset(32, new u8[32], true));
    EXPECT_EQ(calls, (Calls{"unbind 6 0"}));
    EXPECT_FALSE(buffer->isBound());
    EXPECT_TRUE(buffer->isDirty());
    EXPECT_EQ(buffer->getSize(), 32u);

    buffer->bind(0, 0);
    calls.clear();
    // Changing only the access bits keeps the host buffers.
    EXPECT_EQ(buffer->setUsage(EBU_STATIC | EBU_READ | EBU_WRITE), EBU_READ | EBU_WRITE);
    EXPECT_TRUE(calls.empty());
    // Going from static to dynamic changes the base usage, which releases the host buffers. In
    // both calls the result equals the access bits of the new usage.
    EXPECT_EQ(buffer->setUsage(EBU_DYNAMIC | EBU_WRITE), EBU_WRITE);
    EXPECT_EQ(calls, (Calls{"unbind 6 0"}));
    EXPECT_EQ(buffer->getUsage(), EBU_DYNAMIC | EBU_WRITE);

    calls.clear();
    buffer->bind(0, 0);
    buffer->unbind(3, 4);
    buffer->unbind(3, 4);  // not bound any more: nothing to release
    EXPECT_EQ(calls, (Calls{"bind 0 0", "unbind 3 4"}));
    EXPECT_TRUE(buffer->isDirty());
}

TEST(Buffer, UsageNoneIsNeverDirtiedNorBound)
{
    Calls calls;
    BufferPtr buffer = makeRecordingBuffer(16, new u8[16], &calls, EBU_NONE);
    EXPECT_FALSE(buffer->isDirty());
    // Even a request with an explicit flag is ignored, and a buffer that is not dirty has nothing
    // to bind.
    buffer->setDirty(EBF_DIRTY_RANGES);
    EXPECT_FALSE(buffer->isDirty());
    buffer->bind(0, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(buffer->isBound());
}

TEST(Buffer, ClientDataOwnership)
{
    // Lives on the stack, so freeing it would be an error. It is declared before the buffer and
    // therefore outlives it.
    u8 borrowed[16] = {};
    BufferPtr buffer = makeNullBuffer(16, new u8[16]);
    // The owned block is freed; a borrowed one is never freed (the sanitizer
    // builds catch either mistake).
    buffer->setData(borrowed, false);
    EXPECT_EQ(buffer->getClientData(), borrowed);
    EXPECT_FALSE(buffer->ownsClientData());
    buffer->setData(nullptr, false);
    EXPECT_EQ(buffer->getClientData(), nullptr);
    // Null data counts as owned even though false was passed.
    EXPECT_TRUE(buffer->ownsClientData());
    buffer->setData(new u8[16], true);
    EXPECT_TRUE(buffer->ownsClientData());
}

TEST(Buffer, NullingTheDataOfABoundDirtyBufferWarns)
{
    Calls calls;
    BufferPtr buffer = makeRecordingBuffer(16, new u8[16], &calls);
    buffer->bind(0, 0);
    // The warning needs both states: bound from the line above and dirty from this one.
    buffer->setDirty(0);
    // Created only now, so that the list holds nothing but what setData logs.
    tesseltest::RecordingLogger logger;
    buffer->setData(nullptr, true);
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].text,
              "setting data of buffer to NULL but buffer is bound and dirty; did you forget to bind?");
    EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
}

TEST(Buffer, ScopedMapHoldsAReferenceAndUnmapsOnce)
{
    u8* data = new u8[8];
    BufferPtr buffer = makeNullBuffer(8, data);
    {
        SScopedBufferMap scoped(buffer, EBMA_READ, 2, 4);
        EXPECT_EQ(scoped.getData(), data + 2);
        // One reference is the test's own and the other belongs to the scoped map, which keeps the
        // buffer alive while it is mapped.
        EXPECT_EQ(buffer->getReferenceCount(), 2);
        EXPECT_EQ(buffer->getMapDepth(), 1u);
    }
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    EXPECT_FALSE(buffer->isMapped());

    BufferPtr empty = makeNullBuffer(8, nullptr);
    {
        // Nothing mapped, so nothing to unmap (which would be reported).
        zktest::AssertRecorder asserts;
        {
            SScopedBufferMap scoped(empty, EBMA_READ, 0, 8);
            EXPECT_EQ(scoped.getData(), nullptr);
        }
        // Read after the inner scope has closed, because an unwanted unmap would come from the
        // destructor.
        EXPECT_EQ(asserts.count, 0);
    }
}

}  // namespace
}  // namespace tessel::video
