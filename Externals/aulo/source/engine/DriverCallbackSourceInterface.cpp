/*
 * Plays a ring of queued audio buffers into a stereo accumulator with pitch, gain ramps, panning
 * and optional per-ear filtering. QueueBuffer fills the slot at the write index, and Mix consumes
 * from the read index: it settles the step and target gains, then MixDirect copies frames one to
 * one or MixResampled interpolates them. Gains, pitches and steps are Q14 integers, and the gain
 * reached by one block is where the next starts. One mutex guards this state; Mix calls public
 * methods that lock it again, so it has to be recursive.
 */
#include "aulo/engine/DriverCallbackSourceInterface.h"

#include <cstdlib>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/DriverBuffer.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/DriverSourceParam.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/Spatial3D.h"
#include "aulo/engine/TrackParams.h"

namespace aulo {

namespace {

// 1.0 in Q14. Half gain is 8192, and (8192 * 1000) >> 14 gives 500.
constexpr int kUnity = 16384;

int16_t SampleAt(const uint8_t* bytes, int index)
{
    // Copied bytewise because the data pointer need not be aligned for 16-bit reads.
    int16_t sample;
    std::memcpy(&sample, bytes + static_cast<size_t>(index) * 2, sizeof(sample));
    return sample;
}

// Adds `count` frames of 16-bit samples at steady Q14 gains into the stereo
// accumulator: a mono frame to both sides at their gains, a stereo frame
// side by side at `left` and `right`. The same sums as the per-frame loop.
void MixSteady(const uint8_t* bytes, int32_t* out, int count, int left, int right, bool mono)
{
    if (mono) {
        for (int i = 0; i < count; ++i) {
            const int sample = SampleAt(bytes, i);
            out[2 * i] += (left * sample) >> 14;
            out[2 * i + 1] += (right * sample) >> 14;
        }
    } else {
        for (int i = 0; i < count; ++i) {
            out[2 * i] += (left * SampleAt(bytes, 2 * i)) >> 14;
            out[2 * i + 1] += (right * SampleAt(bytes, 2 * i + 1)) >> 14;
        }
    }
}

}  // namespace

// The gains of one block: a ramp of `length` frames towards the targets and,
// when the data ends inside the block, a fade to silence from `fadeStart`.
struct DriverCallbackSourceInterface::Ramp {
    // Gains in effect now; Advance moves them and EndRamp keeps them for the next block.
    int left = 0;
    int right = 0;
    int stepLeft = 0;
    int stepRight = 0;
    int length = 0;
    int fadeStart = 0;
    int fadeLength = 0;
    // False means the gains hold still for the whole block and Advance need not be called.
    bool perFrame = false;

    // The gains of output frame `i` (call once per frame, in order).
    void Advance(int i)
    {
        if (i == fadeStart && fadeLength > 0) {
            // From here the steps lead down to silence whatever the ramp was doing. A gain of 8192
            // over 132 frames steps by -62 and ends at 8, the remainder of the integer division.
            stepLeft = -std::abs(left / fadeLength);
            stepRight = -std::abs(right / fadeLength);
        }
        // Between the end of the ramp and the start of the fade the gains hold.
        if (i < length || i >= fadeStart) {
            left += stepLeft;
            right += stepRight;
        }
    }
};

DriverCallbackSourceInterface::DriverCallbackSourceInterface(int id)
    : mRampLength(static_cast<int>(DriverCallbackInterface::GetMixRate() * 0.003)), mId(id)
{
    mRing = static_cast<DriverBuffer*>(AULO_ALLOC(sizeof(DriverBuffer)));
    if (mRing) {
        // Constructed in raw memory, and FreeRing gives that memory back without running
        // destructors, so DriverBuffer must not need one.
        new (mRing) DriverBuffer();
        mRingSize = 1;
    }
}

DriverCallbackSourceInterface::~DriverCallbackSourceInterface()
{
    // However it goes, a source is never mixed after it is gone.
    if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
        mixer->DetachDataGenerator(this);
    }
    FreeRing();
}

void DriverCallbackSourceInterface::FreeRing()
{
    MemoryImpl::Free(mRing);
    mRing = nullptr;
    mRingSize = 0;
}

void DriverCallbackSourceInterface::EmptyRing()
{
    // Marking the slots free is enough: QueueBuffer sets position, fraction and size afresh when
    // it reuses one.
    for (int i = 0; i < mRingSize; ++i) {
        mRing[i].free = true;
    }
    mWriteIndex = 0;
    mReadIndex = 0;
    mPlayedBytes = 0;
}

