// The geometry baker (mesh copies per particle) and the strip baker (one
// ribbon through the particle list) on a null driver: positions by size,
// spin and node rotation, the own index buffer and the shared index
// pattern; ribbon sides, tangents and order, the unsupported trails message
// and the render data's choice of baker.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/CParticleSystemGeometryBaker.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/CParticleSystemStripBaker.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SMappedVertexStream.h"
#include "zktest/ConsoleCapture.h"

namespace particlemeshstripbakerstest {

using tessel::f32;
using tessel::s32;
using tessel::u16;
using tessel::u32;
using tessel::u8;
using tessel::collada::ps::CParticleSystemGeometryBaker;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::CParticleSystemStripBaker;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::IParticleSystemBaker;
using tessel::collada::ps::SParticle;
using tessel::core::matrix4;
using tessel::core::vector3df;
namespace video = tessel::video;

constexpr u32 kStripMask = 0x10003u;  // Position | TexCoord0 | Color0
constexpr u32 kMeshMask = 0x8003u;    // Position | TexCoord0 | Normal
// Added to the strip mask in the setup test, so the target there gets a stream for EVA_CUSTOM; the
// other masks leave that cursor null.
constexpr u32 kCustomBit = 1u << 28;
constexpr f32 kHalfPi = 1.57079633f;

// A driver that needs no window or device; buffers still keep their client memory, which is what
// the tests read back.
class CBakerTestDriver final : public video::CNullDriver {
public:
    CBakerTestDriver() : video::CNullDriver(nullptr) {}
    // Resources are released here, while the object is still a complete CBakerTestDriver. Tests
    // declare the driver first, so systems, bakers and vertex targets made after it are destroyed
    // before this runs.
    ~CBakerTestDriver() override { releaseResources(); }
};

// Holds one particle system made by the process-wide manager for the length of a scope. The arrow
// operator reaches the system's own fields, while the dot reaches the helper's add().
class SBakerSystem {
public:
    SBakerSystem(u32 kind, u32 mask) : system(CParticleSystemManager::getInstance().create(kind, mask)) {}
    ~SBakerSystem()
    {
        // The system is taken out of the manager before it is deleted, so the manager is not left
        // with a pointer to freed memory.
        CParticleSystemManager::getInstance().remove(system);
        delete system;
    }
    // Copying is forbidden because two holders of the same pointer would both remove and delete
    // the system.
    SBakerSystem(const SBakerSystem&) = delete;
    SBakerSystem& operator=(const SBakerSystem&) = delete;
    IColladaParticleSystem* operator->() const { return system; }
    IColladaParticleSystem& operator*() const { return *system; }

    // Allocates through the manager and appends to the system's list, so the order of calls is the
    // order in which bakers meet the particles. The returned pointer lets a test change further
    // fields before it bakes. An alpha of 0 makes the particle invisible to a baker that skips
    // such particles.
    SParticle* add(const vector3df& position, const vector3df& size = vector3df(1, 1, 1), u32 alpha = 255)
    {
        SParticle* p = CParticleSystemManager::getInstance().allocateParticle();
        p->position = position;
        p->size = size;
        p->color.setAlpha(alpha);
        system->particles.push_back(p);
        return p;
    }

