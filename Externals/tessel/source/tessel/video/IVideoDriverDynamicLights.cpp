/*
 * Keeps bound lights in consecutive global parameters starting at m_firstDynamicLightParameter,
 * with m_boundDynamicLights counting the slots in use. Binding appends a light, lookup accepts
 * only indices below the count, and unbinding puts the default light back into the used slots
 * before the count returns to zero.
 */
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CLight.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

void IVideoDriver::unbindDynamicLights()
{
    for (u32 i = 0; i < m_boundDynamicLights; ++i) {
        m_globalParameterManager->setParameter(static_cast<u16>(m_firstDynamicLightParameter + i), 0,
                                               m_defaultLight.get());
    }
    m_boundDynamicLights = 0;
}

void IVideoDriver::bindDynamicLight(CLight* light)
{
    // Lights past the limit are dropped silently. With a first parameter of 20 and two lights
    // bound, the next one goes to 22.
    if (m_firstDynamicLightParameter == 0xFFFF || m_boundDynamicLights >= m_limits.MaxDynamicLights) {
        return;
    }
    m_globalParameterManager->setParameter(static_cast<u16>(m_firstDynamicLightParameter + m_boundDynamicLights), 0,
                                           light);
    ++m_boundDynamicLights;
}

CLight* IVideoDriver::getDynamicLight(u32 index) const
{
    if (index >= m_boundDynamicLights) {
        return nullptr;
    }
    CLight* light = nullptr;
    m_globalParameterManager->getParameter(static_cast<u16>(m_firstDynamicLightParameter + index), 0, light);
    return light;
}

}  // namespace tessel::video