void DriverCallbackSourceInterface::Init(const TrackParams& format, const DriverSourceParam& param)
{
    ScopedLock lock(mMutex);
    mChannels = format.channels;
    mSampleRate = format.sampleRate;
    mBitsPerSample = format.bitsPerSample;
    mFourth = format.frames;
    mBytesPerFrame = mBitsPerSample / 8 * mChannels;
    // Source frames per output frame at pitch 1.0: 22050 Hz data in a 44100 Hz mix gives 0.5.
    mPitchBase = static_cast<float>(mSampleRate) / static_cast<float>(DriverCallbackInterface::GetMixRate());
    // With a sample rate of 0 the limits keep their old values, which avoids dividing by zero
    // below.
    if (mPitchBase != 0.0f) {
        // Turns 1/16384 second units into seconds with about two percent added: 380 gives 0.0237
        // s. With a pitch base of 1 the step limit is then about 10.6 and the pitch limit about
        // 3.6. The gap between them lets Doppler raise the step up to about 2.9 times before Mix
        // clamps it.
        const double blockSeconds = DriverCallbackInterface::GetBlockDuration() * 6.2255859e-05;
        mMaxStep = static_cast<float>(0.25 * mPitchBase / blockSeconds);
        mMaxPitch = static_cast<float>(mMaxStep / mPitchBase * 0.34482756);
    }
    mRampLength = static_cast<int>(mSampleRate * 0.003);
    mBufferCount = param.bufferCount < 1 ? 1 : param.bufferCount;
    // The ring only grows, and a source with id 0 stays with the buffer it was constructed with.
    if (mId != 0 && mRingSize < mBufferCount) {
        auto* ring = static_cast<DriverBuffer*>(AULO_ALLOC(sizeof(DriverBuffer) * static_cast<size_t>(mBufferCount)));
        if (ring) {
            const int queuedSize = mRingSize > 0 ? mRing[0].queuedSize : 0;
            for (int i = 0; i < mBufferCount; ++i) {
                new (ring + i) DriverBuffer();
                if (i < mRingSize) {
                    // Buffers already queued are carried over, so a repeated Init does not lose
                    // them.
                    ring[i] = mRing[i];
                } else {
                    ring[i].queuedSize = queuedSize;
                }
            }
            FreeRing();
            mRing = ring;
            mRingSize = mBufferCount;
        }
    }
    // What the ring really holds, which differs from the request when the old ring was larger or
    // the allocation failed.
    mBufferCount = mRingSize;
    if (mRingSize < 1) {
        mState = kError;
    }
}

void DriverCallbackSourceInterface::Play()
{
    ScopedLock lock(mMutex);
    if (mState != kError) {
        mState = kPlaying;
    }
}

void DriverCallbackSourceInterface::Stop()
{
    ScopedLock lock(mMutex);
    // An error outlasts Stop, and Play ignores it as well. Reset is what clears it, provided there
    // is a ring.
    if (mState == kError) {
        return;
    }
    mState = kStopped;
    EmptyRing();
    // Playing again after a stop then ramps up from silence.
    mCurrentGainLeft = 0;
    mCurrentGainRight = 0;
}

void DriverCallbackSourceInterface::Pause()
{
    ScopedLock lock(mMutex);
    if (mState == kPlaying) {
        // Resuming ramps up from silence.
        mState = kPaused;
        mCurrentGainLeft = 0;
        mCurrentGainRight = 0;
    }
}

void DriverCallbackSourceInterface::Reset()
{
    ScopedLock lock(mMutex);
    if (mRingSize > 0) {
        mState = kReady;
        EmptyRing();
    }
}

int DriverCallbackSourceInterface::GetState()
{
    ScopedLock lock(mMutex);
    return StateLocked();
}

int DriverCallbackSourceInterface::StateLocked() const
{
    // A playing source that has run dry reports stopped, but mState stays kPlaying, so it carries
    // on by itself once another buffer is queued.
    if (mState == kPlaying && (mRingSize == 0 || mRing[mReadIndex].free)) {
        return kStopped;
    }
    return mState;
}

int DriverCallbackSourceInterface::GetPlayedBytes()
{
    ScopedLock lock(mMutex);
    return mPlayedBytes;
}

void DriverCallbackSourceInterface::SetPlayedBytes(int bytes)
{
    ScopedLock lock(mMutex);
    mPlayedBytes = bytes;
}

bool DriverCallbackSourceInterface::IsWriteBufferFree()
{
    ScopedLock lock(mMutex);
    return mState != kError && mRingSize > 0 && mRing[mWriteIndex].free;
}

