#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {

// One baked lighting sample of a light volume: second-order spherical-
// harmonic coefficients 0 to 8 of red, then green, then blue, and the
// dominant light's direction and colour.
struct SLightVolumeSample {
    static constexpr u32 kCoefficientCount = 9;
    static constexpr u32 kSHCount = 27;

    f32 SH[kSHCount] = {};
    core::vector3df Direction;
    core::vector3df Color;

    // Coefficient `index` (0 to 8) of channel `channel` (0 red, 1 green, 2 blue).
    f32& coefficient(u32 channel, u32 index) { return SH[channel * kCoefficientCount + index]; }
    f32 coefficient(u32 channel, u32 index) const { return SH[channel * kCoefficientCount + index]; }

    void clear();
    // Cleared, then coefficient 0 of red, green and blue.
    void setAmbient(f32 r, f32 g, f32 b);
    // The SH part only; direction and colour are kept.
    void add(const SLightVolumeSample& other);
    void multiply(f32 s);

    // The sample's SH part weighted by `w`, with no direction or colour.
    static SLightVolumeSample scale(const SLightVolumeSample& sample, f32 w);
    // `t` clamped to [0, 1]; the direction is normalised unless it is zero.
    static SLightVolumeSample lerp(const SLightVolumeSample& a, const SLightVolumeSample& b, f32 t);
};
static_assert(sizeof(SLightVolumeSample) == 33 * sizeof(f32));

}  // namespace tessel::scene
