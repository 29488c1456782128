#pragma once

#include <vector>

#include "tessel/collada/ps/IParticleSystemBaker.h"

namespace tessel::collada::ps {

class CParticleSystemCore;

// Draws the particles of a system as one ribbon: a pair of vertices across
// the ribbon per particle, joined in list order into a single triangle
// strip through the shared strip index buffer (0, 1, 2, ...). Strips always
// draw from the system's own buffers.
//
// A second configuration, one trail per particle, is prepared but not baked:
// it reports so once per process and draws nothing.
class CParticleSystemStripBaker : public IParticleSystemBaker {
public:
    // One point of a per-particle trail. Nothing fills it yet.
    struct STrailPoint {
        core::vector3df position;
        core::vector3df side;
        f32 u = 0.0f;
        f32 v = 0.0f;
        f32 age = 0.0f;
    };
    using Trail = std::vector<STrailPoint>;

    explicit CParticleSystemStripBaker(CParticleSystemCore& core);
    ~CParticleSystemStripBaker() override;

    void setup(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh,
               video::SIndexStream& primitives) override;
    s32 bake(IColladaParticleSystem& system, const scene::CMeshBuffer* mesh, video::CVertexStreams& streams,
             video::CMaterial* const& material, u32 firstVertex, video::SMappedVertexStream* position,
             video::SMappedVertexStream* texCoord, video::SMappedVertexStream* color,
             video::SMappedVertexStream* normal, video::SMappedVertexStream* custom) override;
    void buildIndexPattern(const scene::CMeshBuffer* mesh) override;
    s32 verticesPerParticle() const override { return 2; }
    s32 indicesPerParticle() const override { return 2; }
    // The first trail without points, or 0xFFFF when all are in use.
    s32 findFreeTrail() override;

    // Whether the unsupported-trails message was printed in this process;
    // tests put it back.
    static bool trailMessagePrinted();
    static void resetTrailMessage();

    IColladaParticleSystem* owner = nullptr;
    std::vector<Trail> trails;
};

}  // namespace tessel::collada::ps
