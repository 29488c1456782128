/*
 * Decodes a mono segment and mixes it, resampled and gain-ramped, into a shared 32-bit block. Init
 * either decodes a short segment whole or sets up a ring of buffers that Refill fills on one
 * thread while Play and Render drain it on the mixer thread. The empty flag of a buffer says which
 * side owns it and is guarded by mBufferLock; mDecoderLock guards the decoder and is taken first
 * where both are needed. Gains and pitches are fixed point with 16384 as 1.
 */
#include "aulo/vs/VSSound.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/vs/VSStream.h"
#include "aulo/vs/VSStreamCursor.h"

namespace aulo::vs {

namespace {

int32_t gSoundOutputRate = 44100;
// 1024 frames at 44100 Hz.
int32_t gSoundPeriodUnits = 380;
// The resampling buffer all sounds share; used on the mixer thread only.
int16_t* gSoundWork = nullptr;
// Capacity of gSoundWork in samples, 0 while there is no buffer, so that the next request
// allocates.
int32_t gSoundWorkSamples = 0;

int16_t* SoundWorkBuffer(int32_t samples)
{
    // The buffer only grows, and growing discards its contents, so a pointer from an earlier call
    // must not be kept. A failed allocation returns null and leaves the size at 0.
    if (samples > gSoundWorkSamples) {
        MemoryImpl::Free(gSoundWork);
        gSoundWork = static_cast<int16_t*>(AULO_ALLOC(size_t(samples) * 2));
        gSoundWorkSamples = gSoundWork ? samples : 0;
    }
    return gSoundWork;
}

}  // namespace

void VSSound::SetOutputFormat(int32_t rate, int32_t periodUnits)
{
    // Init sizes the buffers from these two values, so they have to be set before the sounds are
    // initialised. Zero or negative values select the defaults.
    gSoundOutputRate = rate > 0 ? rate : 44100;
    gSoundPeriodUnits = periodUnits > 0 ? periodUnits : 380;
}

int32_t VSSound::GetOutputRate()
{
    return gSoundOutputRate;
}

int32_t VSSound::GetPeriodUnits()
{
    return gSoundPeriodUnits;
}

void VSSound::ReleaseWorkBuffer()
{
    MemoryImpl::Free(gSoundWork);
    gSoundWork = nullptr;
    gSoundWorkSamples = 0;
}

VSSound::VSSound(const VSSoundRecord& record) : mRecord(record)
{
    mRecord.name[sizeof(mRecord.name) - 1] = 0;
}

VSSound::~VSSound()
{
    CloseDecoder();
    MemoryImpl::Free(mBlock);
}

void VSSound::GetBufferConfig(int32_t& count, int32_t& bytes) const
{
    // One mixer period of output, in bytes.
    const int64_t period = (int64_t(gSoundPeriodUnits) + 1) * gSoundOutputRate / 16384 * 2 + 2;
    // With the defaults a period is 381 * 44100 / 16384 = 1025 frames, or 2052 bytes with the
    // spare frame. A 22050 Hz segment needs half of that, 1026, and 2462 with the pitch headroom;
    // 7 more bytes and rounding to even give 2470.
    double size = double(period) * mRecord.segment.sampleRate / gSoundOutputRate;
    // Room for pitches up to 2.4 (the start-up sound plays at its own).
    if (mRecord.kind != 2) {
        size *= 2.4;
    }
    bytes = int32_t(size) + 7;
    // Buffers are cut into 16-bit samples, so the size must be even.
    bytes += bytes & 1;
    count = 3;
}

int64_t VSSound::GetStep(int32_t pitch) const
{
    // 64 bits: a 48 kHz segment at pitch 8 passes 32.
    int64_t step = int64_t(mRecord.segment.sampleRate) * 16384 / gSoundOutputRate * pitch >> 14;
    // Render divides by the step, so it must not reach 0.
    if (step < 1) {
        step = 1;
    }
    return step > kMaxStep ? kMaxStep : step;
}

bool VSSound::OpenDecoder()
{
    const VSAudioSegment& segment = mRecord.segment;
    if (!mRecord.stream || segment.dataSize <= 0) {
        return false;
    }
    // A segment that is decoded whole is read only once, so a pooled copy of its data would be of
    // no use.
    const bool pooled = (segment.mode & VSAudioSegment::kModePooled) && !mDecodedWhole;
    // SetSegment may leave a cursor here that already points at the new segment; it is used as it
    // is.
    if (!mSegmentCursor) {
        mSegmentCursor = mRecord.stream->CreateNewCursor(segment.dataOffset, segment.dataSize, pooled);
    }
    if (!mSegmentCursor) {
        return false;
    }
    switch (segment.codec) {
    case VSAudioSegment::kCodecRaw: {
        // Raw data gets its format from the segment record: one channel of 16 bits.
        const TrackParams format{1, segment.sampleRate, 16, segment.frameCount};
        mDecoder = AULO_NEW(DecoderRaw, &format);
        break;
    }
    case VSAudioSegment::kCodecWavPcm:
    case VSAudioSegment::kCodecWavMsAdpcm:
    case VSAudioSegment::kCodecWavImaAdpcm:
        mDecoder = AULO_NEW(DecoderMSWav);
        break;
    case VSAudioSegment::kCodecMusepack:
        mDecoder = AULO_NEW(DecoderMPC8, -1);
        break;
    case VSAudioSegment::kCodecVorbis:
        mDecoder = AULO_NEW(DecoderStbVorbis);
        break;
    case VSAudioSegment::kCodecNative:
        mDecoder = AULO_NEW(DecoderNative);
        break;
    default:
        break;
    }
    mDecoderCursor = mDecoder ? mDecoder->CreateNewCursor(mSegmentCursor) : nullptr;
    // Segments are mono by the package's contract.
    if (!mDecoderCursor || mDecoderCursor->GetFormat().channels != 1) {
        CloseDecoder();
        return false;
    }
    // A streamed segment wraps inside the decoder, so a buffer can run across the loop point.
    // Decoding it whole has to stop at the end instead.
    mDecoderCursor->SetLoop(!mDecodedWhole);
    return true;
}

void VSSound::CloseDecoder()
{
    // Torn down in reverse order of creation: the decoder's cursor reads through the segment
    // cursor and belongs to the decoder. Clearing the pointers allows repeated calls.
    if (mDecoder) {
        mDecoder->DestroyCursor(mDecoderCursor);
    }
    mDecoderCursor = nullptr;
    Delete(mDecoder);
    mDecoder = nullptr;
    if (mSegmentCursor && mRecord.stream) {
        mRecord.stream->DestroyCursor(mSegmentCursor);
    }
    mSegmentCursor = nullptr;
}

void VSSound::Init()
{
    ScopedLock lock(mDecoderLock);
    int32_t count;
    int32_t bytes;
    GetBufferConfig(count, bytes);
    const int32_t hintCount = mRecord.bufferCount;
    const int64_t hinted = int64_t(hintCount) * mRecord.bufferBytes;
    // The record's buffer hint counts only if its total covers the minimum worked out above and
    // stays under 1 GiB.
    if (hintCount > 0 && mRecord.bufferBytes > 0 && hinted >= int64_t(count) * bytes && hinted < (int64_t(1) << 30)) {
        if (bytes < mRecord.bufferBytes) {
            count = hintCount;
            bytes = mRecord.bufferBytes;
        } else {
            // The hinted buffers are too small one by one, so their total is split into fewer,
            // larger ones. With a minimum of 3 buffers of 4932 bytes, a hint of 8 times 2048
            // totals 16384; the search stops at n = 4, one less is 3, and each gets 5462 bytes.
            int32_t n = count;
            while (int64_t(n) * bytes < hinted) {
                ++n;
            }
            n = n - 1 > 0 ? n - 1 : 1;
            bytes = int32_t((hinted + n - 1) / n);
            bytes += bytes & 1;
            count = n;
        }
    }
    const VSAudioSegment& segment = mRecord.segment;
    // A sound small enough is decoded once and loops from memory.
    const int64_t room = int64_t(count) * bytes + (segment.mode & VSAudioSegment::kModePooled ? segment.dataSize : 0);
    if (mRecord.kind != 0 && mRecord.kind != 1 && segment.frameCount > 0 && int64_t(segment.frameCount) * 2 <= room) {
        // Replaces the whole mode, so the pooled flag goes as well.
        mRecord.segment.mode = VSAudioSegment::kModeDecoded;
    }
    mDecodedWhole = (mRecord.segment.mode & VSAudioSegment::kModeDecoded) != 0;
    if (!OpenDecoder()) {
        return;
    }
    if (mDecodedWhole) {
        DecodeWhole();
        return;
    }
    mBlock = static_cast<int16_t*>(AULO_ALLOC(size_t(count) * size_t(bytes)));
    if (!mBlock || !mBuffers.Reserve(count)) {
        CloseDecoder();
        return;
    }
    mBufferBytes = bytes;
    for (int32_t i = 0; i < count; ++i) {
        // The buffers are slices of one block and start empty, which makes them the refilling
        // thread's.
        mBuffers.Append(Buffer{mBlock + size_t(i) * size_t(bytes / 2), 0, bytes / 2, 0, true});
    }
}

void VSSound::DecodeWhole()
{
    const TrackParams& format = mDecoderCursor->GetFormat();
    const int64_t bytes = int64_t(format.frames) * format.channels * 2;
    if (bytes > 0 && bytes < (int64_t(1) << 30)) {
        mBlock = static_cast<int16_t*>(AULO_ALLOC(size_t(bytes)));
    }
    int32_t got = 0;
    // Decode may return less than asked, so it is called until the segment is complete or nothing
    // more comes. What arrived by then is kept as the sound.
    while (mBlock && got < bytes) {
        const int32_t n = mDecoderCursor->Decode(reinterpret_cast<uint8_t*>(mBlock) + got, int32_t(bytes) - got);
        if (n <= 0) {
            break;
        }
        got += n;
    }
    CloseDecoder();
    // Without a single sample the sound is left with no buffers, and Render then mixes nothing.
    if (got / 2 <= 0 || !mBuffers.Reserve(1)) {
        MemoryImpl::Free(mBlock);
        mBlock = nullptr;
        return;
    }
    mBufferBytes = int32_t(bytes);
    mBuffers.Append(Buffer{mBlock, got / 2, int32_t(bytes / 2), 0, false});
}

bool VSSound::IsBufferEmpty(int32_t index)
{
    ScopedLock lock(mBufferLock);
    return mBuffers[index].empty;
}

void VSSound::Refill()
{
    // Each call fills at most one buffer, the next in the ring, and only after the mixer has given
    // it back.
    ScopedLock lock(mDecoderLock);
    // A sound that does not loop decodes its segment once.
    if (mDecodedWhole || mEndQueued || !mDecoderCursor || mBuffers.Count() == 0 || !IsBufferEmpty(mWriteIndex)) {
        return;
    }
    Buffer& buffer = mBuffers[mWriteIndex];
    int32_t bytes = buffer.capacity * 2;
    const int32_t frames = mRecord.segment.frameCount;
    bool last = false;
    // The last buffer takes just the rest of the segment: with 5000 frames and buffers of 2466,
    // the third gets 5000 - 4932 = 68.
    if (!mRecord.loop && frames > 0 && bytes / 2 + int64_t(mDecodedCount) >= frames) {
        bytes = (frames - mDecodedCount) * 2;
        last = true;
    }
    const int32_t got = bytes > 0 ? mDecoderCursor->Decode(buffer.data, bytes) : 0;
    buffer.filled = got > 0 ? got / 2 : 0;
    buffer.consumed = 0;
    mDecodedCount += buffer.filled;
    // For a looping segment the count starts over with each pass.
    if (frames > 0 && mDecodedCount >= frames) {
        mDecodedCount -= frames;
    }
    mEndQueued = last;
    // The buffer is handed over only now, with its samples and counts written; once it is no
    // longer empty the mixer may read it at any time.
    ScopedLock flags(mBufferLock);
    if (last) {
        mLastBuffer = mWriteIndex;
    }
    buffer.empty = false;
    mWriteIndex = (mWriteIndex + 1) % mBuffers.Count();
}

int32_t VSSound::PeekSamples(int16_t* work, int32_t count)
{
    // Copies samples from the read position without moving it; Consume does that separately. The
    // part of work that could not be filled is zeroed, and the return value counts the real
    // samples only.
    int32_t got = 0;
    int32_t index = mReadIndex;
    // The read position counts only once the buffer is known to be filled:
    // an empty one belongs to the refilling thread.
    int32_t at = -1;
    for (int32_t visited = 0; got < count && visited <= mBuffers.Count() + 1 && mBuffers.Count() > 0;) {
        if (IsBufferEmpty(index)) {
            break;
        }
        const Buffer& buffer = mBuffers[index];
        if (at < 0) {
            at = buffer.consumed;
        }
        const int32_t n = buffer.filled - at < count - got ? buffer.filled - at : count - got;
        if (n > 0) {
            std::memcpy(work + got, buffer.data + at, size_t(n) * 2);
            got += n;
        }
        if (got == count) {
            break;
        }
        // The used-up buffer: a whole segment loops over itself, a stream
        // goes on in the next buffer unless this one was its last.
        bool last;
        {
            ScopedLock lock(mBufferLock);
            last = mLastBuffer == index;
        }
        if ((mDecodedWhole && !mRecord.loop) || last || buffer.filled <= 0) {
            break;
        }
        index = mDecodedWhole ? index : (index + 1) % mBuffers.Count();
        at = 0;
        ++visited;
        // A whole segment longer than the request cannot circle within it, so its pass does not
        // count towards the limit.
        if (mDecodedWhole && buffer.filled > count) {
            visited = 0;
        }
    }
    std::memset(work + got, 0, size_t(count - got) * 2);
    return got;
}

void VSSound::Consume(int64_t samples)
{
    // Moves the read position on, across buffers if need be: 3000 samples with 2466 left in the
    // first take 534 from the second. If the next buffer is still empty, the rest is dropped and
    // not made up later.
    while (samples > 0 && mBuffers.Count() > 0) {
        Buffer& buffer = mBuffers[mReadIndex];
        if (IsBufferEmpty(mReadIndex)) {
            return;
        }
        const int64_t left = buffer.filled - buffer.consumed;
        if (samples < left) {
            buffer.consumed += int32_t(samples);
            return;
        }
        samples -= left;
        buffer.consumed = 0;
        if (mDecodedWhole) {
            if (!mRecord.loop || buffer.filled <= 0) {
                mFinished = true;
                // Parked at the end, so that PeekSamples finds nothing more to copy.
                buffer.consumed = buffer.filled;
                return;
            }
            continue;
        }
        ScopedLock lock(mBufferLock);
        if (mLastBuffer == mReadIndex) {
            mFinished = true;
            mLastBuffer = -1;
        }
        // Gives the buffer back to Refill; from here on its contents may be overwritten.
        buffer.empty = true;
        buffer.filled = 0;
        mReadIndex = (mReadIndex + 1) % mBuffers.Count();
        if (mFinished) {
            return;
        }
    }
}

void VSSound::StartRamp(int32_t target, int32_t length)
{
    // The ramp carries 32 fraction bits below the gain, so slow ramps still move: from 0 to 16384
    // over 132 frames is about 124.12 per frame. The length must not be 0.
    mRamp.remaining = length;
    mRamp.value = int64_t(mCurrentGain) << 32;
    mRamp.step = ((int64_t(target) - mCurrentGain) << 32) / length;
}

void VSSound::Mix(const MixRecord& record)
{
    Play(record, record.state, int32_t(record.gain * 16384.0f), record.pitch);
}

void VSSound::Play(const MixRecord& record, int32_t state, int32_t targetGain, int32_t pitch)
{
    // Leaving state 1 for 2 or 3 renders one more block towards gain 0, provided the sound was
    // audible.
    const bool fadeOut = mLastState == 1 && mCurrentGain != 0 && (state == 2 || state == 3);
    // Reset and SetSegment leave the sound marked finished, so starting it has to clear the mark.
    if (state == 1 && mLastState != 1 && mFinished) {
        mFinished = false;
    }
    mRestart = record.restart;
    mPitch = pitch;
    mRequestedOffset = record.startOffset;
    mStartupFade = record.startupFade;
    if (state == 1 || fadeOut) {
        mTargetGain = state == 1 ? targetGain : 0;
        Render(record.out, record.frames);
    }
    // The request for a fade-in holds for a single block.
    mFadeInAtOffset = false;
    mLastState = state;
}

void VSSound::Render(int32_t* out, int32_t frames)
{
    if (!out || frames <= 0 || mBuffers.Count() == 0) {
        mCurrentGain = 0;
        return;
    }
    const int32_t rampLength = int32_t(0.003 * gSoundOutputRate) > 0 ? int32_t(0.003 * gSoundOutputRate) : 1;
    const int64_t step = GetStep(mPitch);
    // Frames before the offset are left untouched, since the start-up sound still holds the others
    // back there. The start-up sound itself, kind 2, begins at the top of the block.
    const int32_t offset =
        mRecord.kind == 2 || mRequestedOffset <= 0 || mRequestedOffset >= frames ? 0 : mRequestedOffset;
    const int32_t r = frames - offset;
    const int64_t advance = int64_t(r) * step;
    // The extra samples cover the neighbour that interpolation reads. For 1024 frames at step 8192
    // and fraction 0 this asks for 512 + 3 = 515.
    const int64_t wanted = ((int64_t(mFraction) + advance) >> 14) + 3;
    int16_t* work = SoundWorkBuffer(int32_t(wanted));
    if (!work) {
        mCurrentGain = 0;
        return;
    }
    const int32_t got = PeekSamples(work, int32_t(wanted));
    // When data runs short, d is the number of output frames it still covers: 100 samples at step
    // 8192 last 200 frames. The last of them interpolates towards the zeroed sample behind the
    // data.
    int64_t d = got >= wanted ? r : ((int64_t(got) << 14) - mFraction) / step;
    if (d > r) {
        d = r;
    }
    const int32_t fraction = mFraction;
    const int64_t end = int64_t(fraction) + advance;
    // The samples are already copied to work, so their buffers can be released before mixing. The
    // position moves by the full block even if data was short.
    Consume(end >> 14);
    mFraction = int32_t(end & 16383);
    if (d <= 0) {
        mCurrentGain = 0;
        return;
    }
    // Gains never jump: a fall ramps, a rise ramps when restarting.
    if (mTargetGain != mCurrentGain) {
        // Where the ramp under way will end, rounded down to a whole gain unit, or -1 if there is
        // none.
        const int64_t target = mRamp.remaining > 0 ? (mRamp.value + mRamp.step * mRamp.remaining) >> 32 : -1;
        if (target != mTargetGain) {
            if (mTargetGain > mCurrentGain && mFadeInAtOffset && mStartupFade > 0) {
                StartRamp(mTargetGain, mStartupFade);
            } else if (mTargetGain < mCurrentGain || mRestart) {
                StartRamp(mTargetGain, rampLength);
            } else {
                mCurrentGain = mTargetGain;
                mRamp.remaining = 0;
            }
        }
    }
    // The end of the data fades what remains of it.
    const bool ends = d < r;
    // With d at 500 and a ramp of 132 frames the fade starts at frame 368; with fewer frames than
    // the ramp it starts at once. When the data suffices, fadeFrom lies past the loop.
    int64_t fadeFrom = ends ? d - (d < rampLength ? d : rampLength) : r;
    // The start-up sound ends where the layers come in, over their fade-in.
    const bool closes = mRecord.kind == 2 && mRequestedOffset >= 0 && mRequestedOffset < frames;
    const int64_t closeAt = closes ? mRequestedOffset : -1;
    int32_t gain = mCurrentGain;
    int64_t p = fraction;
    for (int64_t i = 0; i < d; ++i) {
        if (i == closeAt && i < fadeFrom) {
            const int32_t length = mStartupFade > 0 ? mStartupFade : 1;
            mTargetGain = 0;
            mRamp.value = int64_t(gain) << 32;
            // Shortened to the frames at hand, so the sound reaches silence within this block.
            mRamp.remaining = int32_t(d - i < length ? d - i : length);
            mRamp.step = -(mRamp.value / mRamp.remaining);
        }
        if (i == fadeFrom) {
            mRamp.value = int64_t(gain) << 32;
            mRamp.remaining = int32_t(d - i);
            mRamp.step = -(mRamp.value / mRamp.remaining);
        }
        if (mRamp.remaining > 0) {
            mRamp.value += mRamp.step;
            --mRamp.remaining;
            gain = int32_t(mRamp.value >> 32);
            // Landing on the target removes the rounding left in the step. When the data ends the
            // ramp leads to 0 and not to mTargetGain, so it is left alone.
            if (mRamp.remaining == 0 && !ends) {
                gain = mTargetGain;
            }
        }
        const int64_t m = p >> 14;
        const int32_t f = int32_t(p & 16383);
        // Linear interpolation between neighbours: samples 100 and 200 with f at 8192 give 150.
        // The product of a 14-bit fraction and a 17-bit difference fits in 32 bits.
        const int32_t s = work[m] + ((f * (work[m + 1] - work[m])) >> 14);
        // Added to what is there, as the sounds of a block share the output.
        out[offset + i] += int32_t((int64_t(s) * gain) >> 14);
        p += step;
    }
    if (ends || closes) {
        gain = 0;
        mTargetGain = 0;
        mRamp.remaining = 0;
    }
    if (closes) {
        // Running out of data fades the sound but does not finish it here; Consume marks that when
        // the last buffer is used up.
        mFinished = true;
    }
    mCurrentGain = gain;
    mRendered = true;
}

void VSSound::ClearBuffers()
{
    ScopedLock lock(mBufferLock);
    for (int32_t i = 0; i < mBuffers.Count(); ++i) {
        mBuffers[i].consumed = 0;
        // A whole segment keeps its samples, as its decoder is gone and they could not be decoded
        // again.
        if (!mDecodedWhole) {
            mBuffers[i].filled = 0;
            mBuffers[i].empty = true;
        }
    }
    mReadIndex = 0;
    mWriteIndex = 0;
    mLastBuffer = -1;
    mEndQueued = false;
}

void VSSound::Reset()
{
    ScopedLock lock(mDecoderLock);
    ClearBuffers();
    mDecodedCount = 0;
    mFraction = 0;
    if (mDecoderCursor) {
        // The decoder has to go back to the start together with mDecodedCount, or the end of the
        // segment would be found in the wrong place.
        mDecoderCursor->Rewind();
    }
    mRamp = Ramp{0, 0, 0};
    mRequestedOffset = -1;
    mTargetGain = 0;
    mCurrentGain = 0;
    mPitch = 16384;
    mLastState = 0;
    mFinished = true;
    mRendered = false;
}

void VSSound::SetSegment(VSSound& other)
{
    ScopedLock lock(mDecoderLock);
    // The stream itself is not taken over, so both sounds must read from the same one. A sound
    // decoded whole keeps its own samples.
    if (mDecodedWhole || &other == this) {
        return;
    }
    std::memcpy(mRecord.name, other.mRecord.name, sizeof(mRecord.name));
    mRecord.segment = other.mRecord.segment;
    // The decoder goes first, because it reads through the segment cursor that is about to be
    // retargeted.
    if (mDecoder) {
        mDecoder->DestroyCursor(mDecoderCursor);
    }
    mDecoderCursor = nullptr;
    Delete(mDecoder);
    mDecoder = nullptr;
    if (mSegmentCursor && other.mSegmentCursor) {
        // Shares the other's pooled copy of the segment.
        mSegmentCursor->Retarget(*other.mSegmentCursor);
    } else if (mSegmentCursor) {
        mRecord.stream->DestroyCursor(mSegmentCursor);
        mSegmentCursor = nullptr;
    }
    OpenDecoder();
    mRestart = false;
    ClearBuffers();
    mDecodedCount = 0;
    mFraction = 0;
    mRamp = Ramp{0, 0, 0};
    mTargetGain = 0;
    mCurrentGain = 0;
    mLastState = 0;
    mFinished = true;
}

}  // namespace aulo::vs
