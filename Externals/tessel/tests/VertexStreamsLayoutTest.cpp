/*
 * Checks how a set of vertex streams is laid out in a buffer, filled from another set or from an
 * array of descriptions, and read to compute a bounding box. The tests build a set from an
 * attribute mask, assign streams to its entries and read offset, type, count and stride back from
 * them. Buffers come from createNullBuffer with a null first argument, so no driver or device is
 * needed. The fill calls answer with a stride or with a mask of the attributes they wrote, which
 * is compared with the entries.
 */
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SVertexStreamDescription.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

using BufferPtr = boost::intrusive_ptr<IBuffer>;
using StreamsPtr = boost::intrusive_ptr<CVertexStreams>;

constexpr u32 bit(u32 attribute)
{
    return 1u << attribute;
}

BufferPtr makeBuffer(u32 size, void* data = nullptr)
{
    return createNullBuffer(nullptr, SBufferDesc(EBT_VERTEX, EBU_STATIC, size, data));
}

TEST(VertexStreamsLayout, InterleavedStreams)
{
    StreamsPtr streams;
    ASSERT_TRUE(
        createVertexStreams(streams, bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_NORMAL) | bit(EVA_COLOR0)));
    BufferPtr buffer = makeBuffer(240);
    BufferPtr other = makeBuffer(16);
    // Gives Normal a stream outside the mask laid out below, so that the two calls can be told
    // apart: with true as the third argument it is kept, with false it is cleared.
    streams->getStream(EVA_NORMAL)->Buffer = other;

    struct Expect {
        u32 attribute;
        u32 offset;
        u16 type;
        u16 count;
    };
    // Entries follow their order in the set and not that of the mask: three floats end at 12, two
    // more at 20, and four colour bytes bring the stride to 24.
    const Expect laid[] = {
        {EVA_POSITION, 0, ECT_FLOAT, 3}, {EVA_TEXCOORD0, 12, ECT_FLOAT, 2}, {EVA_COLOR0, 20, ECT_UNSIGNED_BYTE, 4}};
    const u32 mask = bit(EVA_POSITION) | bit(EVA_COLOR0) | bit(EVA_TEXCOORD0);
    EXPECT_EQ(streams->setInterleavedStreams(buffer, mask, true, false), 24);
    // The kept normal stream lies in another buffer, between entries of this one.
    EXPECT_FALSE(streams->isSingleBuffer());
    EXPECT_EQ(streams->getStream(EVA_NORMAL)->Buffer, other);

    EXPECT_EQ(streams->setInterleavedStreams(buffer, mask, false, false), 24);
    EXPECT_TRUE(streams->isSingleBuffer());
    EXPECT_FALSE(streams->getStream(EVA_NORMAL)->hasStream());
    for (const Expect& e : laid) {
        SCOPED_TRACE(e.attribute);
        const SVertexStream* entry = streams->getStream(e.attribute);
        EXPECT_EQ(entry->Buffer, buffer);
        EXPECT_EQ(entry->Offset, e.offset);
        EXPECT_EQ(entry->ComponentType, e.type);
        EXPECT_EQ(entry->ComponentCount, e.count);
        EXPECT_EQ(entry->Stride, 24);
    }
    EXPECT_EQ(getDefaultComponentType(EVA_SKIN_INDICES), ECT_UNSIGNED_BYTE);
    EXPECT_EQ(getDefaultComponentCount(EVA_INSTANCE_ID), 1);
    EXPECT_EQ(getDefaultComponentCount(EVA_SKIN_WEIGHTS), 4);
    EXPECT_EQ(getDefaultComponentType(EVA_COUNT), ECT_NONE);
}

