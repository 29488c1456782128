/*
 * Checks the life of a set of vertex streams: which entries a mask yields, how they are searched,
 * which flags they imply, and how references to buffers are taken and released. A set is created
 * from a mask, filled through setStream or by writing an entry's Buffer, and then has its flags
 * refreshed where needed. Reference counts are the main evidence of ownership, so local pointers
 * and temporaries in a test count too. The last tests turn to mapped streams, index streams and
 * mesh buffers, which hold such buffers in turn.
 */
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SMappedVertexStream.h"
#include "tessel/video/SVertexStream.h"
#include "zktest/AssertRecorder.h"

namespace tessel::video {
namespace {

using BufferPtr = boost::intrusive_ptr<IBuffer>;
using StreamsPtr = boost::intrusive_ptr<CVertexStreams>;

// The bytes are left uninitialised, since the tests look at the pointer and never at the contents.
// Without data the buffer has no client memory, which the client data flag depends on.
BufferPtr makeBuffer(u32 size = 64, bool withData = false)
{
    return createNullBuffer(nullptr, SBufferDesc(EBT_VERTEX, EBU_STATIC, size, withData ? new u8[size] : nullptr));
}

std::vector<u16> attributesOf(const CVertexStreams& streams)
{
    std::vector<u16> attributes;
    for (const SVertexStream* entry = streams.getStreams(); entry != streams.getStreamsEnd(); ++entry) {
        attributes.push_back(entry->Attribute);
    }
    return attributes;
}

TEST(VertexStreams, LayoutFromAMask)
{
    struct Case {
        const char* name;
        u32 mask;
        u32 texCoordSets;
        std::vector<u16> attributes;
    };
    // Position is put first even when the mask leaves it out, as in the first row. In the third
    // row bits 5 and 9 are two texture coordinate sets, which become sets 0 and 1.
    const Case cases[] = {
        {"position and colour", 1u << EVA_COLOR0, 0, {EVA_POSITION, EVA_COLOR0}},
        // Texture coordinate sets are renumbered from 0.
        {"only texcoord 3", 1u << (EVA_TEXCOORD0 + 3), 1, {EVA_POSITION, EVA_TEXCOORD0}},
        {"two sets and a normal",
         (1u << 5) | (1u << 9) | (1u << EVA_NORMAL),
         2,
         {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD0 + 1, EVA_NORMAL}},
        {"bits 30 and 31 dropped", 0xC0000000u | (1u << EVA_INSTANCE_ID), 0, {EVA_POSITION, EVA_INSTANCE_ID}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamsPtr streams;
        ASSERT_TRUE(createVertexStreams(streams, c.mask));
        ASSERT_TRUE(streams);
        EXPECT_EQ(streams->getReferenceCount(), 1);
        EXPECT_EQ(streams->getTexCoordSetCount(), c.texCoordSets);
        EXPECT_EQ(streams->getStreamCount(), c.attributes.size());
        EXPECT_EQ(attributesOf(*streams), c.attributes);
        EXPECT_EQ(streams->getVertexCount(), 0u);
        EXPECT_EQ(streams->getFlags(), CVertexStreams::EVSF_SINGLE_BUFFER | CVertexStreams::EVSF_CLIENT_DATA);
        for (const SVertexStream* entry = streams->getStreams(); entry != streams->getStreamsEnd(); ++entry) {
            EXPECT_FALSE(entry->hasStream());
            EXPECT_EQ(entry->ComponentType, ECT_NONE);
        }
        // There is one scale and offset pair more than there are texture coordinate sets, hence
        // the inclusive bound: with two sets, slots 0, 1 and 2 are read.
        for (u32 i = 0; i <= c.texCoordSets; ++i) {
            EXPECT_EQ(streams->getScaleOffsets()[i].Scale, core::vector3df(0.0f, 0.0f, 0.0f));
        }
    }
}

TEST(VertexStreams, CountsThatDoNotFitTheMaskAreRefused)
{
    zktest::AssertRecorder asserts;
    StreamsPtr streams;
    // The pointer starts with a valid set, so the null seen after the first refusal shows that a
    // failed creation also drops what the pointer held.
    ASSERT_TRUE(createVertexStreams(streams, 1u));
    EXPECT_FALSE(createVertexStreams(streams, 0, 0x3u, 1, 3, nullptr, nullptr));
    EXPECT_FALSE(streams);
    EXPECT_FALSE(createVertexStreams(streams, 0, 0x1u, 15, 1, nullptr, nullptr));
    EXPECT_FALSE(createVertexStreams(streams, 15, 0x1u));
    EXPECT_EQ(asserts.count, 3);
}

TEST(VertexStreams, GetStreamWalksSortedEntries)
{
    StreamsPtr streams;
    ASSERT_TRUE(createVertexStreams(streams, (1u << EVA_TEXCOORD0) | (1u << EVA_NORMAL) | (1u << EVA_COLOR0)));
    SVertexStream* entries = streams->getStreams();
    // The entries are Position, TexCoord0, Normal and Color0, at 0 to 3. The optional second
    // argument is where the walk starts. A miss yields the end pointer and not null, so a caller
    // has to compare with getStreamsEnd before using the result.
    EXPECT_EQ(streams->getStream(EVA_NORMAL), entries + 2);
    EXPECT_EQ(streams->getStream(EVA_COLOR0, entries + 2), entries + 3);
    EXPECT_EQ(streams->getStream(EVA_TANGENT0), streams->getStreamsEnd());
    // Resuming past the entry does not find it.
    EXPECT_EQ(streams->getStream(EVA_TEXCOORD0, entries + 2), streams->getStreamsEnd());
}

TEST(VertexStreams, SingleBufferFlag)
{
    const BufferPtr a = makeBuffer();
    const BufferPtr b = makeBuffer();
    struct Case {
        const char* name;
        std::vector<BufferPtr> buffers;
        bool notSingle;
        bool single;
    };
    // The flag does not prove that the entries share a buffer: in the first row the empty entry
    // between A and B hides the difference, while an empty entry in front, as in the fourth row,
    // does not. Passing true turns the flag off whatever the buffers are.
    const Case cases[] = {
        {"A, none, B", {a, nullptr, b}, false, true},
        {"A, B", {a, b, nullptr}, false, false},
        {"A, A, A", {a, a, a}, false, true},
        {"none, A, B", {nullptr, a, b}, false, false},
        {"no buffers", {nullptr, nullptr, nullptr}, false, true},
        {"A, A forced", {a, a, a}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamsPtr streams;
        ASSERT_TRUE(createVertexStreams(streams, (1u << EVA_NORMAL) | (1u << EVA_COLOR0)));
        ASSERT_EQ(streams->getStreamCount(), c.buffers.size());
        for (u32 i = 0; i < c.buffers.size(); ++i) {
            // Writing Buffer directly bypasses the flag, so updateSingleBufferFlag has to follow;
            // setStream refreshes it by itself.
            streams->getStreams()[i].Buffer = c.buffers[i];
        }
        streams->updateSingleBufferFlag(!c.single);  // start from the opposite
        streams->updateSingleBufferFlag(c.notSingle);
        EXPECT_EQ(streams->isSingleBuffer(), c.single);
    }
}

TEST(VertexStreams, SetStreamCopiesIntoTheSlotAndKeepsItsAttribute)
{
    const BufferPtr a = makeBuffer();
    const BufferPtr b = makeBuffer();
    StreamsPtr streams;
    ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_COLOR0));
    streams->setVertexCount(12);
    EXPECT_EQ(streams->getVertexCount(), 12u);

    SVertexStream position(a, 0, ECT_FLOAT, 3, 16);
    // One reference is the local pointer and one is the stream value on the stack; the slot adds
    // the third when setStream copies it.
    EXPECT_EQ(a->getReferenceCount(), 2);
    ASSERT_TRUE(streams->setStream(0, position, false));
    EXPECT_EQ(a->getReferenceCount(), 3);
    ASSERT_TRUE(streams->setStream(1, SVertexStream(b, 12, ECT_UNSIGNED_BYTE, 4, 16), false));
    const SVertexStream& color = streams->getStreams()[1];
    // The temporary was built without naming an attribute. The slot keeps Color0, because
    // getStream relies on entries staying sorted by attribute.
    EXPECT_EQ(color.Attribute, EVA_COLOR0);
    EXPECT_EQ(color.Buffer, b);
    EXPECT_EQ(color.Offset, 12u);
    EXPECT_EQ(color.ComponentType, ECT_UNSIGNED_BYTE);
    EXPECT_EQ(color.ComponentCount, 4u);
    EXPECT_EQ(color.Stride, 16u);
    EXPECT_FALSE(streams->isSingleBuffer());
    ASSERT_TRUE(streams->setStream(1, SVertexStream(a, 12, ECT_UNSIGNED_BYTE, 4, 16), false));
    EXPECT_TRUE(streams->isSingleBuffer());
    EXPECT_EQ(b->getReferenceCount(), 1);

    zktest::AssertRecorder asserts;
    EXPECT_FALSE(streams->setStream(2, position, false));
    EXPECT_EQ(asserts.count, 1);
}

TEST(VertexStreams, BufferReferencesAreReleasedWithTheSet)
{
    const BufferPtr a = makeBuffer();
    StreamsPtr streams;
    ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_NORMAL));
    streams->setStream(0, SVertexStream(a, 0, ECT_FLOAT, 3, 24), false);
    streams->setStream(1, SVertexStream(a, 12, ECT_FLOAT, 3, 24), false);
    EXPECT_EQ(a->getReferenceCount(), 3);

