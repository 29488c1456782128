#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"

namespace tessel::collada::ps {

// The process-wide list of live particle systems: it makes them, lists them
// and runs the passes over all of them.
class CParticleSystemManager {
public:
    static constexpr u32 ParameterType = 3;
    static constexpr u32 ParameterBatching = 90;

    static CParticleSystemManager& getInstance()
    {
        static CParticleSystemManager manager;
        return manager;
    }

    // A new system of `type` whose particles carry the attributes of
    // `vertexFlags`, listed here; the caller owns it and removes it before
    // deleting it. The first system made builds the parameter offsets.
    IColladaParticleSystem* create(u32 type, u32 vertexFlags)
    {
        auto* system = new IColladaParticleSystem(type, vertexFlags);
        IColladaParticleSystem::buildParameterOffsets(*system);
        add(system);
        return system;
    }

    void add(IColladaParticleSystem* system)
    {
        const std::lock_guard<std::mutex> guard(m_Lock);
        if (system != nullptr && std::find(m_Systems.begin(), m_Systems.end(), system) == m_Systems.end()) {
            m_Systems.push_back(system);
        }
    }
    void remove(IColladaParticleSystem* system)
    {
        const std::lock_guard<std::mutex> guard(m_Lock);
        m_Systems.erase(std::remove(m_Systems.begin(), m_Systems.end(), system), m_Systems.end());
    }
    size_t getCount() const
    {
        const std::lock_guard<std::mutex> guard(m_Lock);
        return m_Systems.size();
    }

    // Sets the batching switch to `value` on every system whose type is not
    // 2, and restarts each of those.
    void resetAll(u8 value)
    {
        const std::lock_guard<std::mutex> guard(m_Lock);
        for (IColladaParticleSystem* system : m_Systems) {
            const auto* type = static_cast<const u32*>(system->getParameterPointer(ParameterType));
            if (type != nullptr && *type == 2) {
                continue;
            }
            if (auto* batching = static_cast<u8*>(system->getParameterPointer(ParameterBatching))) {
                *batching = value;
            }
            system->reset();
        }
    }

private:
    mutable std::mutex m_Lock;
    std::vector<IColladaParticleSystem*> m_Systems;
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
