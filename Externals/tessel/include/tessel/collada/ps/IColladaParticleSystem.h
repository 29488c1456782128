#pragma once

#include <memory>
#include <vector>

#include "tessel/collada/ps/CPForce.h"
#include "tessel/collada/ps/CParticleColorComponent.h"
#include "tessel/collada/ps/CParticleParameterSlots.h"
#include "tessel/collada/ps/CParticleRenderData.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"

namespace tessel::video {
class CMaterial;
}

namespace tessel::scene {
class ISceneNodeAnimator;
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
    // Ids the engine reads itself.
    static constexpr u32 ParameterAnimationSource = 0;
    static constexpr u32 ParameterType = 3;
    static constexpr u32 ParameterMeshBuffer = 86;
    static constexpr u32 ParameterWorldBox = 88;
    static constexpr u32 ParameterShareProcessBuffer = 89;
    static constexpr u32 ParameterBatching = 90;
    static constexpr u32 ParameterOptions = 91;
    static constexpr u32 ParameterVertexFlags = 92;

    IColladaParticleSystem();
    // A system of `type` (0 billboards, 1 mesh particles, 2 strips) whose
    // particles carry the vertex attributes of `vertexFlags`.
    IColladaParticleSystem(u32 type, u32 vertexFlags);
    ~IColladaParticleSystem() override;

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
    // each value lies in [0, 1]. The seed starts it as srand48 does; a seed
    // of 0 starts it from a fresh draw of our 15-bit generator plus one, so
    // such systems differ from load to load. `reset` starts the generator
    // again the same way.
    void setSeed(u32 seed);
    // Starts the generator from `seed` exactly as srand48 does, 0 included.
    void seedRandom(u32 seed);
    u32 getSeed() const { return m_Seed; }
    f32 getRandom();
    u64 getRandomState() const { return m_RandomState; }

    // The three switches the description sets directly, not by id.
    bool getDirectFlag(u32 index) const { return index < 3 && m_DirectFlags[index]; }
    void setDirectFlag(u32 index, bool value)
    {
        if (index < 3) {
            m_DirectFlags[index] = value;
        }
    }

    // The node's absolute transformation, followed at every update, and the
    // copy the system works with.
    void setWorldMatrixReference(const core::matrix4* matrix) { m_WorldMatrixReference = matrix; }
    const core::matrix4* getWorldMatrixReference() const { return m_WorldMatrixReference; }
    void setWorldMatrix(const core::matrix4& matrix) { m_WorldMatrix = matrix; }
    const core::matrix4& getWorldMatrix() const { return m_WorldMatrix; }
    // The active camera's matrix (billboards face it); not owned.
    void setCameraMatrix(const core::matrix4* matrix) { m_CameraMatrix = matrix; }
    const core::matrix4* getCameraMatrix() const { return m_CameraMatrix; }
    // The animator whose time the named curves follow. Not held: the
    // animator holds the tracks bound into this system (and through them its
    // node), so a reference back would keep both alive for ever; the node
    // renews or clears it every frame from its root.
    void setAnimator(scene::ISceneNodeAnimator* animator) { m_Animator = animator; }
    scene::ISceneNodeAnimator* getAnimator() const { return m_Animator; }

    // One step of `seconds`: the world matrix is taken from its reference,
    // the time step set and the forces applied.
    void update(f32 seconds);
    u32 getUpdateCount() const { return m_UpdateCount; }
    // Takes the parameters set since the last call into use. A curve block
    // that does not hold its whole clip is reported: curves are read from
    // one block for the system's lifetime.
    void applyParameters();
    u32 getApplyCount() const { return m_ApplyCount; }

    CParticleRenderData& getRenderData() { return m_RenderData; }
    const CParticleRenderData& getRenderData() const { return m_RenderData; }
    const core::aabbox3df& getWorldBox() const { return m_WorldBox; }
    void setWorldBox(const core::aabbox3df& box) { m_WorldBox = box; }
    // Drawn in one batch with the other batching systems (parameter 90).
    bool isBatching();

private:
    std::vector<std::unique_ptr<CPForce>> m_PForces;
    bool m_HasPForces = false;
    f32 m_TimeStep = 0.0f;
    void restartGenerator();

    u32 m_Seed = 0x1234ABCD;
    u64 m_RandomState = 0x1234ABCD330Eull;
    void* m_UpdateRateLodSource = nullptr;  // 99
    core::aabbox3df m_WorldBox;             // 88
    std::vector<void*> m_LiveParticles;
    bool m_DirectFlags[3] = {};
    const core::matrix4* m_WorldMatrixReference = nullptr;
    core::matrix4 m_WorldMatrix;
    const core::matrix4* m_CameraMatrix = nullptr;
    scene::ISceneNodeAnimator* m_Animator = nullptr;
    u32 m_UpdateCount = 0;
    u32 m_ApplyCount = 0;
    CParticleRenderData m_RenderData;
};

}  // namespace tessel::collada::ps
