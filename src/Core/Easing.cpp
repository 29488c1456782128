/*
 * Maps a progress value to an eased one, by curve index. Evaluate hands both to CurveValue, whose
 * switch picks the formula, and clamps the result to 0..1. The back and bounce families build
 * their out and in-out forms from one base shape, by mirroring and halving it. Nothing here keeps
 * state, so calls do not depend on each other.
 */
#include "Core/Easing.h"

#include <cmath>

#include "tessel/core/tessel_math.h"

namespace Easing {

namespace {

constexpr double kPi = 3.14159265358979323846;
// At t = 1 the sine of 13 pi / 2 is 1, so the elastic-in curve ends at 1.
constexpr double kElasticFrequency = 20.420352248333657;  // 13 pi / 2

// Four parabolas that meet at 1, at x = 4/11, 8/11 and 0.9. The first rises from 0; the others dip
// to about 0.7, 0.91 and 0.973 before returning to 1. Changing a coefficient or a limit alone
// would make the curve jump at a joint.
float BounceOut(float t)
{
    const double x = t;
    if (x < 0.36363636363636365) {
        return static_cast<float>(121.0 * x * x / 16.0);
    }
    if (x < 0.7272727272727273) {
        return static_cast<float>(9.075 * x * x - 9.9 * x + 3.4);
    }
    if (x < 0.9) {
        return static_cast<float>(12.066481994459833 * x * x - 19.63545706371191 * x + 8.898060941828255);
    }
    return static_cast<float>(10.8 * x * x - 20.52 * x + 10.72);
}

float BounceIn(float t)
{
    // Bounce-out turned half round: time runs backwards and the value is taken from 1.
    return 1.0f - BounceOut(1.0f - t);
}

// Goes below 0 before it rises: at 0.5 it gives 0.125 - 0.5 = -0.375, which Evaluate cuts to 0.
float BackIn(double f)
{
    return static_cast<float>(f * f * f - f * std::sin(f * kPi));
}

float CurveValue(float tf, int curve)
{
    const double t = tf;
    switch (curve) {
    case kLinear:
        return tf;
    case kQuadraticIn:
        return static_cast<float>(t * t);
    case kQuadraticOut:
        return static_cast<float>(-(t * (t - 2.0)));
    case kQuadraticInOut:
        return static_cast<float>(t < 0.5 ? 2.0 * t * t : -2.0 * t * t + 4.0 * t - 1.0);
    case kCubicIn:
        return static_cast<float>(t * t * t);
    case kCubicOut: {
        const double f = t - 1.0;
        return static_cast<float>(f * f * f + 1.0);
    }
    case kCubicInOut: {
        if (t < 0.5) {
            return static_cast<float>(4.0 * t * t * t);
        }
        // Shifts the second half to -1..0, so the cube eases into 1: t = 0.75 gives f = -0.5 and
        // 0.9375.
        const double f = 2.0 * t - 2.0;
        return static_cast<float>(0.5 * f * f * f + 1.0);
    }
    case kQuarticIn:
        return static_cast<float>(t * t * t * t);
    case kQuarticOut: {
        const double f = t - 1.0;
        // The factor 1 - t is -f, which makes the even power negative: t = 0.5 gives 1 - 0.0625 =
        // 0.9375.
        return static_cast<float>(f * f * f * (1.0 - t) + 1.0);
    }
    case kQuarticInOut: {
        if (t < 0.5) {
            return static_cast<float>(8.0 * t * t * t * t);
        }
        const double f = t - 1.0;
        return static_cast<float>(-8.0 * f * f * f * f + 1.0);
    }
    case kQuinticIn:
        return static_cast<float>(t * t * t * t * t);
    case kQuinticOut: {
        const double f = t - 1.0;
        return static_cast<float>(f * f * f * f * f + 1.0);
    }
    case kQuinticInOut: {
        if (t < 0.5) {
            return static_cast<float>(16.0 * t * t * t * t * t);
        }
        const double f = 2.0 * t - 2.0;
        return static_cast<float>(0.5 * f * f * f * f * f + 1.0);
    }
    case kSineIn:
        return static_cast<float>(std::sin((t - 1.0) * kPi / 2.0) + 1.0);
    case kSineOut:
        return static_cast<float>(std::sin(t * kPi / 2.0));
    case kSineInOut:
        return static_cast<float>(0.5 * (1.0 - std::cos(t * kPi)));
    case kCircularIn:
        return static_cast<float>(1.0 - std::sqrt(1.0 - t * t));
    case kCircularOut:
        return static_cast<float>(std::sqrt((2.0 - t) * t));
    case kCircularInOut:
        return static_cast<float>(t < 0.5 ? 0.5 * (1.0 - std::sqrt(1.0 - 4.0 * t * t))
                                          : 0.5 * (std::sqrt(-(2.0 * t - 3.0) * (2.0 * t - 1.0)) + 1.0));
    case kExponentialIn:
        // The power is still 2^-10, about 0.001, at t = 0, so the exact 0 is returned separately;
        // the out and in-out forms treat their ends likewise.
        return tf == 0.0f ? 0.0f : static_cast<float>(std::pow(2.0, 10.0 * (t - 1.0)));
    case kExponentialOut:
        return tf == 1.0f ? 1.0f : static_cast<float>(1.0 - std::pow(2.0, -10.0 * t));
    case kExponentialInOut:
        if (tf == 0.0f || tf == 1.0f) {
            return tf;
        }
        return static_cast<float>(t < 0.5 ? 0.5 * std::pow(2.0, 20.0 * t - 10.0)
                                          : -0.5 * std::pow(2.0, -20.0 * t + 10.0) + 1.0);
    case kElasticIn:
        return static_cast<float>(std::sin(kElasticFrequency * t) * std::pow(2.0, 10.0 * (t - 1.0)));
    case kElasticOut:
        return static_cast<float>(std::sin(-kElasticFrequency * (t + 1.0)) * std::pow(2.0, -10.0 * t) + 1.0);
    case kElasticInOut:
        if (t < 0.5) {
            return static_cast<float>(0.5 * std::sin(kElasticFrequency * 2.0 * t) *
                                      std::pow(2.0, 10.0 * (2.0 * t - 1.0)));
        }
        // At t = 0.5 the sine is -1 and the power 1, giving 0.5, where the first half also
        // arrives.
        return static_cast<float>(
            0.5 * (std::sin(-kElasticFrequency * 2.0 * t) * std::pow(2.0, -10.0 * (2.0 * t - 1.0)) + 2.0));
    case kBackIn:
        return BackIn(t);
    case kBackOut:
        return static_cast<float>(1.0 - BackIn(1.0 - t));
    case kBackInOut:
        if (t < 0.5) {
            return static_cast<float>(0.5 * BackIn(2.0 * t));
        }
        // The inner argument runs from 1 down to 0 over the second half, mirroring back-in.
        return static_cast<float>(0.5 * (1.0 - BackIn(1.0 - (2.0 * t - 1.0))) + 0.5);
    case kBounceIn:
        return BounceIn(tf);
    case kBounceOut:
        return BounceOut(tf);
    case kBounceInOut:
        // Each half runs a full bounce at half height: t = 0.25 gives 0.5 * BounceIn(0.5), about
        // 0.14.
        return tf < 0.5f ? 0.5f * BounceIn(tf * 2.0f) : 0.5f * BounceOut(tf * 2.0f - 1.0f) + 0.5f;
    default:
        // An index without a case behaves as linear.
        return tf;
    }
}

}  // namespace

float Evaluate(float t, int curve)
{
    return tessel::core::clamp(CurveValue(t, curve), 0.0f, 1.0f);
}

}  // namespace Easing
