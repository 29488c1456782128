/*
 * Plays one sound: it decodes data into a ring of buffers and queues them on a driver source,
 * while tracking gain, pitch, 3D values and play state. Callers' setters mostly record a wish
 * under mMutex, as a requested state, a pending name or a changed flag. The tick, UpdateLocked,
 * carries these wishes out: it binds the data once loaded, pushes changes to the driver source,
 * refills buffers and moves the actual state towards the requested one. An emitter reports itself
 * finished when it is at rest without handles, killed or failed.
 */
#include "aulo/engine/EmitterObj.h"

#include <cmath>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/Random.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/decoder/DecoderCursorInterface.h"
#include "aulo/decoder/DecoderInterface.h"
#include "aulo/decoder/DecoderNativeCursor.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataObj.h"
#include "aulo/engine/DriverSourceInterface.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamInterface.h"

namespace aulo {

namespace {

// A draw of 0..1000 from the engine's generator, as a fraction in steps of
// 0.001 between the two modifiers.
float DrawModifier(float minimum, float maximum)
{
    const int r = Random() % 1001;
    // A draw of 250 between 0.8 and 1.2 gives 0.8 + 0.25 * 0.4 = 0.9.
    return minimum + static_cast<float>(r) * 0.001f * (maximum - minimum);
}

}  // namespace

EmitterObj::EmitterObj(int64_t id, int32_t cacheSlot, DataObj* data, DriverSourceInterface* source,
                       const EmitterParams& params, bool lateInit)
    : Handlable(id, cacheSlot), mLateInit(lateInit), mDriverSource(source), mData(data)
{
    mDriverSourceParam = params.driverSource;
    Reset3DParameters();
    SetParams(params);
}

EmitterObj::~EmitterObj()
{
    FreeBuffers();
}

void EmitterObj::Reset3DParameters()
{
    ScopedLock lock(mMutex);
    const Emitter3DParams defaults;
    mPositioning = Emitter3DParams::kWorld;
    mMaxDistance = defaults.maxDistance;
    mReferenceDistance = defaults.referenceDistance;
    mRolloff = defaults.rolloff;
    mInnerCone = defaults.innerConeDegrees;
    mOuterCone = defaults.outerConeDegrees;
    mOuterConeGain = defaults.outerConeGain;
    for (int i = 0; i < 3; ++i) {
        mPosition[i] = mVelocity[i] = mDirection[i] = 0.0f;
    }
    for (bool& changed : mChanged3D) {
        changed = true;
    }
}

// SetGain, SetPitch and SetDSPParameter lock mMutex again while it is held here, so the mutex has
// to be recursive.
void EmitterObj::SetParams(const EmitterParams& params)
{
    ScopedLock lock(mMutex);
    mGainModifier = params.gainModifier;
    mMinGainModifier = params.minGainModifier;
    mMaxGainModifier = params.maxGainModifier;
    SetGain(params.gain, 0.0f);
    mPitchModifier = params.pitchModifier;
    mMinPitchModifier = params.minPitchCents;
    mMaxPitchModifier = params.maxPitchCents;
    SetPitch(params.pitch, 0.0f);
    mRequestedLoop = params.loop;
    mGroupId = params.groupId;
    mPriorityBankId = params.priorityBankId;
    mPriority = params.priority;

    mPositioning = !params.is3D                       ? Emitter3DParams::kUnpositioned
                   : params.params3D.positioning != 0 ? Emitter3DParams::kListenerRelative
                                                      : Emitter3DParams::kWorld;
    std::memcpy(mPosition, params.position, sizeof(mPosition));
    std::memcpy(mVelocity, params.velocity, sizeof(mVelocity));
    std::memcpy(mDirection, params.direction, sizeof(mDirection));
    mMaxDistance = params.params3D.maxDistance;
    mReferenceDistance = params.params3D.referenceDistance;
    mRolloff = params.params3D.rolloff;
    mInnerCone = params.params3D.innerConeDegrees;
    mOuterCone = params.params3D.outerConeDegrees;
    mOuterConeGain = params.params3D.outerConeGain;
    // Raises the flags for all 3D values, so the next push sends the whole set to the driver
    // source.
    for (bool& changed : mChanged3D) {
        changed = true;
    }

    SetDSPParameter(0, params.busName);
    mKillOnResume = params.killOnResume;
    mFadeOnPlay = params.fadeOnPlaySeconds;
    mFadeOnStop = params.fadeOnStopSeconds;
    mUserId = params.userId;
    if (params.reservedPair) {
        mReservedPair[0] = params.reservedPair[0];
        mReservedPair[1] = params.reservedPair[1];
    }
    // A zero first word leaves both stored values as they were.
    if (params.reserved[0] != 0) {
        mReserved[0] = params.reserved[0];
        mReserved[1] = params.reserved[1];
    }
}

void EmitterObj::SetGain(float gain, float seconds)
{
    ScopedLock lock(mMutex);
    // Kept apart from the fade because Play scales its random draw by this value; scaling the
    // current level instead would compound from one start to the next.
    mUserGain = gain;
    // Starts from the level reached so far, so a new target during a running fade causes no jump.
    mGainFade.Start(mGainFade.GetValue(), gain, seconds);
}

void EmitterObj::SetPitch(float pitch, float seconds)
{
    ScopedLock lock(mMutex);
    mUserPitch = pitch;
    mPitchFade.Start(mPitchFade.GetValue(), pitch, seconds);
}

void EmitterObj::Play(float seconds)
{
    ScopedLock lock(mMutex);
    // A start always fades in from silence, a restart included.
    mPlayStopFade.Start(0.0f, 1.0f, seconds);
    // Only a request: the driver source is started by a later tick, once the data is bound and a
    // first fill has been tried.
    SetRequestedState(kStatePlaying);
    if (mGainModifier) {
        // Replaces any gain fade under way. A draw of 0.9 with a user gain of 0.5 plays at 0.45.
        mGainFade.Set(DrawModifier(mMinGainModifier, mMaxGainModifier) * mUserGain);
    }
    if (mPitchModifier) {
        const float cents = DrawModifier(mMinPitchModifier, mMaxPitchModifier);
        // The draw is in cents, 1200 to the octave: 1200 doubles the pitch, 0 leaves it alone and
        // -1200 halves it.
        mPitchFade.Set(std::pow(2.0f, cents / 1200.0f) * mUserPitch);
    }
}

void EmitterObj::Stop(float seconds)
{
    ScopedLock lock(mMutex);
    if (mState == kStatePlaying) {
        // A repeated stop can shorten a fade-out but not prolong it. With 0.2 seconds left, a call
        // asking for 1 second is ignored, while one asking for 0.1 restarts the fade from the
        // current level.
        if (mRequestedState == kStateStopped && mPlayStopFade.GetRemaining() <= seconds) {
            return;
        }
        SetRequestedState(kStateStopped);
        mPlayStopFade.Start(mPlayStopFade.GetValue(), 0.0f, seconds);
        return;
    }
    // Nothing is sounding, so no fade-out is needed; a zero-second fade keeps the tick from
    // holding back the driver's Stop.
    SetRequestedState(kStateStopped);
    mPlayStopFade.Start(0.0f, 1.0f, 0.0f);
    mPlayStopFade.Advance(0.0f);
}

void EmitterObj::SetGroup(int32_t group)
{
    ScopedLock lock(mMutex);
    mGroupId = group;
}

int32_t EmitterObj::GetGroup()
{
    // Read on every tick for every emitter: a word of its own, no lock.
    return mGroupId.load(std::memory_order_relaxed);
}

int32_t EmitterObj::GetState()
{
    ScopedLock lock(mMutex);
    return mState;
}

int32_t EmitterObj::GetRequestedState()
{
    ScopedLock lock(mMutex);
    return mRequestedState;
}

bool EmitterObj::IsPlaying()
{
    // Asked for every banked emitter on every tick: the published word, no
    // lock.
    return mPlaying.load(std::memory_order_acquire);
}

// Expects mMutex to be held, as does SetRequestedState. Both republish mPlaying, which is true if
// either the actual or the requested state is playing. IsPlaying therefore answers true right
// after Play, before the driver has started, and through a fade-out.
void EmitterObj::SetState(int32_t state)
{
    mState = state;
    mPlaying.store(mState == kStatePlaying || mRequestedState == kStatePlaying, std::memory_order_release);
}

void EmitterObj::SetRequestedState(int32_t state)
{
    mRequestedState = state;
    mPlaying.store(mState == kStatePlaying || mRequestedState == kStatePlaying, std::memory_order_release);
}

void EmitterObj::RequestRewind()
{
    ScopedLock lock(mMutex);
    // The cursor is left alone here; the next tick on a bound emitter rewinds it.
    mRewind = true;
}

void EmitterObj::SetDSPParameter(int flag, const char* name)
{
    // Only flag 0 is handled. An empty name changes nothing, whereas a null name selects "master".
    if (flag != 0 || (name && !*name)) {
        return;
    }
    ScopedLock lock(mMutex);
    char* copy = AULO_COPY_TEXT(name ? name : "master");
    if (!copy) {
        // If the copy fails, a name already waiting stays in place.
        return;
    }
    MemoryImpl::Free(mPendingBus);
    mPendingBus = copy;
}

void EmitterObj::SetPosition(float x, float y, float z)
{
    ScopedLock lock(mMutex);
    mPosition[0] = x;
    mPosition[1] = y;
    mPosition[2] = z;
    // Indices 0 to 6 of mChanged3D stand for the scalar values in the order used by
    // Push3DParameters; 7 is position, 8 velocity and 9 direction.
    mChanged3D[7] = true;
}

void EmitterObj::SetVelocity(float x, float y, float z)
{
    ScopedLock lock(mMutex);
    mVelocity[0] = x;
    mVelocity[1] = y;
    mVelocity[2] = z;
    mChanged3D[8] = true;
}

void EmitterObj::Set3DParameters(const Emitter3DParams& params)
{
    ScopedLock lock(mMutex);
    mPositioning = params.positioning;
    mMaxDistance = params.maxDistance;
    mReferenceDistance = params.referenceDistance;
    mRolloff = params.rolloff;
    mInnerCone = params.innerConeDegrees;
    mOuterCone = params.outerConeDegrees;
    mOuterConeGain = params.outerConeGain;
    for (int type = 0; type <= 6; ++type) {
        mChanged3D[type] = true;
    }
}

void EmitterObj::SetPositioning(int32_t mode)
{
    ScopedLock lock(mMutex);
    mPositioning = mode;
    mChanged3D[0] = true;
}

float EmitterObj::GetDistanceGain()
{
    ScopedLock lock(mMutex);
    float listener[3] = {0.0f, 0.0f, 0.0f};
    int32_t model = 0;
    if (AuloEngineInternal* engine = AuloEngineInternal::GetInstance()) {
        engine->GetDistanceInputs(listener, &model);
    }
    // Only world positions are measured from the listener. In the other modes the distance is
    // taken from the origin.
    const bool fromListener = mPositioning == Emitter3DParams::kWorld;
    double squared = 0.0;
    for (int i = 0; i < 3; ++i) {
        // Squares are summed in double, so large float coordinates do not overflow before the root
        // is taken.
        const double delta = double(mPosition[i]) - (fromListener ? listener[i] : 0.0);
        squared += delta * delta;
    }
    float d = static_cast<float>(std::sqrt(squared));
    const float reference = mReferenceDistance;
    switch (model) {
    // Inverse distance: with reference 1 and rolloff 1, a distance of 4 gives 1 / (1 + 3) = 0.25.
    // Distances past the maximum count as the maximum, and a denominator of zero or less gives
    // full gain.
    case 1: {
        if (d < reference || reference == 0.0f) {
            return 1.0f;
        }
        d = d > mMaxDistance ? mMaxDistance : d;
        const float denominator = reference + mRolloff * (d - reference);
        return denominator > 0.0f ? reference / denominator : 1.0f;
    }
    // Linear: with reference 10, maximum 110 and rolloff 1, a distance of 60 gives 1 - 50 / 100 =
    // 0.5. With rolloff 2, a distance of 110 gives -1.
    case 2: {
        const float range = mMaxDistance - reference;
        if (d < reference || !(range > 0.0f)) {
            return 1.0f;
        }
        d = d > mMaxDistance ? mMaxDistance : d;
        // Not limited below: the banks compare it, nobody plays it.
        return 1.0f - mRolloff * (d - reference) / range;
    }
    // Exponential: with reference 2 and rolloff 1, a distance of 8 gives 4 to the power -1, or
    // 0.25. The checks keep out a division by zero and a negative rolloff, which would raise the
    // gain with distance.
    case 3:
        if (d < reference || !(reference > 0.0f) || mRolloff < 0.0f) {
            return 1.0f;
        }
        d = d > mMaxDistance ? mMaxDistance : d;
        return std::pow(d / reference, -mRolloff);
    default:
        return 1.0f;
    }
}

void EmitterObj::SetGroupValues(float gain, float pitch)
{
    mGroupGain = gain;
    mGroupPitch = pitch;
}

bool EmitterObj::IsFinished()
{
    ScopedLock lock(mMutex);
    return IsFinishedLocked();
}

// Expects mMutex to be held. Actual and requested state must agree for the emitter to be at rest,
// so a stopped one with a pending Play is kept. Handles keep a resting emitter alive, but not a
// killed or failed one.
bool EmitterObj::IsFinishedLocked() const
{
    const bool atRest = (mState == kStateStopped && mRequestedState == kStateStopped) ||
                        (mState == kStateIdle && mRequestedState == kStateIdle);
    return (atRest && mHandleCount == 0) || mKill || mState == kStateFailed;
}

bool EmitterObj::GetRequestedLoop()
{
    ScopedLock lock(mMutex);
    return mRequestedLoop;
}

void EmitterObj::SetRequestedLoop(bool loop)
{
    ScopedLock lock(mMutex);
    mRequestedLoop = loop;
}

float EmitterObj::GetFadeOnPlay()
{
    ScopedLock lock(mMutex);
    return mFadeOnPlay;
}

float EmitterObj::GetEffectiveGain()
{
    ScopedLock lock(mMutex);
    return mEffectiveGain;
}

float EmitterObj::GetEffectivePitch()
{
    ScopedLock lock(mMutex);
    return mEffectivePitch;
}

int32_t EmitterObj::GetDecoderType()
{
    ScopedLock lock(mMutex);
    return mDecoderType;
}

// --- Binding and filling ---

bool EmitterObj::LoadAsync()
{
    // Runs on each tick until it returns true. False means either that the data is still loading,
    // so the next tick tries again, or that binding failed, in which case mKill is set.
    if (!mData || !mDriverSource) {
        SetState(kStateFailed);
        mKill = true;
        return false;
    }
    const int32_t loadState = mData->GetLoadState();
    if (loadState == DataObj::kFailed) {
        mKill = true;
        return false;
    }
    if (loadState != DataObj::kReady) {
        return false;
    }
    StreamInterface* stream = mData->GetStream();
    DecoderInterface* decoder = mData->GetDecoder();
    if (!stream || !decoder) {
        SetState(kStateFailed);
        mKill = true;
        return false;
    }
    mDecoderType = decoder->GetDecoderType();
    StreamCursorInterface* streamCursor = stream->CreateNewCursor();
    mCursor = streamCursor ? decoder->CreateNewCursor(streamCursor) : nullptr;
    if (!mCursor) {
        // Without a decoder cursor nothing else owns the stream cursor, so it is handed back to
        // its stream here.
        if (streamCursor) {
            stream->DestroyCursor(streamCursor);
        }
        SetState(kStateFailed);
        mKill = true;
        return false;
    }
    const TrackParams format = mCursor->GetFormat();
    // The track format is known only once a cursor exists, so a source created with late
    // initialisation gets its format now, before it is asked whether it can queue.
    if (mLateInit) {
        mLateInit = false;
        mDriverSource->Init(format, mDriverSourceParam);
    }
    const int64_t frameBytes = int64_t(format.bitsPerSample) * format.channels / 8;
    const bool queueing = mDriverSource->IsQueueingSupported();
    const bool memory = mCursor->IsMemoryResident();
    int64_t size = 0;
    // A memory-resident sound on a queueing source goes out as one block. Otherwise a buffer
    // covers the configured duration, at least 1 ms, in whole frames: 100 ms of 16-bit stereo at
    // 44100 Hz is 4410 frames of 4 bytes, or 17640 bytes.
    if (queueing && memory) {
        size = frameBytes * format.frames;
    } else {
        const int64_t milliseconds = mDriverSourceParam.bufferDurationMs > 1 ? mDriverSourceParam.bufferDurationMs : 1;
        size = milliseconds * format.sampleRate / 1000 * frameBytes;
    }
    // The size is worked out in 64 bits, so a long track is rejected here rather than wrapping in
    // the 32-bit mBufferSize.
    if (size <= 0 || size > INT32_MAX) {
        CloseCursor();
        SetState(kStateFailed);
        mKill = true;
        return false;
    }
    mBufferSize = static_cast<int32_t>(size);
    // A memory-resident cursor lends its own memory to an empty entry.
    const int32_t wanted = memory ? 1 : queueing ? mDriverSource->GetBufferCount() + 1 : 1;
    for (int32_t i = 0; i < wanted; ++i) {
        void* buffer = memory ? nullptr : AULO_ALLOC(size_t(mBufferSize));
        // The first failure ends the loop and the emitter carries on with the entries it has; an
        // empty ring kills it below.
        if ((!memory && !buffer) || !mRing.Append(buffer)) {
            MemoryImpl::Free(buffer);
            break;
        }
    }
    mRingIndex = 0;
    // Marks the entries as the cursor's memory: FreeBuffers must not free them, and UnqueueNewest
    // takes nothing back.
    mRingLent = memory;
    if (mRing.Count() == 0) {
        mKill = true;
        return false;
    }
    return true;
}

void EmitterObj::Fill(bool segmented)
{
    // Every buffer the driver source has free is filled at once, so a tick
    // that came late never starves it.
    for (int32_t i = 0; i < mRing.Count(); ++i) {
        if (!mDriverSource->IsWriteBufferFree() || !mCursor->HasData()) {
            return;
        }
        void*& entry = mRing[mRingIndex];
        // A null entry is valid only if a memory-resident cursor can fill it in, and not for
        // segmented decoding. The failed request is turned into the failed state by the switch
        // that ends UpdateLocked.
        if (!entry && (segmented || !mCursor->IsMemoryResident())) {
            SetRequestedState(kStateFailed);
            return;
        }
        // The address of the entry is passed so that a memory-resident cursor can point it at its
        // own data.
        const int32_t n = mCursor->DecodeInto(&entry, mBufferSize);
        if (n < 1) {
            return;
        }
        mDriverSource->QueueBuffer(entry, n);
        // Moves on only after a block was queued, so an empty decode leaves the same entry for the
        // next attempt.
        mRingIndex = (mRingIndex + 1) % mRing.Count();
    }
}

// Returns the number of bytes dropped, which the caller needs to move the decoder back by the same
// amount.
int32_t EmitterObj::UnqueueNewest(int32_t bytes)
{
    if (!mDriverSource || mRing.Count() == 0 || mRingLent) {
        return 0;
    }
    int freed = 0;
    int dropped = 0;
    // Stepping back wraps round the ring: with 5 entries, index 1 and 3 freed buffers, the next
    // entry to fill is (1 + 5 - 3) % 5 = 3.
    mDriverSource->UnqueueNewest(bytes, &freed, &dropped);
    // The freed buffers are the newest ones: they are filled first again.
    mRingIndex = (mRingIndex + mRing.Count() - freed % mRing.Count()) % mRing.Count();
    return dropped;
}

bool EmitterObj::RequestMusicState(const char* state)
{
    if (!state) {
        return false;
    }
    ScopedLock lock(mMutex);
    // Before binding there is no cursor to ask, so the name is stored and true is returned without
    // knowing whether the music has such a state. A later request replaces it.
    if (mNeedsBinding && !mCursor) {
        char* copy = AULO_COPY_TEXT(state);
        if (!copy) {
            return false;
        }
        MemoryImpl::Free(mPendingMusicState);
        mPendingMusicState = copy;
        return true;
    }
    auto* music = mDecoderType == kNativeDecoderType ? dynamic_cast<DecoderNativeCursor*>(mCursor) : nullptr;
    if (!music || !music->CanSetState(state)) {
        return false;
    }
    music->RequestState(state);
    // Tells the next tick to take back queued output, so the change need not wait until the whole
    // queue has played.
    mMusicTakeBack = true;
    return true;
}

void EmitterObj::ApplyMusicRequest()
{
    auto* music = mDecoderType == kNativeDecoderType ? dynamic_cast<DecoderNativeCursor*>(mCursor) : nullptr;
    if (mPendingMusicState) {
        // Asked before the first decode: the music starts in that state.
        if (music && music->CanSetState(mPendingMusicState)) {
            music->RequestState(mPendingMusicState);
        }
        // The stored name is dropped even if the music does not know it, so it is tried just once.
        MemoryImpl::Free(mPendingMusicState);
        mPendingMusicState = nullptr;
    }
    if (!mMusicTakeBack) {
        return;
    }
    mMusicTakeBack = false;
    // The cursor decodes the output taken back again, from a snapshot taken
    // after its last state change, so the request is applied before it.
    const int32_t rewindable = music ? music->GetRewindableBytes() : 0;
    const int32_t taken = rewindable > 0 ? UnqueueNewest(rewindable) : 0;
    if (taken > 0) {
        // The driver may give back less than was asked for. Rewinding by the amount really dropped
        // avoids repeating or skipping sound.
        music->RewindBytes(taken);
    }
}

void EmitterObj::FillStreamBuffer()
{
    Fill(false);
}

void EmitterObj::FillSegmentedBuffer()
{
    Fill(true);
}

void EmitterObj::Push3DParameters()
{
    // The array index is the type number passed to the driver source, so this order must match the
    // indices of mChanged3D.
    const float scalars[7] = {mPositioning == Emitter3DParams::kUnpositioned ? 1.0f : float(mPositioning),
                              mMaxDistance,
                              mReferenceDistance,
                              mRolloff,
                              mInnerCone,
                              mOuterCone,
                              mOuterConeGain};
    // An unpositioned sound plays relative to the listener, at the listener.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const float* vectors[3] = {mPositioning == Emitter3DParams::kUnpositioned ? origin : mPosition, mVelocity,
                               mDirection};
    for (int type = 0; type < k3DTypes; ++type) {
        if (!mChanged3D[type]) {
            continue;
        }
        mChanged3D[type] = false;
        mDriverSource->Set3DParameter(type, type < 7 ? &scalars[type] : vectors[type - 7]);
        if (type == 0) {
            // The position depends on the positioning mode.
            mChanged3D[7] = true;
        }
    }
}

