#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/IParticleSystemBaker.h"

namespace tessel::collada::ps {

class CParticleSystemCore;

// Draws every particle as a copy of a small mesh (the render data's particle
// mesh): scaled by the particle's size against the system's base size, spun
// about the particle's spin axis, turned by the node's rotation (never its
// scale) and moved to the particle, in world space.
class CParticleSystemGeometryBaker : public IParticleSystemBaker {
public:
    explicit CParticleSystemGeometryBaker(CParticleSystemCore& core);

    // An index buffer of the system's own holding the mesh's indices for
    // every particle of its maximum.
    void setup(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh,
               video::SIndexStream& primitives) override;
    s32 bake(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh, video::CVertexStreams& streams,
             video::CMaterial* const& material, u32 firstVertex, video::SMappedVertexStream* position,
             video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
             video::SMappedVertexStream* normal, video::SMappedVertexStream* custom) override;
    // Copies the mesh's indices as the pattern of one particle. A mesh whose
    // indices reach past its vertices is reported and draws nothing.
    void buildIndexPattern(const scene::CMeshBuffer* mesh) override;
    s32 verticesPerParticle() const override { return meshVertexCount; }
    s32 indicesPerParticle() const override { return meshIndexCount; }

    s32 meshVertexCount = 0;
    s32 meshIndexCount = 0;
};

}  // namespace tessel::collada::ps
