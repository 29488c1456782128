/*
 * Tests when an IBuffer must keep client data, a copy in main memory, because the driver can't map
 * buffers as the usage asks. CFeatureDriver supplies just the mapping features under test, and
 * CHostBuffer gives IBuffer a minimal backend that maps an array of its own. The tests go through
 * the points where the need is judged: the requirement query, setData with null, bind and
 * setUsage. They check the logged message as well as the resulting data. The last two tests cover
 * explicit flushing and nested mappings.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/video/CDirtyRangeSet.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

// A driver with nothing but the features a test gives it.
class CFeatureDriver final : public IVideoDriver {
public:
    // The features are independent, so a test can allow mapping for reading without mapping in
    // general. They can also be changed later with setFeature, which the null data test relies on.
    CFeatureDriver(bool canMap, bool canMapRead, bool explicitFlush = false) : IVideoDriver(0)
    {
        setFeature(EVDF_HW_MAP_BUFFER, canMap);
        setFeature(EVDF_HW_MAP_BUFFER_READ, canMapRead);
        setFeature(EVDF_HW_MAP_EXPLICIT_FLUSH, explicitFlush);
    }
    u32 getDriverType() const override { return 0; }
};

// Binds by setting the bound bit and maps host memory of its own.
class CHostBuffer final : public IBuffer {
public:
    CHostBuffer(IVideoDriver* driver, const SBufferDesc& desc) : IBuffer(driver, desc) {}
    ~CHostBuffer() override { unregisterFromGPUDebugger(); }

    boost::intrusive_ptr<IBuffer> clone(const SBufferDesc& desc) const override
    {
        return new CHostBuffer(getDriver(), desc);
    }

    // Separate from the client data and larger than the 16 bytes of the buffers made by
    // makeHostBuffer, so a mapping inside such a buffer stays within the array.
    u8 host[32] = {};

protected:
    void bindImpl(u32 /*bindFlags*/, u32 /*extra*/) override
    {
        // The tests need the bound state, since the messages for a bound buffer speak of lost host
        // content.
        setFlagBits(EBF_BOUND);
        clearFlagBits(EBF_DIRTY);
    }
    void unbindImpl(u32 /*a*/, u32 /*b*/) override {}
    void* mapImpl(u32 /*access*/, u32 offset, u32 /*size*/, u32 /*mapFlags*/) override { return host + offset; }
    void unmapImpl() override {}
    void flushMappedRangeImpl(u32 /*offset*/, u32 /*size*/) override {}
    void updateRangeImpl(u32 /*offset*/, u32 /*size*/, const void* /*data*/, u32 /*mode*/, u32 /*extra*/) override {}
    void addDirtyRangesImpl(const CDirtyRangeSet& /*ranges*/, u32 /*gap*/, u32 /*updateFlags*/) override {}
};

using BufferPtr = boost::intrusive_ptr<IBuffer>;

// With own true the buffer takes over the array, so callers pass a new array or null. With own
// false the array stays the caller's and must outlive its use by the buffer.
BufferPtr makeHostBuffer(IVideoDriver* driver, u8 usage, void* data, bool own = true, u8 hostCount = 1)
{
    return new CHostBuffer(driver, SBufferDesc(EBT_VERTEX, usage, 16, data, own, hostCount));
}

