/*
 * Checks the container that batched geometry is collected in, the deletion notice of mesh buffers,
 * and the map from vertex attributes to stream entries. A minimal driver supplies client-memory
 * buffers, so no graphics device is needed. The batch tests create the driver before the batch, so
 * it is destroyed after the buffers made through it.
 */
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/scene/IMeshBufferListener.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/CVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"

namespace tessel::scene {
namespace {

using video::CVertexAttributeMap;
using video::CVertexStreams;

// Makes null buffers: they never bind.
class CBufferDriver final : public video::IVideoDriver {
public:
    CBufferDriver() : IVideoDriver(0) {}
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        return video::createNullBuffer(this, desc);
    }
};

// The low 30 bits, one for each attribute, which is where the 30 streams expected below come from.
// With no gaps in the mask, an attribute's number is also its entry index.
constexpr u32 kEveryAttribute = 0x3FFFFFFF;

TEST(BatchMeshBuffer, BuffersOfUsageNoneRunOnClientMemory)
{
    CBufferDriver driver;
    struct Case {
        // In bytes, not vertices: it is compared directly with the size of the buffer.
        u32 vertexCapacity;
        u32 indexCapacity;
        u16 indexType;
        u32 indexSize;
    };
    // Each capacity is zero once. The buffer object must exist even then, but without client
    // memory behind it.
    const Case cases[] = {{4096, 1024, video::EIT_16BIT, 2}, {0, 64, video::EIT_8BIT, 1}, {64, 0, video::EIT_32BIT, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertexCapacity);
        boost::intrusive_ptr<CBatchMeshBuffer> batch = new CBatchMeshBuffer(
            c.vertexCapacity, c.indexCapacity, &driver, video::EBU_NONE, kEveryAttribute, c.indexType);
        ASSERT_NE(batch->getVertexBuffer(), nullptr);
        ASSERT_NE(batch->getIndexBuffer(), nullptr);
        EXPECT_EQ(batch->getVertexBuffer()->getSize(), c.vertexCapacity);
        EXPECT_EQ(batch->getVertexBuffer()->getClientData() != nullptr, c.vertexCapacity != 0);
        EXPECT_EQ(batch->getIndexBuffer()->getClientData() != nullptr, c.indexCapacity != 0);
        EXPECT_TRUE(batch->getVertexBuffer()->ownsClientData());
        EXPECT_EQ(batch->getIndexBuffer()->getType(), video::EBT_INDEX);
        EXPECT_TRUE(batch->usesClientMemory());
        EXPECT_EQ(batch->getIndexSize(), c.indexSize);
        EXPECT_EQ(batch->VertexStride, 1u);
        EXPECT_EQ(batch->getVertexStreams()->getStreamCount(), 30u);
        const video::SIndexStream& indices = batch->getIndexStream();
        EXPECT_EQ(indices.Buffer.get(), batch->getIndexBuffer());
        EXPECT_EQ(indices.IndexType, c.indexType);
        EXPECT_EQ(indices.PrimitiveType, 6);
        // Capacity is not content: a new batch has room for indices but none to draw.
        EXPECT_EQ(indices.IndexCount, 0u);
        EXPECT_EQ(batch->getState(), 1);
        EXPECT_EQ(batch->getFlag(), 1);
    }
}

TEST(BatchMeshBuffer, StreamsAddedAreReleasedByClear)
{
    CBufferDriver driver;
    boost::intrusive_ptr<CBatchMeshBuffer> batch =
        new CBatchMeshBuffer(256, 64, &driver, video::EBU_NONE, kEveryAttribute, video::EIT_16BIT);
    batch->addStream(3, 48, video::ECT_FLOAT, 2);
    batch->addStream(0, 0, video::ECT_FLOAT, 3);
    // Held by reference across clear, so the checks after it see the same entry change. Index 3
    // works because every attribute has an entry.
    const video::SVertexStream& entry = batch->getVertexStreams()->getStreams()[3];
    EXPECT_EQ(entry.Buffer.get(), batch->getVertexBuffer());
    EXPECT_EQ(entry.Attribute, 3);
    EXPECT_EQ(entry.Offset, 48u);
    // addStream takes no stride, and the entry shows zero until one is set elsewhere.
    EXPECT_EQ(entry.Stride, 0);
    EXPECT_EQ(entry.ComponentType, video::ECT_FLOAT);
    EXPECT_EQ(entry.ComponentCount, 2);
    // Kept in the order of the calls, not sorted by attribute.
    EXPECT_EQ(batch->getStreamsInUse(), (std::vector<u8>{3, 0}));

    batch->VertexBytesUsed = 100;
    batch->IndexBytesUsed = 10;
    batch->setPending(5, 6);
    // Empties the batch for reuse: entries let go of the buffer but keep offset and component
    // count, and the byte counters and both pending values return to zero. An entry that kept its
    // buffer would leave the reference count checked at the end above 1.
    batch->clear();
    EXPECT_FALSE(entry.hasStream());
    EXPECT_EQ(entry.Offset, 48u);
    EXPECT_EQ(entry.ComponentCount, 2);
    EXPECT_TRUE(batch->getStreamsInUse().empty());
    EXPECT_EQ(batch->VertexBytesUsed, 0u);
    EXPECT_EQ(batch->IndexBytesUsed, 0u);
    EXPECT_EQ(batch->getPending(0), 0u);
    EXPECT_EQ(batch->getPending(1), 0u);
    // Only the batch holds the vertex buffer again.
    EXPECT_EQ(batch->getVertexBuffer()->getReferenceCount(), 1);
}

TEST(BatchMeshBuffer, ListenerIsToldBeforeDeletion)
{
    struct CListener final : IMeshBufferListener {
        void onMeshBufferDeleted(CMeshBuffer* meshBuffer) override { deleted.push_back(meshBuffer); }
        std::vector<CMeshBuffer*> deleted;
    } listener;
    boost::intrusive_ptr<CMeshBuffer> mesh = new CMeshBuffer(1, video::SIndexStream(), 7);
    EXPECT_EQ(mesh->getListener(), nullptr);
    EXPECT_EQ(mesh->getState(), 1);
    EXPECT_EQ(mesh->getFlag(), 7);
    // Set through a plain address, so the listener has to outlive the mesh. Here it is declared
    // first and destroyed last.
    mesh->setListener(&listener);
    // Saved beforehand because reset clears the pointer. It is only compared, never followed, as
    // the object is gone by then.
    CMeshBuffer* const address = mesh.get();
    // Drops the only reference, so the mesh is deleted, and the listener called, before this line
    // is done.
    mesh.reset();
    EXPECT_EQ(listener.deleted, (std::vector<CMeshBuffer*>{address}));
}

TEST(VertexAttributeMap, IdentityAndRemapping)
{
    boost::intrusive_ptr<CVertexStreams> streams;
    // Entries: Position 0, TexCoord0 1, TexCoord1 2, Color0 3.
    ASSERT_TRUE(video::createVertexStreams(streams, 0x10007));
    // Without pairs each attribute maps to its own entry. Entries are numbered by the attributes
    // present, so Color0, bit 16 of the mask, lands at 3.
    const CVertexAttributeMap identity(streams.get());
    EXPECT_EQ(identity[video::EVA_POSITION], 0);
    EXPECT_EQ(identity[video::EVA_TEXCOORD0], 1);
    EXPECT_EQ(identity[video::EVA_COLOR0], 3);
    EXPECT_EQ(identity[video::EVA_NORMAL], CVertexAttributeMap::NONE);
    const CVertexAttributeMap empty(nullptr);
    EXPECT_EQ(empty[video::EVA_POSITION], CVertexAttributeMap::NONE);

    struct Case {
        const char* name;
        // Two numbers for each mapping: the attribute asked for, then the stream attribute that
        // supplies it. {5, 2} makes attribute 5 read entry 2, where TexCoord1 lives. Attributes
        // not listed map to NONE.
        std::vector<u8> pairs;
        // An ordered search goes on from the last hit and never turns back. After 16 is found at
        // entry 3, attribute 0 at entry 0 is missed. A miss does not move the search on: 15 is
        // absent, yet 2 is still found after it.
        bool ordered;
        std::vector<std::pair<u32, u8>> expected;
    };
    const Case cases[] = {
        {"texcoord1 from texcoord0", {2, 1}, false, {{2, 1}, {1, CVertexAttributeMap::NONE}}},
        {"missing source", {1, 15}, false, {{1, CVertexAttributeMap::NONE}}},
        {"unordered finds everything", {16, 16, 0, 0}, false, {{16, 3}, {0, 0}}},
        {"ordered misses sources before the last hit", {16, 16, 0, 0}, true, {{16, 3}, {0, CVertexAttributeMap::NONE}}},
        {"ordered ascending", {0, 0, 5, 2, 16, 16}, true, {{0, 0}, {5, 2}, {16, 3}}},
        {"ordered resumes after a miss", {0, 1, 1, 15, 2, 2}, true, {{0, 1}, {1, CVertexAttributeMap::NONE}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is in pairs, half the length of the list.
        const CVertexAttributeMap map(streams.get(), static_cast<u32>(c.pairs.size() / 2), c.pairs.data(), c.ordered);
        for (const auto& [attribute, entry] : c.expected) {
            EXPECT_EQ(map[attribute], entry) << attribute;
        }
    }
}

}  // namespace
}  // namespace tessel::scene
