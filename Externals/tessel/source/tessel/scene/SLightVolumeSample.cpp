/*
 * Arithmetic on light samples that hold SH coefficients, a color and a direction. Only lerp blends
 * all three; add, multiply and scale work on the coefficients alone.
 */
#include "tessel/scene/SLightVolumeSample.h"

namespace tessel::scene {

void SLightVolumeSample::clear()
{
    *this = SLightVolumeSample();
}

void SLightVolumeSample::setAmbient(f32 r, f32 g, f32 b)
{
    // Resets the whole sample, so Color, Direction and the other coefficients keep nothing from
    // earlier use.
    clear();
    coefficient(0, 0) = r;
    coefficient(1, 0) = g;
    coefficient(2, 0) = b;
}

void SLightVolumeSample::add(const SLightVolumeSample& other)
{
    for (u32 i = 0; i < kSHCount; ++i) {
        SH[i] += other.SH[i];
    }
}

void SLightVolumeSample::multiply(f32 s)
{
    for (f32& value : SH) {
        value *= s;
    }
}

SLightVolumeSample SLightVolumeSample::scale(const SLightVolumeSample& sample, f32 w)
{
    // Color and Direction of the result stay at their defaults instead of following the source
    // sample.
    SLightVolumeSample result;
    for (u32 i = 0; i < kSHCount; ++i) {
        result.SH[i] = sample.SH[i] * w;
    }
    return result;
}

SLightVolumeSample SLightVolumeSample::lerp(const SLightVolumeSample& a, const SLightVolumeSample& b, f32 t)
{
    // Written so that a NaN weight counts as 0.
    t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    SLightVolumeSample result;
    for (u32 i = 0; i < kSHCount; ++i) {
        result.SH[i] = a.SH[i] * (1.0f - t) + b.SH[i] * t;
    }
    result.Color = a.Color + (b.Color - a.Color) * t;
    result.Direction = a.Direction + (b.Direction - a.Direction) * t;
    // Opposite unit directions blended at t = 0.5 cancel to zero, which has no direction to
    // normalize.
    if (result.Direction.getLength() != 0.0f) {
        result.Direction.normalize();
    }
    return result;
}

}  // namespace tessel::scene
