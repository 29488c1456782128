// The emitter side of the engine internals: creation, the handle
// operations, deletion, the emitter tick, and the listener and environment
// that the tick sends to the driver.
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataObj.h"
#include "aulo/engine/DriverMMSystem.h"
#include "aulo/engine/DriverSourceInterface.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/engine/EmitterObj.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/PriorityBankManager.h"
#include "engine/ScopedRWLock.h"

namespace aulo {

namespace {

// A stopped or refused emitter is silenced at once.
constexpr float kNoFade = 0.0f;
// SetGain glides over this time so that a change never clicks.
constexpr float kGainGlideSeconds = 0.05f;

// Resolves an emitter handle and keeps the emitter lock for reading while
// the operation runs, so the emitter cannot be deleted under it.
class EmitterAccess {
public:
    EmitterAccess(AuloEngineInternal& engine, const EmitterHandle& handle) : mEngine(engine)
    {
        // The lock comes before the lookup, because FindEmitterObj reads the main map and the
        // pointer it returns stays valid only while the lock is held.
        mEngine.LockEmittersForReading();
        mEmitter = static_cast<EmitterObj*>(mEngine.FindEmitterObj(handle));
    }
    ~EmitterAccess() { mEngine.UnlockEmitters(); }
    EmitterAccess(const EmitterAccess&) = delete;
    EmitterAccess& operator=(const EmitterAccess&) = delete;