void DriverCallbackSourceInterface::QueueBuffer(const void* data, int bytes)
{
    ScopedLock lock(mMutex);
    // A buffer that does not fit is dropped without notice, so callers should ask
    // IsWriteBufferFree first.
    if (mState == kError || bytes <= 0 || !data || mRingSize == 0 || !mRing[mWriteIndex].free) {
        return;
    }
    DriverBuffer& buffer = mRing[mWriteIndex];
    // Only the pointer is stored; the samples must stay valid until the slot is free again.
    buffer.data = static_cast<const uint8_t*>(data);
    buffer.size = bytes;
    buffer.queuedSize = bytes;
    buffer.fraction = 0;
    buffer.position = 0;
    buffer.free = false;
    // Wraps round: with three slots, 2 is followed by 0.
    mWriteIndex = (mWriteIndex + 1) % mRingSize;
}

void DriverCallbackSourceInterface::SetGain(float gain)
{
    ScopedLock lock(mMutex);
    SetGainLocked(gain);
}

void DriverCallbackSourceInterface::SetGainLocked(float gain)
{
    gain = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
    mGain = static_cast<int>(gain * kUnity);
}

void DriverCallbackSourceInterface::SetPitch(float pitch)
{
    ScopedLock lock(mMutex);
    SetPitchLocked(pitch);
}

void DriverCallbackSourceInterface::SetPitchLocked(float pitch)
{
    float target = pitch > mMaxPitch ? mMaxPitch : pitch;
    if (pitch <= 0.0f) {
        // One and a half Q14 units, which truncate to 1, the slowest pitch the integer can hold.
        target = 0.000091552734375f;
    }
    mTargetPitch = static_cast<int>(target * kUnity);
    if (mState == kPlaying) {
        // The glide spreads a change over about one emitter update.
        const int blockDuration = DriverCallbackInterface::GetBlockDuration();
        // Both times are in 1/16384 second. A block of 380 and an update interval of 760 give 0.5,
        // so a change from 16384 to 18384 moves by 1000 in each of two blocks. An interval no
        // longer than a block gives 1.0, the whole change at once.
        const double ratio = blockDuration < mUpdateInterval && mUpdateInterval > 0
                                 ? static_cast<double>(blockDuration) / mUpdateInterval
                                 : 1.0;
        mPitchStep = static_cast<int>((mTargetPitch - mCurrentPitch) * ratio);
    } else {
        // Nothing is heard while not playing, so no glide is needed.
        mCurrentPitch = mTargetPitch;
    }
}

float DriverCallbackSourceInterface::GetGain()
{
    ScopedLock lock(mMutex);
    return static_cast<float>(mGain) / kUnity;
}

float DriverCallbackSourceInterface::GetPitch()
{
    ScopedLock lock(mMutex);
    return static_cast<float>(mTargetPitch) / kUnity;
}

void DriverCallbackSourceInterface::Set3DParameter(int type, const float* data)
{
    if (mId == 0) {
        return;
    }
    ScopedLock lock(mMutex);
    spatial::SetSourceParameter(&m3D, type, data);
}

void DriverCallbackSourceInterface::SetBus(int flag, const char* name)
{
    // Unlike 3D parameters, a bus is accepted for id 0; negative ids are turned away.
    if (mId < 0 || flag != 0) {
        return;
    }
    if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
        mixer->AttachDataGeneratorToBus(MiniBusManager::BusIndexOf(name), this);
    }
}

void DriverCallbackSourceInterface::SetUpdateInterval(float seconds)
{
    // Moves an eighth of the way to the new interval, which evens out uneven updates. From 0, an
    // interval of 0.016 s (262 units) gives 32.
    mUpdateInterval += (static_cast<int>(seconds * kUnity) - mUpdateInterval) >> 3;
}

int DriverCallbackSourceInterface::ApplyTick(float interval, float gain, float pitch)
{
    // One lock covers the whole tick, so a mix cannot fall between the gain and the pitch change.
    ScopedLock lock(mMutex);
    SetUpdateInterval(interval);
    // The comparisons GetGain and GetPitch would make.
    if (static_cast<float>(mGain) / kUnity != gain) {
        // A gain such as 0.3 is stored as 4915/16384 and so differs here each time; setting it
        // again yields the same integer.
        SetGainLocked(gain);
    }
    if (static_cast<float>(mTargetPitch) / kUnity != pitch) {
        SetPitchLocked(pitch);
    }
    return StateLocked();
}

void DriverCallbackSourceInterface::ClearBuffers()
{
    ScopedLock lock(mMutex);
    // Leaves the source without any ring. QueueBuffer, Mix and StateLocked test for that, and a
    // later Init can build a new one unless the id is 0.
    FreeRing();
    mWriteIndex = 0;
    mReadIndex = 0;
}

int DriverCallbackSourceInterface::GetDistanceGain()
{
    ScopedLock lock(mMutex);
    const spatial::Environment& environment = DriverCallbackInterface::GetMixingEnvironment();
    // The environment's rolloff scale applies to mono sources only.
    return spatial::DistanceGain(environment.distanceModel, m3D, environment.listener,
                                 mChannels == 1 ? environment.rolloffScale : 1.0f);
}

