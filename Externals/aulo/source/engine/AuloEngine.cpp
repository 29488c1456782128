/*
 * Gives the program its entry to the audio engine: one AuloEngine object that forwards calls to
 * AuloEngineInternal, its managers and the MiniBusManager. Initialize registers the stream and
 * decoder factories and, unless ticks are manual, creates the output driver and two threads, one
 * updating emitters and one updating sources. Calls that take a handle use the engine the handle
 * names, the others look up the current instance. With no engine or mixer behind it, a call does
 * nothing or answers false, -1 or an empty handle.
 */
#include "aulo/engine/AuloEngine.h"

#include <atomic>

#include "aulo/core/AuloThread.h"
#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/core/Timing.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/GroupManager.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/PriorityBankManager.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/StreamCFile.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace aulo {

namespace {

AuloEngine* sEngine = nullptr;
std::atomic<bool> sManualTicks{false};

}  // namespace

// Creates the engine on the first call. It gives null if the allocation fails, and a later call
// then tries again.
AuloEngine* AuloEngine::GetAuloEngine()
{
    if (!sEngine) {
        void* block = AULO_ALLOC(sizeof(AuloEngine));
        sEngine = block ? new (block) AuloEngine() : nullptr;
    }
    return sEngine;
}

// Never creates the engine, so it gives null before GetAuloEngine and after DestroyAuloEngine.
AuloEngine* AuloEngine::GetInstance()
{
    return sEngine;
}

void AuloEngine::DestroyAuloEngine()
{
    AuloEngine* engine = sEngine;
    if (!engine) {
        return;
    }
    // The object was built by placement new in a block from AULO_ALLOC, so it is destroyed and
    // freed in two steps. sEngine is cleared last and still answers while the destructor runs.
    engine->~AuloEngine();
    MemoryImpl::Free(engine);
    sEngine = nullptr;
}

// Initialize reads this once, so it has to be set before; a later change neither starts nor stops
// the threads.
void AuloEngine::SetManualTicks(bool manual)
{
    sManualTicks.store(manual);
}

AuloEngine::AuloEngine()
{
    // The internal engine has to exist by the time Initialize runs, which only looks it up and
    // returns if it is missing.
    AuloEngineInternal::GetAuloEngineInternal();
}

AuloEngine::~AuloEngine()
{
    // The threads go first, because their callbacks use the internal engine destroyed below. With
    // manual ticks no threads were made and there is nothing to stop.
    for (AuloThread** thread : {&mEmitterThread, &mSourceThread}) {
        if (*thread) {
            (*thread)->Stop();
            Delete(*thread);
            *thread = nullptr;
        }
    }
    AuloEngineInternal::DestroyAuloEngineInternal();
    MiniBusManager::DestroyInstance();
}

void AuloEngine::Initialize()
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    // A second call returns here, so that no factory is registered twice and no second pair of
    // threads is made.
    if (!internal || mInitialized) {
        return;
    }
    mInitialized = true;
    GetFileSystem();

    internal->RegisterStreamFactory(StreamMemoryBufferFactory);
    internal->RegisterStreamFactory(StreamCFileFactory);
    // The decoders in the order of their numbers; number 5 stays empty.
    internal->RegisterDecoderFactory(DecoderRawFactory);
    // The place in this order is the number: raw is 0, MSWav 1, StbVorbis 2, MPC8 3 and native 4.
    // A decoder moved or removed here would shift the numbers of others.
    internal->RegisterDecoderFactory(DecoderMSWavFactory);
    internal->RegisterDecoderFactory(DecoderStbVorbisFactory);
    internal->RegisterDecoderFactory(DecoderMPC8Factory);
    internal->RegisterDecoderFactory(DecoderNativeFactory);
    internal->RegisterDecoderFactory(nullptr);

    // Taken before the emitter thread starts, which owns it from then on.
    mPreviousEmitterTick = GetTimeSeconds();
    if (!sManualTicks.load()) {
        // With manual ticks the caller brings its own driver (SetDriver).
        internal->CreateOutputDriver();
        mEmitterThread = AULO_NEW(AuloThread, &AuloEngine::UpdateEmitters, this, nullptr, "AuloEngine::UpdateEmitters");
        mSourceThread = AULO_NEW(AuloThread, &AuloEngine::UpdateSources, this, nullptr, "AuloEngine::UpdateSources");
    }
}

