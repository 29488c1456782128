#pragma once

#include <vector>

#include "tessel/collada/ps/CParticleColorComponent.h"
#include "tessel/collada/ps/CParticleParameterSlots.h"

namespace tessel::collada::ps {

// A particle system assembled from its components over one shared state.
// Its parameters (ids 0 to 107) are found by id: through the process-wide
// offset table once it is built, else by asking the components in turn.
class IColladaParticleSystem : public CParticleEmitterComponent,
                               public CParticleIds38To43Component,
                               public CParticleIds72To74Component,
                               public CParticleSizeComponent,
                               public CParticleMotionComponent,
                               public CParticleId1Component,
                               public CParticleIds55To71Component,
                               public CParticleColorComponent,
                               public CParticleRenderDataComponent {
public:
    static constexpr u32 ParameterCount = 108;

    void* getParameterPointer(u32 id) override;
    // The ids the shared state and the system itself answer; null for others.
    void* getOwnParameterPointer(u32 id);
    IColladaParticleSystem* getParticleSystem() override { return this; }

    // Restarts the system: its live particles are handed back.
    void reset();

    // The live particles, one entry each.
    std::vector<void*>& getLiveParticles() { return m_LiveParticles; }
    const std::vector<void*>& getLiveParticles() const { return m_LiveParticles; }

    // The offset of each id's storage from the start of a system, -1 for
    // none: one table for every system, since all share one layout. Empty
    // until built.
    static const std::vector<s32>& getParameterOffsets();
    // Builds the table from `system` when it is empty (the first system a
    // manager creates); afterwards it is only read.
    static void buildParameterOffsets(IColladaParticleSystem& system);

private:
    void* m_UpdateRateLodSource = nullptr;  // 99
    std::vector<void*> m_LiveParticles;
};

}  // namespace tessel::collada::ps
