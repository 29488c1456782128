#include "tessel/video/IVideoDriver.h"

#include "tessel/scene/CLightVolumeManager.h"

// The lighting values the engine parameters of shaders read.

namespace tessel::video {

void IVideoDriver::computeIrradiance(SIrradianceValues& out)
{
    // The centre of an empty box is the origin.
    const core::vector3df centre = m_worldBoundingBox.getCenter();
    // With no volume the manager answers magenta for every point; a world
    // whose volumes nobody loaded keeps the provider's lighting instead.
    if (m_lightVolumeManager && !m_lightVolumeManager->getVolumes().empty()) {
        core::vector4df cA[3];
        core::vector4df cB[3];
        core::vector3df cC;
        core::vector3df direction;
        core::vector3df color;
        m_lightVolumeManager->getLightingConstants(centre, cA[0], cA[1], cA[2], cB[0], cB[1], cB[2], cC, direction,
                                                   color);
        for (u32 channel = 0; channel < 3; ++channel) {
            for (u32 i = 0; i < 4; ++i) {
                out.cA[channel][i] = cA[channel][i];
                out.cB[channel][i] = cB[channel][i];
            }
            out.cC[channel] = cC[channel];
            out.specularDirection[channel] = direction[channel];
            out.specularIntensity[channel] = color[channel];
        }
        return;
    }
    if (m_irradianceProvider) {
        m_irradianceProvider->evaluate(centre, out);
    }
}

void IVideoDriver::computeGlobalIllumination(SGlobalIlluminationValues& out) const
{
    if (!m_globalIlluminationProvider) {
        return;
    }
    out = SGlobalIlluminationValues();
    m_globalIlluminationProvider->evaluate(m_worldBoundingBox.getCenter(), out);
}

void IVideoDriver::setIrradianceProvider(boost::intrusive_ptr<IIrradianceProvider> provider)
{
    m_irradianceProvider = std::move(provider);
}

void IVideoDriver::setGlobalIlluminationProvider(boost::intrusive_ptr<IGlobalIlluminationProvider> provider)
{
    m_globalIlluminationProvider = std::move(provider);
}

void IVideoDriver::createLightVolumeManager()
{
    if (!m_lightVolumeManager) {
        m_lightVolumeManager = new scene::CLightVolumeManager(this);
    }
}

}  // namespace tessel::video
