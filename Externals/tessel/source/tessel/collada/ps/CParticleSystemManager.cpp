/*
 * Keeps the list of particle systems, the pool their records come from and the total of records
 * booked against a shared budget. Activated systems move to the front of the list and deactivated
 * ones to the end, where reclaiming starts when a booking goes over budget. The mutex guards the
 * list and the bookings; methods that hold it call others that take it again, so it must be
 * recursive. The pool and its live count have their own spin lock, taken after the mutex where
 * both are needed.
 */
#include "tessel/collada/ps/CParticleSystemManager.h"

#include <algorithm>
#include <boost/pool/pool.hpp>
#include <functional>
#include <new>

#include "tessel/collada/ps/CParticleEmitterShapes.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/os/Printer.h"

namespace tessel::collada::ps {

namespace {

// Holds the pool lock for one allocation or one release.
class SSpinScope {
public:
    explicit SSpinScope(zkf::SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~SSpinScope() { m_Lock.Unlock(); }
    // A copy would release the same lock a second time.
    SSpinScope(const SSpinScope&) = delete;
    SSpinScope& operator=(const SSpinScope&) = delete;

private:
    zkf::SpinLock& m_Lock;
};

}  // namespace

// The record pool, with a return of many records in one merge into its
// address-sorted free list.
class CParticleSystemManager::CParticlePool : public boost::pool<boost::default_user_allocator_new_delete> {
public:
    using boost::pool<boost::default_user_allocator_new_delete>::pool;

    // `sorted` ascending, each handed out by this pool and not yet freed.
    void orderedFreeSorted(void* const* sorted, size_t count)
    {
        // Both sequences ascend, so the position in the free list moves forward and the merge
        // takes a single walk. With 10 and 40 free, returning 20 and 30 links 10 to 20, 20 to 30
        // and 30 to 40. The free list must already be in address order, which is why freeParticle
        // uses ordered_free.
        void* previous = nullptr;
        void* next = this->first;
        for (size_t i = 0; i < count; ++i) {
            while (next != nullptr && std::less<void*>()(next, sorted[i])) {
                previous = next;
                next = nextof(next);
            }
            // The link is stored in the record's own memory, so the record must have been
            // destroyed before.
            nextof(sorted[i]) = next;
            if (previous == nullptr) {
                this->first = sorted[i];
            } else {
                nextof(previous) = sorted[i];
            }
            previous = sorted[i];
        }
    }
};

CParticleSystemManager& CParticleSystemManager::getInstance()
{
    // A function-local static: built once even when two threads ask first.
    static CParticleSystemManager manager;
    return manager;
}

CParticleSystemManager::CParticleSystemManager()
    : particlePool(std::make_unique<Pool>(sizeof(SParticle), FirstChunk, 0))
{
    // The sphere emitter shape's direction table, filled before any system
    // can emit.
    buildEmissionDirections();
}

CParticleSystemManager::~CParticleSystemManager() = default;

IColladaParticleSystem* CParticleSystemManager::createParticleSystem()
{
    // The new system is listed at the front but not yet active. The list holds plain pointers:
    // removeParticleSystem takes a system out without deleting it.
    const zkf::Mutex::ScopedLock guard(mutex);
    auto* system = new IColladaParticleSystem();
    systems.push_front(system);
    system->listPosition = systems.begin();
    system->listed = true;
    system->active = false;
    cacheParameterOffsets(system);
    return system;
}

IColladaParticleSystem* CParticleSystemManager::create(u32 type, u32 vertexFlags)
{
    IColladaParticleSystem* system = createParticleSystem();
    // The type is cut to its low 8 bits, so 0x102 is stored as 2.
    system->setIntegerProperty(IColladaParticleSystem::ParameterType, static_cast<s32>(static_cast<u8>(type)));
    system->setIntegerProperty(IColladaParticleSystem::ParameterVertexFlags, static_cast<s32>(vertexFlags));
    system->setByteProperty(IColladaParticleSystem::ParameterBatching, getBatching() ? 1 : 0);
    return system;
}

void CParticleSystemManager::add(IColladaParticleSystem* system)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // Adding a system twice would leave two entries with one stored position, and a later move
    // would update just one of them.
    if (system == nullptr || system->listed) {
        return;
    }
    systems.push_front(system);
    system->listPosition = systems.begin();
    system->listed = true;
    system->active = false;
    cacheParameterOffsets(system);
}

void CParticleSystemManager::removeParticleSystem(IColladaParticleSystem* system)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // Searched by pointer and not through listPosition, so an unknown or null system is never
    // dereferenced.
    for (auto it = systems.begin(); it != systems.end(); ++it) {
        if (*it == system) {
            systems.erase(it);
            // The stored position is invalid after the erase; this flag keeps activate and
            // deactivate from using it.
            system->listed = false;
            // Its booking goes with it, or the budget would shrink by every
            // system ever removed.
            if (system->particles.capacity() > 0) {
                releaseParticleStorage(system);
            }
            return;
        }
    }
}

