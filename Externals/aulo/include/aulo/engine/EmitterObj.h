#pragma once

#include <atomic>
#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/engine/DriverSourceParam.h"
#include "aulo/engine/Handlable.h"
#include "aulo/engine/LinearFade.h"

namespace aulo {

class DataObj;
class DecoderCursorInterface;
class DriverSourceInterface;
struct Emitter3DParams;
struct EmitterParams;

// One playing instance of a data source. It owns a driver source (made and
// destroyed through the output driver) and its own decoder cursor on the
// source, keeps the driver source's ring fed, and drives its gain, pitch,
// bus, 3D values and play state from its fades and its group.
//
// Every field is guarded by the object mutex, except the admitted flag,
// which only the priority-bank code reads and writes, under the bank
// manager's mutex (so that a bank's chain and the flag never disagree), and
// the group gain and pitch, which only the emitter thread writes.
//
// States are the driver source's (0 ready, 1 playing, 3 stopped) and -1 for
// an emitter that failed; the requested state is 0 idle, 1 play, 3 stop or
// -1 failed.
class EmitterObj : public Handlable {
public:
    static constexpr int32_t kStateFailed = -1;
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStatePlaying = 1;
    static constexpr int32_t kStateStopped = 3;
    static constexpr int32_t k3DTypes = 10;
    static constexpr int32_t kNativeDecoderType = 4;

    // `source` may still need its format (late initialisation) when the data
    // was not loaded yet.
    EmitterObj(int64_t id, int32_t cacheSlot, DataObj* data, DriverSourceInterface* source, const EmitterParams& params,
               bool lateInit);
    // Frees the ring and the bus names; the engine closes the cursor and
    // destroys the driver source first.
    ~EmitterObj() override;

    void SetParams(const EmitterParams& params);
    void Reset3DParameters();

    void SetGain(float gain, float seconds);
    void SetPitch(float pitch, float seconds);
    // Starts from silence over `seconds` and draws the gain and pitch
    // modifiers.
    void Play(float seconds);
    // Fades out over `seconds`; a stop already running that ends sooner is
    // kept.
    void Stop(float seconds);
    void SetGroup(int32_t group);
    int32_t GetGroup();
    int32_t GetState();
    int32_t GetRequestedState();
    bool IsPlaying();
    void RequestRewind();
    // Flag 0 sets the bus for the next tick (null: "master"; empty: no
    // change).
    void SetDSPParameter(int flag, const char* name);

    // 3D values: each flags its type for the next tick.
    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void Set3DParameters(const Emitter3DParams& params);
    void SetPositioning(int32_t mode);
    // The gain of the engine's own distance model (for the quietest-steal
    // rule); takes the emitter's mutex and the engine mutex.
    float GetDistanceGain();

    // The emitter thread's steps.
    void SetGroupValues(float gain, float pitch);
    void Update(float dt);
    bool IsFinished();
    // Update, then IsFinished, under one hold of the emitter's lock.
    bool UpdateAndCheckFinished(float dt);

    // Opens the cursor and the ring once the data is loaded; false while it
    // is pending or when binding failed (which marks the emitter killed).
    bool LoadAsync();
    void FillStreamBuffer();
    void FillSegmentedBuffer();
    void Push3DParameters();
    // Closes the decoder cursor and its stream cursor through the data
    // source (or directly when the source lacks them).
    void CloseCursor();
    void FreeBuffers();

    // The bank-manager side; only called under its mutex.
    bool IsAdmitted() const { return mAdmitted; }
    void SetAdmitted(bool admitted) { mAdmitted = admitted; }
    int32_t GetPriority() const { return mPriority; }
    int32_t GetPriorityBankId() const { return mPriorityBankId; }

