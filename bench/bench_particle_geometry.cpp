// Geometry baking (a mesh copy per particle, spun and turned by the node)
// beside a plain loop that transforms the same copies into an array of the
// same interleaved layout. Items are vertices.
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/CParticleSystemGeometryBaker.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SMappedVertexStream.h"

namespace bench_particle_geometry {

using tessel::f32;
using tessel::u16;
using tessel::u32;
using tessel::u8;
using tessel::core::vector3df;
namespace ps = tessel::collada::ps;
namespace video = tessel::video;

constexpr int kParticles = 1000;
constexpr u32 kMeshMask = 0x8003u;     // Position | TexCoord0 | Normal
constexpr u32 kTargetMask = 0x18003u;  // and Color0
// The corners serve as positions and also as normals, here and in the peer loop.
const vector3df kVertices[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
const u16 kIndices[] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};

// Builds a four-vertex mesh in client memory and a system of scattered particles, the common input
// of the bake and its peer.
struct SGeometryBench {
    SGeometryBench() : driver(video::createNullDriver(nullptr))
    {
        auto indices = driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 0));
        // The buffer needs its 24 bytes of storage before the indices can be copied into its
        // client data.
        indices->reset(sizeof kIndices, new u8[sizeof kIndices], true);
        std::memcpy(indices->getClientData(), kIndices, sizeof kIndices);
        mesh = new tessel::scene::CMeshBuffer(
            kMeshMask, video::SIndexStream(indices, 0, 12, 0, 4, video::EIT_16BIT, video::EPT_TRIANGLES), 0);
        video::CVertexStreams& streams = *mesh->getVertexStreams();
        auto vertices = driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
        // The layout decides the vertex size, so the stride has to be known before the buffer can
        // be sized to four vertices.
        const u16 stride = streams.setInterleavedStreams(vertices, kMeshMask, false, false);
        // The trailing parentheses zero the storage, so the texture coordinates, which are not
        // filled below, read as 0.
        vertices->reset(stride * 4u, new u8[stride * 4u](), true);
        auto* data = static_cast<u8*>(vertices->getClientData());
        for (u32 v = 0; v < 4; ++v) {
            const f32 xyz[3] = {kVertices[v].X, kVertices[v].Y, kVertices[v].Z};
            // An attribute of vertex v lies at the stream's offset plus v strides, because
            // position, texture coordinate and normal are interleaved in one buffer.
            std::memcpy(data + streams.getStream(video::EVA_POSITION)->Offset + v * stride, xyz, sizeof xyz);
            std::memcpy(data + streams.getStream(video::EVA_NORMAL)->Offset + v * stride, xyz, sizeof xyz);
        }
        streams.setVertexCount(4);

        system = ps::CParticleSystemManager::getInstance().create(1, kTargetMask);
        node.setRotationDegrees(vector3df(10, 20, 30));
        // The system keeps a pointer to this member, so the bench must stay in place while the
        // system is in use.
        system->nodeMatrix = &node;
        // A fixed seed gives the bake and the peer the same particles.
        std::mt19937 random(7);
        std::uniform_real_distribution<f32> spread(-50.0f, 50.0f);
        for (int i = 0; i < kParticles; ++i) {
            ps::SParticle* p = ps::CParticleSystemManager::getInstance().allocateParticle();
            p->position = vector3df(spread(random), spread(random), spread(random));
            // The uneven size makes the scaling visible in the result: it stretches the mesh along
            // its own Y axis before any turning.
            p->size = vector3df(1.0f, 2.0f, 1.0f);
            // Brings the spread of -50 to 50 down to angles between -2.5 and 2.5.
            p->rotation = spread(random) * 0.05f;
            p->spinAxis = vector3df(0, 0, 1);
            system->particles.push_back(p);
        }
    }
    ~SGeometryBench()
    {
        // The system leaves the manager's care before it is deleted, so the manager is not left
        // holding a dead pointer.
        ps::CParticleSystemManager::getInstance().remove(system);
        delete system;
    }
    // Members are destroyed in reverse order, so the mesh, whose buffers came from this driver,
    // lets go of its reference first.
    boost::intrusive_ptr<video::IVideoDriver> driver;
    boost::intrusive_ptr<tessel::scene::CMeshBuffer> mesh;
    tessel::core::matrix4 node;
    ps::IColladaParticleSystem* system;
};

