/*
 * Checks the functions that turn the positions of a source and a listener into gains, an ear
 * delay, a Doppler factor and filter stages. Gains are integers in which 16384 stands for 1.0, so
 * the expected values are fractions of it. The default listener sits at the origin, looks along -z
 * and has +x to its right, while directions in its own space have +z ahead. Input without a usable
 * direction or range is expected to give a neutral result rather than a division by zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "aulo/engine/BiquadFilter.h"
#include "aulo/engine/Spatial3D.h"

namespace {

using namespace aulo::spatial;

// Everything but the position keeps its default, so a test states just what it changes.
Source At(float x, float y, float z)
{
    Source source;
    source.position = {x, y, z};
    return source;
}

// The source lies on the x axis and the listener at the origin, so x is the distance itself.
TEST(Spatial3DTest, DistanceModels)
{
    struct Row {
        const char* name;
        int model;
        float reference, maximum, rolloff, distance;
        int32_t expected;
    };
    // Linear at 10 is 1 - (10 - 1) / (11 - 1) = 0.1, or 1638 after truncation. Inverse at 4 is 1 /
    // (1 + (4 - 1)) = 0.25, and exponential is (4 / 1)^-1, also 0.25. Where the formula has no
    // meaning the gain stays whole: a rolloff of -1 at 4 makes the inverse denominator 1 - 3 = -2.
    const Row rows[] = {
        {"linear at 10 of 1..11", kLinearClamped, 1, 11, 1, 10, 1638},
        {"linear beyond the maximum", kLinearClamped, 1, 11, 1, 50, 0},
        {"linear with no range", kLinearClamped, 5, 5, 1, 50, 16384},
        {"inverse at 4", kInverseClamped, 1, FLT_MAX, 1, 4, 4096},
        {"inverse inside the reference", kInverseClamped, 2, FLT_MAX, 1, 1, 16384},
        {"inverse, non-positive denominator", kInverseClamped, 0, FLT_MAX, 1, 0, 16384},
        {"inverse, negative rolloff", kInverseClamped, 1, FLT_MAX, -1, 4, 16384},
        {"exponential at 4", kExponentialClamped, 1, FLT_MAX, 1, 4, 4096},
        {"exponential without rolloff", kExponentialClamped, 1, FLT_MAX, 0, 4, 16384},
        {"exponential without reference", kExponentialClamped, 0, FLT_MAX, 1, 4, 16384},
        {"no model", kNoModel, 1, 11, 1, 10, 16384},
    };
    for (const Row& row : rows) {
        Source source = At(row.distance, 0, 0);
        source.referenceDistance = row.reference;
        source.maxDistance = row.maximum;
        source.rolloff = row.rolloff;
        EXPECT_EQ(DistanceGain(row.model, source, Listener(), 1.0f), row.expected) << row.name;
    }
    // The mono scale applies, except to a relative source at the origin.
    Source far = At(4, 0, 0);
    EXPECT_EQ(DistanceGain(kInverseClamped, far, Listener(), 3.0f), 1638);  // 1 / (1 + 3 x 3)
    Source origin;
    origin.relative = true;
    EXPECT_EQ(DistanceGain(kInverseClamped, origin, Listener(), 0.0f), 16384);
}

TEST(Spatial3DTest, ConesAttenuateOutsideTheirInnerAngle)
{
    struct Row {
        float inner, outer, degrees;
        int32_t expected;
    };
    // Cone angles are full widths, so 90 reaches 45 degrees to each side. At 67.5 degrees off the
    // axis the doubled angle, 135, is halfway from 90 to 180, and the gain is halfway from 1 to
    // 0.5: 0.75 x 16384 = 12288. Equal angles leave no range to blend over, so the outer gain
    // applies at once.
    const Row rows[] = {
        {90, 180, 0, 16384},  {90, 180, 45, 16384}, {90, 180, 67.5f, 12288}, {90, 180, 90, 8192},
        {90, 180, 150, 8192}, {90, 90, 60, 8192},   {360, 360, 180, 16384},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.inner << "/" << row.outer << " at " << row.degrees);
        // The source at the origin points along +x; the listener sits at the angle.
        Source source;
        source.direction = {1, 0, 0};
        source.innerConeDegrees = row.inner;
        source.outerConeDegrees = row.outer;
        source.outerConeGain = 0.5f;
        Listener listener;
        const double radians = row.degrees * M_PI / 180.0;
        listener.position = {float(5 * std::cos(radians)), float(5 * std::sin(radians)), 0};
        // The sine, cosine and angle are rounded on the way, so the truncated gain may be off by
        // one step.
        EXPECT_NEAR(ConeGain(source, listener), row.expected, 1);
    }
    // An empty direction, or a listener on the source, leaves the gain whole.
    Source source;
    source.innerConeDegrees = 10;
    source.outerConeDegrees = 20;
    EXPECT_EQ(ConeGain(source, Listener()), 16384);
    source.direction = {0, 0, 1};
    EXPECT_EQ(ConeGain(source, Listener()), 16384);
}

// The delay is a whole number of samples, and the flag names the left ear as the far one. Straight
// ahead the delay is 0, so the flag has no effect there.
TEST(Spatial3DTest, TheFarEarIsDelayed)
{
    struct Row {
        Vec3 direction;
        float rate;
        int samples;
        bool leftDelayed;
    };
    // 24 samples at 44100 are about 0.54 ms. At a rate of 1000000 the same time would take over
    // 500 samples, and the result is held at 120.
    const Row rows[] = {
        {{1, 0, 0}, 44100, 24, true},                                            // straight to the right
        {{-0.8f, 0, -0.6f}, 44100, 13, false},                                   // behind on the left
        {{0, 0, 1}, 44100, 0, true},           {{1, 0, 0}, 1000000, 120, true},  // never past 120
        {{-1, 0, 0}, 1000000, 120, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.direction.x << "," << row.direction.z << " at " << row.rate);
        const InterauralDelay delay = EarDelay(row.direction, row.rate, EarParameters());
        EXPECT_EQ(delay.samples, row.samples);
        EXPECT_EQ(delay.leftDelayed, row.leftDelayed);
    }
    // With the default listener, (10, 0, 0) is straight to the right.
    const Vec3 right = ListenerDirection(At(10, 0, 0), Listener());
    // A distance of 10 gives 1, so the direction comes back with unit length.
    EXPECT_FLOAT_EQ(right.x, 1.0f);
    EXPECT_FLOAT_EQ(right.z, 0.0f);
    const Vec3 ahead = ListenerDirection(At(0, 0, -3), Listener());
    EXPECT_FLOAT_EQ(ahead.z, 1.0f);
}

// A zero vector means "no direction". The functions built on it have to notice this, as
// normalising it would spread NaN into the gains and the pitch.
TEST(Spatial3DTest, DegenerateGeometryHasNoDirection)
{
    Listener flat;
    flat.up = flat.forward;  // no right vector
    Source relativeOrigin;
    relativeOrigin.relative = true;
    const struct {
        const char* name;
        Source source;
        Listener listener;
    } rows[] = {
        {"source on the listener", At(0, 0, 0), Listener()},
        {"forward along up", At(1, 2, 3), flat},
        {"relative at the origin", relativeOrigin, Listener()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Vec3 d = ListenerDirection(row.source, row.listener);
        EXPECT_EQ(d.x, 0.0f);
        EXPECT_EQ(d.y, 0.0f);
        EXPECT_EQ(d.z, 0.0f);
        // The two gains share the power: 0.5 + 0.5 = 1, and 16384 x sqrt(0.5) is 11585 after
        // truncation.
        const Gains pan = PanGains(row.source, row.listener);
        EXPECT_EQ(pan.left, 11585);  // centred: sqrt(0.5)
        EXPECT_EQ(pan.right, 11585);
        EXPECT_EQ(DopplerFactor(row.source, row.listener, 1.0f, 343.3f), 1.0f);
    }
}

TEST(Spatial3DTest, PanAndPathRules)
{
    const Gains right = PanGains(At(10, 0, 0), Listener());
    EXPECT_EQ(right.left, 0);
    EXPECT_EQ(right.right, 16384);
    // Unlike the plain pan above, this path leaves the far ear a share of the power, 0.04 against
    // 0.96, even with the source fully to one side. The gains truncate to 3276 and 16052.
    const Gains ears = SpatialGains(16384, 1.0f, EarParameters());
    EXPECT_EQ(ears.left, int32_t(16384 * std::sqrt(0.04)));
    EXPECT_EQ(ears.right, int32_t(16384 * std::sqrt(0.96)));

    Source relative;
    relative.relative = true;
    EXPECT_FALSE(TakesSpatialPath(true, relative));  // at the origin
    relative.position = {1, 0, 0};
    EXPECT_TRUE(TakesSpatialPath(true, relative));
    EXPECT_FALSE(TakesSpatialPath(false, relative));
    // A source that is not relative takes the path even from the origin; only the relative one
    // counts as sitting on the listener.
    EXPECT_TRUE(TakesSpatialPath(true, Source()));
}

TEST(Spatial3DTest, DopplerRaisesAnApproachingSource)
{
    // 34.33 units per second towards a still listener: 343.3 / (343.3 - 34.33).
    Source source = At(100, 0, 0);
    source.velocity = {-34.33f, 0, 0};
    EXPECT_NEAR(DopplerFactor(source, Listener(), 1.0f, 343.3f), 1.1111f, 1e-4f);
    // Here 343.3 - 400 is negative and the formula breaks down, so the factor falls back to 1.
    source.velocity = {-400, 0, 0};  // faster than its sound
    EXPECT_EQ(DopplerFactor(source, Listener(), 1.0f, 343.3f), 1.0f);
    EXPECT_EQ(DopplerFactor(At(100, 0, 0), Listener(), 0.0f, 343.3f), 1.0f);
    // 343.3 / (343.3 + 3433000) is about 0.0001, which is raised to the lower limit of 0.001.
    source.velocity = {3433000, 0, 0};  // receding fast
    EXPECT_EQ(DopplerFactor(source, Listener(), 1.0f, 343.3f), 0.001f);
}

TEST(Spatial3DTest, EarStagesFollowTheDirection)
{
    aulo::BiquadFilter stages[4];
    // In front and near: the cues cut, the band-pass is at its widest (h = 0).
    DesignEarStages({0, 0, 1}, 16384, 44100, EarParameters(), stages);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(stages[i].IsIdentity()) << i;
    }
    // A band-pass centre at 0.48 x rate and a positive cue gain leave identities.
    EarParameters parameters;
    // This is 21168 Hz, just below half the sample rate.
    parameters.bandCentreHz = 0.48f * 44100;
    parameters.cueGainDb = -40.0f;
    // The array still holds the stages designed above, none of them an identity, so this also
    // shows that a new design overwrites the old one.
    DesignEarStages({0, 0, 1}, 16384, 44100, parameters, stages);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(stages[i].IsIdentity()) << i;
    }
}

}  // namespace