    bool GetRequestedLoop();
    void SetRequestedLoop(bool loop);
    float GetFadeOnPlay();
    DataObj* GetData() const { return mData; }
    DriverSourceInterface* GetDriverSource() const { return mDriverSource; }
    // What the last tick computed for the driver source.
    float GetEffectiveGain();
    float GetEffectivePitch();
    int32_t GetDecoderType();
    int32_t GetUserId() const { return mUserId; }
    DecoderCursorInterface* GetCursor() const { return mCursor; }
    // Takes back up to `bytes` of the newest queued output (keeping what
    // the driver may still read) so that it is decoded again; answers the
    // bytes taken back. Call with the emitter locked.
    int32_t UnqueueNewest(int32_t bytes);
    // Asks the emitter's interactive music for a state (any thread): false
    // when it plays other data or the music has no rule to that state. The
    // next tick takes back the output queued beyond the driver's margin, so
    // that the state is heard at once. Before the emitter is bound the name
    // is kept (the last one wins) and asked for when the music opens, which
    // then starts in that state.
    bool RequestMusicState(const char* state);

private:
    // The bodies of Update and IsFinished, for a holder of the lock.
    void UpdateLocked(float dt);
    bool IsFinishedLocked() const;
    void SetState(int32_t state);
    void SetRequestedState(int32_t state);

    void Fill(bool segmented);
    // The tick's part of a music request, before the buffers are filled.
    void ApplyMusicRequest();

    bool mNeedsBinding = true;
    std::atomic<int32_t> mGroupId{0};
    int32_t mPriority = 0;
    int32_t mPriorityBankId = 0;
    bool mAdmitted = false;
    float mGroupGain = 1.0f;
    float mGroupPitch = 1.0f;
    LinearFade mGainFade;
    LinearFade mPlayStopFade;
    LinearFade mPitchFade;
    float mUserGain = 1.0f;
    bool mGainModifier = false;
    float mMaxGainModifier = 1.0f;
    float mMinGainModifier = 1.0f;
    float mUserPitch = 1.0f;
    bool mPitchModifier = false;
    float mMaxPitchModifier = 0.0f;
    float mMinPitchModifier = 0.0f;
    float mEffectiveGain = 1.0f;
    float mEffectivePitch = 1.0f;
    bool mAppliedLoop = false;
    bool mRequestedLoop = false;
    // Written only through SetState and SetRequestedState, under the lock,
    // which publish whether either is "playing" for IsPlaying to read
    // without the lock.
    int32_t mState = kStateIdle;
    int32_t mRequestedState = kStateIdle;
    std::atomic<bool> mPlaying{false};
    bool mRewind = false;
    bool mLateInit;
    DriverSourceParam mDriverSourceParam;
    bool mKillOnResume = true;
    float mFadeOnPlay = 0.0f;
    float mFadeOnStop = 0.05f;
    float mPosition[3] = {0.0f, 0.0f, 0.0f};
    float mDirection[3] = {0.0f, 0.0f, 0.0f};
    float mVelocity[3] = {0.0f, 0.0f, 0.0f};
    int32_t mPositioning = 0;
    float mMaxDistance = 0.0f;
    float mReferenceDistance = 0.0f;
    float mRolloff = 0.0f;
    float mInnerCone = 0.0f;
    float mOuterCone = 0.0f;
    float mOuterConeGain = 0.0f;
    bool mChanged3D[k3DTypes] = {};
    char* mBus = nullptr;
    char* mPendingBus = nullptr;
    // A music state asked for before the emitter was bound.
    char* mPendingMusicState = nullptr;
    // A music state was requested: the next tick takes queued output back.
    bool mMusicTakeBack = false;
    RecordList<void*> mRing;
    int32_t mRingIndex = 0;
    int32_t mBufferSize = 0;
    // The entries point into the cursor's memory, which is not ours to free.
    bool mRingLent = false;
    DriverSourceInterface* mDriverSource;
    DecoderCursorInterface* mCursor = nullptr;
    DataObj* mData;
    bool mKill = false;
    int32_t mUserId = -1;
    int32_t mDecoderType = -1;
    int32_t mReservedPair[2] = {0, 0};
    int32_t mReserved[2] = {0, 0};
};

}  // namespace aulo