    IColladaParticleSystem* system;
};

// A stream set of `mask` over one zeroed client buffer with a write cursor
// per attribute, as the shared buffers hand them to a baker.
class SVertexTarget {
public:
    SVertexTarget(video::IVideoDriver& driver, u32 mask, u32 vertices)
    {
        EXPECT_TRUE(video::createVertexStreams(streams, mask));
        // The buffer starts with size 0 because its byte size depends on the stride, which is
        // known only once the streams have been interleaved. The reset below then gives it stride
        // times vertices bytes, zeroed by the empty parentheses.
        buffer = driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
        stride = streams->setInterleavedStreams(buffer, mask, false, false);
        buffer->reset(stride * vertices, new u8[stride * vertices](), true);
        // Gives null for an attribute the mask leaves out, which getStream reports by returning
        // the end of the streams. The cursors are held by unique_ptr so that the raw pointers kept
        // in the members stay valid when the vector grows.
        auto cursor = [&](u32 attribute) -> video::SMappedVertexStream* {
            const video::SVertexStream* s = streams->getStream(attribute);
            if (s == streams->getStreamsEnd()) {
                return nullptr;
            }
            cursors.push_back(std::make_unique<video::SMappedVertexStream>(*s, 1));
            return cursors.back().get();
        };
        position = cursor(video::EVA_POSITION);
        texCoord = cursor(video::EVA_TEXCOORD0);
        color = cursor(video::EVA_COLOR0);
        normal = cursor(video::EVA_NORMAL);
        custom = cursor(video::EVA_CUSTOM);
    }
    // Passes the stored cursors in the order the baker expects, nulls included. The result is the
    // number of particles written, not of vertices: two visible tetrahedra give 2 although eight
    // vertices were filled.
    s32 bake(IParticleSystemBaker& baker, IColladaParticleSystem& system, const tessel::scene::CMeshBuffer* mesh,
             u32 first = 0)
    {
        return baker.bake(system, mesh, *streams, system.material, first, position, texCoord, color, normal, custom);
    }
    // Finds a float at stream offset + vertex * stride + component * 4. The Z of vertex 2, for
    // example, lies 2 * stride + 8 bytes after the position stream's offset. The copy by memcpy
    // avoids reading a float through a byte pointer. Nothing checks that the attribute exists or
    // that the vertex lies inside the buffer.
    f32 read(u32 vertex, u32 attribute, u32 component) const
    {
        const video::SVertexStream* s = streams->getStream(attribute);
        f32 value = 0;
        std::memcpy(
            &value,
            static_cast<const u8*>(buffer->getClientData()) + s->Offset + vertex * stride + component * sizeof(f32),
            sizeof value);
        return value;
    }
    // Reads three floats, so it suits positions and normals but not the two-component texture
    // coordinates.
    vector3df vec(u32 vertex, u32 attribute = video::EVA_POSITION) const
    {
        return vector3df(read(vertex, attribute, 0), read(vertex, attribute, 1), read(vertex, attribute, 2));
    }

    boost::intrusive_ptr<video::CVertexStreams> streams;
    boost::intrusive_ptr<video::IBuffer> buffer;
    u16 stride = 0;
    std::vector<std::unique_ptr<video::SMappedVertexStream>> cursors;
    video::SMappedVertexStream* position = nullptr;
    video::SMappedVertexStream* texCoord = nullptr;
    video::SMappedVertexStream* color = nullptr;
    video::SMappedVertexStream* normal = nullptr;
    video::SMappedVertexStream* custom = nullptr;
};

// Compares per axis with a tolerance of 1e-4, since rotations and square roots do not give exact
// floats. The label and index tell which vertex of a loop failed.
void expectNear(const vector3df& actual, const vector3df& expected, const char* what, u32 index)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-4f) << what << " vertex " << index;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-4f) << what << " vertex " << index;
    EXPECT_NEAR(actual.Z, expected.Z, 1e-4f) << what << " vertex " << index;
}

// ---- The geometry baker ----

// A tetrahedron: four vertices, four triangles (12 indices); each vertex's
// normal is its position and its texture coordinate (x, y).
const vector3df kMeshVertices[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
// The triangles use all four vertices, so the highest index is 3 and a copy needs exactly four
// vertices. Later copies add multiples of 4 to these values.
const u16 kMeshIndices[] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};