void CParticleSystemManager::activate(IColladaParticleSystem* system)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    if (system->active) {
        return;
    }
    // The stored position makes the move possible without a search, and has to be renewed each
    // time. An unlisted system changes its flag alone.
    if (system->listed) {
        systems.erase(system->listPosition);
        systems.push_front(system);
        system->listPosition = systems.begin();
    }
    system->active = true;
}

void CParticleSystemManager::deactivate(IColladaParticleSystem* system)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    if (!system->active) {
        return;
    }
    if (system->listed) {
        systems.erase(system->listPosition);
        // The end is where reclaimParticleStorage begins, so the system switched off last is the
        // first to lose its storage.
        system->listPosition = systems.insert(systems.end(), system);
    }
    system->active = false;
}

SParticle* CParticleSystemManager::allocateParticle()
{
    void* block = nullptr;
    {
        // The lock covers the pool and the counter; the record is constructed after its release to
        // keep the hold short.
        const SSpinScope guard(poolLock);
        block = particlePool->malloc();
        if (block != nullptr) {
            ++liveRecords;
        }
    }
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    // Value-initialised: the fields without an initial value read 0.
    return new (block) SParticle();
}

bool CParticleSystemManager::freeParticle(SParticle* particle)
{
    if (particle == nullptr) {
        return false;
    }
    const SSpinScope guard(poolLock);
    // A record made elsewhere is not the pool's to take.
    if (!particlePool->is_from(particle)) {
        return false;
    }
    // Destroyed first, because the pool writes its free-list link into the same memory.
    particle->~SParticle();
    particlePool->ordered_free(particle);
    --liveRecords;
    return true;
}

void CParticleSystemManager::freeParticles(SParticle** records, size_t count)
{
    // Sorting gives the merge its ascending input and puts duplicates side by side, so comparing
    // with the last kept record finds them. The caller's array is reordered and partly
    // overwritten, and should not be used as a list of particles afterwards.
    std::sort(records, records + count, std::less<SParticle*>());
    const SSpinScope guard(poolLock);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        SParticle* particle = records[i];
        // A record made elsewhere is not the pool's to take; one listed twice
        // goes back once.
        if (particle == nullptr || !particlePool->is_from(particle) || (kept > 0 && records[kept - 1] == particle)) {
            continue;
        }
        particle->~SParticle();
        // Kept records close up at the front: A, A, B becomes A, B with kept at 2. The write
        // position never passes the read position, so no unread entry is lost.
        records[kept++] = particle;
    }
    particlePool->orderedFreeSorted(reinterpret_cast<void* const*>(records), kept);
    liveRecords -= kept;
}

void CParticleSystemManager::reserveParticles(IColladaParticleSystem* system, s32 count)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // The count comes from resources: a negative one books nothing, and no
    // booking may ask for more than MaxBooking records.
    if (count < 0 || count > MaxBooking) {
        os::Printer::logf(ELL_WARNING, "particle system: booking of %d particles limited to %d", count,
                          count < 0 ? 0 : MaxBooking);
        count = count < 0 ? 0 : MaxBooking;
    }
    // Added in 64 bits and held at the largest s32, so that many bookings cannot turn the total
    // negative.
    bookedTotal = static_cast<s32>(std::min<s64>(static_cast<s64>(bookedTotal) + count, 0x7fffffff));
    {
        const SSpinScope pool(poolLock);
        // Sizes the pool's next chunk by the total demand, within 1 and MaxChunk. The lower bound
        // matters when nothing is booked, as a chunk of zero records would be of no use.
        particlePool->set_next_size(static_cast<size_t>(std::clamp<s32>(bookedTotal, 1, MaxChunk)));
    }
    system->particles.reserve(static_cast<size_t>(count));
    system->onCapacityChanged();
    system->setIntegerProperty(IColladaParticleSystem::ParameterBookedParticles, count);
    // This is the amount releaseParticleStorage later takes off the total.
    system->bookedParticles = count;
}

