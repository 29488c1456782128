/*
 * Turns particles into copies of a small mesh inside one shared vertex stream. buildIndexPattern
 * checks and keeps the mesh's indices, setup repeats them once per particle into a static index
 * buffer, and bake writes the scaled, rotated and placed vertices. The pattern has to be built
 * first, since the other two take their counts from it and do nothing without it. Copy i fills the
 * vertices from i times the mesh's vertex count in both buffers, which is what lets the prebuilt
 * indices fit whatever bake writes.
 */
#include "tessel/collada/ps/CParticleSystemGeometryBaker.h"

#include <cstring>
#include <optional>

#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/SParticleWriteCursor.h"
#include "tessel/core/quaternion.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SMappedVertexStream.h"
#include "tessel/video/SScopedBufferMap.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace geometrybaker {

// Masks to test against a stream set's attribute mask, one bit per attribute.
constexpr u32 NormalBit = 1u << video::EVA_NORMAL;
constexpr u32 TexCoordBit = 1u << video::EVA_TEXCOORD0;
constexpr u32 ColorBit = 1u << video::EVA_COLOR0;
constexpr u32 CustomBit = 1u << video::EVA_CUSTOM;

// Reads float components of a mesh attribute, `count` vertices of it; null
// data when the stream is not floats of at least `components` or its buffer
// is shorter than the vertices it claims.
class SMeshReader {
public:
    // A stream that fails a check leaves the data pointer null, so valid() must be asked before a
    // vertex is read.
    SMeshReader(const video::SVertexStream* stream, u32 components, u32 count)
    {
        if (stream == nullptr || !stream->Buffer || stream->ComponentType != video::ECT_FLOAT ||
            stream->ComponentCount < components || count == 0) {
            return;
        }
        // The last vertex needs its components and not a full stride: 4 vertices of 3 floats at
        // stride 32 and offset 0 need 3 * 32 + 12 = 108 bytes. The sum is 64-bit so that a large
        // count cannot wrap and pass the test.
        const u64 needed =
            stream->Offset + static_cast<u64>(count - 1) * stream->Stride + components * static_cast<u64>(sizeof(f32));
        if (needed > stream->Buffer->getSize()) {
            return;
        }
        m_Map.emplace(*stream, video::EBMA_READ);
        m_Data = m_Map->getData();
        m_Stride = stream->Stride;
    }
    bool valid() const { return m_Data != nullptr; }
    core::vector3df vector(u32 index) const
    {
        f32 v[3];
        // Copied bytewise, because offset and stride need not leave the floats aligned. The index
        // is not checked here; it must stay below the count given to the constructor.
        std::memcpy(v, m_Data + static_cast<size_t>(index) * m_Stride, sizeof v);
        return core::vector3df(v[0], v[1], v[2]);
    }
    void uv(u32 index, f32& u, f32& v) const
    {
        f32 values[2];
        std::memcpy(values, m_Data + static_cast<size_t>(index) * m_Stride, sizeof values);
        u = values[0];
        v = values[1];
    }

private:
    // Keeps the buffer mapped as long as the reader lives; m_Data points into this mapping.
    std::optional<video::SMappedVertexStream> m_Map;
    const u8* m_Data = nullptr;
    u32 m_Stride = 0;
};

zkf::debugger::ProfilerCategory& category()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

// The rotation of a node matrix alone: its axes freed of scale, through a
// quaternion and back, so neither scale nor translation reaches the copies.
core::matrix4 pureRotation(const core::matrix4& m)
{
    core::matrix4 axes;
    for (int row = 0; row < 3; ++row) {
        core::vector3df axis(m[row * 4], m[row * 4 + 1], m[row * 4 + 2]);
        // An axis of length zero has no direction to normalise, so the whole rotation falls back
        // to the default matrix.
        if (axis.getLengthSQ() == 0.0f) {
            return core::matrix4();
        }
        axis.normalize();
        axes[row * 4] = axis.X;
        axes[row * 4 + 1] = axis.Y;
        axes[row * 4 + 2] = axis.Z;
    }
    return core::quaternion(axes).getMatrix();
}

const video::SVertexStream* meshStream(const video::CVertexStreams& streams, u32 attribute)
{
    // A missing attribute comes back as the end pointer, which must not be read as a stream; null
    // is what SMeshReader tests for.
    const video::SVertexStream* s = streams.getStream(attribute);
    return s != streams.getStreamsEnd() ? s : nullptr;
}

}  // namespace geometrybaker