// Builds a mesh with the four fixed vertices and whatever indices the caller passes. The index
// stream states the vertex range 0 to 4 regardless of the list, which lets a test hand over {0, 1,
// 4} and get a mesh whose indices do not fit its vertices.
boost::intrusive_ptr<tessel::scene::CMeshBuffer> makeMesh(video::IVideoDriver& driver, const std::vector<u16>& indices)
{
    auto indexBuffer = driver.createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 0));
    // Two bytes per 16-bit index, so the twelve indices of the tetrahedron take 24 bytes.
    const auto indexBytes = static_cast<u32>(indices.size() * 2);
    indexBuffer->reset(indexBytes, new u8[indexBytes], true);
    std::memcpy(indexBuffer->getClientData(), indices.data(), indexBytes);
    const video::SIndexStream stream(indexBuffer, 0, static_cast<u32>(indices.size()), 0, 4, video::EIT_16BIT,
                                     video::EPT_TRIANGLES);
    boost::intrusive_ptr<tessel::scene::CMeshBuffer> mesh(new tessel::scene::CMeshBuffer(kMeshMask, stream, 0));
    video::CVertexStreams& streams = *mesh->getVertexStreams();
    auto vertexBuffer = driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
    // The stride has to be known before the vertex memory can be sized, and the stream offsets
    // used in the loop below are those set by this call.
    const u16 stride = streams.setInterleavedStreams(vertexBuffer, kMeshMask, false, false);
    vertexBuffer->reset(stride * 4u, new u8[stride * 4u](), true);
    auto* data = static_cast<u8*>(vertexBuffer->getClientData());
    for (u32 v = 0; v < 4; ++v) {
        const vector3df& p = kMeshVertices[v];
        const f32 xyz[3] = {p.X, p.Y, p.Z};
        const f32 uv[2] = {p.X, p.Y};
        std::memcpy(data + streams.getStream(video::EVA_POSITION)->Offset + v * stride, xyz, sizeof xyz);
        std::memcpy(data + streams.getStream(video::EVA_NORMAL)->Offset + v * stride, xyz, sizeof xyz);
        std::memcpy(data + streams.getStream(video::EVA_TEXCOORD0)->Offset + v * stride, uv, sizeof uv);
    }
    streams.setVertexCount(4);
    return mesh;
}

// One particle and the node it hangs on, with the result expected for it. The test expects vertex
// v at particle position + node rotation applied to offsets[v]; nodeScale takes no part in that
// sum.
struct SGeometryCase {
    const char* what;
    vector3df nodeDegrees;
    f32 nodeScale;
    vector3df spinAxis;
    f32 rotation;
    vector3df size, baseSize, pivot;
    // Each mesh vertex after size, spin and pivot, before the node rotation.
    vector3df offsets[4];
};

// An offset is the mesh vertex times size / baseSize per axis, then spun, less the pivot. Size {4,
// 3, 8} over base {2, 1, 4} gives factors 2, 3 and 2, so (0, 1, 0) becomes (0, 3, 0). Over base
// {0, 1, 0} the factors are 4, 3 and 8, as a zero base divides nothing. A pivot of (1, 0, 0) takes
// (0, 1, 0) to (-1, 1, 0). A quarter turn about +z takes (1, 0, 0) to (0, -1, 0).
const SGeometryCase kGeometryCases[] = {
    {"base size, no spin: the mesh itself",
     {0, 0, 0},
     1,
     {0, 0, 1},
     0,
     {2, 2, 2},
     {2, 2, 2},
     {0, 0, 0},
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
    {"turned by the node's rotation, not its scale",
     {30, 45, 60},
     3,
     {0, 0, 1},
     0,
     {2, 2, 2},
     {2, 2, 2},
     {0, 0, 0},
     {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}},
    {"a quarter turn about +z spins about -z",
     {0, 0, 0},
     1,
     {0, 0, 1},
     kHalfPi,
     {1, 1, 1},
     {1, 1, 1},
     {0, 0, 0},
     {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}}},
    {"the opposite spin axis spins the other way",
     {0, 0, 0},
     1,
     {0, 0, -1},
     kHalfPi,
     {1, 1, 1},
     {1, 1, 1},
     {0, 0, 0},
     {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}}},
    {"size against the base size, per axis",
     {0, 0, 0},
     1,
     {0, 0, 1},
     0,
     {4, 3, 8},
     {2, 1, 4},
     {0, 0, 0},
     {{2, 0, 0}, {0, 3, 0}, {0, 0, 2}, {0, 0, 0}}},
    {"a base size of 0 takes the particle's size as it stands",
     {0, 0, 0},
     1,
     {0, 0, 1},
     0,
     {4, 3, 8},
     {0, 1, 0},
     {0, 0, 0},
     {{4, 0, 0}, {0, 3, 0}, {0, 0, 8}, {0, 0, 0}}},
    {"the pivot offset moves the copy back",
     {0, 0, 0},
     1,
     {0, 0, 1},
     0,
     {1, 1, 1},
     {1, 1, 1},
     {1, 0, 0},
     {{0, 0, 0}, {-1, 1, 0}, {-1, 0, 1}, {-1, 0, 0}}},
};

