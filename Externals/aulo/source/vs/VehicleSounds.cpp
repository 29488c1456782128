/*
 * Forwards the public interface to a VehicleSoundsInternal that it owns, which keeps the
 * implementation out of the callers' view. The object stays usable when that allocation fails:
 * commands then do nothing, Init returns false, and the calls that report a state return
 * kNoPlugin. Callers should therefore check the result of Init.
 */
#include "aulo/vs/VehicleSounds.h"

#include "aulo/core/Memory.h"
#include "aulo/vs/VehicleSoundsInternal.h"

namespace aulo::vs {

VehicleSounds::VehicleSounds() : mInternal(AULO_NEW(VehicleSoundsInternal)) {}

VehicleSounds::~VehicleSounds()
{
    Delete(mInternal);
}

// Without an implementation the buffer is not written at all, not even with silence, so its
// earlier content remains.
void VehicleSounds::GetData(int32_t* buffer, int frames, int sampleRate)
{
    if (mInternal) {
        mInternal->GetData(buffer, frames, sampleRate);
    }
}

// The output structure is left as it was when there is no implementation; the other getters with
// an output pointer behave alike.
void VehicleSounds::GetEmitterParams(Emitter3DParams* out)
{
    if (mInternal) {
        mInternal->GetEmitterParams(out);
    }
}

void VehicleSounds::GetListener(Listener3DParams* out)
{
    if (mInternal) {
        mInternal->GetListener(out);
    }
}

void VehicleSounds::GetEmitterMotion(Emitter3DMotion* out)
{
    if (mInternal) {
        mInternal->GetEmitterMotion(out);
    }
}

void VehicleSounds::SetEmitterParams(const Emitter3DParams* params)
{
    if (mInternal) {
        mInternal->SetEmitterParams(params);
    }
}

void VehicleSounds::SetListener(const Listener3DParams* listener)
{
    if (mInternal) {
        mInternal->SetListener(listener);
    }
}

void VehicleSounds::SetEmitterMotion(const Emitter3DMotion* motion)
{
    if (mInternal) {
        mInternal->SetEmitterMotion(motion);
    }
}

bool VehicleSounds::Init(const char* path, const char* configuration, const Emitter3DParams* emitter,
                         const Listener3DParams* listener, const Emitter3DMotion* motion, const VSLoadOptions* options)
{
    return mInternal && mInternal->Init(path, configuration, emitter, listener, motion, options);
}

void VehicleSounds::Start(bool playStartup)
{
    if (mInternal) {
        mInternal->Start(playStartup);
    }
}

void VehicleSounds::Stop()
{
    if (mInternal) {
        mInternal->Stop();
    }
}

void VehicleSounds::Pause()
{
    if (mInternal) {
        mInternal->Pause();
    }
}

void VehicleSounds::Resume()
{
    if (mInternal) {
        mInternal->Resume();
    }
}

void VehicleSounds::SetVolume(float volume)
{
    if (mInternal) {
        mInternal->SetVolume(volume);
    }
}

// kNoPlugin tells a missing implementation apart from the states that the implementation itself
// reports.
int32_t VehicleSounds::GetState()
{
    return mInternal ? mInternal->GetState() : kNoPlugin;
}

int32_t VehicleSounds::SetEngineInputs(const EngineInputs& inputs)
{
    return mInternal ? mInternal->SetEngineInputs(inputs) : kNoPlugin;
}

// Acts on the implementation class, not on one object, so it needs no instance and works even if
// an allocation failed.
void VehicleSounds::SetGlobalFlag(uint8_t flag)
{
    VehicleSoundsInternal::SetGlobalFlag(flag);
}

void VehicleSounds::ReleaseSharedResources()
{
    VehicleSoundsInternal::ReleaseSharedResources();
}

}  // namespace aulo::vs