    StreamsPtr copy = streams->clone();
    ASSERT_TRUE(copy);
    // The clone shares the buffers and takes its own reference for each of its two entries, 3 + 2
    // = 5; destroying either set gives back two.
    EXPECT_EQ(a->getReferenceCount(), 5);
    EXPECT_EQ(attributesOf(*copy), attributesOf(*streams));
    EXPECT_EQ(copy->getFlags(), streams->getFlags());
    EXPECT_EQ(copy->getStreams()[1].Offset, 12u);

    streams.reset();
    EXPECT_EQ(a->getReferenceCount(), 3);
    copy.reset();
    EXPECT_EQ(a->getReferenceCount(), 1);
}

TEST(VertexStreams, ClientDataFlagFollowsTheBuffers)
{
    StreamsPtr streams;
    ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_NORMAL));
    streams->setStream(0, SVertexStream(makeBuffer(64, true), 0, ECT_FLOAT, 3, 12), false);
    streams->updateFlags(false);
    EXPECT_TRUE((streams->getFlags() & CVertexStreams::EVSF_CLIENT_DATA) != 0);
    streams->setStream(1, SVertexStream(makeBuffer(64, false), 0, ECT_FLOAT, 3, 12), false);
    streams->updateFlags(false);
    EXPECT_FALSE((streams->getFlags() & CVertexStreams::EVSF_CLIENT_DATA) != 0);
    EXPECT_FALSE(streams->isSingleBuffer());
}

