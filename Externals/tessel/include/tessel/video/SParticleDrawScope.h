#pragma once

#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

// Counts the draw calls a driver makes during a scope as particle draw calls
// as well (IVideoDriver::getParticleDrawCallCount). Scopes nest; a null
// driver makes the guard inert.
class SParticleDrawScope {
public:
    explicit SParticleDrawScope(IVideoDriver* driver)
        : m_driver(driver), m_previous(driver != nullptr && driver->isCountingParticleDraws())
    {
        if (m_driver != nullptr) {
            m_driver->setCountingParticleDraws(true);
        }
    }
    ~SParticleDrawScope()
    {
        if (m_driver != nullptr) {
            m_driver->setCountingParticleDraws(m_previous);
        }
    }

    SParticleDrawScope(const SParticleDrawScope&) = delete;
    SParticleDrawScope& operator=(const SParticleDrawScope&) = delete;

private:
    IVideoDriver* m_driver;
    bool m_previous;
};

}  // namespace tessel::video
