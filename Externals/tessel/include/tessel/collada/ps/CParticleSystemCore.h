#pragma once

#include <vector>

#include "tessel/collada/ps/CParticleRandom.h"
#include "tessel/collada/ps/SParticle.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {
class CAnimationBlock;
class CAnimationTrack;
class ITimeline;
}  // namespace tessel::collada

namespace tessel::collada::ps {

class IColladaParticleSystem;

// A curve parameter: a track of the system's curve data, null when absent.
using SParticleTrack = const CAnimationTrack*;

// The state every part of a particle system shares: each part derives from
// it virtually, so a system holds one. Parameters are reached by id through
// `getParameterPointer`, which the assembled system answers.
class CParticleSystemCore {
public:
    static constexpr u32 ParameterCount = 108;
    // Noise channels: one offset each into the noise table.
    static constexpr u32 NoiseChannelCount = 18;

    CParticleSystemCore();
    virtual ~CParticleSystemCore();
    CParticleSystemCore(const CParticleSystemCore&) = delete;
    CParticleSystemCore& operator=(const CParticleSystemCore&) = delete;

    // The address of parameter `id`'s storage in this system, or null (any
    // id above 107 included).
    virtual void* getParameterPointer(u32 id) = 0;
    virtual IColladaParticleSystem* getParticleSystem() = 0;

    // Smooth noise in [0, 1] of one channel at `time`, `frequency` cells per
    // second; the cell index wraps, so negative times and frequencies read
    // inside the table.
    f32 noise(u32 channel, f32 frequency, f32 time) const;
    // The same in [-amplitude, amplitude].
    f32 noiseSigned(u32 channel, f32 frequency, f32 time, f32 amplitude) const
    {
        return (2.0f * noise(channel, frequency, time) - 1.0f) * amplitude;
    }
    // Components x, y, z from channels `channel` to `channel` + 2.
    core::vector3df noiseVector(u32 channel, const core::vector3df& frequencies, f32 time,
                                const core::vector3df& amplitudes) const;
    // Stores `value` mod 2000 as the channel's offset, growing the list.
    void setNoiseOffset(u32 channel, u32 value);
    // Draws the offsets of every channel from the generator, in order.
    void drawNoiseOffsets();

    // The most live particles the system may hold: `maxParticles`
    // (parameter 14), or the manager's whole budget when that is 0 (no
    // limit of its own); never below 0. Bookings, index buffers and shared
    // reservations all size themselves by it.
    s32 getEffectiveMaxParticles();

    // A curve is usable while its track and the curve data are both set.
    bool isCurveUsable(SParticleTrack track) const { return track != nullptr && curveData != nullptr; }

    // Fields, in their order (parameter ids in the comments).
    s32 billboardMode = 0;                             // 102
    core::vector3df billboardAxisA{0.5f, 0.0f, 0.0f};  // 104
    core::vector3df billboardAxisB{0.0f, 0.5f, 0.0f};  // 105
    bool billboardAxesLocal = false;                   // 103
    std::vector<SParticle*> particles;                 // capacity: the booking
    f32 time = 0.0f;                                   // seconds
    f32 previousTime = 0.0f;                           // `time` before the last update
    f32 timeStep = 0.0f;                               // seconds simulated now
    f32 birthInterval = 0.0f;                          // `timeStep` per newborn
    bool localSpace = false;                           // 5
    bool scaleSizeWithNode = false;                    // 6
    bool scaleSpeedWithNode = false;                   // 7
    core::vector3df nodeScale{1.0f, 1.0f, 1.0f};       // of the node's world matrix
    // 0: the block the curves live in. The binder keeps it alive for as long
    // as the system; the system never releases it.
    const CAnimationBlock* curveData = nullptr;
    f32 lodNearDistance = 50.0f;                // 98
    f32 lodFarDistance = 500.0f;                // 98, second float
    f32 lodFactor = 0.0f;                       // 0 near, 1 far
    SRandomGenerator random{123456789};         //
    std::vector<f32> noiseOffsets;              // one per noise channel
    const core::matrix4* nodeMatrix = nullptr;  // the node's world matrix
    core::matrix4 previousNodeMatrix;           // refreshed every 1/30 s
    const core::matrix4* viewMatrix = nullptr;  // the camera's
    s32 bakerKind = 0;                          // 3: 0 billboard, 1 geometry, 2 strip
    // The timeline of the owning node's animation, which the emission track
    // follows; not held (see IColladaParticleSystem::setAnimator).
    ITimeline* timeline = nullptr;
};

// The older name of the shared state.
using CParticleSystemState = CParticleSystemCore;

}  // namespace tessel::collada::ps