void CParticleSystemManager::releaseParticleStorage(IColladaParticleSystem* system)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // The booking is subtracted on each call, so a system must not be released twice in a row.
    // Removal and reclaiming both check for a nonzero capacity first, which is gone after the swap
    // below.
    bookedTotal -= system->bookedParticles;
    if (bookedTotal < 0) {
        bookedTotal = 0;
    }
    // Records still listed go back first: a system switched off by its level
    // of detail keeps its live particles.
    freeParticles(system->particles.data(), system->particles.size());
    // Swapped with an empty vector because clear() would keep the capacity, and with it the sign
    // that storage is held.
    std::vector<SParticle*>().swap(system->particles);
    system->releaseBuffers();
}

void CParticleSystemManager::reclaimParticleStorage(s32 amount)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    if (systems.empty()) {
        return;
    }
    auto it = std::prev(systems.end());
    while (amount > 0) {
        IColladaParticleSystem* system = *it;
        // Deactivated systems gather at the end, so the walk stops at the first active one.
        // Inactive systems further forward, such as new ones, are not reached.
        if (system->active) {
            break;
        }
        // A system inside its update on another thread keeps its storage.
        if (system->updateLock.TryLock()) {
            const auto capacity = static_cast<s64>(system->particles.capacity());
            if (capacity > 0) {
                // Counts capacity, and whole systems at a time: asked for 500 with two idle
                // systems of 300, it releases both. It may also end with less than was asked for.
                amount -= static_cast<s32>(std::min<s64>(capacity, 0x7fffffff));
                releaseParticleStorage(system);
            }
            system->updateLock.Unlock();
        }
        // Tested before stepping back, since an iterator must not move before the beginning.
        if (it == systems.begin()) {
            break;
        }
        --it;
    }
}

void CParticleSystemManager::bookParticles(IColladaParticleSystem* system, s32 needed)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // With a budget of 1000, 900 booked and 300 needed, 200 are to be reclaimed. The booking goes
    // ahead even if less came free, so the budget can be exceeded.
    if (static_cast<s64>(bookedTotal) + needed > particleBudget) {
        reclaimParticleStorage(static_cast<s32>(static_cast<s64>(bookedTotal) + needed - particleBudget));
    }
    reserveParticles(system, needed);
}

void CParticleSystemManager::cacheParameterOffsets(IColladaParticleSystem* system)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    IColladaParticleSystem::buildParameterOffsets(*system);
}

void CParticleSystemManager::notifyRenderData(s32 value)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    for (IColladaParticleSystem* system : systems) {
        system->onSharedSlotRemoved(value);
    }
}

void CParticleSystemManager::setBatching(bool enabled)
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // Remembered as well as passed on, because create gives new systems this value.
    batching = enabled;
    for (IColladaParticleSystem* system : systems) {
        const auto* kind = static_cast<const s32*>(system->getParameterPointer(ParameterType));
        // Systems of this type keep their setting and are not reinitialised.
        if (kind != nullptr && *kind == 2) {
            continue;
        }
        // Inside this block the name means the system's parameter and hides the manager's member.
        if (auto* batching = static_cast<bool*>(system->getParameterPointer(ParameterBatching))) {
            *batching = enabled;
        }
        system->reinitialize();
    }
}

s32 CParticleSystemManager::getBufferResize() const
{
    return CParticleSystemBufferManager::getInstance().getLastResizeState();
}

void CParticleSystemManager::setBufferResize(s32 state)
{
    CParticleSystemBufferManager::getInstance().setLastResizeState(state);
}

bool CParticleSystemManager::getBatching() const
{
    const zkf::Mutex::ScopedLock guard(mutex);
    return batching;
}

s32 CParticleSystemManager::getBookedTotal() const
{
    const zkf::Mutex::ScopedLock guard(mutex);
    return bookedTotal;
}

size_t CParticleSystemManager::getCount() const
{
    const zkf::Mutex::ScopedLock guard(mutex);
    return systems.size();
}

std::vector<IColladaParticleSystem*> CParticleSystemManager::getSystems() const
{
    const zkf::Mutex::ScopedLock guard(mutex);
    // A copy, so the caller can walk it without the mutex. It does not keep a system from being
    // removed or deleted in the meantime.
    return {systems.begin(), systems.end()};
}

size_t CParticleSystemManager::getLiveRecordCount() const
{
    // Guarded by the pool lock and not the mutex, because records are allocated and freed without
    // the latter.
    const SSpinScope guard(poolLock);
    return liveRecords;
}

size_t CParticleSystemManager::getNextChunkSize() const
{
    const SSpinScope guard(poolLock);
    return particlePool->get_next_size();
}

}  // namespace tessel::collada::ps