TEST(VertexStreamsLayout, StreamsFromAnotherSetAndFromDescriptions)
{
    StreamsPtr source;
    ASSERT_TRUE(createVertexStreams(source, bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_COLOR0)));
    BufferPtr a = makeBuffer(64);
    source->setInterleavedStreams(a, source->getAttributeMask(), false, false);

    StreamsPtr target;
    ASSERT_TRUE(createVertexStreams(target, bit(EVA_POSITION) | bit(EVA_NORMAL) | bit(EVA_COLOR0)));
    // TexCoord0 is not in the target; Normal is not in the source.
    const u32 asked = bit(EVA_POSITION) | bit(EVA_TEXCOORD0) | bit(EVA_NORMAL) | bit(EVA_COLOR0);
    // Only attributes present in both sets are copied, and the return value names them. The 100 is
    // added to the source offsets: Position 0 becomes 100 and Color0 20 becomes 120, while the
    // stride stays 24.
    EXPECT_EQ(target->setStreams(*source, asked, 100, false), bit(EVA_POSITION) | bit(EVA_COLOR0));
    EXPECT_EQ(target->getStream(EVA_POSITION)->Offset, 100u);
    EXPECT_EQ(target->getStream(EVA_COLOR0)->Offset, 120u);
    EXPECT_EQ(target->getStream(EVA_COLOR0)->Attribute, EVA_COLOR0);
    EXPECT_EQ(target->getStream(EVA_COLOR0)->Stride, 24);
    EXPECT_EQ(source->getStream(EVA_COLOR0)->Offset, 20u);
    EXPECT_EQ(target->setStreams(*source, bit(EVA_NORMAL), 0, false), 0u);

    // Descriptions run parallel to the entries: Position, Normal, Color0.
    BufferPtr b = makeBuffer(64);
    // Normal's description must be there although it is not asked for, because the array is read
    // by entry position. The 0x10000 lies above the low 16 bits and is dropped on the way into the
    // entry, so ECT_FLOAT comes back.
    const SVertexStreamDescription descriptions[] = {
        SVertexStreamDescription(b, 4, 0x10000 | ECT_FLOAT, 3, 16),
        SVertexStreamDescription(a, 0, ECT_FLOAT, 3, 12),
        SVertexStreamDescription(b, 16, ECT_UNSIGNED_BYTE, 4, 16),
    };
    EXPECT_EQ(target->setStreamsFromDescriptions(descriptions, bit(EVA_POSITION) | bit(EVA_COLOR0) | bit(EVA_TEXCOORD0),
                                                 false),
              bit(EVA_POSITION) | bit(EVA_COLOR0));
    const SVertexStream* position = target->getStream(EVA_POSITION);
    EXPECT_EQ(position->Buffer, b);
    EXPECT_EQ(position->Offset, 4u);
    EXPECT_EQ(position->ComponentType, ECT_FLOAT);
    EXPECT_EQ(position->Attribute, EVA_POSITION);
    EXPECT_FALSE(target->getStream(EVA_NORMAL)->hasStream());
    EXPECT_EQ(target->getStream(EVA_COLOR0)->Offset, 16u);
    EXPECT_TRUE(target->isSingleBuffer());

    const SVertexStreamDescription back(*target->getStream(EVA_COLOR0));
    EXPECT_EQ(back.Buffer, b);
    EXPECT_EQ(back.Offset, 16u);
    EXPECT_EQ(back.ComponentType, static_cast<u32>(ECT_UNSIGNED_BYTE));
    EXPECT_EQ(back.ComponentCount, 4);
    EXPECT_EQ(back.Stride, 16);
}

TEST(VertexStreamsLayout, BoundingBoxAppliesThePositionDecode)
{
    // Two vertices (0,0,0) and (1,1,1) behind a vertex of padding.
    f32* data = new f32[9]{9, 9, 9, 0, 0, 0, 1, 1, 1};
    BufferPtr buffer = makeBuffer(36, data);
    StreamsPtr streams;
    ASSERT_TRUE(createVertexStreams(streams, bit(EVA_POSITION)));
    streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);

    core::aabbox3df box;
    // The arguments are a first vertex and an end that is not included: 1 and 3 cover vertices 1
    // and 2 and leave out the padding at 0.
    streams->computeBoundingBox(1, 3, box);
    EXPECT_EQ(box.MinEdge, core::vector3df(0, 0, 0));
    EXPECT_EQ(box.MaxEdge, core::vector3df(1, 1, 1));

    // Positions decode as value times scale plus offset, so (1,1,1) becomes (3,2,2) and (0,0,0)
    // becomes (1,0,0). The flag set on the next line turns the decode on.
    streams->getScaleOffsets()[0] = {core::vector3df(2, 2, 2), core::vector3df(1, 0, 0)};
    streams->setFlags(static_cast<u16>(streams->getFlags() | CVertexStreams::EVSF_POSITION_SCALE_OFFSET));
    streams->computeBoundingBox(1, 3, box);
    EXPECT_EQ(box.MinEdge, core::vector3df(1, 0, 0));
    EXPECT_EQ(box.MaxEdge, core::vector3df(3, 2, 2));
    EXPECT_FALSE(buffer->isMapped());

    // Vertices past the buffer are not read.
    zktest::AssertRecorder asserts;
    // Four vertices of 12 bytes need 48, but the buffer has 36. The call raises one assertion and
    // resets the box, which still held (3,2,2) as its upper edge.
    streams->setFlags(0);
    streams->computeBoundingBox(0, 4, box);
    EXPECT_EQ(box.MaxEdge, core::vector3df(0, 0, 0));
    EXPECT_EQ(asserts.count, 1);
}

}  // namespace
}  // namespace tessel::video
