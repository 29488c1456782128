/*
 * Builds cube and sphere meshes and reads their vertices and indices back from memory to check
 * counts, strides, index ranges and bounding boxes. The driver defined here hands out null buffers
 * whose client data stays readable, so no graphics device is involved. Each building test creates
 * its own driver, passes it to the builder and inspects mesh buffer 0 of the result. The last test
 * needs no driver and covers a mesh without buffers.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CMesh.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::scene {
namespace {

// The smallest driver the mesh builder can work with: its one real job is createBuffer, which
// returns buffers that keep their contents in client memory.
class CPrimitiveDriver final : public video::IVideoDriver {
public:
    CPrimitiveDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        return video::createNullBuffer(this, desc);
    }
};

// One bit per attribute, at the position given by its enumerator.
constexpr u32 kAllAttributes =
    (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);

// Returns the three floats of a vertex, and assumes that positions lie at the start of stream 0.
// The pointer aims into the buffer's own memory, so the mesh must outlive it. With a stride of 36,
// vertex 4 starts 144 bytes after the stream's offset.
const f32* positionOf(const CMeshBuffer& buffer, u32 vertex)
{
    const video::SVertexStream& stream = buffer.getVertexStreams()->getStreams()[0];
    return reinterpret_cast<const f32*>(static_cast<const u8*>(stream.Buffer->getClientData()) + stream.Offset +
                                        static_cast<size_t>(vertex) * stream.Stride);
}

TEST(PrimitiveMesh, ACubeIsScaledAroundItsCentre)
{
    boost::intrusive_ptr<CPrimitiveDriver> driver(new CPrimitiveDriver);
    for (u32 mask : {kAllAttributes, 1u << video::EVA_POSITION}) {
        SCOPED_TRACE(mask);
        // The size is the full extent and the next vector the centre: X runs 1 - 1 to 1 + 1, Y
        // from -2 to 2 and Z from -3 to 3.
        boost::intrusive_ptr<IMesh> mesh =
            CPrimitiveMeshBuilder::buildCubeMesh(mask, driver.get(), core::vector3df(2, 4, 6), core::vector3df(1, 0, 0),
                                                 video::EBU_STATIC, video::SColor(255, 10, 20, 30));
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
        const CMeshBuffer& buffer = *mesh->getMeshBuffer(0);
        // Faces share no vertices: 6 faces of 4 corners give 24, and 6 faces of 2 triangles give
        // 36 indices.
        EXPECT_EQ(buffer.getVertexStreams()->getVertexCount(), 24u);
        EXPECT_EQ(buffer.getVertexStreams()->getAttributeMask(), mask);
        EXPECT_EQ(buffer.getIndexStream().IndexCount, 36u);
        EXPECT_EQ(buffer.getIndexStream().IndexType, video::EIT_16BIT);
        EXPECT_EQ(mesh->getBoundingBox().MinEdge, core::vector3df(0, -2, -3));
        EXPECT_EQ(mesh->getBoundingBox().MaxEdge, core::vector3df(2, 2, 3));
        const u16* indices = static_cast<const u16*>(buffer.getIndexStream().Buffer->getClientData());
        // The sixth face starts at vertex 5 * 4 = 20 and is split along the diagonal from 20 to
        // 22.
        EXPECT_EQ(std::vector<u16>(indices + 30, indices + 36), (std::vector<u16>{20, 21, 22, 20, 22, 23}));
        // Positions only: three floats a vertex and nothing else.
        EXPECT_EQ(buffer.getVertexStreams()->getStreams()[0].Stride, mask == kAllAttributes ? 36 : 12);
        // Vertex 4 opens the second face, which lies on the high X side; this reads the stored
        // position itself, not just the box.
        EXPECT_EQ(positionOf(buffer, 4)[0], 2.0f);
    }
}

TEST(PrimitiveMesh, SphereCountsAreClampedToSixteenBitIndices)
{
    struct SCase {
        u32 segments, rings, builtSegments, builtRings;
    };
    const std::vector<SCase> cases = {
        {1, 1, 2, 2},   {300, 200, 162, 200},     {200, 300, 200, 163},
        {16, 8, 16, 8}, {16384, 16384, 10922, 2}, {70000, 3, 10922, 3},
    };
    for (const SCase& c : cases) {
        u32 segments = c.segments;
        u32 rings = c.rings;
        // Both counts are changed in place. Values under 2 are raised to 2, and 300 x 200 loses
        // segments while 200 x 300 loses rings.
        CPrimitiveMeshBuilder::clampSphereCounts(segments, rings);
        EXPECT_EQ(segments, c.builtSegments) << c.segments << "x" << c.rings;
        EXPECT_EQ(rings, c.builtRings) << c.segments << "x" << c.rings;
        // A ring holds one vertex more than it has segments, and two poles come on top. 162 x 200
        // makes 163 * 200 + 2 = 32602 vertices; 16-bit indices reach 65536 at most.
        EXPECT_LE((segments + 1) * rings + 2, 65536u);
    }
}

TEST(PrimitiveMesh, ASphereRefersOnlyToItsOwnVertices)
{
    boost::intrusive_ptr<CPrimitiveDriver> driver(new CPrimitiveDriver);
    struct SCase {
        u32 segments, rings, vertices, indices;
    };
    // A request for 1 x 1 is built as 2 x 2: 3 * 2 + 2 = 8 vertices and 2 * 2 * 6 = 24 indices. 16
    // x 8 gives 17 * 8 + 2 = 138 and 768.
    for (const SCase& c : std::vector<SCase>{{1, 1, 8, 24}, {16, 8, 138, 768}}) {
        boost::intrusive_ptr<IMesh> mesh = CPrimitiveMeshBuilder::buildSphereMesh(
            kAllAttributes, driver.get(), 2.0f, c.segments, c.rings, video::EBU_STATIC, 0, 1, 0, video::SColor());
        ASSERT_TRUE(mesh);
        const CMeshBuffer& buffer = *mesh->getMeshBuffer(0);
        EXPECT_EQ(buffer.getVertexStreams()->getVertexCount(), c.vertices);
        ASSERT_EQ(buffer.getIndexStream().IndexCount, c.indices);
        const u16* indices = static_cast<const u16*>(buffer.getIndexStream().Buffer->getClientData());
        EXPECT_LT(*std::max_element(indices, indices + c.indices), c.vertices);
        // Radius 2 around a centre at Y = 1 spans -1 to 3.
        EXPECT_NEAR(mesh->getBoundingBox().MaxEdge.Y, 3.0f, 1e-5f);
        EXPECT_NEAR(mesh->getBoundingBox().MinEdge.Y, -1.0f, 1e-5f);
        // The top pole.
        EXPECT_EQ(positionOf(buffer, c.vertices - 2)[1], 3.0f);
    }
}

TEST(PrimitiveMesh, AnEmptyMeshHasTheZeroBoxAndIgnoresNullBuffers)
{
    boost::intrusive_ptr<CMesh> mesh(new CMesh);
    // A new mesh starts with an inverted box, minimum above maximum, until it is recalculated.
    EXPECT_GT(mesh->getBoundingBox().MinEdge.X, mesh->getBoundingBox().MaxEdge.X);
    mesh->addMeshBuffer(nullptr);
    EXPECT_EQ(mesh->getMeshBufferCount(), 0u);
    // An index past the end answers null here, as does the material lookup below.
    EXPECT_EQ(mesh->getMeshBuffer(0), nullptr);
    EXPECT_EQ(mesh->getMaterial(0), nullptr);
    mesh->recalculateBoundingBox();
    EXPECT_EQ(mesh->getBoundingBox().MinEdge, core::vector3df(0, 0, 0));
    EXPECT_EQ(mesh->getBoundingBox().MaxEdge, core::vector3df(0, 0, 0));
}

}  // namespace
}  // namespace tessel::scene
