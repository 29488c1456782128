#pragma once

// The game's 31 easing curves, selected by index (UI and camera code).
namespace Easing {

enum Curve {
    kLinear,
    kQuadraticIn,
    kQuadraticOut,
    kQuadraticInOut,
    kCubicIn,
    kCubicOut,
    kCubicInOut,
    kQuarticIn,
    kQuarticOut,
    kQuarticInOut,
    kQuinticIn,
    kQuinticOut,
    kQuinticInOut,
    kSineIn,
    kSineOut,
    kSineInOut,
    kCircularIn,
    kCircularOut,
    kCircularInOut,
    kExponentialIn,
    kExponentialOut,
    kExponentialInOut,
    kElasticIn,
    kElasticOut,
    kElasticInOut,
    kBackIn,
    kBackOut,
    kBackInOut,
    kBounceIn,
    kBounceOut,
    kBounceInOut,
    kCurveCount,
};

// Curve `curve` (0 to 30, not checked) at `t`, clamped to 0..1; `t` itself is
// not clamped, so overshooting curves are cut at the bounds.
float Evaluate(float t, int curve);

}  // namespace Easing
