#pragma once

#include <cmath>

#include "tessel/core/tessel_types.h"

namespace tessel::core {

// Tolerance of weight and equality tests: a weight counts as non-zero above it.
inline constexpr f32 ROUNDING_ERROR_f32 = 1.0f / 8388608.0f;  // 2^-23
inline constexpr f64 ROUNDING_ERROR_f64 = 1e-8;

inline constexpr f32 PI = 3.14159265358979323846f;
inline constexpr f64 PI64 = 3.14159265358979323846;

// The f32 value of pi divided by 180 in f32, so that every conversion of an
// angle in degrees rounds exactly like the renderer's own.
inline constexpr f32 DEGREES_TO_RADIANS = PI / 180.0f;
inline constexpr f32 RADIANS_TO_DEGREES = 180.0f / PI;
inline constexpr f64 DEGREES_TO_RADIANS_F64 = PI64 / 180.0;
inline constexpr f64 RADIANS_TO_DEGREES_F64 = 180.0 / PI64;

// The upper bound is tested first: with low > high a value above high gives
// high, and a NaN value comes back unchanged.
template <class T>
constexpr T clamp(const T& value, const T& low, const T& high)
{
    if (value > high)
        return high;
    if (value < low)
        return low;
    return value;
}

template <class T>
constexpr const T& min_(const T& a, const T& b)
{
    return a < b ? a : b;
}

template <class T>
constexpr const T& max_(const T& a, const T& b)
{
    return a < b ? b : a;
}

constexpr f32 lerp(f32 a, f32 b, f32 t)
{
    return a + (b - a) * t;
}

// -1 below zero, else 1 (also for -0 and NaN).
constexpr s32 sign(f32 value)
{
    return value < 0.0f ? -1 : 1;
}

inline bool iszero(f32 a, f32 tolerance = ROUNDING_ERROR_f32)
{
    return std::fabs(a) <= tolerance;
}

inline bool iszero(f64 a, f64 tolerance = ROUNDING_ERROR_f64)
{
    return std::fabs(a) <= tolerance;
}

inline bool equals(f32 a, f32 b, f32 tolerance = ROUNDING_ERROR_f32)
{
    return iszero(a - b, tolerance);
}

inline bool equals(f64 a, f64 b, f64 tolerance = ROUNDING_ERROR_f64)
{
    return iszero(a - b, tolerance);
}

// The f32 forms go through f64 and the C library and round once, so results
// do not depend on which single-precision routines the platform ships.
inline f32 squareroot(f32 x)
{
    return static_cast<f32>(std::sqrt(static_cast<f64>(x)));
}
inline f64 squareroot(f64 x)
{
    return std::sqrt(x);
}
inline f32 reciprocal_squareroot(f32 x)
{
    return static_cast<f32>(1.0 / std::sqrt(static_cast<f64>(x)));
}
inline f64 reciprocal_squareroot(f64 x)
{
    return 1.0 / std::sqrt(x);
}
inline s32 floor32(f32 x)
{
    return static_cast<s32>(std::floor(static_cast<f64>(x)));
}

inline f32 sinf32(f32 x)
{
    return static_cast<f32>(std::sin(static_cast<f64>(x)));
}
inline f32 cosf32(f32 x)
{
    return static_cast<f32>(std::cos(static_cast<f64>(x)));
}
inline f32 asinf32(f32 x)
{
    return static_cast<f32>(std::asin(static_cast<f64>(x)));
}
// For arguments that rounding may push just outside [-1, 1].
inline f32 asinf32Clamped(f32 x)
{
    return asinf32(clamp(x, -1.0f, 1.0f));
}
inline f32 acosf32(f32 x)
{
    return static_cast<f32>(std::acos(static_cast<f64>(x)));
}
inline f32 atan2f32(f32 y, f32 x)
{
    return static_cast<f32>(std::atan2(static_cast<f64>(y), static_cast<f64>(x)));
}
inline f32 absf32(f32 x)
{
    return static_cast<f32>(std::fabs(static_cast<f64>(x)));
}
inline f32 powf32(f32 x, f32 y)
{
    return static_cast<f32>(std::pow(static_cast<f64>(x), static_cast<f64>(y)));
}
inline f32 expf32(f32 x)
{
    return static_cast<f32>(std::exp(static_cast<f64>(x)));
}
inline f32 fmodf32(f32 x, f32 y)
{
    return static_cast<f32>(std::fmod(static_cast<f64>(x), static_cast<f64>(y)));
}

}  // namespace tessel::core
