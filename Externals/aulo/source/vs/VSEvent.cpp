/*
 * Plays recordings one at a time from a set of voices, each with its own decoder and buffers.
 * AddVoice collects the records and CreateVoices turns them into sounds; Trigger then picks the
 * voice for a value, and Run mixes it block after block until it finishes or the requested state
 * ends it. A spare voice holds a copy of the recording triggered last, so that recording can start
 * again while its earlier run fades out. Trigger has to come before the Run of the same block,
 * because Run mixes the voice Trigger chose.
 */
#include "aulo/vs/VSEvent.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/vs/VSBlockRecord.h"
#include "aulo/vs/VSEventSound.h"

namespace aulo::vs {

VSEvent::VSEvent(const VSEventRecord& record) : mType(record.type), mId(record.id), mGain(record.gain)
{
    std::memcpy(mName, record.name, sizeof(mName));
    mName[sizeof(mName) - 1] = 0;
}

VSEvent::~VSEvent()
{
    for (int32_t i = 0; i < mVoices.Count(); ++i) {
        Delete(mVoices[i]);
    }
}

bool VSEvent::AddVoice(const VSSoundRecord& record, int32_t voices)
{
    // The record that completes the set is stored twice, the second time for the spare: with
    // voices at 3, the third call leaves four entries. If that copy fails, the record itself is
    // taken out again, so a full set has its spare.
    if (mSounds.Count() >= voices || !mSounds.Append(record)) {
        return false;
    }
    if (mSounds.Count() == voices && !mSounds.Append(record)) {
        mSounds.RemoveAt(mSounds.Count() - 1);
        return false;
    }
    return true;
}

int32_t VSEvent::CountAdded(int32_t announced) const
{
    // Once the count was reached the spare voice's copy follows.
    return mSounds.Count() < announced ? mSounds.Count() : announced;
}

bool VSEvent::CreateVoices(int32_t voices, bool spare)
{
    const int32_t count = spare ? voices + 1 : voices;
    // Room is reserved up front because the appends below are not checked.
    if (voices < 1 || mSounds.Count() == 0 || !mVoices.Reserve(count) || !mVoiceMap.Reserve(count)) {
        return false;
    }
    for (int32_t i = mVoices.Count(); i < count; ++i) {
        // With fewer records than voices, the last record fills the voices left over.
        const int32_t from = i < mSounds.Count() ? i : mSounds.Count() - 1;
        VSEventSound* sound = AULO_NEW(VSEventSound, mSounds[from]);
        if (!sound) {
            return false;
        }
        sound->Init();
        mVoices.Append(sound);
        mVoiceMap.Append(i);
    }
    mSpareVoice = voices;
    mCurrentVoice = -1;
    return true;
}

bool VSEvent::FinishLoading()
{
    return CreateVoices(CountAdded(1), false);
}

void VSEvent::Reset()
{
    for (int32_t i = 0; i < mVoices.Count(); ++i) {
        mVoices[i]->Reset();
    }
    mCurrentVoice = -1;
    mLastState = 0;
    mRestart = false;
}

void VSEvent::Refill()
{
    for (int32_t i = 0; i < mVoices.Count(); ++i) {
        mVoices[i]->Refill();
    }
}

void VSEvent::Trigger(VSBlockRecord& block, int32_t value)
{
    const int32_t voices = mVoices.Count();
    VSEventSound* current = mCurrentVoice >= 0 ? mVoices[mCurrentVoice] : nullptr;
    const bool cut = current && !current->IsFinished();
    int32_t q = -1;
    if (!cut) {
        for (int32_t i = 0; i < voices && q < 0; ++i) {
            if (mVoiceMap[i] == value && i != mSpareVoice) {
                q = i;
            }
        }
    } else {
        // The sound playing fades out in this block.
        VSSound::MixRecord stop;
        stop.state = 2;
        stop.gain = mGain;
        stop.restart = mRestart;
        stop.out = block.out;
        stop.frames = block.frames;
        stop.pitch = block.pitch;
        // Mixed before SetSegment below, which drops the decoder and the gain this fade still
        // needs.
        current->Mix(stop);
        if (mVoiceMap[mCurrentVoice] == value) {
            q = mSpareVoice;
        } else {
            for (int32_t i = voices - 1; i >= 0 && q < 0; --i) {
                if (mVoiceMap[i] == value) {
                    q = i;
                }
            }
        }
    }
    if (q < 0) {
        q = mSpareVoice;
    }
    if (q != mCurrentVoice) {
        // The voice given up (the one cut, or the spare) now holds the same
        // recording, ready for the next retrigger.
        const int32_t freed = mCurrentVoice >= 0 ? mCurrentVoice : mSpareVoice;
        if (freed != q) {
            mVoices[freed]->SetSegment(*mVoices[q]);
            mSpareVoice = freed;
            mVoiceMap[freed] = value;
        }
        mVoiceMap[q] = value;
    }
    if (mVoices[q]->HasRendered()) {
        mVoices[q]->Reset();
    }
    mCurrentVoice = q;
    // After a cut the new sound ramps in while the old one fades out; otherwise it starts at its
    // full gain.
    mRestart = cut;
}

void VSEvent::Run(VSBlockRecord& block, bool triggered)
{
    VSEventSound* current = mCurrentVoice >= 0 ? mVoices[mCurrentVoice] : nullptr;
    int32_t state;
    if (triggered) {
        state = 1;
    } else if (mLastState == 1 && (!current || current->IsFinished())) {
        state = 0;
    } else if (block.requestedState == 1) {
        // A request of 1 starts nothing by itself: it keeps the last state, and only 3 goes back
        // to 1.
        state = mLastState == 3 ? 1 : mLastState;
    } else {
        state = block.requestedState;
    }
    // The block that leaves state 1 is still mixed, so the sound can fade out in it.
    if (current && (state == 1 || mLastState == 1)) {
        VSSound::MixRecord record;
        record.state = state;
        record.gain = mGain;
        record.restart = mRestart;
        record.out = block.out;
        record.frames = block.frames;
        record.pitch = block.pitch;
        // A sound triggered in the block where the start-up sound ends
        // starts where it ends, with the layers.
        record.startOffset = triggered ? block.startup.remaining : 0;
        current->Mix(record);
    }
    mLastState = state;
    // State 3 keeps the voice, so a later request of 1 can carry on with it.
    if (state == 0 || state == 2) {
        mCurrentVoice = -1;
    }
    mRestart = true;
}

}  // namespace aulo::vs
