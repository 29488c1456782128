#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::video {
class CMaterial;
class CVertexStreams;
class IBuffer;
class SMappedVertexStream;
struct SIndexStream;
}  // namespace tessel::video

namespace tessel::scene {
class CMeshBuffer;
}

namespace tessel::collada::ps {

class IColladaParticleSystem;

// Turns the live particles of one system into vertices and indices. The
// render data owns one, chosen by the system's baker kind. The base keeps
// the index pattern of one particle, the texture-region transform, the map
// flags and the process-wide registry of shared index buffers (one per
// pattern kind, sized to the largest maximum particle count of its bakers).
//
// Bakers run on the rendering thread only; the registry asserts it.
class IParticleSystemBaker {
public:
    // Pattern kinds of the shared index buffers.
    static constexpr u32 KindQuad = 0;
    static constexpr u32 KindCenterQuad = 1;
    static constexpr u32 KindStrip = 2;
    static constexpr u32 KindCount = 3;

    IParticleSystemBaker() = default;
    virtual ~IParticleSystemBaker();
    IParticleSystemBaker(const IParticleSystemBaker&) = delete;
    IParticleSystemBaker& operator=(const IParticleSystemBaker&) = delete;

    // Readies `primitives` for the system's own draw (its index buffer).
    virtual void setup(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh,
                       video::SIndexStream& primitives) = 0;
    // Writes the live particles into `streams` from `firstVertex` on and
    // answers how many it wrote. Without cursors the baker maps the streams
    // itself; with them (shared buffers) it writes through them.
    virtual s32 bake(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh, video::CVertexStreams& streams,
                     video::CMaterial* const& material, u32 firstVertex, video::SMappedVertexStream* position,
                     video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
                     video::SMappedVertexStream* normal, video::SMappedVertexStream* custom) = 0;
    virtual void buildIndexPattern(const scene::CMeshBuffer* mesh) = 0;
    virtual s32 verticesPerParticle() const = 0;
    virtual s32 indicesPerParticle() const = 0;
    virtual s32 findFreeTrail() { return 0; }

    // The most particles one 16-bit index pattern reaches: their vertices
    // must all stay below 65536, or the indices would wrap onto unrelated
    // vertices.
    s32 getParticleLimit() const;

    void setMapFlags(u32 flags) { mapFlags = flags; }
    u32 getMapFlags() const { return mapFlags; }
    const u16* getIndexPattern() const { return indexPattern; }

    // Writes the pattern of `count` particles: through `cursor` (the start
    // of the mapped buffer) from entry `firstIndex` when the buffer is
    // mapped, else through a map of just that range.
    void writeIndices(video::IBuffer& buffer, u32 count, u32 verticesPerParticle, u32 indicesPerParticle,
                      u32 firstVertex, u32 firstIndex, u16* cursor) const;
    // Replaces `streams` by a new set for `attributeMask`, its attributes
    // laid one after the other in bit order.
    static bool createVertexStreams(u32 attributeMask, boost::intrusive_ptr<video::CVertexStreams>& streams);
    // Reads the region of the system's texture (the material parameter of
    // semantic 2) into the region transform.
    void setupTextureRegion(IColladaParticleSystem& system);
    void applyTextureRegion(f32& u, f32& v) const
    {
        if (hasTextureRegion) {
            u = textureRegionScale.X * u + textureRegionOffset.X;
            v = textureRegionScale.Y * v + textureRegionOffset.Y;
        }
    }

    // The shared index buffer of `kind`: `system` joins (or updates) the
    // kind's holders with its maximum particle count; the buffer grows to
    // the largest.
    void registerIndexBuffer(u32 kind, IColladaParticleSystem& system);
    // `system` leaves; the buffer shrinks to the largest remaining count or
    // is let go with the last holder.
    void unregisterIndexBuffer(u32 kind, IColladaParticleSystem* system);
    // The registry's buffer of `kind` (null when it holds none), and the
    // number of systems registered for it.
    static boost::intrusive_ptr<video::IBuffer> getSharedIndexBuffer(u32 kind);
    static u32 getSharedHolderCount(u32 kind);

    bool hasTextureRegion = false;
    core::vector3df textureRegionOffset{0.0f, 0.0f, 0.0f};
    core::vector3df textureRegionScale{1.0f, 1.0f, 1.0f};
    u32 mapFlags = 1;
    u16* indexPattern = nullptr;

protected:
    // The pattern length; set by buildIndexPattern.
    u32 indexPatternSize = 0;
};

}  // namespace tessel::collada::ps
