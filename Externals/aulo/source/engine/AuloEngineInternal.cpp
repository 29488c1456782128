#include "aulo/engine/AuloEngineInternal.h"

#include "aulo/core/Memory.h"
#include "aulo/decoder/AuloNativeSubDecoder.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/io/FileSystemInterface.h"

namespace aulo {

namespace {

AuloEngineInternal* sInternal = nullptr;

}  // namespace

AuloEngineInternal* AuloEngineInternal::GetAuloEngineInternal()
{
    if (!sInternal) {
        void* block = AULO_ALLOC(sizeof(AuloEngineInternal));
        sInternal = block ? new (block) AuloEngineInternal() : nullptr;
    }
    return sInternal;
}

AuloEngineInternal* AuloEngineInternal::GetInstance()
{
    return sInternal;
}

AuloEngineInternal** AuloEngineInternal::GetInstanceCell()
{
    return &sInternal;
}

void AuloEngineInternal::DestroyAuloEngineInternal()
{
    AuloEngineInternal* internal = sInternal;
    if (!internal) {
        return;
    }
    internal->~AuloEngineInternal();
    MemoryImpl::Free(internal);
}

AuloEngineInternal::~AuloEngineInternal()
{
    AuloNativeSubDecoder::ReleaseMixBuffer();
    DestroyFileSystem();
    sInternal = nullptr;
}

int AuloEngineInternal::RegisterStreamFactory(StreamFactory factory)
{
    if (mStreamFactoryCount >= kMaxFactories) {
        return -1;
    }
    mStreamFactories[mStreamFactoryCount] = factory;
    return mStreamFactoryCount++;
}

int AuloEngineInternal::RegisterDecoderFactory(DecoderFactory factory)
{
    if (mDecoderFactoryCount >= kMaxFactories) {
        return -1;
    }
    mDecoderFactories[mDecoderFactoryCount] = factory;
    return mDecoderFactoryCount++;
}

AuloEngineInternal::StreamFactory AuloEngineInternal::GetStreamFactory(int type) const
{
    return type >= 0 && type < mStreamFactoryCount ? mStreamFactories[type] : nullptr;
}

AuloEngineInternal::DecoderFactory AuloEngineInternal::GetDecoderFactory(int type) const
{
    return type >= 0 && type < mDecoderFactoryCount ? mDecoderFactories[type] : nullptr;
}

bool AuloEngineInternal::CanLoad(const DataSourceParams& params) const
{
    return GetStreamFactory(params.streamType) && GetDecoderFactory(params.decoderType);
}

void AuloEngineInternal::UpdateEmitters(double step)
{
    // The emitter thread never advances more than 0.1 s at once.
    mLastEmitterStep = step < 0.0 ? 0.0 : step > 0.1 ? 0.1 : step;
    ++mEmitterTicks;
}

void AuloEngineInternal::UpdateSources()
{
    ++mSourceTicks;
}

}  // namespace aulo