TEST(BufferClientData, RequirementReasons)
{
    struct Case {
        const char* name;
        u8 usage;
        bool canMap;
        bool canMapRead;
        u8 hostCount;
        u32 reason;
        const char* text;
    };
    const char* const readText = "driver does not support mapping buffers in read mode";
    const char* const writeText = "driver does not support mapping buffers";
    const char* const hostsText = "syncing multiple host buffers is currently only possible via client data";
    // The cases fix the order of the checks. Read is judged first, by the read feature alone, then
    // write, and the number of hosts last. With both read and write refused the reason is 8 and
    // not 16, and three hosts without mapping give 16 and not 32.
    const Case cases[] = {
        {"plain", EBU_STATIC, false, false, 1, 0, nullptr},
        {"read, no read mapping", EBU_STATIC | EBU_READ, true, false, 1, 8, readText},
        {"read, read mapping", EBU_STATIC | EBU_READ, false, true, 1, 0, nullptr},
        {"write, no mapping", EBU_DYNAMIC | EBU_WRITE, false, true, 1, 16, writeText},
        {"write, mapping", EBU_DYNAMIC | EBU_WRITE, true, false, 1, 0, nullptr},
        {"read-write goes by read first", EBU_STATIC | EBU_READ | EBU_WRITE, false, false, 1, 8, readText},
        {"all hosts, two hosts", EBU_STREAM | EBU_WRITE | EBU_WRITE_ALL_HOSTS, true, true, 2, 32, hostsText},
        {"all hosts, one host", EBU_STREAM | EBU_WRITE_ALL_HOSTS, true, true, 1, 0, nullptr},
        {"all hosts, no mapping", EBU_STREAM | EBU_WRITE | EBU_WRITE_ALL_HOSTS, false, true, 3, 16, writeText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFeatureDriver driver(c.canMap, c.canMapRead);
        BufferPtr buffer = makeHostBuffer(&driver, c.usage, new u8[16], true, c.hostCount);
        EXPECT_EQ(buffer->getClientDataRequirement(c.usage), c.reason);
        // Cases with reason 0 have no text, so it is not asked for.
        if (c.text != nullptr) {
            EXPECT_STREQ(IBuffer::getClientDataReasonText(c.reason), c.text);
        }
    }
}

TEST(BufferClientData, NullDataWhereTheUsageNeedsClientDataIsRefused)
{
    u8 borrowed[16] = {1, 2, 3};
    struct Case {
        const char* name;
        bool bound;
        // 0 none, 1 owned, 2 borrowed.
        int current;
        const char* tail;
    };
    const Case cases[] = {
        {"unbound, none", false, 0, "forced allocation of client data"},
        {"bound, none", true, 0, "new client data allocated but host content is lost"},
        {"owned", false, 1, "current data kept"},
        {"borrowed", true, 2, "created a copy of current client data for safety"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver can map while the buffer is bound, so that a bound
        // buffer may be left without client data.
        CFeatureDriver driver(true, true);
        u8* owned = c.current == 1 ? new u8[16] : nullptr;
        // The third kind passes the local array with own false, so the buffer starts out with data
        // that it must not free.
        void* initial = c.current == 1 ? owned : (c.current == 2 ? borrowed : nullptr);
        BufferPtr buffer = makeHostBuffer(&driver, EBU_STATIC | EBU_WRITE, initial, c.current != 2);
        if (c.bound) {
            buffer->bind(0, 0);
        }
        // Taking the feature away now turns a usage that was fine at creation into one that needs
        // client data, which makes the null in setData unacceptable.
        driver.setFeature(EVDF_HW_MAP_BUFFER, false);
        // Created after the buffer is set up and bound, so it records setData alone.
        tesseltest::RecordingLogger logger;
        buffer->setData(nullptr, true);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].level, ELL_ERROR);
        EXPECT_EQ(logger.messages[0].text, std::string("can not assign null client data to buffer with usage "
                                                       "Static (W) because driver does not support mapping "
                                                       "buffers; ") +
                                               c.tail);
        // Whatever the buffer had before, it ends up with client data that it owns.
        ASSERT_NE(buffer->getClientData(), nullptr);
        EXPECT_TRUE(buffer->ownsClientData());
        if (c.current == 1) {
            // Data that the buffer already owned is kept, not copied, so the address is the same.
            EXPECT_EQ(buffer->getClientData(), owned);
        }
        if (c.current == 2) {
            // Borrowed data is replaced by a copy: another address with the same 16 bytes.
            EXPECT_NE(buffer->getClientData(), borrowed);
            EXPECT_EQ(std::memcmp(buffer->getClientData(), borrowed, 16), 0);
        }
    }
}