int DriverCallbackSourceInterface::GetConeGain()
{
    ScopedLock lock(mMutex);
    return spatial::ConeGain(m3D, DriverCallbackInterface::GetMixingEnvironment().listener);
}

float DriverCallbackSourceInterface::GetDopplerFactor()
{
    ScopedLock lock(mMutex);
    const spatial::Environment& environment = DriverCallbackInterface::GetMixingEnvironment();
    return spatial::DopplerFactor(m3D, environment.listener, environment.dopplerFactor, environment.speedOfSound);
}

void DriverCallbackSourceInterface::GetPanGains(int* left, int* right)
{
    ScopedLock lock(mMutex);
    const spatial::Gains gains = spatial::PanGains(m3D, DriverCallbackInterface::GetMixingEnvironment().listener);
    *left = gains.left;
    *right = gains.right;
}

spatial::Vec3 DriverCallbackSourceInterface::GetListenerDirection()
{
    ScopedLock lock(mMutex);
    return spatial::ListenerDirection(m3D, DriverCallbackInterface::GetMixingEnvironment().listener);
}

bool DriverCallbackSourceInterface::IsSpatialised()
{
    ScopedLock lock(mMutex);
    // Multichannel data is never spatialised, whatever the switches say.
    return mChannels == 1 && mSpatialisationPermitted &&
           spatial::TakesSpatialPath(DriverCallbackInterface::GetMixingEnvironment().spatialSwitch != 0, m3D);
}

void DriverCallbackSourceInterface::PrepareEars(int distanceGain, int gain, int* targetLeft, int* targetRight)
{
    const spatial::Environment& environment = DriverCallbackInterface::GetMixingEnvironment();
    const auto rate = static_cast<float>(DriverCallbackInterface::GetMixRate());
    const spatial::Vec3 direction = GetListenerDirection();
    const spatial::Gains gains = spatial::SpatialGains(gain, direction.x, environment.ear);
    *targetLeft = gains.left;
    *targetRight = gains.right;
    const spatial::InterauralDelay delay = spatial::EarDelay(direction, rate, environment.ear);
    // The read index trails the write index by the delay. The mask wraps it, also below zero,
    // which requires a power-of-two length: with 64 entries, write index 5 and a delay of 20 read
    // from 49.
    mDelayRead = (mDelayWrite - delay.samples) & (kDelayLineLength - 1);
    // Tells the mixing loop which ear gets the delayed sample; the other hears it at once.
    mDelayedLeft = delay.leftDelayed;
    spatial::DesignEarStages(direction, distanceGain, rate, environment.ear, mEarStages);
}

void DriverCallbackSourceInterface::GetData(int32_t* buffer, int frames, int)
{
    Mix(buffer, frames);
}

int DriverCallbackSourceInterface::FramesAvailable(int limit)
{
    if (mRingSize <= 0 || mBytesPerFrame <= 0) {
        // Negative means unknown, which StartRamp treats differently from 0, no data.
        return -1;
    }
    int sum = 0;
    for (int n = 0, index = mReadIndex; n < mRingSize; ++n, index = (index + 1) % mRingSize) {
        const DriverBuffer& buffer = mRing[index];
        if (buffer.free) {
            return sum;
        }
        // A buffer of 4096 bytes at 4 bytes per frame, played up to frame 24, adds 1000.
        sum += buffer.size / mBytesPerFrame - buffer.position;
        if (sum >= limit) {
            return limit;
        }
    }
    // Every buffer is queued and together they end inside the block: the
    // mixer holds the source's mutex, so nothing more can arrive in time and
    // the data ends here as surely as at a free buffer (a one-buffer ring is
    // always in this case).
    return sum;
}

