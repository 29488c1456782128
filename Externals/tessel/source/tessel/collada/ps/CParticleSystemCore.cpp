/*
 * Reads a system's own particle cap and samples the shared noise table through one offset per
 * channel, drawn from its random generator. The table has to exist before a sample is taken, so
 * the constructor builds it and then draws a first set of offsets.
 */
#include "tessel/collada/ps/CParticleSystemCore.h"

#include <cstring>

#include "tessel/collada/ps/CParticleSystemManager.h"

namespace tessel::collada::ps {

CParticleSystemCore::CParticleSystemCore()
{
    CParticleNoiseTable::build();
    // Offsets from the start, so that a system used before its first
    // restart still reads inside the table; the restart draws them again
    // after reseeding.
    drawNoiseOffsets();
}

CParticleSystemCore::~CParticleSystemCore() = default;

s32 CParticleSystemCore::getEffectiveMaxParticles()
{
    s32 maximum = 0;
    if (const void* at = getParameterPointer(14)) {
        std::memcpy(&maximum, at, sizeof maximum);
    }
    // An absent, zero or negative parameter sets no cap, so the shared budget applies.
    return maximum > 0 ? maximum : CParticleSystemManager::getInstance().getParticleBudget();
}

f32 CParticleSystemCore::noise(u32 channel, f32 frequency, f32 t) const
{
    const f32 offset = channel < noiseOffsets.size() ? noiseOffsets[channel] : 0.0f;
    return CParticleNoiseTable::sample((offset + t) * frequency);
}

core::vector3df CParticleSystemCore::noiseVector(u32 channel, const core::vector3df& frequencies, f32 t,
                                                 const core::vector3df& amplitudes) const
{
    // Uses three consecutive channels, so callers that want independent vectors must space theirs
    // three apart.
    return {noiseSigned(channel, frequencies.X, t, amplitudes.X),
            noiseSigned(channel + 1, frequencies.Y, t, amplitudes.Y),
            noiseSigned(channel + 2, frequencies.Z, t, amplitudes.Z)};
}

void CParticleSystemCore::setNoiseOffset(u32 channel, u32 value)
{
    if (noiseOffsets.size() < channel + 1) {
        noiseOffsets.resize(channel + 1, 0.0f);
    }
    // The remainder keeps the offset below the table size, whatever the draw.
    noiseOffsets[channel] = static_cast<f32>(value % static_cast<u32>(CParticleNoiseTable::Size));
}

void CParticleSystemCore::drawNoiseOffsets()
{
    for (u32 channel = 0; channel < NoiseChannelCount; ++channel) {
        // One draw per channel in ascending order: the same seed repeats the same offsets.
        setNoiseOffset(channel, random.next31());
    }
}

}  // namespace tessel::collada::ps