// Runs on the emitter thread and does one step per call. The step is the time since the last call,
// so going from 10.00 to 10.02 seconds gives 0.02; a clock that went back counts as no time at
// all.
void AuloEngine::UpdateEmitters(void* engine, void*)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    if (!internal || !engine) {
        return;
    }
    auto* self = static_cast<AuloEngine*>(engine);
    const double now = GetTimeSeconds();
    const double step = now - self->mPreviousEmitterTick;
    self->mPreviousEmitterTick = now;
    internal->UpdateEmitters(step < 0.0 ? 0.0 : step);
}

// Both thread arguments are unused: the source update works on the current instance and is given
// no elapsed time.
void AuloEngine::UpdateSources(void*, void*)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        internal->UpdateSources();
    }
}

// Answers -1 also when the engine or its bank manager does not exist.
int AuloEngine::AddPriorityBank(const PriorityBankParams& params)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    PriorityBankManager* banks = internal ? internal->GetPriorityBankManager() : nullptr;
    return banks ? banks->AddPriorityBank(params) : -1;
}

bool AuloEngine::SetPriorityBank(int bank, const PriorityBankParams& params)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    PriorityBankManager* banks = internal ? internal->GetPriorityBankManager() : nullptr;
    return banks && banks->SetPriorityBank(bank, params);
}

int AuloEngine::GetPriorityBankId(const char* label)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    PriorityBankManager* banks = internal ? internal->GetPriorityBankManager() : nullptr;
    return banks ? banks->GetPriorityBankId(label) : -1;
}

// There is no handle yet to name an engine, so the current instance loads the data; later calls go
// by the handle returned.
DataHandle AuloEngine::LoadDataSource(const DataSourceParams& params)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    return internal ? internal->LoadDataSourceByFlags(params) : DataHandle();
}

int AuloEngine::GetDataSourceUserId(const DataHandle& data)
{
    AuloEngineInternal* internal = data.GetEngine();
    return internal ? internal->GetDataSourceUserId(data) : -1;
}

bool AuloEngine::IsDataSourceValid(const DataHandle& data)
{
    AuloEngineInternal* internal = data.GetEngine();
    return internal && internal->IsDataSourceValid(data);
}

// The emitter is made by the engine that the data handle names, not by the current instance.
EmitterHandle AuloEngine::CreateEmitter(const DataHandle& data, const EmitterParams& params)
{
    AuloEngineInternal* internal = data.GetEngine();
    return internal ? internal->CreateEmitterAsync(data, params) : EmitterHandle();
}

void AuloEngine::SetGain(const EmitterHandle& emitter, float gain)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->SetEmitterGain(emitter, gain);
    }
}

void AuloEngine::Play(const EmitterHandle& emitter)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->PlayEmitter(emitter, false, 0.0f);
    }
}

// Passes true even for a fade of 0 seconds, so the internal engine can tell this call from Play.
void AuloEngine::PlayWithFade(const EmitterHandle& emitter, float fadeInSeconds)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->PlayEmitter(emitter, true, fadeInSeconds);
    }
}

void AuloEngine::Stop(const EmitterHandle& emitter, float fadeOutSeconds)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->StopEmitter(emitter, fadeOutSeconds);
    }
}

bool AuloEngine::IsPlaying(const EmitterHandle& emitter)
{
    AuloEngineInternal* internal = emitter.GetEngine();
    return internal && internal->IsEmitterPlaying(emitter);
}

bool AuloEngine::RequestMusicState(const EmitterHandle& emitter, const char* state)
{
    AuloEngineInternal* internal = emitter.GetEngine();
    return internal && internal->RequestEmitterMusicState(emitter, state);
}

int AuloEngine::AddGroup(const GroupParams& params)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    if (!internal) {
        return -1;
    }
    // The mutex belongs to the internal engine, so the null test comes first. The lock is held
    // until the group manager has given its answer.
    ScopedLock lock(internal->GetEngineMutex());
    return internal->GetGroupManager().AddGroup(params);
}

