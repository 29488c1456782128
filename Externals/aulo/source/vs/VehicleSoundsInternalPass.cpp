// The plug-in's life: Init, the state requests, the engine inputs, the
// update thread and the pass that runs the events and layers once a block.
#include <atomic>
#include <cmath>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/core/Timing.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSEvent.h"
#include "aulo/vs/VSLayer.h"
#include "aulo/vs/VSSound.h"
#include "aulo/vs/VehicleSoundsInternal.h"

namespace aulo::vs {

namespace {

// The mono mix all plug-ins share; used inside GetData on the one mixer
// thread only.
int32_t* gVehicleMono = nullptr;
// How many frames gVehicleMono can hold. It must be zero whenever the buffer is null, so that
// GetData allocates again.
int32_t gVehicleMonoFrames = 0;
// One environment for all plug-ins, handed out by reference and guarded by no lock here.
Environment3D gVehicleEnvironment;
// The output format is taken from the engine once, by the first plug-in:
// later ones are made while others render with it.
std::atomic<bool> gVehicleFormatTaken{false};

}  // namespace

// Prepares the plug-in and starts its update thread. It refuses a second call while a thread
// exists, a null or overlong path, and a configuration name that is not accepted. With deferParse
// it returns true before the package has been read, so a bad package shows up later, through
// IsLoaded or a reported state of 0.
bool VehicleSoundsInternal::Init(const char* path, const char* configuration, const Emitter3DParams* emitter,
                                 const Listener3DParams* listener, const Emitter3DMotion* motion,
                                 const VSLoadOptions* options)
{
    ScopedLock lock(mMutex);
    // A path of exactly kMaxPath characters passes, so mPath needs one more byte for the
    // terminator.
    if (mThread || !path || std::strlen(path) > size_t(kMaxPath) || !SetConfigurationName(configuration)) {
        return false;
    }
    std::strcpy(mPath, path);
    // The qualified names go straight to the base setters, as mMutex is already held here.
    MinibusDataGenerator3DPlugin::SetEmitterParams(emitter);
    MinibusDataGenerator3DPlugin::SetListener(listener);
    MinibusDataGenerator3DPlugin::SetEmitterMotion(motion);
    // The exchange returns the old value, so even with two plug-ins in Init at once just one of
    // them sets the format.
    if (!gVehicleFormatTaken.exchange(true)) {
        VSSound::SetOutputFormat(DriverCallbackInterface::GetMixRate(), DriverCallbackInterface::GetBlockDuration());
    }
    // Period units are 1/16384 of a second: 8192 units are 0.5 s.
    SetMixerPeriodSeconds(VSSound::GetPeriodUnits() / 16384.0);
    mGainsInitialised = false;
    mRamps[0] = OutputRamp();
    mRamps[1] = OutputRamp();
    if (options) {
        mOptions = *options;
    }
    if (!mOptions.deferParse && !Parse()) {
        return false;
    }
    mThread = AULO_NEW(zkf::Thread);
    mThreadRunning = true;
    // The new thread waits at the top of Run, because Init still holds mMutex. If it cannot start,
    // mThread goes back to null, which lets a later Init past the first check.
    if (!mThread || !mThread->Start(static_cast<zkf::Runnable*>(this))) {
        mThreadRunning = false;
        Delete(mThread);
        mThread = nullptr;
        mLoaded = false;
        return false;
    }
    mThread->SetName("VehicleSounds::Update");
    return true;
}

// Needs mMutex held. The attempt is noted even when it fails, so Run does not parse a second time.
bool VehicleSoundsInternal::Parse()
{
    mLoaded = ParseSoundPackage(mPath, mOptions.bufferCount, mOptions.bufferBytes);
    mParseAttempted = true;
    return mLoaded;
}

// Clears the flag before waking the thread, so that the woken loop sees it and ends rather than
// sleeping for another period. mThread is null afterwards, so a second call has nothing to join or
// delete.
void VehicleSoundsInternal::StopThread()
{
    // Not under the mutex: each pass of the thread begins by taking it.
    mThreadRunning = false;
    mWake.Set();
    zkf::Thread* thread = mThread;
    mThread = nullptr;
    if (thread) {
        thread->Join();
        Delete(thread);
    }
}

void VehicleSoundsInternal::Run()
{
    {
        ScopedLock lock(mMutex);
        if (!mParseAttempted) {
            Parse();
            // Start may have come before the deferred parse, when mHasStartup was not settled, so
            // the pending startup is worked out again.
            mStartupPending = mLoaded && mRequested == kRunning && mHasStartup && mPlayStartup;
        }
        // Without a package the loop below is never entered and the thread ends; the thread object
        // stays until StopThread joins and deletes it.
        if (!mLoaded) {
            mThreadRunning = false;
        }
    }
    while (mThreadRunning) {
        Refill();
        // At least 1, so a zero or negative setting does not turn the loop into a busy one.
        // StopThread cuts the wait short through mWake.
        mWake.Wait(unsigned(mOptions.updateSleepMs > 0 ? mOptions.updateSleepMs : 1));
    }
}

// Runs without mMutex, so GetData never waits for that lock while sounds are being filled.
void VehicleSoundsInternal::Refill()
{
    // The lists do not change while the thread runs; the sounds take their
    // own locks.
    for (int32_t i = 0; i < mLayers.Count(); ++i) {
        mLayers[i]->Refill();
    }
    for (int32_t i = 0; i < mEvents.Count(); ++i) {
        mEvents[i]->Refill();
    }
}

// The state calls only write mRequested; mCurrent follows at the next GetData that finds the
// package loaded. A call that does not fit the current state takes back a request still waiting:
// Start while running, with a pause pending, sets the request back to running.
void VehicleSoundsInternal::Start(bool playStartup)
{
    ScopedLock lock(mMutex);
    if (mCurrent == kOff || mCurrent == kStopping) {
        mRequested = kRunning;
        mPlayStartup = playStartup;
        mStartupPending = mHasStartup && playStartup;
    } else if (mCurrent == kPaused) {
        mRequested = kRunning;
    } else if (mRequested != kRunning) {
        mRequested = mCurrent;
    }
}

void VehicleSoundsInternal::Stop()
{
    ScopedLock lock(mMutex);
    if (mCurrent == kRunning || mCurrent == kPaused) {
        mRequested = kStopping;
    } else if (mRequested != kStopping) {
        mRequested = mCurrent;
    }
}

// Pausing before a Start has taken effect cancels the start: mCurrent is kOff, so the request
// returns to kOff.
void VehicleSoundsInternal::Pause()
{
    ScopedLock lock(mMutex);
    if (mCurrent == kRunning) {
        mRequested = kPaused;
    } else if (mRequested != kPaused) {
        mRequested = mCurrent;
    }
}

// Starts nothing from kOff; only a paused plug-in gets a new running request.
void VehicleSoundsInternal::Resume()
{
    ScopedLock lock(mMutex);
    if (mCurrent == kPaused) {
        mRequested = kRunning;
    } else if (mRequested != kRunning) {
        mRequested = mCurrent;
    }
}

void VehicleSoundsInternal::SetVolume(float volume)
{
    ScopedLock lock(mMutex);
    // Written so that a NaN fails the first comparison and becomes 0.
    mVolume = volume > 0.0f ? (volume < 1.0f ? volume : 1.0f) : 0.0f;
}

// Folds the requested and current states into one code, looking at unfinished requests first. A
// running plug-in that is asked to pause reports 3 until the next block makes the pause current,
// then 4. Needs mMutex held.
int32_t VehicleSoundsInternal::ReportedState() const
{
    if (!mLoaded) {
        return 0;
    }
    if (mRequested == kPaused && mCurrent != kPaused) {
        return 3;
    }
    if (mRequested == kStopping && mCurrent != kStopping) {
        return 5;
    }
    if (mCurrent == kRunning || mRequested == kRunning) {
        return mStartupPending ? 1 : 2;
    }
    if (mCurrent == kStopping) {
        return 6;
    }
    return mCurrent == kPaused ? 4 : 0;
}

int32_t VehicleSoundsInternal::GetState()
{
    ScopedLock lock(mMutex);
    return ReportedState();
}

// Keeps the last two sets of inputs, from which UpdateEngineState extrapolates, and follows the
// RPM trend to find the end of a gear shift. The orientation, gear and wobble apply as they come
// and are not extrapolated.
int32_t VehicleSoundsInternal::SetEngineInputs(const EngineInputs& inputs)
{
    ScopedLock lock(mMutex);
    mInputsReceived = true;
    std::memcpy(mListener.forward, inputs.listenerForward, sizeof(mListener.forward));
    std::memcpy(mListener.up, inputs.listenerUp, sizeof(mListener.up));
    std::memcpy(mEmitterMotion.direction, inputs.vehicleDirection, sizeof(mEmitterMotion.direction));
    mGear = inputs.gear;
    mWobbleEnabled = inputs.wobble != 0;
    const double now = GetTimeSeconds();
    // Must be read before mPrevious is overwritten; it is the spacing of the two inputs before
    // this one.
    const double interval = mLast.time - mPrevious.time;
    mPrevious = mLast;
    // A pause is not one long input interval.
    if (mRequested == kRunning && mCurrent == kPaused && mPrevious.rpm >= 0) {
        // With inputs at 10.00 and 10.02 and a resume at 15.00, the previous time becomes 14.98,
        // so the RPM rate is taken over 0.02 s and not over the pause.
        mPrevious.time = now - interval;
    }
    mLast.rpm = inputs.rpm < mMinRpm ? mMinRpm : (inputs.rpm > mMaxRpm ? mMaxRpm : inputs.rpm);
    std::memcpy(mLast.vehiclePosition, inputs.vehiclePosition, sizeof(mLast.vehiclePosition));
    std::memcpy(mLast.vehicleVelocity, inputs.vehicleVelocity, sizeof(mLast.vehicleVelocity));
    std::memcpy(mLast.listenerPosition, inputs.listenerPosition, sizeof(mLast.listenerPosition));
    std::memcpy(mLast.listenerVelocity, inputs.listenerVelocity, sizeof(mLast.listenerVelocity));
    mLast.time = now;
    // A negative RPM counts as a snapshot without inputs, and equal times would divide by zero.
    if (mPrevious.rpm >= 0 && mLast.time > mPrevious.time) {
        const double rate = (mLast.rpm - mPrevious.rpm) / (mLast.time - mPrevious.time);
        mPreviousTrend = mTrend;
        // Going from 3000 to 3010 in 0.02 s is 500 a second and counts as rising. Between -300 and
        // 300 the old trend stays, so jitter does not look like a turn.
        if (rate > 300.0) {
            mTrend = 1;
        } else if (rate < -300.0) {
            mTrend = -1;
        }
    }
    // The RPM has turned after the shift: follow the inputs fully again.
    // Pulling away from idle the RPM never falls, so its rise is the turn.
    const bool rpmTurned =
        mShiftUp ? mTrend == 1 && (mPreviousTrend == -1 || mShiftFromIdle) : mTrend == -1 && mPreviousTrend == 1;
    if (mGearShift && rpmTurned) {
        mGearShift = false;
        mExtrapolation = 1.0;
    }
    return ReportedState();
}

// Works out the RPM, positions, velocities and load for this block from the two input snapshots.
// ProcessBlock calls it first, because the Doppler factor, the events and the layers use its
// results.
void VehicleSoundsInternal::UpdateEngineState()
{
    const double now = GetTimeSeconds();
    if (mGearShift && mExtrapolation > 0.5) {
        // During a gear shift the RPM is extrapolated less and less, by 0.1 a block down to half,
        // as the old slope no longer tells where it is going.
        mExtrapolation = mExtrapolation - 0.1 > 0.5 ? mExtrapolation - 0.1 : 0.5;
    }
    int32_t rpm = mLast.rpm;
    float values[12];
    const float* last[4] = {mLast.listenerPosition, mLast.listenerVelocity, mLast.vehiclePosition,
                            mLast.vehicleVelocity};
    const float* previous[4] = {mPrevious.listenerPosition, mPrevious.listenerVelocity, mPrevious.vehiclePosition,
                                mPrevious.vehicleVelocity};
    for (int32_t k = 0; k < 12; ++k) {
        // k / 3 picks the vector and k % 3 its component: k = 7 is the second component of the
        // vehicle position.
        values[k] = last[k / 3][k % 3];
    }
    const double interval = mLast.time - mPrevious.time;
    if (mPrevious.rpm >= 0 && mLast.rpm >= 0 && interval > mMixerPeriodSeconds) {
        // Inputs slower than the mixer: carry them on to now, but never far
        // past the last ones (inputs that stopped coming).
        double a = (now - mLast.time) / interval;
        a = a < 0.0 ? 0.0 : (a > kMaxExtrapolation ? kMaxExtrapolation : a);
        // With 3000 then 3100 RPM and a = 0.5 this gives 3050, or 3025 when a shift has halved the
        // factor. The positions and velocities below use a alone, so a shift does not hold them
        // back.
        rpm = mLast.rpm + int32_t((mLast.rpm - mPrevious.rpm) * a * mExtrapolation);
        for (int32_t k = 0; k < 12; ++k) {
            values[k] += float((last[k / 3][k % 3] - previous[k / 3][k % 3]) * a);
        }
    }
    if (mLast.rpm >= 0) {
        std::memcpy(mListener.position, values, sizeof(mListener.position));
        std::memcpy(mListener.velocity, values + 3, sizeof(mListener.velocity));
        std::memcpy(mEmitterMotion.position, values + 6, sizeof(mEmitterMotion.position));
        std::memcpy(mEmitterMotion.velocity, values + 9, sizeof(mEmitterMotion.velocity));
    }
    // Extrapolation can pass the limits that SetEngineInputs applied, so they are applied again.
    rpm = rpm < mMinRpm ? mMinRpm : (rpm > mMaxRpm ? mMaxRpm : rpm);
    if (mPreviousRpm < 0) {
        mLoad = 0.5f;
    } else {
        const double elapsed = now - mPreviousPassTime;
        double change = 0.0;
        if (elapsed > 0.0 && mLoadResponse > 0.0f) {
            // The load follows RPM change per second: 50 RPM in 0.1 s with a response of 1000 is
            // 0.5. From an empty accumulator and a decay of 0.5 that leaves 0.25, so the load is
            // 0.75. A steady RPM lets a decay below 1 bring it back to 0.5.
            change = (rpm - mPreviousRpm) / (double(mLoadResponse) * elapsed);
        }
        mLoadAccumulator = float((mLoadAccumulator + change) * mLoadDecay);
        const float load = mLoadAccumulator + 0.5f;
        mLoad = load > 0.0f ? (load < 1.0f ? load : 1.0f) : 0.0f;
    }
    mRpm = rpm;
    mPreviousRpm = rpm;
    mPreviousPassTime = now;
    mPassTime = now;
}

// Renders one block of mono in a fixed order: engine state, events, wobble, layers, then the
// startup countdown. Events come before layers because a startup event can silence the layers in
// the same block.
void VehicleSoundsInternal::ProcessBlock(int32_t* mono, int32_t frames, int32_t rate)
{
    UpdateEngineState();
    const int64_t pitch = int64_t(mBasePitch) * GetDopplerFactor() >> 14;
    VSBlockRecord block;
    block.requestedState = mRequested;
    // 16384 is the unchanged pitch, and the floor of 1 keeps it from reaching zero or below.
    block.pitch = int32_t(pitch > 1 ? pitch : 1);
    block.out = mono;
    block.frames = frames;
    block.rate = rate;
    block.startup = mStartup;
    block.rpm = mRpm;
    block.load = mLoad;
    block.gear = mGear;
    for (int32_t i = 0; i < mEvents.Count(); ++i) {
        VSEvent& event = *mEvents[i];
        if (event.GetType() == VSEvent::kStartup) {
            block.startup.active = mPlayStartup;
            event.Process(block);
            if (block.startup.remaining > 0) {
                mStartup = block.startup;
            }
            continue;
        }
        // While the startup covers the whole block, the other events wait.
        if (mStartup.remaining >= frames) {
            continue;
        }
        const int32_t direction = event.Process(block);
        if (direction != 0) {
            mGearShift = true;
            mShiftUp = direction > 0;
            // mEventGear still holds the gear from before this block's change, so it may be
            // updated only after the loop.
            mShiftFromIdle = mEventGear == mIdleGear;
        }
    }
    // Left alone while the startup covers the block, so a gear change made meanwhile is still seen
    // afterwards.
    if (mStartup.remaining < frames) {
        mEventGear = mGear;
    }
    if (mWobbleEnabled) {
        mWobblePhase += mWobblePhaseStep;
        block.wobble = float(1.0 + std::sin(mWobblePhase) * mWobbleDepth);
    } else {
        mWobblePhase = 0.0;
    }
    // Drops whatever a startup event left in the block's copy without it being kept in mStartup.
    block.startup = mStartup;
    // Layers come in during the block in which the startup ends. With 100 frames left of a
    // 256-frame block they run, and the count then drops to -156, which clears the startup.
    if (mStartup.remaining < frames) {
        for (int32_t i = 0; i < mLayers.Count(); ++i) {
            mLayers[i]->Process(block);
        }
    }
    if (mStartup.remaining >= 0) {
        mStartup.remaining -= frames;
        if (mStartup.remaining < 0) {
            mStartup = VSBlockRecord::Startup();
            mStartupPending = false;
        }
    }
    // Changed last, so this block was rendered with the request known while mCurrent still held
    // the old state.
    mCurrent = mRequested;
}

// Brings a stopped plug-in back to its starting state but keeps the package and the thread. The
// volume and base pitch are reset too, and a later Start stays silent until new inputs arrive.
void VehicleSoundsInternal::ResetAll()
{
    for (int32_t i = 0; i < mEvents.Count(); ++i) {
        mEvents[i]->Reset();
    }
    for (int32_t i = 0; i < mLayers.Count(); ++i) {
        mLayers[i]->Reset();
    }
    mRequested = kOff;
    mCurrent = kOff;
    mVolume = 1.0f;
    mPreviousRpm = -1;
    mTrend = 0;
    mPreviousTrend = 0;
    mLoad = 0.5f;
    mLoadAccumulator = 0.0f;
    mGearShift = false;
    mShiftUp = false;
    mShiftFromIdle = false;
    mEventGear = mIdleGear;
    mBasePitch = 16384;
    mPlayStartup = true;
    mStartupPending = false;
    mStartup = VSBlockRecord::Startup();
    mExtrapolation = 1.0;
    mGainsInitialised = false;
    mInputsReceived = false;
    mLast = Snapshot();
    mPrevious = Snapshot();
}

// Adds to the buffer without clearing it. While the package is not loaded it returns before
// touching the states, so a Start made early waits for a deferred parse.
void VehicleSoundsInternal::GetData(int32_t* buffer, int frames, int sampleRate)
{
    ScopedLock lock(mMutex);
    if (!mLoaded || !buffer || frames <= 0) {
        return;
    }
    if (frames > gVehicleMonoFrames) {
        // Freed before the new allocation because the old samples are not needed. If that fails
        // the size is zero, so the next block tries again.
        MemoryImpl::Free(gVehicleMono);
        gVehicleMono = static_cast<int32_t*>(AULO_ALLOC(size_t(frames) * sizeof(int32_t)));
        gVehicleMonoFrames = gVehicleMono ? frames : 0;
        if (!gVehicleMono) {
            return;
        }
    }
    std::memset(gVehicleMono, 0, size_t(frames) * sizeof(int32_t));
    const int32_t rate = sampleRate > 0 ? sampleRate : VSSound::GetOutputRate();
    // A running plug-in asked to pause or stop still renders one block, in which its events and
    // layers can react to the request.
    if (mInputsReceived && (mRequested == kRunning || mCurrent == kRunning)) {
        ProcessBlock(gVehicleMono, frames, rate);
        if (TakesSpatialPath()) {
            MixSpatialized(buffer, gVehicleMono, frames, rate);
        } else {
            MixPlain(buffer, gVehicleMono, frames, rate);
        }
    } else {
        // Requests take effect without inputs too.
        mCurrent = mRequested;
    }
    // A stop therefore completes within a single call, also from the paused state, where nothing
    // is rendered.
    if (mRequested == kStopping && mCurrent == kStopping) {
        ResetAll();
    }
}

void VehicleSoundsInternal::SetGlobalFlag(uint8_t flag)
{
    gVehicleEnvironment.spatialSwitch = flag;
}

Environment3D& VehicleSoundsInternal::GetEnvironment()
{
    return gVehicleEnvironment;
}

// Takes no lock, so no plug-in may be inside GetData. Clearing the format flag lets the next Init
// read the engine's format again.
void VehicleSoundsInternal::ReleaseSharedResources()
{
    MemoryImpl::Free(gVehicleMono);
    gVehicleMono = nullptr;
    gVehicleMonoFrames = 0;
    VSSound::ReleaseWorkBuffer();
    VSBufferPool::DestroyInstance();
    gVehicleFormatTaken = false;
}

int32_t VehicleSoundsInternal::GetRequestedState()
{
    ScopedLock lock(mMutex);
    return mRequested;
}

int32_t VehicleSoundsInternal::GetCurrentState()
{
    ScopedLock lock(mMutex);
    return mCurrent;
}

int32_t VehicleSoundsInternal::GetRpm()
{
    ScopedLock lock(mMutex);
    return mRpm;
}

float VehicleSoundsInternal::GetLoad()
{
    ScopedLock lock(mMutex);
    return mLoad;
}

double VehicleSoundsInternal::GetExtrapolationFactor()
{
    ScopedLock lock(mMutex);
    return mExtrapolation;
}

bool VehicleSoundsInternal::IsLoaded()
{
    ScopedLock lock(mMutex);
    return mLoaded;
}

int32_t VehicleSoundsInternal::GetStartupRemaining()
{
    ScopedLock lock(mMutex);
    return mStartup.remaining;
}

}  // namespace aulo::vs
