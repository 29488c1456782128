/*
 * Stateless scalar helpers: a waveform picked by type, and a scaling of a value clamped to 0..1.
 */
#include <algorithm>
#include <cmath>

#include "Core/GameUtils.h"

namespace GameUtils {

float Waveform(float x, int type)
{
    switch (type) {
    case kWaveSine:
        return std::sin(x);
    case kWaveSquare:
        return std::sin(x) >= 0.0f ? 1.0f : -1.0f;
    case kWaveTriangle: {
        const float r = 2.0f * (x - std::floor(x + 0.5f));
        return 2.0f * std::fabs(r) - 1.0f;
    }
    case kWaveSawtooth:
        return 2.0f * (x - std::floor(x + 0.5f));
    default:
        return x;
    }
}

float ScaleUnitValue(float value, float factor)
{
    const float v = std::clamp(value, 0.0f, 1.0f);
    const float f = std::max(factor, 0.0f);
    if (f <= 1.0f) {
        return v * f;
    }
    // Above 1 the factor closes the gap to 1 instead of multiplying: 0.6 with factor 1.5 gives 0.6
    // + 0.4 * 0.5 = 0.8.
    return v + (1.0f - v) * (f - 1.0f);
}

}  // namespace GameUtils
