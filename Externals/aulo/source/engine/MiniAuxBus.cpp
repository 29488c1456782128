/*
 * Mixes one auxiliary bus into an output: the input is added at the dry volume and, through an
 * optional effect, at the wet volume. SetVolume only starts a fade; Update turns the fades into
 * integer volumes, with 16384 for 1.0, and Mix reads those, so Update has to run for a change to
 * be heard. Each bus has its own mutex, but the wet buffer and the effect sample rate are shared
 * between buses and rely on the caller's lock.
 */
#include "aulo/engine/MiniAuxBus.h"

#include <cstring>
#include <utility>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/CustomDSP.h"

namespace aulo {

namespace {

// Both buses mix one after the other under the mixer's bus lock, so they
// share one wet buffer; it only grows.
int sEffectSampleRate = 44100;
int sWetFrames = 0;
int32_t* sWetBuffer = nullptr;

bool GrowWetBuffer(int frames)
{
    if (frames <= sWetFrames) {
        return true;
    }
    // The old contents are dropped, as Mix clears the buffer for each block. After a failed
    // allocation the size is 0, so the next call tries again.
    MemoryImpl::Free(sWetBuffer);
    sWetBuffer = static_cast<int32_t*>(AULO_ALLOC(static_cast<size_t>(frames) * 2 * sizeof(int32_t)));
    sWetFrames = sWetBuffer ? frames : 0;
    return sWetBuffer != nullptr;
}

// A sum of many loud voices times a volume can pass 32 bits during a fade:
// the product is taken in 64 bits and only the result is narrowed.
void AddScaled(const int32_t* from, int32_t* to, int samples, int volume)
{
    // Full volume is 16384 and needs no scaling; at 8192 a sample of 1000 adds 1000 * 8192 >> 14 =
    // 500.
    if (volume == 16384) {
        for (int i = 0; i < samples; ++i) {
            to[i] += from[i];
        }
        return;
    }
    for (int i = 0; i < samples; ++i) {
        to[i] += static_cast<int32_t>((static_cast<int64_t>(from[i]) * volume) >> 14);
    }
}

}  // namespace

LinearFade MiniAuxBus::StillAt(float value)
{
    LinearFade fade;
    fade.Set(value);
    return fade;
}

MiniAuxBus::MiniAuxBus() = default;

MiniAuxBus::~MiniAuxBus() = default;

void MiniAuxBus::SetDSP(CustomDSP* effect)
{
    ScopedLock lock(mMutex);
    // Init runs before anything changes, so an effect that fails it leaves the old one in place.
    if (effect && !effect->Init(static_cast<float>(sEffectSampleRate), 2, 0)) {
        return;
    }
    mEffectEnabled = effect != nullptr;
    if (mEffect) {
        mEffect->Release();
    }
    mEffect = effect;
}

CustomDSP* MiniAuxBus::GetDSP()
{
    ScopedLock lock(mMutex);
    return mEffect;
}

void MiniAuxBus::SetVolume(int which, float target, float seconds)
{
    ScopedLock lock(mMutex);
    LinearFade* fade = which == kDryVolume ? &mDryFade : which == kWetVolume ? &mWetFade : nullptr;
    if (!fade) {
        return;
    }
    fade->Start(fade->GetValue(), target, seconds);
}

void MiniAuxBus::Update(float seconds)
{
    ScopedLock lock(mMutex);
    for (auto [fade, volume] : {std::pair{&mDryFade, &mDryVolume}, std::pair{&mWetFade, &mWetVolume}}) {
        // Tested before Advance, so the call that finishes a fade, even one of zero length, still
        // stores the final volume.
        if (fade->IsFinished()) {
            continue;
        }
        fade->Advance(seconds);
        *volume = static_cast<int>(fade->GetValue() * 16384.0f);
    }
}

void MiniAuxBus::Mix(const int32_t* input, int32_t* output, int frames)
{
    ScopedLock lock(mMutex);
    if (frames <= 0 || !GrowWetBuffer(frames)) {
        return;
    }
    std::memset(sWetBuffer, 0, static_cast<size_t>(frames) * 2 * sizeof(int32_t));
    const bool active = mEffectEnabled && mEffect && mEffect->IsActive(1);
    if (active) {
        mEffect->Process(input, sWetBuffer, frames);
    }
    if (mDryVolume != 0) {
        AddScaled(input, output, frames * 2, mDryVolume);
    }
    if (mWetVolume != 0 && active) {
        AddScaled(sWetBuffer, output, frames * 2, mWetVolume);
    }
}

int MiniAuxBus::GetDryVolume()
{
    ScopedLock lock(mMutex);
    return mDryVolume;
}

int MiniAuxBus::GetWetVolume()
{
    ScopedLock lock(mMutex);
    return mWetVolume;
}

void MiniAuxBus::SetEffectSampleRate(int rate)
{
    sEffectSampleRate = rate;
}

void MiniAuxBus::FreeSharedBuffers()
{
    MemoryImpl::Free(sWetBuffer);
    sWetBuffer = nullptr;
    // With the size at 0, a later Mix allocates a new buffer.
    sWetFrames = 0;
}

}  // namespace aulo