TEST(BufferClientData, BindAndUsageChangesAllocateWhatTheUsageNeeds)
{
    CFeatureDriver driver(false, false);
    {
        BufferPtr buffer = makeHostBuffer(&driver, EBU_STATIC | EBU_WRITE, nullptr);
        tesseltest::RecordingLogger logger;
        // Creation with null data is accepted, and the missing client data is made up for at the
        // bind, with a warning.
        buffer->bind(0, 0);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
        EXPECT_EQ(logger.messages[0].text,
                  "binding buffer with usage Static (W) with no client data forced "
                  "reallocation of client data driver does not support mapping buffers");
        EXPECT_NE(buffer->getClientData(), nullptr);
        EXPECT_TRUE(buffer->ownsClientData());
    }
    struct Case {
        bool bound;
        const char* text;
    };
    const Case cases[] = {
        {false,
         "changing buffer usage from Static to Static (R) forced reallocation of client data because "
         "driver does not support mapping buffers in read mode"},
        {true,
         "changing buffer usage from Static to Static (R) forced reallocation of client data because "
         "driver does not support mapping buffers in read mode; host copy content is lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        BufferPtr buffer = makeHostBuffer(&driver, EBU_STATIC, nullptr);
        if (c.bound) {
            buffer->bind(0, 0);
        }
        tesseltest::RecordingLogger logger;
        // The result equals the one bit by which the new usage differs from the old. A bound
        // buffer goes through the same allocation, but its message adds that the host content is
        // lost.
        EXPECT_EQ(buffer->setUsage(EBU_STATIC | EBU_READ), EBU_READ);
        ASSERT_EQ(logger.messages.size(), 1u);
        EXPECT_EQ(logger.messages[0].text, c.text);
        EXPECT_NE(buffer->getClientData(), nullptr);
        EXPECT_EQ(buffer->getUsage(), EBU_STATIC | EBU_READ);
    }
    // A driver that maps for reading needs no client data for it.
    CFeatureDriver reader(true, true);
    BufferPtr buffer = makeHostBuffer(&reader, EBU_STATIC, nullptr);
    tesseltest::RecordingLogger logger;
    // Both the change of usage and the bind must stay silent here, because this driver can map for
    // reading and writing.
    buffer->setUsage(EBU_STATIC | EBU_READ | EBU_WRITE);
    buffer->bind(0, 0);
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(buffer->getClientData(), nullptr);
}

TEST(BufferClientData, ExplicitFlushOfADriverMappingNeedsTheFeature)
{
    for (bool feature : {false, true}) {
        SCOPED_TRACE(feature);
        CFeatureDriver driver(true, true, feature);
        BufferPtr buffer = makeHostBuffer(&driver, EBU_DYNAMIC, nullptr);
        buffer->bind(0, 0);
        // The mapping must succeed with and without the feature. Just the flag differs: without
        // the feature the request is dropped.
        ASSERT_NE(buffer->map(EBMA_WRITE, 0, 16, EBMF_EXPLICIT_FLUSH), nullptr);
        EXPECT_EQ((buffer->getFlags() & EBF_EXPLICIT_FLUSH) != 0, feature);
        buffer->unmap();
        // unmap must clear the flag, or it would carry over into the next mapping.
        EXPECT_EQ(buffer->getFlags() & EBF_EXPLICIT_FLUSH, 0);
    }
}

TEST(BufferClientData, NestedMapsOutsideTheMappingAreRefused)
{
    u8* data = new u8[32];
    BufferPtr buffer = createNullBuffer(nullptr, SBufferDesc(EBT_VERTEX, EBU_STATIC, 32, data));
    // This outer mapping covers the bytes from 8 up to, but not including, 16, and nested mappings
    // are measured against that range and not against the 32 bytes of the buffer.
    ASSERT_EQ(buffer->map(EBMA_READ, 8, 8, 0), data + 8);
    zktest::AssertRecorder asserts;
    // Three ways to fall outside: starting before byte 8, running past byte 16, and an empty range
    // that lies beyond the end.
    EXPECT_EQ(buffer->map(EBMA_READ, 4, 2, 0), nullptr);
    EXPECT_EQ(buffer->map(EBMA_READ, 16, 4, 0), nullptr);
    EXPECT_EQ(buffer->map(EBMA_READ, 24, 0, 0), nullptr);
    EXPECT_EQ(asserts.count, 3);
    // A refused mapping must not raise the depth, or the calls to unmap would no longer balance.
    EXPECT_EQ(buffer->getMapDepth(), 1u);
    // An empty range exactly at the end is still inside, and so is the last byte, 15.
    EXPECT_EQ(buffer->map(EBMA_READ, 16, 0, 0), data + 16);
    EXPECT_EQ(buffer->map(EBMA_READ, 15, 1, 0), data + 15);
    // One call for each of the three mappings that succeeded.
    buffer->unmap();
    buffer->unmap();
    buffer->unmap();
    EXPECT_FALSE(buffer->isMapped());
    // Still 3, so neither the accepted mappings nor the calls to unmap asserted.
    EXPECT_EQ(asserts.count, 3);
}

}  // namespace
}  // namespace tessel::video