CParticleSystemGeometryBaker::CParticleSystemGeometryBaker(CParticleSystemCore& /*core*/) {}

void CParticleSystemGeometryBaker::buildIndexPattern(const scene::CMeshBuffer* mesh)
{
    // The old pattern is dropped and the counts zeroed before the checks, so that each early
    // return below leaves the baker without a pattern instead of with one from another mesh.
    delete[] indexPattern;
    indexPattern = nullptr;
    indexPatternSize = 0;
    meshIndexCount = 0;
    meshVertexCount = 0;
    if (mesh == nullptr || mesh->getVertexStreams() == nullptr) {
        return;
    }
    const video::SIndexStream& indices = mesh->getIndexStream();
    const u32 vertexCount = mesh->getVertexStreams()->getVertexCount();
    const u32 indexCount = indices.IndexCount;
    if (indexCount == 0 || vertexCount == 0) {
        return;
    }
    // Two bytes per index, summed in 64 bits: 36 indices at offset 12 need a buffer of at least 84
    // bytes.
    if (!indices.Buffer || indices.IndexType != video::EIT_16BIT ||
        indices.Offset + static_cast<u64>(indexCount) * 2 > indices.Buffer->getSize()) {
        os::Printer::logf(ELL_WARNING, "particle mesh: %u indices are not 16-bit indices inside their buffer",
                          indexCount);
        return;
    }
    const video::SScopedBufferMap map(indices.Buffer, video::EBMA_READ, indices.Offset, indexCount * 2);
    const auto* source = static_cast<const u16*>(map.getData());
    if (source == nullptr) {
        return;
    }
    // Filled through a local pointer and handed to the members after the last index has passed, so
    // a rejected mesh leaves no half-filled pattern behind.
    auto* pattern = new u16[indexCount];
    for (u32 i = 0; i < indexCount; ++i) {
        // An index past the mesh's vertices would reach another copy's
        // vertices, or past the buffer for the last one.
        if (source[i] >= vertexCount) {
            os::Printer::logf(ELL_WARNING, "particle mesh: index %u reaches past its %u vertices",
                              static_cast<u32>(source[i]), vertexCount);
            delete[] pattern;
            return;
        }
        pattern[i] = source[i];
    }
    // The baker owns this array from here on; the next call to buildIndexPattern deletes it.
    indexPattern = pattern;
    indexPatternSize = indexCount;
    meshIndexCount = static_cast<s32>(indexCount);
    meshVertexCount = static_cast<s32>(vertexCount);
}

void CParticleSystemGeometryBaker::setup(IColladaParticleSystem& system, const scene::CMeshBuffer* /*mesh*/,
                                         video::SIndexStream& primitives)
{
    // Reset first, so that a return without a driver, pattern or buffer leaves an empty stream
    // that refers to no old buffer. The index count stays 0 on success as well; this method
    // supplies the buffer and not the number of indices to draw.
    primitives.IndexCount = 0;
    primitives.FirstVertex = 0;
    primitives.EndVertex = 0;
    primitives.IndexType = video::EIT_16BIT;
    primitives.PrimitiveType = video::EPT_TRIANGLES;
    primitives.Buffer.reset();
    if (system.driver == nullptr || indexPattern == nullptr) {
        return;
    }
    s32 count = system.getEffectiveMaxParticles();
    const s32 limit = getParticleLimit();
    // The largest index written is count * meshVertexCount - 1 at most, and it has to survive the
    // cast to 16 bits below. Without the cap, later copies would wrap round to the vertices of the
    // first ones.
    if (count > limit) {
        os::Printer::logf(ELL_WARNING,
                          "particle system: %d mesh particles exceed what 16-bit indices reach; %d are drawn", count,
                          limit);
        count = limit;
    }
    boost::intrusive_ptr<video::IBuffer> buffer =
        system.driver->createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 0));
    if (!buffer) {
        return;
    }
    const u32 bytes = static_cast<u32>(count) * static_cast<u32>(meshIndexCount) * 2u;
    buffer->reset(bytes, new u8[bytes], true);
    {
        // The inner scope ends the mapping before the buffer is bound.
        const video::SScopedBufferMap out(buffer, video::EBMA_WRITE, 0, bytes, 1);
        auto* target = static_cast<u16*>(out.getData());
        if (target != nullptr) {
            for (s32 i = 0; i < count; ++i) {
                // Shifts the pattern to the copy's own vertices: with 24 vertices per mesh, copy 2
                // starts at 48 and pattern index 5 becomes 53.
                const u32 base = static_cast<u32>(i) * static_cast<u32>(meshVertexCount);
                for (s32 k = 0; k < meshIndexCount; ++k) {
                    *target++ = static_cast<u16>(base + indexPattern[k]);
                }
            }
        }
    }
    buffer->bind(2, 0);
    primitives.Buffer = buffer;
}