TEST(VertexStreams, MappedStreamPointsAtTheEntryOffset)
{
    const BufferPtr buffer = makeBuffer(32, true);
    SVertexStream stream(buffer, 8, ECT_FLOAT, 2, 8);
    {
        // The mapping lasts as long as this object: its destructor unmaps at the closing brace,
        // after which the buffer no longer counts as mapped.
        SMappedVertexStream mapped(stream, EBMA_READ);
        EXPECT_EQ(mapped.getData(), static_cast<u8*>(buffer->getClientData()) + 8);
        EXPECT_EQ(buffer->getMapDepth(), 1u);
    }
    EXPECT_FALSE(buffer->isMapped());
    // A stream without a buffer yields null, with its offset not applied to anything.
    SMappedVertexStream none(SVertexStream(), EBMA_READ);
    EXPECT_EQ(none.getData(), nullptr);
}

TEST(IndexStream, HoldsAReferenceToItsBuffer)
{
    const BufferPtr buffer = makeBuffer();
    {
        SIndexStream indices(buffer, 4, 36, 0, 24, EIT_16BIT, 6);
        EXPECT_EQ(buffer->getReferenceCount(), 2);
        SIndexStream copy = indices;
        EXPECT_EQ(buffer->getReferenceCount(), 3);
        EXPECT_EQ(copy.Offset, 4u);
        EXPECT_EQ(copy.IndexCount, 36u);
        EXPECT_EQ(copy.EndVertex, 24u);
        EXPECT_EQ(copy.IndexType, EIT_16BIT);
        EXPECT_EQ(copy.PrimitiveType, 6u);
    }
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    const SIndexStream none;
    EXPECT_EQ(none.IndexType, EIT_NONE);
    EXPECT_EQ(none.PrimitiveType, 6u);
}

TEST(MeshBuffer, HoldsItsStreamsAndACopyOfTheIndexStream)
{
    const BufferPtr indexBuffer = makeBuffer();
    StreamsPtr streams;
    ASSERT_TRUE(createVertexStreams(streams, 1u << EVA_NORMAL));
    {
        boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
        {
            const SIndexStream indices(indexBuffer, 0, 3, 0, 3, EIT_16BIT, 6);
            scene::CMeshBuffer* raw = new scene::CMeshBuffer(streams, indices, 7);
            // A new mesh buffer starts at zero references, so it needs an owning pointer before
            // anything takes and drops a reference for a moment, which would delete it.
            EXPECT_EQ(raw->getReferenceCount(), 0);
            meshBuffer.reset(raw);
        }
        EXPECT_EQ(meshBuffer->getVertexStreams(), streams.get());
        EXPECT_EQ(streams->getReferenceCount(), 2);
        // The local index stream is gone here, so the second reference belongs to the copy inside
        // the mesh buffer.
        EXPECT_EQ(indexBuffer->getReferenceCount(), 2);
        EXPECT_EQ(meshBuffer->getIndexStream().IndexCount, 3u);
        EXPECT_EQ(meshBuffer->getMaterial(), nullptr);
        EXPECT_EQ(meshBuffer->getFlag(), 7);
    }
    EXPECT_EQ(streams->getReferenceCount(), 1);
    EXPECT_EQ(indexBuffer->getReferenceCount(), 1);

    // Given a mask instead of a set, the mesh buffer creates its own streams, with Position added
    // as before.
    boost::intrusive_ptr<scene::CMeshBuffer> fromMask(new scene::CMeshBuffer(1u << EVA_COLOR0, SIndexStream(), 1));
    ASSERT_NE(fromMask->getVertexStreams(), nullptr);
    EXPECT_EQ(attributesOf(*fromMask->getVertexStreams()), (std::vector<u16>{EVA_POSITION, EVA_COLOR0}));
}

}  // namespace
}  // namespace tessel::video
