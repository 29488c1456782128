#include "tessel/collada/ps/IColladaParticleSystem.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace tessel::collada::ps {

namespace {

std::vector<s32>& offsetTable()
{
    static std::vector<s32> table;
    return table;
}

}  // namespace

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
        return &m_Object;
    case 3:
        return &m_Value3;
    case 5:
        return &m_Flag5;
    case 6:
        return &m_Flag6;
    case 7:
        return &m_Flag7;
    case 98:
        return &m_Value98;
    case 99:
        return &m_UpdateRateLodSource;
    case 102:
        return &m_Value102;
    case 103:
        return &m_Flag103;
    case 104:
        return &m_Value104;
    case 105:
        return &m_Value105;
    default:
        return nullptr;
    }
}

void IColladaParticleSystem::reset()
{
    resetTileCounter();
    m_LiveParticles.clear();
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

}  // namespace tessel::collada::ps
