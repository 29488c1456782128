#pragma once

namespace swfcore {

// The store every matrix, colour-transform and rectangle component goes
// through: NaN and values beyond the float range become 0, so a hostile
// record can never spread infinities into layout and drawing.
inline float set_finite_float(double value)
{
    constexpr double kLimit = 3.4028235e38;
    if (!(value >= -kLimit && value <= kLimit)) {
        return 0.0f;
    }
    return float(value);
}

}  // namespace swfcore