// Bakes one particle per case and checks positions, normals, texture coordinates and colour.
// System, baker and target are made anew for each case, so nothing carries over from the case
// before.
TEST(ParticleMeshStripBakersTest, GeometryCopiesFollowSizeSpinAndNodeRotation)
{
    CBakerTestDriver driver;
    auto mesh = makeMesh(driver, std::vector<u16>(std::begin(kMeshIndices), std::end(kMeshIndices)));
    for (const SGeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.what);
        SBakerSystem system(1, kMeshMask | kStripMask);
        matrix4 rotation;
        rotation.setRotationDegrees(c.nodeDegrees);
        matrix4 node = rotation;
        // Scales the first twelve matrix elements and leaves the last four, which hold the
        // translation, alone. The unscaled rotation is kept aside to compute the expected values.
        for (u32 i = 0; i < 12; ++i) {
            node[i] *= c.nodeScale;
        }
        // A translation far from the particle's position: if the baker added it, the positions
        // would be off by hundreds, as the expected values contain the rotation alone.
        node.setTranslation(vector3df(500, 600, 700));
        system->nodeMatrix = &node;
        system->baseSize = c.baseSize;
        SParticle* p = system.add(vector3df(10, 20, 30), c.size);
        p->spinAxis = c.spinAxis;
        p->rotation = c.rotation;
        p->pivotOffset = c.pivot;
        // Replaces the alpha that add() set. The four bytes differ, so a changed byte order would
        // show, and none is 0, so the particle counts as visible.
        p->color.color = 0x11223344;

        CParticleSystemGeometryBaker baker(*system);
        // Has to come before the bake: the vertex and index counts per particle are taken from the
        // mesh here, and with counts of zero the baker writes nothing.
        baker.buildIndexPattern(mesh.get());
        ASSERT_EQ(baker.verticesPerParticle(), 4);
        ASSERT_EQ(baker.indicesPerParticle(), 12);
        SVertexTarget target(driver, kMeshMask | kStripMask, 4);
        ASSERT_EQ(target.bake(baker, *system, mesh.get()), 1);
        for (u32 v = 0; v < 4; ++v) {
            vector3df turned;
            rotation.rotateVect(turned, c.offsets[v]);
            expectNear(target.vec(v), vector3df(10, 20, 30) + turned, "position", v);
        }
        // Cases with spin are left out because the expected normal below has the node's rotation
        // alone. The scaled cases are included: with a factor of 3 along y the normal (0, 1, 0) is
        // still expected at length 1, so size must not reach the normals.
        if (c.rotation == 0) {
            // Normals are turned like the copy; texture coordinates are the mesh's.
            vector3df normal;
            rotation.rotateVect(normal, kMeshVertices[1]);
            expectNear(target.vec(1, video::EVA_NORMAL), normal, "normal", 1);
            EXPECT_EQ(target.read(0, video::EVA_TEXCOORD0, 0), 1.0f);
            EXPECT_EQ(target.read(1, video::EVA_TEXCOORD0, 1), 1.0f);
        }
        // The colour is four packed bytes, so it is copied as one u32 and not through read(),
        // which yields floats. Vertex 3 is the last of the copy, which shows that the colour is
        // written through to the end.
        u32 rgba = 0;
        std::memcpy(&rgba,
                    static_cast<const u8*>(target.buffer->getClientData()) +
                        target.streams->getStream(video::EVA_COLOR0)->Offset + 3 * target.stride,
                    sizeof rgba);
        EXPECT_EQ(rgba, 0x11223344u);
    }
}

