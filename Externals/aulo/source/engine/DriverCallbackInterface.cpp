/*
 * Produces blocks of interleaved stereo 16-bit audio on request. FillBuffer takes the mutex,
 * freezes the environment for the block, lets the bus manager add its sources into a 32-bit
 * accumulator and clips the sums into the output. The accumulator, work buffer, mix rate and block
 * duration are static, so sources reach them through static getters while they are being mixed.
 * SetMixRate also creates the bus manager, which the other methods only look up.
 */
#include "aulo/engine/DriverCallbackInterface.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/BusRoutingChange.h"
#include "aulo/engine/DriverCallbackSourceInterface.h"
#include "aulo/engine/MiniBusManager.h"

namespace aulo {

namespace {

// The process-wide mixing state, used only under the driver mutex.
int sMixRate = 44100;
// In units of 1/16384 second: 380 is about 23 ms, or 1024 frames at 44100 Hz.
int sBlockDuration = 380;
int sAccumulatorFrames = 0;
int32_t* sAccumulator = nullptr;
int sWorkBufferBytes = 0;
uint8_t* sWorkBuffer = nullptr;
spatial::Environment sMixingEnvironment;

}  // namespace

DriverCallbackInterface::~DriverCallbackInterface()
{
    ScopedLock lock(mMutex);
    MemoryImpl::Free(sAccumulator);
    sAccumulator = nullptr;
    sAccumulatorFrames = 0;
    MemoryImpl::Free(sWorkBuffer);
    sWorkBuffer = nullptr;
    sWorkBufferBytes = 0;
}

void DriverCallbackInterface::Init(const void*)
{
    ScopedLock lock(mMutex);
    // GetWorkBuffer allocates it again on the next request.
    MemoryImpl::Free(sWorkBuffer);
    sWorkBuffer = nullptr;
    sWorkBufferBytes = 0;
    mEnvironment = spatial::Environment();
}

void DriverCallbackInterface::SetDriverParameter(int type, const void* data)
{
    ScopedLock lock(mMutex);
    spatial::SetEnvironmentParameter(&mEnvironment, type, data);
}

void DriverCallbackInterface::ApplyBusRoutingChange(int flag, const BusRoutingChange& change)
{
    // Only changes with flag 0 are passed on.
    if (flag != 0) {
        return;
    }
    if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
        mixer->ApplyRoutingChange(change);
    }
}

DriverSourceInterface* DriverCallbackInterface::CreateDriverSource()
{
    if (!mInitialized.load()) {
        return nullptr;
    }
    ScopedLock lock(mMutex);
    DriverCallbackSourceInterface* source = AULO_NEW(DriverCallbackSourceInterface, mNextSourceId);
    if (source) {
        // The id is used up only when the source was really created.
        ++mNextSourceId;
    }
    return source;
}

void DriverCallbackInterface::DestroyDriverSource(DriverSourceInterface* source)
{
    if (!source) {
        return;
    }
    if (auto* generator = dynamic_cast<MinibusDataGeneratorInterface*>(source)) {
        if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
            // The mixer must let go of the source before it is deleted, or it would keep a
            // dangling pointer.
            mixer->DetachDataGenerator(generator);
        }
    }
    Delete(source);
}

void DriverCallbackInterface::FillBuffer(int16_t* out, int frames)
{
    ScopedLock lock(mMutex);
    if (mInitialized.load() && out && frames > 0) {
        _FillBuffer(out, frames);
    }
}

void DriverCallbackInterface::_FillBuffer(int16_t* out, int frames)
{
    // Every source of the block sees the same listener and switches.
    sMixingEnvironment = mEnvironment;
    if (frames > sAccumulatorFrames) {
        // The old sums are not needed, so the block is replaced rather than copied. If the
        // allocation fails the capacity drops to 0, this block leaves the output untouched and the
        // next one tries again.
        MemoryImpl::Free(sAccumulator);
        sAccumulator = static_cast<int32_t*>(AULO_ALLOC(static_cast<size_t>(frames) * 2 * sizeof(int32_t)));
        sAccumulatorFrames = sAccumulator ? frames : 0;
        if (!sAccumulator) {
            return;
        }
    }
    const size_t samples = static_cast<size_t>(frames) * 2;
    // Sources add to what is there, so each block has to start from zero.
    std::memset(sAccumulator, 0, samples * sizeof(int32_t));
    if (MiniBusManager* mixer = MiniBusManager::GetInstance()) {
        mixer->Mix(sAccumulator, frames);
    }
    for (size_t i = 0; i < samples; ++i) {
        // Sums may pass the 16-bit range while mixing and are limited only here: 40000 becomes
        // 32767.
        const int32_t sample = sAccumulator[i];
        out[i] = static_cast<int16_t>(sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample);
    }
}

void DriverCallbackInterface::SetMixRate(int rate)
{
    sMixRate = rate;
    if (MiniBusManager* mixer = MiniBusManager::CreateInstance()) {
        mixer->SetSampleRate(rate);
    }
}

void DriverCallbackInterface::SetBlockDuration(float seconds)
{
    // Truncated: 0.02 s gives 327 units.
    sBlockDuration = static_cast<int>(seconds * 16384.0f);
}

int DriverCallbackInterface::GetMixRate()
{
    return sMixRate;
}

int DriverCallbackInterface::GetBlockDuration()
{
    return sBlockDuration;
}

uint8_t* DriverCallbackInterface::GetWorkBuffer(int bytes)
{
    // Grows but never shrinks here. Growing discards the contents and invalidates the pointer
    // handed out before, so a caller may use the buffer only until the next request.
    if (bytes <= sWorkBufferBytes) {
        return sWorkBuffer;
    }
    MemoryImpl::Free(sWorkBuffer);
    sWorkBuffer = static_cast<uint8_t*>(AULO_ALLOC(static_cast<size_t>(bytes)));
    sWorkBufferBytes = sWorkBuffer ? bytes : 0;
    return sWorkBuffer;
}

const spatial::Environment& DriverCallbackInterface::GetMixingEnvironment()
{
    return sMixingEnvironment;
}

}  // namespace aulo
