#include "tessel/video/IVideoDriver.h"

// The lighting values the engine parameters of shaders read.

namespace tessel::video {

void IVideoDriver::computeIrradiance(SIrradianceValues& out)
{
    if (m_irradianceProvider) {
        // The centre of an empty box is the origin.
        m_irradianceProvider->evaluate(m_worldBoundingBox.getCenter(), out);
    }
}

void IVideoDriver::computeGlobalIllumination(SGlobalIlluminationValues& /*out*/) const {}

void IVideoDriver::setIrradianceProvider(boost::intrusive_ptr<IIrradianceProvider> provider)
{
    m_irradianceProvider = std::move(provider);
}

}  // namespace tessel::video
