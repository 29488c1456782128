/*
 * Pins the results of the scalar helpers in tessel_math.h: constants, clamping, sign,
 * interpolation, tolerance tests and single-precision wrappers. Most checks use exact equality, so
 * a change in evaluation order or rounding shows up as a failure. The tests share no state and can
 * run in any order.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tessel/core/tessel_math.h"

namespace tessel::core {
namespace {

TEST(TesselMath, ConstantsHaveTheirExactValues)
{
    // 2^-23 is the gap between 1.0f and the next float, so the sum in the last check of
    // LerpAndTolerances really differs from 1.0f.
    EXPECT_EQ(ROUNDING_ERROR_f32, std::ldexp(1.0f, -23));
    EXPECT_FLOAT_EQ(ROUNDING_ERROR_f32, 1.1920929e-7f);
    // Pi is narrowed to f32 before the division; dividing in double and narrowing afterwards could
    // round differently.
    EXPECT_EQ(DEGREES_TO_RADIANS, static_cast<f32>(3.14159265358979323846) / 180.0f);
    EXPECT_EQ(RADIANS_TO_DEGREES_F64, 180.0 / 3.14159265358979323846);
}

TEST(TesselMath, ClampTestsTheUpperBoundFirst)
{
    struct Case {
        s32 value, low, high, expected;
    };
    const Case cases[] = {
        {5, 0, 3, 3},
        {-1, 0, 3, 0},
        {2, 0, 3, 2},
        {0, 0, 3, 0},
        {3, 0, 3, 3},
        // Inverted bounds: above high gives high, below low gives low.
        {4, 5, 3, 3},
        {2, 5, 3, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clamp<s32>(c.value, c.low, c.high), c.expected) << c.value << " in " << c.low << ".." << c.high;

    EXPECT_EQ(clamp<f32>(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(clamp<f32>(-0.5f, 0.0f, 1.0f), 0.0f);
    // NaN compares false with both bounds and has to come through unchanged.
    EXPECT_TRUE(std::isnan(clamp<f32>(std::numeric_limits<f32>::quiet_NaN(), 0.0f, 1.0f)));
}

TEST(TesselMath, SignIsOneForNegativeZeroAndNaN)
{
    EXPECT_EQ(sign(-0.0f), 1);
    EXPECT_EQ(sign(0.0f), 1);
    EXPECT_EQ(sign(-1e-30f), -1);
    EXPECT_EQ(sign(std::numeric_limits<f32>::quiet_NaN()), 1);
}

TEST(TesselMath, LerpAndTolerances)
{
    EXPECT_EQ(lerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(lerp(2.0f, 6.0f, 1.0f), 6.0f);
    EXPECT_TRUE(iszero(ROUNDING_ERROR_f32));
    EXPECT_FALSE(iszero(2.0f * ROUNDING_ERROR_f32));
    // The tolerance is inclusive: a value equal to it still counts as zero.
    EXPECT_TRUE(iszero(1e-8, 1e-8));
    EXPECT_FALSE(iszero(1.1e-8, 1e-8));
    EXPECT_TRUE(equals(1.0f, 1.0f + ROUNDING_ERROR_f32));
}

TEST(TesselMath, SinglePrecisionFormsRoundTheDoubleResult)
{
    EXPECT_EQ(squareroot(2.0f), static_cast<f32>(std::sqrt(2.0)));
    EXPECT_EQ(reciprocal_squareroot(4.0f), 0.5f);
    // Rounds toward negative infinity; a plain cast to int would give -1.
    EXPECT_EQ(floor32(-1.5f), -2);
    EXPECT_EQ(floor32(1.5f), 1);
    EXPECT_EQ(sinf32(0.5f), static_cast<f32>(std::sin(0.5)));
    EXPECT_EQ(atan2f32(1.0f, 1.0f), static_cast<f32>(std::atan2(1.0, 1.0)));
    // The argument is the float just above 1, where an unclamped arcsine gives NaN.
    EXPECT_EQ(asinf32Clamped(1.0000001f), static_cast<f32>(std::asin(1.0)));
    EXPECT_TRUE(std::isnan(asinf32(1.5f)));
    EXPECT_EQ(fmodf32(7.5f, 2.0f), 1.5f);
    EXPECT_EQ(powf32(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(absf32(-3.0f), 3.0f);
}

}  // namespace
}  // namespace tessel::core
