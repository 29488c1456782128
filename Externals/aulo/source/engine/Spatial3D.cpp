/*
 * Works out how a sound source is heard from a listener's position: distance, cone and pan gains,
 * Doppler factor, and the delay and filters for each ear. The functions keep no state; the two
 * setters write numbered parameters into the caller's structures and the rest compute from them.
 * Gains are Q14 integers, with 16384 as 1. For a relative source the position already is the
 * vector from the listener, so the listener's own position and axes are left out.
 */
#include "aulo/engine/Spatial3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "aulo/engine/BiquadFilter.h"

namespace aulo::spatial {

namespace {

double Dot(const Vec3& a, const Vec3& b)
{
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

double Length(const Vec3& v)
{
    return std::sqrt(Dot(v, v));
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    // The order of the operands matters to the callers: forward x up gives right and right x
    // forward gives up. With forward (0, 0, -1) and up (0, 1, 0), right is (1, 0, 0).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Minus(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The vector from the listener to the source.
Vec3 ToSource(const Source& source, const Listener& listener)
{
    return source.relative ? source.position : Minus(source.position, listener.position);
}

bool AtOrigin(const Vec3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// int() of a Q14 value, saturating what would be undefined.
int32_t Q14(double value)
{
    const double scaled = value * 16384.0;
    // NaN is caught first because clamp would pass it on to the conversion.
    if (scaled != scaled) {
        return 0;
    }
    return int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// 1 beyond +-0.4, a smooth cubic between.
double Soft(double v)
{
    if (v > 0.4) {
        return 1.0;
    }
    if (v < -0.4) {
        return -1.0;
    }
    // t runs from -1 to 1 here, where the cubic reaches +-1 with slope 0, so it joins the flat
    // parts without a kink. 0.2 gives 0.6875.
    const double t = 2.5 * v;
    return 1.5 * t - 0.5 * t * t * t;
}

Vec3 ReadVec3(const float* data)
{
    return {data[0], data[1], data[2]};
}

}  // namespace

// The number decides how data is read: three floats for 4 and 5, six for 6, an int32_t for 2 and
// 3, and a single float otherwise. The caller must supply that much. An unknown number changes
// nothing and returns false.
bool SetEnvironmentParameter(Environment* environment, int type, const void* data)
{
    if (!environment || !data) {
        return false;
    }
    const auto* floats = static_cast<const float*>(data);
    // Parameters 7 to 23 are the ear parameters, in declaration order.
    float* const ear[] = {
        &environment->ear.panSpread,       &environment->ear.delayBehindMs,   &environment->ear.delayFrontMs,
        &environment->ear.cueGainDb,       &environment->ear.cueGainBackSide, &environment->ear.cueGainBack,
        &environment->ear.cueGainNear,     &environment->ear.cueOctaves,      &environment->ear.cueOctavesBackSide,
        &environment->ear.cueOctavesBack,  &environment->ear.cueOctavesNear,  &environment->ear.bandOctavesFar,
        &environment->ear.bandOctavesNear, &environment->ear.bandExponent,    &environment->ear.bandFrontSide,
        &environment->ear.bandBack,        &environment->ear.bandCentreHz};
    switch (type) {
    case 0:
        environment->dopplerFactor = floats[0];
        return true;
    case 1:
        environment->speedOfSound = floats[0];
        return true;
    case 2:
    case 3: {
        int32_t value;
        std::memcpy(&value, data, sizeof(value));
        (type == 2 ? environment->distanceModel : environment->spatialSwitch) = value;
        return true;
    }
    case 4:
        environment->listener.position = ReadVec3(floats);
        return true;
    case 5:
        environment->listener.velocity = ReadVec3(floats);
        return true;
    case 6:
        environment->listener.forward = ReadVec3(floats);
        environment->listener.up = ReadVec3(floats + 3);
        return true;
    case 24:
        environment->rolloffScale = floats[0];
        return true;
    default:
        // The range must match the 17 entries of the table; a new ear parameter needs both
        // changed.
        if (type >= 7 && type <= 23) {
            *ear[type - 7] = floats[0];
            return true;
        }
        return false;
    }
}

bool SetSourceParameter(Source* source, int type, const float* data)
{
    if (!source || !data) {
        return false;
    }
    // The null entry stands for parameter 0, which is handled separately, so that the index equals
    // the parameter number.
    float* const scalars[] = {nullptr,
                              &source->maxDistance,
                              &source->referenceDistance,
                              &source->rolloff,
                              &source->innerConeDegrees,
                              &source->outerConeDegrees,
                              &source->outerConeGain};
    Vec3* const vectors[] = {&source->position, &source->velocity, &source->direction};
    if (type == 0) {
        source->relative = data[0] != 0.0f;
    } else if (type >= 1 && type <= 6) {
        *scalars[type] = data[0];
    } else if (type >= 7 && type <= 9) {
        *vectors[type - 7] = ReadVec3(data);
    } else {
        return false;
    }
    return true;
}

// Returns the unit direction to the source as right, up and forward parts in x, y and z. A
// listener at the origin with forward (0, 0, -1) and up (0, 1, 0) hears a source at (3, 0, -4) at
// (0.6, 0, 0.8).
Vec3 ListenerDirection(const Source& source, const Listener& listener)
{
    const Vec3 d = ToSource(source, listener);
    const double length = Length(d);
    if (source.relative) {
        if (length == 0.0) {
            return {};
        }
        return {float(d.x / length), float(d.y / length), float(d.z / length)};
    }
    const Vec3 right = Cross(listener.forward, listener.up);
    // Recomputed so that it is square to forward even when the given up vector is not.
    const Vec3 up = Cross(right, listener.forward);
    const double forwardLength = Length(listener.forward);
    const double rightLength = Length(right);
    const double upLength = Length(up);
    // A source at the listener, or forward and up in one line, has no direction; the zero vector
    // avoids dividing by 0.
    if (length == 0.0 || forwardLength == 0.0 || rightLength == 0.0 || upLength == 0.0) {
        return {};
    }
    return {float(Dot(right, d) / (rightLength * length)), float(Dot(up, d) / (upLength * length)),
            float(Dot(listener.forward, d) / (forwardLength * length))};
}

int32_t DistanceGain(int model, const Source& source, const Listener& listener, float rolloffScale)
{
    double rolloff = source.rolloff;
    if (!(source.relative && AtOrigin(source.position))) {
        rolloff *= rolloffScale;
    }
    const double reference = source.referenceDistance;
    const double maximum = source.maxDistance;
    // The reference is applied last, so it wins if the maximum is smaller, and no source gets
    // louder by coming closer than the reference.
    const double distance = std::max(std::min(Length(ToSource(source, listener)), maximum), reference);
    double gain = 1.0;
    switch (model) {
    case kInverseClamped: {
        const double denominator = reference + rolloff * (distance - reference);
        // Reference 1, rolloff 1 and distance 4 give 0.25, or 4096.
        gain = denominator > 0.0 ? reference / denominator : 1.0;
        break;
    }
    case kLinearClamped:
        if (maximum - reference > 0.0) {
            // Reference 1, maximum 11, rolloff 1 and distance 6 give 0.5. A rolloff above 1 would
            // go negative near the maximum, hence the floor at 0.
            gain = std::max(1.0 - rolloff * (distance - reference) / (maximum - reference), 0.0);
        }
        break;
    case kExponentialClamped:
        if (rolloff > 0.0 && reference > 0.0) {
            // Reference 1, rolloff 2 and distance 4 give 1/16, or 1024.
            gain = std::pow(distance / reference, -rolloff);
        }
        break;
    default:
        break;
    }
    return Q14(gain);
}

int32_t ConeGain(const Source& source, const Listener& listener)
{
    const Vec3 toListener = source.relative ? Vec3{-source.position.x, -source.position.y, -source.position.z}
                                            : Minus(listener.position, source.position);
    const double lengths = Length(source.direction) * Length(toListener);
    // A full circle inside the cone, a source without a direction or one at the listener's
    // position is heard at full gain.
    if (!(source.innerConeDegrees < 360.0f) || lengths == 0.0) {
        return 16384;
    }
    // Rounding can push the quotient just past 1, where acos returns NaN.
    const double cosine = std::clamp(Dot(source.direction, toListener) / lengths, -1.0, 1.0);
    const double angle = std::acos(cosine) * (180.0 / M_PI);
    // The cone angles are full widths, while the angle measured is from the axis, so they are
    // halved.
    const double inner = source.innerConeDegrees / 2.0;
    const double outer = source.outerConeDegrees / 2.0;
    if (angle <= inner) {
        return 16384;
    }
    if (angle >= outer) {
        return Q14(source.outerConeGain);
    }
    if (!(outer - inner > 0.0)) {
        return 16384;
    }
    // Linear between the cones: widths 60 and 180, an outer gain of 0.5 and an angle of 60 degrees
    // give (0.5 x 30 + 30) / 60 = 0.75, or 12288.
    return Q14((source.outerConeGain * (angle - inner) + (outer - angle)) / (outer - inner));
}

float DopplerFactor(const Source& source, const Listener& listener, float dopplerFactor, float speedOfSound)
{
    if (!(dopplerFactor > 0.0f)) {
        return 1.0f;
    }
    const Vec3 toListener = source.relative ? Vec3{-source.position.x, -source.position.y, -source.position.z}
                                            : Minus(listener.position, source.position);
    // The dot products below carry the distance as a factor, so the speed of sound is multiplied
    // by it too and it cancels out.
    const double c = Length(toListener) * (double(speedOfSound) / dopplerFactor);
    const double listenerSpeed = source.relative ? 0.0 : Dot(listener.velocity, toListener);
    const double sourceSpeed = Dot(source.velocity, toListener);
    // Also catches a source at the listener, where both terms are 0, and one approaching as fast
    // as sound or faster.
    if (!(c - sourceSpeed > 0.0)) {
        return 1.0f;
    }
    // Equals (c - listener) / (c - source). With sound at 340, a factor of 1 and a source
    // approaching at 34 it gives 340 / 306, about 1.11.
    const double factor = (sourceSpeed - std::min(listenerSpeed, c)) / (c - sourceSpeed) + 1.0;
    return float(std::clamp(factor, 0.001, 2.9));
}

Gains PanGains(const Source& source, const Listener& listener)
{
    double a = 0.0;
    if (source.relative) {
        const double length = Length(source.position);
        a = length > 0.0 ? source.position.x / length : 0.0;
    } else {
        const Vec3 right = Cross(listener.forward, listener.up);
        const Vec3 d = ToSource(source, listener);
        const double lengths = Length(right) * Length(d);
        a = lengths > 0.0 ? Dot(right, d) / lengths : 0.0;
    }
    // The square roots below make the squares of the two gains add up to 1, so the power stays the
    // same across the pan. A source in the middle gives 11585 on both sides.
    const double share = std::clamp(0.5 + 0.5 * a, 0.0, 1.0);
    return {Q14(std::sqrt(1.0 - share)), Q14(std::sqrt(share))};
}

bool TakesSpatialPath(bool spatialSwitch, const Source& source)
{
    // A relative source at the origin has no direction for the ears to tell apart.
    return spatialSwitch && !(source.relative && AtOrigin(source.position));
}

Gains SpatialGains(int32_t g, float right, const EarParameters& parameters)
{
    // A panSpread of 0.5 gives both sides the same gain of about 0.707 g; 1 with the source fully
    // right gives 0 and g.
    const double spread = (double(parameters.panSpread) - 0.5) * right;
    return {int32_t(g * std::sqrt(std::max(0.5 - spread, 0.0))), int32_t(g * std::sqrt(std::max(0.5 + spread, 0.0)))};
}

InterauralDelay EarDelay(const Vec3& direction, float sampleRate, const EarParameters& parameters)
{
    const double ms = direction.z >= 0.0f ? parameters.delayFrontMs : parameters.delayBehindMs;
    // In samples: x of 0.5 at 48000 Hz with 0.5 ms gives 12. The result is limited to 120 and
    // rounded, and the flag is true for a source on the right or in the middle.
    const double offset = double(direction.x) * sampleRate * ms * 0.001;
    if (offset >= 0.0) {
        return {int(std::min(offset, 120.0) + 0.5), true};
    }
    return {int(std::min(-offset, 120.0) + 0.5), false};
}

// Sets up two stages per ear: 0 and 1 are the peaking cuts, 2 and 3 the band passes, with the
// first of each pair for ear 0.
void DesignEarStages(const Vec3& direction, int32_t distanceGain, float sampleRate, const EarParameters& p,
                     BiquadFilter stages[4])
{
    const double x = direction.x, y = direction.y, z = direction.z;
    const double front = Soft(z);
    const double side = Soft(x);
    const double back = 0.5 - 0.5 * front;
    // Splits the rear share between the ears: far back and to the left gives 1 and 0, straight
    // behind gives 0.5 each.
    const double backSide[2] = {back * (0.5 - 0.5 * side), back * (0.5 + 0.5 * side)};
    const double near = std::min(1.0, distanceGain / 16384.0);
    const double centre = (y * 0.996 - z * 0.087) * 3200.0 + 8280.0;
    const double a = (z + 1.0) * 0.5;
    // Pulls the two cut frequencies apart for a source at the side. With x = 1 and y = z = 0 the
    // spread is 1750, so ear 0 gets 6530 Hz and ear 1 gets 10030 Hz around 8280.
    const double spread = x * 1000.0 * (1.0 + a * (a + 1.0));
    for (int ear = 0; ear < 2; ++ear) {
        const double gainDb =
            (near * p.cueGainNear - (1.0 + back * p.cueGainBack + backSide[ear] * p.cueGainBackSide)) * p.cueGainDb;
        const double octaves =
            (back * p.cueOctavesBack + backSide[ear] * p.cueOctavesBackSide + 1.0 - near * p.cueOctavesNear) *
            p.cueOctaves;
        stages[ear].SetPeakingCut(float(ear == 0 ? centre - spread : centre + spread), float(gainDb), float(octaves),
                                  sampleRate);
        // h blends the band widths: a near of 0 makes it 1 and selects bandOctavesFar, and a
        // smaller h moves towards bandOctavesNear.
        const double h =
            std::pow(1.0 - (1.0 - (0.5 - 0.5 * backSide[ear]) * p.bandFrontSide) * (1.0 - back * p.bandBack) * near,
                     double(p.bandExponent));
        stages[2 + ear].SetBandPass(float(p.bandOctavesFar * h + p.bandOctavesNear * (1.0 - h)), p.bandCentreHz,
                                    sampleRate);
    }
}

}  // namespace aulo::spatial