s32 CParticleSystemGeometryBaker::bake(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh,
                                       video::CVertexStreams& streams, video::CMaterial* const& /*material*/,
                                       u32 firstVertex, video::SMappedVertexStream* position,
                                       video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
                                       video::SMappedVertexStream* normal, video::SMappedVertexStream* custom)
{
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - geometry baker", nullptr, geometrybaker::category());
    // The vertex count comes from buildIndexPattern and is 0 when that rejected the mesh, so
    // nothing is baked that has no indices.
    if (mesh == nullptr || mesh->getVertexStreams() == nullptr || meshVertexCount <= 0) {
        return 0;
    }
    const video::CVertexStreams& meshStreams = *mesh->getVertexStreams();
    const u32 meshMask = meshStreams.getAttributeMask();
    const auto vertices = static_cast<u32>(meshVertexCount);
    const geometrybaker::SMeshReader meshPositions(geometrybaker::meshStream(meshStreams, video::EVA_POSITION), 3,
                                                   vertices);
    // Opened when the mesh has the attribute; whether the target format needs them is checked
    // further down, once its streams are known.
    std::optional<geometrybaker::SMeshReader> meshNormals, meshTexCoords;
    if ((meshMask & geometrybaker::NormalBit) != 0) {
        meshNormals.emplace(geometrybaker::meshStream(meshStreams, video::EVA_NORMAL), 3, vertices);
    }
    if ((meshMask & geometrybaker::TexCoordBit) != 0) {
        meshTexCoords.emplace(geometrybaker::meshStream(meshStreams, video::EVA_TEXCOORD0), 2, vertices);
    }
    if (!meshPositions.valid()) {
        return 0;
    }

    const u32 targetMask = streams.getAttributeMask();
    SParticleOwnStreams own;
    // No position stream means the caller has mapped nothing, so the target is mapped here with
    // the optional attributes its format has. The mapping belongs to own, which must therefore
    // live until the last vertex is written.
    if (position == nullptr) {
        const u32 wanted = ((targetMask & geometrybaker::TexCoordBit) != 0 ? SParticleOwnStreams::TexCoord : 0u) |
                           ((targetMask & geometrybaker::ColorBit) != 0 ? SParticleOwnStreams::Color : 0u) |
                           ((targetMask & geometrybaker::NormalBit) != 0 ? SParticleOwnStreams::Normal : 0u) |
                           ((targetMask & geometrybaker::CustomBit) != 0 ? SParticleOwnStreams::Custom : 0u);
        if (!own.map(streams, wanted, mapFlags, position, texCoord, color, normal, custom)) {
            return 0;
        }
    }
    const u32 vertexLimit = own.vertexLimit;
    // Has to come before the loop, where applyTextureRegion is called on the texture coordinates.
    setupTextureRegion(system);

    const SParticleWriteCursor positions(position);
    // A stream the target format lacks gets a null cursor even if the caller passed one, and the
    // loop then skips that attribute.
    const SParticleWriteCursor texCoords((targetMask & geometrybaker::TexCoordBit) != 0 ? texCoord : nullptr);
    const SParticleWriteCursor colors((targetMask & geometrybaker::ColorBit) != 0 ? color : nullptr);
    const SParticleWriteCursor normals((targetMask & geometrybaker::NormalBit) != 0 ? normal : nullptr);
    const SParticleWriteCursor customs((targetMask & geometrybaker::CustomBit) != 0 ? custom : nullptr);
    if (!positions.valid()) {
        return 0;
    }
    // Normals and texture coordinates are copied from the mesh: a format
    // asking for one the mesh lacks is the content's error.
    if ((normals.valid() && !(meshNormals && meshNormals->valid())) ||
        (texCoords.valid() && !(meshTexCoords && meshTexCoords->valid()))) {
        os::Printer::logf(ELL_WARNING,
                          "particle mesh: the particles' format asks for normals or texture "
                          "coordinates the mesh does not have");
        return 0;
    }

    // Used for its rotation alone: the node turns the copies, but particle positions are written
    // without being transformed by it.
    const core::matrix4 node = system.nodeMatrix != nullptr ? *system.nodeMatrix : core::matrix4();
    const core::matrix4 nodeRotation = geometrybaker::pureRotation(node);
    // A base size of 0 on an axis would give infinite vertices; the copy then
    // takes the particle's size on that axis as it stands.
    const core::vector3df base = system.baseSize;
    // Turns a particle's size into a scale factor for the mesh: with a base size of 2, a size of 6
    // gives 3, and a vertex at 0.5 moves to 1.5.
    const core::vector3df s0(base.X != 0.0f ? 1.0f / base.X : 1.0f, base.Y != 0.0f ? 1.0f / base.Y : 1.0f,
                             base.Z != 0.0f ? 1.0f / base.Z : 1.0f);
    const bool skipInvisible = system.skipInvisible;
    const auto particleLimit = static_cast<u32>(getParticleLimit());

    u32 written = 0;
    for (const SParticle* p : system.particles) {
        // A skipped particle takes no slot, so the copies stay packed and the first ones in the
        // index buffer match what was written.
        if (skipInvisible && p->color.getAlpha() == 0) {
            continue;
        }
        // Stops at whole copies: with 24 vertices each and room for 100, four copies fill 96 and a
        // fifth would need 120. The product is 64-bit so that it cannot wrap below the limit.
        if (written >= particleLimit || static_cast<u64>(written + 1) * vertices > vertexLimit) {
            break;
        }
        core::matrix4 spin;
        if (p->rotation != 0.0f) {
            core::quaternion q;
            q.fromAngleAxis(p->rotation, -p->spinAxis);
            spin = q.getMatrix();
        }
        // One matrix per particle, free of scale, which serves positions and normals alike.
        const core::matrix4 m = nodeRotation * spin;
        const core::vector3df k(p->size.X * s0.X, p->size.Y * s0.Y, p->size.Z * s0.Z);
        // The slot follows the copies written and not the place in the list: with firstVertex 100
        // and 24 vertices, the third copy starts at 148.
        const u32 first = firstVertex + written * vertices;
        const u32 rgba = p->color.color;
        for (u32 v = 0; v < vertices; ++v) {
            const core::vector3df local = meshPositions.vector(v);
            const core::vector3df scaled(local.X * k.X, local.Y * k.Y, local.Z * k.Z);
            core::vector3df turned;
            // The pivot is subtracted after scaling, so it is measured in the particle's final
            // size and not in mesh units. A vertex that lies on the pivot becomes zero here and
            // ends up exactly at the particle's position, whatever the rotation.
            m.rotateVect(turned, scaled - p->pivotOffset);
            positions.writeVector(first + v, p->position + turned);
            if (normals.valid()) {
                core::vector3df n;
                // Turned but neither scaled nor moved, so a normal keeps the length it has in the
                // mesh.
                m.rotateVect(n, meshNormals->vector(v));
                normals.writeVector(first + v, n);
            }
            if (texCoords.valid()) {
                f32 uv[2];
                meshTexCoords->uv(v, uv[0], uv[1]);
                // Changes both coordinates in place, fitting the mesh's own mapping to the region
                // prepared before the loop.
                applyTextureRegion(uv[0], uv[1]);
                texCoords.write<sizeof uv>(first + v, uv);
            }
            if (colors.valid()) {
                // Colour and custom data belong to the particle, so each vertex of a copy gets the
                // same values.
                colors.write<sizeof rgba>(first + v, &rgba);
            }
            if (customs.valid()) {
                customs.write<sizeof p->customAttribute>(first + v, p->customAttribute);
            }
        }
        ++written;
    }
    // Counts copies, not vertices or indices. It can be less than the number of particles when
    // some were invisible or a limit was reached.
    return static_cast<s32>(written);
}

}  // namespace tessel::collada::ps
