#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SColor.h"

namespace tessel::collada::ps {

// Hue (degrees, 0 to 360), saturation, value and alpha (0 to 1) of a colour,
// as the colour initialiser varies them.
struct SParticleHsva {
    f32 hue = 0.0f;
    f32 saturation = 0.0f;
    f32 value = 0.0f;
    f32 alpha = 0.0f;
};

SParticleHsva particleColorToHsva(video::SColor color);
// Each byte is its channel times 255, truncated; a hue of 360 reads as 0.
video::SColor particleHsvaToColor(const SParticleHsva& hsva);

}  // namespace tessel::collada::ps
