#pragma once

#include <memory>
#include <vector>

#include "tessel/collada/ps/CPForce.h"
#include "tessel/collada/ps/CParticleColorComponent.h"
#include "tessel/collada/ps/CParticleParameterSlots.h"

namespace tessel::video {
class CMaterial;
}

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

    // Write one property by id through the offset table: an id the table
    // has no place for (or before the table is built) answers false and
    // writes nothing.
    bool setIntegerProperty(u32 id, s32 value);
    bool setByteProperty(u32 id, u8 value);
    // The material is not held: the node that sets it keeps it.
    bool setMaterialProperty(u32 id, video::CMaterial* material);
    static constexpr u32 MaterialProperty = 87;

    // Appends `force` (owned from now on) to the forces run at every update
    // and answers its index.
    s32 addPForce(CPForce* force);
    // Runs every force, in list order, over the live particles.
    void applyPForces();
    bool hasPForces() const { return m_HasPForces; }
    u32 getPForceCount() const { return static_cast<u32>(m_PForces.size()); }
    CPForce* getPForce(u32 index) const { return index < m_PForces.size() ? m_PForces[index].get() : nullptr; }

    // The time step of the current update, in seconds; the same for every
    // particle of one update.
    f32 getTimeStep() const { return m_TimeStep; }
    void setTimeStep(f32 seconds) { m_TimeStep = seconds; }

    // The system's generator, the 48-bit linear congruential one of drand48;
    // each value lies in [0, 1]. `seedRandom` sets the state as srand48 does.
    // `reset` starts the generator again from the same seed.
    void seedRandom(u32 seed);
    f32 getRandom();
    u64 getRandomState() const { return m_RandomState; }

private:
    std::vector<std::unique_ptr<CPForce>> m_PForces;
    bool m_HasPForces = false;
    f32 m_TimeStep = 0.0f;
    u32 m_Seed = 0x1234ABCD;
    u64 m_RandomState = 0x1234ABCD330Eull;
    void* m_UpdateRateLodSource = nullptr;  // 99
    std::vector<void*> m_LiveParticles;
};

}  // namespace tessel::collada::ps