void EmitterObj::CloseCursor()
{
    if (!mCursor) {
        return;
    }
    // Fetched first, because it can't be read from the decoder cursor once that is destroyed. The
    // decoder cursor goes before the stream cursor it was created on.
    StreamCursorInterface* streamCursor = mCursor->GetStreamCursor();
    DecoderInterface* decoder = mData ? mData->GetDecoder() : nullptr;
    StreamInterface* stream = mData ? mData->GetStream() : nullptr;
    if (decoder) {
        decoder->DestroyCursor(mCursor);
    } else {
        Delete(mCursor);
    }
    if (stream) {
        stream->DestroyCursor(streamCursor);
    } else {
        Delete(streamCursor);
    }
    mCursor = nullptr;
}

void EmitterObj::FreeBuffers()
{
    for (int32_t i = 0; i < mRing.Count(); ++i) {
        // Lent entries are only forgotten, since their memory belongs to the cursor.
        if (!mRingLent) {
            MemoryImpl::Free(mRing[i]);
        }
        mRing[i] = nullptr;
    }
    mRing.Clear();
    MemoryImpl::Free(mBus);
    MemoryImpl::Free(mPendingBus);
    MemoryImpl::Free(mPendingMusicState);
    mBus = nullptr;
    mPendingBus = nullptr;
    mPendingMusicState = nullptr;
}