// Checks the indices by two routes: setup() filling a buffer for the system alone, and
// writeIndices() adding to a buffer that others use too.
TEST(ParticleMeshStripBakersTest, GeometryIndicesOwnBufferAndSharedPattern)
{
    CBakerTestDriver driver;
    auto mesh = makeMesh(driver, std::vector<u16>(std::begin(kMeshIndices), std::end(kMeshIndices)));
    SBakerSystem system(1, kMeshMask);
    system->maxParticles = 50;
    system->driver = &driver;
    CParticleSystemGeometryBaker baker(*system);
    baker.buildIndexPattern(mesh.get());

    // Own buffers: every particle of the maximum, offset by four vertices.
    video::SIndexStream own;
    // Set to the wrong type on purpose, so that the triangle list expected below can only come
    // from setup().
    own.PrimitiveType = video::EPT_TRIANGLE_STRIP;
    baker.setup(*system, mesh.get(), own);
    ASSERT_TRUE(own.Buffer);
    // 50 particles * 12 indices * 2 bytes = 1200. The size follows maxParticles; the particle list
    // is empty here.
    EXPECT_EQ(own.Buffer->getSize(), 1200u);
    EXPECT_EQ(own.IndexType, video::EIT_16BIT);
    EXPECT_EQ(own.PrimitiveType, video::EPT_TRIANGLES);
    EXPECT_NE(own.Buffer, IParticleSystemBaker::getSharedIndexBuffer(IParticleSystemBaker::KindQuad));
    const auto* indices = static_cast<const u16*>(own.Buffer->getClientData());
    for (u32 k = 0; k < 12; ++k) {
        EXPECT_EQ(indices[k], kMeshIndices[k]) << k;
        // The last copy starts at index 49 * 12 = 588 and at vertex 49 * 4 = 196, so its highest
        // index is 199.
        EXPECT_EQ(indices[49 * 12 + k], 49 * 4 + kMeshIndices[k]) << k;
    }

    // Shared buffers: the mesh indices are the pattern written after what
    // another system left (first vertex 7, first index 3).
    auto shared = driver.createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 0));
    shared->reset(2 * 64, new u8[2 * 64](), true);
    // Two copies of 4 vertices and 12 indices each, starting at vertex 7 and index 3. They fill
    // slots 3 to 26 of the 64; the second copy begins at slot 3 + 12 = 15 with vertex 7 + 4 = 11.
    // Slot 2 must keep its zero.
    baker.writeIndices(*shared, 2, 4, 12, 7, 3, nullptr);
    const auto* written = static_cast<const u16*>(shared->getClientData());
    EXPECT_EQ(written[2], 0);
    for (u32 k = 0; k < 12; ++k) {
        EXPECT_EQ(written[3 + k], 7 + kMeshIndices[k]) << k;
        EXPECT_EQ(written[15 + k], 11 + kMeshIndices[k]) << k;
    }
}

