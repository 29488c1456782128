#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada::ps {

class IColladaParticleSystem;

// The state every component of a particle system shares: each component
// derives from it virtually, so a system holds one. Parameters are reached
// by id through `getParameterPointer`, which the assembled system answers.
class CParticleSystemState {
public:
    virtual ~CParticleSystemState() = default;

    // The address of parameter `id`'s storage in this system, or null.
    virtual void* getParameterPointer(u32 id) = 0;
    virtual IColladaParticleSystem* getParticleSystem() = 0;

protected:
    // The fields with parameter ids (in the comments), in their order.
    friend class IColladaParticleSystem;
    u32 m_Value102 = 0;                       // 102
    f32 m_Value104[3] = {0.5f, 0.5f, 0.5f};   // 104
    u32 m_Value105[3] = {};                   // 105
    bool m_Flag103 = false;                   // 103
    bool m_Flag5 = false;                     // 5
    bool m_Flag6 = false;                     // 6
    bool m_Flag7 = false;                     // 7
    const void* m_AnimationSource = nullptr;  // 0: the block of the curves
    f32 m_Value98[2] = {50.0f, 50.0f};        // 98
    u32 m_Value3 = 0;                         // 3: the system type
};

}  // namespace tessel::collada::ps
