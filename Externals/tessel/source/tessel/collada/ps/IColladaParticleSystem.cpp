/*
 * Drives a particle system through its steps and gives access to its parameters by id. update()
 * collects time until the level of detail allows a step, then creates and initializes particles,
 * ages them, returns the dead to the manager and runs the colour, size, force, motion and spin
 * stages over the living. Parameters are found by asking each model in turn;
 * buildParameterOffsets() stores the results once as byte offsets in a table shared by the
 * systems. The property setters work through that table alone, so they fail until it is built.
 */
#include "tessel/collada/ps/IColladaParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/ps/CParticleCurve.h"
#include "tessel/collada/ps/CParticleEmitterShapes.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada::ps {

namespace {

// One table for the process. Its offsets count from the address of the IColladaParticleSystem, so
// its use relies on every system having the same layout.
std::vector<s32>& offsetTable()
{
    static std::vector<s32> table;
    return table;
}

zkf::debugger::ProfilerCategory& particleCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE_PARTICLE_SYSTEM);
}

}  // namespace

IColladaParticleSystem::IColladaParticleSystem() = default;

IColladaParticleSystem::IColladaParticleSystem(u32 type, u32 vertexFlags)
{
    // Only the low byte of the type is kept: 258 becomes 2.
    bakerKind = static_cast<s32>(static_cast<u8>(type));
    vertexAttributes = vertexFlags;
}

IColladaParticleSystem::~IColladaParticleSystem()
{
    freeAllParticles();
}

void* IColladaParticleSystem::getParameterPointer(u32 id)
{
    if (id >= ParameterCount) {
        return nullptr;
    }
    const std::vector<s32>& table = offsetTable();
    // Until the table is complete the models are asked one after another, and the first that knows
    // the id wins. buildParameterOffsets() depends on this path to fill the table.
    if (table.size() == ParameterCount) {
        return table[id] >= 0 ? reinterpret_cast<u8*>(this) + table[id] : nullptr;
    }
    void* found = CParticleEmissionModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticlePositionModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleLifeModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleSizeModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleMotionModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleForceModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleSpinModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleColorModel::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleRenderDataModel::getComponentParameterPointer(id);
    return found != nullptr ? found : getOwnParameterPointer(id);
}

// Asked last, for the ids that no model answered. The pointer leads to the live field, so a write
// through it takes effect directly and must match the field's type.
void* IColladaParticleSystem::getOwnParameterPointer(u32 id)
{
    switch (id) {
    case 0:
        return &curveData;
    case 3:
        return &bakerKind;
    case 5:
        return &localSpace;
    case 6:
        return &scaleSizeWithNode;
    case 7:
        return &scaleSpeedWithNode;
    case 98:
        return &lodNearDistance;
    case 99:
        return &lodUpdateCurve;
    case 102:
        return &billboardMode;
    case 103:
        return &billboardAxesLocal;
    case 104:
        return &billboardAxisA;
    case 105:
        return &billboardAxisB;
    default:
        return nullptr;
    }
}

