#pragma once

#include <boost/pool/poolfwd.hpp>
#include <list>
#include <memory>

#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "zkf/core/Mutex.h"
#include "zkf/core/SpinLock.h"

namespace tessel::collada::ps {

// The one process-wide registry of live particle systems. It creates them,
// keeps them in a list with the active ones in front and the idle ones at
// the back, owns the pool every particle record comes from, and keeps the
// particle budget all systems share: when a booking would pass it, idle
// systems at the back lose their storage first.
class CParticleSystemManager {
public:
    static constexpr u32 ParameterType = IColladaParticleSystem::ParameterType;
    static constexpr u32 ParameterBatching = IColladaParticleSystem::ParameterBatching;
    static constexpr s32 DefaultBudget = 1500;
    static constexpr u32 FirstChunk = 32;
    // Limits on what resource values can ask for: one booking, and the
    // records the pool adds in one growth step.
    static constexpr s32 MaxBooking = 1 << 20;
    static constexpr s32 MaxChunk = 1 << 16;

    static CParticleSystemManager& getInstance();

    // A new system, listed in front and inactive. The first one fills the
    // parameter offset table.
    IColladaParticleSystem* createParticleSystem();
    // A new system of baker kind `type` whose particles carry the
    // attributes of `vertexFlags`, batching as the last `setBatching` said
    // (off until then, as the driver's switch starts); the caller owns it
    // and removes it before deleting it.
    IColladaParticleSystem* create(u32 type, u32 vertexFlags);
    // Unlists `system`; nothing happens when it is not listed.
    void removeParticleSystem(IColladaParticleSystem* system);
    void remove(IColladaParticleSystem* system) { removeParticleSystem(system); }
    // Lists a system made elsewhere (in front, inactive) unless listed.
    void add(IColladaParticleSystem* system);

    // To the front when it gains particles, to the back when it loses them.
    void activate(IColladaParticleSystem* system);
    void deactivate(IColladaParticleSystem* system);

    // A record from the pool with its values on allocation.
    SParticle* allocateParticle();
    // Returns a record to the pool; false (and nothing done) for a record
    // the pool did not hand out.
    bool freeParticle(SParticle* particle);
    // Returns many records at once (null ones and those the pool did not
    // hand out are skipped): one pass over the sorted free list instead of
    // a search per record, so a mass death costs no more than its size.
    // The order of `records` is not kept.
    void freeParticles(SParticle** records, size_t count);

    // Books `count` slots for `system` and gives it storage for them.
    void reserveParticles(IColladaParticleSystem* system, s32 count);
    // Gives a system's booking back, returning its records to the pool.
    void releaseParticleStorage(IColladaParticleSystem* system);
    // Frees the storage of idle systems from the back, worth `amount` slots
    // when it can; stops at the first active system.
    void reclaimParticleStorage(s32 amount);
    // Books `needed` slots, reclaiming idle storage first when the budget
    // would be passed (the booking happens in any case).
    void bookParticles(IColladaParticleSystem* system, s32 needed);

    // Fills the offset table from `system` when it is empty.
    void cacheParameterOffsets(IColladaParticleSystem* system);
    // Hands `value` to the render data of every listed system.
    void notifyRenderData(s32 value);
    // Sets batching on every system whose baker kind is not 2 (strips) and
    // restarts it.
    void setBatching(bool enabled);
    void resetAll(u8 value) { setBatching(value != 0); }
    bool getBatching() const;
    // The shared particle buffers' last resize ("ParticleSystem.BufferResize":
    // 0 shrank, 1 no change, 2 grew), kept by the buffer manager. The
    // statistics display reads it and sets it back to 1.
    s32 getBufferResize() const;
    void setBufferResize(s32 state);

    s32 getParticleBudget() const { return particleBudget; }
    void setParticleBudget(s32 budget) { particleBudget = budget; }
    s32 getBookedTotal() const;
    size_t getCount() const;
    // The listed systems from front to back.
    std::vector<IColladaParticleSystem*> getSystems() const;
    // Records handed out and not returned.
    size_t getLiveRecordCount() const;
    // The pool's size of its next chunk, in records.
    size_t getNextChunkSize() const;

private:
    CParticleSystemManager();
    ~CParticleSystemManager();

    class CParticlePool;
    using Pool = CParticlePool;

    s32 particleBudget = DefaultBudget;
    s32 bookedTotal = 0;
    std::list<IColladaParticleSystem*> systems;
    std::unique_ptr<Pool> particlePool;
    mutable zkf::SpinLock poolLock;
    mutable zkf::Mutex mutex{true};
    size_t liveRecords = 0;
    bool batching = false;
};

// The particle system a particle-system node holds; null for other nodes.
inline IColladaParticleSystem* getNodeParticleSystem(scene::ISceneNode* node)
{
    if (node == nullptr || node->getType() != ESNT_COLLADA_PARTICLE_SYSTEM) {
        return nullptr;
    }
    return static_cast<CParticleSystemSceneNode*>(node)->getParticleSystem();
}

}  // namespace tessel::collada::ps