// Plans the gains of one block from those the last block ended on, the targets and the number of
// output frames the data can cover. Too little data adds a fade so that the sound does not stop
// with a click. With twoGains false only the left gain is planned, and the callers apply it to
// both channels of stereo data.
DriverCallbackSourceInterface::Ramp DriverCallbackSourceInterface::StartRamp(int frames, int available, int targetLeft,
                                                                             int targetRight, bool twoGains)
{
    Ramp ramp;
    ramp.left = mCurrentGainLeft;
    ramp.right = twoGains ? mCurrentGainRight : 0;
    if (available < 0) {
        // Unknown: treated as a full block whose gains jump to the targets.
        ramp.fadeStart = frames + 1;
        ramp.length = 0;
    } else {
        if (available < frames) {
            // The fade ends where the data does: with 500 of 1024 frames available and a ramp
            // length of 132 it starts at 368. With only 100 available it starts at 0 and lasts 100
            // frames.
            ramp.fadeStart = available - mRampLength;
            ramp.fadeLength = mRampLength;
            if (ramp.fadeStart < 0) {
                ramp.fadeStart = 0;
                ramp.fadeLength = available;
            }
        } else {
            ramp.fadeStart = frames + 1;
        }
        // The shortest of the three, so the ramp is over before the fade starts and within the
        // block.
        ramp.length = ramp.fadeStart < mRampLength ? ramp.fadeStart : frames < mRampLength ? frames : mRampLength;
    }
    if (!mFirstMixDone) {
        // The first block starts at its targets instead of ramping up, which keeps the attack of
        // the sound.
        ramp.left = targetLeft;
        ramp.right = targetRight;
        mFirstMixDone = true;
    } else if (ramp.length > 0) {
        const int length = ramp.length;
        const int current[2] = {ramp.left, ramp.right};
        const int target[2] = {targetLeft, twoGains ? targetRight : 0};
        int* steps[2] = {&ramp.stepLeft, &ramp.stepRight};
        for (int channel = 0; channel < (twoGains ? 2 : 1); ++channel) {
            // Going from 0 to 16384 in 132 frames steps by 124 and reaches 16368. In the next
            // block the missing 16 are less than one unit per frame, so the step becomes 1 and the
            // length 16, which lands exactly on the target.
            const int difference = target[channel] - current[channel];
            *steps[channel] = difference / length;
            if (*steps[channel] == 0 && difference != 0) {
                // Smaller than one unit per frame: one unit per frame, and the
                // right channel's length wins.
                *steps[channel] = difference > 0 ? 1 : -1;
                ramp.length = std::abs(difference);
            }
        }
    }
    ramp.perFrame = ramp.stepLeft != 0 || ramp.stepRight != 0 || ramp.fadeLength > 0;
    // Nothing moves, either because the targets are already reached or because there is no length
    // to ramp over, so the gains are set to the targets outright.
    if (!ramp.perFrame) {
        ramp.left = targetLeft;
        ramp.right = twoGains ? targetRight : 0;
    }
    return ramp;
}

void DriverCallbackSourceInterface::EndRamp(const Ramp& ramp)
{
    mCurrentGainLeft = ramp.left;
    mCurrentGainRight = ramp.right;
}

void DriverCallbackSourceInterface::Mix(int32_t* accumulator, int frames)
{
    ScopedLock lock(mMutex);
    // Nothing to play adds nothing and leaves position, pitch and gains as they are.
    if (mState != kPlaying || mRingSize == 0 || mRing[mReadIndex].free || frames <= 0) {
        return;
    }
    if (mCurrentPitch != mTargetPitch) {
        const int difference = mTargetPitch - mCurrentPitch;
        // The glide moves once per block. A rest smaller than the step is taken whole so that it
        // cannot overshoot, and a step truncated to 0 would otherwise never arrive.
        if (std::abs(difference) < std::abs(mPitchStep) || mPitchStep == 0) {
            mCurrentPitch = mTargetPitch;
        } else {
            mCurrentPitch += mPitchStep;
        }
    }
    const float doppler = mChannels == 1 ? GetDopplerFactor() : 1.0f;
    // Source frames per output frame. At pitch 1.0 without Doppler, 22050 Hz data in a 44100 Hz
    // mix gives 0.5, stored as 8192.
    float step = doppler * static_cast<float>(mCurrentPitch) / kUnity * mPitchBase;
    if (step > mMaxStep) {
        step = mMaxStep;
    }
    mStep = static_cast<int>(step * kUnity);
    // MixResampled divides by the step, and a step of 0 would never move through the data.
    if (mStep == 0) {
        mStep = 1;
    }
    // Other formats are not mixed, and their buffers stay queued.
    if (mBitsPerSample != 16 || (mChannels != 1 && mChannels != 2)) {
        return;
    }
    int targetLeft = mGain;
    int targetRight = mGain;
    const bool spatialised = IsSpatialised();
    if (mChannels == 1) {
        const int distanceGain = GetDistanceGain();
        // Distance, source and cone gain multiplied in Q14, in 64 bits so the products cannot
        // overflow: 8192 by 16384 gives 8192, and a cone gain of 8192 makes that 4096.
        const int gain = static_cast<int>(
            (static_cast<int64_t>((static_cast<int64_t>(distanceGain) * mGain) >> 14) * GetConeGain()) >> 14);
        if (spatialised) {
            PrepareEars(distanceGain, gain, &targetLeft, &targetRight);
        } else {
            int panLeft;
            int panRight;
            GetPanGains(&panLeft, &panRight);
            // Stereo data skips this block and plays at the plain source gain on both sides.
            targetLeft = (gain * panLeft) >> 14;
            targetRight = (gain * panRight) >> 14;
        }
    }
    // The spatialised path always reads through the work buffer, whatever
    // the step.
    if (mStep == kUnity && !spatialised) {
        MixDirect(accumulator, frames, targetLeft, targetRight);
    } else {
        MixResampled(accumulator, frames, targetLeft, targetRight, spatialised);
    }
}

