#pragma once

#include "tessel/collada/ps/IParticleSystemBaker.h"

namespace tessel::collada::ps {

class CParticleSystemCore;

// Draws every particle as a quad facing the camera or along the system's
// axes (its billboard mode), in world space. With the centre vertex each
// quad is a fan of four triangles around its centre, whose normals bend
// outwards so that lighting sees a curved sprite.
class CParticleSystemBillboardBaker : public IParticleSystemBaker {
public:
    CParticleSystemBillboardBaker(CParticleSystemCore& core, bool centerVertex);
    ~CParticleSystemBillboardBaker() override;

    void setup(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh,
               video::SIndexStream& primitives) override;
    s32 bake(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh, video::CVertexStreams& streams,
             video::CMaterial* const& material, u32 firstVertex, video::SMappedVertexStream* position,
             video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
             video::SMappedVertexStream* normal, video::SMappedVertexStream* custom) override;
    void buildIndexPattern(const scene::CMeshBuffer* mesh) override;
    s32 verticesPerParticle() const override { return hasCenterVertex ? 5 : 4; }
    s32 indicesPerParticle() const override { return hasCenterVertex ? 12 : 6; }

    bool hasCenterVertex;
    IColladaParticleSystem* owner = nullptr;
    u32 patternKind;
};

}  // namespace tessel::collada::ps
