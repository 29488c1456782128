#pragma once

#include <list>
#include <memory>
#include <vector>

#include "tessel/collada/ps/CPForce.h"
#include "tessel/collada/ps/CParticleColorComponent.h"
#include "tessel/collada/ps/CParticleModels.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "zkf/core/SpinLock.h"

namespace tessel::video {
class CMaterial;
}

namespace tessel::scene {
class ISceneNodeAnimator;
}

namespace tessel::collada {
class CAnimationBlock;
}

namespace tessel::collada::ps {

class IColladaParticleSystem;

// The live particles of a system as the force code and its callers see
// them: untyped pointers to the records.
class SLiveParticles {
public:
    explicit SLiveParticles(std::vector<SParticle*>& list) : m_List(list) {}
    void push_back(SParticle* particle) { m_List.push_back(particle); }
    // New entries are null: no record.
    void resize(size_t count) { m_List.resize(count, nullptr); }
    size_t size() const { return m_List.size(); }
    bool empty() const { return m_List.empty(); }
    SParticle* operator[](size_t index) const { return m_List[index]; }
    // Every object pointer has the one representation of `void*` here.
    void* const* data() const { return reinterpret_cast<void* const*>(m_List.data()); }

private:
    std::vector<SParticle*>& m_List;
};

// One particle effect: nine parts over one shared core, run in a fixed
// order once per update (birth, initialisation, ageing, removal of the
// dead, then the updaters and the render data). Its parameters (ids 0 to
// 107) are found by id: through the process-wide offset table once it is
// built, else by asking the parts in turn.
class IColladaParticleSystem : public CParticleEmissionModel,
                               public CParticlePositionModel,
                               public CParticleLifeModel,
                               public CParticleSizeModel,
                               public CParticleMotionModel,
                               public CParticleSpinModel,
                               public CParticleColorModel,
                               public CParticleRenderDataModel,
                               public CParticleForceModel {
public:
    static constexpr u32 ParameterCount = CParticleSystemCore::ParameterCount;
    // Ids the engine reads itself.
    static constexpr u32 ParameterAnimationSource = 0;
    static constexpr u32 ParameterType = 3;
    static constexpr u32 ParameterMaxParticles = 14;
    static constexpr u32 ParameterBookedParticles = 15;
    static constexpr u32 ParameterMeshBuffer = 86;
    static constexpr u32 ParameterWorldBox = 88;
    static constexpr u32 ParameterShareProcessBuffer = 89;
    static constexpr u32 ParameterBatching = 90;
    static constexpr u32 ParameterOptions = 91;
    static constexpr u32 ParameterVertexFlags = 92;
    // A level-of-detail interval from this value on switches the system off.
    static constexpr f32 LodOffThreshold = 5.0f;
    // The node matrix snapshot is refreshed at least this often (seconds).
    static constexpr f32 SnapshotInterval = 0.033333335f;

    IColladaParticleSystem();
    // A system of baker kind `type` (0 billboards, 1 mesh particles, 2
    // strips) whose particles carry the vertex attributes of `vertexFlags`.
    IColladaParticleSystem(u32 type, u32 vertexFlags);
    ~IColladaParticleSystem() override;

    void* getParameterPointer(u32 id) override;
    // The ids the core and the system itself answer; null for others.
    void* getOwnParameterPointer(u32 id);
    IColladaParticleSystem* getParticleSystem() override { return this; }

    // One step of `dt` seconds.
    void update(f32 dt);
    // Full restart: reseeds, frees every record, gives an active system's
    // booking back, draws the noise offsets and reinitialises the parts.
    void reinitialize();
    // Light restart: reseeds and frees every record; keeps the noise offsets
    // and the booking.
    void reset();
    // Reports when a parameter track's keys are not all resident in the
    // loaded part of `block`; a null block is not examined.
    void checkStreamedAnimation(const CAnimationBlock* block, const CAnimationTrack* track);

    // The live particles.
    SLiveParticles getLiveParticles() { return SLiveParticles(particles); }
    const std::vector<SParticle*>& getLiveParticles() const { return particles; }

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

    // The time step of the current update, in seconds.
    f32 getTimeStep() const { return timeStep; }
    void setTimeStep(f32 seconds) { timeStep = seconds; }

    // Stores the generator's seed and starts it again; 0 starts it from
    // rand() + 1, so such systems differ from load to load.
    void setSeed(u32 seed);
    // Starts the generator from `seed` exactly as srand48 does, 0 included.
    void seedRandom(u32 seed);
    u32 getSeed() const { return static_cast<u32>(random.seed); }
    f32 getRandom() { return random.uniform01(); }
    u64 getRandomState() const { return random.getState(); }

    // The three switches the description sets directly, not by id.
    bool getDirectFlag(u32 index) const { return index < 3 && m_DirectFlags[index]; }
    void setDirectFlag(u32 index, bool value)
    {
        if (index < 3) {
            m_DirectFlags[index] = value;
        }
    }

    // The node's absolute transformation, followed at every update, and the
    // copy taken at the last update.
    void setWorldMatrixReference(const core::matrix4* matrix) { nodeMatrix = matrix; }
    const core::matrix4* getWorldMatrixReference() const { return nodeMatrix; }
    void setWorldMatrix(const core::matrix4& matrix) { m_WorldMatrix = matrix; }
    const core::matrix4& getWorldMatrix() const { return m_WorldMatrix; }
    // The active camera's view matrix; not owned.
    void setCameraMatrix(const core::matrix4* matrix) { viewMatrix = matrix; }
    const core::matrix4* getCameraMatrix() const { return viewMatrix; }
    // The animator whose time the named curves follow; its timeline becomes
    // the one the emission track reads (none without an animator). Not
    // held: the animator holds the tracks bound into this system (and
    // through them its node), so a reference back would keep both alive for
    // ever; the node renews or clears it every frame from its root, before
    // the update.
    void setAnimator(scene::ISceneNodeAnimator* animator);
    scene::ISceneNodeAnimator* getAnimator() const { return m_Animator; }

    u32 getUpdateCount() const { return m_UpdateCount; }
    // Takes the parameters set since the last call into use: the curve
    // block is checked and the system restarts.
    void applyParameters();
    u32 getApplyCount() const { return m_ApplyCount; }

    // Drawn in one batch with the other batching systems (parameter 90).
    bool isBatching();

    // Kept by the manager.
    std::list<IColladaParticleSystem*>::iterator listPosition;
    bool listed = false;
    bool active = false;
    f32 accumulatedTime = 0.0f;
    f32 snapshotTime = 0.0f;
    bool firstUpdate = true;
    SParticleTrack lodUpdateCurve = nullptr;  // 99
    // Held for the whole of an update: the manager reclaims the storage of
    // an idle system only while it can take this without waiting, so it
    // never empties a list that an update on another thread is filling.
    zkf::SpinLock updateLock;

private:
    // Hands every record back to the pool and empties the list.
    void freeAllParticles();

    bool m_DirectFlags[3] = {};
    core::matrix4 m_WorldMatrix;
    scene::ISceneNodeAnimator* m_Animator = nullptr;
    u32 m_UpdateCount = 0;
    u32 m_ApplyCount = 0;
};

}  // namespace tessel::collada::ps