void DriverCallbackSourceInterface::MixDirect(int32_t* accumulator, int frames, int targetLeft, int targetRight)
{
    DriverBuffer* buffer = &mRing[mReadIndex];
    // An earlier resampled block may have stopped between two frames. This path does not
    // interpolate, so it moves on to the next whole frame.
    if (buffer->fraction != 0) {
        ++buffer->position;
        buffer->fraction = 0;
    }
    const bool mono = mChannels == 1;
    Ramp ramp = StartRamp(frames, FramesAvailable(frames), targetLeft, targetRight, mono);
    // Silent data is still consumed below, so the source keeps its place in time.
    const bool silent = !ramp.perFrame && ramp.left == 0 && ramp.right == 0;
    int done = 0;
    while (done < frames) {
        buffer = &mRing[mReadIndex];
        const int left = buffer->size / mBytesPerFrame - buffer->position;
        // Whichever ends first, the buffer or the block. It can be 0 when the position already
        // stands at the end of the buffer, which is then simply freed.
        const int count = left < frames - done ? left : frames - done;
        if (!silent && count > 0) {
            const uint8_t* bytes = buffer->data + static_cast<size_t>(buffer->position) * mBytesPerFrame;
            int32_t* out = accumulator + static_cast<size_t>(done) * 2;
            if (!ramp.perFrame) {
                // Steady gains: loops of their own, which the compiler widens.
                MixSteady(bytes, out, count, ramp.left, mono ? ramp.right : ramp.left, mono);
            } else {
                for (int i = 0; i < count; ++i) {
                    // Counted from the start of the block, not of the buffer, so the ramp runs on
                    // across a buffer change.
                    ramp.Advance(done + i);
                    if (mono) {
                        const int sample = SampleAt(bytes, i);
                        out[2 * i] += (ramp.left * sample) >> 14;
                        out[2 * i + 1] += (ramp.right * sample) >> 14;
                    } else {
                        out[2 * i] += (ramp.left * SampleAt(bytes, 2 * i)) >> 14;
                        out[2 * i + 1] += (ramp.left * SampleAt(bytes, 2 * i + 1)) >> 14;
                    }
                }
            }
        }
        done += count > 0 ? count : 0;
        mPlayedBytes += count * mBytesPerFrame;
        if (count >= left) {
            // Freeing the slot lets QueueBuffer refill it. In a ring of one the next slot is this
            // same one, now free, so the loop ends.
            buffer->free = true;
            mReadIndex = (mReadIndex + 1) % mRingSize;
            if (mRing[mReadIndex].free) {
                break;
            }
        } else {
            buffer->position += count;
        }
    }
    EndRamp(ramp);
}

