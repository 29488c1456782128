/*
 * Blends a set of sounds that follow engine RPM and load. AddSound gathers the records,
 * CreateSounds turns them into playing sounds, and Process mixes them block by block, working out
 * one gain and one pitch from the envelopes and handing both to the sounds; Refill decodes ahead
 * for them. The layer owns its sounds and its envelopes.
 */
#include "aulo/vs/VSLayer.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/vs/VSBlockRecord.h"
#include "aulo/vs/VSEnvelope.h"
#include "aulo/vs/VSLayerSound.h"

namespace aulo::vs {

VSLayer::VSLayer(int32_t id, const char* name, float gain) : mId(id), mGain(gain)
{
    std::strncpy(mName, name, sizeof(mName) - 1);
}

VSLayer::~VSLayer()
{
    for (int32_t i = 0; i < mLayerSounds.Count(); ++i) {
        Delete(mLayerSounds[i]);
    }
    for (int32_t i = 0; i < mEnvelopes.Count(); ++i) {
        Delete(mEnvelopes[i]);
    }
}

VSEnvelope* VSLayer::CreateEnvelope(const char* name, int32_t input, int32_t output)
{
    VSEnvelope* envelope = AULO_NEW(VSEnvelope, name, input, output);
    if (envelope && !mEnvelopes.Append(envelope)) {
        Delete(envelope);
        return nullptr;
    }
    return envelope;
}

bool VSLayer::AddSound(const VSLayerSoundRecord& record)
{
    // The reference divides the RPM when the pitch is worked out, so it must be above zero.
    if (record.pitchFollowsRpm && record.referenceRpm <= 0) {
        return false;
    }
    return mSounds.Append(record);
}

bool VSLayer::CreateSounds()
{
    if (!mLayerSounds.Reserve(mSounds.Count())) {
        return false;
    }
    // Starting at the current count lets a call after a failed one go on from the sounds already
    // made.
    for (int32_t i = mLayerSounds.Count(); i < mSounds.Count(); ++i) {
        VSLayerSound* sound = AULO_NEW(VSLayerSound, mSounds[i]);
        if (!sound) {
            return false;
        }
        sound->Init();
        mLayerSounds.Append(sound);
    }
    return true;
}

void VSLayer::Evaluate(int32_t rpm, float load, float& gain, float& pitch) const
{
    // Envelopes multiply: a layer gain of 0.8 under two gain envelopes at 0.5 gives 0.2. Pitch
    // starts from a neutral 1.
    gain = mGain;
    pitch = 1.0f;
    for (int32_t i = 0; i < mEnvelopes.Count(); ++i) {
        const VSEnvelope& envelope = *mEnvelopes[i];
        float x;
        if (envelope.GetInput() == VSEnvelope::kInputRpm) {
            x = float(rpm);
        } else if (envelope.GetInput() == VSEnvelope::kInputLoad) {
            x = load;
        } else {
            continue;
        }
        if (envelope.GetOutput() == VSEnvelope::kOutputGain) {
            gain *= envelope.Evaluate(x);
        } else if (envelope.GetOutput() == VSEnvelope::kOutputPitch) {
            pitch *= envelope.Evaluate(x);
        }
    }
}

void VSLayer::Process(const VSBlockRecord& block)
{
    float gain;
    float pitch;
    Evaluate(block.rpm, block.load, gain, pitch);
    if (mWobble) {
        pitch *= block.wobble;
    }
    // The first block after state 1 is mixed too, for the sounds to fade out in.
    if (block.requestedState == 1 || mLastState == 1) {
        VSSound::MixRecord record;
        record.state = block.requestedState;
        record.gain = gain;
        record.out = block.out;
        record.frames = block.frames;
        record.rpm = block.rpm;
        // Pitch is fixed point with 16384 as 1: an envelope pitch of 1.5 becomes 24576, and with a
        // block pitch of 8192 the product is 12288. The bound of 1e9 keeps the cast defined and
        // the product within 64 bits.
        const double scaled = double(pitch) * 16384.0;
        const int64_t layerPitch = scaled > 0.0 ? (scaled < 1e9 ? int64_t(scaled) : int64_t(1e9)) : 0;
        const int64_t combined = int64_t(block.pitch) * layerPitch >> 14;
        record.pitch = int32_t(combined > VSLayerSound::kMaxPitch ? VSLayerSound::kMaxPitch : combined);
        record.startupFade = block.startup.fadeLength;
        record.startOffset = block.startup.remaining;
        for (int32_t i = 0; i < mLayerSounds.Count(); ++i) {
            mLayerSounds[i]->Mix(record);
        }
    }
    mLastState = block.requestedState;
}

void VSLayer::Refill()
{
    for (int32_t i = 0; i < mLayerSounds.Count(); ++i) {
        mLayerSounds[i]->Refill();
    }
}

void VSLayer::Reset()
{
    for (int32_t i = 0; i < mLayerSounds.Count(); ++i) {
        mLayerSounds[i]->Reset();
    }
    mLastState = 0;
}

}  // namespace aulo::vs
