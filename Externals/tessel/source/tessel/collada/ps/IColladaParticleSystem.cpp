#include "tessel/collada/ps/IColladaParticleSystem.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "tessel/collada/CAnimationBlock.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/os/Printer.h"

namespace tessel::collada::ps {

namespace {

std::vector<s32>& offsetTable()
{
    static std::vector<s32> table;
    return table;
}

}  // namespace

IColladaParticleSystem::IColladaParticleSystem() = default;

IColladaParticleSystem::IColladaParticleSystem(u32 type, u32 vertexFlags)
{
    m_Value3 = type;
    if (auto* flags = static_cast<u32*>(getParameterPointer(ParameterVertexFlags))) {
        *flags = vertexFlags;
    }
}

IColladaParticleSystem::~IColladaParticleSystem() = default;

void* IColladaParticleSystem::getParameterPointer(u32 id)
{
    const std::vector<s32>& table = offsetTable();
    if (table.size() == ParameterCount && id < ParameterCount && table[id] >= 0) {
        return reinterpret_cast<u8*>(this) + table[id];
    }
    void* found = CParticleEmitterComponent::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleIds38To43Component::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleIds72To74Component::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleSizeComponent::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleMotionComponent::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleId1Component::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleIds55To71Component::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleColorComponent::getComponentParameterPointer(id);
    found = found != nullptr ? found : CParticleRenderDataComponent::getComponentParameterPointer(id);
    return found != nullptr ? found : getOwnParameterPointer(id);
}

void* IColladaParticleSystem::getOwnParameterPointer(u32 id)
{
    switch (id) {
    case 0:
        return &m_AnimationSource;
    case 3:
        return &m_Value3;
    case 5:
        return &m_Flag5;
    case 6:
        return &m_Flag6;
    case 7:
        return &m_Flag7;
    case 88:
        return &m_WorldBox;
    case 98:
        return m_Value98;
    case 99:
        return &m_UpdateRateLodSource;
    case 102:
        return &m_Value102;
    case 103:
        return &m_Flag103;
    case 104:
        return m_Value104;
    case 105:
        return m_Value105;
    default:
        return nullptr;
    }
}

void IColladaParticleSystem::reset()
{
    resetTileCounter();
    m_LiveParticles.clear();
    restartGenerator();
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
    std::vector<s32> built;
    built.reserve(ParameterCount);
    const auto base = reinterpret_cast<std::uintptr_t>(&system);
    for (u32 id = 0; id < ParameterCount; ++id) {
        const void* at = system.getParameterPointer(id);
        built.push_back(at != nullptr ? static_cast<s32>(reinterpret_cast<std::uintptr_t>(at) - base) : -1);
    }
    table = std::move(built);
}

s32 IColladaParticleSystem::addPForce(CPForce* force)
{
    if (force == nullptr) {
        return -1;
    }
    m_PForces.emplace_back(force);
    m_HasPForces = true;
    return static_cast<s32>(m_PForces.size() - 1);
}

void IColladaParticleSystem::applyPForces()
{
    const debugger::CScopedProfileEvent scope(debugger::EPS_PS_APPLY_FORCES);
    void* const* first = m_LiveParticles.data();
    void* const* last = first + m_LiveParticles.size();
    for (const std::unique_ptr<CPForce>& force : m_PForces) {
        force->apply(first, last, *this);
    }
}

namespace {

u8* propertyAddress(IColladaParticleSystem& system, u32 id)
{
    const std::vector<s32>& table = IColladaParticleSystem::getParameterOffsets();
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
    std::memcpy(at, &material, sizeof material);
    return true;
}

void IColladaParticleSystem::setSeed(u32 seed)
{
    m_Seed = seed;
    restartGenerator();
}

void IColladaParticleSystem::seedRandom(u32 seed)
{
    m_Seed = seed;
    m_RandomState = (static_cast<u64>(seed) << 16) + 0x330Eu;
}

void IColladaParticleSystem::restartGenerator()
{
    const u32 seed = m_Seed != 0 ? m_Seed : CTurbulenceRandom::next() + 1;
    m_RandomState = (static_cast<u64>(seed) << 16) + 0x330Eu;
}

f32 IColladaParticleSystem::getRandom()
{
    constexpr u64 Mask48 = (u64{1} << 48) - 1;
    m_RandomState = (m_RandomState * 0x5DEECE66Dull + 11u) & Mask48;
    const u32 top31 = static_cast<u32>(m_RandomState >> 17);
    return static_cast<f32>(static_cast<f64>(top31) * (1.0 / 2147483647.0));
}

void IColladaParticleSystem::update(f32 seconds)
{
    if (m_WorldMatrixReference != nullptr) {
        m_WorldMatrix = *m_WorldMatrixReference;
    }
    m_TimeStep = seconds;
    ++m_UpdateCount;
    if (m_HasPForces) {
        applyPForces();
    }
}

void IColladaParticleSystem::applyParameters()
{
    ++m_ApplyCount;
    const auto* block = static_cast<const CAnimationBlock*>(m_AnimationSource);
    if (block == nullptr) {
        return;
    }
    if (block->getFirstKeyTime() > block->getClipStart() || block->getLastKeyTime() < block->getClipEnd()) {
        os::Printer::logf(ELL_WARNING,
                          "It seems that animation data is streamed but this feature is not supported by particle "
                          "system :(");
    }
}

bool IColladaParticleSystem::isBatching()
{
    const auto* batching = static_cast<const u8*>(getParameterPointer(ParameterBatching));
    return batching != nullptr && *batching != 0;
}

}  // namespace tessel::collada::ps