void DriverCallbackSourceInterface::MixResampled(int32_t* accumulator, int frames, int targetLeft, int targetRight,
                                                 bool spatialised)
{
    const int64_t advance = static_cast<int64_t>(frames) * mStep;
    // Whole source frames crossed in the block, plus a margin for the starting fraction and the
    // neighbour used in interpolation. 512 frames at step 8192 need 256 + 3 = 259.
    const int needed = static_cast<int>(advance >> 14) + 3;
    const bool mono = mChannels == 1;
    // Four bytes per frame is the size of 16-bit stereo; mono asks for half of it.
    const int capacity = needed * 4;
    const int wanted = mono ? needed * 2 : capacity;
    uint8_t* work = DriverCallbackInterface::GetWorkBuffer(capacity);
    if (!work) {
        mState = kError;
        return;
    }
    mLastGatherRequest = wanted;
    // Has to be read before GatherInput, which moves the fraction and perhaps the read index on to
    // the next block's start.
    const int fraction = mRing[mReadIndex].fraction;
    const int copied = GatherInput(work, wanted, advance);
    const int copiedFrames = copied / mBytesPerFrame;
    // Output frames the copied input can supply: 100 input frames at step 8192 give 200. If that
    // is short of the block, one is held back, leaving 199.
    int available = static_cast<int>(static_cast<int64_t>(copiedFrames) * kUnity / mStep);
    int produced = frames;
    if (available < frames) {
        available = available > 0 ? available - 1 : 0;
        produced = available;
    }
    Ramp ramp = StartRamp(frames, available, targetLeft, targetRight, mono);
    // The input was already consumed by GatherInput, so a silent source still advances.
    if (!ramp.perFrame && ramp.left == 0 && ramp.right == 0) {
        EndRamp(ramp);
        return;
    }
    // The ear stages run in fixed point for the block: cue stages take the
    // full-scale sample and give a quarter-scale one, which the band-pass
    // stages keep; hence the shift by 12 instead of 14 below.
    using Stage = BiquadFilter::Stage;
    constexpr Stage kStageKinds[4] = {Stage::kCue, Stage::kCue, Stage::kBandPass, Stage::kBandPass};
    BiquadFilter::Fixed ears[4];
    if (spatialised) {
        for (int k = 0; k < 4; ++k) {
            ears[k] = mEarStages[k].Begin(kStageKinds[k]);
        }
    }
    const int lastFrame = copiedFrames - 1;
    for (int i = 0; i < produced; ++i) {
        // Q14 position in the work buffer. From fraction 0 at step 24576, output frame 3 is at
        // 73728: index 4, weight 8192, halfway to frame 5.
        const int64_t position = fraction + static_cast<int64_t>(i) * mStep;
        const int index = static_cast<int>(position >> 14);
        if (index > lastFrame) {
            break;
        }
        // The last frame has no neighbour and is held.
        const int next = index < lastFrame ? index + 1 : index;
        const int weight = static_cast<int>(position & 16383);
        if (ramp.perFrame) {
            ramp.Advance(i);
        }
        int32_t* out = accumulator + static_cast<size_t>(i) * 2;
        if (mono) {
            const int s0 = SampleAt(work, index);
            // Linear interpolation: between 100 and 200 a weight of 8192 gives 150.
            const int sample = s0 + (((SampleAt(work, next) - s0) * weight) >> 14);
            if (spatialised) {
                // Written before the read below, so a delay of 0 returns this very sample.
                mDelayLine[mDelayWrite] = static_cast<int16_t>(sample);
                mDelayWrite = (mDelayWrite + 1) & (kDelayLineLength - 1);
                const int delayed = mDelayLine[mDelayRead];
                mDelayRead = (mDelayRead + 1) & (kDelayLineLength - 1);
                // Stages 0 and 2 serve the left ear, 1 and 3 the right, each cue stage feeding its
                // band-pass stage.
                const int left = ears[2].Step(ears[0].Step(mDelayedLeft ? delayed : sample));
                const int right = ears[3].Step(ears[1].Step(mDelayedLeft ? sample : delayed));
                out[0] += static_cast<int32_t>((static_cast<int64_t>(ramp.left) * left) >> 12);
                out[1] += static_cast<int32_t>((static_cast<int64_t>(ramp.right) * right) >> 12);
            } else {
                out[0] += (ramp.left * sample) >> 14;
                out[1] += (ramp.right * sample) >> 14;
            }
        } else {
            for (int channel = 0; channel < 2; ++channel) {
                const int s0 = SampleAt(work, 2 * index + channel);
                const int sample = s0 + (((SampleAt(work, 2 * next + channel) - s0) * weight) >> 14);
                out[channel] += (ramp.left * sample) >> 14;
            }
        }
    }
    if (spatialised) {
        for (int k = 0; k < 4; ++k) {
            // Hands the filter history back, so the next block continues the same signal.
            mEarStages[k].End(ears[k], kStageKinds[k]);
        }
    }
    EndRamp(ramp);
}

// Copies up to `bytes` of queued input into `destination` and moves the play position by
// `advance`, a Q14 frame count. The two differ on purpose: the copy includes extra frames for
// interpolation, which are read again in the next block if the position has not passed them.
// Returns the bytes copied, fewer than asked when the queue runs out.
int DriverCallbackSourceInterface::GatherInput(uint8_t* destination, int bytes, int64_t advance)
{
    if (mRing[mReadIndex].free) {
        return 0;
    }
    int copied = 0;
    int wanted = bytes;
    for (;;) {
        DriverBuffer& buffer = mRing[mReadIndex];
        const int start = buffer.position * mBytesPerFrame;
        const int left = buffer.size - start;
        const int count = wanted < left ? wanted : left;
        if (count > 0) {
            std::memcpy(destination + copied, buffer.data + start, static_cast<size_t>(count));
            copied += count;
        }
        const int64_t fraction = buffer.fraction + advance;
        // The position follows playback, not the copy, and may land beyond the end of this buffer.
        buffer.position += static_cast<int>(fraction >> 14);
        buffer.fraction = static_cast<int>(fraction & 16383);
        // The copy ended inside this buffer, so it stays current.
        if (wanted < left) {
            break;
        }
        wanted -= count;
        const int framesInBuffer = buffer.size / mBytesPerFrame;
        const int next = (mReadIndex + 1) % mRingSize;
        // The copy took the buffer to its end, but playback has not passed all of it.
        if (buffer.position < framesInBuffer) {
            if (mRing[next].free) {
                // The data ends here: the last frames are dropped.
                buffer.free = true;
                mReadIndex = next;
            } else {
                // One frame of the next buffer to interpolate towards.
                const int extra = wanted < mBytesPerFrame ? wanted : mBytesPerFrame;
                std::memcpy(destination + copied, mRing[next].data, static_cast<size_t>(extra));
                copied += extra;
            }
            break;
        }
        // The overshoot carries over. At frame 90 of 100, an advance of 20 frames reaches 110, so
        // the next buffer is advanced by 10 and any fraction goes with it.
        advance = static_cast<int64_t>(buffer.position - framesInBuffer) * 16384 + buffer.fraction;
        buffer.free = true;
        mReadIndex = next;
        if (mRing[mReadIndex].free) {
            break;
        }
    }
    mPlayedBytes += copied;
    return copied;
}

