#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/core/RecordList.h"
#include "aulo/vs/VSSoundRecord.h"

namespace aulo {
class DecoderCursorInterface;
class DecoderInterface;
}  // namespace aulo

namespace aulo::vs {

class VSStreamCursor;

// One recording that a layer or an event plays: it decodes its segment of
// the package into a small ring of 16-bit mono buffers that the plug-in's
// update thread refills, and renders blocks into the plug-in's 32-bit mono
// mix on the mixer thread, resampled by linear interpolation and scaled by
// a Q14 gain that never jumps but ramps.
class VSSound {
public:
    // What the owner asks of one block.
    struct MixRecord {
        // 1 playing; 2 stopping and 3 pausing fade out over the ramp.
        int32_t state = 0;
        float gain = 0.0f;
        // Set: a rising gain ramps instead of taking the target at once.
        bool restart = false;
        int32_t* out = nullptr;
        int32_t frames = 0;
        int32_t pitch = 16384;
        // Where in the block the sound starts (0: at once). The start-up
        // sound instead ends there, fading out over `startupFade` samples,
        // and a layer sound fades in from there over as many.
        int32_t startOffset = 0;
        int32_t startupFade = 0;
        // The engine speed, for the layer sounds.
        int32_t rpm = 0;
    };

    // The most source samples one output sample may advance (Q14): 16.
    static constexpr int64_t kMaxStep = int64_t(16) << 14;

    explicit VSSound(const VSSoundRecord& record);
    virtual ~VSSound();
    VSSound(const VSSound&) = delete;
    VSSound& operator=(const VSSound&) = delete;

    // The output the sounds render for: its rate and the mixer's block
    // duration in 1/16384 s; set once by the first plug-in.
    static void SetOutputFormat(int32_t rate, int32_t periodUnits);
    static int32_t GetOutputRate();
    static int32_t GetPeriodUnits();
    // Frees the shared resampling buffer.
    static void ReleaseWorkBuffer();

    // Makes the buffers, the segment cursor and the decoder; a sound that
    // cannot have them stays silent.
    void Init();
    virtual void Reset();
    // Sets the gain and the pitch for the block and renders it.
    virtual void Mix(const MixRecord& record);
    // Decode-buffer count and bytes per buffer for the segment.
    virtual void GetBufferConfig(int32_t& count, int32_t& bytes) const;

    // Fills the next empty buffer (the update thread).
    void Refill();
    // Plays the other sound's segment from now on (retriggered voices).
    void SetSegment(VSSound& other);

    bool IsFinished() const { return mFinished; }
    // Whether the sound has played since it was last rewound.
    bool HasRendered() const { return mRendered; }
    bool IsDecodedWhole() const { return mDecodedWhole; }
    int32_t GetCurrentGain() const { return mCurrentGain; }
    const VSAudioSegment& GetSegment() const { return mRecord.segment; }
    const VSSoundRecord& GetSoundRecord() const { return mRecord; }
    const char* GetName() const { return mRecord.name; }
    int32_t GetBufferCount() const { return mBuffers.Count(); }
    int32_t GetBufferBytes() const { return mBufferBytes; }
    // The Q14 source advance per output sample at a pitch.
    int64_t GetStep(int32_t pitch) const;

protected:
    // Renders the block in `state` (1 playing; 2 and 3 fade out what was
    // playing) at the Q14 gain and pitch; the state becomes the last state.
    void Play(const MixRecord& record, int32_t state, int32_t targetGain, int32_t pitch);
    // Renders the block with the target gain, pitch and start offset set.
    void Render(int32_t* out, int32_t frames);

    VSSoundRecord mRecord;
    int32_t mTargetGain = 0;
    int32_t mCurrentGain = 0;
    int32_t mPitch = 16384;
    int32_t mRequestedOffset = -1;
    int32_t mLastState = 0;
    bool mRestart = false;
    // Set: a rise of the gain this block ramps over the start-up fade from
    // the start offset on.
    bool mFadeInAtOffset = false;
    int32_t mStartupFade = 0;

private:
    struct Buffer {
        int16_t* data;
        int32_t filled;  // samples
        int32_t capacity;
        int32_t consumed;
        bool empty;
    };
    struct Ramp {
        int32_t remaining;
        int64_t step;
        int64_t value;
    };

    bool OpenDecoder();
    void CloseDecoder();
    void DecodeWhole();
    void ClearBuffers();
    bool IsBufferEmpty(int32_t index);
    // Copies up to `count` samples from the read position on; the real
    // samples copied (the rest is zero).
    int32_t PeekSamples(int16_t* work, int32_t count);
    void Consume(int64_t samples);
    void StartRamp(int32_t target, int32_t length);

    VSStreamCursor* mSegmentCursor = nullptr;
    DecoderInterface* mDecoder = nullptr;
    DecoderCursorInterface* mDecoderCursor = nullptr;
    int32_t mDecodedCount = 0;
    bool mDecodedWhole = false;
    bool mFinished = true;
    bool mRendered = false;
    Ramp mRamp = {0, 0, 0};
    int32_t mFraction = 0;
    int16_t* mBlock = nullptr;
    int32_t mBufferBytes = 0;
    RecordList<Buffer> mBuffers;
    int32_t mReadIndex = 0;
    int32_t mWriteIndex = 0;
    int32_t mLastBuffer = -1;
    // The end of a segment that does not loop is in the ring.
    bool mEndQueued = false;
    // Guards the needs-refill flags, which hand each buffer between the
    // update thread and the mixer.
    Mutex mBufferLock;
    // Guards the decoder, the cursors and the write side.
    Mutex mDecoderLock;
};

}  // namespace aulo::vs
