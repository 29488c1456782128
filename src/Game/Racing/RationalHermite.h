#pragma once

#include <cstdint>

#include "tessel/core/vector3d.h"

// One segment of a race path's splines: the curve H(s) / w(s) for s in 0..1,
// where H is the cubic with H(0) = a0, H(1) = a1, H'(0) = v0 + a0 and
// H'(1) = v1 - a1, and w(s) = 1 + s (1 - s). Dividing by w keeps the ends
// and gives the curve the derivatives v0 and v1 there.
struct RationalHermiteSegment {
    double a0[3];
    double a1[3];
    double v0[3];
    double v1[3];

    // The curve at s.
    tessel::core::vector3df Evaluate(double s) const;
    // The n + 1 points at s = 0, 1/n, ..., 1 (n at least 1), by forward
    // differences: three additions per coordinate and point.
    void Sample(int32_t n, tessel::core::vector3df* out) const;
};