bool AuloEngine::SetGroup(int group, const GroupParams& params)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    if (!internal) {
        return false;
    }
    ScopedLock lock(internal->GetEngineMutex());
    return internal->GetGroupManager().SetGroup(group, params);
}

int AuloEngine::GetGroupId(const char* name)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    if (!internal) {
        return -1;
    }
    ScopedLock lock(internal->GetEngineMutex());
    return internal->GetGroupManager().GetGroupId(name);
}

// A gain of 1.5 is set as 1 and one of -0.5 as 0.
void AuloEngine::SetGroupGain(const char* name, float gain, float fadeSeconds)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    if (!internal) {
        return;
    }
    // The game's volume settings never boost a group.
    gain = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
    // One lock covers both steps, so no other holder of the mutex can change the groups between
    // finding the id and setting the gain.
    ScopedLock lock(internal->GetEngineMutex());
    GroupManager& groups = internal->GetGroupManager();
    groups.SetGroupGain(groups.GetGroupId(name), gain, fadeSeconds);
}

void AuloEngine::SetRoutingVolume(const char* sourceBus, const char* destinationBus, int mode, float dry, float wet)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        // The fade time is fixed here; callers cannot choose it.
        internal->SetRoutingVolume(sourceBus, destinationBus, mode, dry, wet, kRoutingFadeSeconds);
    }
}

void AuloEngine::SetPosition(const EmitterHandle& emitter, float x, float y, float z)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->SetEmitterPosition(emitter, x, y, z);
    }
}

void AuloEngine::SetVelocity(const EmitterHandle& emitter, float x, float y, float z)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->SetEmitterVelocity(emitter, x, y, z);
    }
}

void AuloEngine::Set3DEmitterParameters(const EmitterHandle& emitter, const Emitter3DParams& params)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->SetEmitter3DParameters(emitter, params);
    }
}

void AuloEngine::Set3DEmitterParameteri(const EmitterHandle& emitter, int type, int value)
{
    if (AuloEngineInternal* internal = emitter.GetEngine()) {
        internal->SetEmitter3DParameteri(emitter, type, value);
    }
}

void AuloEngine::SetListenerPosition(float x, float y, float z)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        internal->SetListenerPosition(x, y, z);
    }
}

void AuloEngine::SetListenerVelocity(float x, float y, float z)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        internal->SetListenerVelocity(x, y, z);
    }
}

void AuloEngine::SetListenerOrientation(float forwardX, float forwardY, float forwardZ, float upX, float upY, float upZ)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        // The internal call takes one array: forward in 0 to 2, up in 3 to 5.
        const float values[6] = {forwardX, forwardY, forwardZ, upX, upY, upZ};
        internal->SetListenerOrientation(values);
    }
}

void AuloEngine::Set3DGeneralParameterf(int type, float value)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        internal->Set3DGeneralParameterf(type, value);
    }
}

void AuloEngine::Set3DGeneralParameteri(int type, int value)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        internal->Set3DGeneralParameteri(type, value);
    }
}

// The minibus operations reach the mixer once the output driver has made it.

bool AuloEngine::SetBusDSP(const char* bus, CustomDSP* dsp)
{
    // Without a mixer the call answers false and the DSP is not kept, so the caller has to repeat
    // it later.
    MiniBusManager* mixer = MiniBusManager::GetInstance();
    return mixer && mixer->SetBusDSP(bus, dsp);
}

bool AuloEngine::RemoveBusDSP(const char* bus)
{
    MiniBusManager* mixer = MiniBusManager::GetInstance();
    // Removing is setting a null DSP, so both calls take the same path through the mixer.
    return mixer && mixer->SetBusDSP(bus, nullptr);
}

bool AuloEngine::AttachDataGeneratorToBus(MinibusDataGeneratorInterface* generator, const char* bus)
{
    MiniBusManager* mixer = MiniBusManager::GetInstance();
    // The mixer takes an index here, not a name, so the bus name is turned into one first.
    return mixer && mixer->AttachDataGeneratorToBus(MiniBusManager::BusIndexOf(bus), generator);
}

void AuloEngine::DetachDataGenerator(MinibusDataGeneratorInterface* generator)
{
    if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
        mixer->DetachDataGenerator(generator);
    }
}

}  // namespace aulo