namespace {

// Holds the lock for a scope, so that the early returns of update() release it too. Copying is
// forbidden because a copy would unlock a second time.
class SUpdateScope {
public:
    explicit SUpdateScope(zkf::SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~SUpdateScope() { m_Lock.Unlock(); }
    SUpdateScope(const SUpdateScope&) = delete;
    SUpdateScope& operator=(const SUpdateScope&) = delete;

private:
    zkf::SpinLock& m_Lock;
};

}  // namespace

void IColladaParticleSystem::update(f32 dt)
{
    const SUpdateScope updating(updateLock);
    const zkf::debugger::ProfilerScope scope("[Tessel] ps - update", nullptr, particleCategory());
    ++m_UpdateCount;
    if (nodeMatrix != nullptr) {
        m_WorldMatrix = *nodeMatrix;
    }

    // 1. The first update takes the node's matrix as its own past.
    if (firstUpdate) {
        // Set again by reset() and reinitialize(). Without this step the first update would see
        // the node jump from an old matrix to the present one.
        firstUpdate = false;
        refreshShape();
        if (nodeMatrix != nullptr) {
            previousNodeMatrix = *nodeMatrix;
        }
    }
    // 2. Node scale and level of detail.
    if (nodeMatrix != nullptr) {
        const core::matrix4& m = *nodeMatrix;
        // The length of each basis vector is the scale along that axis: (0, 2, 0) gives 2, however
        // the node is turned.
        nodeScale = core::vector3df(core::vector3df(m[0], m[1], m[2]).getLength(),
                                    core::vector3df(m[4], m[5], m[6]).getLength(),
                                    core::vector3df(m[8], m[9], m[10]).getLength());
        // Equal distances would divide by zero below; the factor then keeps its value.
        if (lodNearDistance != lodFarDistance) {
            core::vector3df camera;
            if (viewMatrix != nullptr) {
                const core::matrix4& v = *viewMatrix;
                const core::vector3df t(-v[12], -v[13], -v[14]);
                // The inverse rotation of the view: its transpose.
                camera = core::vector3df(v[0] * t.X + v[1] * t.Y + v[2] * t.Z, v[4] * t.X + v[5] * t.Y + v[6] * t.Z,
                                         v[8] * t.X + v[9] * t.Y + v[10] * t.Z);
            }
            const f32 distance = (m.getTranslation() - camera).getLength();
            // Runs from 0 at the near distance to 1 at the far one: with 10 and 30, a distance of
            // 20 gives 0.5. Only the lower end is clamped, so the curve may be read beyond 1.
            lodFactor = (distance - lodNearDistance) / (lodFarDistance - lodNearDistance);
            if (lodFactor < 0.0f) {
                lodFactor = 0.0f;
            }
        }
    }
    // 3, 4. The update interval the level of detail asks for.
    f32 threshold = -1.0f;
    CParticleCurve lodCurve(*this, lodUpdateCurve);
    if (lodCurve.isUsable()) {
        lodCurve.evaluate(lodFactor, &threshold);
        // Switched off by distance: this returns before any time is added, so the system stands
        // still and keeps its particles.
        if (threshold >= LodOffThreshold) {
            if (active) {
                CParticleSystemManager::getInstance().deactivate(this);
            }
            return;
        }
    }
    // 5, 6.
    accumulatedTime += dt;
    snapshotTime += dt;
    // The time of calls that return here is not lost. With a threshold of 0.1 and calls of 0.04,
    // the third call reaches 0.12 and steps by that amount.
    if (accumulatedTime < threshold) {
        return;
    }
    // 7.
    previousTime = time;
    time += dt;
    timeStep = accumulatedTime;
    accumulatedTime = 0.0f;
    // 8, 9.
    const u32 first = generateParticles();
    // Nothing to age or draw, but the past pose of the node and shape still moves along, so that
    // later births do not start from a stale one.
    if (particles.empty()) {
        if (nodeMatrix != nullptr) {
            previousNodeMatrix = *nodeMatrix;
        }
        shape->syncPrevious();
        return;
    }
    // 10, 11.
    const auto newborn = static_cast<u32>(particles.size()) - first;
    // The time between two births in this step: 4 newborn in 0.1 give 0.025. The other branch
    // avoids a division by zero.
    birthInterval = newborn > 0 ? timeStep / static_cast<f32>(newborn) : timeStep;
    if (newborn > 0) {
        // The newborn occupy the end of the list from `first` on. They must be set up before the
        // dead are moved, since the swaps below make that index meaningless.
        initPLife(first);
        initPColor(first);
        initPSize(first);
        initPPosition(first);
        initPMotion(first);
        initPSpin(first);
    }
    // 12.
    applyPLife();
    // 13. Dead particles to the back; the order of the living is not kept.
    size_t live = particles.size();
    {
        const zkf::debugger::ProfilerScope kill("[Tessel] ps - kill old particles", nullptr, particleCategory());
        // Ages 0.2, 1, 0.5, 1: the last entry is dead and is cut off, then entry 1 swaps with
        // entry 2. Two living remain in front, and the dead lie from `live` on.
        size_t i = 0;
        while (i < live) {
            if (particles[i]->age < 1.0f) {
                ++i;
                continue;
            }
            while (live > i + 1 && particles[live - 1]->age >= 1.0f) {
                --live;
            }
            --live;
            // `i` stays where it is, so the particle swapped in is tested next. When the dead one
            // is itself the last, it swaps with itself and the loop ends.
            std::swap(particles[i], particles[live]);
        }
    }
    // 14.
    if (particles.capacity() > 0) {
        const zkf::debugger::ProfilerScope resize("[Tessel] ps - resize", nullptr, particleCategory());
        CParticleSystemManager& manager = CParticleSystemManager::getInstance();
        // The dead go back to the manager before the resize, which drops the only pointers to them
        // held here.
        manager.freeParticles(particles.data() + live, particles.size() - live);
        particles.resize(live);
    }
    // 15.
    if (live > 0 && !active) {
        // The manager is called only when the list changes between empty and filled, not on every
        // step.
        CParticleSystemManager::getInstance().activate(this);
    } else if (live == 0 && active) {
        CParticleSystemManager::getInstance().deactivate(this);
    }
    // 16.
    applyPColor();
    // Size and speed scale come before motion and spin: applyPMotion() multiplies the velocity by
    // the speed scale, and applyPSpin() derives the pivot offset from the size.
    applyPSize();
    applySpeedScale();
    if (hasPForces()) {
        applyPForces();
    }
    applyPMotion();
    applyPSpin();
    applyRenderData();
    // 17.
    if (nodeMatrix != nullptr && snapshotTime >= SnapshotInterval) {
        previousNodeMatrix = *nodeMatrix;
        snapshotTime = 0.0f;
    }
}

void IColladaParticleSystem::freeAllParticles()
{
    // The list holds bare pointers to particles that the manager takes back; clearing it alone
    // would not return them.
    if (particles.empty()) {
        return;
    }
    CParticleSystemManager::getInstance().freeParticles(particles.data(), particles.size());
    particles.clear();
}

// The thorough restart: besides clocks and particles it gives up the particle storage, draws new
// noise offsets, and rebuilds the shape and render data. The random source is reseeded first
// because the offsets are drawn after it.
void IColladaParticleSystem::reinitialize()
{
    random.reseed();
    freeAllParticles();
    time = previousTime = 0.0f;
    accumulatedTime = 0.0f;
    firstUpdate = true;
    snapshotTime = 0.0f;
    if (active) {
        CParticleSystemManager::getInstance().releaseParticleStorage(this);
    }
    drawNoiseOffsets();
    resetTileCounter();
    rebuildShape();
    initializeRenderData();
    sortForces();
}

// The lighter restart: storage and render data stay, the shape is only refreshed, and the emission
// carry and batch state are cleared.
void IColladaParticleSystem::reset()
{
    random.reseed();
    freeAllParticles();
    time = previousTime = 0.0f;
    accumulatedTime = 0.0f;
    firstUpdate = true;
    snapshotTime = 0.0f;
    emissionCarry = 0.0f;
    resetTileCounter();
    refreshShape();
    batchToDraw = -1;
    closeBatch = false;
}

void IColladaParticleSystem::checkStreamedAnimation(const CAnimationBlock* block, const CAnimationTrack* track)
{
    // A track without keys has no first or last time to compare.
    if (block == nullptr || track == nullptr || track->getKeyCount() <= 0) {
        return;
    }
    const s32 first = track->getKeyTime(0);
    const s32 last = track->getKeyTime(track->getKeyCount() - 1);
    // Comparing the two ends is enough when keys are in time order. A block holding 0 to 1000
    // fails for a track running from 500 to 1500.
    const bool resident = first >= block->getFirstKeyTime() && last <= block->getLastKeyTime();
    ZKF_ASSERT_MSG(resident,
                   "It seems that animation data is streamed but this feature is not supported by particle system :(");
}

const std::vector<s32>& IColladaParticleSystem::getParameterOffsets()
{
    return offsetTable();
}

void IColladaParticleSystem::buildParameterOffsets(IColladaParticleSystem& system)
{
    // Systems are created under their manager's lock; this one covers
    // callers without it.
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard(lock);
    std::vector<s32>& table = offsetTable();
    if (!table.empty()) {
        return;
    }
    // Filled aside, so that getParameterPointer() keeps asking the models until the whole table is
    // moved into place. An id without a field is stored as -1.
    std::vector<s32> built;
    built.reserve(ParameterCount);
    const auto base = reinterpret_cast<std::uintptr_t>(&system);
    for (u32 id = 0; id < ParameterCount; ++id) {
        const void* at = system.getParameterPointer(id);
        built.push_back(at != nullptr ? static_cast<s32>(reinterpret_cast<std::uintptr_t>(at) - base) : -1);
    }
    table = std::move(built);
}

namespace {

u8* propertyAddress(IColladaParticleSystem& system, u32 id)
{
    const std::vector<s32>& table = IColladaParticleSystem::getParameterOffsets();
    // Also covers a table that is not built yet: it is empty, so every id is refused. Unlike
    // getParameterPointer(), this does not fall back on the models.
    if (id >= table.size() || table[id] < 0) {
        return nullptr;
    }
    return reinterpret_cast<u8*>(&system) + table[id];
}

}  // namespace

bool IColladaParticleSystem::setIntegerProperty(u32 id, s32 value)
{
    u8* at = propertyAddress(*this, id);
    if (at == nullptr) {
        return false;
    }
    // Writes four bytes whatever the id stands for, so the field must be that wide or its
    // neighbours are overwritten. One-byte switches go through setByteProperty().
    std::memcpy(at, &value, sizeof value);
    return true;
}

bool IColladaParticleSystem::setByteProperty(u32 id, u8 value)
{
    u8* at = propertyAddress(*this, id);
    if (at == nullptr) {
        return false;
    }
    *at = value;
    return true;
}

bool IColladaParticleSystem::setMaterialProperty(u32 id, video::CMaterial* material)
{
    u8* at = propertyAddress(*this, id);
    if (at == nullptr) {
        return false;
    }
    // Stores the pointer itself; no reference is added here, so the material has to outlive its
    // use.
    std::memcpy(at, &material, sizeof material);
    return true;
}

void IColladaParticleSystem::setSeed(u32 seed)
{
    // The value is stored before reseeding, and it stays stored for the reseed() calls in reset()
    // and reinitialize().
    random.seed = static_cast<s32>(seed);
    random.reseed();
}

void IColladaParticleSystem::seedRandom(u32 seed)
{
    random.setSeed(static_cast<s32>(seed));
}

void IColladaParticleSystem::applyParameters()
{
    ++m_ApplyCount;
    const CAnimationBlock* block = curveData;
    if (block == nullptr) {
        return;
    }
    // Warns when the loaded keys do not cover the clip, as with keys up to 1000 and a clip ending
    // at 1500. It only reports; nothing is changed.
    if (block->getFirstKeyTime() > block->getClipStart() || block->getLastKeyTime() < block->getClipEnd()) {
        os::Printer::logf(ELL_WARNING,
                          "It seems that animation data is streamed but this feature is not supported by particle "
                          "system :(");
    }
}

void IColladaParticleSystem::setAnimator(scene::ISceneNodeAnimator* animator)
{
    m_Animator = animator;
    // A bare pointer that does not keep the timeline alive by itself. A null animator clears it.
    timeline = animator != nullptr ? animator->getTimeline().get() : nullptr;
}

bool IColladaParticleSystem::isBatching()
{
    // Read as a byte because any value other than 0 counts as on. A missing parameter means no
    // batching.
    const auto* batching = static_cast<const u8*>(getParameterPointer(ParameterBatching));
    return batching != nullptr && *batching != 0;
}

}  // namespace tessel::collada::ps