// The invisible particle stands first in the list, so a baker that left a gap for it would put the
// visible one at vertex 4 and not at vertex 0.
TEST(ParticleMeshStripBakersTest, GeometryRefusesBadMeshesAndSkipsInvisible)
{
    CBakerTestDriver driver;
    auto mesh = makeMesh(driver, std::vector<u16>(std::begin(kMeshIndices), std::end(kMeshIndices)));
    SBakerSystem system(1, kMeshMask);
    system.add(vector3df(0, 0, 0), vector3df(1, 1, 1), 0);
    system.add(vector3df(5, 0, 0));
    CParticleSystemGeometryBaker baker(*system);
    baker.buildIndexPattern(mesh.get());
    // Room for eight vertices, enough for both particles once skipping is turned off.
    SVertexTarget target(driver, kMeshMask, 8);
    ASSERT_EQ(target.bake(baker, *system, mesh.get()), 1);
    // Vertex 0 of the mesh is (1, 0, 0), and the visible particle stands at x = 5, which gives 6.
    expectNear(target.vec(0), vector3df(6, 0, 0), "visible particle first", 0);
    system->skipInvisible = false;
    EXPECT_EQ(target.bake(baker, *system, mesh.get()), 2);

    // An index past the mesh's four vertices would reach another copy.
    auto bad = makeMesh(driver, {0, 1, 4});
    CParticleSystemGeometryBaker refused(*system);
    // A refused mesh leaves the baker without a pattern and with zero vertices per particle, so
    // the later bake returns 0 even though both particles would be drawn.
    refused.buildIndexPattern(bad.get());
    EXPECT_EQ(refused.verticesPerParticle(), 0);
    EXPECT_EQ(refused.getIndexPattern(), nullptr);
    EXPECT_EQ(target.bake(refused, *system, bad.get()), 0);
    // No mesh at all draws nothing either.
    CParticleSystemGeometryBaker none(*system);
    none.buildIndexPattern(nullptr);
    EXPECT_EQ(target.bake(none, *system, nullptr), 0);
}

// ---- The strip baker ----

struct SStripCase {
    const char* what;
    s32 mode;
    vector3df axisA;
    std::vector<vector3df> positions;
    std::vector<u32> alphas;
    // The two vertices of each written particle.
    std::vector<vector3df> vertices;
};

// The expected sides lie one unit from the particle, at right angles to the tangent in the mode 0
// rows. For the corner (0,0), (1,0), (1,1) the middle tangent joins (1, 0) and (0, 1) into a
// diagonal, so its side is (-0.7071, 0.7071). The last tangent is (0, 1), so its side is (-1, 0),
// giving x = 0 and x = 2. Reversing a line turns the tangents round and swaps the two vertices of
// each pair.
const SStripCase kStripCases[] = {
    {"a line along x faces the camera: sides along y",
     0,
     {0.5f, 0, 0},
     {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
     {255, 255, 255},
     {{0, 1, 0}, {0, -1, 0}, {1, 1, 0}, {1, -1, 0}, {2, 1, 0}, {2, -1, 0}}},
    {"first tangent its own segment, last the previous one, middle both",
     0,
     {0.5f, 0, 0},
     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
     {255, 255, 255},
     {{0, 1, 0},
      {0, -1, 0},
      {1 - 0.70710678f, 0.70710678f, 0},
      {1 + 0.70710678f, -0.70710678f, 0},
      {0, 1, 0},
      {2, 1, 0}}},
    {"the list order makes the ribbon",
     0,
     {0.5f, 0, 0},
     {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}},
     {255, 255, 255},
     {{2, -1, 0}, {2, 1, 0}, {1, -1, 0}, {1, 1, 0}, {0, -1, 0}, {0, 1, 0}}},
    // The first segment ends at the invisible particle; the last particle
    // takes that segment, as the skipped one remembers none of its own.
    {"an invisible particle is not written but still ends the segment before it",
     0,
     {0.5f, 0, 0},
     {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
     {255, 0, 255},
     {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}}},
    {"mode 1 puts the sides along the first axis",
     1,
     {0, 0, 2},
     {{0, 0, 0}, {1, 0, 0}},
     {255, 255},
     {{0, 0, 1}, {0, 0, -1}, {1, 0, 1}, {1, 0, -1}}},
};

