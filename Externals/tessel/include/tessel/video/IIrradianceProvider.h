#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::video {

// The baked lighting of the scene at one point, as shaders read it: the
// second-order spherical-harmonic terms per colour channel (cAr .. cBb four
// floats each, cC three) and the dominant light's direction and intensity.
struct SIrradianceValues {
    f32 cA[3][4] = {};
    f32 cB[3][4] = {};
    f32 cC[3] = {};
    f32 specularDirection[3] = {};
    f32 specularIntensity[3] = {};
};

// The global-illumination values shaders read: four basis colours and one
// hot spot.
struct SGlobalIlluminationValues {
    f32 basisColors[4][3] = {};
    f32 hotspotPosition[3] = {};
    f32 hotspotColor[3] = {};
};

// What evaluates the scene's lighting probes for the video driver (the
// scene's probe evaluator); the driver asks it at the centre of the world.
class IIrradianceProvider : public IReferenceCounted {
public:
    virtual void evaluate(const core::vector3df& point, SIrradianceValues& out) = 0;
};

// What evaluates the scene's baked global illumination for the video driver
// (the scene's global-illumination baker); asked at the same point. `out`
// arrives zeroed.
class IGlobalIlluminationProvider : public IReferenceCounted {
public:
    virtual void evaluate(const core::vector3df& point, SGlobalIlluminationValues& out) = 0;
};

}  // namespace tessel::video
