/*
 * Exercises a vertex processor, which lays out attributes in one interleaved buffer and attaches
 * that buffer to vertex streams, and then the per-window frame statistics. A stub driver supplies
 * null buffers, so no graphics device is needed, and it counts the requests to show which failures
 * happen before a buffer is asked for. The processor has to be prepared before it can bind;
 * afterwards other streams can share its buffer until they are detached. The statistics tests feed
 * in invented times and counters, so they do not depend on a clock.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SFrameStatistics.h"

namespace tessel::video {
namespace {

// Makes null buffers, or none when told to; can mark them as failing to bind.
class CProcessorDriver final : public IVideoDriver {
public:
    CProcessorDriver() : IVideoDriver(0) {}
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<IBuffer> createBuffer(const SBufferDesc& desc) override
    {
        // Counted before the outcome is decided, so refused requests are included as well.
        ++created;
        return makesBuffers ? createNullBuffer(this, desc) : nullptr;
    }
    bool makesBuffers = true;
    int created = 0;
};

// Bit n selects attribute n: bit 0 is the position and bit 1 the first texture coordinate.
constexpr u32 kPositionAndUv = 0x3;

// Describes three position floats and two texture floats, 12 + 8 = 20 bytes per vertex. The format
// has to be set before prepare(), which derives offsets and stride from it.
boost::intrusive_ptr<CVertexStreams> makeStreams()
{
    boost::intrusive_ptr<CVertexStreams> streams;
    createVertexStreams(streams, kPositionAndUv);
    streams->getStreams()[0].ComponentType = ECT_FLOAT;
    streams->getStreams()[0].ComponentCount = 3;
    streams->getStreams()[1].ComponentType = ECT_FLOAT;
    streams->getStreams()[1].ComponentCount = 2;
    return streams;
}

TEST(VertexProcessor, PrepareBindAndDetach)
{
    CProcessorDriver driver;
    boost::intrusive_ptr<CVertexProcessor> processor = new CVertexProcessor(&driver);
    boost::intrusive_ptr<CVertexStreams> streams = makeStreams();
    boost::intrusive_ptr<CVertexStreams> other = makeStreams();
    EXPECT_EQ(processor->bindTo(10, kPositionAndUv, other.get()), CVertexProcessor::EVPR_NO_BUFFER);

    // Stops the test on failure, since the lines below dereference the buffer.
    ASSERT_EQ(processor->prepare(100, kPositionAndUv, streams.get(), EBU_STATIC, 1, false),
              CVertexProcessor::EVPR_DONE);
    // This extra reference keeps the buffer alive, so its size can still be read after the detach.
    boost::intrusive_ptr<IBuffer> buffer = processor->getBuffer();
    ASSERT_TRUE(buffer);
    // 100 vertices of 20 bytes; the texture coordinates start at byte 12, behind the position.
    EXPECT_EQ(buffer->getSize(), 2000u);
    EXPECT_EQ(buffer->getClientData(), nullptr);
    EXPECT_EQ(streams->getStreams()[0].Offset, 0u);
    EXPECT_EQ(streams->getStreams()[1].Offset, 12u);
    EXPECT_EQ(streams->getStreams()[1].Stride, 20);
    EXPECT_EQ(streams->getStreams()[1].Buffer, buffer);
    EXPECT_EQ(processor->getVertexCapacity(), 100u);

    struct Case {
        u32 vertices;
        u32 mask;
        u32 result;
    };
    // Binding needs enough capacity and a suitable mask: 101 exceeds the 100 prepared, and
    // position alone is refused although the buffer contains it. The row that succeeds leaves the
    // second streams attached for the checks that follow.
    const Case cases[] = {
        {101, kPositionAndUv, CVertexProcessor::EVPR_DOES_NOT_FIT},
        {50, 0x1, CVertexProcessor::EVPR_DOES_NOT_FIT},
        {50, kPositionAndUv, CVertexProcessor::EVPR_DONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processor->bindTo(c.vertices, c.mask, other.get()), c.result) << c.vertices;
    }
    EXPECT_EQ(other->getStreams()[0].Buffer, buffer);
    EXPECT_EQ(other->getStreams()[0].Stride, 20);
    EXPECT_EQ(processor->getStride(), 20);

    processor->detachFrom(other.get(), kPositionAndUv);
    EXPECT_FALSE(other->getStreams()[0].hasStream());
    EXPECT_EQ(other->getStreams()[1].Stride, 0);
    // Detaching does more than clear the streams: it also empties the buffer itself.
    EXPECT_EQ(buffer->getSize(), 0u);

    processor->reset();
    EXPECT_FALSE(processor->getBuffer());
    EXPECT_EQ(processor->getVertexCapacity(), 0u);
    EXPECT_EQ(processor->getAttributeMask(), 0u);
}

TEST(VertexProcessor, FailuresKeepThePreviousState)
{
    CProcessorDriver driver;
    boost::intrusive_ptr<CVertexStreams> streams = makeStreams();
    CVertexProcessor processor(&driver);
    processor.grab();  // on the stack: never released to zero
    struct Case {
        const char* name;
        u32 vertices;
        u32 mask;
        u8 hostCount;
    };
    const Case cases[] = {{"no vertices", 0, kPositionAndUv, 1}, {"no mask", 10, 0, 1}, {"no host buffer", 10, 3, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(processor.prepare(c.vertices, c.mask, streams.get(), EBU_STATIC, c.hostCount, false),
                  CVertexProcessor::EVPR_FAILED)
            << c.name;
    }
    // The three rows were rejected on their arguments, before the driver was asked for a buffer.
    EXPECT_EQ(driver.created, 0);
    driver.makesBuffers = false;
    EXPECT_EQ(processor.prepare(10, kPositionAndUv, streams.get(), EBU_STATIC, 1, false),
              CVertexProcessor::EVPR_FAILED);
    EXPECT_EQ(processor.prepare(10, kPositionAndUv, nullptr, EBU_STATIC, 1, false), CVertexProcessor::EVPR_FAILED);

    // Usage None keeps client data, whatever the caller asks.
    driver.makesBuffers = true;
    // A host count of 0 failed with static usage above, but here it is accepted and raised to 1.
    EXPECT_EQ(processor.prepare(10, kPositionAndUv, streams.get(), EBU_NONE, 0, false), CVertexProcessor::EVPR_DONE);
    EXPECT_NE(processor.getBuffer()->getClientData(), nullptr);
    EXPECT_EQ(processor.getBuffer()->getHostBufferCount(), 1u);
}

TEST(FrameStatistics, RatesChangeOncePerWindow)
{
    SFrameStatistics statistics;
    EXPECT_EQ(statistics.FramesPerSecond, 60u);
    // The first counter is the one turned into a rate and a running total; the others serve the
    // masked sums at the end.
    const u32 counters[EFC_COUNT] = {100, 1, 2, 3, 4, 5};
    struct Step {
        u32 frames;
        u32 time;
        u32 endTime;
        u32 framesPerSecond;
        u32 countPerSecond;
    };
    // Each step samples `frames` frames at `time`, the last at `endTime`.
    const Step steps[] = {
        {1, 0, 1499, 60, 0},         // only accumulates
        {95, 1499, 1600, 60, 6000},  // 96 frames in 1,600 ms
        // 120 frames in 2,000 ms: single precision lands just above 60 (and
        // the count just above 6,000).
        {120, 1600, 3600, 61, 6001},
    };
    for (const Step& step : steps) {
        // Starts at 1 because the last frame of the step is sampled separately, at its end time.
        // The second step thus adds 94 + 1 frames to the one already waiting, and 96 frames in 1.6
        // s make 60 per second.
        for (u32 i = 1; i < step.frames; ++i) {
            statistics.sample(step.time, 7, counters);
        }
        statistics.sample(step.endTime, 7, counters);
        EXPECT_EQ(statistics.FramesPerSecond, step.framesPerSecond) << step.endTime;
        EXPECT_EQ(statistics.CountPerSecond, step.countPerSecond) << step.endTime;
    }
    EXPECT_EQ(statistics.SampleTime, 3600u);
    EXPECT_EQ(statistics.SampleValue, 7u);
    // 1 + 95 + 120 = 216 frames of 100 each; the total is not reset with the window.
    EXPECT_EQ(statistics.CountTotal, 21600u);
    EXPECT_EQ(statistics.FramesSinceSample, 0u);

    // The low word wraps: the difference is still 1,500 ms.
    statistics.SampleTime = 0xFFFFFF00u;
    // The time is 1244, and 1244 + 256 across the wrap gives 1500. That is exactly enough to close
    // a window, which the new sample value shows.
    statistics.sample(1500 - 0x100, 8, counters);
    EXPECT_EQ(statistics.SampleValue, 8u);

    struct Sum {
        u32 mask;
        u32 sum;
    };
    // Mask bit n picks counter n + 1, so 8 selects the value 4 and 0xF gives 1 + 2 + 3 + 4. Bit 4
    // adds nothing: 0x15 yields 1 + 3 = 4.
    const Sum sums[] = {{0, 0}, {1, 1}, {8, 4}, {0xF, 10}, {0x15, 4}};
    for (const Sum& s : sums) {
        EXPECT_EQ(statistics.sumLastFrame(s.mask), s.sum) << s.mask;
    }
}

TEST(FrameStatistics, QueryTypeNames)
{
    EXPECT_STREQ(getQueryTypeName(0), "Samples Passed");
    EXPECT_STREQ(getQueryTypeName(2), "Any Samples Passed Conservative");
    EXPECT_STREQ(getQueryTypeName(4), "Primitives-written");
    EXPECT_STREQ(getQueryTypeName(5), "Elapsed server time");
    // There are six names, so 6 is the first value out of range. The lookup answers with a
    // fallback text, while the raw table holds its closing null at that index.
    EXPECT_STREQ(getQueryTypeName(6), "unknown");
    EXPECT_STREQ(getQueryTypeName(255), "unknown");
    EXPECT_STREQ(getQueryTypeNames()[3], "Emitted vertex");
    EXPECT_EQ(getQueryTypeNames()[6], nullptr);
}

}  // namespace
}  // namespace tessel::video