// Takes back up to `bytes` of queued data, newest first, so that it can be replaced before it is
// heard. The first pass walks forward from the read index to find where the protected margin ends;
// the second walks back from the write index, freeing or shortening buffers until enough is gone
// or that boundary is met.
void DriverCallbackSourceInterface::UnqueueNewest(int bytes, int* freedBuffers, int* droppedBytes)
{
    ScopedLock lock(mMutex);
    *freedBuffers = 0;
    *droppedBytes = 0;
    if (bytes <= 0 || mRingSize == 0 || mBytesPerFrame <= 0) {
        return;
    }
    // What the next block or two may still read is protected.
    const int64_t blockFrames = ((static_cast<int64_t>(DriverCallbackInterface::GetBlockDuration()) + 1) *
                                     DriverCallbackInterface::GetMixRate() >>
                                 14) +
                                1;
    // Twice the input of one block. A block duration of 380 at 44100 Hz gives 1026 frames; at step
    // 16384 and 2 bytes per frame the margin is 1027 * 2 * 2 = 4108 bytes.
    int margin = static_cast<int>((1 + blockFrames * mStep / 16384) * mBytesPerFrame * 2);
    int boundary = -1;
    int total = 0;
    for (int n = 0, index = mReadIndex; n < mRingSize; ++n, index = (index + 1) % mRingSize) {
        const DriverBuffer& buffer = mRing[index];
        if (buffer.free) {
            break;
        }
        const int unplayed = buffer.size - buffer.position * mBytesPerFrame;
        if (total + unplayed > margin) {
            boundary = index;
            // From here the margin is an offset from the start of the boundary buffer. With two
            // unplayed buffers of 4096 bytes and a margin of 4108, the second is the boundary and
            // its first 12 bytes are kept.
            margin = buffer.position * mBytesPerFrame + (margin - total);
            break;
        }
        total += unplayed;
    }
    if (boundary < 0) {
        // Everything queued is inside the margin.
        return;
    }
    total = 0;
    int index = mWriteIndex;
    for (int n = 0; n < mRingSize; ++n) {
        // Adding the ring size before subtracting keeps the modulo from going negative.
        index = (index + mRingSize - 1) % mRingSize;
        DriverBuffer& buffer = mRing[index];
        if (buffer.free) {
            continue;
        }
        const int size = buffer.size;
        const int next = (index + 1) % mRingSize;
        if (index == boundary) {
            int kept = total + size - bytes;
            // The request reaches into the protected part, so only what lies behind the margin is
            // cut. In the case above, asking for 5000 bytes would leave -904, and 12 are kept.
            if (kept < margin) {
                kept = margin;
                // Nothing of this buffer is protected, so the whole slot is freed and written
                // next.
                if (margin == 0) {
                    buffer.free = true;
                    ++*freedBuffers;
                    mWriteIndex = index;
                } else {
                    mWriteIndex = next;
                }
            } else {
                mWriteIndex = next;
            }
            *droppedBytes += size - kept;
            buffer.size = kept;
            return;
        }
        const int before = total;
        total += size - buffer.position * mBytesPerFrame;
        if (total >= bytes) {
            // Only the rest of the request comes off this buffer: after freeing 4096 of 5000
            // bytes, a buffer of 4096 keeps 3192.
            const int kept = before + size - bytes;
            *droppedBytes += size - kept;
            buffer.size = kept;
            mWriteIndex = next;
            return;
        }
        // The request is larger than this buffer, so the slot goes entirely and becomes the next
        // one to write.
        buffer.free = true;
        ++*freedBuffers;
        *droppedBytes += size;
        mWriteIndex = index;
    }
}

}  // namespace aulo
