/*
 * Plays the single start-up sound when the engine goes from off to running, and sets the timing by
 * which the other sounds wait for it. Process writes that timing into the block's startup fields,
 * which layers and events read, so it has to run before them in the block.
 */
#include "aulo/vs/VSStartupEvent.h"

#include "aulo/vs/VSBlockRecord.h"
#include "aulo/vs/VSEventSound.h"

namespace aulo::vs {

VSStartupEvent::VSStartupEvent(const VSEventRecord& record) : VSEvent(record), mDurationSeconds(record.durationSeconds)
{
}

bool VSStartupEvent::AddSound(const VSSoundRecord& record)
{
    return mSounds.Count() == 0 && mSounds.Append(record);
}

int32_t VSStartupEvent::Process(VSBlockRecord& block)
{
    VSEventSound* sound = mVoices.Count() > 0 ? mVoices[0] : nullptr;
    int32_t state = block.requestedState;
    if (block.requestedState == 1 && sound && sound->IsFinished()) {
        // States 0 and 2 count as off; coming back from 3 does not play the start-up sound again.
        const bool engineWasOff = mPreviousRequested == 0 || mPreviousRequested == 2;
        if (block.startup.active && engineWasOff) {
            state = 1;
            mRestart = false;
            if (sound->HasRendered()) {
                sound->Reset();
            }
            block.startup.fadeLength = int32_t(block.rate * 0.001);
            // The layers come in one millisecond before the sound's stated end: 1.5 seconds at
            // 48000 Hz gives about 71952 frames, with a fade of 48.
            const double remaining = double(block.rate) * (double(mDurationSeconds) - 0.001);
            block.startup.remaining = remaining > 0.0 ? (remaining < 2e9 ? int32_t(remaining) : 2000000000) : 0;
        } else {
            state = mLastState == 1 ? 0 : mLastState;
        }
    }
    if (sound && (state == 1 || mLastState == 1)) {
        VSSound::MixRecord record;
        record.state = state;
        record.gain = mGain;
        record.restart = mRestart;
        record.out = block.out;
        record.frames = block.frames;
        record.pitch = block.pitch;
        record.startOffset = block.startup.remaining;
        record.startupFade = block.startup.fadeLength;
        sound->Mix(record);
    }
    mLastState = state;
    mPreviousRequested = block.requestedState;
    return 0;
}

void VSStartupEvent::Reset()
{
    VSEvent::Reset();
    mPreviousRequested = 0;
}

}  // namespace aulo::vs
