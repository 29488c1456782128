#include "aulo/engine/AuloEngine.h"

#include <atomic>

#include "aulo/core/AuloThread.h"
#include "aulo/core/Memory.h"
#include "aulo/core/Timing.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/StreamCFile.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace aulo {

namespace {

AuloEngine* sEngine = nullptr;
std::atomic<bool> sManualTicks{false};

}  // namespace

AuloEngine* AuloEngine::GetAuloEngine()
{
    if (!sEngine) {
        void* block = AULO_ALLOC(sizeof(AuloEngine));
        sEngine = block ? new (block) AuloEngine() : nullptr;
    }
    return sEngine;
}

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
    engine->~AuloEngine();
    MemoryImpl::Free(engine);
    sEngine = nullptr;
}

void AuloEngine::SetManualTicks(bool manual)
{
    sManualTicks.store(manual);
}

AuloEngine::AuloEngine()
{
    AuloEngineInternal::GetAuloEngineInternal();
}

AuloEngine::~AuloEngine()
{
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
    if (!internal || mInitialized) {
        return;
    }
    mInitialized = true;
    // The output driver joins here once it exists.
    GetFileSystem();

    internal->RegisterStreamFactory(StreamMemoryBufferFactory);
    internal->RegisterStreamFactory(StreamCFileFactory);
    // The decoders in the order of their numbers; the native decoder keeps
    // its number as an empty entry until it is built, and number 5 stays empty.
    internal->RegisterDecoderFactory(DecoderRawFactory);
    internal->RegisterDecoderFactory(DecoderMSWavFactory);
    internal->RegisterDecoderFactory(DecoderStbVorbisFactory);
    internal->RegisterDecoderFactory(DecoderMPC8Factory);
    for (int decoder = kDecoderNative; decoder <= kDecoderNone; ++decoder) {
        internal->RegisterDecoderFactory(nullptr);
    }

    // Taken before the emitter thread starts, which owns it from then on.
    mPreviousEmitterTick = GetTimeSeconds();
    if (!sManualTicks.load()) {
        mEmitterThread = AULO_NEW(AuloThread, &AuloEngine::UpdateEmitters, this, nullptr, "AuloEngine::UpdateEmitters");
        mSourceThread = AULO_NEW(AuloThread, &AuloEngine::UpdateSources, this, nullptr, "AuloEngine::UpdateSources");
    }
}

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

void AuloEngine::UpdateSources(void*, void*)
{
    if (AuloEngineInternal* internal = AuloEngineInternal::GetInstance()) {
        internal->UpdateSources();
    }
}

// The object store, groups, priority banks and listener are
// not built yet: until they are, every operation answers its failure value
// whatever the internals and the handle (a load finds its decoder entry empty).

int AuloEngine::AddPriorityBank(const PriorityBankParams&)
{
    return -1;
}

bool AuloEngine::SetPriorityBank(int, const PriorityBankParams&)
{
    return false;
}

int AuloEngine::GetPriorityBankId(const char*)
{
    return -1;
}

DataHandle AuloEngine::LoadDataSource(const DataSourceParams& params)
{
    AuloEngineInternal* internal = AuloEngineInternal::GetInstance();
    if (!internal || !internal->CanLoad(params)) {
        return DataHandle();
    }
    // No decoder is registered yet, so no request gets here.
    return DataHandle();
}

int AuloEngine::GetDataSourceUserId(const DataHandle&)
{
    return -1;
}

bool AuloEngine::IsDataSourceValid(const DataHandle&)
{
    return false;
}

EmitterHandle AuloEngine::CreateEmitter(const DataHandle&, const EmitterParams&)
{
    return EmitterHandle();
}

void AuloEngine::SetGain(const EmitterHandle&, float) {}

void AuloEngine::Play(const EmitterHandle&) {}

void AuloEngine::PlayWithFade(const EmitterHandle&, float) {}

void AuloEngine::Stop(const EmitterHandle&, float) {}

bool AuloEngine::IsPlaying(const EmitterHandle&)
{
    return false;
}

int AuloEngine::AddGroup(const GroupParams&)
{
    return -1;
}

bool AuloEngine::SetGroup(int, const GroupParams&)
{
    return false;
}

int AuloEngine::GetGroupId(const char*)
{
    return -1;
}

void AuloEngine::SetGroupGain(const char*, float, float) {}

void AuloEngine::SetRoutingVolume(const char*, const char*, int, float, float) {}

void AuloEngine::SetPosition(const EmitterHandle&, float, float, float) {}

void AuloEngine::SetVelocity(const EmitterHandle&, float, float, float) {}

void AuloEngine::Set3DEmitterParameters(const EmitterHandle&, const Emitter3DParams&) {}

void AuloEngine::Set3DEmitterParameteri(const EmitterHandle&, int, int) {}

void AuloEngine::SetListenerPosition(float, float, float) {}

void AuloEngine::SetListenerVelocity(float, float, float) {}

void AuloEngine::SetListenerOrientation(float, float, float, float, float, float) {}

void AuloEngine::Set3DGeneralParameterf(int, float) {}

void AuloEngine::Set3DGeneralParameteri(int, int) {}

// The minibus operations reach the mixer once the output driver has made it.

bool AuloEngine::SetBusDSP(const char* bus, CustomDSP* dsp)
{
    MiniBusManager* mixer = MiniBusManager::GetInstance();
    return mixer && mixer->SetBusDSP(bus, dsp);
}

bool AuloEngine::RemoveBusDSP(const char* bus)
{
    MiniBusManager* mixer = MiniBusManager::GetInstance();
    return mixer && mixer->SetBusDSP(bus, nullptr);
}

bool AuloEngine::AttachDataGeneratorToBus(MinibusDataGeneratorInterface* generator, const char* bus)
{
    MiniBusManager* mixer = MiniBusManager::GetInstance();
    return mixer && mixer->AttachDataGeneratorToBus(MiniBusManager::BusIndexOf(bus), generator);
}

void AuloEngine::DetachDataGenerator(MinibusDataGeneratorInterface* generator)
{
    if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
        mixer->DetachDataGenerator(generator);
    }
}

}  // namespace aulo
