#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada::ps {

// Sizes the particle systems' shared buffers for each frame. Scene managers
// hand it the frame duration after every registration; until the particle
// systems exist the engine's own manager only remembers the last duration.
// Another manager can be installed in its place (a test double).
class CParticleSystemBufferManager {
public:
    virtual ~CParticleSystemBufferManager() = default;

    // The installed manager; the engine's own when none was installed.
    static CParticleSystemBufferManager& getInstance();
    // Installs `manager` (null restores the engine's own); returns the one
    // it replaces. Main thread only.
    static CParticleSystemBufferManager* setInstance(CParticleSystemBufferManager* manager);

    virtual void onFrame(f32 frameDurationMs) { m_lastFrameDuration = frameDurationMs; }
    f32 getLastFrameDuration() const { return m_lastFrameDuration; }

private:
    f32 m_lastFrameDuration = 0.0f;
};

}  // namespace tessel::collada::ps