// Runs the table through one bake per case, comparing both the number of particles written and the
// place of each vertex.
TEST(ParticleMeshStripBakersTest, StripRibbonSidesTangentsAndOrder)
{
    CBakerTestDriver driver;
    const matrix4 view;  // looking along z
    for (const SStripCase& c : kStripCases) {
        SCOPED_TRACE(c.what);
        SBakerSystem system(2, kStripMask);
        // This flag selects the single ribbon through the list; with it off, the baker goes the
        // way of the trails and bakes nothing.
        system->stripFlagParameter = true;
        system->vertexAttributes = kStripMask;
        system->viewMatrix = &view;
        system->billboardMode = c.mode;
        system->billboardAxisA = c.axisA;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            // The 7s in Y and Z are there to be noticed: the width comes from X, and a ribbon
            // using another axis would miss the expected vertices.
            system.add(c.positions[i], vector3df(2, 7, 7), c.alphas[i]);
        }
        CParticleSystemStripBaker baker(*system);
        baker.buildIndexPattern(nullptr);
        SVertexTarget target(driver, kStripMask, 8);
        ASSERT_EQ(target.bake(baker, *system, nullptr), static_cast<s32>(c.vertices.size() / 2));
        for (u32 v = 0; v < c.vertices.size(); ++v) {
            expectNear(target.vec(v), c.vertices[v], "ribbon", v);
        }
    }
}

// Follows one system from setup through lists of zero, one and two particles, then turns its
// ribbon flag off to reach the trails.
TEST(ParticleMeshStripBakersTest, StripSetupShortListsAndTheTrailMessage)
{
    CBakerTestDriver driver;
    const matrix4 view;
    SBakerSystem system(2, kStripMask | kCustomBit);
    system->maxParticles = 3;
    system->driver = &driver;
    system->viewMatrix = &view;
    system->vertexAttributes = kStripMask | kCustomBit;
    system->stripFlagParameter = true;
    {
        CParticleSystemStripBaker baker(*system);
        EXPECT_TRUE(baker.trails.empty());
        baker.buildIndexPattern(nullptr);
        video::SIndexStream stream;
        baker.setup(*system, nullptr, stream);
        EXPECT_EQ(stream.PrimitiveType, video::EPT_TRIANGLE_STRIP);
        EXPECT_EQ(stream.IndexType, video::EIT_16BIT);
        ASSERT_TRUE(stream.Buffer);
        // Strips need no pattern of their own: their indices simply count up, so strip systems can
        // use the same buffer. Three particles with two vertices each need at least the indices 0
        // to 5, which are checked below.
        EXPECT_EQ(stream.Buffer, IParticleSystemBaker::getSharedIndexBuffer(IParticleSystemBaker::KindStrip));
        const auto* counting = static_cast<const u16*>(stream.Buffer->getClientData());
        for (u16 i = 0; i < 6; ++i) {
            EXPECT_EQ(counting[i], i);
        }

        SVertexTarget target(driver, kStripMask | kCustomBit, 8);
        // A ribbon needs a segment, hence two particles. An empty list and a single particle both
        // give 0.
        EXPECT_EQ(target.bake(baker, *system, nullptr), 0);
        SParticle* p = system.add(vector3df(0, 0, 0));
        EXPECT_EQ(target.bake(baker, *system, nullptr), 0);
        p->customAttribute[2] = 9.0f;
        system.add(vector3df(1, 0, 0));
        EXPECT_EQ(target.bake(baker, *system, nullptr), 2);
        // Vertex 1 is the second vertex of the first particle, so the custom attribute has to be
        // written to both sides of the ribbon.
        EXPECT_EQ(target.read(1, video::EVA_CUSTOM, 2), 9.0f);
        // Gives up the stream's hold on the shared index buffer. Once the baker has gone too at
        // the end of the block, nobody holds the buffer and the lookup below must come back empty.
        stream = video::SIndexStream();
    }
    EXPECT_FALSE(IParticleSystemBaker::getSharedIndexBuffer(IParticleSystemBaker::KindStrip));

    // Trails: prepared for every particle, never baked; said once per process.
    CParticleSystemStripBaker::resetTrailMessage();
    system->stripFlagParameter = false;
    system->stripSegmentParameter = 4;
    zktest::ConsoleCapture console;
    SBakerSystem other(2, kStripMask);
    other->stripFlagParameter = false;
    // Two systems, each with its own baker, go through the same trail path; the text checked after
    // the loop allows just one message for both.
    for (IColladaParticleSystem* s : {system.system, other.system}) {
        CParticleSystemStripBaker baker(*s);
        baker.buildIndexPattern(nullptr);
        SVertexTarget target(driver, kStripMask, 8);
        EXPECT_EQ(target.bake(baker, *s, nullptr), 0);
        if (s == system.system) {
            // One trail per possible particle, from maxParticles = 3, and not per listed particle,
            // of which there are two. Each checked trail has room reserved for the 4 segments set
            // above but starts empty.
            ASSERT_EQ(baker.trails.size(), 3u);
            EXPECT_EQ(baker.trails[0].capacity(), 4u);
            // A trail counts as free while it is empty, and the lowest free one is returned: 0 at
            // first, then 1 once trail 0 holds an entry.
            EXPECT_EQ(baker.findFreeTrail(), 0);
            baker.trails[0].emplace_back();
            EXPECT_EQ(baker.findFreeTrail(), 1);
        }
    }
    EXPECT_EQ(console.text,
              "collada/particlesystem/bakers/CColladaParticleSystemStripBaker(132): "
              "tessel::collada::ps::CParticleSystemStripBaker::bake - CParticleSystemStripBaker::bake\n");
    EXPECT_TRUE(CParticleSystemStripBaker::trailMessagePrinted());
}

