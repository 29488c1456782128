#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/engine/BiquadFilter.h"
#include "aulo/engine/DriverSourceInterface.h"
#include "aulo/engine/MinibusDataGeneratorInterface.h"
#include "aulo/engine/Spatial3D.h"

namespace aulo {

struct DriverBuffer;

// The software mixer's voice. Once per block the minibus mixer calls
// GetData, which mixes the next frames of the ring into the bus buffer:
// resampled by linear interpolation, with 3 ms gain ramps and a fade at the
// end of the data. Gains, pitches and steps are Q14 (16384 = 1.0).
//
// A mono source is placed in 3D by its own parameters (Set3DParameter) and
// the driver's environment of the block: distance, cone and Doppler always;
// then either a constant-power pan or, with the spatialisation switch on, the
// spatialised path (an interaural delay line and four fixed-point biquads
// per source, whose state carries over from block to block).
class DriverCallbackSourceInterface : public DriverSourceInterface, public MinibusDataGeneratorInterface {
public:
    explicit DriverCallbackSourceInterface(int id);
    ~DriverCallbackSourceInterface() override;
    DriverCallbackSourceInterface(const DriverCallbackSourceInterface&) = delete;
    DriverCallbackSourceInterface& operator=(const DriverCallbackSourceInterface&) = delete;

    void Init(const TrackParams& format, const DriverSourceParam& param) override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Reset() override;
    int GetState() override;
    int GetPlayedBytes() override;
    void SetPlayedBytes(int bytes) override;
    bool IsWriteBufferFree() override;
    void QueueBuffer(const void* data, int bytes) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetGain() override;
    float GetPitch() override;
    void Set3DParameter(int type, const float* data) override;
    void SetBus(int flag, const char* name) override;
    void SetUpdateInterval(float seconds) override;
    // The separate calls' work under one hold of the source's lock.
    int ApplyTick(float interval, float gain, float pitch) override;
    bool IsQueueingSupported() override { return true; }
    void UnqueueNewest(int bytes, int* freedBuffers, int* droppedBytes) override;
    int GetBufferCount() override { return mBufferCount; }
    void ClearBuffers() override;
    void Mix(int32_t* accumulator, int frames) override;

    // The data-generator side: mixes the next block (the rate is the
    // mixer's, which the source already knows).
    void GetData(int32_t* buffer, int frames, int sampleRate) override;

    // The 3D values of a mono source against the block's environment
    // (DriverCallbackInterface::GetMixingEnvironment), under the source's
    // mutex: Q14 gains, a pitch factor and the listener-space direction.
    int GetDistanceGain();
    int GetConeGain();
    float GetDopplerFactor();
    void GetPanGains(int* left, int* right);
    spatial::Vec3 GetListenerDirection();
    // Whether the next mono block takes the spatialised path.
    bool IsSpatialised();
    // The ear that lags, and by how many samples, after the last
    // spatialised block (for tests).
    bool IsLeftEarDelayed() const { return mDelayedLeft; }
    int GetEarDelay() const { return (mDelayWrite - mDelayRead) & (kDelayLineLength - 1); }

    int GetId() const { return mId; }
    int GetStep() const { return mStep; }
    int GetRampLength() const { return mRampLength; }
    int GetCurrentGain(int channel) const { return channel == 0 ? mCurrentGainLeft : mCurrentGainRight; }
    // Bytes asked for by the last resampled block (for tests).
    int GetLastGatherRequest() const { return mLastGatherRequest; }

private:
    struct Ramp;

    // The bodies of SetGain, SetPitch and GetState, for a holder of the lock.
    void SetGainLocked(float gain);
    void SetPitchLocked(float pitch);
    int StateLocked() const;

    int FramesAvailable(int limit);
    int GatherInput(uint8_t* destination, int bytes, int64_t advance);
    void FreeRing();
    void EmptyRing();
    Ramp StartRamp(int frames, int available, int targetLeft, int targetRight, bool twoGains);
    void EndRamp(const Ramp& ramp);
    void MixDirect(int32_t* accumulator, int frames, int targetLeft, int targetRight);
    void MixResampled(int32_t* accumulator, int frames, int targetLeft, int targetRight, bool spatialised);
    void PrepareEars(int distanceGain, int gain, int* targetLeft, int* targetRight);

    static constexpr int kDelayLineLength = 128;

    Mutex mMutex;
    int mUpdateInterval = 245;
    float mPitchBase = 1.0f;
    int mChannels = 0;
    int mSampleRate = 0;
    int mBitsPerSample = 0;
    int mFourth = 0;
    int mRampLength;
    bool mFirstMixDone = false;
    int mGain = 16384;
    int mCurrentGainLeft = 0;
    int mCurrentGainRight = 0;
    int mTargetPitch = 16384;
    int mCurrentPitch = 16384;
    int mPitchStep = 0;
    int mStep = 16384;
    float mMaxStep = 2.0f;
    float mMaxPitch = 2.0f;
    int mBufferCount = 1;
    int mWriteIndex = 0;
    int mReadIndex = 0;
    int mState = kReady;
    int mId;
    int mPlayedBytes = 0;
    int mBytesPerFrame = 0;
    DriverBuffer* mRing = nullptr;
    int mRingSize = 0;
    bool mSpatialisationPermitted = true;
    spatial::Source m3D;
    // Left cue, right cue, left band-pass, right band-pass.
    BiquadFilter mEarStages[4];
    bool mDelayedLeft = false;
    int16_t mDelayLine[kDelayLineLength] = {};
    int mDelayWrite = 0;
    int mDelayRead = kDelayLineLength / 2;
    int mLastGatherRequest = 0;
};

}  // namespace aulo
