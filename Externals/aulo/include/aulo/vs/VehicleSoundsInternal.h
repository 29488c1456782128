#pragma once

#include <cstdint>

#include <atomic>

#include "aulo/core/Mutex.h"
#include "aulo/core/RecordList.h"
#include "aulo/engine/MinibusDataGenerator3DPlugin.h"
#include "aulo/vs/EngineInputs.h"
#include "aulo/vs/Environment3D.h"
#include "aulo/vs/VSAudioSegment.h"
#include "aulo/vs/VSBlockRecord.h"
#include "aulo/vs/VSLoadOptions.h"
#include "zkf/core/SyncEvent.h"
#include "zkf/core/Thread.h"

namespace aulo::vs {

class VSEvent;
class VSLayer;
class VSStream;

// The engine-sound plug-in of one vehicle: what its package's selected
// configuration holds (segments, layers, envelopes, events and the
// configuration's settings), the engine state it follows, its update thread
// that decodes ahead of the mixer, and the output stage that turns its mono
// mix into the bus's stereo.
//
// One mutex guards everything but the sounds' decode buffers: the game's
// requests and inputs, the block accessors and the whole mixer pass. The
// update thread refills under the sounds' own locks.
class VehicleSoundsInternal : public MinibusDataGenerator3DPlugin, private zkf::Runnable {
public:
    static constexpr int32_t kMaxPath = 255;
    static constexpr int32_t kMaxConfigurationName = 31;

    // Requested and current states.
    static constexpr int32_t kOff = 0;
    static constexpr int32_t kRunning = 1;
    static constexpr int32_t kStopping = 2;
    static constexpr int32_t kPaused = 3;

    // The most input intervals the engine state is extrapolated over: past
    // it (inputs that stopped coming) the sound holds still.
    static constexpr double kMaxExtrapolation = 2.0;

    VehicleSoundsInternal();
    ~VehicleSoundsInternal() override;

    // Keeps the path and the configuration name, copies the initial 3D
    // blocks (any may be null), takes the output format from the engine,
    // parses the package (unless deferred) and starts the update thread.
    bool Init(const char* path, const char* configuration, const Emitter3DParams* emitter,
              const Listener3DParams* listener, const Emitter3DMotion* motion, const VSLoadOptions* options);

    // State requests; each takes effect at the end of the next block.
    void Start(bool playStartup);
    void Stop();
    void Pause();
    void Resume();
    // Clamped to 0..1.
    void SetVolume(float volume);
    // 0 not loaded or off, 1 starting (start-up sound pending), 2 running,
    // 3 pause requested, 4 paused, 5 stop requested, 6 stopping.
    int32_t GetState();
    // Takes the frame's inputs; the reported state after them.
    int32_t SetEngineInputs(const EngineInputs& inputs);

    // One block on the mixer thread.
    void GetData(int32_t* buffer, int frames, int sampleRate) override;

    void GetEmitterParams(Emitter3DParams* out) override;
    void GetListener(Listener3DParams* out) override;
    void GetEmitterMotion(Emitter3DMotion* out) override;
    void SetEmitterParams(const Emitter3DParams* params) override;
    void SetListener(const Listener3DParams* listener) override;
    void SetEmitterMotion(const Emitter3DMotion* motion) override;

    // The 3D quantities of the blocks in the shared environment: Q14
    // distance and cone gains, the Q14 Doppler factor, the Q14 pan gains.
    int32_t GetDistanceGain();
    int32_t GetConeGain();
    int32_t GetDopplerFactor();
    void GetPanGains(int32_t* left, int32_t* right);

    // The shared 3D switch.
    static void SetGlobalFlag(uint8_t flag);
    static Environment3D& GetEnvironment();
    // Frees what all plug-ins share; call after the last one is gone.
    static void ReleaseSharedResources();

    // The engine state as the last pass left it.
    int32_t GetRequestedState();
    int32_t GetCurrentState();
    int32_t GetRpm();
    float GetLoad();
    double GetExtrapolationFactor();
    bool IsLoaded();
    // The samples the start-up sound still holds the layers back for.
    int32_t GetStartupRemaining();
    // After parsing: each turbo event takes its boost layer's RPM and load
    // gain envelopes.
    void GetTurboDumpEnvelopes();
    // One pass of the update thread: every sound refills its next empty
    // buffer. A harness that renders faster than real time calls it before
    // each block as well.
    void Refill();

    // Keeps the configuration name the reader selects; false when it is
    // longer than 31 characters.
    bool SetConfigurationName(const char* name);
    // The mixer's block duration in seconds, which turns the wobble rate
    // into a phase step per block.
    void SetMixerPeriodSeconds(double seconds) { mMixerPeriodSeconds = seconds; }

    // Opens the package and builds the selected configuration; the buffer
    // hints go to every sound. False (and no package kept) for a package
    // that is refused.
    bool ParseSoundPackage(const char* path, int32_t bufferCount = 0, int32_t bufferBytes = 0);