// ---- The render data's choice ----

TEST(ParticleMeshStripBakersTest, RenderDataDrawsMeshesAndStripsFromItsOwnBuffers)
{
    CBakerTestDriver driver;
    auto mesh = makeMesh(driver, std::vector<u16>(std::begin(kMeshIndices), std::end(kMeshIndices)));
    const matrix4 view;
    const struct {
        const char* what;
        u32 kind;
        u32 mask;
        u16 primitive;
        u32 vertices, indices;
    } cases[] = {
        {"mesh copies", 1, kMeshMask | kStripMask, video::EPT_TRIANGLES, 12, 36},
        {"a ribbon", 2, kStripMask, video::EPT_TRIANGLE_STRIP, 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SBakerSystem system(c.kind, c.mask);
        // Turned on before initialize() to show that the strip kind switches it off while the mesh
        // kind leaves it on.
        system->shareProcessBuffer = true;
        system->stripFlagParameter = true;
        system->viewMatrix = &view;
        system->particleMesh = mesh.get();
        system->processingFlag = true;
        system->maxParticles = 10;
        system->initialize();
        EXPECT_NE(system->baker, nullptr);
        EXPECT_EQ(system->shareProcessBuffer, c.kind != 2);
        // Sharing is turned off for both kinds and the driver set before onCapacityChanged(), so
        // that the buffers used by the bake are the system's own.
        system->shareProcessBuffer = false;
        system->driver = &driver;
        system->onCapacityChanged();
        for (int i = 0; i < 3; ++i) {
            system.add(vector3df(static_cast<f32>(i), 0, 0));
        }
        ASSERT_TRUE(system->bake());
        const video::SIndexStream& drawn = system->getPrimitiveStream();
        EXPECT_EQ(drawn.PrimitiveType, c.primitive);
        // The counts follow the three particles in the list, not the capacity of 10.
        EXPECT_EQ(drawn.IndexCount, c.indices);
        EXPECT_EQ(drawn.EndVertex, c.vertices);
        system->releaseBuffers();

        // Another kind later draws lists again, whatever this one drew.
        system->bakerKind = 0;
        system->initialize();
        EXPECT_EQ(system->getPrimitiveStream().PrimitiveType, video::EPT_TRIANGLES);
    }
}

}  // namespace particlemeshstripbakerstest