// --- The tick ---

bool EmitterObj::UpdateAndCheckFinished(float dt)
{
    // The tick and the check share one lock, so no other locked call can change the state between
    // them.
    ScopedLock lock(mMutex);
    UpdateLocked(dt);
    return IsFinishedLocked();
}

void EmitterObj::Update(float dt)
{
    ScopedLock lock(mMutex);
    UpdateLocked(dt);
}

// Expects mMutex to be held. The order matters: rewind and loop changes reach the cursor before
// decoding, the driver's state is read before the fill, and the state request is handled last,
// when fresh data may already be queued.
void EmitterObj::UpdateLocked(float dt)
{
    if (mNeedsBinding && mState != kStateFailed) {
        if (!LoadAsync()) {
            return;
        }
        mNeedsBinding = false;
    }
    if (mDecoderType == -1 || !mCursor) {
        mKill = true;
        return;
    }
    if (mRewind) {
        mRewind = false;
        mCursor->Rewind();
        // A source that is not ready is reset, and the rest of the work waits for the next tick.
        if (mDriverSource->GetState() != DriverSourceInterface::kReady) {
            mDriverSource->Reset();
            return;
        }
    }
    if (mRequestedLoop != mAppliedLoop) {
        mCursor->SetLoop(mRequestedLoop);
        mAppliedLoop = mRequestedLoop;
    }
    // Only mono sounds get 3D values. For others the changed flags simply stay raised.
    if (mCursor->GetFormat().channels == 1) {
        Push3DParameters();
    }
    if (mPendingBus) {
        MemoryImpl::Free(mBus);
        // Ownership of the text moves to mBus, so clearing the pending pointer prevents a double
        // free.
        mBus = mPendingBus;
        mPendingBus = nullptr;
        mDriverSource->SetBus(0, mBus);
    }
    mGainFade.Advance(dt);
    mPlayStopFade.Advance(dt);
    // The three factors multiply: a play fade at 0.5, a gain of 0.8 and a group gain of 0.5 give
    // 0.2.
    mEffectiveGain = mPlayStopFade.GetValue() * (mGainFade.GetValue() * mGroupGain);
    mPitchFade.Advance(dt);
    mEffectivePitch = mPitchFade.GetValue() * mGroupPitch;
    // The interval, the gain and pitch where they changed, and the state, in
    // one exchange with the source the output thread shares.
    SetState(mDriverSource->ApplyTick(dt, mEffectiveGain, mEffectivePitch));
    // The sound has run out by itself. The request is lowered to stopped so that it does not
    // restart, and the rewind gives a later Play data to decode. If data is left, the request
    // stands and the switch below starts the source again.
    if (mState == kStateStopped && mRequestedState != kStateStopped && !mCursor->HasData()) {
        SetRequestedState(kStateStopped);
        mRewind = true;
    } else if (mState == kStateFailed) {
        return;
    }
    if (mDecoderType == kNativeDecoderType) {
        // Applied before the fill, so the buffers taken back are decoded again in the new music
        // state.
        ApplyMusicRequest();
        FillSegmentedBuffer();
    } else {
        FillStreamBuffer();
    }
    if (mRequestedState == mState) {
        return;
    }
    switch (mRequestedState) {
    case kStatePlaying:
        mDriverSource->Play();
        SetState(mDriverSource->GetState());
        break;
    case kStateStopped:
        // An idle source has nothing to stop, so the request falls back to idle.
        if (mState == kStateIdle) {
            SetRequestedState(kStateIdle);
        } else if (mPlayStopFade.IsFinished()) {
            mDriverSource->Stop();
            SetState(mDriverSource->GetState());
            // A source that reports idle after Stop is recorded as stopped. State and request then
            // agree, and the finished check can succeed in this same tick.
            SetState(mState == kStateIdle ? kStateStopped : mState);
            mRewind = true;
        }
        break;
    case kStateIdle:
        // An idle request asks for nothing, so it adopts whatever state the driver reports.
        SetRequestedState(mState);
        break;
    default:
        // Reached by the failed request that Fill makes; setting both states lets the finished
        // check see the failure.
        SetState(kStateFailed);
        SetRequestedState(kStateFailed);
        break;
    }
}

}  // namespace aulo
