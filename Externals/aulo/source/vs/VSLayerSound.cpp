#include "aulo/vs/VSLayerSound.h"

#include <cmath>

namespace aulo::vs {

namespace {

// The share of a fade zone at position t (0..1) of its rising side.
float LayerFadeShare(int32_t curve, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    switch (curve) {
    case VSLayerSoundRecord::kCurveLinear:
        return t;
    case VSLayerSoundRecord::kCurveQuarterSine:
        return std::sin(t * 1.57079633f);
    default:
        return 0.0f;
    }
}

}  // namespace

VSLayerSound::VSLayerSound(const VSLayerSoundRecord& record) : VSSound(record.sound), mLayer(record) {}

void VSLayerSound::GetBufferConfig(int32_t& count, int32_t& bytes) const
{
    VSSound::GetBufferConfig(count, bytes);
    // Room for the highest pitch the layer reaches: its top RPM plus what
    // one mixer period may add, over its reference, times the envelopes'
    // headroom.
    double x = 1.0;
    if (mLayer.pitchFollowsRpm && mLayer.referenceRpm > 0) {
        x = (double(mLayer.maxRpm) + 7000.0 * (GetPeriodUnits() + 1) / 16384.0) / mLayer.referenceRpm;
    }
    const double scaled = double(bytes) * x * (mLayer.pitchHeadroom > 0.0f ? mLayer.pitchHeadroom : 1.0f);
    bytes = scaled < double(1 << 24) ? int32_t(scaled) + 7 : (1 << 24);
    bytes += bytes & 1;
}

float VSLayerSound::GainAt(int32_t rpm, float g) const
{
    const VSLayerSoundRecord& l = mLayer;
    if (rpm < l.minRpm || rpm > l.maxRpm) {
        return 0.0f;
    }
    if (rpm < l.fadeInEndRpm) {
        const float span = float(l.fadeInEndRpm - l.minRpm);
        return g * LayerFadeShare(l.fadeInCurve, span > 0.0f ? float(rpm - l.minRpm) / span : 1.0f);
    }
    if (rpm > l.fadeOutStartRpm) {
        const float span = float(l.maxRpm - l.fadeOutStartRpm);
        return g * LayerFadeShare(l.fadeOutCurve, span > 0.0f ? float(l.maxRpm - rpm) / span : 0.0f);
    }
    return g;
}

int32_t VSLayerSound::PitchAt(int32_t rpm, int32_t layerPitch) const
{
    // 64 bits: an RPM several times the reference, with the Doppler and the
    // envelopes, passes 32.
    int64_t own = 16384;
    if (mLayer.pitchFollowsRpm && mLayer.referenceRpm > 0) {
        own = int64_t(rpm) * 16384 / mLayer.referenceRpm;
    }
    int64_t pitch = own * layerPitch >> 14;
    pitch = pitch < 1 ? 1 : pitch;
    return int32_t(pitch > kMaxPitch ? kMaxPitch : pitch);
}

void VSLayerSound::Mix(const MixRecord& record)
{
    int32_t state = record.state;
    const bool outside = record.rpm < mLayer.minRpm || record.rpm > mLayer.maxRpm;
    if (state == 1) {
        if (outside) {
            state = mLastState == 1 ? 2 : mLastState;
        }
        // Held back by the start-up sound: fade in from where it ends.
        if (record.startOffset >= 0 && record.startOffset < record.frames) {
            mCurrentGain = 0;
            mFadeInAtOffset = true;
        }
    }
    const float gain = state == 1 ? GainAt(record.rpm, record.gain) : 0.0f;
    Play(record, state, int32_t(gain * 16384.0f), PitchAt(record.rpm, record.pitch));
    if (mLayer.stopOutOfRange && outside && HasRendered()) {
        Reset();
    }
}

}  // namespace aulo::vs
