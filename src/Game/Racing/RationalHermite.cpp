/*
 * Evaluates a rational cubic curve segment, either at one parameter or as a run of evenly spaced
 * points. Both routes build the same per-axis cubic from the end points and end derivatives and
 * then divide by a shared quadratic weight. The single-point route computes the polynomial
 * directly, while the run steps it by differences, so rounding can make the two differ slightly.
 */
#include "Game/Racing/RationalHermite.h"

namespace {

// The cubic's coefficients in powers of s: c3 s^3 + c2 s^2 + c1 s + c0.
struct Cubic {
    double c3, c2, c1, c0;
};

Cubic HermiteCubic(double a0, double a1, double v0, double v1)
{
    // By the quotient rule the curve's slope at s = 0 is H' - H, as w = 1 and w' = 1 there; adding
    // a0 cancels that term. At s = 1, w' is -1, hence the opposite sign.
    const double m0 = v0 + a0;
    const double m1 = v1 - a1;
    return {2.0 * a0 + m0 - 2.0 * a1 + m1, -3.0 * a0 - 2.0 * m0 + 3.0 * a1 - m1, m0, a0};
}

}  // namespace

tessel::core::vector3df RationalHermiteSegment::Evaluate(double s) const
{
    // Within 0..1 this runs from 1 up to 1.25 at s = 0.5 and back, so the division cannot hit
    // zero.
    const double w = 1.0 + s * (1.0 - s);
    double point[3];
    for (int d = 0; d < 3; ++d) {
        const Cubic c = HermiteCubic(a0[d], a1[d], v0[d], v1[d]);
        point[d] = (((c.c3 * s + c.c2) * s + c.c1) * s + c.c0) / w;
    }
    return {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])};
}

void RationalHermiteSegment::Sample(int32_t n, tessel::core::vector3df* out) const
{
    const double h = 1.0 / n;
    double value[3];
    double delta1[3];
    double delta2[3];
    double delta3[3];
    for (int d = 0; d < 3; ++d) {
        const Cubic c = HermiteCubic(a0[d], a1[d], v0[d], v1[d]);
        value[d] = c.c0;
        // Differences at s = 0 for step h; the third is constant for a cubic.
        delta1[d] = c.c3 * h * h * h + c.c2 * h * h + c.c1 * h;
        delta2[d] = 6.0 * c.c3 * h * h * h + 2.0 * c.c2 * h * h;
        delta3[d] = 6.0 * c.c3 * h * h * h;
    }
    // w is a quadratic: two differences.
    double weight = 1.0;
    // With n = 2, h is 0.5: the differences 0.25 and -0.5 give weights 1, 1.25, 1.
    double weightDelta1 = h - h * h;
    const double weightDelta2 = -2.0 * h * h;
    for (int32_t s = 0; s <= n; ++s) {
        out[s] = tessel::core::vector3df(static_cast<float>(value[0] / weight), static_cast<float>(value[1] / weight),
                                         static_cast<float>(value[2] / weight));
        // Lowest order first: each sum needs the next difference from before its own update.
        for (int d = 0; d < 3; ++d) {
            value[d] += delta1[d];
            delta1[d] += delta2[d];
            delta2[d] += delta3[d];
        }
        weight += weightDelta1;
        weightDelta1 += weightDelta2;
    }
}
