// The output stage: the 3D quantities of the plug-in's blocks and the two
// paths that add its mono mix to the bus.
#include <cstring>

#include "aulo/core/ScopedLock.h"
#include "aulo/engine/Spatial3D.h"
#include "aulo/vs/VehicleSoundsInternal.h"

namespace aulo::vs {

namespace {

// The spatialised path's ear parameters, fixed whatever the driver's are.
const spatial::EarParameters kVehicleEars;

// Builds a fresh source from the plug-in's blocks on each call, so the gain queries and the two
// mix paths see the same rules for positioning. A source that is not kWorld is marked relative; a
// kUnpositioned one also keeps the position a new Source starts with, whatever the motion block
// holds.
spatial::Source VehicleSource(const Emitter3DParams& params, const Emitter3DMotion& motion)
{
    spatial::Source source;
    // An unpositioned sound plays as one at the listener.
    source.relative = params.positioning != Emitter3DParams::kWorld;
    source.maxDistance = params.maxDistance;
    source.referenceDistance = params.referenceDistance;
    source.rolloff = params.rolloff;
    source.innerConeDegrees = params.innerConeDegrees;
    source.outerConeDegrees = params.outerConeDegrees;
    source.outerConeGain = params.outerConeGain;
    if (params.positioning != Emitter3DParams::kUnpositioned) {
        source.position = {motion.position[0], motion.position[1], motion.position[2]};
    }
    // Velocity and direction are copied for an unpositioned sound too; only the position is held
    // back.
    source.velocity = {motion.velocity[0], motion.velocity[1], motion.velocity[2]};
    source.direction = {motion.direction[0], motion.direction[1], motion.direction[2]};
    return source;
}

spatial::Listener VehicleListener(const Listener3DParams& block)
{
    spatial::Listener listener;
    listener.position = {block.position[0], block.position[1], block.position[2]};
    listener.velocity = {block.velocity[0], block.velocity[1], block.velocity[2]};
    listener.forward = {block.forward[0], block.forward[1], block.forward[2]};
    listener.up = {block.up[0], block.up[1], block.up[2]};
    return listener;
}

}  // namespace

// The 3D accessors wrap the base class ones in mMutex, because GetData holds that lock for a whole
// block while it reads and updates the same blocks.
void VehicleSoundsInternal::GetEmitterParams(Emitter3DParams* out)
{
    ScopedLock lock(mMutex);
    MinibusDataGenerator3DPlugin::GetEmitterParams(out);
}

void VehicleSoundsInternal::GetListener(Listener3DParams* out)
{
    ScopedLock lock(mMutex);
    MinibusDataGenerator3DPlugin::GetListener(out);
}

void VehicleSoundsInternal::GetEmitterMotion(Emitter3DMotion* out)
{
    ScopedLock lock(mMutex);
    MinibusDataGenerator3DPlugin::GetEmitterMotion(out);
}

void VehicleSoundsInternal::SetEmitterParams(const Emitter3DParams* params)
{
    ScopedLock lock(mMutex);
    MinibusDataGenerator3DPlugin::SetEmitterParams(params);
}

void VehicleSoundsInternal::SetListener(const Listener3DParams* listener)
{
    ScopedLock lock(mMutex);
    MinibusDataGenerator3DPlugin::SetListener(listener);
}

void VehicleSoundsInternal::SetEmitterMotion(const Emitter3DMotion* motion)
{
    ScopedLock lock(mMutex);
    MinibusDataGenerator3DPlugin::SetEmitterMotion(motion);
}

// Gives the gain in fixed point with 16384 as 1.0. GetData already holds mMutex when the mix paths
// call this, so the mutex has to let its own thread take it again.
int32_t VehicleSoundsInternal::GetDistanceGain()
{
    ScopedLock lock(mMutex);
    // The rolloff is taken as it is, never scaled.
    return spatial::DistanceGain(GetEnvironment().distanceModel, VehicleSource(mEmitterParams, mEmitterMotion),
                                 VehicleListener(mListener), 1.0f);
}

int32_t VehicleSoundsInternal::GetConeGain()
{
    ScopedLock lock(mMutex);
    return spatial::ConeGain(VehicleSource(mEmitterParams, mEmitterMotion), VehicleListener(mListener));
}

int32_t VehicleSoundsInternal::GetDopplerFactor()
{
    ScopedLock lock(mMutex);
    const Environment3D& environment = GetEnvironment();
    const float factor =
        spatial::DopplerFactor(VehicleSource(mEmitterParams, mEmitterMotion), VehicleListener(mListener),
                               environment.dopplerFactor, environment.speedOfSound);
    return int32_t(factor * 16384.0f);
}

// Either pointer may be null when the caller wants one side only.
void VehicleSoundsInternal::GetPanGains(int32_t* left, int32_t* right)
{
    ScopedLock lock(mMutex);
    const spatial::Gains gains =
        spatial::PanGains(VehicleSource(mEmitterParams, mEmitterMotion), VehicleListener(mListener));
    if (left) {
        *left = gains.left;
    }
    if (right) {
        *right = gains.right;
    }
}

// Takes no lock of its own; GetData calls it with mMutex held, between ProcessBlock and the mix.
bool VehicleSoundsInternal::TakesSpatialPath() const
{
    return spatial::TakesSpatialPath(GetEnvironment().spatialSwitch != 0,
                                     VehicleSource(mEmitterParams, mEmitterMotion));
}

// Multiplies volume, distance gain and cone gain, shifting 14 bits out after each product. A
// volume of 0.5 is 8192; with a distance gain of 8192 that gives 4096, and a cone gain of 16384
// leaves it at 4096. The 64-bit volume keeps the products from overflowing.
int32_t VehicleSoundsInternal::OutputGain()
{
    const int64_t volume = int64_t(mVolume * 16384.0f);
    return int32_t((volume * GetDistanceGain() >> 14) * GetConeGain() >> 14);
}

// Moves both channels towards new gains without a step in the signal and tells the caller whether
// there is anything to mix. The first gains after Init or ResetAll apply at once, since there is
// no earlier level to ramp from. Needs frames above zero, which GetData ensures, because the ramp
// length is a divisor.
bool VehicleSoundsInternal::StartOutputRamps(int32_t left, int32_t right, int32_t frames, int32_t rate)
{
    if (!mGainsInitialised) {
        mGainLeft = left;
        mGainRight = right;
        mGainsInitialised = true;
        mRamps[0] = OutputRamp();
        mRamps[1] = OutputRamp();
    } else if (left != mGainLeft || right != mGainRight) {
        // The ramp lasts 3 ms, so 132 frames at 44100, and at least one frame at very low rates.
        const int32_t rampLength = int32_t(rate * 0.003) > 0 ? int32_t(rate * 0.003) : 1;
        // Cutting the ramp to the block means it always ends inside it. That is why the target can
        // be stored below as the gain already reached, and why the next change may start from it.
        const int32_t length = frames < rampLength ? frames : rampLength;
        const int32_t from[2] = {mGainLeft, mGainRight};
        const int32_t to[2] = {left, right};
        for (int32_t c = 0; c < 2; ++c) {
            mRamps[c].remaining = length;
            // Ramp values carry 32 fraction bits, so small changes still move smoothly: from 0 to
            // 1 over 4 frames the step is a quarter of a unit.
            mRamps[c].value = int64_t(from[c]) << 32;
            mRamps[c].step = ((int64_t(to[c]) - from[c]) << 32) / length;
        }
        mGainLeft = left;
        mGainRight = right;
    }
    // Both ramps get the same length, so the first one speaks for both. A fade to zero still has
    // frames to mix, while settled zero gains let the caller skip the block.
    return mRamps[0].remaining > 0 || left != 0 || right != 0;
}

// Adds the mono mix to the interleaved stereo bus with one gain for each side, made of the output
// gain and the pan gain.
void VehicleSoundsInternal::MixPlain(int32_t* accumulator, const int32_t* mono, int32_t frames, int32_t rate)
{
    const int32_t g = OutputGain();
    int32_t pan[2];
    GetPanGains(&pan[0], &pan[1]);
    const int32_t left = int32_t(int64_t(g) * pan[0] >> 14);
    const int32_t right = int32_t(int64_t(g) * pan[1] >> 14);
    if (!StartOutputRamps(left, right, frames, rate)) {
        return;
    }
    // The index carries over from the ramped frames to the steady ones, so each frame is added
    // once.
    int32_t i = 0;
    // 64-bit products: a mix of several loud sounds passes 17 bits.
    for (; i < frames && mRamps[0].remaining > 0; ++i) {
        int64_t gains[2];
        for (int32_t c = 0; c < 2; ++c) {
            mRamps[c].value += mRamps[c].step;
            --mRamps[c].remaining;
            gains[c] = mRamps[c].value >> 32;
        }
        accumulator[2 * i] += int32_t(int64_t(mono[i]) * gains[0] >> 14);
        accumulator[2 * i + 1] += int32_t(int64_t(mono[i]) * gains[1] >> 14);
    }
    // After a fade to silence the remaining frames would add nothing.
    if (left == 0 && right == 0) {
        return;
    }
    for (; i < frames; ++i) {
        accumulator[2 * i] += int32_t(int64_t(mono[i]) * left >> 14);
        accumulator[2 * i + 1] += int32_t(int64_t(mono[i]) * right >> 14);
    }
}

// Filters the mono mix separately for each ear and delays it for one of them. Each ear's sample
// passes its cue stage and then its band-pass, and the gains ramp as in MixPlain.
void VehicleSoundsInternal::MixSpatialized(int32_t* accumulator, const int32_t* mono, int32_t frames, int32_t rate)
{
    const int32_t distanceGain = GetDistanceGain();
    const int32_t g = OutputGain();
    const spatial::Source source = VehicleSource(mEmitterParams, mEmitterMotion);
    const spatial::Vec3 direction = spatial::ListenerDirection(source, VehicleListener(mListener));
    const spatial::Gains gains = spatial::SpatialGains(g, direction.x, kVehicleEars);
    const spatial::InterauralDelay delay = spatial::EarDelay(direction, float(rate), kVehicleEars);
    // The delay line is a ring of 128 samples, so the delay must stay below 128. The mask also
    // wraps negative positions: writing at 5 with a delay of 20 reads from 113.
    constexpr int32_t kLineMask = 127;
    mDelayRead = (mDelayWrite - delay.samples) & kLineMask;
    mDelayedLeft = delay.leftDelayed;
    spatial::DesignEarStages(direction, distanceGain, float(rate), kVehicleEars, mFilters);
    if (!StartOutputRamps(gains.left, gains.right, frames, rate)) {
        return;
    }
    using Stage = BiquadFilter::Stage;
    // Even indexes belong to the left ear and odd ones to the right: 0 and 1 are the cue stages, 2
    // and 3 the band-passes.
    constexpr Stage kKinds[4] = {Stage::kCue, Stage::kCue, Stage::kBandPass, Stage::kBandPass};
    BiquadFilter::Fixed ears[4];
    for (int32_t k = 0; k < 4; ++k) {
        ears[k] = mFilters[k].Begin(kKinds[k]);
    }
    for (int32_t i = 0; i < frames; ++i) {
        int64_t gain[2] = {gains.left, gains.right};
        if (mRamps[0].remaining > 0) {
            for (int32_t c = 0; c < 2; ++c) {
                mRamps[c].value += mRamps[c].step;
                --mRamps[c].remaining;
                gain[c] = mRamps[c].value >> 32;
            }
        }
        const int32_t sample = mono[i];
        // The write comes before the read, so a delay of zero gives back the sample just stored.
        mDelayLine[mDelayWrite] = sample;
        mDelayWrite = (mDelayWrite + 1) & kLineMask;
        const int32_t delayed = mDelayLine[mDelayRead];
        mDelayRead = (mDelayRead + 1) & kLineMask;
        // The cue stages give quarter-scale samples, hence 12 bits.
        const int32_t left = ears[2].Step(ears[0].Step(mDelayedLeft ? delayed : sample));
        const int32_t right = ears[3].Step(ears[1].Step(mDelayedLeft ? sample : delayed));
        // A sample of 1000 leaves the stages as about 250, and 250 * 16384 >> 12 is 1000 again at
        // full gain.
        accumulator[2 * i] += int32_t(gain[0] * left >> 12);
        accumulator[2 * i + 1] += int32_t(gain[1] * right >> 12);
    }
    // Each Begin is paired with an End of the same kind; the early return above comes before any
    // Begin.
    for (int32_t k = 0; k < 4; ++k) {
        mFilters[k].End(ears[k], kKinds[k]);
    }
}

}  // namespace aulo::vs