    EmitterObj* operator->() const { return mEmitter; }
    // Has to be tested before the arrow operator is used: a handle that no longer resolves leaves
    // the pointer null.
    explicit operator bool() const { return mEmitter != nullptr; }
    EmitterObj* Get() const { return mEmitter; }

private:
    AuloEngineInternal& mEngine;
    EmitterObj* mEmitter = nullptr;
};

}  // namespace

// Does nothing if a driver is already set, and leaves its ownership as it was. Only a driver
// created here is marked for shutdown by the engine's destructor.
bool AuloEngineInternal::CreateOutputDriver()
{
    if (mDriver) {
        return true;
    }
    DriverMMSystem* driver = CreateDriver();
    if (!driver) {
        return false;
    }
    mDriver = driver;
    mOwnsDriver = true;
    return true;
}

// --- Creation and deletion ---

EmitterHandle AuloEngineInternal::CreateEmitterAsync(const DataHandle& data, const EmitterParams& params)
{
    // Stays empty on every failure below. No output driver also means no emitter.
    EmitterHandle handle;
    // Held across the insertion: a source deleted meanwhile (which needs it
    // for writing) would otherwise miss the emitter listed under its id.
    ScopedReadLock emitters(mEmitters.lock);
    EmitterObj* emitter = nullptr;
    {
        ScopedReadLock lock(mData.lock);
        DataObj* object = FindDataObj(data);
        if (!object) {
            return handle;
        }
        DriverSourceInterface* source = nullptr;
        // A source that is still loading has no usable format yet, so its driver source is created
        // without Init and the emitter is told through the late flag.
        const bool late = mDriver && object->GetLoadState() != DataObj::kReady;
        if (late) {
            source = mDriver->CreateDriverSource();
        } else {
            const TrackParams format = object->GetFormat();
            // Reached with a ready source, or when there is no driver at all. The format must have
            // at least one channel before the driver source can be initialised.
            if (!mDriver || format.channels <= 0) {
                return handle;
            }
            source = mDriver->CreateDriverSource();
            if (source) {
                source->Init(format, params.driverSource);
            }
        }
        if (!source) {
            return handle;
        }
        emitter = AULO_NEW(EmitterObj, mEmitters.nextId.fetch_add(1), TakeCacheSlot(), object, source, params, late);
        if (!emitter) {
            mDriver->DestroyDriverSource(source);
            return handle;
        }
        // A group of -1 means that the emitter takes over the group of its source.
        emitter->SetGroup(params.groupId == -1 ? object->GetGroup() : params.groupId);
        // The source's list is how DeleteDataObj finds its emitters, so an emitter that cannot be
        // listed must not exist. Nothing else knows it yet, and undoing the two allocations is
        // enough.
        if (!object->AddEmitterId(emitter->GetId())) {
            mDriver->DestroyDriverSource(source);
            Delete(emitter);
            return handle;
        }
    }
    // The data lock was released with the block above, which matters because DeleteEmitter takes
    // it again.
    if (!Insert(mEmitters, emitter, &handle)) {
        // No map holds it, so nothing else reaches it.
        DeleteEmitter(emitter, true);
    }
    return handle;
}

// The caller holds the emitter lock and has already taken the emitter out of the maps. Pass
// requeue as true unless the source itself is being deleted.
void AuloEngineInternal::DeleteEmitter(EmitterObj* emitter, bool requeue)
{
    Retire(emitter);
    if (mBanks) {
        // Leaving the bank comes first, so that the bank no longer holds a pointer to an emitter
        // that is being taken apart.
        mBanks->RemoveEmitter(emitter->GetPriorityBankId(), emitter);
    }
    if (emitter->GetDriverSource() && mDriver) {
        // Destroyed before FreeBuffers, so the driver source is gone by the time the buffers it
        // may be playing are freed.
        mDriver->DestroyDriverSource(emitter->GetDriverSource());
    }
    emitter->FreeBuffers();
    {
        // Closing the cursor and editing the id list both involve the source, so it must not be
        // unlinked meanwhile.
        ScopedReadLock lock(mData.lock);
        emitter->CloseCursor();
        if (DataObj* object = emitter->GetData()) {
            object->RemoveEmitterId(emitter->GetId());
            if (requeue) {
                // With this emitter gone the source may have become disposable, and the next
                // source tick checks that.
                Enqueue(object);
            }
        }
    }
    Delete(emitter);
}

int32_t AuloEngineInternal::CountEmitters()
{
    ScopedReadLock lock(mEmitters.lock);
    ScopedReadLock newLock(mEmitters.newLock);
    return int32_t(mEmitters.map.size() + mEmitters.newMap.size());
}

// --- Starting and stopping ---

void AuloEngineInternal::PlayEmitter(EmitterObj* emitter, bool loop, float fadeSeconds)
{
    if (!mBanks) {
        return;
    }
    // The flag and the chains change together, and a steal from another
    // thread cannot slip between the admission and the start.
    ScopedLock banks(mBanks->GetMutex());
    // Taken out before it is admitted again, so replaying an emitter does not make it compete with
    // its own old entry for a place in the bank.
    mBanks->RemoveEmitter(emitter->GetPriorityBankId(), emitter);
    if (!mBanks->AdmitEmitter(emitter->GetPriorityBankId(), emitter)) {
        emitter->Stop(kNoFade);
        return;
    }
    // Playing an emitter that already runs starts it again from the beginning.
    if (emitter->IsPlaying()) {
        emitter->RequestRewind();
    }
    emitter->Play(fadeSeconds);
    emitter->SetRequestedLoop(loop);
}

// The place in the bank is free at once, even if the emitter is still fading out, so another
// emitter can be admitted during the fade.
void AuloEngineInternal::StopEmitter(EmitterObj* emitter, float fadeSeconds)
{
    if (mBanks) {
        mBanks->RemoveEmitter(emitter->GetPriorityBankId(), emitter);
    }
    emitter->Stop(fadeSeconds);
}

void AuloEngineInternal::SetEmitterGain(const EmitterHandle& handle, float gain)
{
    // The access object lives until the end of the if statement, so the emitter lock covers the
    // call inside. An unresolved handle is ignored.
    if (EmitterAccess emitter{*this, handle}) {
        emitter->SetGain(gain, kGainGlideSeconds);
    }
}

void AuloEngineInternal::PlayEmitter(const EmitterHandle& handle, bool withFade, float fadeSeconds)
{
    if (EmitterAccess emitter{*this, handle}) {
        // Keeps the loop setting requested earlier. Without an explicit fade the emitter's own
        // fade for starting is used, and fadeSeconds is ignored.
        PlayEmitter(emitter.Get(), emitter->GetRequestedLoop(), withFade ? fadeSeconds : emitter->GetFadeOnPlay());
    }
}

void AuloEngineInternal::StopEmitter(const EmitterHandle& handle, float fadeSeconds)
{
    if (EmitterAccess emitter{*this, handle}) {
        StopEmitter(emitter.Get(), fadeSeconds);
    }
}

bool AuloEngineInternal::IsEmitterPlaying(const EmitterHandle& handle)
{
    // A named object holds the lock until the result has been computed. A handle that no longer
    // resolves counts as not playing.
    EmitterAccess emitter{*this, handle};
    return emitter && emitter->IsPlaying();
}

bool AuloEngineInternal::RequestEmitterMusicState(const EmitterHandle& handle, const char* state)
{
    EmitterAccess emitter{*this, handle};
    return emitter && emitter->RequestMusicState(state);
}

void AuloEngineInternal::SetEmitterPosition(const EmitterHandle& handle, float x, float y, float z)
{
    if (EmitterAccess emitter{*this, handle}) {
        emitter->SetPosition(x, y, z);
    }
}

void AuloEngineInternal::SetEmitterVelocity(const EmitterHandle& handle, float x, float y, float z)
{
    if (EmitterAccess emitter{*this, handle}) {
        emitter->SetVelocity(x, y, z);
    }
}

void AuloEngineInternal::SetEmitter3DParameters(const EmitterHandle& handle, const Emitter3DParams& params)
{
    if (EmitterAccess emitter{*this, handle}) {
        emitter->Set3DParameters(params);
    }
}

void AuloEngineInternal::SetEmitter3DParameteri(const EmitterHandle& handle, int type, int value)
{
    // Type 0, the positioning, is the only integer parameter handled; others are ignored before
    // any lock is taken.
    if (type != 0) {
        return;
    }
    if (EmitterAccess emitter{*this, handle}) {
        emitter->SetPositioning(value);
    }
}

// --- Listener and environment ---

void AuloEngineInternal::SetListenerPosition(float x, float y, float z)
{
    // The setters only store the value and raise a flag. The next emitter tick sends it, so
    // several calls between two ticks cost one driver call with the last value.
    ScopedLock lock(mEngineMutex);
    const float values[3] = {x, y, z};
    std::memcpy(mEnvironment.listenerPosition, values, sizeof(values));
    mEnvironment.changed[Environment3DParams::kListenerPosition] = true;
}

void AuloEngineInternal::SetListenerVelocity(float x, float y, float z)
{
    ScopedLock lock(mEngineMutex);
    const float values[3] = {x, y, z};
    std::memcpy(mEnvironment.listenerVelocity, values, sizeof(values));
    mEnvironment.changed[Environment3DParams::kListenerVelocity] = true;
}

void AuloEngineInternal::SetListenerOrientation(const float values[6])
{
    ScopedLock lock(mEngineMutex);
    // Reads six floats, so the caller's array must hold that many. The size comes from the member
    // because an array parameter is really a pointer, and sizeof(values) would give the pointer's
    // size.
    std::memcpy(mEnvironment.listenerOrientation, values, sizeof(mEnvironment.listenerOrientation));
    mEnvironment.changed[Environment3DParams::kListenerOrientation] = true;
}

void AuloEngineInternal::Set3DGeneralParameterf(int type, float value)
{
    // The type is used as an index into values and changed below, so it has to be checked first.
    if (!Environment3DParams::IsFloatType(type)) {
        return;
    }
    ScopedLock lock(mEngineMutex);
    mEnvironment.values[type] = value;
    mEnvironment.changed[type] = true;
}

void AuloEngineInternal::Set3DGeneralParameteri(int type, int value)
{
    // Every accepted type other than kDistanceModel is written to spatialSwitch. Another integer
    // type would need its own branch here.
    if (!Environment3DParams::IsIntegerType(type)) {
        return;
    }
    ScopedLock lock(mEngineMutex);
    (type == Environment3DParams::kDistanceModel ? mEnvironment.distanceModel : mEnvironment.spatialSwitch) = value;
    mEnvironment.changed[type] = true;
}

void AuloEngineInternal::GetDistanceInputs(float listener[3], int32_t* model)
{
    // Position and model are copied under one lock, so the caller gets a pair from the same
    // moment.
    ScopedLock lock(mEngineMutex);
    std::memcpy(listener, mEnvironment.listenerPosition, sizeof(mEnvironment.listenerPosition));
    *model = mEnvironment.distanceModel;
}

Environment3DParams AuloEngineInternal::GetEnvironment()
{
    ScopedLock lock(mEngineMutex);
    return mEnvironment;
}

// Must be called with mEngineMutex held, since it reads and clears the flags without locking.
void AuloEngineInternal::PushEnvironmentChanges()
{
    // The flags stay set while there is no driver, so the stored values are sent once one exists.
    if (!mDriver) {
        return;
    }
    for (int type = 0; type < Environment3DParams::kTypes; ++type) {
        if (mEnvironment.changed[type]) {
            mEnvironment.changed[type] = false;
            mDriver->SetDriverParameter(type, mEnvironment.GetData(type));
        }
    }
}

// --- The emitter tick ---

void AuloEngineInternal::UpdateEmitters(double step)
{
    // The emitter thread never advances more than 0.1 s at once.
    const double clamped = step < 0.0 ? 0.0 : step > 0.1 ? 0.1 : step;
    const auto dt = static_cast<float>(clamped);
    mLastEmitterStep = clamped;
    {
        // ApplyBusRoutingChanges locks mEngineMutex again on this thread, so the mutex has to
        // allow nested locking.
        ScopedLock lock(mEngineMutex);
        PushEnvironmentChanges();
        // Routing changes wait at most one tick.
        ApplyBusRoutingChanges();
        if (mDriver) {
            mDriver->Update(dt);
        }
        // Groups advance before the emitters, so the gains and pitches read below already belong
        // to this tick.
        mGroups.Update(dt);
    }
    {
        // From here on the main map holds every emitter created so far. Those created during the
        // rest of the tick go to newMap and get their first update in the next one.
        ScopedWriteLock lock(mEmitters.lock);
        ScopedWriteLock newLock(mEmitters.newLock);
        // Node handles move without allocating.
        while (!mEmitters.newMap.empty()) {
            mEmitters.map.insert(mEmitters.newMap.extract(mEmitters.newMap.begin()));
        }
    }
    mFinishedEmitters.Clear();
    {
        // A read lock is enough for the walk: Insert touches only newMap, and erasing from the
        // main map needs the write lock. Handle operations can go on meanwhile.
        ScopedReadLock lock(mEmitters.lock);
        // Neighbours mostly share a group: its values are read once for them.
        int32_t lastGroup = -1;
        float gain = 1.0f;
        float pitch = 1.0f;
        for (auto& [id, object] : mEmitters.map) {
            auto* emitter = static_cast<EmitterObj*>(object);
            const int32_t group = emitter->GetGroup();
            // Emitters in groups 3, 3, 5, 3 cause three reads, not four. The test for -1 forces a
            // read for the first emitter, even if its own group is -1 and would match the start
            // value.
            if (group != lastGroup || lastGroup == -1) {
                ScopedLock engine(mEngineMutex);
                gain = mGroups.GetEffectiveGain(group);
                pitch = mGroups.GetEffectivePitch(group);
                lastGroup = group;
            }
            emitter->SetGroupValues(gain, pitch);
            // Without memory for the list the emitter waits for a later tick.
            if (emitter->UpdateAndCheckFinished(dt)) {
                // Only the id is noted. Erasing here would break the iteration and would need the
                // write lock, which cannot be taken while this thread holds the lock for reading.
                mFinishedEmitters.Append(id);
            }
        }
        if (mBanks) {
            // Runs after all emitters were updated and still under the read lock, so no emitter in
            // a bank can be deleted meanwhile.
            mBanks->Update();
        }
    }
    // Ticks in which nothing finished skip the write lock and do not hold up handle operations on
    // other threads.
    if (mFinishedEmitters.Count() > 0) {
        ScopedWriteLock lock(mEmitters.lock);
        for (int32_t i = mFinishedEmitters.Count() - 1; i >= 0; --i) {
            // The source thread may have deleted it with its source meanwhile.
            auto at = mEmitters.map.find(mFinishedEmitters[i]);
            if (at == mEmitters.map.end()) {
                continue;
            }
            auto* emitter = static_cast<EmitterObj*>(at->second);
            // Erased before DeleteEmitter, which frees the emitter but does not touch the maps.
            mEmitters.map.erase(at);
            // Takes mData.lock while the emitter lock is held, in the same order as
            // CreateEmitterAsync and DeleteDataObj. Reversing it anywhere could deadlock the two
            // ticks.
            DeleteEmitter(emitter, true);
        }
        mFinishedEmitters.Clear();
    }
    ++mEmitterTicks;
}

}  // namespace aulo