// Buffers, mapped streams and the index pattern are set up once before the loop, so the timing
// covers the bake call alone.
void BM_GeometryBake(benchmark::State& state)
{
    SGeometryBench bench;
    boost::intrusive_ptr<video::CVertexStreams> streams;
    video::createVertexStreams(streams, kTargetMask);
    auto buffer = bench.driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
    const u32 stride = streams->setInterleavedStreams(buffer, kTargetMask, false, false);
    // Room for all copies: 1000 particles times four mesh vertices, 4000 vertices in all.
    buffer->reset(stride * kParticles * 4, new u8[stride * kParticles * 4](), true);
    // One view per attribute, all into the same interleaved buffer; they are opened once and
    // reused, so each iteration overwrites the same vertices.
    video::SMappedVertexStream position(*streams->getStream(video::EVA_POSITION), 1);
    video::SMappedVertexStream texCoord(*streams->getStream(video::EVA_TEXCOORD0), 1);
    video::SMappedVertexStream color(*streams->getStream(video::EVA_COLOR0), 1);
    video::SMappedVertexStream normal(*streams->getStream(video::EVA_NORMAL), 1);
    ps::CParticleSystemGeometryBaker baker(*bench.system);
    // Done ahead of the loop because the mesh does not change between iterations.
    baker.buildIndexPattern(bench.mesh.get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(baker.bake(*bench.system, bench.mesh.get(), *streams, bench.system->material, 0,
                                            &position, &texCoord, &color, &normal, nullptr));
    }
    state.SetItemsProcessed(state.iterations() * kParticles * 4);
}
BENCHMARK(BM_GeometryBake);

// The same copies: spin times node rotation per particle, four vertices
// with position, normal, texture coordinate and colour.
void BM_PeerMeshCopyLoop(benchmark::State& state)
{
    SGeometryBench bench;
    // Nine four-byte values, 36 bytes per vertex, with the four attributes of the bake's target
    // mask.
    struct SVertex {
        f32 position[3];
        f32 uv[2];
        f32 normal[3];
        u32 color;
    };
    std::vector<SVertex> out(static_cast<size_t>(kParticles) * 4);
    // The node's rotation is the same for all particles, so it is taken out of the loop; the spin
    // has to be built per particle.
    const tessel::core::matrix4 rotation = tessel::core::quaternion(bench.node).getMatrix();
    for (auto _ : state) {
        SVertex* v = out.data();
        for (const ps::SParticle* p : bench.system->particles) {
            tessel::core::quaternion q;
            // Turning about the negated axis equals turning by the negated angle about spinAxis
            // itself.
            q.fromAngleAxis(p->rotation, -p->spinAxis);
            const tessel::core::matrix4 m = rotation * q.getMatrix();
            for (const vector3df& local : kVertices) {
                vector3df turned, normal;
                // Size is applied before the rotation so that it acts along the mesh's own axes:
                // corner (0, 1, 0) with size (1, 2, 1) becomes (0, 2, 0) and is then turned.
                m.rotateVect(turned, vector3df(local.X * p->size.X, local.Y * p->size.Y, local.Z * p->size.Z));
                // Normals are turned without the size, so they keep their length.
                m.rotateVect(normal, local);
                // The particle's position is added after the turn; adding it earlier would swing
                // the copy around the world origin.
                turned += p->position;
                *v++ = SVertex{
                    {turned.X, turned.Y, turned.Z}, {local.X, local.Y}, {normal.X, normal.Y, normal.Z}, p->color.color};
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Four vertices per particle, the same count as the bake, so items per second can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * kParticles * 4);
}
BENCHMARK(BM_PeerMeshCopyLoop);

}  // namespace bench_particle_geometry