    VSStream* GetStream() const { return mStream; }
    const RecordList<VSAudioSegment>& GetSegments() const { return mSegments; }
    const RecordList<VSLayer*>& GetLayers() const { return mLayers; }
    const RecordList<VSEvent*>& GetEvents() const { return mEvents; }
    int32_t GetSelectedId() const { return mSelectedId; }
    int32_t GetMinRpm() const { return mMinRpm; }
    int32_t GetMaxRpm() const { return mMaxRpm; }
    float GetLoadDecay() const { return mLoadDecay; }
    // RPM change per second that counts as full load.
    float GetLoadResponse() const { return mLoadResponse; }
    bool HasTurbo() const { return mHasTurbo; }
    bool HasStartup() const { return mHasStartup; }
    float GetWobbleRate() const { return mWobbleRate; }
    float GetWobbleDepth() const { return mWobbleDepth; }
    double GetWobblePhaseStep() const { return mWobblePhaseStep; }
    float GetVolume() const { return mVolume; }

private:
    class PackageReader;

    // One set of engine inputs, as received.
    struct Snapshot {
        int32_t rpm = -1;
        float vehiclePosition[3] = {};
        float vehicleVelocity[3] = {};
        float listenerPosition[3] = {};
        float listenerVelocity[3] = {};
        double time = 0.0;
    };
    // A 32.32 gain ramp of the output stage.
    struct OutputRamp {
        int32_t remaining = 0;
        int64_t step = 0;
        int64_t value = 0;
    };

    void Clear();
    // Makes the sounds, drops the events that cannot play and links the
    // turbo to its boost envelopes.
    bool FinishLoading();
    bool Parse();
    void StopThread();
    void Run() override;
    void ResetAll();
    void ProcessBlock(int32_t* mono, int32_t frames, int32_t rate);
    void UpdateEngineState();
    int32_t ReportedState() const;
    void MixPlain(int32_t* accumulator, const int32_t* mono, int32_t frames, int32_t rate);
    void MixSpatialized(int32_t* accumulator, const int32_t* mono, int32_t frames, int32_t rate);
    // The gain of both paths before panning.
    int32_t OutputGain();
    // The switch is on and the vehicle is not a listener-relative sound at
    // the listener.
    bool TakesSpatialPath() const;
    // Ramps from the previous to the target gains; false when both stay 0.
    bool StartOutputRamps(int32_t left, int32_t right, int32_t frames, int32_t rate);

    Mutex mMutex;
    char mPath[kMaxPath + 1] = {};
    VSLoadOptions mOptions;
    bool mLoaded = false;
    bool mParseAttempted = false;
    bool mInputsReceived = false;
    int32_t mRequested = kOff;
    int32_t mCurrent = kOff;
    int32_t mRpm = 0;
    int32_t mPreviousRpm = -1;
    double mPassTime = 0.0;
    double mPreviousPassTime = 0.0;
    int32_t mTrend = 0;
    int32_t mPreviousTrend = 0;
    Snapshot mLast;
    Snapshot mPrevious;
    float mLoad = 0.5f;
    float mLoadAccumulator = 0.0f;
    int32_t mGear = 0;
    // The gear the events saw at their last block: the gear a shift leaves.
    int32_t mEventGear = 0;
    bool mGearShift = false;
    bool mShiftUp = false;
    // The shift left the idle gear: the RPM does not fall at it.
    bool mShiftFromIdle = false;
    double mExtrapolation = 1.0;
    int32_t mBasePitch = 16384;
    bool mWobbleEnabled = false;
    double mWobblePhase = 0.0;
    bool mPlayStartup = true;
    bool mStartupPending = false;
    VSBlockRecord::Startup mStartup;
    // The output stage.
    int32_t mGainLeft = 0;
    int32_t mGainRight = 0;
    bool mGainsInitialised = false;
    OutputRamp mRamps[2];
    bool mDelayedLeft = false;
    int32_t mDelayLine[128] = {};
    int32_t mDelayWrite = 0;
    int32_t mDelayRead = 64;
    // The update thread.
    zkf::Thread* mThread = nullptr;
    std::atomic<bool> mThreadRunning{false};
    zkf::SyncEvent mWake;

    char mConfigurationName[kMaxConfigurationName + 1] = {};
    VSStream* mStream = nullptr;
    RecordList<VSAudioSegment> mSegments;
    int32_t mSelectedId = -1;
    int32_t mMinRpm = 0;
    int32_t mMaxRpm = 0;
    int32_t mIdleGear = 0;
    int32_t mFirstGear = 1;
    float mLoadDecay = 0.0f;
    float mLoadResponse = 1400.0f;
    bool mHasTurbo = false;
    bool mHasStartup = false;
    float mWobbleRate = 0.0f;
    float mWobbleDepth = 0.0f;
    double mWobblePhaseStep = 0.0;
    float mVolume = 1.0f;
    double mMixerPeriodSeconds = 1024.0 / 44100.0;
    // The start-up event stands first.
    RecordList<VSLayer*> mLayers;
    RecordList<VSEvent*> mEvents;
};

}  // namespace aulo::vs
